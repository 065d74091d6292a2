// The level map on small generated data and profiles: icons by rank and
// order, the first visit's tutorial, the competition help flag, hovering
// and its radius, clicks, Next, missing level files, an empty list, the idle
// fade and the sounds.
#include <gtest/gtest.h>

#include "game/services/GameServicesHost.h"
#include "game/services/UserManager.h"
#include "game/screens/CButton.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/CSelectLevelScreen.h"
#include "game/screens/GameDialogId.h"
#include "tests/game/support/DialogsTestSupport.h"
#include "widgets/Dialog.h"

namespace {

using namespace Vorn;
using namespace VornTest;

// Key code of Escape, which leaves the map without the button's click sound.
constexpr uint8_t kEscape = 27;

std::string Level(int n)
{
    return "data/configs/level_" + std::to_string(n) + ".xml";
}

// Five levels in a row, 100 design pixels apart; the third is a competition
// level.
std::vector<MapLevel> FiveLevels()
{
    std::vector<MapLevel> levels;
    // Icons sit at x 100, 200, up to 500, all on y 300.
    for (int n = 1; n <= 5; ++n)
        levels.push_back({Level(n), 100 * n, 300});
    // A file with AiSettings makes the third level a competition, shown with the competition icons
    // in the tests below.
    levels[2].file = "<Root_Element><AiSettings /></Root_Element>";
    return levels;
}

// Ranks default to gold.
CompletedLevel Done(int n, const char16_t* rank = u"gold")
{
    return {Level(n), rank};
}

int FlagOf(const char16_t* flag)
{
    // Reads the flag from the profiles a finished run saved; a flag never written reads as -1, as
    // the tutorial test's last check shows.
    GameServicesHost standalone;
    UserManager users(standalone);
    users.LoadUsers();
    return users.GetFlag(std::u16string(flag));
}

// Each run writes the map data and one profile, then starts the app. It clicks the main menu's map
// button once the menu has settled, and one update later clears the sound log, so only the map's
// sounds are counted.
struct MapRun {
    GameFixture f;
    std::unique_ptr<SoundLog> sounds;

    // The default tutorial flag of 1 keeps the first-visit tutorial from starting.
    MapRun(const std::vector<MapLevel>& levels, const std::vector<CompletedLevel>& completed,
           std::vector<std::pair<std::u16string, int>> flags = {{u"tutorial", 1}})
    {
        WriteMapData(f, levels);
        WriteProfiles(f, {{u"Ann", completed, flags}});
        f.app->Init();
        sounds = std::make_unique<SoundLog>();
        // The main menu's level map button, as the player reaches the map.
        f.Then([this] { ClickWidget(f, f.app->mMainMenuScreen->GetButton(CMainMenuScreen::kLevelMap)); },
               [this] { return f.Settled() && f.app->mMainMenuScreen != nullptr; });
        f.ThenAfter(1, [this] { sounds->Clear(); });
    }

    CSelectLevelScreen* Map() const { return dynamic_cast<CSelectLevelScreen*>(f.app->mSelectLevelScreen); }

    void Finish()
    {
        f.Then([this] { f.app->Shutdown(); });
        ASSERT_TRUE(f.Run());
    }
};

TEST(LevelMapTest, IconsFollowTheRanksAndTheOrderOfTheList)
{
    const char* kIcon = "IMAGE_LEVEL_ICON";
    const char* kGold = "IMAGE_LEVEL_ICON_GOLD";
    const char* kSilver = "IMAGE_LEVEL_ICON_SILVER";
    const char* kLocked = "IMAGE_LEVEL_ICON_UNACTIVE";
    const char* kVs = "IMAGE_LEVELCOMPETITION_ICON";
    const char* kVsGold = "IMAGE_LEVELCOMPETITION_ICON_GOLD";
    struct Case {
        const char* name;
        std::vector<CompletedLevel> done;
        std::vector<std::string> icons;
        int current;
        bool nextEnabled;
    };
    // With levels 1 to 3 done, current is index 3 and level 5 stays locked. Ranks none and not_win
    // show the plain icon yet count as done, while "Gold" and "golden" do not count as gold. An
    // undone level before a done one is current, and with every level done current is -10.
    const Case cases[] = {
        {"fresh", {}, {kIcon, kLocked, kLocked, kLocked, kLocked}, 0, true},
        {"medals", {Done(1), Done(2, u"silver"), Done(3)}, {kGold, kSilver, kVsGold, kIcon, kLocked}, 3, true},
        {"no medal", {Done(1, u"none"), Done(2, u"not_win"), Done(3, u"silver")}, {kIcon, kIcon, kVs, kIcon, kLocked},
         3, true},
        {"ranks whole and by case", {Done(1, u"Gold"), Done(2, u"golden")}, {kIcon, kIcon, kVs, kLocked, kLocked}, 2,
         true},
        {"done after the current", {Done(1), Done(3)}, {kGold, kIcon, kVsGold, kLocked, kLocked}, 1, true},
        {"last done", {Done(5)}, {kIcon, kLocked, kLocked, kLocked, kGold}, 0, false},
        {"all done", {Done(1), Done(2), Done(3), Done(4), Done(5)}, {kGold, kGold, kVsGold, kGold, kGold}, -10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapRun run(FiveLevels(), c.done);
        run.f.Then([&] {
            CSelectLevelScreen* map = run.Map();
            ASSERT_NE(map, nullptr);
            std::vector<std::string> icons(map->IconIds().begin(), map->IconIds().end());
            EXPECT_EQ(icons, c.icons);
            EXPECT_EQ(map->CurrentIndex(), c.current);
            // A negative current index reads as an empty current level.
            EXPECT_EQ(map->CurrentLevel(), c.current >= 0 ? Level(c.current + 1) : "");
            EXPECT_EQ(!map->Button(CSelectLevelScreen::kNext)->disabled, c.nextEnabled);
            EXPECT_FALSE(map->FileMissing());
        });
        run.Finish();
    }
}

// An icon's place is whole design pixels, each its leading integer.
TEST(LevelMapTest, PlacesAreTheirLeadingWholeNumbers)
{
    MapRun run(FiveLevels(), {});
    // The list is written before the queued steps run, so the map reads only these two: "1024.5"
    // gives 1024, "-0.5" gives 0, "1e3" gives 1 and "767.9" gives 767.
    WriteFile(run.f.TinyFolder() + "/data/levels.xml",
              "<Root_Element><Level config=\"" + Level(1) + "\" x=\"1024.5\" y=\"-0.5\"/><Level config=\"" +
                  Level(2) + "\" x=\"1e3\" y=\"767.9\"/></Root_Element>");
    run.f.Then([&] {
        CSelectLevelScreen* map = run.Map();
        ASSERT_NE(map, nullptr);
        EXPECT_FALSE(map->FileMissing());
        ASSERT_EQ(map->Levels().size(), 2u);
        EXPECT_EQ(map->Levels()[0].x, 1024.0f);
        EXPECT_EQ(map->Levels()[0].y, 0.0f);
        EXPECT_EQ(map->Levels()[1].x, 1.0f);
        EXPECT_EQ(map->Levels()[1].y, 767.0f);
    });
    run.Finish();
}

TEST(LevelMapTest, AFreshProfileGoesToTheTutorialOnce)
{
    struct Case {
        bool tutorialFile;
        int flagBefore;  // -1: none
        bool tutorial;
    };
    // The tutorial starts only when level_0 exists and the flag is absent or 0; a flag of 1 or a
    // missing file keeps the map.
    for (const Case& c : {Case{true, -1, true}, Case{true, 0, true}, Case{true, 1, false}, Case{false, -1, false}}) {
        SCOPED_TRACE(testing::Message() << c.tutorialFile << c.flagBefore);
        std::vector<MapLevel> levels = FiveLevels();
        std::vector<std::pair<std::u16string, int>> flags;
        if (c.flagBefore >= 0)
            flags.push_back({u"tutorial", c.flagBefore});
        MapRun run(levels, {}, flags);
        // A puzzle without pieces: a level its board takes.
        if (c.tutorialFile)
            WriteFile(run.f.TinyFolder() + "/data/configs/level_0.xml", "<Root_Element><PuzzleConfig /></Root_Element>");
        run.f.ThenAfter(3, [&] {
            EXPECT_EQ(run.f.app->mScreenState == ScreenStateLevel, c.tutorial);
            if (c.tutorial) {
                EXPECT_EQ(run.f.app->mLevelName, "data/configs/level_0.xml");
                EXPECT_FALSE(run.f.app->mMapStart);
            } else {
                EXPECT_NE(run.Map(), nullptr);
            }
        });
        run.Finish();
        // A tutorial run sets the flag to 1; otherwise it stays as before, reading -1 when it was
        // never written.
        EXPECT_EQ(FlagOf(u"tutorial"), c.tutorial ? 1 : c.flagBefore);
    }
}

// Seven levels with the first six done: the help dialog appears only with tips on, yet the flag is
// set to 1 either way.
TEST(LevelMapTest, TheCompetitionHelpShowsOnceLevelSixIsDoneUnlessTipsAreOff)
{
    std::vector<MapLevel> levels;
    for (int n = 1; n <= 7; ++n)
        levels.push_back({Level(n), 100 * n, 300});
    std::vector<CompletedLevel> done;
    for (int n = 1; n <= 6; ++n)
        done.push_back(Done(n));
    for (const bool tipsOff : {true, false}) {
        SCOPED_TRACE(tipsOff ? "tips off" : "tips on");
        MapRun run(levels, done, {{u"tutorial", 1}, {u"disable_tips", tipsOff ? 1 : 0}});
        run.f.ThenAfter(3, [&] {
            Dialog* help = run.f.app->FindDialog(DialogIdHelp);
            EXPECT_EQ(help != nullptr, !tipsOff);
            if (help != nullptr) {
                // Centred on the window.
                EXPECT_EQ(help->x + help->width / 2, run.f.app->mWidth / 2);
                EXPECT_EQ(help->y + help->height / 2, run.f.app->mHeight / 2);
            }
            EXPECT_NE(run.Map(), nullptr);
        });
        run.Finish();
        EXPECT_EQ(FlagOf(u"competition_open_help"), 1);
    }
}

// Pointer positions against the level icons (44 pixels wide: the reach).
TEST(LevelMapTest, HoveringAndClickingOpenLevels)
{
    struct Case {
        const char* name;
        std::vector<CompletedLevel> done;
        int x, y;
        int clicks;           // left clicks at once (2: a double click)
        std::string hovered;  // and started by a single click
        std::vector<MapLevel> levels = FiveLevels();
    };
    // Two open levels 30 pixels apart.
    std::vector<MapLevel> close = FiveLevels();
    close[1].x = 130;
    // 43 pixels from an icon's centre still hits and 44 misses; only the current level and done
    // levels before it respond. In the close layout the pointer at 110 is 10 from level 1 and 20
    // from level 2, and level 2, the later entry, wins.
    const Case cases[] = {
        {"the current level", {}, 100, 300, 1, Level(1)},
        {"just inside the reach", {}, 100 + 43, 300, 1, Level(1)},
        {"at the reach", {}, 100 + 44, 300, 1, ""},
        {"a locked level", {}, 200, 300, 1, ""},
        {"a done level before the current", {Done(1), Done(2)}, 200, 300, 1, Level(2)},
        {"a done level after the current", {Done(1), Done(3)}, 300, 300, 1, ""},
        {"overlapping reach: the later level", {Done(1), Done(2)}, 110, 300, 1, Level(2), close},
        {"a double click", {}, 100, 300, 2, Level(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapRun run(c.levels, c.done);
        auto& f = run.f;
        f.Then([&] { f.host->Inject(Plat::ScriptedInput::Move(c.x, c.y)); });
        f.ThenAfter(2, [&] {
            ASSERT_NE(run.Map(), nullptr);
            EXPECT_EQ(run.Map()->HoveredLevel(), c.hovered);
            // Both clicks arrive in the same update, and the double click still starts level 1.
            for (int i = 0; i < c.clicks; ++i) {
                f.host->Inject(Plat::ScriptedInput::Press(Plat::MouseButton::Left, c.x, c.y));
                f.host->Inject(Plat::ScriptedInput::Release(Plat::MouseButton::Left, c.x, c.y));
            }
        });
        f.ThenAfter(2, [&] {
            const bool starts = !c.hovered.empty();
            EXPECT_EQ(f.app->mScreenState == ScreenStateLevel, starts);
            if (starts) {
                EXPECT_EQ(f.app->mLevelName, c.hovered);
                EXPECT_TRUE(f.app->mMapStart);
            }
        });
        run.Finish();
    }
}

TEST(LevelMapTest, NextStartsTheCurrentLevelUnlessItsFileIsMissing)
{
    struct Case {
        const char* name;
        std::vector<MapLevel> levels;
        std::vector<CompletedLevel> done;
        bool starts;
        bool missing;
    };
    // Level 2 loses its file: after Done(1) it is current and Next is blocked, while after Done(1)
    // and Done(2) level 3 is current and starts. A map with no levels also counts as missing.
    std::vector<MapLevel> gone = FiveLevels();
    gone[1].file.clear();
    const Case cases[] = {
        {"current level", FiveLevels(), {Done(1)}, true, false},
        {"current level's file missing", gone, {Done(1)}, false, true},
        {"a missing file elsewhere", gone, {Done(1), Done(2)}, true, false},
        {"no levels", {}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapRun run(c.levels, c.done);
        auto& f = run.f;
        f.Then([&] {
            ASSERT_NE(run.Map(), nullptr);
            EXPECT_EQ(run.Map()->FileMissing(), c.missing);
            ClickWidget(f, run.Map()->Button(CSelectLevelScreen::kNext));
        });
        f.ThenAfter(2, [&] {
            EXPECT_EQ(f.app->mScreenState == ScreenStateLevel, c.starts);
            if (c.starts) {
                // The started level is the one after the done ones; one done level gives level_2.
                EXPECT_EQ(f.app->mLevelName, Level(static_cast<int>(c.done.size()) + 1));
            } else {
                EXPECT_NE(run.Map(), nullptr);
            }
        });
        run.Finish();
    }
}

TEST(LevelMapTest, AMissingLevelFileIsReportedWhenPointedAtAndNeverStarted)
{
    std::vector<MapLevel> levels = FiveLevels();
    // Level 1 is done but its file is missing: clicking its icon at (100, 300) sets FileMissing,
    // clears the hover and starts nothing, though current level 3 has its file.
    levels[0].file.clear();
    MapRun run(levels, {Done(1), Done(2)});
    auto& f = run.f;
    f.Then([&] {
        EXPECT_FALSE(run.Map()->FileMissing());
        ClickAt(f, 100, 300);
    });
    f.ThenAfter(2, [&] {
        EXPECT_TRUE(run.Map()->FileMissing());
        EXPECT_EQ(run.Map()->HoveredLevel(), "");
        EXPECT_NE(f.app->mScreenState, ScreenStateLevel);
        // Next stays blocked for the rest of the map's life.
        ClickWidget(f, run.Map()->Button(CSelectLevelScreen::kNext));
    });
    f.ThenAfter(2, [&] { EXPECT_NE(f.app->mScreenState, ScreenStateLevel); });
    run.Finish();
}

TEST(LevelMapTest, IdleTheMapFadesAwayFromTheCurrentLevelAndRefusesClicksUntilBack)
{
    std::vector<MapLevel> levels;
    for (int n = 1; n <= 8; ++n)
        levels.push_back({Level(n), 100 * n, 300});
    MapRun run(levels, {Done(1), Done(2)});
    auto& f = run.f;
    std::vector<float> alphas;
    // 630 updates leave the map idle for over five seconds and fully faded, and the icons' alphas
    // are recorded then.
    f.ThenAfter(500 + 130, [&] {
        CSelectLevelScreen* map = run.Map();
        EXPECT_GT(map->IdleTime(), 5.0f);
        EXPECT_EQ(map->FadeAlpha(), 0.0f);
        for (const auto& level : map->Levels())
            alphas.push_back(level.alpha);
        // A click only starts the fade back in.
        ClickAt(f, 300, 300);
    });
    f.ThenAfter(2, [&] {
        EXPECT_NE(f.app->mScreenState, ScreenStateLevel);
        EXPECT_LT(run.Map()->IdleTime(), 0.1f);
        EXPECT_GT(run.Map()->FadeAlpha(), 0.0f);
    });
    // After 100 more updates the fade is at least 200, and a click on level 3, the current one,
    // starts it.
    f.ThenAfter(100, [&] {
        EXPECT_GE(run.Map()->FadeAlpha(), 200.0f);
        ClickAt(f, 300, 300);
    });
    f.ThenAfter(2, [&] { EXPECT_EQ(f.app->mScreenState, ScreenStateLevel); });
    run.Finish();
    // The current level is the third: by distance 255, 255, 127.5, 85, then 0.
    const std::vector<float> expected{127.5f, 255, 255, 255, 127.5f, 85, 0, 0};
    ASSERT_EQ(alphas.size(), expected.size());
    // 127.5 is 255 / 2 and 85 is 255 / 3; each alpha may be off by 2.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(alphas[i], expected[i], 2.0f) << i;
}

// The buttons are the manager's children: a pointer that keeps moving over
// one, or over the disabled Next, is as busy as one that moves over the map.
TEST(LevelMapTest, APointerMovingOverTheButtonsKeepsTheMapFromFading)
{
    for (const bool allDone : {false, true}) {
        SCOPED_TRACE(allDone ? "over the disabled Next" : "over Back");
        MapRun run(FiveLevels(), allDone ? std::vector<CompletedLevel>{Done(1), Done(2), Done(3), Done(4), Done(5)}
                                         : std::vector<CompletedLevel>{});
        auto& f = run.f;
        const int button = allDone ? CSelectLevelScreen::kNext : CSelectLevelScreen::kBack;
        // 700 updates of wandering outlast the 630 that fully faded an untouched map in the idle
        // test.
        WanderOver(f, [&] { return run.Map()->Button(button); }, 700);
        f.ThenAfter(1, [&] {
            EXPECT_EQ(run.Map()->Button(CSelectLevelScreen::kNext)->disabled, allDone);
            EXPECT_LT(run.Map()->IdleTime(), 1.0f);
            EXPECT_EQ(run.Map()->FadeAlpha(), 255.0f);
        });
        run.Finish();
    }
}

TEST(LevelMapTest, EscapeAndBackLeaveForTheMainMenuBackWithItsClick)
{
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape);
        MapRun run(FiveLevels(), {});
        auto& f = run.f;
        f.Then([&] {
            if (escape)
                PressKey(f, kEscape);
            else
                ClickWidget(f, run.Map()->Button(CSelectLevelScreen::kBack));
        });
        f.Then([] {}, [&] { return f.Settled() && f.app->mMainMenuScreen != nullptr; });
        run.Finish();
        // Escape leaves with no sounds; Back plays one click and at least one hover sound.
        EXPECT_EQ(run.sounds->Count("SOUND_BUTTON_CLICK"), escape ? 0 : 1);
        EXPECT_GE(run.sounds->Count("SOUND_OVER_BUTTON"), escape ? 0 : 1);
    }
}

}  // namespace
