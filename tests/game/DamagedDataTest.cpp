// The game started on a copy of the generated data with one file damaged at
// a time (missing, empty, random bytes, cut in half, a folder or a FIFO in
// its place, nested too deep, hostile numbers): each damage is named with
// what is wrong in the log; damage the game cannot go on with is named in an
// error box too and ends the run with the error status, and the player's
// profile file stays as it was. Damage the game can live with (a level, an
// effect, a picture of the menu, the profile file) is said and the run goes
// on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "util/StringUtils.h"
#include "game/services/GameServicesHost.h"
#include "game/services/UserManager.h"
#include "game/screens/CSelectLevelScreen.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/LoseDialogs.h"
#include "platform/Files.h"
#include "platform/HeadlessHost.h"
#include "platform/WinTypes.h"
#include "resources/PakInterface.h"
#include "tests/game/support/GameTestSupport.h"
#include "tests/support/FifoRelease.h"
#include "tests/support/TempHome.h"

using namespace Vorn;
using VornTest::ExitCalled;
using VornTest::GameFixture;

namespace {

namespace fs = std::filesystem;

enum class Damage {
    Missing,
    Empty,
    Random,
    Halved,
    OddCut,   // cut at an odd byte count: a two-byte text unit broken
    Folder,   // a folder of that name
    Fifo,     // a FIFO of that name, which no one ever writes
    Loop,     // a symbolic link to itself
    Deep,     // XML elements nested 300000 deep
    Numbers,  // XML: the case's attribute takes its value; a particle file: hostile header numbers
    InPak,    // the file's bytes inside main.pak are random
};

const char* DamageName(Damage damage)
{
    switch (damage) {
    case Damage::Missing: return "missing";
    case Damage::Empty: return "empty";
    case Damage::Random: return "random";
    case Damage::Halved: return "halved";
    case Damage::OddCut: return "oddcut";
    case Damage::Folder: return "folder";
    case Damage::Fifo: return "fifo";
    case Damage::Loop: return "loop";
    case Damage::Deep: return "deep";
    case Damage::Numbers: return "numbers";
    case Damage::InPak: return "inpak";
    }
    return "";
}

// How far the run goes before the test ends it.
enum class Stage {
    Menu,   // the main menu (with its name question when there is no profile), the pointer moved over it
    Level,  // the tutorial level's board
    Map,    // the level map, which starts the tutorial of a new profile
    MapAfterTutorial,  // the level map of a profile that has seen the tutorial
    Refused,  // the case's own level, which the board refuses: its dialog's OK leads back to the map
    TutorialRefused,  // the map of a new profile, whose tutorial the board refuses: as Refused, then the map stays
};

struct Case {
    const char* file;  // in the data folder; "data.dat" is the profile file
    Damage damage;
    Stage stage;
    const char* named;  // in the log, and in the box of a run that ends
    int status;         // the run's exit status
    const char* attribute = nullptr;  // Damage::Numbers in an XML file
    const char* value = nullptr;
};

std::string Noise(size_t size)
{
    std::mt19937 random(38);
    std::string noise(std::max<size_t>(size, 64), '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    return noise;
}

std::string Damaged(const std::string& bytes, Damage damage)
{
    switch (damage) {
    case Damage::Halved:
        return bytes.substr(0, bytes.size() / 2);
    case Damage::OddCut:
        return bytes.substr(0, bytes.size() / 2 | 1);
    case Damage::Random:
        return Noise(bytes.size());
    default:
        return {};
    }
}

// An emission rate below zero and particles larger than any screen.
std::string HostileParticleNumbers(std::string bytes)
{
    const auto put = [&bytes](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    put(4, static_cast<uint32_t>(-1000));
    put(64, std::bit_cast<uint32_t>(3e38f));
    return bytes;
}

// Random bytes over one file inside the archive, in place: the archive's
// own list still holds.
void DamageInPak(const std::string& pakPath, const std::string& name)
{
    std::string pak = VornTest::ReadFile(pakPath);
    auto byte = [&pak](size_t at) { return static_cast<uint8_t>(pak[at] ^ PakScrambleByte); };
    auto number = [&](size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(byte(at + static_cast<size_t>(i))) << (8 * i);
        return v;
    };
    std::string stored = name;
    std::replace(stored.begin(), stored.end(), '/', '\\');
    size_t pos = 8;
    uint64_t offset = 0;
    uint64_t start = 0;
    uint64_t size = 0;
    while (!(byte(pos) & PakEndOfDirectory)) {
        const size_t length = byte(pos + 1);
        std::string entry;
        for (size_t i = 0; i < length; ++i)
            entry += static_cast<char>(byte(pos + 2 + i));
        const uint64_t entrySize = number(pos + 2 + length, 4);
        if (entry == stored) {
            start = offset;
            size = entrySize;
        }
        offset += entrySize;
        pos += 2 + length + 12;
    }
    ASSERT_GT(size, 0u) << name << " is not in the archive";
    const std::string noise = Noise(size);
    pak.replace(pos + 1 + start, size, noise.substr(0, size));
    VornTest::WriteFile(pakPath, pak);
}

void Apply(const std::string& dataFolder, const Case& c, const std::string& path)
{
    const std::string bytes = c.damage == Damage::InPak ? std::string() : VornTest::ReadFile(path);
    switch (c.damage) {
    case Damage::Missing:
        fs::remove(path);
        break;
    case Damage::Folder:
        fs::remove(path);
        fs::create_directory(path);
        break;
    case Damage::Fifo:
        fs::remove(path);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case Damage::Loop:
        fs::remove(path);
        fs::create_symlink(fs::path(path).filename(), path);
        break;
    case Damage::Deep:
        VornTest::WriteFile(path, [] {
            std::string text;
            for (int i = 0; i < 300000; ++i)
                text += "<a>";
            for (int i = 0; i < 300000; ++i)
                text += "</a>";
            return text;
        }());
        break;
    case Damage::Numbers:
        VornTest::WriteFile(path, c.attribute != nullptr ? VornTest::WithAttribute(bytes, c.attribute, c.value)
                                                         : HostileParticleNumbers(bytes));
        break;
    case Damage::InPak:
        DamageInPak(dataFolder + "/main.pak", c.file);
        break;
    default:
        VornTest::WriteFile(path, Damaged(bytes, c.damage));
        break;
    }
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
    bool mapSaysMissing = false;  // "This level cannot be found."
    bool levelStarted = false;
    bool waitedOnFifo = false;  // a reader waited for a FIFO's writer
    bool refusedOnScreen = false;  // the lose dialog says that the level cannot be played
    bool backOnMap = false;        // and its OK led to the level map
};

// What a name holds: a regular file's bytes, or where a link leads (one
// round in a loop cannot be read); empty for nothing or anything else.
std::string Held(const std::string& path)
{
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error)))
        return "link to " + fs::read_symlink(path, error).string();
    return fs::is_regular_file(path, error) ? VornTest::ReadFile(path) : std::string();
}

// One run of the game on a fresh copy of the data with the case's damage.
Outcome RunWithDamage(const Case& c)
{
    VornTest::TempHome copyHome;
    const std::string data = copyHome.Sub("data-out");
    fs::copy(VornTest::GeneratedData(), data, fs::copy_options::recursive);
    const bool profileCase = std::string(c.file) == UserManager::FileName;
    if (!profileCase)
        Apply(data, c, data + "/" + c.file);

    Outcome out;
    GameFixture f{data};
    f.WriteProfile(u"Mara");
    if (c.stage == Stage::MapAfterTutorial || c.stage == Stage::Refused) {
        GameServicesHost standalone;
        UserManager users(standalone);
        users.LoadUsers();
        users.SetFlag("tutorial", 1);
        users.SaveUsers();
    }
    const std::string profile = Plat::ResolvePath(UserManager::FilePath());
    if (profileCase)
        Apply(data, c, profile);
    out.profileBefore = Held(profile);
    // A reader left waiting on the FIFO is let go, so that the run fails
    // instead of hanging.
    std::unique_ptr<VornTest::FifoRelease> fifo;
    if (c.damage == Damage::Fifo)
        fifo = std::make_unique<VornTest::FifoRelease>(profileCase ? profile : data + "/" + c.file,
                                                       std::chrono::seconds(8));

    VornTest::GameTestApp& app = *f.app;
    auto atMenu = [&] {
        return f.Settled() && app.mMainMenuScreen != nullptr && app.mScreenState == ScreenStateMainMenu &&
               (app.GetUserManager()->GetUserCount() > 0 || app.FindDialog(DialogIdCreateUser) != nullptr);
    };
    auto end = [&] {
        if (auto* map = dynamic_cast<CSelectLevelScreen*>(app.mSelectLevelScreen)) {
            out.mapSaysDamaged = map->LevelDamaged();
            out.mapSaysMissing = map->FileMissing() || map->TutorialMissing();
        }
        out.levelStarted = app.mScreenState == ScreenStateLevel;
        out.tutorialFlag = app.GetUserManager()->GetFlag("tutorial");
        app.Shutdown();
    };
    switch (c.stage) {
    case Stage::Menu:
        f.Then(
            [&] {
                out.boxBeforeQuestion = app.FindDialog(DialogIdCreateUser) == nullptr || !f.host->MessageBoxLog().empty();
                // Bubbles follow the pointer: their effect's file is read.
                f.host->Inject(Plat::ScriptedInput::Move(300, 600));
            },
            atMenu);
        f.ThenAfter(2, [&] { f.host->Inject(Plat::ScriptedInput::Move(400, 650)); });
        f.ThenAfter(2, end);
        break;
    case Stage::Level:
        f.Then([&] { app.StartLevel("data/configs/level_0.xml", false); }, atMenu);
        f.Then(end, [&] { return f.Settled() && app.GetBoard() != nullptr; });
        break;
    case Stage::Refused:
    case Stage::TutorialRefused: {
        if (c.stage == Stage::Refused)
            f.Then([&] { app.StartLevel(c.file, false); }, atMenu);
        else
            f.Then([&] { app.GoToSelectLevel(); }, atMenu);
        // The board's first update of play refuses the level; the updates
        // are counted so that a board that never does ends the run too.
        f.Then([] {}, [&] { return f.Settled() && app.GetBoard() != nullptr; });
        auto updates = std::make_shared<int>(0);
        f.Then(
            [&, updates] {
                if (auto* lose = dynamic_cast<CLoseDialog*>(app.FindDialog(DialogIdLose))) {
                    out.refusedOnScreen = lose->GetMessage() == app.GetText(1080);
                    lose->KeyPressed(' ');
                }
                *updates = 0;
            },
            [&, updates] { return app.FindDialog(DialogIdLose) != nullptr || ++*updates > 500; });
        f.Then(
            [&] {
                out.backOnMap = app.mScreenState == ScreenStateSelectLevel && app.GetBoard() == nullptr;
                if (c.stage == Stage::Refused)
                    end();
            },
            [&, updates] {
                return f.Settled() && (app.mScreenState == ScreenStateSelectLevel || ++*updates > 500);
            });
        // A refused tutorial is not started again.
        if (c.stage == Stage::TutorialRefused)
            f.ThenAfter(100, end);
        break;
    }
    case Stage::Map:
    case Stage::MapAfterTutorial:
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
    out.profileAfter = Held(profile);
    out.setAside = fs::exists(fs::symlink_status(profile + ".bad")) && Held(profile + ".bad") == out.profileBefore;
    out.waitedOnFifo = fifo && fifo->Stop();
    return out;
}

bool AnyNames(const std::vector<std::string>& texts, const std::string& name)
{
    for (const std::string& text : texts)
        if (text.find(name) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> FirstLines(const std::vector<std::string>& texts)
{
    std::vector<std::string> lines;
    for (const std::string& text : texts)
        lines.push_back(text.substr(0, text.find('\n')));
    return lines;
}

constexpr int kFatal = VornAppBase::kErrorExitStatus;

const Case kCases[] = {
    // Without its texts the menu's buttons would be blank.
    {"data/gametexts.txt", Damage::Missing, Stage::Menu, "data/gametexts.txt cannot be read", kFatal},
    {"data/gametexts.txt", Damage::Empty, Stage::Menu, "data/gametexts.txt is empty", kFatal},
    {"data/gametexts.txt", Damage::Random, Stage::Menu, "data/gametexts.txt", kFatal},
    // Cut at a line's end or in a line, a texts file is taken as far as it
    // goes (a hand-edited file often lacks its last line end): a text it
    // lost is named as it is asked for (the tutorial's help). A broken text
    // unit is damage.
    {"data/gametexts.txt", Damage::Halved, Stage::Level, "is not in the texts file data/gametexts.txt", 0},
    {"data/gametexts.txt", Damage::OddCut, Stage::Menu, "data/gametexts.txt is damaged", kFatal},
    {"data/gametexts.txt", Damage::Fifo, Stage::Menu, "data/gametexts.txt cannot be read", kFatal},
    // A font without layers would draw no label; fonts load on the loading thread.
    {"fonts/main_menu.txt", Damage::Empty, Stage::Menu, "fonts/main_menu.txt", kFatal},
    {"fonts/main_menu.txt", Damage::Missing, Stage::Menu, "fonts/main_menu.txt", kFatal},
    {"fonts/main_menu.txt", Damage::Random, Stage::Menu, "fonts/main_menu.txt", kFatal},
    {"fonts/main_menu.txt", Damage::Fifo, Stage::Menu, "fonts/main_menu.txt", kFatal},
    // The picture is named, not the descriptor that names it.
    {"fonts/main_menu.png", Damage::Random, Stage::Menu, "fonts/main_menu.png", kFatal},
    {"fonts/main_menu.png", Damage::Missing, Stage::Menu, "fonts/main_menu.png", kFatal},
    {"data/resourcemanifest/menu.xml", Damage::Fifo, Stage::Menu, "data/resourcemanifest/menu.xml", kFatal},
    // The archive is named with what is wrong with it.
    {"main.pak", Damage::Empty, Stage::Menu, "The data archive main.pak cannot be used", kFatal},
    {"main.pak", Damage::Random, Stage::Menu, "The data archive main.pak cannot be used", kFatal},
    {"main.pak", Damage::Halved, Stage::Menu, "The data archive main.pak cannot be used: it is cut short", kFatal},
    {"main.pak", Damage::Missing, Stage::Menu, "main.pak is missing", kFatal},
    {"main.pak", Damage::Loop, Stage::Menu, "The data archive main.pak cannot be used", kFatal},
    {"main.pak", Damage::Folder, Stage::Menu, "The data archive main.pak cannot be used", kFatal},
    // The menu shows without its background: said in the log.
    {"data/mainMenu.xml", Damage::Missing, Stage::Menu, "data/mainMenu.xml cannot be read", 0},
    {"data/mainMenu.xml", Damage::Empty, Stage::Menu, "data/mainMenu.xml is empty", 0},
    {"data/mainMenu.xml", Damage::Random, Stage::Menu, "data/mainMenu.xml is damaged", 0},
    {"data/mainMenu.xml", Damage::Halved, Stage::Menu, "data/mainMenu.xml is damaged", 0},
    {"data/mainMenu.xml", Damage::Folder, Stage::Menu, "data/mainMenu.xml cannot be read", 0},
    {"data/mainMenu.xml", Damage::Fifo, Stage::Menu, "data/mainMenu.xml cannot be read", 0},
    {"data/mainMenu.xml", Damage::Deep, Stage::Menu, "data/mainMenu.xml nests its elements more than 256 deep", 0},
    {"images/menu/background.png", Damage::InPak, Stage::Menu, "images/menu/background.png of data/mainMenu.xml cannot be loaded", 0},
    // An effect whose file is damaged is left out.
    {"particles/bubble.psi", Damage::Missing, Stage::Menu, "particles/bubble.psi cannot be read", 0},
    {"particles/bubble.psi", Damage::Empty, Stage::Menu, "particles/bubble.psi is empty", 0},
    {"particles/bubble.psi", Damage::Random, Stage::Menu, "particles/bubble.psi is damaged", 0},
    {"particles/bubble.psi", Damage::Halved, Stage::Menu, "particles/bubble.psi is cut short", 0},
    {"particles/bubble.psi", Damage::Folder, Stage::Menu, "particles/bubble.psi cannot be read", 0},
    {"particles/bubble.psi", Damage::Fifo, Stage::Menu, "particles/bubble.psi cannot be read", 0},
    {"particles/bubble.psi", Damage::Numbers, Stage::Menu, "particles/bubble.psi is damaged", 0},
    // One the menu never starts is named at the start all the same.
    {"particles/four.psi", Damage::Missing, Stage::Menu, "particles/four.psi cannot be read", 0},
    {"particles/four.psi", Damage::Folder, Stage::Menu, "particles/four.psi cannot be read", 0},
    // A win shows no caption.
    {"data/win_images.xml", Damage::Missing, Stage::Menu, "data/win_images.xml cannot be read", 0},
    {"data/win_images.xml", Damage::Random, Stage::Menu, "data/win_images.xml is damaged", 0},
    {"data/win_images.xml", Damage::Halved, Stage::Menu, "data/win_images.xml is damaged", 0},
    {"data/win_images.xml", Damage::Fifo, Stage::Menu, "data/win_images.xml cannot be read", 0},
    {"data/win_images.xml", Damage::Numbers, Stage::Menu, "data/win_images.xml is damaged: its width \"1e30\"", 0, "width", "1e30"},
    // New kinds come without their help bubble.
    {"data/cellHelp.xml", Damage::Missing, Stage::Level, "data/cellHelp.xml cannot be read", 0},
    {"data/cellHelp.xml", Damage::Random, Stage::Level, "data/cellHelp.xml is damaged", 0},
    // The music plays without that track.
    {"music/menu_music.ogg", Damage::Halved, Stage::Menu, "music/menu_music.ogg could not be loaded: the file is cut short", 0},
    // The map shows that its levels cannot be found.
    {"data/levels.xml", Damage::Missing, Stage::MapAfterTutorial, "data/levels.xml cannot be read", 0},
    {"data/levels.xml", Damage::Empty, Stage::MapAfterTutorial, "data/levels.xml holds no level", 0},
    {"data/levels.xml", Damage::Random, Stage::MapAfterTutorial, "data/levels.xml is damaged", 0},
    {"data/levels.xml", Damage::Halved, Stage::MapAfterTutorial, "data/levels.xml is damaged", 0},
    {"data/levels.xml", Damage::Folder, Stage::MapAfterTutorial, "data/levels.xml cannot be read", 0},
    {"data/levels.xml", Damage::Fifo, Stage::MapAfterTutorial, "data/levels.xml cannot be read", 0},
    {"data/levels.xml", Damage::Numbers, Stage::MapAfterTutorial, "data/levels.xml is damaged: its x \"99999999\"", 0, "x", "99999999"},
    // A tutorial that is not there (or no file to read) is said on the map;
    // a damaged one: see below.
    {"data/configs/level_0.xml", Damage::Missing, Stage::Map, "data/configs/level_0.xml cannot be found", 0},
    {"data/configs/level_0.xml", Damage::Fifo, Stage::Map, "data/configs/level_0.xml cannot be found", 0},
    // So is the level the map offers next.
    {"data/configs/level_1.xml", Damage::Missing, Stage::MapAfterTutorial, "data/configs/level_1.xml cannot be found", 0},
    {"data/configs/level_1.xml", Damage::Fifo, Stage::MapAfterTutorial, "data/configs/level_1.xml cannot be found", 0},
    {"data/configs/level_1.xml", Damage::Folder, Stage::MapAfterTutorial, "data/configs/level_1.xml cannot be found", 0},
    // A level whose numbers are out of range is refused: a match level, a
    // pairs level (the board's number, the grid's), a puzzle (the board's,
    // the pieces').
    {"data/configs/level_0.xml", Damage::Numbers, Stage::Refused, "level_0.xml cannot be played: its max_oxygen", 0,
     "max_oxygen", "99999999999"},
    {"data/configs/level_0.xml", Damage::Numbers, Stage::Refused, "level_0.xml cannot be played: its gold_time", 0,
     "gold_time", "-5"},
    // Not played, so not seen.
    {"data/configs/level_0.xml", Damage::Numbers, Stage::TutorialRefused,
     "level_0.xml cannot be played: its max_oxygen", 0, "max_oxygen", "99999999999"},
    {"data/configs/level_3.xml", Damage::Numbers, Stage::Refused, "level_3.xml cannot be played: its max_oxygen", 0,
     "max_oxygen", "99999999999"},
    {"data/configs/level_3.xml", Damage::Numbers, Stage::Refused, "level_3.xml cannot be played: its x_cells_count",
     0, "x_cells_count", "-4"},
    {"data/configs/level_28.xml", Damage::Numbers, Stage::Refused, "level_28.xml cannot be played: its blur", 0,
     "blur", "1e9"},
    {"data/configs/level_28.xml", Damage::Numbers, Stage::Refused, "level_28.xml cannot be played: its deviation", 0,
     "deviation", "99999999999"},
    // A kind's file read when the tutorial's grid is made.
    {"data/cells/blue.xml", Damage::Missing, Stage::Level, "blue.xml cannot be read", kFatal},
    {"data/cells/blue.xml", Damage::Empty, Stage::Level, "blue.xml", kFatal},
    {"data/cells/blue.xml", Damage::Random, Stage::Level, "blue.xml", kFatal},
    {"data/cells/blue.xml", Damage::Halved, Stage::Level, "blue.xml", kFatal},
    {"data/cells/blue.xml", Damage::Fifo, Stage::Level, "blue.xml cannot be read", kFatal},
    {"data/cells/blue.xml", Damage::Numbers, Stage::Level, "blue.xml is damaged: its scores \"99999999999\"", kFatal, "scores",
     "99999999999"},
    {"data/cells/blue.xml", Damage::Numbers, Stage::Level, "blue.xml is damaged: its scores \"-10\"", kFatal, "scores", "-10"},
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.file << ", " << DamageName(c.damage);
}

class DamagedFile : public testing::TestWithParam<Case> {};

TEST_P(DamagedFile, IsNamedInTheLogAndAFatalOneInABoxAndEndsTheRunWithTheErrorStatus)
{
    const Case& c = GetParam();
    const Outcome out = RunWithDamage(c);
    EXPECT_EQ(out.status, c.status);
    if (c.status != 0) {
        // In the box's first line: what the player reads first.
        EXPECT_TRUE(AnyNames(FirstLines(out.errorBoxes), c.named))
            << (out.errorBoxes.empty() ? "no box" : out.errorBoxes[0]);
    } else {
        EXPECT_TRUE(out.errorBoxes.empty()) << out.errorBoxes[0];
    }
    EXPECT_NE(out.log.find(c.named), std::string::npos) << out.log;
    EXPECT_FALSE(out.waitedOnFifo);
    EXPECT_EQ(out.profileAfter, out.profileBefore);
    EXPECT_FALSE(out.levelStarted && c.stage != Stage::Level);
    if (c.stage == Stage::Map || c.stage == Stage::MapAfterTutorial) {
        EXPECT_TRUE(out.mapSaysMissing);
    }
    if (c.stage == Stage::Refused || c.stage == Stage::TutorialRefused) {
        EXPECT_TRUE(out.refusedOnScreen);
        EXPECT_TRUE(out.backOnMap);
    }
    if (c.stage == Stage::TutorialRefused) {
        EXPECT_NE(out.tutorialFlag, 1);
    }
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    std::string name = std::string(info.param.file) + "_" + DamageName(info.param.damage) + "_" +
                       std::to_string(info.index);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EachFile, DamagedFile, testing::ValuesIn(kCases), CaseName);

TEST(DamagedDataTest, ADamagedTutorialIsSaidOnTheMapAndLoggedAndNotMarkedAsSeen)
{
    for (Damage damage : {Damage::Empty, Damage::Random, Damage::Halved, Damage::Deep}) {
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

// A profile file that cannot be read (random bytes, nothing, a link round
// in a loop) is no profile file: kept aside, said in the log with why, and told before the
// name question in a box whose lines fit a small screen.
TEST(DamagedDataTest, AnUnreadableProfileFileIsKeptAsideAndThePlayerIsToldInShortLinesBeforeTheNameQuestion)
{
    const struct {
        Damage damage;
        std::string logged;  // why the log gives
    } cases[] = {
        {Damage::Random, "holds no profiles that can be read"},
        {Damage::Empty, "is empty"},
        {Damage::Loop, "cannot be read (" + std::string(std::strerror(ELOOP)) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DamageName(c.damage));
        const Outcome out = RunWithDamage({UserManager::FileName, c.damage, Stage::Menu, "data.dat", 0});
        EXPECT_EQ(out.status, 0);
        EXPECT_TRUE(out.setAside);
        EXPECT_TRUE(out.errorBoxes.empty());
        ASSERT_EQ(out.otherBoxes.size(), 1u);
        const std::string& box = out.otherBoxes[0];
        EXPECT_NE(box.find("could not be read"), std::string::npos) << box;
        EXPECT_NE(box.find("data.dat.bad"), std::string::npos) << box;
        EXPECT_TRUE(out.boxBeforeQuestion);
        // Said once, as one line.
        EXPECT_NE(out.log.find(c.logged + ". It was kept as "), std::string::npos) << out.log;
        EXPECT_NE(out.log.find("starts without profiles.\n"), std::string::npos) << out.log;
        // Broken at spaces into lines of at most 64 characters (a path may stand alone).
        EXPECT_NE(box.find('\n'), std::string::npos) << box;
        for (size_t start = 0; start < box.size();) {
            const size_t end = std::min(box.find('\n', start), box.size());
            const std::string line = box.substr(start, end - start);
            EXPECT_TRUE(line.size() <= 64 || line.find(' ') == std::string::npos) << line;
            start = end + 1;
        }
    }
}

}  // namespace
