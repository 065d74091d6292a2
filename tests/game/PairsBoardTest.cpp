// The pairs board in the game on the headless host, on the generated data:
// a whole level played to a win through pointer messages with the rank
// stored in the profile file, the oxygen supply, the loss and restart, the
// eye view, the win flow's turns (found picture, name change, include
// level) and what the board reads from its level file.
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "util/MersenneRandom.h"
#include "util/StringUtils.h"
#include "game/services/GameServicesHost.h"
#include "game/services/UserManager.h"
#include "game/services/UIScale.h"
#include "game/services/UserRecord.h"
#include "game/boards/BoardDraw.h"
#include "game/boards/CPairBoard.h"
#include "game/boards/PairCellManager.h"
#include "game/boards/WinCaption.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/HelpDialog.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "widgets/ButtonWidget.h"
#include "widgets/WidgetManager.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/support/GameTestSupport.h"
#include "tests/game/PairsBot.h"

using namespace Vorn;
using VornTest::GameFixture;

namespace {

// A level of two cards of one kind (a single pair), with extra attributes on the root.
std::string WriteOnePairLevel(const GameFixture& f, const std::string& name, const std::string& rootAttributes,
                              const std::string& children = "")
{
    const std::string path = f.home.Sub(name);
    std::ofstream(path, std::ios::binary)
        << "<Root_Element gold_time=\"30\" silver_time=\"60\" " << rootAttributes
        << "><CellManagerSettings x_cells_count=\"2\" y_cells_count=\"1\" cell_size=\"80\" "
           "game_arey_x_start=\"400\" game_arey_y_start=\"300\"><CellsConfigs>"
           "<Cell config=\"data/cells/blue.xml\" /></CellsConfigs></CellManagerSettings>"
           "<PairsConfig />"
        << children << "</Root_Element>\n";
    return path;
}

std::u16string StoredRank(const std::string& level)
{
    GameServicesHost standalone;
    UserManager users(standalone);
    users.LoadUsers();
    return users.GetLevelRank(level);
}

// The game on a pairs level, tips off so that no help bubble pauses it.
class PairsRun {
public:
    explicit PairsRun(const std::string& level) : f(VornTest::GeneratedData())
    {
        f.WriteProfile(u"Ann");
        f.app->onUpdate = [this] {
            if (bot)
                bot();
        };
        f.app->Init();
        f.Then([this, level] {
            f.app->GetUserManager()->SetFlag("disable_tips", 1);
            // The map the level leaves for is not the profile's first visit,
            // which would start the tutorial.
            f.app->GetUserManager()->SetFlag("tutorial", 1);
            f.app->StartLevel(level, true);
        });
    }

    CPairBoard* Board() const { return dynamic_cast<CPairBoard*>(f.app->GetBoard()); }

    // Once the board is in place and playable.
    void WhenPlaying(std::function<void()> act)
    {
        f.Then(std::move(act), [this] {
            CPairBoard* board = Board();
            return f.Settled() && board != nullptr && board->parent == f.app->mWidgetManager &&
                   BoardState(*board).slideDistance == 0 && !BoardState(*board).comics;
        });
    }

    void Click(int x, int y) { hand.Click(x, y); }
    void ClickCard(const PairCard* card) { player.ClickCard(*card); }

    // Once the first level plays, a level written into the home folder
    // (WriteOnePairLevel) starts in its place; path receives its path.
    void StartWrittenLevel(std::string& path, const std::string& name, const std::string& rootAttributes,
                           const std::string& children = "", bool tips = false)
    {
        WhenPlaying([this, &path, name, rootAttributes, children, tips] {
            if (tips)
                f.app->GetUserManager()->SetFlag("disable_tips", 0);
            path = WriteOnePairLevel(f, name, rootAttributes, children);
            f.app->StartLevel(path, true);
        });
    }

    // Once the level is won the bot stops, atWin runs and a click goes on
    // from the win caption.
    void WinThenClick(std::function<void()> atWin)
    {
        f.Then(
            [this, atWin] {
                bot = nullptr;
                if (atWin)
                    atWin();
                Click(500, 700);
            },
            [this] { return Board() != nullptr && Board()->GetState() == CPairBoard::StateWon; });
    }

    // The last step: the board has gone, the level map is up and the
    // profile file holds the level's rank (level is read then).
    void BackOnTheMapWithRank(const std::string& level, const std::u16string& rank)
    {
        f.Then(
            [this, &level, rank] {
                EXPECT_EQ(f.app->mScreenState, ScreenStateSelectLevel);
                EXPECT_EQ(StoredRank(level), rank);
                f.app->Shutdown();
            },
            [this] { return f.app->GetBoard() == nullptr && f.Settled(); });
    }

    // Plays the level's pairs through the pointer until it is won.
    void PlayToWin()
    {
        bot = [this] { player.PlayTurn(); };
    }

    GameFixture f;
    VornTest::BotHand hand{*f.host};
    VornTest::PairsBot player{*f.app, *f.host};
    // Runs every update before the test's steps.
    std::function<void()> bot;
};

}  // namespace

TEST(PairsBoardTest, AWholeLevelIsPlayedThroughClicksToAWinAndItsRankIsStored)
{
    const std::string level = "data/configs/level_3.xml";
    PairsRun run(level);
    int scoresBefore = 0;
    run.WhenPlaying([&] {
        CPairBoard* board = run.Board();
        EXPECT_EQ(board->GetGrid()->CountEmptyCells(), 0);
        EXPECT_EQ(board->GetGrid()->GetUndealtCount(), 0);
        EXPECT_TRUE(board->GetEyeButton()->shown);
        scoresBefore = run.f.app->GetUserManager()->GetActiveUser()->mScores;
        run.PlayToWin();
    });
    run.f.Then([&] {
        CPairBoard* board = run.Board();
        EXPECT_TRUE(board->AreAllKindsUnique());
        EXPECT_NE(board->GetWinCaption(), nullptr);
        EXPECT_GT(BoardState(*board).scores, 0);
        EXPECT_EQ(run.f.app->GetUserManager()->GetActiveUser()->mScores, scoresBefore + BoardState(*board).scores);
        // Played well inside the gold time (60 s).
        EXPECT_LT(BoardState(*board).levelTime, 60.0f);
        EXPECT_EQ(board->GetMedal(), u"gold");
        EXPECT_EQ(StoredRank(level), u"gold");
        const float time = BoardState(*board).levelTime;
        const float oxygen = BoardState(*board).oxygen;
        run.f.ThenAfter(20, [&run, time, oxygen] {
            // The clock and the oxygen stand still once the level is won.
            EXPECT_EQ(BoardState(*run.Board()).levelTime, time);
            EXPECT_EQ(BoardState(*run.Board()).oxygen, oxygen);
            run.Click(500, 700);  // the win caption goes on at a click
        });
    }, [&] { return run.Board() != nullptr && run.Board()->GetState() == CPairBoard::StateWon; });
    // No end comics, found picture or name change: back to the level map.
    run.BackOnTheMapWithRank(level, u"gold");
    ASSERT_TRUE(run.f.Run(60));
}

TEST(PairsBoardTest, OxygenRunsDownFlowsBackAndRunsOutIntoTheLoseDialog)
{
    PairsRun run("data/configs/level_3.xml");
    run.WhenPlaying([&] {
        CPairBoard* board = run.Board();
        EXPECT_EQ(BoardState(*board).maxOxygen, 100);
        EXPECT_EQ(BoardState(*board).oxygenDecreaseSpeed, 1.0f);
        // A collected card of a kind with oxygen 8: 8 percent pending, never
        // past the top.
        PairCardKind kind;
        kind.oxygen = 8;
        kind.scores = 5;
        PairCard card(*run.f.app, kind, nullptr);
        BoardState(*board).oxygen = 50;
        BoardState(*board).pendingOxygen = 0;
        const int scores = BoardState(*board).scores;
        board->OnPairCollected(card);
        board->OnPairCollected(card);
        EXPECT_FLOAT_EQ(BoardState(*board).pendingOxygen, 16);
        EXPECT_EQ(BoardState(*board).scores, scores + 10);
        board->UpdateOxygen();
        EXPECT_NEAR(BoardState(*board).oxygen, 50 - 0.01f + 0.1f, 1e-4);
        BoardState(*board).oxygen = 95;
        board->OnPairCollected(card);
        EXPECT_FLOAT_EQ(BoardState(*board).pendingOxygen, 5);

        // Below 30 percent the bar blinks every 30 updates.
        BoardState(*board).pendingOxygen = 0;
        BoardState(*board).oxygen = 20;
        board->updateCount = 30;
        board->UpdateOxygen();
        EXPECT_FALSE(BoardState(*board).oxygenBarShown);
        board->updateCount = 31;
        board->UpdateOxygen();
        EXPECT_FALSE(BoardState(*board).oxygenBarShown);
        board->updateCount = 60;
        board->UpdateOxygen();
        EXPECT_TRUE(BoardState(*board).oxygenBarShown);

        BoardState(*board).oxygen = 0.005f;
    });
    run.f.ThenAfter(3, [&] {
        CPairBoard* board = run.Board();
        EXPECT_EQ(board->GetState(), CPairBoard::StateLost);
        EXPECT_TRUE(board->IsPaused());
        ASSERT_NE(run.f.app->FindDialog(DialogIdLose), nullptr);
        // The lose dialog's OK deals a new grid and plays again.
        const PairCellManager* before = board->GetGrid();
        BoardState(*board).scores = 40;
        board->RestartLevel();
        EXPECT_NE(board->GetGrid(), before);
        EXPECT_EQ(board->GetGrid()->CountEmptyCells(), 0);
        EXPECT_EQ(board->GetState(), CPairBoard::StatePlay);
        EXPECT_EQ(BoardState(*board).scores, 0);
        EXPECT_EQ(BoardState(*board).levelTime, 0);
        EXPECT_EQ(BoardState(*board).oxygen, 100);
        run.f.app->Shutdown();
    });
    ASSERT_TRUE(run.f.Run(60));
}

TEST(PairsBoardTest, TheEyeViewSlidesTheBoardOutAndAnyClickBringsItBack)
{
    PairsRun run("data/configs/level_3.xml");
    float timeAtEye = 0;
    run.WhenPlaying([&] {
        CPairBoard* board = run.Board();
        ButtonWidget* eye = board->GetEyeButton();
        run.Click(eye->x + eye->width / 2, eye->y + eye->height / 2);
    });
    run.f.ThenAfter(2, [&] {
        CPairBoard* board = run.Board();
        EXPECT_EQ(board->GetState(), CPairBoard::StateEyeView);
        EXPECT_TRUE(BoardState(*board).fishSwim);
        timeAtEye = BoardState(*board).levelTime;
    });
    run.f.ThenAfter(250, [&] {
        CPairBoard* board = run.Board();
        EXPECT_EQ(BoardState(*board).slideDistance, 1024);
        EXPECT_EQ(BoardState(*board).levelTime, timeAtEye);  // time stands still in the eye view
        EXPECT_FALSE(board->GetEyeButton()->shown);
        // Cards cannot be turned while the board is out: the click goes back.
        const PairCard* card = board->GetGrid()->GetCard(0, 0);
        run.ClickCard(card);
    });
    run.f.ThenAfter(2, [&] {
        CPairBoard* board = run.Board();
        EXPECT_EQ(board->GetState(), CPairBoard::StatePlay);
        EXPECT_TRUE(board->GetGrid()->GetSelection().empty());
    });
    run.f.ThenAfter(250, [&] {
        CPairBoard* board = run.Board();
        EXPECT_EQ(BoardState(*board).slideDistance, 0);
        EXPECT_TRUE(board->GetEyeButton()->shown);
        EXPECT_GT(BoardState(*board).levelTime, timeAtEye);
        run.f.app->Shutdown();
    });
    ASSERT_TRUE(run.f.Run(60));
}

TEST(PairsBoardTest, TheNameChangeFinaleRunsAfterTheWinAndThenLeaves)
{
    const std::string level = "data/configs/level_24.xml";
    PairsRun run(level);
    run.WhenPlaying([&] {
        CPairBoard* board = run.Board();
        EXPECT_TRUE(BoardState(*board).nameChangePresent);
        EXPECT_EQ(BoardState(*board).foundPicture, nullptr);
        run.PlayToWin();
    });
    run.f.Then([&] {
        run.bot = nullptr;
    }, [&] { return run.Board()->GetState() == CPairBoard::StateWon; });
    // Without a click the caption waits 8.5 seconds.
    run.f.ThenAfter(860, [&] {
        CPairBoard* board = run.Board();
        EXPECT_EQ(board->GetState(), CPairBoard::StateNameChange);
        EXPECT_TRUE(BoardState(*board).nameChangeShown);
        EXPECT_EQ(board->GetWinCaption(), nullptr);
    });
    run.f.ThenAfter(250, [&] {
        CPairBoard* board = run.Board();
        EXPECT_EQ(BoardState(*board).slideDistance, 1024);
        // A click before the new names show does nothing.
        EXPECT_EQ(BoardState(*board).nameChangeTime, 0);
        run.Click(500, 700);
    });
    run.f.ThenAfter(2, [&] {
        CPairBoard* board = run.Board();
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->GetState(), CPairBoard::StateNameChange);
        // The new names fade in as the board is painted and stand once they
        // are in full: a frame each update, drawn here through a clip of one
        // pixel (whole frames are slow under the sanitizers).
        run.bot = [&run, frame = std::make_shared<MemoryImage>()] {
            if (frame->GetWidth() == 0)
                frame->CreateEmpty(1024, 768);
            Graphics g(frame.get());
            g.SetClipRect(0, 0, 1, 1);
            run.Board()->Paint(g);
        };
    });
    // In full after 255 frames; a click then leaves.
    run.f.ThenAfter(300, [&] {
        run.bot = nullptr;
        EXPECT_GT(BoardState(*run.Board()).nameChangeTime, 0.0f);
        run.Click(500, 700);
    });
    run.BackOnTheMapWithRank(level, u"gold");
    ASSERT_TRUE(run.f.Run(60));
}

TEST(PairsBoardTest, MedalsFollowTheTargetTimes)
{
    PairsRun run("data/configs/level_3.xml");
    run.WhenPlaying([&] {
        CPairBoard* board = run.Board();
        BoardState(*board).goldTime = 60;
        BoardState(*board).silverTime = 120;
        const struct {
            float time;
            const char16_t* medal;
        } cases[] = {{10, u"gold"}, {59.99f, u"gold"}, {60, u"silver"}, {119, u"silver"}, {120, u"none"}};
        for (const auto& c : cases) {
            BoardState(*board).levelTime = c.time;
            EXPECT_EQ(board->GetMedal(), c.medal) << c.time;
        }
        run.f.app->Shutdown();
    });
    ASSERT_TRUE(run.f.Run(60));
}

// A pairs level hands no medal on; a medal carried over to the next level
// of the chain (as a match level of the chain does) is what that level's
// win stores under the first level's path, not its own medal.
TEST(PairsBoardTest, AWonLevelWithAnIncludeLevelStoresNoRankAndStartsTheNextWithItsReturnPath)
{
    PairsRun run("data/configs/level_3.xml");
    std::string first;
    run.StartWrittenLevel(first, "first.xml", "include_level=\"data/configs/level_3.xml\"");
    run.WhenPlaying([&] {
        CPairBoard* board = run.Board();
        ASSERT_EQ(board->GetLevelPath(), first);
        EXPECT_EQ(BoardState(*board).includeLevel, "data/configs/level_3.xml");
        run.PlayToWin();
    });
    run.WinThenClick([&] {
        EXPECT_EQ(StoredRank(first), u"");
        run.f.app->SetCarryOverMessage(20, 300, u"silver");
    });
    run.WhenPlaying([&] {
        CPairBoard* board = run.Board();
        EXPECT_EQ(board->GetLevelPath(), "data/configs/level_3.xml");
        EXPECT_TRUE(board->HasReturnLevel());
        EXPECT_EQ(board->GetReturnLevel(), first);
        EXPECT_EQ(board->GetCarryOverMedal(), u"silver");
        // This level's own medal would be "none".
        BoardState(*board).goldTime = 0;
        BoardState(*board).silverTime = 0;
        run.PlayToWin();
    });
    run.WinThenClick([&] { EXPECT_EQ(StoredRank(first), u"silver"); });
    run.BackOnTheMapWithRank(first, u"silver");
    ASSERT_TRUE(run.f.Run(120));
}

TEST(PairsBoardTest, TheFoundPictureGrowsInAndItsTextOpensInAHelpBubble)
{
    PairsRun run("data/configs/level_3.xml");
    std::string level;
    // The found picture's text is a tip: shown only with tips on.
    run.StartWrittenLevel(level, "found.xml",
                          "find_image=\"images/found/keepsake_1.png\" find_image_text_id=\"5000\"", "", true);
    run.WhenPlaying([&] {
        CPairBoard* board = run.Board();
        ASSERT_NE(BoardState(*board).foundPicture, nullptr);
        EXPECT_EQ(BoardState(*board).foundPictureText, run.f.app->GetText(5000));
        EXPECT_FALSE(BoardState(*board).foundPictureText.empty());
        run.PlayToWin();
    });
    run.WinThenClick(nullptr);
    // The picture shows for 3 seconds, then its text opens in the lower half.
    run.f.ThenAfter(2, [&] {
        EXPECT_EQ(run.Board()->GetState(), CPairBoard::StateFoundPicture);
    });
    run.f.ThenAfter(305, [&] {
        CPairBoard* board = run.Board();
        auto* help = dynamic_cast<CHelpDialog*>(run.f.app->FindDialog(DialogIdHelp));
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->GetText(), run.f.app->GetText(5000));
        EXPECT_EQ(help->y, board->height / 2);
        EXPECT_TRUE(board->IsPaused());
        EXPECT_TRUE(BoardState(*board).foundPictureText.empty());
        EXPECT_EQ(BoardState(*board).foundPictureTimer, 3.0f);
        // Once the bubble is gone the board leaves for the level map.
        board->SetPaused(false);
        run.f.app->RemoveDialog(help);
    });
    run.BackOnTheMapWithRank(level, u"gold");
    ASSERT_TRUE(run.f.Run(60));
}

TEST(PairsBoardTest, TheBoardDrawsTheBacksThenTheFacesOfTurnedCards)
{
    PairsRun run("data/configs/level_3.xml");
    MemoryImage screen;
    screen.CreateEmpty(1024, 768);
    auto paint = [&] {
        Graphics g(&screen);
        run.Board()->Paint(g);
    };
    auto pixelAt = [&](const PairCard* card) {
        const FloatPoint centre = card->GetCenter();
        return screen.GetPixels()[static_cast<int>(centre.y) * 1024 + static_cast<int>(centre.x)];
    };
    const PairCard* card = nullptr;
    std::uint32_t back = 0;
    run.WhenPlaying([&] {
        card = run.Board()->GetGrid()->GetCard(2, 1);
        paint();
        back = pixelAt(card);
        // Another face-down card shows the same back.
        EXPECT_EQ(pixelAt(run.Board()->GetGrid()->GetCard(3, 2)), back);
        run.ClickCard(card);
    });
    run.f.ThenAfter(50, [&] {
        ASSERT_TRUE(card->IsFaceShown());
        paint();
        EXPECT_NE(pixelAt(card), back);
        // The oxygen bar is drawn from its left end while there is oxygen,
        // and not at all in a dark phase of the blinking.
        const std::uint32_t lit = screen.GetPixels()[502 * 1024 + 100];
        BoardState(*run.Board()).oxygenBarShown = false;
        paint();
        EXPECT_NE(screen.GetPixels()[502 * 1024 + 100], lit);
        run.f.app->Shutdown();
    });
    ASSERT_TRUE(run.f.Run(60));
}

// The gauge's bubbles stay inside the gauge as drawn, at every window size:
// beyond its right end a paint with bubbles matches one without them.
TEST(PairsBoardTest, GaugeBubblesStayInsideTheDrawnGaugeAtEveryScale)
{
    PairsRun run("data/configs/level_3.xml");
    run.WhenPlaying([&] {
        CPairBoard* board = run.Board();
        const MemoryImage* gauge = run.f.app->GetOxygenImage();
        ASSERT_NE(gauge, nullptr);
        BoardState(*board).oxygen = static_cast<float>(BoardState(*board).maxOxygen) / 2;
        for (const int width : {1024, 800, 640}) {
            const float s = static_cast<float>(width) / 1024;
            SetUIScale(s);
            const int height = width * 3 / 4;
            auto paint = [&](MemoryImage& screen) {
                screen.CreateEmpty(width, height);
                Graphics g(&screen);
                board->Paint(g);
            };
            // Bubbles spread along the whole gauge, the filled half and beyond.
            for (size_t i = 0; i < BoardState(*board).oxygenBubbles.size(); ++i) {
                BoardState(*board).oxygenBubbles[i].along = static_cast<float>(gauge->GetWidth()) * i / 10;
                BoardState(*board).oxygenBubbles[i].across = 20;
            }
            MemoryImage with;
            paint(with);
            std::vector<OxygenBubble> bubbles = std::move(BoardState(*board).oxygenBubbles);
            BoardState(*board).oxygenBubbles.clear();
            MemoryImage without;
            paint(without);
            BoardState(*board).oxygenBubbles = std::move(bubbles);

            const int filled = static_cast<int>(static_cast<float>(gauge->GetWidth()) * BoardState(*board).oxygen /
                                                static_cast<float>(BoardState(*board).maxOxygen));
            const int right = static_cast<int>(36 * s) + static_cast<int>(static_cast<float>(filled) * s);
            int inside = 0;
            int beyond = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const bool differs = with.GetPixels()[y * width + x] != without.GetPixels()[y * width + x];
                    (x < right ? inside : beyond) += differs ? 1 : 0;
                }
            }
            EXPECT_GT(inside, 0) << width;
            EXPECT_EQ(beyond, 0) << width;
        }
        SetUIScale(1);
        run.f.app->Shutdown();
    });
    ASSERT_TRUE(run.f.Run(60));
}

TEST(PairsBoardTest, TheLevelFileGivesHelpBubblesAndBackgroundObjectsWithACachedBlur)
{
    PairsRun run("data/configs/level_3.xml");
    const std::string children =
        "<HelpDialogs><Dialog text=\"5000\" image=\"images/help/help\" linkTo=\"120 340\" start_time=\"52.5\" "
        "special_marker=\"next\"><BackgroundObject name=\"IMAGE_CELL_BLUE\" pos=\"10 20\" /></Dialog>"
        "<Dialog text=\"5000\" linkTo=\"1 2 3\" start_time=\"60\" /></HelpDialogs>"
        "<BackgroundObjects><BackgroundObject name=\"images/found/keepsake_1.png\" pos=\"5 6\" blur=\"3\" />"
        "<BackgroundObject name=\"images/found/keepsake_2.png\" pos=\"7\" afterFish=\"1\" "
        "name_change=\"images/found/keepsake_3.png\" /></BackgroundObjects>";
    std::string level;
    run.StartWrittenLevel(level, "read.xml", "max_oxygen=\"80\" dec_oxygen_speed=\"2.5\"", children, true);
    run.WhenPlaying([&] {
        CPairBoard* board = run.Board();
        EXPECT_EQ(BoardState(*board).maxOxygen, 80);
        EXPECT_EQ(BoardState(*board).oxygenDecreaseSpeed, 2.5f);
        EXPECT_EQ(BoardState(*board).goldTime, 30);
        EXPECT_EQ(BoardState(*board).silverTime, 60);
        ASSERT_EQ(BoardState(*board).helpDialogs.size(), 2u);
        const HelpDialogEntry& help = BoardState(*board).helpDialogs.front();
        EXPECT_EQ(help.text, run.f.app->GetText(5000));
        EXPECT_EQ(help.image, "images/help/help");
        EXPECT_EQ(help.anchorX, 120);
        EXPECT_EQ(help.anchorY, 340);
        EXPECT_EQ(help.startTime, 52.5f);
        EXPECT_EQ(help.link, "next");
        ASSERT_EQ(help.backgroundObjects.size(), 1u);
        EXPECT_NE(help.backgroundObjects[0].image, nullptr);
        EXPECT_EQ(help.backgroundObjects[0].x, 10);
        // Three words: the bubble stays centred.
        EXPECT_EQ(BoardState(*board).helpDialogs.back().anchorX, -1);

        ASSERT_EQ(BoardState(*board).backgroundObjects.size(), 2u);
        const BackdropItem& blurred = BoardState(*board).backgroundObjects[0];
        EXPECT_EQ(blurred.x, 5);
        EXPECT_EQ(blurred.blur, 3);
        ASSERT_NE(blurred.blurredImage, nullptr);
        EXPECT_NE(blurred.blurredImage, blurred.image);
        std::vector<std::filesystem::path> cached;
        for (const auto& entry : std::filesystem::directory_iterator(InAppDataFolder("cached")))
            cached.push_back(entry.path());
        ASSERT_FALSE(cached.empty());
        const BackdropItem& changing = BoardState(*board).backgroundObjects[1];
        EXPECT_EQ(changing.x, 0);  // one number is no position
        EXPECT_TRUE(changing.afterFish);
        EXPECT_NE(changing.nameChangeImage, nullptr);
        EXPECT_TRUE(BoardState(*board).nameChangePresent);

        // A second board of the level reads the blurred copy back from the cache.
        CPairBoard again(*run.f.app, level);
        bool fromCache = false;
        for (const auto& file : cached)
            fromCache = fromCache || BoardState(again).backgroundObjects[0].blurredImage ==
                                         run.f.app->GetCachedImage(AppDataFolder() + "cached/" + file.filename().string());
        EXPECT_TRUE(fromCache);
        run.f.app->Shutdown();
    });
    ASSERT_TRUE(run.f.Run(60));
}

// Each number the board reads from its level has its range: at its ends the
// number is taken, past them (atoi once wrapped huge numbers into others)
// the board refuses the level, naming the number, and the setting keeps its
// default. The grid's numbers: PairsGridTest.
TEST(PairsBoardTest, NumbersOutOfTheirRangeRefuseTheLevel)
{
    PairsRun run("data/configs/level_3.xml");
    run.WhenPlaying([&] {
        run.f.app->GetUserManager()->SetFlag("disable_tips", 0);
        const std::string edges = WriteOnePairLevel(
            run.f, "edges.xml",
            "max_oxygen=\"100000\" dec_oxygen_speed=\"1000\" shoot_swaps=\"10000\" max_shoot_swaps=\"0\" "
            "find_image=\"images/found/keepsake_1.png\" find_image_text_id=\"100000\"",
            "<HelpDialogs><Dialog text=\"0\" linkTo=\"-10000 10000\" start_time=\"100000\" /></HelpDialogs>"
            "<BackgroundObjects><BackgroundObject pos=\"10000 -10000\" blur=\"100\" /></BackgroundObjects>");
        CPairBoard fine(*run.f.app, edges);
        EXPECT_EQ(fine.GetRefusal(), "");
        EXPECT_NE(fine.GetGrid(), nullptr);
        EXPECT_EQ(BoardState(fine).maxOxygen, 100000);
        EXPECT_EQ(BoardState(fine).oxygenDecreaseSpeed, 1000);
        EXPECT_EQ(BoardState(fine).playerShootSwaps, 10000);
        EXPECT_EQ(BoardState(fine).playerMaxShootSwaps, 0);
        ASSERT_EQ(BoardState(fine).helpDialogs.size(), 1u);
        EXPECT_EQ(BoardState(fine).helpDialogs.front().anchorX, -10000);
        EXPECT_EQ(BoardState(fine).helpDialogs.front().startTime, 100000);
        ASSERT_EQ(BoardState(fine).backgroundObjects.size(), 1u);
        EXPECT_EQ(BoardState(fine).backgroundObjects[0].y, -10000);
        EXPECT_EQ(BoardState(fine).backgroundObjects[0].blur, 100);

        const std::string text = VornTest::ReadFile(edges);
        const struct {
            const char* attribute;
            const char* value;
        } cases[] = {
            {"max_oxygen", "0"},          {"dec_oxygen_speed", "-1"}, {"gold_time", "1e6"},
            {"silver_time", "-5"},        {"shoot_swaps", "99999999999"}, {"max_shoot_swaps", "10001"},
            {"find_image_text_id", "-1"}, {"text", "4294968296"},     {"linkTo", "10001 0"},
            {"start_time", "-0.5"},       {"pos", "0 -1e9"},          {"blur", "1e9"},
        };
        for (const auto& c : cases) {
            std::ofstream(edges, std::ios::binary) << VornTest::WithAttribute(text, c.attribute, c.value);
            CPairBoard board(*run.f.app, edges);
            EXPECT_EQ(board.GetRefusal().find(std::string("its ") + c.attribute + " \""), 0u)
                << c.attribute << ": " << board.GetRefusal();
            EXPECT_EQ(board.GetGrid(), nullptr) << c.attribute;
        }
        run.f.app->Shutdown();
    });
    ASSERT_TRUE(run.f.Run(60));
}

// The cards of a grid draw one copy of the back between them (a copy each
// made a deal of 65536 cards take half a minute and 2 GB).
TEST(PairsBoardTest, EveryPairsLevelOfTheGameDealsAFullGridOfCardsWithFaces)
{
    PairsRun run("data/configs/level_3.xml");
    run.WhenPlaying([&] {
        int levels = 0;
        for (const auto& entry : std::filesystem::directory_iterator("data/configs")) {
            const std::string path = "data/configs/" + entry.path().filename().string();
            if (run.f.app->GetLevelKind(path) != LevelKindPairs)
                continue;
            ++levels;
            PairCellManager grid(*run.f.app, path);
            EXPECT_EQ(grid.GetUndealtCount(), 0) << path;
            EXPECT_EQ(grid.CountEmptyCells(), 0) << path;
            ASSERT_NE(grid.GetCardBack(), nullptr) << path;
            for (int c = 0; c < grid.GetWidth(); ++c) {
                for (int r = 0; r < grid.GetHeight(); ++r) {
                    const PairCard* card = grid.GetCard(c, r);
                    ASSERT_NE(card, nullptr) << path;
                    EXPECT_NE(card->GetFaceImage(), nullptr) << path << " " << card->GetKind().name;
                    EXPECT_EQ(card->GetBackImage(), grid.GetCardBack()) << path;
                }
            }
        }
        EXPECT_GE(levels, 5);
        run.f.app->Shutdown();
    });
    ASSERT_TRUE(run.f.Run(60));
}

TEST(PairsBoardTest, EndComicsRunAfterTheWinAndLeaveStraightForTheMap)
{
    PairsRun run("data/configs/level_3.xml");
    std::string level;
    run.StartWrittenLevel(level, "comics.xml", "find_image=\"images/found/keepsake_1.png\"",
                          "<EndComics><Phrase text=\"3020\" draw_pos=\"420 280 320\" /></EndComics>");
    run.WhenPlaying([&] { run.PlayToWin(); });
    run.WinThenClick(nullptr);
    run.f.ThenAfter(2, [&] {
        CPairBoard* board = run.Board();
        EXPECT_EQ(board->GetState(), CPairBoard::StateEndComics);
        EXPECT_NE(BoardState(*board).comics, nullptr);
        EXPECT_FALSE(board->GetEyeButton()->shown);
        // Clicks hurry the comics along.
        run.bot = [&] {
            if (CPairBoard* now = run.Board()) {
                EXPECT_NE(now->GetState(), CPairBoard::StateFoundPicture);
            }
            if (run.f.app->GetUpdateCount() % 20 == 0)
                run.Click(500, 700);
        };
    });
    // The found picture of a level with end comics is not shown.
    run.BackOnTheMapWithRank(level, u"gold");
    ASSERT_TRUE(run.f.Run(60));
}
