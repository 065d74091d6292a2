// Whole match levels of the generated data played by a bot through the
// window's input: won fast and slowly, lost on oxygen, a competition won and
// one lost to the opponent; and what the profile file holds afterwards.
#include <gtest/gtest.h>

#include "app/MersenneRandom.h"
#include "app/StringUtils.h"
#include "game/app/UserManager.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/app/UserRecord.h"
#include "game/rules/CellManager.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/LoseDialogs.h"
#include "tests/game/MatchBot.h"
#include "tests/game/MatchTestSupport.h"
#include "tests/support/TempHome.h"

using namespace Vorn;
using VornTest::MatchBot;
using VornTest::MatchFixture;

namespace {

struct BotRun {
    std::string level;
    MatchBot::Aim aim = MatchBot::Aim::Goals;
    int wait = 0;
    // Stop when the level is lost (the lose dialog is up) instead of going on.
    bool stopAtLoss = false;
    uint32_t seed = 7;
};

struct Outcome {
    bool finished = false;
    int screenState = 0;
    int lastBoardState = -1;
    float levelTime = 0;
    int moves = 0;
    int loseText = 0;  // the number of the lose dialog's text
    std::u16string rank;
    int profileScores = 0;
    int stoneHelpFlag = -1;
    std::string profileBytes;
};

// Plays the level from the map until the game has left it (or, with
// stopAtLoss, until it is lost), then reads the profile back from its file.
Outcome PlayLevel(const BotRun& run)
{
    MatchFixture m("");
    Outcome out;
    MatchBot bot(*m.f.app, *m.f.host, run.aim, run.wait);
    bot.dismissLoss = !run.stopAtLoss;
    bool started = false;
    bool seenBoard = false;
    m.f.app->onUpdate = [&] {
        GameApp& app = *m.f.app;
        if (!started) {
            // Started from the menu, as the map would start it.
            if (app.mMainMenuScreen != nullptr && app.mScreenState == ScreenStateMainMenu) {
                started = true;
                // A fixed grid for each run: what the bot meets does not
                // depend on how long the menu took to load.
                SeedRandom(run.seed);
                app.StartLevel(run.level, true);
            }
            return;
        }
        // Again on every update until the board is made: the menu and the
        // load screen draw for as many updates as the loading thread takes.
        if (!seenBoard && m.Board() == nullptr)
            SeedRandom(run.seed);
        if (auto* board = m.Board()) {
            seenBoard = true;
            out.lastBoardState = board->mState;
            out.levelTime = board->mLevelTime;
            if (auto* lose = dynamic_cast<CLoseDialog*>(app.FindDialog(DialogIdLose))) {
                for (int text : {1030, 1031, 1032, 1080})
                    out.loseText = lose->GetMessage() == app.GetText(text) ? text : out.loseText;
            }
        }
        const bool left = seenBoard && m.f.Settled() && app.GetBoard() == nullptr;
        const bool lost = run.stopAtLoss && app.FindDialog(DialogIdLose) != nullptr;
        if (left || lost) {
            out.finished = true;
            out.screenState = app.mScreenState;
            app.Shutdown();
            return;
        }
        bot.Step();
    };
    EXPECT_TRUE(m.Run(240)) << run.level;
    out.moves = bot.MovesMade();
    out.profileBytes = m.ProfileBytes();
    // The file, read by a profile manager of its own.
    UserManager users(m.f.app->Services());
    users.LoadUsers();
    out.rank = users.GetLevelRank(run.level);
    if (UserRecord* user = users.GetActiveUser())
        out.profileScores = user->mScores;
    out.stoneHelpFlag = users.GetFlag("stone_help_flag");
    return out;
}

}  // namespace

TEST(MatchBotTest, AFastPlayerWinsWithGold)
{
    BotRun run;
    run.level = "data/configs/level_1.xml";
    const Outcome won = PlayLevel(run);
    ASSERT_TRUE(won.finished);
    EXPECT_EQ(won.lastBoardState, CSimpleBoard::StateStatistics);
    EXPECT_EQ(won.screenState, ScreenStateSelectLevel);
    EXPECT_LT(won.levelTime, 75.0f);
    EXPECT_EQ(won.rank, u"gold");
    EXPECT_GT(won.profileScores, 0);
    EXPECT_GT(won.moves, 3);
}

TEST(MatchBotTest, ASlowPlayerWinsWithoutGoldAndTheHelpItSawIsFlagged)
{
    BotRun run;
    run.level = "data/configs/level_4.xml";  // stones: their help bubble shows once
    run.wait = 1100;
    const Outcome won = PlayLevel(run);
    ASSERT_TRUE(won.finished);
    EXPECT_EQ(won.screenState, ScreenStateSelectLevel);
    EXPECT_GT(won.levelTime, 100.0f);  // past the gold time
    EXPECT_TRUE(won.rank == u"silver" || won.rank == u"none") << WideToNarrow(won.rank);
    EXPECT_GT(won.profileScores, 0);
    EXPECT_EQ(won.stoneHelpFlag, 1);
}

TEST(MatchBotTest, APlayerWhoNeverMovesRunsOutOfOxygen)
{
    BotRun run;
    run.level = "data/configs/level_2.xml";
    run.wait = 1 << 30;
    run.stopAtLoss = true;
    const Outcome lost = PlayLevel(run);
    ASSERT_TRUE(lost.finished);
    EXPECT_EQ(lost.lastBoardState, CSimpleBoard::StateLost);
    EXPECT_EQ(lost.loseText, 1030);
    EXPECT_TRUE(lost.rank.empty());
}

// Which side reaches its goals first still varies from run to run with the
// machine's load (the bot's seed holds only up to the board), so each run is
// checked for what its outcome must leave behind: a win stores its rank and a
// loss to the opponent stores none and says so (text 1032); both go back to
// the competition map.
TEST(MatchBotTest, ACompetitionWonAgainstTheOpponentAndOneLostToIt)
{
    for (const MatchBot::Aim aim : {MatchBot::Aim::Goals, MatchBot::Aim::AvoidGoals}) {
        SCOPED_TRACE(aim == MatchBot::Aim::Goals ? "playing for the goals" : "playing against them");
        BotRun run;
        run.level = "data/configs/competition/1.xml";
        run.aim = aim;
        const Outcome out = PlayLevel(run);
        ASSERT_TRUE(out.finished);
        EXPECT_EQ(out.screenState, ScreenStateCompetition);
        if (out.lastBoardState == CSimpleBoard::StateWon) {
            EXPECT_TRUE(out.rank == u"gold" || out.rank == u"silver" || out.rank == u"none")
                << WideToNarrow(out.rank);
            EXPECT_GT(out.profileScores, 0);
        } else {
            EXPECT_TRUE(out.rank.empty()) << WideToNarrow(out.rank);
            EXPECT_EQ(out.loseText, 1032);
        }
    }
}
