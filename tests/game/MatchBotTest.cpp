// Whole match levels of the generated data played by a bot through the
// window's input: won fast and slowly, lost on oxygen, a competition won and
// one lost to the opponent; what the profile file holds afterwards; and a
// won level recorded as a demo and played back.
#include <gtest/gtest.h>

#include "util/MersenneRandom.h"
#include "util/StringUtils.h"
#include "game/services/UserManager.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/services/UserRecord.h"
#include "game/rules/CellManager.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/LoseDialogs.h"
#include "tests/game/BoardTestAccess.h"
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
    // Record the run into demoFile, or play it back from there (the demo
    // gives the input, the bot stands by).
    bool record = false;
    bool play = false;
    std::string demoFile;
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
    // What the profiles encode to at the end (a played demo writes no file).
    std::string encodedProfiles;
};

// Plays the level from the map until the game has left it (or, with
// stopAtLoss, until it is lost), then reads the profile back from its file.
Outcome PlayLevel(const BotRun& run)
{
    MatchFixture m("", [&run](VornTest::GameTestApp& app) {
        app.record = run.record;
        app.play = run.play;
        app.demoFile = run.demoFile;
    });
    Outcome out;
    // The level's group loads within one update: the menu under the load
    // screen draws from the generator for the same number of updates on every
    // run, and what the bot meets depends on the seed alone.
    m.f.app->loadWithinAnUpdate = true;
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
                // A fixed grid for each run.
                SeedRandom(run.seed);
                app.StartLevel(run.level, true);
            }
            return;
        }
        if (auto* board = m.Board()) {
            seenBoard = true;
            out.lastBoardState = board->GetState();
            out.levelTime = BoardState(*board).levelTime;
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
            out.encodedProfiles = app.GetUserManager()->EncodeUsers();
            app.Shutdown();
            return;
        }
        if (!run.play)
            bot.Step();
    };
    // A playback that went its own way stands at the stream's last event.
    EXPECT_TRUE(m.Run(run.play ? 60 : 240)) << run.level;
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

TEST(MatchBotTest, ACompetitionWonAgainstTheOpponentAndOneLostToIt)
{
    BotRun run;
    run.level = "data/configs/competition/1.xml";
    const Outcome won = PlayLevel(run);
    ASSERT_TRUE(won.finished);
    EXPECT_EQ(won.lastBoardState, CSimpleBoard::StateWon);
    EXPECT_EQ(won.screenState, ScreenStateCompetition);
    EXPECT_TRUE(won.rank == u"gold" || won.rank == u"silver" || won.rank == u"none") << WideToNarrow(won.rank);
    EXPECT_GT(won.profileScores, 0);

    run.aim = MatchBot::Aim::AvoidGoals;
    const Outcome lost = PlayLevel(run);
    ASSERT_TRUE(lost.finished);
    EXPECT_EQ(lost.loseText, 1032);  // the opponent was first
    EXPECT_EQ(lost.screenState, ScreenStateCompetition);
    EXPECT_TRUE(lost.rank.empty()) << WideToNarrow(lost.rank);
}

// The gold run of level 1 recorded, then played back in a fresh home: the
// playback reaches the same end and its profiles encode to the very bytes
// the recording left in the profile file.
TEST(MatchBotTest, ARecordedWinReplaysToTheSameProfileFileBytes)
{
    VornTest::TempHome files;
    BotRun run;
    run.level = "data/configs/level_1.xml";
    run.record = true;
    run.demoFile = files.Sub("level_1.dmo");
    const Outcome recorded = PlayLevel(run);
    ASSERT_TRUE(recorded.finished);
    ASSERT_EQ(recorded.rank, u"gold");
    ASSERT_FALSE(recorded.profileBytes.empty());
    EXPECT_EQ(recorded.encodedProfiles, recorded.profileBytes);

    run.record = false;
    run.play = true;
    const Outcome played = PlayLevel(run);
    ASSERT_TRUE(played.finished);
    EXPECT_EQ(played.lastBoardState, recorded.lastBoardState);
    EXPECT_EQ(played.levelTime, recorded.levelTime);
    EXPECT_EQ(played.screenState, ScreenStateSelectLevel);
    EXPECT_TRUE(played.encodedProfiles == recorded.profileBytes)
        << played.encodedProfiles.size() << " bytes played, " << recorded.profileBytes.size() << " recorded";
}
