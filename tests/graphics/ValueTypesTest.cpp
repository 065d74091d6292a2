/*
 * Checks the small value types and base-class defaults of the graphics layer against fixed
 * expected values. Color packs alpha, red, green and blue from the high byte to the low one. Rect
 * and DoubleRect intersections and containment are tabulated, including edges that pass the int
 * range. Matrix3x3 builders and LazyTransform2D are checked for the order in which they combine,
 * and ImageAnim::Compute for its frame and delay tables. The base Image and Font are checked for
 * what they derive from a few overridden members, and each test builds its own objects, so none
 * depends on another.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "graphics/LazyTransform2D.h"
#include "graphics/Matrix3x3.h"
#include "graphics/Rect.h"

using namespace Vorn;

TEST(ColorTest, PackedForms)
{
    EXPECT_EQ(Color(), Color(0, 0, 0, 255));
    EXPECT_EQ(Color::FromPacked(0x00FF0000u), Color(255, 0, 0, 255));  // alpha byte 0 reads as opaque
    EXPECT_EQ(Color::FromPacked(0x80FF0000u), Color(255, 0, 0, 128));
    // Packed order from the high byte is alpha, red, green, blue: 0x01020304 is alpha 1, red 2,
    // green 3, blue 4.
    EXPECT_EQ(Color::FromPacked(0x01020304u), Color(2, 3, 4, 1));
    EXPECT_EQ(Color(255, 0, 0, 255).ToPacked(), 0xFFFF0000u);
    EXPECT_EQ(Color(1, 2, 3, 4).ToPacked(), 0x04010203u);
    EXPECT_EQ(Color::CopyOpaque(Color(9, 8, 7, 6)), Color(9, 8, 7, 255));
    EXPECT_TRUE(Color::White.EqualsWhite());
    EXPECT_FALSE(Color(255, 255, 255, 254).EqualsWhite());
    EXPECT_TRUE(Color(1, 2, 3, 4).NotEqual(Color(1, 2, 3, 5)));
    EXPECT_FALSE(Color(1, 2, 3, 4).NotEqual(Color(1, 2, 3, 4)));
}

TEST(RectTest, IntersectionTable)
{
    struct Case {
        Rect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},  // touching edge: zero width, position kept
        {{0, 0, 10, 10}, {11, 0, 5, 5}, {0, 0, 0, 0}},   // apart
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {{-5, -5, 10, 10}, {0, 0, 10, 10}, {0, 0, 5, 5}},
        {{0, 0, 10, 10}, {0, 12, 3, 3}, {0, 0, 0, 0}},
        // Edges past the int range neither wrap into an overlap nor out of one.
        {{INT_MAX - 5, 0, INT_MAX, 10}, {0, 0, 10, 10}, {0, 0, 0, 0}},
        {{INT_MAX - 5, 0, INT_MAX, 10}, {INT_MAX - 10, 2, 8, 3}, {INT_MAX - 5, 2, 3, 3}},
        {{10, 0, INT_MAX, 10}, {20, 1, 5, 5}, {20, 1, 5, 5}},
    };
    // Each case is checked both ways round, so the result must not depend on argument order.
    for (const auto& c : cases) {
        EXPECT_EQ(Rect::Intersection(c.a, c.b), c.expected);
        EXPECT_EQ(Rect::Intersection(c.b, c.a), c.expected);
    }
    // DoubleRect keeps fractions: (0, 0, 1.5, 1.5) and (1, 1, 2, 2) share (1, 1, 0.5, 0.5);
    // rectangles apart give DoubleRect().
    EXPECT_EQ(DoubleRect::Intersection({0, 0, 1.5, 1.5}, {1, 1, 2, 2}), DoubleRect(1, 1, 0.5, 0.5));
    EXPECT_EQ(DoubleRect::Intersection({0, 0, 1, 1}, {2, 0, 1, 1}), DoubleRect());
    EXPECT_TRUE(Rect(0, 0, 4, 4).Contains(3, 3));
    // Contains is half-open: x = 4 is outside a rectangle of width 4.
    EXPECT_FALSE(Rect(0, 0, 4, 4).Contains(4, 0));

    const Rect wide(INT_MAX - 10, 0, 10, 10);
    EXPECT_TRUE(wide.Contains(INT_MAX - 1, 9));
    EXPECT_TRUE(Rect(10, 0, INT_MAX, 1).Contains(INT_MAX, 0));  // its right edge wraps in 32 bits
    EXPECT_TRUE(wide.Contains(Rect(INT_MAX - 4, 1, 4, 2)));
    EXPECT_FALSE(wide.Contains(Rect(INT_MAX - 4, 1, INT_MAX, 2)));  // its right edge wraps in 32 bits
    // A rectangle of negative width is not contained even though its corner is.
    EXPECT_FALSE(Rect(0, 0, 4, 4).Contains(Rect(1, 1, -1, 2)));
}

TEST(MatrixTest, BuildersApplyAfterWhatIsThere)
{
    const float halfPi = 3.14159265f / 2;
    Matrix3x3 m;
    // A positive quarter turn sends (1, 0) to (0, -1).
    m.Rotate(halfPi);
    FloatPoint p = m.TransformPoint({1, 0});
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, -1, 1e-6);

    Matrix3x3 t;
    // The origin is moved to (5, 0) and then turned to (0, -5), so each builder acts after what
    // the matrix already holds.
    t.Translate(5, 0);
    t.Rotate(halfPi);
    p = t.TransformPoint({0, 0});
    EXPECT_NEAR(p.x, 0, 1e-5);
    EXPECT_NEAR(p.y, -5, 1e-5);

    Matrix3x3 s;
    // (1, 1) scaled by (2, 3) is (2, 3), then moved by (1, 1) to (3, 4).
    s.Scale(2, 3);
    s.Translate(1, 1);
    p = s.TransformPoint({1, 1});
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, 4);

    // Multiply puts the other matrix on the left.
    Matrix3x3 a, b, r;
    a.Translate(1, 2);
    b.Scale(10, 10);
    // r translates by (1, 2) then scales by 10, so the origin lands at (10, 20).
    a.Multiply(b, r);
    p = r.TransformPoint({0, 0});
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.y, 20);
    // z = 2 scales the translation too: (0, 0, 2) becomes (2, 4, 2), then (20, 40, 2).
    Vector3 v = r.TransformVector({0, 0, 2});
    EXPECT_FLOAT_EQ(v.x, 20);
    EXPECT_FLOAT_EQ(v.z, 2);
}

TEST(LazyTransformTest, PlainUntilMixed)
{
    LazyTransform2D t;
    // A single horizontal flip is kept as scaleX = -1 without the matrix.
    t.Scale(-1, 1);
    EXPECT_FALSE(t.complex);
    EXPECT_FLOAT_EQ(t.scaleX, -1);
    t.Scale(-1, 1);  // a second flip goes to the matrix
    EXPECT_TRUE(t.complex);

    LazyTransform2D v;
    // A vertical flip alone already needs the matrix.
    v.Scale(1, -1);
    EXPECT_TRUE(v.complex);

    LazyTransform2D plain;
    // A plain scale stays simple, and GetMatrix still builds the matching diagonal.
    plain.Scale(2, 3);
    EXPECT_FALSE(plain.complex);
    const Matrix3x3& pm = plain.GetMatrix();
    EXPECT_FLOAT_EQ(pm.m[0][0], 2);
    EXPECT_FLOAT_EQ(pm.m[1][1], 3);

    // Rotation then scale: complex, equal to Scale x Rotate.
    const float a = 0.7f;
    LazyTransform2D rs;
    // A rotation alone stays simple; scaling after it switches to the matrix, which must equal
    // Rotate then Scale on a Matrix3x3.
    rs.RotateRadians(a);
    EXPECT_FALSE(rs.complex);
    rs.Scale(2, 2);
    EXPECT_TRUE(rs.complex);
    Matrix3x3 expected;
    expected.Rotate(a);
    expected.Scale(2, 2);
    const Matrix3x3& got = rs.GetMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(got.m[r][c], expected.m[r][c]);

    LazyTransform2D deg;
    // 90 degrees acts as the quarter turn in radians: (1, 0) goes to y = -1.
    deg.RotateDegrees(90);
    FloatPoint p = deg.GetMatrix().TransformPoint({1, 0});
    EXPECT_NEAR(p.y, -1, 1e-6);
}

TEST(ImageAnimTest, ComputeTable)
{
    ImageAnim pp;
    pp.kind = AnimKind_PingPong;
    pp.frameDelay = 10;
    // Ping-pong over 4 frames plays 0 1 2 3 2 1, six entries; the 50 becomes frame 0's delay, the
    // rest keep frameDelay 10, totalling 100.
    pp.Compute(4, 50, 0);
    EXPECT_EQ(pp.frameMap, (std::vector<int>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(pp.frameCount, 6);
    EXPECT_EQ(pp.perFrameDelay, (std::vector<int>{50, 10, 10, 10, 10, 10}));
    EXPECT_EQ(pp.totalDuration, 50 + 5 * 10);

    ImageAnim once;
    once.kind = AnimKind_Once;
    once.frameDelay = 0;
    once.Compute(1, 0, 0);
    // A frame delay of 0 is raised to 1.
    EXPECT_EQ(once.frameDelay, 1);
    EXPECT_EQ(once.totalDuration, 1);

    ImageAnim loop;
    loop.kind = AnimKind_Loop;
    loop.frameDelay = 3;
    loop.Compute(0, 0, 7);  // count 0 becomes 1; the end delay lands on frame 0
    EXPECT_EQ(loop.frameCount, 1);
    // The total is 7, not 3 + 7.
    EXPECT_EQ(loop.totalDuration, 7);
}

namespace {

// Records the FillRect calls the base class makes.
class RecordingImage : public Image {
public:
    std::vector<Rect> fills;
    // Only FillRect is overridden, so OutlineRect and FillSpans below run the base code and every
    // fill they issue is recorded.
    void FillRect(const Rect& r, const Color&, DrawMode) override { fills.push_back(r); }
};

class WidthFont : public Font {
public:
    // Every character counts 7 pixels, so widths are easy to predict.
    int StringWidth(const std::u16string& s) override { return static_cast<int>(s.size()) * 7; }
    Font* Duplicate() override { return new WidthFont(*this); }
};

}  // namespace

TEST(ImageBaseTest, OutlineAndSpansGoThroughFillRect)
{
    RecordingImage img;
    img.OutlineRect(Rect(10, 10, 0, 0), Color::White, DrawMode::Normal);
    // The outline covers width + 1 by height + 1: rows at y and y + height, sides at x and x +
    // width from y + 1 with height - 1, so a zero-size rectangle gives two 1 x 1 fills and two of
    // height -1.
    EXPECT_EQ(img.fills, (std::vector<Rect>{{10, 10, 1, 1}, {10, 10, 1, 1}, {10, 11, 1, -1}, {10, 11, 1, -1}}));

    img.fills.clear();
    img.OutlineRect(Rect(2, 3, 4, 5), Color::White, DrawMode::Normal);
    EXPECT_EQ(img.fills, (std::vector<Rect>{{2, 3, 5, 1}, {2, 8, 5, 1}, {2, 4, 1, 4}, {6, 4, 1, 4}}));

    img.fills.clear();
    Span spans[] = {{4, 1, 3}, {5, 2, 6}};
    // A span {4, 1, 3} becomes the row (1, 4, 3, 1): its fields read as y, x and width.
    img.FillSpans(spans, 2, Color::White, DrawMode::Normal);
    EXPECT_EQ(img.fills, (std::vector<Rect>{{1, 4, 3, 1}, {2, 5, 6, 1}}));
    // The base FillPolygon draws nothing and returns false.
    EXPECT_FALSE(img.FillPolygon(nullptr, 0, Rect(), Color::White, DrawMode::Normal, 0, 0));
}

TEST(ImageBaseTest, CopyKeepsLayoutNotPath)
{
    Image a;
    a.mWidth = 40;
    a.mHeight = 20;
    a.mNumCols = 4;
    a.mNumRows = 2;
    a.mPath = "images/fish.png";
    a.mDrawnFrom = true;
    a.mAnim = std::make_unique<ImageAnim>();
    a.mAnim->frameCount = 8;
    // A copy keeps the size, the 4 x 2 frame grid (frames 10 x 10) and a separate copy of the
    // animation, but clears the path and the drawn-from flag.
    Image b(a);
    EXPECT_EQ(b.GetWidth(), 40);
    EXPECT_EQ(b.GetFrameWidth(), 10);
    EXPECT_EQ(b.GetFrameHeight(), 10);
    EXPECT_TRUE(b.mPath.empty());
    EXPECT_FALSE(b.mDrawnFrom);
    ASSERT_NE(b.mAnim, nullptr);
    EXPECT_NE(b.mAnim.get(), a.mAnim.get());
    EXPECT_EQ(b.mAnim->frameCount, 8);

    Image c;
    c.CopyFrameLayout(a);
    EXPECT_EQ(c.mNumCols, 4);
    ASSERT_NE(c.mAnim, nullptr);
    // Copying layout from an image without animation drops c's animation.
    c.CopyFrameLayout(Image());
    EXPECT_EQ(c.mAnim, nullptr);
    EXPECT_EQ(Image::Empty().GetWidth(), 0);
}

TEST(FontBaseTest, MetricsAndWidths)
{
    WidthFont f;
    f.ascent = 20;
    f.height = 26;
    f.lineSpacingOffset = 4;
    // Descent is height - ascent, 6; line spacing is height + lineSpacingOffset, 30.
    EXPECT_EQ(f.GetDescent(), 6);
    EXPECT_EQ(f.GetLineSpacing(), 30);
    // CharWidth goes through StringWidth of one character, 7.
    EXPECT_EQ(f.CharWidth(u'a'), 7);
    // Here the kerned width does not depend on the following character.
    EXPECT_EQ(f.CharWidthKerned(u'a', u'W'), f.CharWidthKerned(u'a', u'i'));
    std::unique_ptr<Font> copy(f.Duplicate());
    EXPECT_EQ(copy->GetLineSpacing(), 30);
}
