// The match board on the generated data: level reading, goals and their
// panels, oxygen, shots, the states with the win and lose flows, restarts,
// and levels that cannot be played.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/StringUtils.h"
#include "game/services/GameServicesHost.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/services/UserRecord.h"
#include "game/boards/BlurredCopy.h"
#include "game/boards/WinCaption.h"
#include "game/rules/CellManager.h"
#include "game/screens/ComicsScene.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/LoseDialogs.h"
#include "game/screens/PictureStory.h"
#include "game/screens/StatisticsDialog.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/BoardTestSupport.h"
#include "tests/game/MatchBot.h"
#include "tests/game/MatchTestSupport.h"
#include "tests/game/TextRecorder.h"
#include "widgets/ButtonWidget.h"
#include "widgets/WidgetManager.h"

using namespace Vorn;
using VornTest::MatchFixture;
using VornTest::MatchLevelText;
namespace fs = std::filesystem;

namespace {

// The goals most written levels here share: three blue and two star cells. The tests below expect
// "blue", first by name, to take goal slot 0.
const std::string kGoals =
    "<LevelGoals><Collect><Cell name=\"blue\" count=\"3\"/><Cell name=\"star\" count=\"2\"/></Collect></LevelGoals>";

// The lose dialog open under its id, or null when none is open or the dialog kept under that id is
// of another class.
CLoseDialog* LoseDialog(GameApp& app)
{
    return dynamic_cast<CLoseDialog*>(app.FindDialog(DialogIdLose));
}

// The board in play with its parts in place: the story and comics are
// skipped by the test.
bool InPlay(const MatchFixture& m)
{
    // Fetched before the check, but only used once BoardUp has said the board exists.
    CSimpleBoard* board = m.Board();
    if (!m.BoardUp())
        return false;
    // The story and comics would hold the board out of play. This runs as a wait condition, so
    // each call drops any that appeared since the last one.
    BoardState(*board).pictureStory.reset();
    BoardState(*board).comics.reset();
    // All three must hold before a test touches the grid: the play state, the parts fully slid in,
    // and no pause.
    return board->GetState() == CSimpleBoard::StatePlay && BoardState(*board).slideDistance == 0 && !board->IsPaused();
}

std::u16string RankOf(GameApp& app, const std::string& level)
{
    // The active profile's stored rank for a level path. The tests expect it to be empty after a
    // loss or a refusal.
    return app.GetUserManager()->GetLevelRank(level);
}

}  // namespace

TEST(MatchBoardTest, ReadsEveryLevelAttributeAndKeepsDefaultsForMissingOnes)
{
    // With an empty path, each test here builds its boards directly or starts its levels itself.
    MatchFixture m("");
    m.f.Then([&] {
        GameApp& app = *m.f.app;
        // Each attribute and section appears here at least once. The goal list also holds a
        // repeated blue, a zero count, an empty name and a missing count, to show which entries
        // survive.
        const std::string full = m.WriteLevel(
            "full.xml",
            MatchLevelText(
                "max_oxygen=\"80\" find_image=\"images/found/keepsake_1.png\" find_image_text_id=\"5000\" "
                "loc_mouse_input=\"1\" dec_oxygen_speed=\"1.5\" gold_time=\"30\" silver_time=\"70\" "
                "include_level=\"data/configs/level_2.xml\" shoot_swaps=\"12\" max_shoot_swaps=\"2.5\"",
                "<LevelGoals><Collect><Cell name=\"blue\" count=\"4\"/><Cell name=\"blue\" count=\"9\"/>"
                "<Cell name=\"green\" count=\"0\"/><Cell name=\"\" count=\"3\"/><Cell name=\"star\"/></Collect>"
                "</LevelGoals>"
                "<AiSettings shoot_swaps=\"6\" max_shoot_swaps=\"50\"><CollectGoals><Cell name=\"oxygen\" "
                "count=\"1\"/></CollectGoals></AiSettings>"
                "<HelpDialogs><BackgroundObject name=\"IMAGE_BUBBLE\" pos=\"1 2\"/>"
                "<Dialog text=\"2000\" image=\"help_small\" linkTo=\"300 -40\" start_time=\"2.5\" "
                "special_marker=\"next\"><BackgroundObject name=\"IMAGE_BUBBLE\" pos=\"10 20\"/>"
                "<BackgroundObject pos=\"7\"/></Dialog><Dialog text=\"2001\" linkTo=\"5\"/></HelpDialogs>"
                "<DynamicHelpDialogs><Dialog text=\"2100\" cellName=\"stone\" image=\"help_small\">"
                "<BackgroundObject name=\"IMAGE_BUBBLE\" pos=\"3 4\"/></Dialog></DynamicHelpDialogs>"
                "<BackgroundObjects><BackgroundObject name=\"images/backgrounds/rock_left.png\" pos=\"5 6\" "
                "afterFish=\"1\"/><BackgroundObject pos=\"1 2 3\"/></BackgroundObjects>"));
        // Built outside the app's board slot. The constructor reads the file, so every field below
        // can be checked at once.
        CSimpleBoard board(app, full);
        EXPECT_EQ(BoardState(board).maxOxygen, 80);
        // Both gauges start full at max_oxygen, 80 here.
        EXPECT_EQ(BoardState(board).oxygen, 80.0f);
        EXPECT_EQ(BoardState(board).opponentOxygen, 80.0f);
        EXPECT_NE(BoardState(board).foundPicture, nullptr);
        // Text id 5000 is resolved through the app's text table when the level is read.
        EXPECT_EQ(BoardState(board).foundPictureText, app.GetText(5000));
        EXPECT_TRUE(BoardState(board).mouseInputLocked);
        EXPECT_EQ(BoardState(board).oxygenDecreaseSpeed, 1.5f);
        EXPECT_EQ(BoardState(board).goldTime, 30.0f);
        EXPECT_EQ(BoardState(board).silverTime, 70.0f);
        EXPECT_EQ(BoardState(board).includeLevel, "data/configs/level_2.xml");
        EXPECT_EQ(BoardState(board).playerShootSwaps, 12);
        EXPECT_EQ(BoardState(board).playerMaxShootSwaps, 2.0f);  // read as a whole number
        // A later entry replaces an earlier one; no name or no count adds none.
        EXPECT_EQ(BoardState(board).playerGoals, (GoalMap{{"blue", 9}}));
        // The opponent's goals come from AiSettings/CollectGoals, apart from the player's Collect
        // list.
        EXPECT_EQ(BoardState(board).opponentGoals, (GoalMap{{"oxygen", 1}}));
        // The opponent's only goal is the oxygen cell.
        EXPECT_TRUE(board.IsOpponentOxygenOnly());
        EXPECT_EQ(BoardState(board).opponentShootSwaps, 6);
        // Taken from AiSettings (50), not from the level's own max_shoot_swaps (2.5).
        EXPECT_EQ(BoardState(board).opponentMaxShootSwaps, 50.0f);
        // Two Dialog entries. The bubble listed in HelpDialogs ahead of the first Dialog belongs
        // to neither.
        ASSERT_EQ(BoardState(board).helpDialogs.size(), 2u);
        const HelpDialogEntry& help = BoardState(board).helpDialogs.front();
        EXPECT_EQ(help.text, app.GetText(2000));
        EXPECT_EQ(help.image, "help_small");
        // "300 -40" splits into the x and y of the anchor.
        EXPECT_EQ(help.anchorX, 300.0f);
        EXPECT_EQ(help.anchorY, -40.0f);
        EXPECT_EQ(help.startTime, 2.5f);
        // special_marker is kept as the entry's link.
        EXPECT_EQ(help.link, "next");
        ASSERT_EQ(help.backgroundObjects.size(), 2u);  // the one before any bubble is dropped
        EXPECT_EQ(help.backgroundObjects[0].x, 10.0f);
        // The object with no name gets no image, and a one-number pos leaves x at 0.
        EXPECT_EQ(help.backgroundObjects[1].image, nullptr);
        EXPECT_EQ(help.backgroundObjects[1].x, 0.0f);
        // No start time shows at once; a one-word anchor keeps the bubble centred.
        EXPECT_EQ(BoardState(board).helpDialogs.back().startTime, 0.0f);
        EXPECT_EQ(BoardState(board).helpDialogs.back().anchorX, -1.0f);
        // Dynamic help is queued under its cellName ("stone"), with its single bubble object.
        ASSERT_FALSE(BoardState(board).helpQueue.empty());
        EXPECT_EQ(BoardState(board).helpQueue.back().name, "stone");
        EXPECT_EQ(BoardState(board).helpQueue.back().backgroundObjects.size(), 1u);
        ASSERT_EQ(BoardState(board).backgroundObjects.size(), 2u);
        // The rock picture loads and keeps afterFish; its y of 6 comes from "5 6".
        EXPECT_NE(BoardState(board).backgroundObjects[0].image, nullptr);
        EXPECT_TRUE(BoardState(board).backgroundObjects[0].afterFish);
        EXPECT_EQ(BoardState(board).backgroundObjects[0].y, 6.0f);
        // The three-number pos "1 2 3" is not read either: x stays 0 and there is no image.
        EXPECT_EQ(BoardState(board).backgroundObjects[1].image, nullptr);
        EXPECT_EQ(BoardState(board).backgroundObjects[1].x, 0.0f);
        // Per these expectations, "full.xml" gives a plain board and "competition_plain.xml" a
        // competition one.
        EXPECT_FALSE(BoardState(board).competition);
        // An empty refusal means the level was accepted.
        EXPECT_TRUE(board.GetRefusal().empty());

        // Only what the file leaves out keeps its value of construction;
        // "find_image_text_id" without "find_image" is ignored.
        const std::string plain =
            m.WriteLevel("competition_plain.xml", MatchLevelText("find_image_text_id=\"5000\"", kGoals));
        // The defaults board, checked field by field.
        CSimpleBoard defaults(app, plain);
        EXPECT_TRUE(BoardState(defaults).competition);
        EXPECT_EQ(BoardState(defaults).maxOxygen, 100);
        EXPECT_EQ(BoardState(defaults).foundPicture, nullptr);
        EXPECT_TRUE(BoardState(defaults).foundPictureText.empty());
        EXPECT_FALSE(BoardState(defaults).mouseInputLocked);
        EXPECT_EQ(BoardState(defaults).oxygenDecreaseSpeed, 1.0f);
        // The defaults are gold 60 and silver 20.
        EXPECT_EQ(BoardState(defaults).goldTime, 60.0f);
        EXPECT_EQ(BoardState(defaults).silverTime, 20.0f);
        EXPECT_TRUE(BoardState(defaults).includeLevel.empty());
        EXPECT_EQ(BoardState(defaults).playerShootSwaps, 0);
        // Max shot swaps default to 100 and the player's shot swaps to 0, so this level offers no
        // shot buttons.
        EXPECT_EQ(BoardState(defaults).playerMaxShootSwaps, 100.0f);
        EXPECT_TRUE(BoardState(defaults).opponentGoals.empty());
        // A competition level without AiSettings gets no AI.
        EXPECT_FALSE(defaults.GetCellManager()->HasAi());

        // The generated competition levels: an opponent with goals of its own.
        CSimpleBoard duel(app, "data/configs/competition/1.xml");
        EXPECT_TRUE(BoardState(duel).competition);
        // The generated competition/1 has an AI and goals of its own: 15 blue and 10 shot swaps.
        EXPECT_TRUE(duel.GetCellManager()->HasAi());
        EXPECT_EQ(BoardState(duel).opponentGoals, (GoalMap{{"blue", 15}}));
        EXPECT_EQ(BoardState(duel).opponentShootSwaps, 10);
        CSimpleBoard airOnly(app, "data/configs/competition/5.xml");
        EXPECT_TRUE(airOnly.IsOpponentOxygenOnly());
        // Shutting down inside the step ends the run that m.Run drives.
        m.f.app->Shutdown();
    });
    // m.Run reports whether the scripted steps completed.
    EXPECT_TRUE(m.Run());
}

// A level's whole numbers are their leading integer ("1e3" is 1, "-0.5" is
// 0), then checked for their range.
TEST(MatchBoardTest, WholeNumbersAreTheirLeadingIntegers)
{
    MatchFixture m("");
    m.f.Then([&] {
        GameApp& app = *m.f.app;
        // Decimals, exponents and a negative fraction, in both attributes and child elements.
        const std::string level = m.WriteLevel(
            "whole.xml",
            MatchLevelText("max_oxygen=\"80.9\" shoot_swaps=\"1e3\" max_shoot_swaps=\"-0.5\" loc_mouse_input=\"0.9\"",
                           "<LevelGoals><Collect><Cell name=\"blue\" count=\"4e2\"/></Collect></LevelGoals>"
                           "<HelpDialogs><Dialog text=\"2000.7\" linkTo=\"300.7 -40.2\"/></HelpDialogs>"));
        CSimpleBoard board(app, level);
        EXPECT_EQ(board.GetRefusal(), "");
        EXPECT_EQ(BoardState(board).maxOxygen, 80);
        // "1e3" stops at the 'e': 1.
        EXPECT_EQ(BoardState(board).playerShootSwaps, 1);
        // "-0.5" reads as 0, even though the field is a float.
        EXPECT_EQ(BoardState(board).playerMaxShootSwaps, 0.0f);
        // "0.9" reads as 0, so the lock stays off.
        EXPECT_FALSE(BoardState(board).mouseInputLocked);
        // "4e2" gives 4, not 400.
        EXPECT_EQ(BoardState(board).playerGoals, (GoalMap{{"blue", 4}}));
        const std::list<HelpDialogEntry> help = BoardState(board).helpDialogs;
        // Shut down before the ASSERT below. A failing ASSERT returns from the step, and the run
        // would then never be asked to end.
        m.f.app->Shutdown();
        ASSERT_EQ(help.size(), 1u);
        // "2000.7" gives text id 2000; both anchor numbers are cut the same way.
        EXPECT_EQ(help.front().text, app.GetText(2000));
        EXPECT_EQ(help.front().anchorX, 300.0f);
        EXPECT_EQ(help.front().anchorY, -40.0f);
    });
    EXPECT_TRUE(m.Run());
}

TEST(MatchBoardTest, DisabledTipsEmptyTheFoundPictureTextButKeepTheLevelsWaitingHelp)
{
    MatchFixture m("");
    m.f.Then([&] {
        GameApp& app = *m.f.app;
        // Set before the board is built, since the flag is read when the level is read.
        app.GetUserManager()->SetFlag("disable_tips", 1);
        const std::string path = m.WriteLevel(
            "tips.xml", MatchLevelText("find_image=\"images/found/keepsake_1.png\" find_image_text_id=\"5000\"",
                                       kGoals + "<HelpDialogs><Dialog text=\"2000\"/></HelpDialogs>"
                                                "<DynamicHelpDialogs><Dialog text=\"2100\" cellName=\"stone\"/>"
                                                "</DynamicHelpDialogs>"));
        CSimpleBoard board(app, path);
        // The find_image text is dropped even though the picture is named.
        EXPECT_TRUE(BoardState(board).foundPictureText.empty());
        // The level's HelpDialogs are dropped, while its dynamic help stays queued.
        EXPECT_TRUE(BoardState(board).helpDialogs.empty());
        ASSERT_EQ(BoardState(board).helpQueue.size(), 1u);
        EXPECT_EQ(BoardState(board).helpQueue.front().name, "stone");
        app.Shutdown();
    });
    EXPECT_TRUE(m.Run());
}

TEST(MatchBoardTest, BlurredBackgroundsAreCachedUnderTheirOwnKeyInsideTheCacheFolder)
{
    MatchFixture m("");
    m.f.Then([&] {
        GameApp& app = *m.f.app;
        const std::string path = m.WriteLevel(
            "blur.xml", MatchLevelText("", kGoals + "<BackgroundObjects><BackgroundObject "
                                                    "name=\"images/backgrounds/rock_left.png\" blur=\"3\"/>"
                                                    "<BackgroundObject blur=\"3\"/></BackgroundObjects>"));
        // Cleared first, so that the listing below sees only what this board writes.
        const fs::path folder = fs::path(AppDataFolder()) / "cached";
        fs::remove_all(folder);
        {
            // Scoped, so the board is destroyed before the folder is listed.
            CSimpleBoard board(app, path);
            ASSERT_EQ(BoardState(board).backgroundObjects.size(), 2u);
            EXPECT_NE(BoardState(board).backgroundObjects[0].blurredImage, nullptr);
            EXPECT_EQ(BoardState(board).backgroundObjects[0].blur, 3.0f);
            EXPECT_EQ(BoardState(board).backgroundObjects[1].blurredImage, nullptr);  // nothing to blur
        }
        ASSERT_TRUE(fs::is_directory(folder));
        // Every entry in the cache folder, with no filter.
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u);  // no part file left
        EXPECT_EQ(files[0].extension(), ".png");
        // Kept to show that the second board does not write the file again.
        const auto written = fs::last_write_time(files[0]);
        {
            // A later board reads the copy back instead of blurring again.
            CSimpleBoard again(app, path);
            EXPECT_NE(BoardState(again).backgroundObjects[0].blurredImage, nullptr);
        }
        // An unchanged write time means the copy was read, not rebuilt.
        EXPECT_EQ(fs::last_write_time(files[0]), written);

        // The key holds the radius, the size and the time of the picture; a
        // name with folder parts in it still gives a plain file name.
        const std::string a = BlurCacheName("images/a.png", 3, 10, 10, 1);
        for (const std::string& other :
             {BlurCacheName("images/a.png", 4, 10, 10, 1),
              BlurCacheName("images/a.png", 3, 11, 10, 1),
              BlurCacheName("images/a.png", 3, 10, 10, 2),
              BlurCacheName("images/b.png", 3, 10, 10, 1)})
            EXPECT_NE(other, a);
        // A name full of parent-folder parts. The result must hold neither '/' nor "..", so the
        // cache file stays inside its folder.
        const std::string hostile = BlurCacheName("../../../etc/passwd", 3, 10, 10, 1);
        EXPECT_EQ(hostile.find('/'), std::string::npos);
        EXPECT_EQ(hostile.find(".."), std::string::npos);
        app.Shutdown();
    });
    EXPECT_TRUE(m.Run());
}

TEST(MatchBoardTest, GoalSlotsFollowTheGoalOrderAndTheSeventhSharesOneSlot)
{
    // index is the goal's place in goal order; x and y are the expected top-left of its slot.
    struct Case {
        int index;
        float x, y;
    };
    // Two rows of three: x 24, 83 and 141, at y 285 then 339. Index 6 and any beyond it, such as
    // 9, share (24, 306), between the two rows.
    const Case cases[] = {{0, 24, 285}, {1, 83, 285}, {2, 141, 285}, {3, 24, 339},
                          {4, 83, 339}, {5, 141, 339}, {6, 24, 306}, {9, 24, 306}};
    for (const Case& c : cases) {
        // A static lookup that needs no board.
        const FloatPoint p = CSimpleBoard::GetGoalSlotPosition(c.index);
        EXPECT_EQ(p.x, c.x) << c.index;
        EXPECT_EQ(p.y, c.y) << c.index;
    }
}

TEST(MatchBoardTest, RemovedCellsFillGoalsSendIconsAndOxygen)
{
    MatchFixture m("");
    m.f.Then([&] {
        GameApp& app = *m.f.app;
        CSimpleBoard board(app, m.WriteLevel("goals.xml", MatchLevelText("", kGoals)));
        ASSERT_TRUE(board.GetRefusal().empty()) << board.GetRefusal();
        CellManager* cells = board.GetCellManager();
        // Cells looked up by kind name in the level's cell set.
        Cell* blue = cells->FindCell("blue");
        Cell* green = cells->FindCell("green");
        Cell* air = cells->FindCell("oxygen");
        ASSERT_TRUE(blue && green && air);

        // Two blues toward the goal of three, the third completes it, the
        // fourth vanishes in place.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(board.OnCellRemoved(blue, true));
        // The tally counts on past the goal: 4, not 3.
        EXPECT_EQ(BoardState(board).playerCollected["blue"], 4);
        // One icon for each blue the goal still needed (3). The fourth removal makes a vanish
        // effect instead.
        ASSERT_EQ(BoardState(board).flyingIcons.size(), 3u);
        // "blue" is the first goal in name order: slot 0 at (24, 285).
        EXPECT_EQ(BoardState(board).flyingIcons[0]->targetX, 49.0f);
        EXPECT_EQ(BoardState(board).flyingIcons[0]->targetY, 310.0f);
        EXPECT_FALSE(BoardState(board).flyingIcons[1]->completeCollect);
        // Only the icon that reaches the count carries the completion, whose x is 24+24=48.
        EXPECT_TRUE(BoardState(board).flyingIcons[2]->completeCollect);
        EXPECT_EQ(BoardState(board).flyingIcons[2]->completeCollectX, 48.0f);
        EXPECT_EQ(BoardState(board).vanishEffects.size(), 1u);
        // A filled goal is closed. Green was never a goal, so it is not open either.
        EXPECT_FALSE(board.IsPlayerGoalOpen("blue"));
        EXPECT_TRUE(board.IsPlayerGoalOpen("star"));
        EXPECT_FALSE(board.IsPlayerGoalOpen("green"));
        EXPECT_FALSE(board.ArePlayerGoalsComplete());

        // An oxygen cell near a full gauge adds only what fills it.
        BoardState(board).oxygen = 95;
        board.OnCellRemoved(air, true);
        EXPECT_EQ(BoardState(board).pendingOxygen, 5.0f);
        // Unlike the goal icons, the oxygen icon does not notify.
        EXPECT_FALSE(BoardState(board).flyingIcons.back()->notify);

        // A removal that does not count gives nothing.
        board.OnCellRemoved(green, false);
        EXPECT_EQ(BoardState(board).playerCollected.count("green"), 0u);

        // The win waits for the icons: collected is not shown.
        BoardState(board).playerCollected["star"] = 2;
        EXPECT_TRUE(board.ArePlayerGoalsComplete());
        EXPECT_FALSE(board.ArePlayerShownGoalsComplete());
        // Shown becomes blue 3 and star 1, one star short.
        for (const char* kind : {"blue", "blue", "blue", "star"})
            board.OnGoalIconArrived(kind, false);
        EXPECT_FALSE(board.ArePlayerShownGoalsComplete());
        board.OnGoalIconArrived("star", false);
        EXPECT_TRUE(board.ArePlayerShownGoalsComplete());
        // With the second argument true, the arrival is credited to the opponent's shown tally.
        board.OnGoalIconArrived("star", true);
        EXPECT_EQ(BoardState(board).opponentShown["star"], 1);
        app.Shutdown();
    });
    EXPECT_TRUE(m.Run());
}

TEST(MatchBoardTest, OxygenFallsFlowsInAndBlinksBelowThirtyPercent)
{
    MatchFixture m("");
    m.f.Then([&] {
        GameApp& app = *m.f.app;
        // A decrease speed of 2 lowers the gauge by 0.02 on each update.
        CSimpleBoard board(app, m.WriteLevel("air.xml", MatchLevelText("dec_oxygen_speed=\"2\"", kGoals)));
        BoardState(board).oxygen = 50;
        BoardState(board).pendingOxygen = 0.25f;
        // One update takes 0.02 off the gauge and moves 0.1 of the queued 0.25 in, leaving 0.15
        // queued.
        board.UpdateOxygen();
        EXPECT_FLOAT_EQ(BoardState(board).oxygen, 50 - 0.02f + 0.1f);
        EXPECT_FLOAT_EQ(BoardState(board).pendingOxygen, 0.15f);
        // The next two updates move in 0.1 and then the last 0.05. In all, 0.25 flows in and 0.06
        // is lost.
        board.UpdateOxygen();
        board.UpdateOxygen();
        EXPECT_FLOAT_EQ(BoardState(board).pendingOxygen, 0);
        EXPECT_NEAR(BoardState(board).oxygen, 50 - 0.06f + 0.25f, 1e-4);
        EXPECT_TRUE(BoardState(board).oxygenBarShown);
        // At exactly 30 % the gauge is steady; below it, it flips every 30th update.
        BoardState(board).oxygen = 30.05f;
        // 30.05 less 0.02 is 30.03, still above the threshold.
        board.UpdateOxygen();
        EXPECT_TRUE(BoardState(board).oxygenBarShown);
        BoardState(board).oxygen = 20;
        int flips = 0;
        bool last = BoardState(board).oxygenBarShown;
        for (int i = 0; i < 90; ++i) {
            // The update count is set directly so that the blink phase is known. Flips at 0, 30
            // and 60 make three in 90 updates.
            board.updateCount = i;
            board.UpdateOxygen();
            flips += BoardState(board).oxygenBarShown != last ? 1 : 0;
            last = BoardState(board).oxygenBarShown;
        }
        EXPECT_EQ(flips, 3);
        app.Shutdown();
    });
    EXPECT_TRUE(m.Run());
}

TEST(MatchBoardTest, ShotButtonsUnlockByQuartersOfTheShotSwaps)
{
    // k is the button from 1 to 4. charge is the stored shot charge against swaps, the total, and
    // maxSwaps, the cap.
    struct Case {
        int k;
        int swaps;
        float maxSwaps;
        float charge;
        bool offered, paid, half;
    };
    // 20 swaps make quarters of 5. Button k costs k quarters: it is paid at k×5 and half paid from
    // half a quarter below that (2.5, 17.5). With 40 swaps and a cap of 10, button 2 costs 20,
    // above the cap, so it is not offered; button 1, at 10, is.
    const Case cases[] = {
        {1, 20, 100, 5, true, true, true},      {1, 20, 100, 2.5f, true, false, true},
        {1, 20, 100, 2.4f, true, false, false}, {4, 20, 100, 20, true, true, true},
        {4, 20, 100, 17.5f, true, false, true}, {4, 20, 100, 17, true, false, false},
        {2, 40, 10, 40, false, true, true},     {1, 40, 10, 0, true, false, false},
        // A level without shot swaps has no buttons at all.
        {1, 0, 100, 0, false, true, true},
    };
    MatchFixture m("");
    m.f.Then([&] {
        CSimpleBoard board(*m.f.app, m.WriteLevel("shots.xml", MatchLevelText("", kGoals)));
        for (const Case& c : cases) {
            // The offer reads the board's fields, while paid and half paid are static, taking
            // swaps and charge directly.
            BoardState(board).playerShootSwaps = c.swaps;
            BoardState(board).playerMaxShootSwaps = c.maxSwaps;
            EXPECT_EQ(board.IsShotOffered(c.k), c.offered) << c.k << " " << c.charge;
            EXPECT_EQ(CSimpleBoard::IsShotPaid(c.k, c.swaps, c.charge), c.paid) << c.k << " " << c.charge;
            EXPECT_EQ(CSimpleBoard::IsShotHalfPaid(c.k, c.swaps, c.charge), c.half) << c.k << " " << c.charge;
        }
        m.f.app->Shutdown();
    });
    EXPECT_TRUE(m.Run());
}

TEST(MatchBoardTest, MedalFromTheTimesAndTheOpponent)
{
    struct Case {
        float time;
        const char16_t* medal;
    };
    MatchFixture m("");
    m.f.Then([&] {
        CSimpleBoard board(*m.f.app,
                           m.WriteLevel("medal.xml", MatchLevelText("gold_time=\"30\" silver_time=\"60\"", kGoals)));
        // With gold_time 30 and silver_time 60: under 30 is gold, 30 up to just under 60 is
        // silver, 60 and over gets none.
        for (const Case& c : {Case{10, u"gold"}, Case{30, u"silver"}, Case{59, u"silver"}, Case{60, u"none"}}) {
            BoardState(board).levelTime = c.time;
            EXPECT_EQ(board.GetMedal(), c.medal) << c.time;
        }
        // Beating an opponent is worth gold at any time.
        CSimpleBoard duel(*m.f.app, "data/configs/competition/1.xml");
        BoardState(duel).levelTime = 10000;
        EXPECT_EQ(duel.GetMedal(), u"gold");
        // An opponent whose only goal is oxygen gives no gold for the win, and 10000 seconds earns
        // no medal by time.
        CSimpleBoard airOnly(*m.f.app, "data/configs/competition/5.xml");
        BoardState(airOnly).levelTime = 10000;
        EXPECT_EQ(airOnly.GetMedal(), u"none");
        m.f.app->Shutdown();
    });
    EXPECT_TRUE(m.Run());
}

// Clicks the two cells of a move the grid offers, as a player's two clicks;
// false when the grid has none.
bool ClickAMove(CSimpleBoard& board)
{
    Cell* a = nullptr;
    Cell* b = nullptr;
    CellManager* cells = board.GetCellManager();
    // Horizontal moves are tried first, then vertical ones. Any kind counts, and the finder fills
    // a and b.
    if (!cells->FindMoveHorizontal(a, b, "any") && !cells->FindMoveVertical(a, b, "any"))
        return false;
    for (const Cell* cell : {a, b}) {
        const FloatPoint at = cell->GetCenter();
        // Press and release on each centre in turn, with button 1 as the tests' plain click; the
        // coordinates are cut to whole pixels.
        board.PointerDown(static_cast<int>(at.x), static_cast<int>(at.y), 1);
        board.PointerUp(static_cast<int>(at.x), static_cast<int>(at.y), 1);
    }
    return true;
}

// Whether the board's paint draws this number (the HUD's score).
bool HudShows(CSimpleBoard& board, int number)
{
    // A screen-sized canvas; the recorder notes each text the paint draws on it.
    MemoryImage canvas;
    canvas.CreateEmpty(1024, 768);
    Graphics g(&canvas);
    VornTest::TextRecorder drawn(&canvas);
    board.Paint(g);
    // The number is searched as plain decimal text among what was drawn.
    return drawn.Find(FormatWideString(u"%d", number)) != nullptr;
}

// A profile file may hold any total: the level's points added at the win
// stop at the largest score instead of wrapping round to a negative one.
TEST(MatchBoardTest, AProfileTotalNearTheLimitStopsThereAtTheWin)
{
    // With no path given, the fixture plays data/configs/level_1.xml, the level whose rank these
    // tests read.
    MatchFixture m;
    constexpr int kLargest = std::numeric_limits<int>::max();
    m.f.Then(
        [&] {
            CSimpleBoard* board = m.Board();
            // The total sits 50 below the limit, and the level adds 120, which would overflow an
            // int.
            m.f.app->GetUserManager()->GetActiveUser()->mScores = kLargest - 50;
            BoardState(*board).scores = 120;
            EXPECT_EQ(board->GetShownScore(), kLargest);
            // Showing every goal as arrived makes the level won on the next update.
            BoardState(*board).playerShown = BoardState(*board).playerGoals;
        },
        [&] { return InPlay(m); });
    m.f.ThenAfter(1, [&] {
        EXPECT_TRUE(m.Board()->IsLevelWon());
        // The stored total stops at the limit instead of wrapping.
        EXPECT_EQ(m.f.app->GetUserManager()->GetActiveUser()->mScores, kLargest);
        EXPECT_EQ(m.Board()->GetShownScore(), kLargest);
        m.f.app->Shutdown();
    });
    EXPECT_TRUE(m.Run());
}

TEST(MatchBoardTest, WonLevelShowsCaptionStoresRankThenStatisticsThenTheMap)
{
    MatchFixture m;
    int scoresBefore = 0;
    m.f.Then(
        [&] {
            CSimpleBoard* board = m.Board();
            scoresBefore = m.f.app->GetUserManager()->GetActiveUser()->mScores;
            BoardState(*board).scores = 120;
            // Before the win, the HUD adds the level's scores to the profile's total.
            EXPECT_TRUE(HudShows(*board, scoresBefore + 120)) << "the profile's and the level's";
            BoardState(*board).playerShown = BoardState(*board).playerGoals;
        },
        [&] { return InPlay(m); });
    m.f.ThenAfter(1, [&] {
        CSimpleBoard* board = m.Board();
        // The level's scores are now the profile's: the HUD counts them once.
        EXPECT_TRUE(HudShows(*board, scoresBefore + 120));
        EXPECT_FALSE(HudShows(*board, scoresBefore + 240));
        EXPECT_EQ(board->GetState(), CSimpleBoard::StateWon);
        EXPECT_TRUE(board->IsLevelWon());
        EXPECT_NE(BoardState(*board).winCaption, nullptr);
        // A win with the default times on level 1, won within its first moments, stores gold.
        EXPECT_EQ(RankOf(*m.f.app, "data/configs/level_1.xml"), u"gold");
        EXPECT_EQ(m.f.app->GetUserManager()->GetActiveUser()->mScores, scoresBefore + 120);
    });
    // Nothing for 8.5 seconds, then the statistics (no comics, no picture).
    m.f.ThenAfter(840, [&] { EXPECT_EQ(m.Board()->GetState(), CSimpleBoard::StateWon); });
    m.f.ThenAfter(20, [&] {
        CSimpleBoard* board = m.Board();
        EXPECT_EQ(board->GetState(), CSimpleBoard::StateStatistics);
        EXPECT_EQ(BoardState(*board).winCaption, nullptr);
        auto* stats = dynamic_cast<CStatsDialog*>(m.f.app->FindDialog(DialogIdStats));
        ASSERT_NE(stats, nullptr);
        // OK on the statistics closes the board and goes back to the level select.
        stats->Released(kGameDialogOk);
    });
    m.f.Then(
        [&] {
            EXPECT_EQ(m.f.app->GetBoard(), nullptr);
            m.f.app->Shutdown();
        },
        [&] { return m.f.Settled() && m.f.app->mScreenState == ScreenStateSelectLevel; });
    EXPECT_TRUE(m.Run());
}

// The total the profile file holds for its active profile, read afresh;
// -1 when it holds none.
int StoredScores()
{
    // A separate host and user manager read the profile file from disk, so the total is what was
    // saved, not the app's copy in memory.
    GameServicesHost standalone;
    UserManager users(standalone);
    users.LoadUsers();
    return users.GetActiveUser() ? users.GetActiveUser()->mScores : -1;
}

// Lays kinds by letter over the board's grid, rows from the top: B blue,
// G green, S star, Y yellow tang.
void LayGrid(CellManager& cells, const std::vector<std::string>& rows)
{
    // Any other letter throws in at(). Each row string runs left to right over columns.
    const std::map<char, std::string> kinds{
        {'B', "blue"}, {'G', "green"}, {'S', "star"}, {'Y', "yellow_tang"}};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // The column comes first, then the row. A failed ASSERT returns from this helper only.
            Cell* cell = cells.GetCell(static_cast<int>(c), static_cast<int>(r));
            ASSERT_NE(cell, nullptr) << c << "," << r;
            // Through the manager, which keeps its counts of each kind.
            cells.SetCellKind(cell, cells.GetCellConfig("data/cells/" + kinds.at(rows[r][c]) + ".xml"));
        }
    }
}

void ClickCell(CSimpleBoard& board, int col, int row)
{
    // The centre of the cell at column col, row row, pressed and released as one plain click.
    const FloatPoint at = board.GetCellManager()->GetCell(col, row)->GetCenter();
    board.PointerDown(static_cast<int>(at.x), static_cast<int>(at.y), 1);
    board.PointerUp(static_cast<int>(at.x), static_cast<int>(at.y), 1);
}

// The player's last swap wins the level, and the cells that fall after its
// line make a line of their own: a cascade removed once the level is won.
// Its cells still count for the goals but score nothing, so the total the
// HUD shows at the level's end is the one the profile keeps and the one the
// next level starts from.
TEST(MatchBoardTest, TheScoreAtTheLevelsEndIsTheProfilesAndTheNextLevelsStart)
{
    MatchFixture m;
    int scoresAtWin = 0;
    int starsAtWin = 0;
    int hudAtEnd = 0;
    // The first grid fallen in and at rest: it takes the swap.
    const auto settled = [&] {
        if (!InPlay(m))
            return false;
        CellManager* cells = m.Board()->GetCellManager();
        return cells->AllCellsAtRest() && cells->GetPhase() == GridPhase::Waiting;
    };
    m.f.Then(
        [&] {
            CSimpleBoard* board = m.Board();
            CellManager* cells = board->GetCellManager();
            // Swapping the two lowest cells of columns 1 and 2 makes a blue
            // line in column 2; the star above it then falls beside two stars.
            LayGrid(*cells, {"BYGSBYGS",
                             "GSBYGSBY",
                             "BYGSBYGS",
                             "GSBYGSBY",
                             "BYSSBYGS",
                             "GSBYGSBY",
                             "BYBSBYGS",
                             "GBGSSYBY"});
            ClickCell(*board, 1, 7);
            ClickCell(*board, 2, 7);
            // Once the swap is taken, the grid leaves its waiting phase.
            ASSERT_NE(cells->GetPhase(), GridPhase::Waiting) << "the swap was not taken";
            // Showing every goal won makes the level win on the next update, while the cascade is
            // still falling.
            BoardState(*board).playerShown = BoardState(*board).playerGoals;
        },
        settled);
    m.f.ThenAfter(1, [&] {
        CSimpleBoard* board = m.Board();
        ASSERT_EQ(board->GetState(), CSimpleBoard::StateWon);
        scoresAtWin = BoardState(*board).scores;
        // Snapshots taken at the win, against which the cascade is measured.
        starsAtWin = BoardState(*board).playerCollected["star"];
    });
    m.f.Then(
        [&] {
            CSimpleBoard* board = m.Board();
            // The cascade's three stars are counted for the goals after the win...
            EXPECT_GE(BoardState(*board).playerCollected["star"], starsAtWin + 3) << "no cascade after the win";
            // ...but add no points.
            EXPECT_EQ(BoardState(*board).scores, scoresAtWin) << "the cascade after the win scored";
            hudAtEnd = board->GetShownScore();
            EXPECT_TRUE(HudShows(*board, hudAtEnd));
            auto* stats = dynamic_cast<CStatsDialog*>(m.f.app->FindDialog(DialogIdStats));
            ASSERT_NE(stats, nullptr);
            // The saved file, the profile in memory and the HUD must all agree.
            EXPECT_EQ(StoredScores(), hudAtEnd) << "the profile keeps another total than the HUD's";
            EXPECT_EQ(m.f.app->GetUserManager()->GetActiveUser()->mScores, hudAtEnd);
            stats->Released(kGameDialogOk);
        },
        [&] { return m.Board() != nullptr && m.Board()->GetState() == CSimpleBoard::StateStatistics; });
    // The next level starts once the level select is back.
    m.f.Then([&] { m.f.app->StartLevel("data/configs/level_2.xml", true); },
             [&] { return m.f.Settled() && m.f.app->mScreenState == ScreenStateSelectLevel; });
    m.f.Then(
        [&] {
            EXPECT_EQ(m.Board()->GetShownScore(), hudAtEnd) << "the next level starts from another total";
            EXPECT_TRUE(HudShows(*m.Board(), hudAtEnd));
            m.f.app->Shutdown();
        },
        [&] { return InPlay(m) && m.Board()->GetLevelPath() == "data/configs/level_2.xml"; });
    EXPECT_TRUE(m.Run(90));
}

TEST(MatchBoardTest, FoundPictureThenItsTextThenStatisticsAndEndComicsInsteadOfThePicture)
{
    MatchFixture m("data/configs/level_5.xml");
    // All goals shown make the level won at once.
    m.f.Then([&] { BoardState(*m.Board()).playerShown = BoardState(*m.Board()).playerGoals; },
             [&] { return InPlay(m); });
    m.f.ThenAfter(2, [&] {
        CSimpleBoard* board = m.Board();
        ASSERT_EQ(board->GetState(), CSimpleBoard::StateWon);
        ASSERT_NE(BoardState(*board).foundPicture, nullptr);
        // Without the click, the board would wait in its won state.
        board->PointerDown(500, 500, 1);  // a click goes on at once
        EXPECT_EQ(board->GetState(), CSimpleBoard::StateFoundPicture);
    });
    m.f.ThenAfter(310, [&] {
        // After 3 seconds the picture's text opens over it; the state stays.
        CSimpleBoard* board = m.Board();
        EXPECT_EQ(board->GetState(), CSimpleBoard::StateFoundPicture);
        EXPECT_NE(m.f.app->FindDialog(DialogIdHelp), nullptr);
        // While the help dialog shows the text, the board keeps no copy of it.
        EXPECT_TRUE(BoardState(*board).foundPictureText.empty());
        // Space closes the text dialog, and the statistics follow.
        m.f.app->FindDialog(DialogIdHelp)->KeyPressed(32);
    });
    m.f.ThenAfter(80, [&] {
        EXPECT_EQ(m.f.app->FindDialog(DialogIdHelp), nullptr);
        EXPECT_EQ(m.Board()->GetState(), CSimpleBoard::StateStatistics);
        // Level 6 is started straight away; it ends with comics.
        m.f.app->StartLevel("data/configs/level_6.xml", true);
    });
    m.f.Then([&] { BoardState(*m.Board()).playerShown = BoardState(*m.Board()).playerGoals; },
             [&] { return InPlay(m) && m.Board()->GetLevelPath() == "data/configs/level_6.xml"; });
    m.f.ThenAfter(2, [&] {
        m.Board()->PointerDown(500, 500, 1);
        // On level 6, the click after the win goes to the end comics instead of a picture.
        EXPECT_EQ(m.Board()->GetState(), CSimpleBoard::StateEndComics);
        EXPECT_NE(BoardState(*m.Board()).comics, nullptr);
        m.f.app->Shutdown();
    });
    EXPECT_TRUE(m.Run());
}

// Each case: the level, what the test does in play, and the outcome one
// update later.
TEST(MatchBoardTest, LevelEndTestWinsFirstThenLosesOnOxygenOrToTheOpponent)
{
    struct Case {
        const char* level;
        const char* setup;
        int state;
        // Ids 1030 to 1032 pick the lose text: oxygen on a plain level, oxygen on a competition
        // level, and beaten by the opponent.
        int text;  // the lose dialog's text, 0 for none
    };
    // The both case shows that the win is tested before either loss, even with no oxygen left.
    const Case cases[] = {
        {"data/configs/level_1.xml", "oxygen", CSimpleBoard::StateLost, 1030},
        {"data/configs/competition/5.xml", "oxygen", CSimpleBoard::StateLost, 1031},
        {"data/configs/competition/1.xml", "opponent", CSimpleBoard::StateLost, 1032},
        {"data/configs/competition/1.xml", "oxygen", CSimpleBoard::StateLost, 1031},
        {"data/configs/competition/1.xml", "both", CSimpleBoard::StateWon, 0},
        // Collected but still flying to the panel: no loss, and the air stays.
        {"data/configs/level_1.xml", "collected+oxygen", CSimpleBoard::StatePlay, 0},
    };
    MatchFixture m("");
    for (const Case& c : cases) {
        // c is captured by value: the steps run after the loop, when the loop's reference has
        // moved on.
        m.f.Then([&m, c] { m.f.app->StartLevel(c.level, true); });
        m.f.Then(
            [&m, c] {
                CSimpleBoard* board = m.Board();
                const std::string setup = c.setup;
                // The oxygen cases include "collected+oxygen".
                if (setup.find("oxygen") != std::string::npos)
                    BoardState(*board).oxygen = 0;
                if (setup == "opponent" || setup == "both")
                    BoardState(*board).opponentShown = BoardState(*board).opponentGoals;
                if (setup == "both")
                    BoardState(*board).playerShown = BoardState(*board).playerGoals;
                // Collected but not shown: the goals are not met for the win.
                if (setup == "collected+oxygen")
                    BoardState(*board).playerCollected = BoardState(*board).playerGoals;
            },
            [&m, c] { return InPlay(m) && m.Board()->GetLevelPath() == c.level; });
        // Two updates give the level's end test time to run and open its dialog.
        m.f.ThenAfter(2, [&m, c] {
            CSimpleBoard* board = m.Board();
            ASSERT_NE(board, nullptr);
            EXPECT_EQ(board->GetState(), c.state) << c.level << " " << c.setup;
            CLoseDialog* lose = LoseDialog(*m.f.app);
            EXPECT_EQ(lose != nullptr, c.text != 0) << c.level << " " << c.setup;
            if (lose != nullptr) {
                EXPECT_EQ(lose->GetMessage(), m.f.app->GetText(c.text)) << c.level << " " << c.setup;
            }
            // The gauge stays at 0 without a loss while the icons fly.
            if (std::string(c.setup) == "collected+oxygen") {
                EXPECT_EQ(BoardState(*board).oxygen, 0.0f);
            }
            // Leave without a restart: the next case starts its own level.
            if (lose != nullptr)
                m.f.app->RemoveDialogById(DialogIdLose);
            // Closing the board lets the next case's StartLevel begin on a clear slot.
            board->CloseBoard();
        });
    }
    m.f.ThenAfter(1, [&] { m.f.app->Shutdown(); });
    EXPECT_TRUE(m.Run(120));
}

// Its goals never end the level, so the grid, which stands still once a
// side is done, must not take the opponent for done once it has its oxygen.
TEST(MatchBoardTest, AnOpponentWhoseOnlyGoalIsOxygenGoesOnTakingTurnsOnceItHasIt)
{
    MatchFixture m("data/configs/competition/5.xml");
    // The bot plays the player's side toward its goals; it is stepped from onUpdate once play
    // begins.
    VornTest::MatchBot bot(*m.f.app, *m.f.host, VornTest::MatchBot::Aim::Goals, 0);
    bool playing = false;
    bool playerTurn = true;
    int turnsBack = 0;  // the opponent's turns that gave the grid back
    // Counts each update on which the turn passes from the opponent back to the player.
    m.f.app->onUpdate = [&] {
        CSimpleBoard* board = m.Board();
        if (!playing || board == nullptr || board->GetCellManager() == nullptr)
            return;
        const bool now = board->GetCellManager()->IsPlayerTurn();
        // A change from false to true is one opponent turn handed back.
        turnsBack += now && !playerTurn ? 1 : 0;
        playerTurn = now;
        bot.Step();
    };
    m.f.Then(
        [&] {
            // The opponent already holds its oxygen, yet its goals do not count as complete.
            BoardState(*m.Board()).opponentCollected["oxygen"] = 1;
            EXPECT_FALSE(m.Board()->AreOpponentGoalsComplete());
            playing = true;
        },
        [&] { return InPlay(m); });
    // After 3000 updates, at least two turns must have come back to the player.
    m.f.ThenAfter(3000, [&] {
        EXPECT_GE(turnsBack, 2);
        m.f.app->Shutdown();
    });
    EXPECT_TRUE(m.Run(90));
}

TEST(MatchBoardTest, RestartInPlaceOrBackToTheMapsAfterALoss)
{
    MatchFixture m;
    m.f.Then(
        [&] {
            CSimpleBoard* board = m.Board();
            // Each value set here is checked below to see whether a restart resets it or keeps it.
            BoardState(*board).playerCollected["blue"] = 3;
            BoardState(*board).playerShown["blue"] = 2;
            BoardState(*board).pendingOxygen = 7;
            BoardState(*board).scores = 50;
            BoardState(*board).levelTime = 1;  // the level's first help bubble comes at 2 seconds
            BoardState(*board).shotType = 2;
            BoardState(*board).oxygen = 0;
        },
        [&] { return InPlay(m); });
    m.f.ThenAfter(2, [&] {
        ASSERT_NE(LoseDialog(*m.f.app), nullptr);
        // The loss clears the chosen shot (2 before) and pauses the board.
        EXPECT_EQ(BoardState(*m.Board()).shotType, 0);
        EXPECT_TRUE(m.Board()->IsPaused());
        // Space restarts the level in place.
        LoseDialog(*m.f.app)->KeyPressed(32);
    });
    m.f.ThenAfter(60, [&] {
        CSimpleBoard* board = m.Board();
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->GetState(), CSimpleBoard::StatePlay);
        // One restart counted. The tallies and the score are reset, while the goals and the queued
        // 7 oxygen are kept.
        EXPECT_EQ(BoardState(*board).restartCount, 1);
        EXPECT_TRUE(BoardState(*board).playerCollected.empty());
        EXPECT_TRUE(BoardState(*board).playerShown.empty());
        EXPECT_FALSE(BoardState(*board).playerGoals.empty());
        EXPECT_EQ(BoardState(*board).pendingOxygen, 7.0f);
        EXPECT_EQ(BoardState(*board).scores, 0);
        EXPECT_LT(BoardState(*board).levelTime, 1.0f);
        // The gauge is refilled to near full.
        EXPECT_GT(BoardState(*board).oxygen, 99.0f);
        EXPECT_FALSE(board->IsPaused());
        // Losing and restarting stores no rank for the level.
        EXPECT_TRUE(RankOf(*m.f.app, "data/configs/level_1.xml").empty());
        m.f.app->StartLevel("data/configs/level_10.xml", true);
    });
    // Lost against an opponent on the map: "not_win", back to the level map.
    m.f.Then([&] { BoardState(*m.Board()).opponentShown = BoardState(*m.Board()).opponentGoals; },
             [&] { return InPlay(m) && m.Board()->GetLevelPath() == "data/configs/level_10.xml"; });
    m.f.ThenAfter(2, [&] { LoseDialog(*m.f.app)->KeyPressed(32); });
    m.f.Then(
        [&] {
            // Level 10, lost to its opponent, stores the rank "not_win".
            EXPECT_EQ(RankOf(*m.f.app, "data/configs/level_10.xml"), u"not_win");
            m.f.app->StartLevel("data/configs/competition/2.xml", true);
        },
        [&] { return m.f.Settled() && m.f.app->mScreenState == ScreenStateSelectLevel; });
    // A lost competition always returns to the competition map.
    m.f.Then([&] { BoardState(*m.Board()).oxygen = 0; },
             [&] { return InPlay(m) && m.Board()->GetLevelPath() == "data/configs/competition/2.xml"; });
    m.f.ThenAfter(2, [&] { LoseDialog(*m.f.app)->KeyPressed(32); });
    m.f.Then(
        [&] {
            // A lost competition level stores no rank.
            EXPECT_TRUE(RankOf(*m.f.app, "data/configs/competition/2.xml").empty());
            m.f.app->Shutdown();
        },
        [&] { return m.f.Settled() && m.f.app->mScreenState == ScreenStateCompetition; });
    EXPECT_TRUE(m.Run(90));
}

// A level that cannot be played says so (text 1080) and goes back to the
// map: it is never won, and no rank is stored for it. A readable level
// without goals is won at its first update of play.
TEST(MatchBoardTest, UnplayableLevelsAreRefusedAndALevelWithoutGoalsIsWon)
{
    MatchFixture m("");
    // A path in the test home that is never written.
    const std::string missing = m.f.home.Sub("missing.xml");
    // An XML file whose elements are never closed.
    const std::string broken = m.WriteLevel("broken.xml", "<Root_Element><LevelGoals>");
    const std::string text = MatchLevelText("", "");
    // A level text that ends just before its cell configs close.
    const std::string cutShort = m.WriteLevel("cut.xml", text.substr(0, text.find("</CellsConfigs>")));
    // A complete level with an empty goal list.
    const std::string noGoals = m.WriteLevel("nogoals.xml", text);
    for (const std::string& level : {missing, broken, cutShort}) {
        // level is captured by value, for the same reason as the cases above.
        m.f.Then([&m, level] { m.f.app->StartLevel(level, true); });
        m.f.Then(
            [&m, level] {
                CSimpleBoard* board = m.Board();
                EXPECT_FALSE(board->GetRefusal().empty()) << level;
                EXPECT_EQ(board->GetState(), CSimpleBoard::StateLost) << level;
                CLoseDialog* lose = LoseDialog(*m.f.app);
                ASSERT_NE(lose, nullptr) << level;
                // Every refusal shows text 1080, whatever the reason.
                EXPECT_EQ(lose->GetMessage(), m.f.app->GetText(1080));
                EXPECT_FALSE(lose->GetMessage().empty());
                lose->KeyPressed(32);
            },
            [&m, level] { return m.BoardUp() && m.Board()->GetLevelPath() == level && LoseDialog(*m.f.app); });
        m.f.Then(
            [&m, level] {
                EXPECT_TRUE(RankOf(*m.f.app, level).empty()) << level;
                EXPECT_EQ(m.f.app->GetBoard(), nullptr);
            },
            [&m] { return m.f.Settled() && m.f.app->mScreenState == ScreenStateSelectLevel; });
    }
    m.f.Then([&m, noGoals] { m.f.app->StartLevel(noGoals, true); });
    m.f.Then(
        [&m] {
            CSimpleBoard* board = m.Board();
            EXPECT_TRUE(board->GetRefusal().empty()) << board->GetRefusal();
            EXPECT_EQ(board->GetState(), CSimpleBoard::StateWon);
            // Won before any time of play has passed.
            EXPECT_EQ(BoardState(*board).levelTime, 0);
            EXPECT_EQ(LoseDialog(*m.f.app), nullptr);
            m.f.app->Shutdown();
        },
        [&m, noGoals] {
            return m.BoardUp() && m.Board()->GetLevelPath() == noGoals &&
                   m.Board()->GetState() != CSimpleBoard::StatePlay;
        });
    EXPECT_TRUE(m.Run(90));
}

TEST(MatchBoardTest, ShotChoiceCancelEyeViewAndShotButtonsInPlay)
{
    MatchFixture m("data/configs/level_21.xml");  // shoot_swaps 5
    m.f.Then(
        [&] {
            CSimpleBoard* board = m.Board();
            ASSERT_EQ(BoardState(*board).playerShootSwaps, 5);
            // Choosing, switching, choosing again cancels.
            board->Released(CSimpleBoard::ButtonBigShot);
            EXPECT_EQ(BoardState(*board).shotType, 2);
            board->Released(CSimpleBoard::ButtonBombShot);
            EXPECT_EQ(BoardState(*board).shotType, 4);
            board->Released(CSimpleBoard::ButtonBombShot);
            EXPECT_EQ(BoardState(*board).shotType, 0);
            // A single right click cancels a chosen shot without reaching the grid.
            board->Released(CSimpleBoard::ButtonShoot);
            board->PointerDown(400, 300, -1);
            EXPECT_EQ(BoardState(*board).shotType, 0);
            BoardState(*board).playerShootCharge = 0.7f;  // a quarter of 5 is 1.25: the shoot button half paid
        },
        [&] { return InPlay(m); });
    m.f.ThenAfter(2, [&] {
        CSimpleBoard* board = m.Board();
        // Five shot swaps show all four buttons.
        for (int k = 1; k <= 4; ++k)
            EXPECT_TRUE(board->GetButton(k)->shown) << k;
        // 0.7 is at least 0.625, half of the 1.25 quarter, so button 1 shows its half-active
        // picture. Button 2 needs 1.875 for half and shows the inactive one.
        EXPECT_TRUE(board->GetButton(1)->disabled);
        EXPECT_EQ(board->GetButton(1)->disabledImage,
                  m.f.app->GetResourceImage("IMAGE_SHOOT_BUTTON_HALF_ACTIVE", false));
        EXPECT_EQ(board->GetButton(2)->disabledImage,
                  m.f.app->GetResourceImage("IMAGE_BIGSHOOT_BUTTON_UNACTIVE", false));
        // Exactly one quarter pays button 1.
        BoardState(*board).playerShootCharge = 1.25f;
    });
    // The buttons follow the grid of the update before: it must have settled.
    int settledUpdates = 0;
    // The buttons follow the grid of the update before, so two settled updates in a row are
    // awaited.
    const auto settled = [&] {
        CellManager* cells = m.Board()->GetCellManager();
        const bool now = cells->AllCellsAtRest() && cells->GetPhase() == GridPhase::Waiting && cells->IsPlayerTurn();
        settledUpdates = now ? settledUpdates + 1 : 0;
        return settledUpdates >= 2;
    };
    m.f.Then([&] {
        CSimpleBoard* board = m.Board();
        EXPECT_FALSE(board->GetButton(1)->disabled);
        // Button 2 costs 2.5, more than 1.25.
        EXPECT_TRUE(board->GetButton(2)->disabled);
        // Five pays all four buttons: 4×1.25.
        BoardState(*board).playerShootCharge = 5;
    }, settled);
    float time = 0;
    float oxygen = 0;
    m.f.ThenAfter(1, [&] {
        CSimpleBoard* board = m.Board();
        for (int k = 1; k <= 4; ++k)
            EXPECT_FALSE(board->GetButton(k)->disabled) << k;
        // While the grid moves it would ignore a shot: no button is usable.
        CellManager* cells = board->GetCellManager();
        // A move sets the grid moving.
        ASSERT_TRUE(ClickAMove(*board));
        EXPECT_NE(cells->GetPhase(), GridPhase::Waiting);
    });
    m.f.ThenAfter(1, [&] {
        CSimpleBoard* board = m.Board();
        for (int k = 1; k <= 4; ++k) {
            EXPECT_TRUE(board->GetButton(k)->disabled) << k;
            EXPECT_TRUE(board->GetButton(k)->shown) << k;
        }
    });
    m.f.Then(
        [&] {
            for (int k = 1; k <= 4; ++k)
                EXPECT_FALSE(m.Board()->GetButton(k)->disabled) << k;
        },
        settled);
    m.f.ThenAfter(1, [&] {
        CSimpleBoard* board = m.Board();
        // Five again, so that all four buttons are paid when the eye view starts.
        BoardState(*board).playerShootCharge = 5;
        // The eye view stops the time and the air and slides the parts out.
        time = BoardState(*board).levelTime;
        oxygen = BoardState(*board).oxygen;
        // The eye view swims the fish.
        board->Released(CSimpleBoard::ButtonEye);
        EXPECT_EQ(board->GetState(), CSimpleBoard::StateEyeView);
        EXPECT_TRUE(BoardState(*board).fishSwim);
    });
    m.f.ThenAfter(100, [&] {
        CSimpleBoard* board = m.Board();
        // After 100 updates in the eye view, the time and the gauge are unchanged.
        EXPECT_EQ(BoardState(*board).levelTime, time);
        EXPECT_EQ(BoardState(*board).oxygen, oxygen);
        EXPECT_GT(BoardState(*board).slideDistance, 0.0f);
        EXPECT_FALSE(board->GetButton(CSimpleBoard::ButtonEye)->shown);
        // A click leaves the eye view for play.
        board->PointerDown(500, 500, 1);
        EXPECT_EQ(board->GetState(), CSimpleBoard::StatePlay);
        m.f.app->Shutdown();
    });
    EXPECT_TRUE(m.Run());
}

// A goal icon of several frames is drawn at the UI scale like a single one.
TEST(MatchBoardTest, GoalIconsAreDrawnAtTheUiScaleWhateverTheirFrameCount)
{
    MatchFixture m;
    m.WhenBoardUp([&] {
        GameApp& app = *m.f.app;
        CSimpleBoard& board = *m.Board();
        Image* icon = app.GetResourceImage("IMAGE_CELL_BLUE_ICON", false);
        // Shut down before the ASSERT, so that a failure still ends the run. The board and the
        // image are used below for drawing only.
        app.Shutdown();
        ASSERT_NE(icon, nullptr);
        // Saved so that the global scale can be restored at the end.
        const float scale = GetUIScale();
        SetUIScale(0.5f);
        for (int frames : {1, 2}) {
            // Changes the shared resource image's frame grid; it is set back to one frame after
            // the loop.
            icon->mNumCols = frames;
            icon->mNumRows = frames;
            MemoryImage target;
            target.CreateEmpty(400, 400);
            Graphics g(&target);
            // At scale 0.5, the place (200, 200) becomes (100, 100), where the box must begin.
            board.DrawGoalIcon(g, "blue", 200, 200, false);
            // The painted box: inside the scaled frame at the scaled place.
            int right = -1, bottom = -1, left = 400, top = 400;
            const std::uint32_t* pixels = target.GetPixels();
            for (int y = 0; y < 400; ++y) {
                for (int x = 0; x < 400; ++x) {
                    // The canvas starts with zero alpha, so any pixel with alpha was painted.
                    if ((pixels[y * 400 + x] >> 24) == 0)
                        continue;
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
            }
            // Something must have been drawn.
            ASSERT_GE(right, 0) << frames;
            EXPECT_GE(left, 100) << frames;
            EXPECT_GE(top, 100) << frames;
            // The box may reach half a frame (the scale of 0.5) past the start, with a pixel of
            // slack, whatever the frame count.
            EXPECT_LE(right, 102 + icon->GetFrameWidth() / 2 + 1) << frames;
            EXPECT_LE(bottom, 100 + icon->GetFrameHeight() / 2 + 1) << frames;
        }
        // Restores the single frame and the scale for later tests.
        icon->mNumCols = 1;
        icon->mNumRows = 1;
        SetUIScale(scale);
    });
    EXPECT_TRUE(m.Run());
}
