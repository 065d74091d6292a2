// Puzzle pieces on their own: the pick by the picture's alpha, the snap
// distance and pieces that show nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/boards/PuzzlePiece.h"
#include "graphics/MemoryImage.h"

namespace {

using Vorn::MemoryImage;
using Vorn::PuzzlePiece;

// A 10x8 picture, opaque except its top-left pixel and the column x == 5.
std::unique_ptr<MemoryImage> NotchedImage()
{
    auto image = std::make_unique<MemoryImage>();
    image->CreateEmpty(10, 8);
    std::uint32_t* pixels = image->GetPixels();
    for (int y = 0; y < 8; ++y) {
        // Alpha sits in the top byte: the column x == 5 and pixel (0,0) get 0 and every other
        // pixel gets 1, so even the lowest nonzero alpha counts as opaque for hit tests.
        for (int x = 0; x < 10; ++x)
            pixels[y * 10 + x] = (x == 5 || (x == 0 && y == 0)) ? 0x00FF0000u : 0x01FF0000u;
    }
    return image;
}

TEST(PuzzlePieceTest, AClickTakesThePieceOnlyOnItsOpaquePixelsInsideItsRectangle)
{
    const auto image = NotchedImage();
    // Placed at (100,50), the piece covers [100,110) by [50,58), and a point maps to pixel column
    // floor(x - 100), so 105.9 lands in the transparent column 5 and 109.9 in the opaque column 9.
    const PuzzlePiece piece(image.get(), 100, 50, 0, 0);
    struct Case {
        const char* what;
        float x, y;
        bool hit;
    } cases[] = {
        {"the middle", 103.5f, 54, true},
        {"the left edge, opaque", 100, 53, true},
        {"the top edge, opaque", 102, 50, true},
        {"the top-left corner, transparent", 100, 50, false},
        {"a transparent column", 105.9f, 54, false},
        {"the last column", 109.9f, 57.9f, true},
        {"the right edge", 110, 54, false},
        {"the bottom edge", 104, 58, false},
        {"left of it", 99.9f, 54, false},
        {"below it", 104, 58.1f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(piece.HitTest(c.x, c.y), c.hit) << c.what;
}

TEST(PuzzlePieceTest, APutDownPieceSnapsOnlyNearerThanTheSnapDistance)
{
    const auto image = NotchedImage();
    struct Case {
        const char* what;
        int distance;
        float dx, dy;
        bool snaps;
    } cases[] = {
        {"exactly the distance away", 6, 6, 0, false},
        {"half a pixel nearer", 6, 5.5f, 0, true},
        {"diagonal 3-4-5 at distance 5", 5, 3, 4, false},
        {"diagonal 3-4-5 at distance 6", 6, -3, -4, true},
        {"on its place from the start", 6, 0, 0, true},
        {"on its place, distance 0", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The piece starts dx,dy from its place (200,300), and snapping needs the offset to be
        // strictly below the snap distance. The 3-4-5 offset is 5 away, so a snap distance of 5
        // fails and 6 snaps. A snap distance of 0 never snaps, even with no offset.
        PuzzlePiece piece(image.get(), 200 + c.dx, 300 + c.dy, 200, 300);
        piece.SetSnapDistance(c.distance);
        piece.TrySnap();
        EXPECT_EQ(piece.IsPlaced(), c.snaps) << c.what;
        // A piece that does not snap keeps its position.
        EXPECT_EQ(piece.GetX(), c.snaps ? 200 : 200 + c.dx) << c.what;
        EXPECT_EQ(piece.GetY(), c.snaps ? 300 : 300 + c.dy) << c.what;
    }
}

TEST(PuzzlePieceTest, APieceWithoutPixelsIsNeverHit)
{
    auto clear = std::make_unique<MemoryImage>();
    clear->CreateEmpty(6, 6);
    // 36 is 6 x 6, and every pixel gets alpha 0.
    std::fill(clear->GetPixels(), clear->GetPixels() + 36, 0x00FFFFFFu);
    // Never sized, unlike clear; together with clear and a null image, this gives three ways to
    // have no pixels.
    auto empty = std::make_unique<MemoryImage>();
    const PuzzlePiece transparent(clear.get(), 0, 0, 0, 0);
    const PuzzlePiece none(nullptr, 0, 0, 0, 0);
    const PuzzlePiece sizeless(empty.get(), 0, 0, 0, 0);
    for (const PuzzlePiece* piece : {&transparent, &none, &sizeless}) {
        EXPECT_FALSE(piece->HasPixels());
        // 6.0 is just outside the 6x6 rectangle, and the rest are inside.
        for (float at : {0.0f, 0.5f, 3.0f, 5.9f, 6.0f})
            EXPECT_FALSE(piece->HitTest(at, at)) << at;
    }
    const auto image = NotchedImage();
    EXPECT_TRUE(PuzzlePiece(image.get(), 0, 0, 0, 0).HasPixels());
}

}  // namespace
