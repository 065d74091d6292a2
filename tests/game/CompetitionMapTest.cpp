// The competition map on small generated data and profiles: which opponents
// the completed levels open, their plates and stars, where the buttons sit,
// what a click starts, leaving, and the idle fade that still takes clicks.
#include <gtest/gtest.h>

#include "game/screens/CButton.h"
#include "game/screens/CCompetitionScreen.h"
#include "game/screens/CMainMenuScreen.h"
#include "tests/game/support/DialogsTestSupport.h"

namespace {

using namespace Vorn;
using namespace VornTest;

// The Escape key code, as PressKey sends it.
constexpr uint8_t kEscape = 27;

// A level path in the one spelling the map counts, with forward slashes and a lower-case level;
// the case with other spellings checks that no other form opens anyone.
CompletedLevel Done(int n)
{
    return {"data/configs/level_" + std::to_string(n) + ".xml", u"gold"};
}

// One run up to the competition map: map data, Ann's profile with the given completed levels and
// the tutorial flag set, a click on the menu's competition button once the menu is up, then the
// pointer parked and the sound log emptied.
struct CompetitionRun {
    GameFixture f;
    std::unique_ptr<SoundLog> sounds;

    explicit CompetitionRun(const std::vector<CompletedLevel>& completed)
    {
        WriteMapData(f, {});
        WriteProfiles(f, {{u"Ann", completed, {{u"tutorial", 1}}}});
        f.app->Init();
        sounds = std::make_unique<SoundLog>();
        f.Then([this] { ClickWidget(f, f.app->mMainMenuScreen->GetButton(CMainMenuScreen::kCompetition)); },
               [this] { return f.Settled() && f.app->mMainMenuScreen != nullptr; });
        // The pointer away from the buttons, where no plate lights up.
        f.ThenAfter(1, [this] { f.host->Inject(Plat::ScriptedInput::Move(2, 760)); });
        // The log is cleared after the click that opened the map and after the pointer's move, so
        // each test counts only the sounds of its own actions.
        f.ThenAfter(2, [this] { sounds->Clear(); });
    }

    CCompetitionScreen* Map() const { return dynamic_cast<CCompetitionScreen*>(f.app->mCompetitionScreen); }

    void Finish()
    {
        // Shutdown is queued last, so a test must queue all of its steps before it calls Finish.
        f.Then([this] { f.app->Shutdown(); });
        ASSERT_TRUE(f.Run());
    }
};

TEST(CompetitionMapTest, CompletedLevelsOpenTheOpponentsOnTheirPlates)
{
    struct Case {
        const char* name;
        std::vector<CompletedLevel> done;
        std::vector<int> open;
    };
    // Level 6 opens opponents 1 and 2, and level 12 adds 3. Level 28 opens the shark, 8, on its
    // own. Level 5 opens none. Levels 6, 12, 18, 20, 22, 24 and 28 together open all eight.
    const Case cases[] = {
        {"none", {}, {}},
        {"level 6", {Done(6)}, {1, 2}},
        {"level 6 and 12", {Done(5), Done(6), Done(12)}, {1, 2, 3}},
        {"the shark only", {Done(28)}, {8}},
        {"every level", {Done(6), Done(12), Done(18), Done(20), Done(22), Done(24), Done(28)}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"other spellings do not count", {{"data\\configs\\level_6.xml", u"gold"}, {"data/configs/Level_12.xml", u"gold"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompetitionRun run(c.done);
        run.f.Then([&] {
            CCompetitionScreen* map = run.Map();
            ASSERT_NE(map, nullptr);
            std::vector<int> open;
            // Each button keeps its opponent's _UNACTIVE image as its disabled image, locked or
            // not; only the plate follows the disabled flag.
            for (int id = 1; id <= CCompetitionScreen::kOpponents; ++id) {
                CButton* button = map->Button(id);
                const std::string image = CCompetitionScreen::OpponentOf(id).image;
                EXPECT_EQ(button->disabledImage, run.f.app->GetResourceImage(image + "_UNACTIVE", true));
                Image* plate = map->PlateOf(id);
                if (!button->disabled) {
                    open.push_back(id);
                    EXPECT_EQ(plate, run.f.app->GetResourceImage("IMAGE_COMPETITION_BUTTON", true));
                } else {
                    EXPECT_EQ(plate, run.f.app->GetResourceImage("IMAGE_COMPETITION_BUTTON_LOCKED", true));
                }
            }
            EXPECT_EQ(open, c.open);
        });
        run.Finish();
    }
}

TEST(CompetitionMapTest, ButtonsSitByTheFirstOpponentsHalfSizeAndCarryTheirStars)
{
    CompetitionRun run({Done(6)});
    run.f.Then([&] {
        CCompetitionScreen* map = run.Map();
        ASSERT_NE(map, nullptr);
        for (int id = 1; id <= CCompetitionScreen::kOpponents; ++id) {
            SCOPED_TRACE(id);
            const auto& o = CCompetitionScreen::OpponentOf(id);
            CButton* button = map->Button(id);
            // Opponent 1's picture is 170 x 230, the shark's 190 x 250.
            EXPECT_EQ(button->x, o.centreX - 85);
            EXPECT_EQ(button->y, o.centreY - 115);
            // Every button, the shark's included, is offset by 85 and 115, half of opponent 1's
            // 170 x 230, although the shark's button is 190 wide.
            EXPECT_EQ(button->width, id == 8 ? 190 : 170);
            const int width = button->width;
            // Opponent id carries id stars down its right edge, 17 apart. For id 3 with its button
            // at x 100, the third star sits at x 100 + 170 - 25 = 245 and y + 49.
            for (int k = 0; k < id; ++k) {
                const Point star = map->StarPosition(id, k);
                EXPECT_EQ(star.x, button->x + width - 25);
                EXPECT_EQ(star.y, button->y + 15 + 17 * k);
            }
        }
        // Hovering an open opponent lights its plate.
        CButton* first = map->Button(1);
        // The pointer goes inside opponent 1's button, which level 6 opens; the checks run two
        // steps later.
        run.f.host->Inject(Plat::ScriptedInput::Move(first->x + 10, first->y + 10));
    });
    run.f.ThenAfter(2, [&] {
        EXPECT_EQ(run.Map()->PlateOf(1), run.f.app->GetResourceImage("IMAGE_COMPETITION_BUTTON_OVER", true));
        // The count is exactly one, because the pointer was parked away from every button before
        // the log was cleared.
        EXPECT_EQ(run.sounds->Count("SOUND_OVER_BUTTON"), 1);
    });
    run.Finish();
}

TEST(CompetitionMapTest, AnOpenOpponentStartsItsLevelALockedOneNothing)
{
    struct Case {
        int id;
        bool starts;
        const char* level;
    };
    // Levels 6 and 28 open opponents 1, 2 and the shark but leave 3 locked; clicking 3 starts
    // nothing and plays no click sound.
    for (const Case& c : {Case{1, true, "data/configs/competition/1.xml"}, Case{2, true, "data/configs/competition/2.xml"},
                          Case{3, false, ""}, Case{8, true, "data/configs/competition/shark.xml"}}) {
        SCOPED_TRACE(c.id);
        CompetitionRun run({Done(6), Done(28)});
        auto& f = run.f;
        f.Then([&] { ClickWidget(f, run.Map()->Button(c.id)); });
        f.ThenAfter(2, [&] {
            EXPECT_EQ(f.app->mScreenState == ScreenStateLevel, c.starts);
            if (c.starts) {
                EXPECT_EQ(f.app->mLevelName, c.level);
                EXPECT_FALSE(f.app->mMapStart);
            }
            EXPECT_EQ(run.sounds->Count("SOUND_BUTTON_CLICK"), c.starts ? 1 : 0);
        });
        run.Finish();
    }
}

TEST(CompetitionMapTest, EscapeLeavesWithoutTheClickTheBackButtonWithIt)
{
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape);
        CompetitionRun run({});
        auto& f = run.f;
        f.Then([&] {
            if (escape)
                PressKey(f, kEscape);
            else
                ClickWidget(f, run.Map()->Button(CCompetitionScreen::kBack));
        });
        f.Then([] {}, [&] { return f.Settled() && f.app->mMainMenuScreen != nullptr; });
        run.Finish();
        // This is read after Run: leaving the map has cleared the app's competition screen.
        EXPECT_EQ(f.app->mCompetitionScreen, nullptr);
        // Escape leaves silently; only the Back button plays the click sound.
        EXPECT_EQ(run.sounds->Count("SOUND_BUTTON_CLICK"), escape ? 0 : 1);
    }
}

// A locked card is a disabled button over the screen: a move over it reaches
// neither, and still counts as a pointer move.
TEST(CompetitionMapTest, APointerMovingOverTheCardsKeepsThemFromFading)
{
    // With level 6 done, card 1 is open and card 3 is locked. Wandering over either one must keep
    // the idle time low and the fade at full alpha.
    for (const int card : {1, 3}) {
        SCOPED_TRACE(card);
        CompetitionRun run({Done(6)});
        auto& f = run.f;
        WanderOver(f, [&] { return run.Map()->Button(card); }, 700);
        f.ThenAfter(1, [&] {
            EXPECT_EQ(run.Map()->Button(card)->disabled, card == 3);
            EXPECT_LT(run.Map()->IdleTime(), 1.0f);
            EXPECT_EQ(run.Map()->FadeAlpha(), 255.0f);
        });
        run.Finish();
    }
}

TEST(CompetitionMapTest, IdleTheButtonsFadeOutAndStillTakeClicks)
{
    CompetitionRun run({Done(6)});
    auto& f = run.f;
    // Long after the last pointer move, the idle time has passed 5 seconds and every button, Back
    // included, has faded to zero alpha.
    f.ThenAfter(500 + 130, [&] {
        CCompetitionScreen* map = run.Map();
        EXPECT_GT(map->IdleTime(), 5.0f);
        EXPECT_EQ(map->FadeAlpha(), 0.0f);
        EXPECT_EQ(map->Button(1)->alpha, 0.0f);
        EXPECT_EQ(map->Button(CCompetitionScreen::kBack)->alpha, 0.0f);
        // Pressed where the pointer already is: no movement, no fade-in.
        CButton* first = map->Button(1);
        // Unlike a full click, no Move is sent first; the faded button must still take the press
        // and start competition level 1.
        f.host->Inject(Plat::ScriptedInput::Press(Plat::MouseButton::Left, first->x + 10, first->y + 10));
        f.host->Inject(Plat::ScriptedInput::Release(Plat::MouseButton::Left, first->x + 10, first->y + 10));
    });
    f.ThenAfter(2, [&] {
        EXPECT_EQ(f.app->mScreenState, ScreenStateLevel);
        EXPECT_EQ(f.app->mLevelName, "data/configs/competition/1.xml");
    });
    run.Finish();
}

}  // namespace
