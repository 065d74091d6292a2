// The generated data started on the headless host up to its main menu: the
// load screen's bar while the "Menu" group loads on the loading thread, the
// fish, the buttons with their hover sound, the profile plate and the fade-in
// from black; and a demo recorded through the menus, played back on another
// desktop without the profile file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "util/StringUtils.h"
#include "game/services/GameServicesHost.h"
#include "game/services/SoundPlayer.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/boards/CBaseBoard.h"
#include "game/screens/CButton.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/SwimmingObject.h"
#include "tests/game/support/DialogsTestSupport.h"
#include "tests/game/support/GameTestSupport.h"
#include "widgets/DialogButton.h"
#include "widgets/WidgetManager.h"

namespace {

using namespace Vorn;
using Vorn::Plat::ScriptedInput;
using VornTest::GameFixture;
namespace fs = std::filesystem;

// Stands between the sound player and the application: notes the name of
// every sound played and passes it on.
class SoundLog : public GameServicesHost {
public:
    explicit SoundLog(GameServicesHost& inner) : mInner(inner) {}
    int FindSoundId(std::string_view id) override
    {
        const int sound = mInner.FindSoundId(id);
        mNames[sound] = std::string(id);
        return sound;
    }
    void PlaySample(int soundId) override
    {
        played.push_back(mNames[soundId]);
        mInner.PlaySample(soundId);
    }
    size_t Count(const std::string& name) const { return std::count(played.begin(), played.end(), name); }

    std::vector<std::string> played;

private:
    GameServicesHost& mInner;
    std::map<int, std::string> mNames;
};

Point Centre(const Widget& widget)
{
    return Point(widget.x + widget.width / 2, widget.y + widget.height / 2);
}

TEST(MainMenuTest, TheGeneratedDataStartsToTheMenuWithFishButtonsPlateAndFadeIn)
{
    GameFixture f(VornTest::GeneratedData());
    f.WriteProfile(u"Ann");
    f.app->Init();
    SoundLog sounds(f.app->Services());
    SoundPlayer::Instance()->SetApp(&sounds);

    std::vector<double> progress;
    CMainMenuScreen* menu = nullptr;
    float firstFishX = 0;
    // While the group loads: the bar's progress as the load screen reads it.
    f.Then(
        [&] {
            menu = f.app->mMainMenuScreen;
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(f.app->loadedGroups, std::vector<std::string>{"Menu"});
            EXPECT_EQ(menu->FishCount(), 1u);  // no level completed yet
            firstFishX = menu->Fish(0).GetX();
            EXPECT_GT(menu->GetCoverAlpha(), 200.0f);
            for (int id : {CMainMenuScreen::kLevelMap, CMainMenuScreen::kCompetition, CMainMenuScreen::kOptions,
                           CMainMenuScreen::kQuit}) {
                CButton* button = menu->GetButton(id);
                ASSERT_NE(button, nullptr) << id;
                EXPECT_EQ(button->parent, f.app->mWidgetManager) << id;
                EXPECT_FALSE(button->label.empty()) << id;
                EXPECT_GT(button->width, 0) << id;
            }
        },
        [&] {
            if (f.app->mLoadScreen != nullptr)
                progress.push_back(f.app->GetLoadingProgress());
            return f.Settled();
        });
    f.ThenAfter(110, [&] {
        // Faded in from black over a second; the fish swims.
        EXPECT_LE(menu->GetCoverAlpha(), 0.0f);
        EXPECT_NE(menu->Fish(0).GetX(), firstFishX);
        EXPECT_EQ(sounds.Count("SOUND_OVER_BUTTON"), 0u);
        const Point at = Centre(*menu->GetButton(CMainMenuScreen::kLevelMap));
        f.host->Inject(ScriptedInput::Move(at.x, at.y));
    });
    f.ThenAfter(30, [&] {
        EXPECT_EQ(sounds.Count("SOUND_OVER_BUTTON"), 1u);
        EXPECT_TRUE(menu->GetButton(CMainMenuScreen::kLevelMap)->hovered);
        EXPECT_FALSE(menu->IsPlateHovered());
        // The profile plate, left at the top.
        f.host->Inject(ScriptedInput::Move(CMainMenuScreen::kPlateCentre, 40));
    });
    f.ThenAfter(5, [&] {
        EXPECT_TRUE(menu->IsPlateHovered());
        EXPECT_EQ(sounds.Count("SOUND_OVER_BUTTON"), 2u);
        EXPECT_FALSE(menu->GetButton(CMainMenuScreen::kLevelMap)->hovered);
        SoundPlayer::Instance()->SetApp(&f.app->Services());
        f.app->Shutdown();
    });
    ASSERT_TRUE(f.Run());

    // The bar grows while the loading thread loads, never falls, and ends full.
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double p) { return p > 0 && p < 1; }));
    EXPECT_EQ(progress.back(), 1.0);
    ASSERT_NE(f.app->music, nullptr);
    ASSERT_FALSE(f.app->music->calls.empty());
    EXPECT_EQ(f.app->music->calls[0].what, "load:music/menu_music.ogg");
}

// One line per update on which the place, the group, the window or the fish
// changed: what a replay must repeat.
std::vector<std::string> RunThroughTheMenus(bool record, const std::string& demo, int desktopWidth,
                                            int desktopHeight, int& endAt)
{
    GameFixture f(VornTest::GeneratedData(), desktopWidth, desktopHeight);
    if (record)
        f.WriteProfile(u"Ann");
    f.app->record = record;
    f.app->play = !record;
    f.app->demoFile = demo;
    f.app->Init();

    std::vector<std::string> trace;
    std::string last;
    f.app->onUpdate = [&] {
        GameApp& app = *f.app;
        std::string line = FormatString("%dx%d state %d group %s", app.mWidth, app.mHeight, app.mScreenState,
                                        app.mResourceGroup.c_str());
        if (app.mLoadScreen)
            line += " loading";
        if (app.GetBoard())
            line += " board " + app.GetBoard()->GetLevelPath();
        if (CMainMenuScreen* menu = app.mMainMenuScreen) {
            line += " menu " + WideToNarrow(app.GetUserManager()->GetActiveUserName());
            for (size_t i = 0; i < menu->FishCount(); ++i)
                line += FormatString(" fish %.3f,%.3f", menu->Fish(i).GetX(), menu->Fish(i).GetY());
        }
        if (line != last)
            trace.push_back(FormatString("%d: ", app.GetUpdateCount()) + line);
        last = line;
        if (!record && app.GetUpdateCount() == endAt)
            app.Shutdown();
    };
    const auto click = [&f](Point at) {
        f.host->Inject(ScriptedInput::Move(at.x, at.y));
        f.host->Inject(ScriptedInput::Press(Plat::MouseButton::Left, at.x, at.y));
        f.host->Inject(ScriptedInput::Release(Plat::MouseButton::Left, at.x, at.y));
    };
    if (record) {
        f.ThenAfter(1, [] {});
        f.Then([&] { f.host->Inject(ScriptedInput::Move(600, 400)); });
        f.ThenAfter(40, [&] { click(Centre(*f.app->mMainMenuScreen->GetButton(CMainMenuScreen::kLevelMap))); });
        // A fresh profile's first visit to the map starts the tutorial; Escape
        // asks whether to leave it, OK goes back to the map, Escape to the menu.
        f.Then([&] { f.host->Inject(ScriptedInput::Move(500, 100)); },
               [&] { return f.Settled() && f.app->GetBoard() != nullptr; });
        f.ThenAfter(100, [&] {
            f.host->Inject(ScriptedInput::KeyDown(27));
            f.host->Inject(ScriptedInput::KeyUp(27));
        });
        f.ThenAfter(80, [&] {
            auto* exit = dynamic_cast<GameDialog*>(f.app->FindDialog(DialogIdExit));
            ASSERT_NE(exit, nullptr);
            click(Centre(*exit->OkButton()));
        });
        f.Then(
            [&] {
                f.host->Inject(ScriptedInput::KeyDown(27));
                f.host->Inject(ScriptedInput::KeyUp(27));
            },
            [&] { return f.Settled() && f.app->mSelectLevelScreen != nullptr && f.app->GetBoard() == nullptr; });
        f.Then([&] { f.host->Inject(ScriptedInput::Move(100, 500)); },
               [&] { return f.Settled() && f.app->mMainMenuScreen != nullptr; });
        f.ThenAfter(60, [&] {
            endAt = f.app->GetUpdateCount();
            f.app->Shutdown();
        });
    }
    EXPECT_TRUE(f.Run(60));
    return trace;
}

// The menu buttons take the pointer's moves from the screen; the menu must
// not fade under a pointer that keeps moving over one, nor refuse its click.
TEST(MainMenuTest, APointerMovingOverAButtonKeepsTheMenuAwakeAndItsClickCounts)
{
    GameFixture f;
    VornTest::WriteMapData(f, {{"data/configs/level_1.xml", 100, 300}});
    VornTest::WriteProfiles(f, {{u"Ann", {}, {{u"tutorial", 1}}}});
    f.app->Init();
    f.Then([] {}, [&] { return f.Settled() && f.app->mMainMenuScreen != nullptr; });
    VornTest::WanderOver(f, [&] { return f.app->mMainMenuScreen->GetButton(CMainMenuScreen::kLevelMap); }, 700);
    f.ThenAfter(1, [&] {
        EXPECT_LT(f.app->mMainMenuScreen->GetIdleTime(), 1.0f);
        EXPECT_EQ(f.app->mMainMenuScreen->GetFadeAlpha(), 255.0f);
        VornTest::ClickWidget(f, f.app->mMainMenuScreen->GetButton(CMainMenuScreen::kLevelMap));
    });
    f.ThenAfter(2, [&] { EXPECT_NE(f.app->mSelectLevelScreen, nullptr); });
    f.Then([&] { f.app->Shutdown(); });
    ASSERT_TRUE(f.Run());
}

TEST(MainMenuTest, ADemoThroughTheMenusReplaysOnAnotherDesktopWithoutTheProfileFile)
{
    VornTest::TempHome files;
    const std::string demo = files.Sub("menus.dmo");
    int endAt = 0;
    const std::vector<std::string> recorded = RunThroughTheMenus(true, demo, 1024, 768, endAt);
    ASSERT_GT(endAt, 0);
    ASSERT_TRUE(fs::exists(demo));
    // The run went to a level and back to the menu.
    const auto has = [&recorded](const std::string& part) {
        return std::any_of(recorded.begin(), recorded.end(),
                           [&part](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has(" board "));
    EXPECT_TRUE(has("state 4 group Menu menu Ann"));

    const std::vector<std::string> played = RunThroughTheMenus(false, demo, 800, 600, endAt);
    // The first line that differs says where the replay went its own way.
    const auto [p, r] = std::mismatch(played.begin(), played.end(), recorded.begin(), recorded.end());
    EXPECT_EQ(p == played.end() ? "(end)" : *p, r == recorded.end() ? "(end)" : *r);
}

}  // namespace
