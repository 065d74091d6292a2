// The picture-puzzle board on the game application (headless host, fake
// clock, generated data), played through pointer messages: picking pieces
// by their pictures, carrying and putting them down, the win with its rank,
// the chests and the salute, the found-picture text, the end story, the end
// comics and the credits, and what a faulty level file gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/ParticleManager.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/boards/CPuzzleBoard.h"
#include "game/boards/PuzzleSet.h"
#include "game/boards/WinCaption.h"
#include "game/screens/ComicsScene.h"
#include "game/screens/CreditsRoll.h"
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/LoseDialogs.h"
#include "game/screens/PictureStory.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "resources/ImageLib.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/BoardTestSupport.h"
#include "tests/game/BotHand.h"
#include "tests/game/PuzzleBot.h"
#include "tests/game/StoryTestSupport.h"
#include "widgets/ButtonWidget.h"
#include "widgets/DialogButton.h"
#include "widgets/WidgetManager.h"

namespace {

using namespace Vorn;
using VornTest::GameFixture;
using VornTest::BotHand;
using VornTest::PuzzleBot;
using VornTest::SoundLookupLog;

// A picture of w x h: opaque, or a ring (a clear middle inside a border of
// eight pixels), or wholly clear.
enum class Look { Solid, Ring, Clear };

void WritePicture(const std::string& path, int w, int h, Look look, std::uint32_t colour = 0xFF3080C0u)
{
    ImageLib::Image file;
    ASSERT_TRUE(file.Create(w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool middle = x >= 8 && y >= 8 && x < w - 8 && y < h - 8;
            const bool opaque = look == Look::Solid || (look == Look::Ring && !middle);
            file.GetBits()[y * w + x] = opaque ? colour : 0x00000000u;
        }
    }
    ASSERT_TRUE(ImageLib::SavePng(path, file));
}

// The puzzle level of the sample data: twelve pieces, the end story, no
// found-picture text and no end comics.
const char* const kSampleLevel = "data/configs/level_28.xml";

// A game on the generated data with a profile; the level starts from the
// map and its steps run once the board is up.
class PuzzleRun {
public:
    explicit PuzzleRun(std::function<std::string(GameFixture&)> level = {}) : f(VornTest::GeneratedData())
    {
        f.WriteProfile(u"Ann");
        mLevel = level ? level(f) : std::string(kSampleLevel);
        f.app->Init();
        f.Then([this] {
            sounds = std::make_unique<SoundLookupLog>(&f.app->Services());
            f.app->StartLevel(mLevel, true);
        });
    }

    void WhenBoardUp(std::function<void()> act)
    {
        f.Then(std::move(act), [this] {
            return f.Settled() && Board() != nullptr && Board()->parent == f.app->mWidgetManager;
        });
    }
    // The last step: the sound log goes back and the application ends.
    void Finish()
    {
        f.ThenAfter(1, [this] {
            sounds.reset();
            f.app->Shutdown();
        });
    }
    bool Run() { return f.Run(60); }

    CPuzzleBoard* Board() const { return dynamic_cast<CPuzzleBoard*>(f.app->GetBoard()); }
    const std::string& Level() const { return mLevel; }

    void Move(float x, float y) { hand.MoveDesign(x, y); }
    void Click(float x, float y) { hand.ClickDesign(x, y); }
    void ClickWidget(const Widget& w) { hand.ClickWidget(w); }

    // The rank the profile file holds for a level, read afresh.
    static std::u16string StoredRank(const std::string& level)
    {
        GameServicesHost standalone;
        UserManager users(standalone);
        users.LoadUsers();
        return users.GetLevelRank(level);
    }

    GameFixture f;
    VornTest::BotHand hand{*f.host};
    std::unique_ptr<SoundLookupLog> sounds;

private:
    std::string mLevel;
};

int LiveEmitters(CPuzzleBoard* board)
{
    return board->GetParticleManager()->GetEmitterCount();
}

TEST(PuzzleBoardTest, TheSampleLevelIsPlayedToAWinThenChestsSaluteEndStoryAndCreditsLeadToTheMap)
{
    PuzzleRun run;
    std::vector<PuzzlePiece*> pieces;
    run.WhenBoardUp([&] {
        CPuzzleBoard* board = run.Board();
        ASSERT_NE(board, nullptr);
        // The map at the end is not the profile's first visit, which would
        // start the tutorial.
        run.f.app->GetUserManager()->SetFlag("tutorial", 1);
        EXPECT_EQ(board->GetState(), CPuzzleBoard::StatePlay);
        EXPECT_EQ(board->GetPieces().GetDeviation(), 12);
        EXPECT_TRUE(board->GetPieces().GetProblems().empty());
        EXPECT_EQ(board->GetEndStoryName(), "data/story/page_3.xml");
        ASSERT_NE(board->GetMenuButton(), nullptr);
        EXPECT_EQ(board->GetMenuButton()->parent, run.f.app->mWidgetManager);
        EXPECT_FALSE(board->GetSkipButton()->shown);
        // The background pictures stand still: each has its blurred copy.
        for (const BackdropItem& item : BoardState(*board).backgroundObjects)
            EXPECT_NE(item.blurredImage, nullptr);
        // Made once, then kept on disk for later starts.
        EXPECT_FALSE(std::filesystem::is_empty(InAppDataFolder("cached")));
        for (const auto& piece : board->GetPieces().GetPieces())
            pieces.push_back(piece.get());
        ASSERT_EQ(pieces.size(), 12u);
    });
    // Each piece: picked up, carried to its place, put down.
    for (size_t i = 0; i < 12; ++i) {
        auto grip = std::make_shared<FloatPoint>();
        auto start = std::make_shared<FloatPoint>();
        auto drop = std::make_shared<FloatPoint>();
        run.f.ThenAfter(1, [&run, &pieces, i, grip, start, drop] {
            PuzzlePiece* piece = pieces[i];
            *grip = PuzzleBot::Grip(run.Board()->GetPieces(), *piece);
            *start = FloatPoint(piece->GetX(), piece->GetY());
            *drop = PuzzleBot::PlaceFor(*piece, *grip);
            run.Click(grip->x, grip->y);
            run.Move(drop->x, drop->y);
        });
        run.f.ThenAfter(1, [&run, &pieces, i, grip, start, drop] {
            PuzzlePiece* piece = pieces[i];
            ASSERT_EQ(run.Board()->GetPieces().GetPieceInHand(), piece) << i;
            EXPECT_FALSE(piece->IsPlaced());
            // Carried by the pointer's move, as the board reads it.
            EXPECT_EQ(piece->GetX() - start->x, BotHand::Design(BotHand::Window(drop->x)) - grip->x) << i;
            // Put down where the pointer is.
            run.Click(drop->x, drop->y);
        });
        run.f.ThenAfter(1, [&run, &pieces, i] {
            PuzzlePiece* piece = pieces[i];
            EXPECT_EQ(run.Board()->GetPieces().GetPieceInHand(), nullptr);
            EXPECT_TRUE(piece->IsPlaced()) << i;
            EXPECT_EQ(piece->GetX(), piece->GetRightX());
            EXPECT_EQ(run.Board()->GetPieces().GetPieces().back().get(), piece) << "a dropped piece lies on top";
            if (i + 1 < 12) {
                EXPECT_EQ(run.Board()->GetState(), CPuzzleBoard::StatePlay);
            }
        });
    }
    run.f.ThenAfter(1, [&] {
        CPuzzleBoard* board = run.Board();
        EXPECT_EQ(board->GetState(), CPuzzleBoard::StateWon);
        EXPECT_TRUE(board->IsLevelWon());
        EXPECT_NE(board->GetWinCaption(), nullptr);
        EXPECT_EQ(PuzzleRun::StoredRank(kSampleLevel), u"gold");
        EXPECT_EQ(run.sounds->Count("SOUND_SELECTION"), 24);
        run.Click(500, 600);
    });
    run.f.ThenAfter(2, [&] {
        CPuzzleBoard* board = run.Board();
        // No end comics in this level: the chests.
        EXPECT_EQ(board->GetState(), CPuzzleBoard::StateChests);
        EXPECT_EQ(board->GetWinCaption(), nullptr);
        EXPECT_GT(board->GetChests()[0].alpha, 0);
        EXPECT_FALSE(board->GetChests()[1].active);
        // A click before the chests are done changes nothing.
        run.Click(500, 600);
    });
    run.f.ThenAfter(300, [&] {
        CPuzzleBoard* board = run.Board();
        EXPECT_EQ(board->GetState(), CPuzzleBoard::StateChests);
        EXPECT_FALSE(board->IsChestSequenceDone());
        EXPECT_TRUE(board->GetChests()[2].active);
        EXPECT_EQ(run.sounds->Count("SOUND_SALUTE"), 0);
    });
    run.f.Then([&] {
        CPuzzleBoard* board = run.Board();
        // The salute starts at the update the chests are done.
        EXPECT_EQ(run.sounds->Count("SOUND_SALUTE"), 1);
        EXPECT_EQ(LiveEmitters(board), 3);
        EXPECT_EQ(board->GetChests()[1].alpha, 0);
        EXPECT_EQ(board->GetChests()[2].alpha, 255);
        EXPECT_LT(board->GetSaluteTimer(), 0.05f);
        EXPECT_EQ(board->GetPictureStory(), nullptr);
    }, [&] { return run.Board() != nullptr && run.Board()->IsSalutePlayed(); });
    run.f.ThenAfter(50, [&] {
        EXPECT_EQ(run.sounds->Count("SOUND_SALUTE"), 1) << "once per board";
        // Once the chests are done a click skips the rest of the salute.
        run.Click(500, 600);
    });
    run.f.ThenAfter(2, [&] {
        CPuzzleBoard* board = run.Board();
        ASSERT_NE(board->GetPictureStory(), nullptr);
        EXPECT_EQ(board->GetPictureStory()->GetPagePath(), "data/story/page_3.xml");
        EXPECT_TRUE(board->GetEndStoryName().empty());
        EXPECT_TRUE(board->GetSkipButton()->shown);
        EXPECT_FALSE(board->GetMenuButton()->shown);
        EXPECT_EQ(LiveEmitters(board), 0);
        run.ClickWidget(*board->GetSkipButton());
    });
    run.f.ThenAfter(3, [&] {
        CPuzzleBoard* board = run.Board();
        EXPECT_EQ(board->GetPictureStory(), nullptr);
        ASSERT_NE(board->GetCredits(), nullptr);
        EXPECT_FALSE(board->GetCredits()->GetLines().empty());
        EXPECT_FALSE(board->GetSkipButton()->shown);
        EXPECT_TRUE(board->GetMenuButton()->shown);
    });
    run.f.ThenAfter(100, [&] {
        CPuzzleBoard* board = run.Board();
        EXPECT_LT(board->GetCredits()->GetOffset(), 31.0f - 0.9f) << "the credits roll";
        run.Click(500, 600);
    });
    run.f.ThenAfter(2, [&] {
        EXPECT_EQ(run.f.app->GetBoard(), nullptr);
        EXPECT_EQ(run.f.app->mScreenState, ScreenStateSelectLevel);
    });
    run.Finish();
    ASSERT_TRUE(run.Run());
}

// A level file written for the test into the home folder.
std::string WriteLevel(GameFixture& f, const std::string& name, const std::string& body)
{
    const std::string path = f.home.Sub(name);
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" << body << "\n";
    return path;
}

TEST(PuzzleBoardTest, APieceIsPickedByItsPictureCarriedAndPutDownByClicks)
{
    // Bottom to top: a solid block, a ring (clear in its middle), a wholly
    // clear piece on the ring.
    PuzzleRun run([](GameFixture& f) {
        WritePicture(f.home.Sub("block.png"), 60, 60, Look::Solid);
        WritePicture(f.home.Sub("ring.png"), 60, 60, Look::Ring, 0xFFC03030u);
        WritePicture(f.home.Sub("clear.png"), 60, 60, Look::Clear);
        return WriteLevel(f, "pick.xml",
                          "<Root_Element><PuzzleConfig>"
                          "<Piece image=\"" + f.home.Sub("block.png") + "\" pos=\"200 100\" right_pos=\"220 100\"/>"
                          "<Piece image=\"" + f.home.Sub("ring.png") + "\" pos=\"100 100\" right_pos=\"300 300\"/>"
                          "<Piece image=\"" + f.home.Sub("clear.png") + "\" pos=\"100 100\" right_pos=\"100 100\"/>"
                          "</PuzzleConfig></Root_Element>");
    });
    PuzzlePiece *block = nullptr, *ring = nullptr, *clear = nullptr;
    const auto inHand = [&run] { return run.Board()->GetPieces().GetPieceInHand(); };
    run.WhenBoardUp([&] {
        ASSERT_EQ(GetUIScale(), 1.0f);
        const auto& pieces = run.Board()->GetPieces().GetPieces();
        ASSERT_EQ(pieces.size(), 3u);
        block = pieces[0].get(), ring = pieces[1].get(), clear = pieces[2].get();
        // On the ring's border: the ring, not the clear piece above it.
        run.Click(103, 103);
    });
    run.f.ThenAfter(1, [&] {
        EXPECT_EQ(inHand(), ring);
        // A click while holding puts the piece down where it is, here right
        // over the block.
        run.Click(203, 103);
    });
    run.f.ThenAfter(1, [&] {
        EXPECT_EQ(inHand(), nullptr);
        EXPECT_EQ(ring->GetX(), 200);
        EXPECT_FALSE(ring->IsPlaced());
        EXPECT_EQ(run.Board()->GetPieces().GetPieces().back().get(), ring) << "dropped last lies on top";
        // Through the ring's clear middle onto the block.
        run.Click(230, 130);
    });
    run.f.ThenAfter(1, [&] {
        EXPECT_EQ(inHand(), block);
        // Pausing puts it down; far from its place it stays loose.
        run.Board()->SetPaused(true);
        EXPECT_EQ(inHand(), nullptr);
        EXPECT_FALSE(block->IsPlaced());
        run.Board()->SetPaused(false);
        // Nothing under the pointer: the sound, nothing taken.
        run.Click(600, 600);
    });
    run.f.ThenAfter(1, [&] {
        EXPECT_EQ(inHand(), nullptr);
        // Only the clear piece lies here now: it is never taken.
        run.Click(130, 130);
    });
    run.f.ThenAfter(1, [&] {
        EXPECT_EQ(inHand(), nullptr);
        EXPECT_EQ(run.sounds->Count("SOUND_SELECTION"), 5);
        // The block (top now) carried to 2 pixels from its place; the menu
        // button puts it down and it snaps.
        run.Click(203, 103);
        run.Move(221, 103);
    });
    run.f.ThenAfter(1, [&] {
        EXPECT_EQ(inHand(), block);
        EXPECT_EQ(block->GetX(), 218);
        run.ClickWidget(*run.Board()->GetMenuButton());
    });
    run.f.ThenAfter(1, [&] {
        EXPECT_EQ(inHand(), nullptr);
        EXPECT_TRUE(block->IsPlaced());
        EXPECT_EQ(block->GetX(), 220);
        EXPECT_EQ(run.sounds->Count("SOUND_BUTTON_CLICK"), 1);
        // The menu button asks whether to leave; Cancel plays on.
        EXPECT_TRUE(run.Board()->IsPaused());
        ASSERT_NE(run.f.app->FindDialog(DialogIdExit), nullptr);
    });
    run.f.ThenAfter(60, [&] {
        auto* exit = dynamic_cast<GameDialog*>(run.f.app->FindDialog(DialogIdExit));
        ASSERT_NE(exit, nullptr);
        run.ClickWidget(*exit->CancelButton());
    });
    run.f.ThenAfter(80, [&] {
        EXPECT_EQ(run.f.app->FindDialog(DialogIdExit), nullptr);
        EXPECT_FALSE(run.Board()->IsPaused());
        // Not won: the ring and the clear piece are loose.
        EXPECT_EQ(run.Board()->GetState(), CPuzzleBoard::StatePlay);
        // The placed block under the ring's middle is not taken again.
        run.Click(225, 130);
    });
    run.f.ThenAfter(1, [&] {
        EXPECT_EQ(inHand(), nullptr);
        EXPECT_FALSE(clear->IsPlaced());
        // Placed pieces beneath the loose ones. (Their grey tint is not
        // seen here: the software stretch into a plain image leaves the
        // colour out.)
        MemoryImage frame;
        frame.CreateEmpty(1024, 768);
        Graphics g(&frame);
        run.Board()->GetPieces().Draw(g);
        const std::uint32_t* pixels = frame.GetPixels();
        EXPECT_TRUE(VornTest::ColourNear(pixels[150 * 1024 + 270], 0xFF3080C0u, 2)) << "the placed block alone";
        EXPECT_TRUE(VornTest::ColourNear(pixels[150 * 1024 + 255], 0xFFC03030u, 2)) << "the ring's border over it";
        EXPECT_TRUE(VornTest::ColourNear(pixels[150 * 1024 + 240], 0xFF3080C0u, 2)) << "the block in the ring's middle";
        EXPECT_EQ(pixels[150 * 1024 + 140] >> 24, 0u) << "the clear piece shows nothing";
    });
    run.Finish();
    ASSERT_TRUE(run.Run());
}

TEST(PuzzleBoardTest, FoundPictureTextThenEndStoryThenCreditsFollowTheSaluteByThemselves)
{
    // No pieces: won in the first update of play.
    PuzzleRun run([](GameFixture& f) {
        return WriteLevel(f, "found.xml",
                          "<Root_Element find_image_text_id=\"5004\" game_comics_end=\"data/story/page_4.xml\">"
                          "<PuzzleConfig/></Root_Element>");
    });
    run.WhenBoardUp([&] {
        CPuzzleBoard* board = run.Board();
        EXPECT_EQ(board->GetState(), CPuzzleBoard::StateWon);
        EXPECT_EQ(PuzzleRun::StoredRank(run.Level()), u"gold");
        EXPECT_EQ(board->GetFoundPictureText(), run.f.app->GetText(5004));
        EXPECT_FALSE(board->GetFoundPictureText().empty());
    });
    // 8.5 seconds without a click.
    run.f.ThenAfter(860, [&] { EXPECT_EQ(run.Board()->GetState(), CPuzzleBoard::StateChests); });
    run.f.Then([] {}, [&] { return run.Board()->IsSalutePlayed(); });
    run.f.ThenAfter(385, [&] {
        CPuzzleBoard* board = run.Board();
        auto* help = dynamic_cast<GameDialog*>(run.f.app->FindDialog(DialogIdHelp));
        ASSERT_NE(help, nullptr);
        Image* big = run.f.app->GetCachedImage("images/help/help_big");
        EXPECT_EQ(help->width, static_cast<int>(big->GetWidth() * GetUIScale()));
        EXPECT_EQ(help->y, board->height / 2);
        EXPECT_TRUE(board->GetFoundPictureText().empty());
        EXPECT_TRUE(board->IsPaused());
        EXPECT_EQ(board->GetPictureStory(), nullptr);
        run.ClickWidget(*help->OkButton());
    });
    run.f.Then([&] {
        CPuzzleBoard* board = run.Board();
        EXPECT_EQ(board->GetPictureStory()->GetPagePath(), "data/story/page_4.xml");
        EXPECT_EQ(board->GetCredits(), nullptr);
    }, [&] { return run.Board()->GetPictureStory() != nullptr; });
    // The story runs out by itself, then the credits do, then the map.
    run.f.Then([&] { EXPECT_EQ(run.Board()->GetPictureStory(), nullptr); },
               [&] { return run.Board()->GetCredits() != nullptr; });
    run.f.Then([&] { EXPECT_EQ(run.f.app->mScreenState, ScreenStateSelectLevel); },
               [&] { return run.f.app->GetBoard() == nullptr; });
    run.Finish();
    ASSERT_TRUE(run.Run());
}

TEST(PuzzleBoardTest, AfterTheEndComicsTheCreditsFollowAtOnceWithoutChests)
{
    PuzzleRun run([](GameFixture& f) {
        return WriteLevel(f, "comics.xml",
                          "<Root_Element find_image_text_id=\"5004\" game_comics_end=\"data/story/page_4.xml\">"
                          "<PuzzleConfig/><EndComics><Phrase text=\"3030\" draw_pos=\"400 260 320\"/></EndComics>"
                          "</Root_Element>");
    });
    run.WhenBoardUp([&] {
        EXPECT_EQ(run.Board()->GetState(), CPuzzleBoard::StateWon);
        run.Click(500, 600);
    });
    run.f.ThenAfter(2, [&] {
        EXPECT_EQ(run.Board()->GetState(), CPuzzleBoard::StateEndComics);
        // Clicks skip the phrase's typing, then its wait.
        run.Click(500, 600);
    });
    run.f.ThenAfter(2, [&] { run.Click(500, 600); });
    run.f.ThenAfter(3, [&] {
        CPuzzleBoard* board = run.Board();
        EXPECT_EQ(board->GetState(), CPuzzleBoard::StateEndComics);
        EXPECT_NE(board->GetCredits(), nullptr);
        EXPECT_EQ(board->GetChests()[0].alpha, 0);
        EXPECT_FALSE(board->IsSalutePlayed());
        EXPECT_EQ(board->GetPictureStory(), nullptr);
        EXPECT_EQ(run.f.app->FindDialog(DialogIdHelp), nullptr);
        // A click during these credits does not cut them short.
        run.Click(500, 600);
    });
    run.f.ThenAfter(3, [&] { EXPECT_NE(run.f.app->GetBoard(), nullptr); });
    run.Finish();
    ASSERT_TRUE(run.Run());
}

TEST(PuzzleBoardTest, FaultyPuzzleSettingsAreReportedAndPlayable)
{
    PuzzleRun run;
    run.WhenBoardUp([&] {
        GameFixture& f = run.f;
        const std::string piece = "<Piece image=\"images/puzzle/piece_0_0.png\" pos=\"5 6\" right_pos=\"7 8\"/>";
        struct Case {
            const char* what;
            std::string config;
            int deviation;
            size_t pieces;
            size_t problems;
            const char* refusal = "";  // why the level cannot be played
        } cases[] = {
            {"deviation 0", "<PuzzleConfig deviation=\"0\">" + piece + "</PuzzleConfig>", 6, 1, 1},
            {"negative deviation", "<PuzzleConfig deviation=\"-3\">" + piece + "</PuzzleConfig>", 6, 1, 1},
            {"not a number", "<PuzzleConfig deviation=\"near\">" + piece + "</PuzzleConfig>", 6, 1, 1},
            {"deviation 1", "<PuzzleConfig deviation=\"1\">" + piece + "</PuzzleConfig>", 1, 1, 0},
            {"a whole deviation", "<PuzzleConfig deviation=\"4e3\">" + piece + "</PuzzleConfig>", 4, 1, 0},
            {"no deviation", "<PuzzleConfig>" + piece + "</PuzzleConfig>", 6, 1, 0},
            {"a missing picture",
             "<PuzzleConfig>" + piece + "<Piece image=\"images/puzzle/none.png\" pos=\"1 1\"/><Piece/></PuzzleConfig>",
             6, 1, 2},
            // Numbers beyond their range (atoi once wrapped them into others)
            // refuse the level; within it they are taken.
            {"deviation 10000", "<PuzzleConfig deviation=\"10000\">" + piece + "</PuzzleConfig>", 10000, 1, 0},
            {"a huge deviation", "<PuzzleConfig deviation=\"99999999999\">" + piece + "</PuzzleConfig>", 6, 1, 0,
             "its deviation \"99999999999\" is outside 1 to 10000"},
            {"a far place",
             "<PuzzleConfig>" + piece +
                 "<Piece image=\"images/puzzle/piece_0_0.png\" pos=\"5 6\" right_pos=\"-4294967289 8\"/></PuzzleConfig>",
             6, 2, 0, "its right_pos \"-4294967289\" is outside -10000 to 10000"},
            {"a far start",
             "<PuzzleConfig>" + piece +
                 "<Piece image=\"images/puzzle/piece_0_0.png\" pos=\"10001 6\" right_pos=\"7 8\"/></PuzzleConfig>",
             6, 2, 0, "its pos \"10001\""},
        };
        for (const Case& c : cases) {
            const std::string path = WriteLevel(f, "faulty.xml", "<Root_Element>" + c.config + "</Root_Element>");
            PuzzleSet set(*f.app, path);
            EXPECT_EQ(set.GetDeviation(), c.deviation) << c.what;
            ASSERT_EQ(set.GetPieces().size(), c.pieces) << c.what;
            EXPECT_EQ(set.GetProblems().size(), c.problems) << c.what;
            EXPECT_EQ(set.GetRefusal().find(c.refusal), 0u) << c.what << ": " << set.GetRefusal();
            EXPECT_EQ(set.GetRefusal().empty(), *c.refusal == '\0') << c.what;
            EXPECT_EQ(set.GetPieces()[0]->GetSnapDistance(), c.deviation) << c.what;
            // Put down where it lies, 2.8 pixels from its place: it snaps
            // unless the deviation is smaller (a level read with deviation 0
            // can still be won).
            PuzzlePiece* first = set.GetPieces()[0].get();
            set.StartDrag(first, 0, 0);
            set.Drop();
            EXPECT_EQ(first->IsPlaced(), c.deviation > 3) << c.what;
            EXPECT_TRUE(set.IsComplete() == (c.deviation > 3 && c.pieces == 1)) << c.what;
        }
        // Positions that are not exactly two numbers are (0, 0).
        const std::string path = WriteLevel(
            f, "positions.xml",
            "<Root_Element><PuzzleConfig>"
            "<Piece image=\"images/puzzle/piece_0_0.png\" pos=\"5 6 7\" right_pos=\"8\"/>"
            "<Piece image=\"images/puzzle/piece_0_0.png\" pos=\"  5   6 \" right_pos=\"-8 9\"/>"
            "</PuzzleConfig></Root_Element>");
        PuzzleSet set(*f.app, path);
        ASSERT_EQ(set.GetPieces().size(), 2u);
        const PuzzlePiece& odd = *set.GetPieces()[0];
        const PuzzlePiece& even = *set.GetPieces()[1];
        EXPECT_EQ(std::vector<float>({odd.GetX(), odd.GetY(), odd.GetRightX(), odd.GetRightY()}),
                  std::vector<float>({0, 0, 0, 0}));
        EXPECT_EQ(std::vector<float>({even.GetX(), even.GetY(), even.GetRightX(), even.GetRightY()}),
                  std::vector<float>({5, 6, -8, 9}));
    });
    run.Finish();
    ASSERT_TRUE(run.Run());
}

// Each number the board reads from its level has its range: at its ends the
// number is taken, past them the board refuses the level, naming the number.
// A refused level says so at its first update, and its OK leads to the map.
// The pieces' numbers: FaultyPuzzleSettingsAreReportedAndPlayable.
TEST(PuzzleBoardTest, NumbersOutOfTheirRangeRefuseTheLevel)
{
    const std::string edges =
        "<Root_Element find_image_text_id=\"100000\"><BackgroundObjects>"
        "<BackgroundObject name=\"images/puzzle/piece_0_0.png\" pos=\"10000 -10000\" blur=\"100\"/>"
        "</BackgroundObjects><HelpDialogs><Dialog text=\"0\" linkTo=\"-10000 10000\" start_time=\"100000\">"
        "<BackgroundObject name=\"IMAGE_CELL_BLUE\" pos=\"-10000 0\"/></Dialog></HelpDialogs>"
        "<PuzzleConfig deviation=\"10000\"><Piece image=\"images/puzzle/piece_0_0.png\" pos=\"-10000 10000\" "
        "right_pos=\"10000 -10000\"/></PuzzleConfig></Root_Element>";
    const struct {
        const char* attribute;
        const char* value;
    } cases[] = {
        {"find_image_text_id", "100001"}, {"pos", "10001 0"},      {"blur", "-1"},
        {"text", "-3"},                   {"linkTo", "0 -10001"},  {"start_time", "1e9"},
        {"deviation", "10001"},           {"right_pos", "0 99999999999"},
    };
    std::string refused;
    PuzzleRun run([&](GameFixture& f) {
        refused = WriteLevel(f, "refused.xml", VornTest::WithAttribute(edges, "start_time", "-1"));
        return WriteLevel(f, "edges.xml", edges);
    });
    run.WhenBoardUp([&] {
        GameFixture& f = run.f;
        CPuzzleBoard* fine = run.Board();
        EXPECT_EQ(fine->GetRefusal(), "");
        EXPECT_EQ(fine->GetPieces().GetDeviation(), 10000);
        EXPECT_EQ(fine->GetPieces().GetPieces()[0]->GetRightX(), 10000);
        EXPECT_EQ(BoardState(*fine).backgroundObjects[0].x, 10000);
        EXPECT_EQ(BoardState(*fine).backgroundObjects[0].blur, 100);
        EXPECT_EQ(BoardState(*fine).helpDialogs.front().anchorY, 10000);
        EXPECT_EQ(BoardState(*fine).helpDialogs.front().startTime, 100000);
        for (const auto& c : cases) {
            const std::string path = WriteLevel(f, "hostile.xml", VornTest::WithAttribute(edges, c.attribute, c.value));
            CPuzzleBoard board(*f.app, path);
            EXPECT_EQ(board.GetRefusal().find(std::string("its ") + c.attribute + " \""), 0u)
                << c.attribute << ": " << board.GetRefusal();
        }
        f.app->StartLevel(refused, true);
    });
    // Refused: not won, nothing of it stored.
    run.f.Then(
        [&] {
            CPuzzleBoard* board = run.Board();
            EXPECT_EQ(board->GetRefusal(), "its start_time \"-1\" is outside 0 to 100000");
            EXPECT_EQ(board->GetState(), CPuzzleBoard::StateRefused);
            auto* lose = dynamic_cast<OkMessageDialog*>(run.f.app->FindDialog(DialogIdLose));
            ASSERT_NE(lose, nullptr);
            EXPECT_EQ(lose->GetMessage(), run.f.app->GetText(1080));
            lose->KeyPressed(' ');
        },
        [&] {
            return run.f.Settled() && run.Board() != nullptr && run.Board()->GetLevelPath() == refused &&
                   run.f.app->FindDialog(DialogIdLose) != nullptr;
        });
    run.f.Then(
        [&] {
            EXPECT_EQ(run.f.app->GetBoard(), nullptr);
            EXPECT_TRUE(PuzzleRun::StoredRank(refused).empty());
        },
        [&] { return run.f.Settled() && run.f.app->mScreenState == ScreenStateSelectLevel; });
    run.Finish();
    ASSERT_TRUE(run.Run());
}

TEST(PuzzleBoardTest, TheWinStoresGoldOrTheChainsMedalUnderItsFirstLevel)
{
    PuzzleRun run;
    run.WhenBoardUp([&] {
        GameFixture& f = run.f;
        struct Case {
            const char* what;
            const char* level;
            const char* returnLevel;  // null: none
            std::u16string medal;
            std::u16string ownRank;
            std::u16string returnRank;
        } cases[] = {
            {"a level of its own", "own.xml", nullptr, u"", u"gold", u""},
            {"a chain without a medal", "chained_a.xml", "first_a.xml", u"", u"", u""},
            {"a chain with silver", "chained_b.xml", "first_b.xml", u"silver", u"", u"silver"},
        };
        for (const Case& c : cases) {
            const std::string path = WriteLevel(f, c.level, "<Root_Element><PuzzleConfig/></Root_Element>");
            CPuzzleBoard board(*f.app, path);
            if (c.returnLevel != nullptr) {
                board.MarkHasReturnLevel();
                board.SetReturnLevel(c.returnLevel);
                board.SetCarryOverMessage(0, 0, c.medal);
            }
            board.CheckLevelEnd();
            EXPECT_TRUE(board.IsLevelWon()) << c.what;
            EXPECT_EQ(PuzzleRun::StoredRank(path), c.ownRank) << c.what;
            if (c.returnLevel != nullptr) {
                EXPECT_EQ(PuzzleRun::StoredRank(c.returnLevel), c.returnRank) << c.what;
            }
        }
    });
    run.Finish();
    ASSERT_TRUE(run.Run());
}

}  // namespace
