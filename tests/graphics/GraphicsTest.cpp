// The drawing context: state stack, clipping and translation, shapes, every
// image draw form and the nine-piece frame. Image draws are checked against
// the destination primitive called directly with the geometry the context
// must hand over, so the blits' own arithmetic is not restated here.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/LazyTransform2D.h"
#include "graphics/MemoryImage.h"
#include "raster/TriangleRasterTable.h"
#include "tests/graphics/BlitReference.h"

namespace Vorn {

namespace {

// Reads the pixel array row-major: in a 40-wide image, (2, 8) is element 8 * 40 + 2 = 322. No
// bounds check is made, so callers keep x and y inside the image.
std::uint32_t PixelAt(MemoryImage& img, int x, int y)
{
    return img.GetPixels()[y * img.mWidth + x];
}

using TestRef::PixelsOf;

// Opaque, every pixel different: a misplaced source pixel shows.
void MakeSource(MemoryImage& img, int w, int h)
{
    // Red is x * 20 + 10 and green is y * 20 + 10, so for the 6 x 5 source the largest values are
    // 110 and 90 and each stays within its byte. Pixel (2, 1), for example, gets red 50 and green
    // 30.
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<std::size_t>(y * w + x)] = 0xFF000000u | std::uint32_t(x * 20 + 10) << 16 |
                                                      std::uint32_t(y * 20 + 10) << 8 | 0x80u;
    img.SetPixels(px.data(), w, h, true);
}

void MakeBlank(MemoryImage& img, int w, int h, std::uint32_t fill = 0)
{
    // The default fill of 0 matches the default of Touched. Tests also call this to clear the
    // destination between checks; that clears pixels only, and the recorded call log is left as it
    // was.
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w * h), fill);
    img.SetPixels(px.data(), w, h, true);
}

// Bounding box of the pixels that differ from the fill; width 0 when none.
Rect Touched(MemoryImage& img, std::uint32_t fill = 0)
{
    // The box starts inverted, with x0 and y0 at the far edge and x1 and y1 at -1, so the first
    // differing pixel sets all four; if no pixel differs, x1 stays -1.
    int x0 = img.mWidth, y0 = img.mHeight, x1 = -1, y1 = -1;
    for (int y = 0; y < img.mHeight; ++y)
        for (int x = 0; x < img.mWidth; ++x)
            if (PixelAt(img, x, y) != fill) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // Bounds are inclusive, so pixels found from x 2 to x 11 give a width of 11 - 2 + 1 = 10.
    return x1 < 0 ? Rect() : Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// One source pixel as the plain blit leaves it on a blank destination.
std::uint32_t BlitOne(MemoryImage& source, int x, int y)
{
    // Gives the value one source pixel takes through a white, Normal blit onto a zero pixel.
    // Expected colours can then be compared without restating the blit's blending arithmetic.
    MemoryImage one;
    MakeBlank(one, 1, 1);
    one.Blit(&source, 0, 0, Rect(x, y, 1, 1), Color::White, DrawMode::Normal);
    return PixelAt(one, 0, 0);
}

// Records what reaches the destination, then draws it as a software image would.
class RecordingImage : public MemoryImage {
public:
    // One record per primitive reaching the destination. Fields an operation does not use keep
    // their defaults, and op holds the name that Named filters on.
    struct Call {
        std::string op;
        Rect rect;     // destination rectangle (fills, stretches) or position with the source size
        Rect src;      // source rectangle of blits
        Rect clip;     // clip given to the self-clipping blits
        Color color;
        DrawMode mode = DrawMode::Normal;
        float fx = 0, fy = 0;  // float positions
        bool flag = false;     // fast or bilinear
    };
    std::vector<Call> calls;
    int depth = 0;  // calls made by the forwarded primitives themselves are not recorded

    // Raises depth for the lifetime of the guard and lowers it in the destructor. Any primitive
    // the base implementation reaches through these overrides still draws but is not logged.
    struct Nested {
        int& d;
        explicit Nested(int& depth_) : d(depth_) { ++d; }
        ~Nested() { --d; }
    };
    // Only calls made at depth 0 are kept, which means only the calls coming straight from the
    // drawing context.
    void Record(const Call& c)
    {
        if (depth == 0)
            calls.push_back(c);
    }

    void FillRect(const Rect& r, const Color& c, DrawMode m) override
    {
        // Recording happens before the guard is made, so the outer call is logged at depth 0 while
        // the nested work is not.
        Record({"FillRect", r, {}, {}, c, m});
        Nested n(depth);
        MemoryImage::FillRect(r, c, m);
    }
    void OutlineRect(const Rect& r, const Color& c, DrawMode m) override
    {
        Record({"OutlineRect", r, {}, {}, c, m});
        Nested n(depth);
        MemoryImage::OutlineRect(r, c, m);
    }
    void DrawLine(double x1, double y1, double x2, double y2, const Color& c, DrawMode m) override
    {
        // The four rect fields hold the truncated end points x1, y1, x2, y2, not a position and a
        // size.
        Record({"DrawLine", Rect(int(x1), int(y1), int(x2), int(y2)), {}, {}, c, m});
        Nested n(depth);
        MemoryImage::DrawLine(x1, y1, x2, y2, c, m);
    }
    void Blit(Image* s, int x, int y, const Rect& sr, const Color& c, DrawMode m) override
    {
        // Recorded as the destination position together with the source rectangle's size, which is
        // the area the blit covers.
        Record({"Blit", Rect(x, y, sr.width, sr.height), sr, {}, c, m});
        Nested n(depth);
        MemoryImage::Blit(s, x, y, sr, c, m);
    }
    // Only records and never draws, so mirrored draws leave the pixels untouched and are checked
    // through the log alone.
    void BlitMirrored(Image*, int x, int y, const Rect& sr, const Color& c, DrawMode m) override
    {
        Record({"BlitMirrored", Rect(x, y, sr.width, sr.height), sr, {}, c, m});
    }
    void BlitFloat(Image* s, float x, float y, const Rect& sr, const Rect& clip, const Color& c, DrawMode m) override
    {
        // The rect field stays empty; the float position goes into fx and fy.
        Record({"BlitFloat", {}, sr, clip, c, m, x, y});
        Nested n(depth);
        MemoryImage::BlitFloat(s, x, y, sr, clip, c, m);
    }
    void BlitRotated(Image* s, float x, float y, const Rect& sr, const Rect& clip, const Color& c, DrawMode m,
                     double angle, float cx, float cy) override
    {
        // The rotation centre is truncated into rect.x and rect.y and the float position goes into
        // fx and fy. The angle is not recorded.
        Record({"BlitRotated", Rect(int(cx), int(cy), 0, 0), sr, clip, c, m, x, y});
        Nested n(depth);
        MemoryImage::BlitRotated(s, x, y, sr, clip, c, m, angle, cx, cy);
    }
    void BlitStretched(Image* s, const Rect& d, const Rect& sr, const Rect& clip, const Color& c, DrawMode m,
                       bool fast) override
    {
        // The fast flag goes into flag so tests can check that the context passes it on.
        Record({"BlitStretched", d, sr, clip, c, m, 0, 0, fast});
        Nested n(depth);
        MemoryImage::BlitStretched(s, d, sr, clip, c, m, fast);
    }
    // Like BlitMirrored, this only records and leaves the pixels untouched.
    void BlitStretchedMirrored(Image*, const Rect& d, const Rect& sr, const Rect& clip, const Color& c, DrawMode m,
                               bool fast) override
    {
        Record({"BlitStretchedMirrored", d, sr, clip, c, m, 0, 0, fast});
    }
    void BlitTransformed(Image* s, float x, float y, const Matrix3x3& mat, const Rect& clip, const Color& c,
                         DrawMode m, const Rect& sr, bool bilinear) override
    {
        // The matrix is not recorded; only the position, clip, source rectangle and the bilinear
        // choice are.
        Record({"BlitTransformed", {}, sr, clip, c, m, x, y, bilinear});
        Nested n(depth);
        MemoryImage::BlitTransformed(s, x, y, mat, clip, c, m, sr, bilinear);
    }

    // Returns copies of the matching records in the order they were made.
    std::vector<Call> Named(const std::string& op) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.op == op)
                out.push_back(c);
        return out;
    }
};

class GraphicsTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any test's SetUp.
    static void SetUpTestSuite() { InitTriangleRasterTable(); }
    void SetUp() override
    {
        // Each test gets a new fixture, so it starts with an empty call log, a zero-filled 40 x 30
        // destination and the 6 x 5 patterned source.
        MakeBlank(dest, 40, 30);
        MakeSource(src, 6, 5);
    }
    RecordingImage dest;
    MemoryImage src;
};

// ---- State ---------------------------------------------------------------

class NullFont : public Font {
public:
    // Exists only to give distinct font pointers for the font field of the state.
    Font* Duplicate() override { return new NullFont(*this); }
};

// Each numeric field is scaled by k, and each boolean and the draw mode follow the parity of k.
// States built with k 1 and 2 therefore differ in every field, while k 1 and 3 agree on the flags
// and mode but differ in every number.
void SetEveryField(GraphicsState& s, Image* dest, Font* font, int k)
{
    s.destination = dest;
    s.translateX = 1.5f * k;
    s.translateY = 2.5f * k;
    s.scaleX = 3.0f * k;
    s.scaleY = 4.0f * k;
    s.scaleOriginX = 5.0f * k;
    s.scaleOriginY = 6.0f * k;
    s.clip = Rect(k, 2 * k, 3 * k, 4 * k);
    s.color = Color(k, 2 * k, 3 * k, 4 * k);
    s.font = font;
    s.drawMode = k % 2 ? DrawMode::Additive : DrawMode::Normal;
    s.tintImages = k % 2;
    s.fastStretch = k % 2;
    s.taggedText = !(k % 2);
    s.bilinear = k % 2;
    s.destinationIs3D = k % 2;
}

// Graphics objects are passed where a GraphicsState is expected, so only the state fields are
// compared and the saved-state stack is not.
void ExpectSameState(const GraphicsState& a, const GraphicsState& b)
{
    EXPECT_EQ(a.destination, b.destination);
    EXPECT_EQ(a.translateX, b.translateX);
    EXPECT_EQ(a.translateY, b.translateY);
    EXPECT_EQ(a.scaleX, b.scaleX);
    EXPECT_EQ(a.scaleY, b.scaleY);
    EXPECT_EQ(a.scaleOriginX, b.scaleOriginX);
    EXPECT_EQ(a.scaleOriginY, b.scaleOriginY);
    EXPECT_EQ(a.clip, b.clip);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.font, b.font);
    EXPECT_EQ(a.drawMode, b.drawMode);
    EXPECT_EQ(a.tintImages, b.tintImages);
    EXPECT_EQ(a.fastStretch, b.fastStretch);
    EXPECT_EQ(a.taggedText, b.taggedText);
    EXPECT_EQ(a.bilinear, b.bilinear);
    EXPECT_EQ(a.destinationIs3D, b.destinationIs3D);
}

TEST_F(GraphicsTest, DefaultsAndNullDestination)
{
    Graphics g(&dest);
    EXPECT_EQ(g.destination, &dest);
    // The default clip is the whole 40 x 30 destination.
    EXPECT_EQ(g.clip, Rect(0, 0, 40, 30));
    EXPECT_EQ(g.color, Color(0, 0, 0, 255));
    EXPECT_EQ(g.translateX, 0);
    EXPECT_EQ(g.scaleX, 1);
    EXPECT_EQ(g.font, nullptr);
    EXPECT_TRUE(g.taggedText);
    EXPECT_FALSE(g.tintImages || g.fastStretch || g.bilinear || g.destinationIs3D);

    // Without a destination it draws into the empty image: measuring only.
    Graphics m(nullptr);
    // All three draws below have no expectations; the test passes as long as they return.
    EXPECT_EQ(m.destination, &Image::Empty());
    EXPECT_EQ(m.clip, Rect(0, 0, 0, 0));
    m.SetColor(Color(255, 0, 0));
    m.FillRect(0, 0, 10, 10);
    m.DrawImage(&src, 0, 0);
    m.DrawString(u"x", 0, 0);
}

TEST_F(GraphicsTest, ThreeDScreenFlagComesFromTheInstalledTest)
{
    // The installed lambda has no captures, so it reads this static instead. That is why the
    // pointer must live outside the lambda.
    static Image* screen = nullptr;
    screen = &dest;
    Graphics::SetOn3DScreenTest([](Image* img) { return img == screen; });
    Graphics on(&dest);
    Graphics off(&src);
    // The flag is taken when a context is built. on keeps true after the test is removed, and
    // after, built once it is reset to nullptr, gets false. The reset comes before any expectation
    // runs.
    Graphics::SetOn3DScreenTest(nullptr);
    Graphics after(&dest);
    EXPECT_TRUE(on.destinationIs3D);
    EXPECT_FALSE(off.destinationIs3D);
    EXPECT_FALSE(after.destinationIs3D);
}

TEST_F(GraphicsTest, PopRestoresEveryFieldInStackOrder)
{
    NullFont f1, f2, f3;
    MemoryImage other;
    Graphics g(&dest);
    SetEveryField(g, &dest, &f1, 1);
    // These snapshots copy only the state part of the context, to be compared after each pop.
    GraphicsState first = g;
    g.PushState();
    SetEveryField(g, &other, &f2, 2);
    GraphicsState second = g;
    g.PushState();
    SetEveryField(g, &dest, &f3, 3);
    // Two pushes give a stack of two. The third set of fields is live and is never saved.
    EXPECT_EQ(g.SavedStateCount(), 2u);

    g.PopState();
    ExpectSameState(g, second);
    g.PopState();
    ExpectSameState(g, first);
    EXPECT_EQ(g.SavedStateCount(), 0u);

    // Nothing saved: nothing changes.
    g.PopState();
    ExpectSameState(g, first);
}

TEST_F(GraphicsTest, CopiesTakeTheStateButNotTheSavedStates)
{
    NullFont f;
    Graphics g(&dest);
    SetEveryField(g, &dest, &f, 1);
    g.PushState();
    // With k 3 the live translateX is 1.5 * 3 = 4.5, and one state is saved.
    SetEveryField(g, &dest, &f, 3);

    Graphics copy(g);
    ExpectSameState(copy, g);
    // The source context still has one saved state, yet the copy starts with none.
    EXPECT_EQ(copy.SavedStateCount(), 0u);
    std::unique_ptr<Graphics> clone = g.Clone();
    ExpectSameState(*clone, g);
    EXPECT_EQ(clone->SavedStateCount(), 0u);

    // A copy's changes stay in the copy.
    copy.Translate(10, 10);
    // Translating the copy by 10 would make its own value 14.5; the original stays at 4.5.
    EXPECT_EQ(g.translateX, 4.5f);
}

TEST_F(GraphicsTest, ClipRectIsTranslatedAndCut)
{
    Graphics g(&dest);
    // The clip rectangle is given in untranslated coordinates.
    g.Translate(5, 4);
    g.SetClipRect(-10, 0, 30, 10);
    // With translation (5, 4), (-10, 0, 30, 10) becomes (-5, 4, 30, 10). Cut to the destination's
    // left edge at 0, it keeps x 0 .. 24, a width of 25.
    EXPECT_EQ(g.clip, Rect(0, 4, 25, 10));
    g.SetClipRect(30, 20, 50, 50);  // reaches past the destination
    // (35, 24, 50, 50) is cut at the destination's 40 x 30 edge to 5 x 6.
    EXPECT_EQ(g.clip, Rect(35, 24, 5, 6));

    g.SetClipRect(0, 0, 20, 20);
    g.NarrowClipRect(10, 10, 100, 100);
    // (0, 0, 20, 20) becomes the clip (5, 4, 20, 20). The narrowing rect translates to (15, 14,
    // 100, 100), and the overlap of the two is (15, 14, 10, 10).
    EXPECT_EQ(g.clip, Rect(15, 14, 10, 10));
    // Narrowing never widens.
    g.NarrowClipRect(-100, -100, 300, 300);
    EXPECT_EQ(g.clip, Rect(15, 14, 10, 10));

    // A negative size leaves no clip at all, so nothing can be drawn.
    g.SetClipRect(0, 0, -5, 10);
    EXPECT_EQ(g.clip.width, 0);
    g.SetColor(Color(255, 255, 255));
    g.FillRect(0, 0, 40, 30);
    EXPECT_EQ(Touched(dest).width, 0);
}

TEST_F(GraphicsTest, TranslationTruncatesTowardZero)
{
    Graphics g(&dest);
    g.translateX = -0.5f;
    g.translateY = 2.75f;
    // Each expectation here holds whether the translation is added before or after truncating. -1
    // + -0.5 = -1.5 gives -1, and 1 + 2.75 = 3.75 gives 3.
    EXPECT_EQ(g.TranslatedX(0), 0);  // trunc(-0.5)
    EXPECT_EQ(g.TranslatedX(-1), -1);
    EXPECT_EQ(g.TranslatedY(1), 3);
    g.translateX = 3e9f;  // far outside the int range: held, not wrapped
    // A value past the int range comes out as the largest int instead of wrapping.
    EXPECT_EQ(g.TranslatedX(0), 2147483647);
}

// ---- Shapes --------------------------------------------------------------

TEST_F(GraphicsTest, FillRectIsTranslatedAndClipped)
{
    Graphics g(&dest);
    g.SetColor(Color(10, 20, 30));
    g.Translate(2, 3);
    // The narrowed clip covers x 2 .. 11 and y 3 .. 12.
    g.NarrowClipRect(0, 0, 10, 10);  // (2, 3) .. (11, 12)
    // Translated, the fill is (-3, 8, 100, 2). Cut to the clip it becomes (2, 8, 10, 2).
    g.FillRect(-5, 5, 100, 2);
    EXPECT_EQ(Touched(dest), Rect(2, 8, 10, 2));
    // Colour (10, 20, 30) with opaque alpha, stored as alpha, red, green, blue from the high byte
    // down.
    EXPECT_EQ(PixelAt(dest, 2, 8), 0xFF0A141Eu);
    ASSERT_EQ(dest.calls.size(), 1u);
    // The rectangle is clipped by the context before the destination sees it, so the destination
    // gets exactly one call with the cut rectangle.
    EXPECT_EQ(dest.calls[0].rect, Rect(2, 8, 10, 2));
}

TEST_F(GraphicsTest, TransparentOrEmptyFillsDrawNothing)
{
    Graphics g(&dest);
    // A zero-alpha colour must draw nothing in both modes, for fills and for outlines alike.
    for (DrawMode mode : {DrawMode::Normal, DrawMode::Additive}) {
        g.SetDrawMode(mode);
        g.SetColor(Color(255, 255, 255, 0));
        g.FillRect(0, 0, 10, 10);
        g.OutlineRect(0, 0, 10, 10);
    }
    g.SetColor(Color(255, 255, 255));
    // A negative width and a zero height are both dropped before reaching the destination.
    g.FillRect(5, 5, -3, 4);
    g.FillRect(5, 5, 4, 0);
    // None of the calls above reaches the destination.
    EXPECT_TRUE(dest.calls.empty());
    EXPECT_EQ(Touched(dest).width, 0);
}

TEST_F(GraphicsTest, OutlineInsideTheClipCoversTheBorderOfWPlusOneByHPlusOne)
{
    Graphics g(&dest);
    g.SetColor(Color(255, 255, 255));
    g.Translate(1, 2);
    g.OutlineRect(0, 0, 10, 5);
    ASSERT_EQ(dest.Named("OutlineRect").size(), 1u);
    EXPECT_EQ(dest.Named("OutlineRect")[0].rect, Rect(1, 2, 10, 5));
    int count = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Outline (1, 2, 10, 5) covers columns 1 .. 11 and rows 2 .. 7, one more than its size
            // in each direction.
            const bool border = x >= 1 && x <= 11 && y >= 2 && y <= 7 && (x == 1 || x == 11 || y == 2 || y == 7);
            EXPECT_EQ(PixelAt(dest, x, y) != 0, border) << x << "," << y;
            count += border;
        }
    // The top and bottom rows are 11 pixels each. The side columns are 4 pixels each, because the
    // corners are already counted.
    EXPECT_EQ(count, 2 * 11 + 2 * 4);
}

TEST_F(GraphicsTest, OutlinePartlyOutsideTheClipIsFourClippedFills)
{
    Graphics g(&dest);
    g.SetColor(Color(255, 255, 255));
    // The clip ends at x 7, but the outline spans x 2 .. 12, so its right column at 12 is outside.
    g.SetClipRect(0, 0, 8, 30);
    g.OutlineRect(2, 3, 10, 5);
    EXPECT_TRUE(dest.Named("OutlineRect").empty());
    EXPECT_EQ(dest.Named("FillRect").size(), 3u);  // the right edge falls outside
    // What remains is the top row, bottom row and left column within x 2 .. 7 and y 3 .. 8.
    EXPECT_EQ(Touched(dest), Rect(2, 3, 6, 6));
    EXPECT_NE(PixelAt(dest, 7, 3), 0u);
    EXPECT_NE(PixelAt(dest, 2, 5), 0u);
    // The outline's interior stays blank.
    EXPECT_EQ(PixelAt(dest, 5, 5), 0u);
}

TEST_F(GraphicsTest, OutlineWithNegativeSizeDrawsNothing)
{
    // The image's outline of (0, 0, -1, 4) would fill column -1.
    Graphics g(&dest);
    g.SetColor(Color(255, 255, 255));
    g.OutlineRect(0, 0, -1, 4);
    g.OutlineRect(0, 0, 4, -1);
    g.OutlineRect(0, 0, -20, -20);
    EXPECT_TRUE(dest.calls.empty());
}

TEST_F(GraphicsTest, ClipLineCases)
{
    struct Case {
        double x1, y1, x2, y2;
        bool kept;
        double ex1, ey1, ex2, ey2;  // x-ordered, then y-ordered
    };
    // Clip (10, 10, 20, 10): x 10..29, y 10..19.
    const Case cases[] = {
        {12, 12, 20, 15, true, 12, 12, 20, 15},   // inside
        {20, 15, 12, 12, true, 12, 12, 20, 15},   // reversed end points
        {0, 10, 20, 20, true, 10, 15, 18, 19},    // enters left, leaves bottom
        {20, 12, 40, 12, true, 20, 12, 29, 12},   // leaves right
        {0, 12, 5, 18, false, 0, 0, 0, 0},        // wholly left
        {30, 12, 35, 18, false, 0, 0, 0, 0},      // wholly right, starting on the edge
        {12, 0, 20, 5, false, 0, 0, 0, 0},        // wholly above
        {15, 20, 15, 40, false, 0, 0, 0, 0},      // below, vertical
        {15, 0, 15, 40, true, 15, 10, 15, 19},    // vertical through
    };
    Graphics g(&dest);
    g.SetClipRect(10, 10, 20, 10);
    for (const Case& c : cases) {
        // ClipLine rewrites the end points in place, so it works on copies of the case values.
        double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        ASSERT_EQ(g.ClipLine(x1, y1, x2, y2), c.kept) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        if (c.kept) {
            EXPECT_DOUBLE_EQ(x1, c.ex1);
            EXPECT_DOUBLE_EQ(y1, c.ey1);
            EXPECT_DOUBLE_EQ(x2, c.ex2);
            EXPECT_DOUBLE_EQ(y2, c.ey2);
        }
    }
    // An empty clip rejects even a single point lying at its own corner.
    g.SetClipRect(5, 5, 0, 0);
    double x1 = 5, y1 = 5, x2 = 5, y2 = 5;
    EXPECT_FALSE(g.ClipLine(x1, y1, x2, y2));
}

TEST_F(GraphicsTest, DrawLineIsTranslatedAndStaysInsideTheClip)
{
    Graphics g(&dest);
    g.SetColor(Color(255, 255, 255));
    g.Translate(3, 2);
    // The narrowed clip covers x 3 .. 12 and y 2 .. 11.
    g.NarrowClipRect(0, 0, 10, 10);  // (3, 2) .. (12, 11)
    g.DrawLine(-20, 4, 50, 4);
    // y 4 translates to row 6, and the line is cut to the clip's ten columns.
    EXPECT_EQ(Touched(dest), Rect(3, 6, 10, 1));
    MakeBlank(dest, 40, 30);
    g.DrawLine(-30, -28, 60, 62);  // a diagonal through the clip
    const Rect t = Touched(dest);
    EXPECT_GT(t.width, 5);
    EXPECT_TRUE(Rect(3, 2, 10, 10).Contains(t));
    // Translated, this is (-27, 2) .. (-17, 7), wholly left of the clip.
    g.DrawLine(-30, 0, -20, 5);  // outside: no call
    // Only the two lines that reach the clip are logged. The pixel reset on the way does not clear
    // the log.
    EXPECT_EQ(dest.Named("DrawLine").size(), 2u);
}

// ---- Images ----------------------------------------------------------------

// Translation (3, 2) and clip (5, 4, 20, 15) on every form: the context must
// hand the destination exactly what a direct call below is given.
struct DrawCase {
    const char* name;
    // Performs the draw through a context that has the fixture's translation, clip and colour
    // applied.
    std::function<void(Graphics&, Image*)> viaContext;
    // Makes the single destination call that the context is expected to produce, in destination
    // coordinates.
    std::function<void(MemoryImage&, Image*)> direct;
    // Whether the context tints images with its colour. Without tinting, the expected blit uses
    // white.
    bool tint = false;
    DrawMode mode = DrawMode::Normal;
};

// The clip in destination coordinates. The test sets it by subtracting the (3, 2) translation, so
// the context's clip comes out equal to this.
const Rect kClip(5, 4, 20, 15);
// The alpha is below 255, so the tint changes the result visibly.
const Color kTint(200, 100, 50, 160);

TEST_F(GraphicsTest, EveryImageFormDrawsWhereTheDirectPrimitiveDoes)
{
    const Color w = Color::White;
    const TriVertex tri[1][3] = {{{0, 0, 0, 0, 0xFFFFFFFF}, {20, 0, 1, 0, 0xFFFFFFFF}, {0, 20, 0, 1, 0xFFFFFFFF}}};
    LazyTransform2D skew;
    skew.RotateRadians(0.3f);
    skew.Scale(1.5f, 1.0f);  // a scale after a rotation: matrix path
    const Matrix3x3 skewMatrix = skew.GetMatrix();

    const std::vector<DrawCase> cases = {
        {"plain, clipped left and top", [](Graphics& g, Image* s) { g.DrawImage(s, 0, 0); },
         [&](MemoryImage& d, Image* s) { d.Blit(s, 5, 4, Rect(2, 2, 4, 3), w, DrawMode::Normal); }},
        {"plain, clipped right and bottom", [](Graphics& g, Image* s) { g.DrawImage(s, 20, 15); },
         [&](MemoryImage& d, Image* s) { d.Blit(s, 23, 17, Rect(0, 0, 2, 2), w, DrawMode::Normal); }},
        {"tinted", [](Graphics& g, Image* s) { g.DrawImage(s, 4, 4); },
         [&](MemoryImage& d, Image* s) { d.Blit(s, 7, 6, Rect(0, 0, 6, 5), kTint, DrawMode::Normal); }, true},
        {"additive", [](Graphics& g, Image* s) { g.DrawImage(s, 4, 4); },
         [&](MemoryImage& d, Image* s) { d.Blit(s, 7, 6, Rect(0, 0, 6, 5), w, DrawMode::Additive); }, false,
         DrawMode::Additive},
        {"tinted additive", [](Graphics& g, Image* s) { g.DrawImage(s, 4, 4); },
         [&](MemoryImage& d, Image* s) { d.Blit(s, 7, 6, Rect(0, 0, 6, 5), kTint, DrawMode::Additive); }, true,
         DrawMode::Additive},
        {"part", [](Graphics& g, Image* s) { g.DrawImagePart(s, 1, 1, Rect(2, 1, 4, 4)); },
         [&](MemoryImage& d, Image* s) { d.Blit(s, 5, 4, Rect(3, 2, 3, 3), w, DrawMode::Normal); }},
        {"stretched", [](Graphics& g, Image* s) { g.DrawImageStretched(s, -2, 5, 30, 20); },
         [&](MemoryImage& d, Image* s) {
             // Stretches are not pre-cut: the destination gets the full translated rectangle along
             // with the clip.
             d.BlitStretched(s, Rect(1, 7, 30, 20), Rect(0, 0, 6, 5), kClip, w, DrawMode::Normal, false);
         }},
        {"stretched part, tinted", [](Graphics& g, Image* s) {
             g.DrawImageStretchedPart(s, Rect(4, 4, 12, 9), Rect(1, 1, 4, 3));
         },
         [&](MemoryImage& d, Image* s) {
             d.BlitStretched(s, Rect(7, 6, 12, 9), Rect(1, 1, 4, 3), kClip, kTint, DrawMode::Normal, false);
         },
         true},
        {"stretched unmirrored", [](Graphics& g, Image* s) {
             g.DrawImageStretchedMirrored(s, Rect(4, 4, 12, 9), Rect(1, 1, 4, 3), false);
         },
         [&](MemoryImage& d, Image* s) {
             d.BlitStretched(s, Rect(7, 6, 12, 9), Rect(1, 1, 4, 3), kClip, w, DrawMode::Normal, false);
         }},
        {"float", [](Graphics& g, Image* s) { g.DrawImageFloat(s, 1.25f, 3.5f, Rect(0, 0, 6, 5)); },
         [&](MemoryImage& d, Image* s) {
             // The float position is translated without truncation: 1.25 + 3 and 3.5 + 2.
             d.BlitFloat(s, 4.25f, 5.5f, Rect(0, 0, 6, 5), kClip, w, DrawMode::Normal);
         }},
        {"rotated float", [](Graphics& g, Image* s) { g.DrawImageRotatedFloat(s, 6, 6, 0.7, 3, 2.5f); },
         [&](MemoryImage& d, Image* s) {
             d.BlitRotated(s, 9, 8, Rect(0, 0, 6, 5), kClip, w, DrawMode::Normal, 0.7, 3, 2.5f);
         }},
        {"rotated int, part", [](Graphics& g, Image* s) {
             const Rect part(1, 1, 4, 3);
             g.DrawImageRotated(s, 6, 6, -1.1, 2, 1, &part);
         },
         [&](MemoryImage& d, Image* s) {
             d.BlitRotated(s, 9, 8, Rect(1, 1, 4, 3), kClip, w, DrawMode::Normal, -1.1, 2, 1);
         }},
        {"matrix", [&](Graphics& g, Image* s) { g.DrawImageMatrix(s, skewMatrix, Rect(0, 0, 6, 5), 8, 8); },
         [&](MemoryImage& d, Image* s) {
             d.BlitTransformed(s, 11, 10, skewMatrix, kClip, w, DrawMode::Normal, Rect(0, 0, 6, 5), false);
         }},
        {"triangles, tinted", [&](Graphics& g, Image* s) { g.DrawTriangles(s, tri, 1); },
         [&](MemoryImage& d, Image* s) {
             // Triangles are not moved by the context; the translation (3, 2) is handed to the
             // destination as an offset.
             d.BlitTriangles(s, tri, 1, kClip, kTint, DrawMode::Normal, 3, 2, false);
         },
         true},
    };

    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryImage expected;
        // Both images start from the same grey fill. This lets Touched find drawn pixels even
        // where a draw writes zero, and any difference between them can only come from the draw.
        MakeBlank(expected, 40, 30, 0xFF202020u);
        c.direct(expected, &src);
        MakeBlank(dest, 40, 30, 0xFF202020u);
        Graphics g(&dest);
        g.Translate(3, 2);
        g.SetClipRect(kClip.x - 3, kClip.y - 2, kClip.width, kClip.height);
        // Every case sets this colour. Only the cases that turn tinting on should hand it to the
        // destination.
        g.SetColor(kTint);
        g.SetTintImages(c.tint);
        g.SetDrawMode(c.mode);
        c.viaContext(g, &src);

        const Rect drawn = Touched(dest, 0xFF202020u);
        // Asserted first so that a case drawing nothing cannot pass the pixel comparison by
        // leaving both images blank.
        ASSERT_GT(drawn.width, 0);
        EXPECT_TRUE(kClip.Contains(drawn));
        EXPECT_EQ(PixelsOf(dest), PixelsOf(expected));
    }
}

TEST_F(GraphicsTest, ScaleAboutAnOriginAppliesToPlainImageDrawsOnly)
{
    MemoryImage big;
    MakeBlank(big, 200, 200);
    MemoryImage tile;
    MakeBlank(tile, 10, 10, 0xFFFFFFFFu);
    Graphics g(&big);
    g.scaleX = g.scaleY = 2;
    g.scaleOriginX = g.scaleOriginY = 100;
    g.DrawImage(&tile, 110, 110);
    // Scaled by 2 about 100, position 110 becomes 100 + (110 - 100) * 2 = 120, and the 10 x 10
    // tile covers 20 x 20.
    EXPECT_EQ(Touched(big), Rect(120, 120, 20, 20));

    // The destination position uses the translated position before scaling.
    MakeBlank(big, 200, 200);
    g.Translate(5, -5);
    g.DrawImagePart(&tile, 105, 115, Rect(0, 0, 5, 10));
    // 105 + 5 and 115 - 5 both give 110, which scales to 120. The 5 x 10 part doubles to 10 x 20.
    EXPECT_EQ(Touched(big), Rect(120, 120, 10, 20));

    // Stretches, fills and the others ignore the scale.
    MakeBlank(big, 200, 200);
    g.DrawImageStretched(&tile, 0, 10, 10, 10);
    g.SetColor(Color(255, 255, 255));
    g.FillRect(20, 10, 2, 2);
    // The stretch translates to (5, 5, 10, 10) and the fill to (25, 5, 2, 2). Their union is (5,
    // 5, 22, 10), with no scaling applied.
    EXPECT_EQ(Touched(big), Rect(5, 5, 22, 10));
}

TEST_F(GraphicsTest, SourceRectsOutsideTheImageDrawNothing)
{
    Graphics g(&dest);
    // Each rectangle reaches past the 6 x 5 source on one side or has a negative size.
    const Rect bad[] = {Rect(1, 0, 6, 5), Rect(0, 1, 6, 5), Rect(-1, 0, 2, 2), Rect(0, -1, 2, 2), Rect(0, 0, -2, 2)};
    for (const Rect& r : bad) {
        g.DrawImagePart(&src, 0, 0, r);
        g.DrawImageMirrored(&src, 0, 0, r);
    }
    g.scaleX = 2;
    // With the scale set, a part reaching column 6 of the 6-wide source is still rejected.
    g.DrawImagePart(&src, 0, 0, Rect(4, 0, 3, 5));
    g.DrawImage(nullptr, 0, 0);
    g.DrawImageStretched(nullptr, 0, 0, 5, 5);
    LazyTransform2D t;
    g.DrawImageTransformed(nullptr, t, 0, 0);
    // No call of any kind reaches the destination, whether for a bad rectangle or a null image.
    EXPECT_TRUE(dest.calls.empty());
}

TEST_F(GraphicsTest, MirroredTakesTheClippedPartFromTheFarSide)
{
    Graphics g(&dest);
    g.Translate(1, 1);
    // Translated, the clip covers x 1 .. 6.
    g.SetClipRect(0, 0, 6, 20);  // destination x 1 .. 6
    g.SetTintImages(true);
    g.SetColor(kTint);
    g.DrawImageMirrored(&src, 3, 0, Rect(1, 0, 5, 4));  // x 4 .. 8: two columns cut on the right
    g.DrawImageMirrored(&src, -2, 0, Rect(1, 0, 5, 4)); // x -1 .. 3: two columns cut on the left
    const auto calls = dest.Named("BlitMirrored");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rect, Rect(4, 1, 3, 4));
    // Destination columns 4 .. 6 show source columns 5, 4 and 3 in mirror order. The cut right
    // side of the destination therefore removes source columns 1 and 2.
    EXPECT_EQ(calls[0].src, Rect(3, 0, 3, 4));  // the source's right part, mirrored to the left
    EXPECT_EQ(calls[0].color, kTint);
    EXPECT_EQ(calls[1].rect, Rect(1, 1, 3, 4));
    // Here the two cut destination columns, -1 and 0, would have shown source columns 5 and 4.
    // Source columns 1 .. 3 remain.
    EXPECT_EQ(calls[1].src, Rect(1, 0, 3, 4));

    g.SetFastStretch(true);
    // Mirrored stretches, like plain stretches, are passed whole with the clip and the
    // fast-stretch setting.
    g.DrawImageStretchedMirrored(&src, Rect(0, 0, 12, 10), Rect(0, 0, 6, 5), true);
    const auto stretched = dest.Named("BlitStretchedMirrored");
    ASSERT_EQ(stretched.size(), 1u);
    EXPECT_EQ(stretched[0].rect, Rect(1, 1, 12, 10));
    EXPECT_EQ(stretched[0].clip, g.clip);
    EXPECT_TRUE(stretched[0].flag);
}

TEST_F(GraphicsTest, TransformedDrawsPickTheSimplestPrimitive)
{
    MemoryImage img;
    // The image is 10 x 8, so its half width is 5 and its half height is 4. These are the hw and
    // hh used in the arithmetic below.
    MakeSource(img, 10, 8);  // hw 5, hh 4
    Graphics g(&dest);
    g.Translate(2, 1);

    LazyTransform2D plain;
    plain.postTransX = 1;
    g.DrawImageTransformed(&img, plain, 10.2f, 10.0f);  // trunc(10.2 + 1 - 5 + 0.5) = 6
    g.DrawImageTransformedFloat(&img, plain, 10.2f, 10.0f);

    LazyTransform2D rotated;
    rotated.RotateRadians(0.5f);
    // A rotation goes to the rotated blit at the float position less the half size plus 0.5,
    // rotating about the image centre.
    g.DrawImagePartTransformedFloat(&img, rotated, Rect(0, 0, 10, 8), 20, 15);
    // The integer form truncates the position first: trunc(20 - 5 + 0.5) = 15 and trunc(15 - 4 +
    // 0.5) = 11.
    g.DrawImagePartTransformed(&img, rotated, Rect(0, 0, 10, 8), 20, 15);

    LazyTransform2D doubled;
    doubled.Scale(2, 2);
    // A pure scale of 2 becomes a stretch of 20 x 16 centred on (20, 15).
    g.DrawImageTransformed(&img, doubled, 20, 15);

    LazyTransform2D flipped;
    flipped.Scale(-1, 1);
    // A plain horizontal flip becomes the unscaled mirrored blit at (20 - 5, 15 - 4) plus the
    // translation.
    g.DrawImageTransformed(&img, flipped, 20, 15);

    LazyTransform2D flippedTall;
    flippedTall.Scale(-1, 2);
    // A flip combined with a scale becomes a mirrored stretch, recorded with a negative width.
    g.DrawImageTransformed(&img, flippedTall, 20, 15);

    LazyTransform2D complex;
    complex.RotateRadians(0.5f);
    complex.Scale(2, 1);
    g.SetBilinear(true);
    // Rotation followed by scale needs the full matrix, and the bilinear setting is passed on to
    // it.
    g.DrawImageTransformed(&img, complex, 20, 15);

    // Each of the eight draws makes exactly one destination call.
    ASSERT_EQ(dest.calls.size(), 8u);
    EXPECT_EQ(dest.calls[0].op, "Blit");
    EXPECT_EQ(dest.calls[0].rect, Rect(8, 7, 10, 8));  // (6, 6) translated
    EXPECT_EQ(dest.calls[1].op, "BlitFloat");
    EXPECT_FLOAT_EQ(dest.calls[1].fx, 2 + 10.2f + 1 - 5 + 0.5f);
    EXPECT_FLOAT_EQ(dest.calls[1].fy, 1 + 10.0f - 4 + 0.5f);
    EXPECT_EQ(dest.calls[2].op, "BlitRotated");
    EXPECT_FLOAT_EQ(dest.calls[2].fx, 2 + 20 - 5 + 0.5f);
    EXPECT_FLOAT_EQ(dest.calls[2].fy, 1 + 15 - 4 + 0.5f);
    EXPECT_EQ(dest.calls[2].rect.x, 5);  // centre
    EXPECT_EQ(dest.calls[3].op, "BlitRotated");
    EXPECT_FLOAT_EQ(dest.calls[3].fx, 2 + 15);  // truncated position
    EXPECT_FLOAT_EQ(dest.calls[3].fy, 1 + 11);
    EXPECT_EQ(dest.calls[4].op, "BlitStretched");
    EXPECT_EQ(dest.calls[4].rect, Rect(12, 8, 20, 16));  // (20 - 10, 15 - 8) translated
    EXPECT_EQ(dest.calls[5].op, "BlitMirrored");
    EXPECT_EQ(dest.calls[5].rect, Rect(17, 12, 10, 8));
    EXPECT_EQ(dest.calls[6].op, "BlitStretchedMirrored");
    EXPECT_EQ(dest.calls[6].rect, Rect(2 + 25, 1 + 7, -10, 16));  // mirrored: a width of -w
    EXPECT_EQ(dest.calls[7].op, "BlitTransformed");
    EXPECT_FLOAT_EQ(dest.calls[7].fx, 22);
    EXPECT_TRUE(dest.calls[7].flag);
}

TEST_F(GraphicsTest, FloatTransformedDrawOnThe3DScreenUsesTheMatrix)
{
    static Image* screen = nullptr;
    screen = &dest;
    Graphics::SetOn3DScreenTest([](Image* img) { return img == screen; });
    Graphics g(&dest);
    LazyTransform2D plain;
    // On a screen for which the test returns true, the float form takes the matrix path even with
    // no transform.
    g.DrawImageTransformedFloat(&src, plain, 10, 10);
    g.DrawImageTransformed(&src, plain, 10, 10);  // integer positioning keeps the plain blit
    // The test is removed before the expectations run.
    Graphics::SetOn3DScreenTest(nullptr);
    ASSERT_EQ(dest.calls.size(), 2u);
    EXPECT_EQ(dest.calls[0].op, "BlitTransformed");
    EXPECT_EQ(dest.calls[1].op, "Blit");
}

TEST_F(GraphicsTest, FrameInRect)
{
    MemoryImage sheet;
    // The 9 x 4 sheet split into 3 columns and 2 rows gives cells of 3 x 2.
    MakeSource(sheet, 9, 4);
    sheet.mNumCols = 3;
    sheet.mNumRows = 2;
    Graphics g(&dest);
    g.Translate(1, 0);
    // Each pair names a column or row outside 0 .. 2 or 0 .. 1.
    for (auto [col, row] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}})
        g.DrawImageFrameInRect(&sheet, Rect(0, 0, 6, 4), col, row);
    EXPECT_TRUE(dest.calls.empty());
    g.SetFastStretch(true);
    g.DrawImageFrameInRect(&sheet, Rect(0, 0, 6, 4), 2, 1);
    ASSERT_EQ(dest.calls.size(), 1u);
    EXPECT_EQ(dest.calls[0].rect, Rect(1, 0, 6, 4));
    // Cell (2, 1) starts at (2 * 3, 1 * 2) and is stretched over the translated rectangle.
    EXPECT_EQ(dest.calls[0].src, Rect(6, 2, 3, 2));
    EXPECT_TRUE(dest.calls[0].flag);  // the fast flag reaches the stretch
}

TEST_F(GraphicsTest, NinePieceFrameTilesEdgesAndCentre)
{
    // Each third of the 30 x 30 source in its own colour.
    std::vector<std::uint32_t> px(900);
    // Indices 1 .. 9 times the constant give each third its own grey. 9 * 0x1C = 252, so no
    // channel overflows.
    auto colourOf = [](int cx, int cy) { return 0xFF000000u | std::uint32_t(cx * 3 + cy + 1) * 0x1C1C1Cu; };
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            px[static_cast<std::size_t>(y * 30 + x)] = colourOf(x / 10, y / 10);
    MemoryImage nine;
    nine.SetPixels(px.data(), 30, 30, true);

    RecordingImage big;
    MakeBlank(big, 120, 70);
    Graphics g(&big);
    g.Translate(5, 5);
    // Translated, the frame covers (5, 5, 100, 50), with 10-pixel corners taken from the source's
    // thirds.
    g.DrawNinePiece(&nine, Rect(0, 0, 100, 50));

    // Counts the plain blits that copied exactly source rectangle s.
    auto count = [&](const Rect& s) {
        int n = 0;
        for (const auto& c : big.Named("Blit"))
            n += c.src == s;
        return n;
    };
    EXPECT_EQ(count(Rect(0, 0, 10, 10)), 1);
    EXPECT_EQ(count(Rect(20, 20, 10, 10)), 1);
    // The 100 - 20 = 80 pixels between the corners take eight 10-pixel tiles.
    EXPECT_EQ(count(Rect(10, 0, 10, 10)), 8);   // top middle
    EXPECT_EQ(count(Rect(10, 20, 10, 10)), 8);  // bottom middle
    // The 50 - 20 = 30 pixels between the corners take three tiles.
    EXPECT_EQ(count(Rect(0, 10, 10, 10)), 3);   // left middle
    EXPECT_EQ(count(Rect(20, 10, 10, 10)), 3);
    // The centre is 8 tiles across by 3 down.
    EXPECT_EQ(count(Rect(10, 10, 10, 10)), 24);
    // Every recorded call is a plain blit: 4 corners, 2 * 8 horizontal edge tiles, 2 * 3 vertical
    // edge tiles and 24 centre tiles.
    EXPECT_EQ(big.calls.size(), 4u + 16u + 6u + 24u);

    EXPECT_EQ(Touched(big), Rect(5, 5, 100, 50));
    struct Probe {
        int x, y, cx, cy;
    };
    for (const Probe& p : {Probe{5, 5, 0, 0}, {104, 5, 2, 0}, {5, 54, 0, 2}, {104, 54, 2, 2}, {50, 5, 1, 0},
                           {50, 54, 1, 2}, {5, 30, 0, 1}, {104, 30, 2, 1}, {50, 30, 1, 1}, {94, 44, 1, 1}})
        EXPECT_EQ(PixelAt(big, p.x, p.y), BlitOne(nine, p.cx * 10, p.cy * 10)) << p.x << "," << p.y;
}

TEST_F(GraphicsTest, NinePieceTilesStopAtTheirBand)
{
    // 13 wide: middle 5 does not divide the 11 between the corners.
    MemoryImage nine;
    // The corners are 4 wide, leaving a middle of 5. The height 12 likewise gives 4-pixel corners
    // and a middle of 4.
    MakeBlank(nine, 13, 12, 0xFFFFFFFFu);
    Graphics g(&dest);
    // The destination covers x 2 .. 20, so the left corner takes 2 .. 5, the right corner 17 ..
    // 20, and the middle band 6 .. 16. That band gets tiles at 6, 11 and a one-pixel one at 16.
    g.DrawNinePiecePart(&nine, Rect(2, 2, 19, 12), Rect(0, 0, 13, 12));
    EXPECT_EQ(Touched(dest), Rect(2, 2, 19, 12));
    // The last top tile (x 16 .. 20) is cut where the right corner begins.
    int middles = 0;
    for (const auto& c : dest.Named("Blit")) {
        if (c.src.x == 4) {
            EXPECT_GE(c.rect.x, 6);
            EXPECT_LE(c.rect.x + c.rect.width, 17);
            ++middles;
        }
        if (c.src.y == 4) {
            // Vertically, the middle band is rows 6 .. 9 between the corners, which is a single
            // tile of 4.
            EXPECT_GE(c.rect.y, 6);
            EXPECT_LE(c.rect.y + c.rect.height, 10);
        }
    }
    EXPECT_EQ(middles, 3 + 3 + 3);  // top, bottom and centre rows
    dest.calls.clear();
    // A source of zero width draws nothing at all.
    g.DrawNinePiecePart(&nine, Rect(2, 2, 19, 12), Rect(0, 0, 0, 12));
    EXPECT_TRUE(dest.calls.empty());
}

// ---- Text ---------------------------------------------------------------

class ProbeFont : public Font {
public:
    struct Call {
        Graphics* g;
        float x, y;
        std::u16string text;
        Color color;
        Rect clip;
        bool isFloat;
    };
    std::vector<Call> calls;
    // Integer positions are stored as floats so both string forms fit in one record.
    void DrawString(Graphics* g, int x, int y, const std::u16string& t, const Color& c, const Rect& clip) override
    {
        calls.push_back({g, float(x), float(y), t, c, clip, false});
    }
    void DrawStringFloat(Graphics* g, float x, float y, const std::u16string& t, const Color& c,
                         const Rect& clip) override
    {
        calls.push_back({g, x, y, t, c, clip, true});
    }
    Font* Duplicate() override { return new ProbeFont(*this); }
};

TEST_F(GraphicsTest, StringsGoToTheFontUntranslatedWithColourAndClip)
{
    Graphics g(&dest);
    // With no font set, the call returns having drawn nothing.
    g.DrawString(u"none", 1, 2);  // no font: nothing
    ProbeFont font;
    g.SetFont(&font);
    g.Translate(4, 4);
    g.NarrowClipRect(0, 0, 10, 10);
    g.SetColor(Color(1, 2, 3, 4));
    g.DrawString(u"ab", 1, 2);
    g.DrawStringFloat(u"cd", 1.5f, 2.5f);
    ASSERT_EQ(font.calls.size(), 2u);
    EXPECT_EQ(font.calls[0].g, &g);
    EXPECT_EQ(font.calls[0].text, u"ab");
    EXPECT_EQ(font.calls[0].x, 1);
    EXPECT_EQ(font.calls[0].color, Color(1, 2, 3, 4));
    // The position reaches the font untranslated, while the clip arrives already translated to
    // destination coordinates.
    EXPECT_EQ(font.calls[0].clip, Rect(4, 4, 10, 10));
    EXPECT_TRUE(font.calls[1].isFloat);
    EXPECT_EQ(font.calls[1].x, 1.5f);
}

}  // namespace
}  // namespace Vorn
