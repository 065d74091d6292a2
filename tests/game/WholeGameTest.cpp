// The whole game played by a bot through the window's input on the
// generated data, from the first start (no profile yet) on one profile: the
// name question, the tutorial, the level map and the competition map, every
// match, pairs and puzzle level with their stories, comics, found pictures
// and dialogs, to the credits. The suite runs the opening part; the whole
// run is for a Release build with VORN_WHOLE_GAME=1 (see README).
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "util/MersenneRandom.h"
#include "util/StringUtils.h"
#include "game/services/UserManager.h"
#include "game/services/UserRecord.h"
#include "tests/game/GameBot.h"
#include "tests/game/support/GameTestSupport.h"

using namespace Vorn;
using VornTest::GameBot;
using VornTest::GameFixture;

namespace {

const char* const kTutorial = "data/configs/level_0.xml";
// Updates (a hundred a second of game time) without a new board or rank
// after which the bot is taken to be stuck.
constexpr int kStuckAfter = 60000;

struct Journey {
    bool reachedEnd = false;
    std::string stuckAt;  // where the bot was when it stopped getting on
    int screenState = 0;
    bool boardLeft = false;
    std::vector<std::string> boards;
    int createQuestions = 0;
    bool creditsSeen = false;
    bool nameChangeSeen = false;
    std::vector<std::string> mapLevels;
    std::vector<std::string> competitionLevels;
    // From the profile file, read by a profile manager of its own.
    std::vector<std::u16string> profiles;
    std::vector<CompletedLevel> ranks;
    int competitionHelpFlag = -1;
};

// Plays from the first start until lastLevel has a rank and the game is
// back on a map or menu (empty: until every level has one).
Journey Play(const std::string& lastLevel, int watchdogSeconds)
{
    GameFixture f(VornTest::GeneratedData());
    // Each group loads within one update, so that the screens under the load
    // screen draw from the random generator as often on every run: the whole
    // run, every grid and deal in it, follows from the seed.
    f.app->loadWithinAnUpdate = true;
    f.app->Init();
    SeedRandom(11);
    GameBot bot(*f.app, *f.host, u"Wren");
    Journey out;
    f.app->onUpdate = [&] {
        bot.Step();
        UserManager* users = f.app->GetUserManager();
        const bool there = lastLevel.empty() ? bot.Finished()
                                             : users != nullptr && !users->GetLevelRank(lastLevel).empty() &&
                                                   f.app->GetBoard() == nullptr && f.Settled();
        if (!there && bot.UpdatesWithoutProgress() < kStuckAfter)
            return;
        out.reachedEnd = there;
        if (!there)
            out.stuckAt = bot.Where();
        out.screenState = f.app->mScreenState;
        out.boardLeft = f.app->GetBoard() == nullptr;
        f.app->Shutdown();
    };
    EXPECT_TRUE(f.Run(watchdogSeconds)) << "the watchdog ended the run: " << bot.Where();
    out.boards = bot.boardsStarted;
    out.createQuestions = bot.createQuestions;
    out.creditsSeen = bot.creditsSeen;
    out.nameChangeSeen = bot.nameChangeSeen;
    out.mapLevels = bot.MapLevels();
    out.competitionLevels = bot.CompetitionLevels();
    UserManager users(f.app->Services());
    users.LoadUsers();
    for (int i = 0; i < users.GetUserCount(); ++i)
        out.profiles.push_back(users.GetUser(i).mName);
    if (UserRecord* user = users.GetActiveUser())
        out.ranks = user->mCompletedLevels;
    out.competitionHelpFlag = users.GetFlag("competition_open_help");
    return out;
}

std::u16string RankIn(const Journey& journey, const std::string& level)
{
    for (const CompletedLevel& entry : journey.ranks) {
        if (entry.levelName == level)
            return entry.rank;
    }
    return std::u16string();
}

// Ranked with a medal or without: a won level (a lost duel is "not_win").
void ExpectWon(const Journey& journey, const std::string& level)
{
    const std::u16string rank = RankIn(journey, level);
    EXPECT_TRUE(rank == u"gold" || rank == u"silver" || rank == u"none") << level << ": \"" << WideToNarrow(rank)
                                                                         << "\"";
}

// The first start makes the one profile through the name question, and the
// first visit of the map starts the tutorial, once and before any level.
void ExpectOpening(const Journey& journey)
{
    EXPECT_EQ(journey.createQuestions, 1);
    EXPECT_EQ(journey.profiles, std::vector<std::u16string>{u"Wren"});
    ASSERT_FALSE(journey.boards.empty());
    EXPECT_EQ(journey.boards.front(), kTutorial);
    EXPECT_EQ(std::count(journey.boards.begin(), journey.boards.end(), kTutorial), 1);
    ExpectWon(journey, kTutorial);
}

}  // namespace

// The opening: the name question, the tutorial, the first match and pairs
// levels, coins, a found picture, the end comics of level 6, the help that
// opens the competitions, and the first competition from its map.
TEST(WholeGameTest, FromTheFirstStartThroughTheTutorialAndTheMapToTheFirstCompetition)
{
    const std::string last = "data/configs/competition/1.xml";
    const Journey journey = Play(last, 120);
    ASSERT_TRUE(journey.reachedEnd) << journey.stuckAt;
    ExpectOpening(journey);
    // The map's levels in order, then the competition the sixth opened.
    std::vector<std::string> expected{kTutorial};
    for (int level = 1; level <= 6; ++level)
        expected.push_back(FormatString("data/configs/level_%d.xml", level));
    ASSERT_GE(journey.boards.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(journey.boards.begin(), journey.boards.begin() + 7), expected);
    for (const std::string& level : expected)
        ExpectWon(journey, level);
    // Lost tries go back to the competition map and start it again.
    EXPECT_TRUE(std::all_of(journey.boards.begin() + 7, journey.boards.end(),
                            [&](const std::string& board) { return board == last; }));
    ExpectWon(journey, last);
    // The help that tells of the competitions came up over the map once.
    EXPECT_EQ(journey.competitionHelpFlag, 1);
    EXPECT_EQ(journey.screenState, ScreenStateCompetition);
}

TEST(WholeGameTest, EveryLevelIsPlayedInOrderToTheCreditsOnOneProfile)
{
    if (std::getenv("VORN_WHOLE_GAME") == nullptr)
        GTEST_SKIP() << "the whole game runs with VORN_WHOLE_GAME=1 (README)";
    const Journey journey = Play("", 1800);
    ASSERT_TRUE(journey.reachedEnd) << journey.stuckAt;
    ExpectOpening(journey);
    ASSERT_EQ(journey.mapLevels.size(), 28u);
    ASSERT_EQ(journey.competitionLevels.size(), 8u);
    for (const std::string& level : journey.mapLevels)
        ExpectWon(journey, level);
    for (const std::string& level : journey.competitionLevels)
        ExpectWon(journey, level);
    // The map's levels were first met in their order, and the chain went on
    // from level 14 into its deeper level.
    std::vector<std::string> firstMet;
    for (const std::string& level : journey.boards) {
        if (std::find(journey.mapLevels.begin(), journey.mapLevels.end(), level) != journey.mapLevels.end() &&
            std::find(firstMet.begin(), firstMet.end(), level) == firstMet.end())
            firstMet.push_back(level);
    }
    EXPECT_EQ(firstMet, journey.mapLevels);
    const auto chain = std::find(journey.boards.begin(), journey.boards.end(), "data/configs/level_14.xml");
    ASSERT_NE(chain, journey.boards.end());
    ASSERT_NE(chain + 1, journey.boards.end());
    EXPECT_EQ(*(chain + 1), "data/configs/level_14_deep.xml");
    EXPECT_TRUE(journey.nameChangeSeen);
    EXPECT_TRUE(journey.creditsSeen);
    EXPECT_TRUE(journey.boardLeft);
    EXPECT_TRUE(journey.screenState == ScreenStateSelectLevel || journey.screenState == ScreenStateCompetition ||
                journey.screenState == ScreenStateMainMenu)
        << journey.screenState;
}
