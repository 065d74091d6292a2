// A board's background pictures as the base board draws them around the
// slide of its parts: a blur of 0 is the picture itself, drawn once however
// far the parts have slid, and in place a blurred copy is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "util/StringUtils.h"
#include "game/services/GameMath.h"
#include "game/boards/CSimpleBoard.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/MatchTestSupport.h"

namespace {

using namespace Vorn;
using namespace VornTest;
namespace fs = std::filesystem;

// What the base board draws of its background at slide distance d, on a
// clear canvas of the window's size.
void PaintBackdropAt(CBaseBoard& board, float d, MemoryImage& canvas)
{
    board.SetBounds(0, 0, 1024, 768);
    BoardState(board).slideDistance = d;
    canvas.CreateEmpty(1024, 768);
    Graphics g(&canvas);
    board.CBaseBoard::Paint(g);
}

// An 8x8 picture of one colour.
void FillPicture(MemoryImage& picture, std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    picture.CreateEmpty(8, 8);
    FillImage(&picture, alpha, red, green, blue);
}

// The board's one background object: these pictures at (10, 20).
void OneBackdropObject(CBaseBoard& board, Image* image, Image* blurred)
{
    BackdropItem item;
    item.image = image;
    item.blurredImage = blurred;
    item.x = 10;
    item.y = 20;
    BoardState(board).backgroundObjects = {item};
}

// Runs body on the board of a plain level in a running game.
void WithPlainBoard(const std::function<void(CSimpleBoard&)>& body)
{
    MatchFixture m("");
    m.f.Then([&] {
        CSimpleBoard board(*m.f.app, m.WriteLevel("plain.xml", MatchLevelText("", "")));
        body(board);
        m.f.app->Shutdown();
    });
    EXPECT_TRUE(m.Run());
}

bool SamePixels(MemoryImage& a, MemoryImage& b)
{
    const size_t count = static_cast<size_t>(a.GetWidth()) * static_cast<size_t>(a.GetHeight());
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::equal(a.GetPixels(), a.GetPixels() + count, b.GetPixels());
}

TEST(BoardBackdropTest, ABlurOfZeroIsThePictureItselfAndLeavesNoCacheFile)
{
    MatchFixture m("");
    m.f.Then([&] {
        const fs::path folder = fs::path(AppDataFolder()) / "cached";
        // Radii count in whole pixels.
        for (const char* blur : {"0", "0.75"}) {
            SCOPED_TRACE(blur);
            fs::remove_all(folder);
            const std::string path = m.WriteLevel(
                "still.xml", MatchLevelText("", std::string("<BackgroundObjects><BackgroundObject "
                                                            "name=\"images/backgrounds/rock_left.png\" blur=\"") +
                                                    blur + "\"/></BackgroundObjects>"));
            CSimpleBoard board(*m.f.app, path);
            ASSERT_EQ(BoardState(board).backgroundObjects.size(), 1u);
            const BackdropItem& rock = BoardState(board).backgroundObjects[0];
            ASSERT_NE(rock.image, nullptr);
            EXPECT_EQ(rock.blurredImage, rock.image);
            EXPECT_FALSE(fs::exists(folder));
        }
        m.f.app->Shutdown();
    });
    EXPECT_TRUE(m.Run());
}

TEST(BoardBackdropTest, APictureThatIsItsOwnBlurredCopyIsDrawnOnceWhereverTheSlideStands)
{
    WithPlainBoard([](CSimpleBoard& board) {
        // Half clear, so that a second draw over the first would show.
        MemoryImage picture;
        FillPicture(picture, 128, 255, 40, 0);
        OneBackdropObject(board, &picture, &picture);
        for (const float d : {0.0f, 1.0f, 512.0f, 1024.0f}) {
            SCOPED_TRACE(d);
            MemoryImage drawn;
            PaintBackdropAt(board, d, drawn);
            // The picture once, over the black a slide leaves.
            MemoryImage once;
            once.CreateEmpty(1024, 768);
            Graphics g(&once);
            if (d != 0) {
                g.SetColor(Color(0, 0, 0));
                g.FillRect(0, 0, 1024, 768);
            }
            g.DrawImageStretched(&picture, 10, 20, 8, 8);
            EXPECT_TRUE(SamePixels(drawn, once));
        }
    });
}

TEST(BoardBackdropTest, InPlaceTheBlurredCopyIsWhole)
{
    WithPlainBoard([](CSimpleBoard& board) {
        MemoryImage sharp;
        FillPicture(sharp, 255, 0, 0, 255);
        MemoryImage blurred;
        FillPicture(blurred, 255, 255, 0, 0);
        OneBackdropObject(board, &sharp, &blurred);
        MemoryImage drawn;
        // The last step of a slide in, then the parts in place: the copy
        // drawn whole, not a shade clear over what was there before.
        PaintBackdropAt(board, 0.5f, drawn);
        EXPECT_EQ(BoardState(board).backgroundObjects[0].alpha, 254);
        PaintBackdropAt(board, 0, drawn);
        EXPECT_EQ(BoardState(board).backgroundObjects[0].alpha, 255);
    });
}

}  // namespace
