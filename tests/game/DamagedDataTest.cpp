// The game started on a copy of the generated data with one file damaged at
// a time (missing, empty, random bytes, cut in half): each damage is named
// in an error box and in the log, a run that cannot go on exits with the
// error status, and the player's profile file stays as it was. Damage the
// game can live with (a level, the profile file) is said and the run goes
// on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "util/StringUtils.h"
#include "game/services/UserManager.h"
#include "game/screens/CSelectLevelScreen.h"
#include "game/screens/GameDialogId.h"
#include "platform/Files.h"
#include "platform/WinTypes.h"
#include "tests/game/support/GameTestSupport.h"
#include "tests/support/TempHome.h"

using namespace Vorn;
using VornTest::ExitCalled;
using VornTest::GameFixture;

namespace {

namespace fs = std::filesystem;

enum class Damage { Missing, Empty, Random, Halved };

const char* DamageName(Damage damage)
{
    switch (damage) {
    case Damage::Missing: return "missing";
    case Damage::Empty: return "empty";
    case Damage::Random: return "random";
    case Damage::Halved: return "halved";
    }
    return "";
}

// How far the run goes before the test ends it.
enum class Stage {
    Menu,   // the main menu (with its name question when there is no profile)
    Level,  // the tutorial level's board
    Map,    // the level map, which starts the tutorial of a new profile
};

struct Case {
    const char* file;  // in the data folder; "data.dat" is the profile file
    Damage damage;
    Stage stage;
    const char* named;  // in the box and in the log
    int status;         // the run's exit status
};

std::string Damaged(const std::string& bytes, Damage damage)
{
    switch (damage) {
    case Damage::Missing:
    case Damage::Empty:
        return {};
    case Damage::Halved:
        return bytes.substr(0, bytes.size() / 2);
    case Damage::Random: {
        std::mt19937 random(38);
        std::string noise(std::max<size_t>(bytes.size(), 64), '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        return noise;
    }
    }
    return {};
}

void Apply(const std::string& path, Damage damage)
{
    const std::string bytes = VornTest::ReadFile(path);
    if (damage == Damage::Missing)
        fs::remove(path);
    else
        VornTest::WriteFile(path, Damaged(bytes, damage));
}

struct Outcome {
    int status = 0;
    std::vector<std::string> errorBoxes;
    std::vector<std::string> otherBoxes;
    std::string log;
    std::string profileBefore;
    std::string profileAfter;
    bool setAside = false;         // data.dat.bad holds the old bytes
    bool boxBeforeQuestion = true;  // no name question came before a box
    int tutorialFlag = -1;
    bool mapSaysDamaged = false;
    bool levelStarted = false;
};

// One run of the game on a fresh copy of the data with the case's damage.
Outcome RunWithDamage(const Case& c)
{
    VornTest::TempHome copyHome;
    const std::string data = copyHome.Sub("data-out");
    fs::copy(VornTest::GeneratedData(), data, fs::copy_options::recursive);
    const bool profileCase = std::string(c.file) == UserManager::FileName;
    if (!profileCase)
        Apply(data + "/" + c.file, c.damage);

    Outcome out;
    GameFixture f{data};
    f.WriteProfile(u"Mara");
    const std::string profile = Plat::ResolvePath(UserManager::FilePath());
    if (profileCase)
        Apply(profile, c.damage);
    out.profileBefore = VornTest::ReadFile(profile);

    VornTest::GameTestApp& app = *f.app;
    auto atMenu = [&] {
        return f.Settled() && app.mMainMenuScreen != nullptr && app.mScreenState == ScreenStateMainMenu &&
               (app.GetUserManager()->GetUserCount() > 0 || app.FindDialog(DialogIdCreateUser) != nullptr);
    };
    auto end = [&] {
        if (auto* map = dynamic_cast<CSelectLevelScreen*>(app.mSelectLevelScreen))
            out.mapSaysDamaged = map->LevelDamaged();
        out.levelStarted = app.mScreenState == ScreenStateLevel;
        out.tutorialFlag = app.GetUserManager()->GetFlag("tutorial");
        app.Shutdown();
    };
    switch (c.stage) {
    case Stage::Menu:
        f.Then(
            [&] {
                out.boxBeforeQuestion = app.FindDialog(DialogIdCreateUser) == nullptr || !f.host->MessageBoxLog().empty();
                end();
            },
            atMenu);
        break;
    case Stage::Level:
        f.Then([&] { app.StartLevel("data/configs/level_0.xml", false); }, atMenu);
        f.Then(end, [&] { return f.Settled() && app.GetBoard() != nullptr; });
        break;
    case Stage::Map:
        f.Then([&] { app.GoToSelectLevel(); }, atMenu);
        f.Then([] {}, [&] { return f.Settled() && app.mSelectLevelScreen != nullptr; });
        f.ThenAfter(100, end);
        break;
    }
    try {
        app.Init();
        EXPECT_TRUE(f.Run(180)) << "the watchdog ended the run";
        out.status = app.ExitStatus();
    } catch (const ExitCalled& exit) {
        out.status = exit.code;
    }
    for (const auto& box : f.host->MessageBoxLog()) {
        const std::string text = WideToNarrow(box.request.text);
        ((box.request.type & 0xF0u) == Plat::MB_ICONERROR ? out.errorBoxes : out.otherBoxes).push_back(text);
    }
    for (const std::string& line : app.DebugLog())
        out.log += line;
    out.profileAfter = fs::exists(profile) ? VornTest::ReadFile(profile) : std::string();
    out.setAside = fs::exists(profile + ".bad") && VornTest::ReadFile(profile + ".bad") == out.profileBefore;
    return out;
}

bool AnyNames(const std::vector<std::string>& texts, const std::string& name)
{
    for (const std::string& text : texts)
        if (text.find(name) != std::string::npos)
            return true;
    return false;
}

TEST(DamagedDataTest, EachDamagedFileIsNamedAndAFatalOneEndsTheRunWithTheErrorStatus)
{
    const int fatal = VornAppBase::kErrorExitStatus;
    const Case cases[] = {
        // Without its texts the menu's buttons would be blank.
        {"data/gametexts.txt", Damage::Missing, Stage::Menu, "data/gametexts.txt cannot be read", fatal},
        {"data/gametexts.txt", Damage::Empty, Stage::Menu, "data/gametexts.txt is empty", fatal},
        {"data/gametexts.txt", Damage::Random, Stage::Menu, "data/gametexts.txt", fatal},
        {"data/gametexts.txt", Damage::Halved, Stage::Menu, "data/gametexts.txt", fatal},
        // A font without layers would draw no label.
        {"fonts/main_menu.txt", Damage::Empty, Stage::Menu, "fonts/main_menu.txt", fatal},
        {"fonts/main_menu.txt", Damage::Missing, Stage::Menu, "fonts/main_menu.txt", fatal},
        {"fonts/main_menu.txt", Damage::Random, Stage::Menu, "fonts/main_menu.txt", fatal},
        // The archive is named with what is wrong with it.
        {"main.pak", Damage::Empty, Stage::Menu, "The data archive main.pak cannot be used", fatal},
        {"main.pak", Damage::Random, Stage::Menu, "The data archive main.pak cannot be used", fatal},
        {"main.pak", Damage::Halved, Stage::Menu, "The data archive main.pak cannot be used: it is cut short", fatal},
        {"main.pak", Damage::Missing, Stage::Menu, "Failed to load image", fatal},
        // A kind's file read when the tutorial's grid is made.
        {"data/cells/blue.xml", Damage::Missing, Stage::Level, "blue.xml cannot be read", fatal},
        {"data/cells/blue.xml", Damage::Empty, Stage::Level, "blue.xml", fatal},
        {"data/cells/blue.xml", Damage::Random, Stage::Level, "blue.xml", fatal},
        {"data/cells/blue.xml", Damage::Halved, Stage::Level, "blue.xml", fatal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", " + DamageName(c.damage));
        const Outcome out = RunWithDamage(c);
        EXPECT_EQ(out.status, c.status);
        EXPECT_TRUE(AnyNames(out.errorBoxes, c.named)) << (out.errorBoxes.empty() ? "no box" : out.errorBoxes[0]);
        EXPECT_NE(out.log.find(c.named), std::string::npos) << out.log;
        EXPECT_EQ(out.profileAfter, out.profileBefore);
        EXPECT_FALSE(out.levelStarted && c.stage != Stage::Level);
    }
}

TEST(DamagedDataTest, ADamagedTutorialIsSaidOnTheMapAndLoggedAndNotMarkedAsSeen)
{
    for (Damage damage : {Damage::Empty, Damage::Random, Damage::Halved}) {
        SCOPED_TRACE(DamageName(damage));
        const Outcome out = RunWithDamage({"data/configs/level_0.xml", damage, Stage::Map, "level_0.xml", 0});
        EXPECT_EQ(out.status, 0);
        EXPECT_TRUE(out.mapSaysDamaged);
        EXPECT_FALSE(out.levelStarted);
        EXPECT_NE(out.tutorialFlag, 1);
        EXPECT_NE(out.log.find("level_0.xml is damaged"), std::string::npos) << out.log;
        EXPECT_EQ(out.profileAfter, out.profileBefore);
    }
}

TEST(DamagedDataTest, AnUnreadableProfileFileIsKeptAsideAndThePlayerIsToldBeforeTheNameQuestion)
{
    const Outcome out = RunWithDamage({UserManager::FileName, Damage::Random, Stage::Menu, "data.dat", 0});
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(out.setAside);
    ASSERT_EQ(out.otherBoxes.size(), 1u);
    EXPECT_NE(out.otherBoxes[0].find("could not be read"), std::string::npos) << out.otherBoxes[0];
    EXPECT_NE(out.otherBoxes[0].find("data.dat.bad"), std::string::npos) << out.otherBoxes[0];
    EXPECT_TRUE(out.boxBeforeQuestion);
    EXPECT_TRUE(out.errorBoxes.empty());
    // Said once, as one line.
    EXPECT_NE(out.log.find("starts without profiles.\n"), std::string::npos) << out.log;
}

// The tutorial counts as seen only once its board has been made: a damaged
// file that ends the run on the way into it (a kind's file, the level
// group's manifest) leaves the profile as it was.
TEST(DamagedDataTest, ARunEndedOnEnteringTheTutorialDoesNotMarkItSeen)
{
    const int fatal = VornAppBase::kErrorExitStatus;
    for (const char* file : {"data/cells/blue.xml", "data/resourcemanifest/game.xml"}) {
        SCOPED_TRACE(file);
        const std::string name = fs::path(file).filename().string();
        const Outcome out = RunWithDamage({file, Damage::Random, Stage::Map, name.c_str(), fatal});
        EXPECT_EQ(out.status, fatal);
        EXPECT_TRUE(AnyNames(out.errorBoxes, name)) << (out.errorBoxes.empty() ? "no box" : out.errorBoxes[0]);
        EXPECT_EQ(out.profileAfter, out.profileBefore);
    }
}

// An empty profile file is no profile file: kept aside and told, in a box
// whose lines fit a small screen.
TEST(DamagedDataTest, AnEmptyProfileFileIsKeptAsideAndThePlayerIsToldInShortLines)
{
    const Outcome out = RunWithDamage({UserManager::FileName, Damage::Empty, Stage::Menu, "data.dat", 0});
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(out.setAside);
    ASSERT_EQ(out.otherBoxes.size(), 1u);
    const std::string& box = out.otherBoxes[0];
    EXPECT_NE(box.find("data.dat.bad"), std::string::npos) << box;
    EXPECT_TRUE(out.boxBeforeQuestion);
    EXPECT_NE(out.log.find("is empty"), std::string::npos) << out.log;
    // Broken at spaces into lines of at most 64 characters (a path may stand alone).
    EXPECT_NE(box.find('\n'), std::string::npos) << box;
    for (size_t start = 0; start < box.size();) {
        const size_t end = std::min(box.find('\n', start), box.size());
        const std::string line = box.substr(start, end - start);
        EXPECT_TRUE(line.size() <= 64 || line.find(' ') == std::string::npos) << line;
        start = end + 1;
    }
}

}  // namespace
