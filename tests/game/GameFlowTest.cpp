// The game's places and resource groups on the headless host, in the tiny
// data: one run through the menus, the maps and several levels as a table of
// steps (what loads, which manager is current, the music's fades, what is on
// screen); and the screen fader's fade.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "game/app/GameApp.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/ScreenFader.h"
#include "tests/game/FlowStandIns.h"
#include "tests/game/support/GameTestSupport.h"
#include "widgets/WidgetManager.h"

namespace {

using namespace Vorn;
using VornTest::GameFixture;
using VornTest::MusicCall;

// A stand-in board that draws from its group's images up to its deletion
// (the sanitizer catches a manager deleted before it), with a serial number
// so that a board made anew is told from one used again.
class TrackedBoard : public VornTest::StandInBoard {
public:
    TrackedBoard(GameApp& app, const std::string& levelPath, int serial)
        : StandInBoard(app, levelPath), serial(serial), mImage(app.GetResourceImage("IMAGE_EXIT_DIALOG", true))
    {
    }
    ~TrackedBoard() override { width = mImage ? mImage->GetWidth() : -1; }

    const int serial;

private:
    Image* mImage;
};

class FlowApp : public VornTest::GameTestApp {
public:
    int boardsMade = 0;
    CBaseBoard* MakeBoard(LevelKind, const std::string& levelPath) override
    {
        return new TrackedBoard(*this, levelPath, ++boardsMade);
    }
    // The flow, not the maps: the stand-ins that start a level at a click.
    Widget* MakeSelectLevelScreen() override { return new VornTest::StandInMap(*this, VornTest::StandInMap::Place::LevelMap); }
    Widget* MakeCompetitionScreen() override
    {
        return new VornTest::StandInMap(*this, VornTest::StandInMap::Place::CompetitionMap);
    }
};

// What the widget manager shows, bottom first: "menu", "levelmap",
// "competition", "load" or "board <path>".
std::string OnScreen(GameApp& app)
{
    std::string shown;
    for (Widget* child : app.mWidgetManager->children) {
        std::string name;
        if (dynamic_cast<CMainMenuScreen*>(child))
            name = "menu";
        else if (auto* screen = dynamic_cast<VornTest::StandInMap*>(child))
            name = screen->GetPlace() == VornTest::StandInMap::Place::LevelMap ? "levelmap" : "competition";
        else if (auto* board = dynamic_cast<CBaseBoard*>(child))
            name = "board " + board->GetLevelPath();
        else
            continue;
        shown += (shown.empty() ? "" : ", ") + name;
    }
    return shown;
}

TEST(GameFlowTest, PlacesGroupsManagersAndMusicFollowTheStateFlow)
{
    GameFixture f;
    f.WriteProfile(u"Ann");
    f.app = std::make_unique<FlowApp>();
    f.app->SetHost(f.host.get());
    f.app->SetSettingsPath(f.home.Sub("settings.ini"));
    auto* app = static_cast<FlowApp*>(f.app.get());
    app->Init();

    ResourceManager* menuManager = nullptr;
    auto board = [&] { return static_cast<TrackedBoard*>(app->GetBoard()); };
    auto screen = [&] {
        return dynamic_cast<VornTest::StandInMap*>(app->mSelectLevelScreen ? app->mSelectLevelScreen
                                                                     : app->mCompetitionScreen);
    };
    const char* menuMusic = "load:music/menu_music.ogg";

    struct Row {
        const char* what;
        std::function<void()> act;
        int state;
        const char* group;
        std::vector<std::string> loads;
        std::vector<MusicCall> music;  // since the row before
        std::string shown;
        int boardSerial = 0;                // 0: no board
        const char* returnLevel = nullptr;  // null: the board has none
    };
    const std::vector<Row> rows = {
        {"start", [] {}, ScreenStateMainMenu, "Menu", {"Menu"},
         {{menuMusic, 0, 0}, {"in", 0, 0.004}}, "menu"},
        {"menu to level map", [&] { app->mMainMenuScreen->Released(CMainMenuScreen::kLevelMap); },
         ScreenStateMainMenu, "Menu", {"Menu"}, {}, "levelmap"},
        {"level map to menu", [&] { screen()->KeyPressed(27); }, ScreenStateMainMenu, "Menu", {"Menu"}, {}, "menu"},
        {"menu to competition map", [&] { app->mMainMenuScreen->Released(CMainMenuScreen::kCompetition); },
         ScreenStateMainMenu, "Menu", {"Menu"}, {}, "competition"},
        {"a competition level loads the game group",
         [&] { screen()->PointerUp(5, 5, 1); }, ScreenStateLevel, "Game", {"Menu", "Game"}, {},
         "board data/configs/competition/1.xml", 1},
        {"the next level in the game group loads nothing",
         [&] {
             board()->CloseBoard();
             app->StartLevelWithReturn("data\\configs\\level_2.xml", false, "data\\configs\\level_1.xml");
         },
         ScreenStateLevel, "Game", {"Menu", "Game"},
         {{"load:music/level_music.ogg", 1, 0}, {"in", 1, 0.004}, {"out", 0, 0.008}},
         "board data/configs/level_2.xml", 2, "data/configs/level_1.xml"},
        {"the level the board plays keeps the board", [&] { app->StartLevel("data/configs/level_2.xml", false); },
         ScreenStateLevel, "Game", {"Menu", "Game"}, {}, "board data/configs/level_2.xml", 2},
        {"a closed board is not used again",
         [&] {
             board()->CloseBoard();
             app->StartLevel("data/configs/level_2.xml", false);
         },
         ScreenStateLevel, "Game", {"Menu", "Game"}, {}, "board data/configs/level_2.xml", 3},
        {"level to level map takes the kept menu manager",
         [&] {
             board()->CloseBoard();
             app->GoToSelectLevel();
         },
         ScreenStateSelectLevel, "Menu", {"Menu", "Game"}, {{"in", 0, 0.004}, {"out", 1, 0.008}}, "levelmap"},
        {"a second level loads the game group again", [&] { screen()->PointerUp(5, 5, 1); }, ScreenStateLevel,
         "Game", {"Menu", "Game", "Game"}, {}, "board data/configs/level_0.xml", 4},
        {"contests music", [&] { app->PlayMusic(2); }, ScreenStateLevel, "Game", {"Menu", "Game", "Game"},
         {{"load:music/contests.ogg", 2, 0}, {"in", 2, 0.004}, {"out", 0, 0.008}}, "board data/configs/level_0.xml",
         4},
        {"the same track again does nothing", [&] { app->PlayMusic(2); }, ScreenStateLevel, "Game",
         {"Menu", "Game", "Game"}, {}, "board data/configs/level_0.xml", 4},
        {"level to main menu", [&] { board()->PointerUp(5, 5, 1); }, ScreenStateMainMenu, "Menu",
         {"Menu", "Game", "Game"}, {{"in", 0, 0.004}, {"out", 2, 0.008}}, "menu"},
    };

    size_t musicSeen = 0;
    auto check = [&](const Row& row, bool first) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(app->mScreenState, row.state);
        EXPECT_EQ(app->mResourceGroup, row.group);
        EXPECT_EQ(app->loadedGroups, row.loads);
        const std::vector<MusicCall> music(app->music->calls.begin() + static_cast<long>(musicSeen),
                                           app->music->calls.end());
        musicSeen = app->music->calls.size();
        EXPECT_EQ(music, row.music);
        EXPECT_EQ(OnScreen(*app), row.shown);
        EXPECT_EQ(board() ? board()->serial : 0, row.boardSerial);
        if (board()) {
            EXPECT_EQ(board()->HasReturnLevel(), row.returnLevel != nullptr);
            EXPECT_EQ(board()->GetReturnLevel(), row.returnLevel ? row.returnLevel : "");
        }
        if (first)
            menuManager = app->mResourceManager;
        // The "Menu" manager is set aside while "Game" is current and comes
        // back as it was.
        ASSERT_NE(menuManager, nullptr);
        if (std::string(row.group) == "Menu")
            EXPECT_EQ(app->mResourceManager, menuManager);
        else
            EXPECT_EQ(app->mKeptMenuManager, menuManager);
    };
    // Each row's action, then its check once the place it asked for has
    // settled (the load screen gone, nothing loading).
    for (size_t i = 0; i < rows.size(); ++i) {
        f.Then([&, i] { rows[i].act(); });
        f.Then([&, i] { check(rows[i], i == 0); });
    }
    f.Then([&] { app->Shutdown(); });
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(app->boardsMade, 4);
}

}  // namespace
