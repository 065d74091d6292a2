/*
 * Exercises ImageFont against descriptor files written into a temporary home: a 40 x 8 PNG strip
 * holding four glyphs, and a text descriptor that defines layers over that strip. Each test builds
 * a font through MakeFont, which writes the descriptor and expects it to parse, and then checks
 * measuring, layer choice by point size and tags, and drawing. Drawing goes through a Graphics
 * context onto one of two targets. RecordingImage logs every blit with its source rectangle,
 * position, colour and mode. A MemoryImage is used instead when the drawn pixels are compared with
 * a reference drawn the plain way. Layers are fetched through FontData::FindLayer and edited in
 * place, and the font's later measures and draws see those edits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "util/StringUtils.h"
#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/ImageFont.h"
#include "graphics/ImageServices.h"
#include "graphics/MemoryImage.h"
#include "resources/ImageLib.h"
#include "tests/support/TempHome.h"

using namespace Vorn;

namespace {

// One draw that reached the destination.
struct Drawn {
    const Image* source;
    float x;
    float y;
    Rect src;
    Color color;
    DrawMode mode;
    // True when the draw came through BlitFloat. False for the integer Blit, whose coordinates are
    // widened to float.
    bool floatPosition;

    // The defaulted comparison lets a whole expected draw list be checked with one EXPECT_EQ,
    // field by field, including the source image pointer.
    bool operator==(const Drawn&) const = default;
};

// A destination that records the blits it is given instead of drawing them.
class RecordingImage : public Image {
public:
    std::vector<Drawn> drawn;

    RecordingImage()
    {
        mWidth = 1 << 20;  // nothing drawn is clipped away
        mHeight = 1000;
    }
    // Nothing is drawn, so the recorded list is the only output a test can inspect.
    void Blit(Image* src, int x, int y, const Rect& srcRect, const Color& color, DrawMode mode) override
    {
        drawn.push_back({src, static_cast<float>(x), static_cast<float>(y), srcRect, color, mode, false});
    }
    // The unnamed second rectangle is not kept; only position, source rectangle, colour and mode
    // are recorded.
    void BlitFloat(Image* src, float x, float y, const Rect& srcRect, const Rect&, const Color& color,
                   DrawMode mode) override
    {
        drawn.push_back({src, x, y, srcRect, color, mode, true});
    }
};

// The glyph strip: opaque white glyphs A (0..3), B (4..9), W (10..19) and
// V (20..24), 8 pixels high; the rest of the 40 x 8 image is transparent.
void WriteGlyphStrip(const std::string& path)
{
    ImageLib::Image image;
    ASSERT_TRUE(image.Create(40, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 25; ++x) image.GetBits()[y * 40 + x] = 0xFFFFFFFF;
    VornTest::WriteFile(path, "");
    ASSERT_TRUE(ImageLib::SavePng(path, image));
}

// A face layer over the strip; "AV" kerns by -2.
const std::string kFace =
    "SetDefaultPointSize 16;\n"
    "Define Glyphs ('A' 'B' 'W' 'V');\n"
    "CreateLayer Face;\n"
    "LayerSetImage Face 'glyphs.png';\n"
    "LayerSetImageMap Face Glyphs ((0 0 4 8) (4 0 6 8) (10 0 10 8) (20 0 5 8));\n"
    "LayerSetCharWidths Face ('A' 'B' 'W' 'V' ' ') (5 7 10 6 3);\n"
    "LayerSetAscent Face 8;\n"
    "LayerSetKerningPairs Face ('AV') (-2);\n";

// Each test gets its own TempHome. SetUp writes the glyph strip to fonts/glyphs.png, so
// descriptors in that folder can name it by file name alone.
class ImageFontTest : public ::testing::Test {
protected:
    VornTest::TempHome home;

    void SetUp() override { WriteGlyphStrip(home.Sub("fonts/glyphs.png")); }

    // Writes the descriptor under fonts/ with the given name and loads it with the global image
    // services. A parse failure is reported as a non-fatal expectation carrying the font's error
    // text. The font is still returned, so the test's later checks run.
    std::unique_ptr<ImageFont> MakeFont(const std::string& descriptor, const std::string& name = "font.txt")
    {
        const std::string path = home.Sub("fonts/" + name);
        VornTest::WriteFile(path, descriptor);
        auto font = std::make_unique<ImageFont>(path, GetImageServices());
        EXPECT_TRUE(font->GetData()->IsInitialised()) << WideToNarrow(font->GetData()->ErrorText());
        return font;
    }

    // The descriptor's 'Face' is found as u"face". The result is dereferenced without a null
    // check, so the name must exist.
    static FontLayer& Layer(ImageFont& font, const char16_t* name) { return *font.GetData()->FindLayer(name); }
};

// Walks the active layers in order and keeps each given name whose layer pointer matches. Names of
// inactive layers are left out, so comparing with an expected vector checks both membership and
// order.
std::vector<std::u16string> ActiveNames(ImageFont& font, const std::vector<std::u16string>& names)
{
    std::vector<std::u16string> out;
    for (const ActiveFontLayer& a : font.ActiveLayers())
        for (const auto& n : names)
            if (font.GetData()->FindLayer(n) == a.layer) out.push_back(n);
    return out;
}

// ---- Measuring --------------------------------------------------------------

TEST_F(ImageFontTest, MeasuresAdvancesKerningSpacingAndTheCharacterMap)
{
    // SetCharMap maps 'a' to 'A', so a lower-case a measures and kerns as A.
    auto font = MakeFont(kFace + "SetCharMap ('a') ('A');\n");
    EXPECT_EQ(font->GetPointSize(), 16);
    EXPECT_EQ(font->GetDefaultPointSize(), 16);
    EXPECT_EQ(font->GetAscent(), 8);
    EXPECT_EQ(font->GetHeight(), 8);
    EXPECT_EQ(font->StringWidth(u""), 0);
    EXPECT_EQ(font->CharWidth(u'A'), 5);
    // AB is 5 + 7 = 12 from the character widths.
    EXPECT_EQ(font->StringWidth(u"AB"), 12);
    EXPECT_EQ(font->StringWidth(u"AV"), 9);      // kerned
    // V after A gives 4, which is V's 6 less the AV pair's 2. The pair's kerning is charged to the
    // second character.
    EXPECT_EQ(font->CharWidthKerned(u'V', u'A'), 4);
    EXPECT_EQ(font->StringWidth(u"aV"), 9);      // a is drawn as A, kerning included
    EXPECT_EQ(font->StringWidth(u"Zz\u0101"), 0);  // no data: no width

    Layer(*font, u"face").spacing = 2;  // spacing goes between characters only
    EXPECT_EQ(font->CharWidth(u'A'), 5);
    // With spacing 2, AB is 5 + 2 + 7 = 14 and AV is 5 + 2 + 6 - 2 = 11, while a lone A stays 5.
    EXPECT_EQ(font->StringWidth(u"AB"), 14);
    EXPECT_EQ(font->StringWidth(u"AV"), 11);
}

TEST_F(ImageFontTest, WidestLayerWinsAndNothingMeasuresBelowZero)
{
    // Wide copies Face and overrides A to 9 and B to -20. The widest layer's width wins, so A
    // measures 9 and B keeps Face's 7.
    auto font = MakeFont(kFace + "CreateLayerFrom Wide Face;\nLayerSetCharWidths Wide ('A' 'B') (9 -20);\n");
    EXPECT_EQ(font->CharWidth(u'A'), 9);
    EXPECT_EQ(font->CharWidth(u'B'), 7);
    // Face's B is now -3 and Wide's is -20, so no layer is positive and the width is held at 0.
    Layer(*font, u"face").Char(u'B').width = -3;
    EXPECT_EQ(font->CharWidth(u'B'), 0);
}

TEST_F(ImageFontTest, KerningAcrossPagesComesFromThePreviousCharacter)
{
    // U+0101 lies outside the single-byte range, so this descriptor is written as UTF-16 with a
    // byte-order mark.
    const std::u16string text = NarrowToWide(kFace) +
                                u"LayerSetCharWidths Face ('\u0101') (8);\n"
                                u"LayerSetKerningPairs Face ('A\u0101' '\u0101A') (-3 4);\n";
    std::string bytes = "\xFF\xFE";
    // Each code unit is written low byte first, matching the little-endian mark.
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 255));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    VornTest::WriteFile(home.Sub("fonts/wide.txt"), bytes);
    ImageFont font(home.Sub("fonts/wide.txt"), GetImageServices());
    ASSERT_TRUE(font.GetData()->IsInitialised()) << WideToNarrow(font.GetData()->ErrorText());
    // Kerning is charged to the later character. U+0101 after A is 8 - 3 = 5, and A after U+0101
    // is 5 + 4 = 9.
    EXPECT_EQ(font.CharWidthKerned(u'\u0101', u'A'), 5);
    EXPECT_EQ(font.CharWidthKerned(u'A', u'\u0101'), 9);
    // The string is A (5), then U+0101 kerned from A (5), then A kerned from U+0101 (9).
    EXPECT_EQ(font.StringWidth(u"A\u0101A"), 5 + 5 + 9);
}

// ---- Layer choice --------------------------------------------------------------

TEST_F(ImageFontTest, LayersAreChosenByPointSizeAndTags)
{
    // Face covers points 10..20. Big covers 21 upward, with -1 as an open upper end, and Bold and
    // Plain cover every size. Bold needs the bold tag, and Plain is dropped by either Bold or
    // thin.
    auto font = MakeFont(kFace +
                         "LayerPointRange Face 10 20;\n"
                         "CreateLayerFrom Big Face;\nLayerPointRange Big 21 -1;\n"
                         "CreateLayerFrom Bold Face;\nLayerPointRange Bold 0 -1;\nLayerRequireTags Bold ('bold');\n"
                         "CreateLayerFrom Plain Face;\nLayerPointRange Plain 0 -1;\n"
                         "LayerExcludeTags Plain ('Bold' 'thin');\n");
    const std::vector<std::u16string> names{u"face", u"big", u"bold", u"plain"};
    struct Case {
        int pointSize;
        std::vector<std::string> tags;
        std::vector<std::u16string> active;
    };
    // At 9 points only Plain is in range. BOLD matches bold whatever its case, bringing Bold in
    // and pushing Plain out. At 400 with thin, only Big remains. An unrelated extra tag changes
    // nothing.
    const Case cases[] = {
        {16, {}, {u"face", u"plain"}},
        {10, {}, {u"face", u"plain"}},
        {9, {}, {u"plain"}},
        {20, {"BOLD"}, {u"face", u"bold"}},
        {21, {"bold"}, {u"big", u"bold"}},
        {400, {"thin"}, {u"big"}},
        {30, {"bold", "other"}, {u"big", u"bold"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointSize);
        font->SetPointSize(c.pointSize);
        for (const auto& t : c.tags) font->AddTag(t);
        // Tags are added before EnsurePrepared so the active set reflects them. Each removal
        // afterwards must succeed, which returns the font to the untagged state for the next case.
        font->EnsurePrepared();
        EXPECT_EQ(ActiveNames(*font, names), c.active);
        for (const auto& t : c.tags) EXPECT_TRUE(font->RemoveTag(t));
    }

    // A point size outside every layer's range: nothing measures or draws.
    auto lone = MakeFont(kFace + "LayerPointRange Face 10 20;\n", "lone.txt");
    lone->SetPointSize(30);
    EXPECT_EQ(lone->StringWidth(u"AB"), 0);
    RecordingImage dest;
    Graphics g(&dest);
    // The width starts at -1, so the check proves DrawStringEx wrote 0 rather than leaving the
    // value alone.
    int width = -1;
    lone->DrawStringEx(&g, 0, 20, u"AB", Color::White, Rect(), nullptr, &width);
    EXPECT_TRUE(dest.drawn.empty());
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(lone->ActiveLayers().empty());
}

TEST_F(ImageFontTest, TagsIgnoreCaseAndChooseTheLayersDrawn)
{
    auto font = MakeFont(kFace + "CreateLayerFrom Shadow Face;\nLayerSetOffset Shadow (1 1);\n"
                                 "LayerExcludeTags Shadow ('NoShadow');\n");
    // Draws AB once onto a fresh recorder and returns the blit count, which is one per active
    // layer per character.
    auto drawCount = [&] {
        RecordingImage dest;
        Graphics g(&dest);
        font->DrawString(&g, 0, 8, u"AB", Color::White, Rect());
        return dest.drawn.size();
    };
    // A font straight from MakeFont already reports prepared.
    EXPECT_TRUE(font->IsPrepared());
    EXPECT_EQ(drawCount(), 4u);
    // A new tag returns true and marks the font unprepared. The next draw prepares again, and the
    // excluded Shadow layer drops out.
    EXPECT_TRUE(font->AddTag("noshadow"));
    EXPECT_FALSE(font->IsPrepared());
    EXPECT_TRUE(font->HasTag("NOSHADOW"));
    EXPECT_TRUE(font->HasTag("NoShadow"));
    // A tag that is already present, in any case, is refused.
    EXPECT_FALSE(font->AddTag("NoShadow"));
    // The tag is stored in upper case, whatever case it was given in.
    EXPECT_EQ(font->GetTags(), std::vector<std::u16string>{u"NOSHADOW"});
    // Only Face remains, so AB takes 2 blits.
    EXPECT_EQ(drawCount(), 2u);
    EXPECT_TRUE(font->IsPrepared());
    EXPECT_FALSE(font->RemoveTag("glow"));
    EXPECT_TRUE(font->IsPrepared());  // nothing removed, nothing to redo
    EXPECT_TRUE(font->RemoveTag("nOsHADOW"));
    EXPECT_FALSE(font->IsPrepared());
    EXPECT_FALSE(font->HasTag("noshadow"));
    EXPECT_EQ(drawCount(), 4u);
}

TEST_F(ImageFontTest, MetricsFollowThePointSizeOnlyAfterTheNextPreparation)
{
    // Face has point size 16, ascent padding 3 and line spacing offset -1. Glow copies Face but
    // has padding 1, offset 2 and ascent 10.
    auto font = MakeFont(kFace + "LayerSetPointSize Face 16;\nLayerSetAscentPadding Face 3;\n"
                                 "LayerSetLineSpacingOffset Face -1;\n"
                                 "CreateLayerFrom Glow Face;\nLayerSetAscentPadding Glow 1;\n"
                                 "LayerSetLineSpacingOffset Glow 2;\nLayerSetAscent Glow 10;\n");
    EXPECT_EQ(font->GetHeight(), 8);
    // The font's ascent is the larger layer ascent, Glow's 10.
    EXPECT_EQ(font->GetAscent(), 10);
    EXPECT_EQ(font->GetAscentPadding(), 1);      // the smallest
    EXPECT_EQ(font->GetLineSpacingOffset(), 2);  // the largest
    // Setting the point size alone does not prepare the font, so metrics keep their 16-point
    // values until something measures.
    font->SetPointSize(32);
    EXPECT_EQ(font->GetHeight(), 8);  // not prepared yet
    // Measuring prepares at 32 points, twice the layers' own 16, so A's 5 becomes 10.
    EXPECT_EQ(font->StringWidth(u"A"), 10);
    // Height 8 and ascent 10 double to 16 and 20.
    EXPECT_EQ(font->GetHeight(), 16);
    EXPECT_EQ(font->GetAscent(), 20);
    // Line spacing 18 matches height 16 plus the unscaled offset 2. Descent -4 matches 16 - 20.
    EXPECT_EQ(font->GetLineSpacing(), 18);
    EXPECT_EQ(font->GetDescent(), -4);
}

// ---- Drawing: order, colour, mode, placement ----------------------------------

TEST_F(ImageFontTest, ShadowBucketIsDrawnBeforeEveryFaceGlyph)
{
    // Shadow goes in bucket -10, offset one pixel right and down, multiplied to black at half
    // alpha and drawn in mode 0. Edge copies Face with B raised one pixel.
    auto font = MakeFont(kFace +
                         "CreateLayerFrom Shadow Face;\nLayerSetBaseOrder Shadow -10;\n"
                         "LayerSetOffset Shadow (1 1);\nLayerSetColorMult Shadow (0 0 0 0.5);\n"
                         "LayerSetDrawMode Shadow 0;\n"
                         "CreateLayerFrom Edge Face;\nLayerSetCharOffsets Edge ('B') ((0 -1));\n");
    Image* strip = Layer(*font, u"face").image;
    RecordingImage dest;
    Graphics g(&dest);
    // The context's mode and colour are set to non-default values. The expected blits show the
    // context colour is not used and the context mode is kept for the face layers. The checks at
    // the end show both are restored.
    g.SetDrawMode(DrawMode::Additive);
    g.SetColor(Color(1, 2, 3, 4));
    std::vector<Rect> rects;
    int width = 0;
    // Baseline 20 minus ascent 8 puts glyph tops at y = 12.
    font->DrawStringEx(&g, 10, 20, u"AB", Color(255, 255, 255, 255), Rect(), &rects, &width);

    const Color white(255, 255, 255, 255);
    // 255 times the 0.5 multiplier gives alpha 127.
    const Color shade(0, 0, 0, 127);
    const Rect a(0, 0, 4, 8);
    const Rect b(4, 0, 6, 8);
    const std::vector<Drawn> expected = {
        // Bucket -10 first: the shadow of both characters.
        {strip, 11, 13, a, shade, DrawMode::Normal, false},
        {strip, 16, 13, b, shade, DrawMode::Normal, false},
        // Bucket 0: character by character, each in layer order; the face
        // layers keep the context's mode.
        {strip, 10, 12, a, white, DrawMode::Additive, false},
        {strip, 10, 12, a, white, DrawMode::Additive, false},
        {strip, 15, 12, b, white, DrawMode::Additive, false},
        {strip, 15, 11, b, white, DrawMode::Additive, false},
    };
    EXPECT_EQ(dest.drawn, expected);
    // Out rectangles come in queueing order: per character, per layer.
    EXPECT_EQ(rects, (std::vector<Rect>{Rect(10, 12, 4, 8), Rect(11, 13, 4, 8), Rect(10, 12, 4, 8),
                                        Rect(15, 12, 6, 8), Rect(16, 13, 6, 8), Rect(15, 11, 6, 8)}));
    // The width is the advance of A and B, 5 + 7, not the extent of the offset glyphs.
    EXPECT_EQ(width, 12);
    // The context is as it was.
    EXPECT_EQ(g.GetDrawMode(), DrawMode::Additive);
    EXPECT_EQ(g.GetColor(), Color(1, 2, 3, 4));
    EXPECT_FALSE(g.GetTintImages());
}

TEST_F(ImageFontTest, CharacterOrdersPickBucketsAndExtremesShareTheEnds)
{
    // Per-character orders place each glyph in a bucket of its own, so drawing follows bucket
    // order rather than string order.
    auto font = MakeFont(kFace + "LayerSetCharOrders Face ('A' 'B' 'W' 'V') (300 -129 -128 127);\n");
    RecordingImage dest;
    Graphics g(&dest);
    font->DrawString(&g, 0, 8, u"AVWB", Color::White, Rect());
    ASSERT_EQ(dest.drawn.size(), 4u);
    // -129 and -128 share bucket 0 in queueing order; 127 and 300 bucket 255.
    EXPECT_EQ(dest.drawn[0].src.x, 10);  // W
    EXPECT_EQ(dest.drawn[1].src.x, 4);   // B
    EXPECT_EQ(dest.drawn[2].src.x, 0);   // A
    EXPECT_EQ(dest.drawn[3].src.x, 20);  // V
}

TEST_F(ImageFontTest, LayerColourIsMultipliedAddedAndClamped)
{
    auto font = MakeFont(kFace);
    FontLayer& face = Layer(*font, u"face");
    struct Case {
        int mult;
        int given;
        int add;
        int expected;
    };
    // Red works out as mult x given / 255 + add, clamped to 0..255. For example, 510 x 100 / 255 =
    // 200, 100 - 150 gives 0, and a given 300 or -5 ends at 255 or 0.
    const Case cases[] = {
        {255, 128, 200, 255}, {128, 255, 0, 128}, {255, 255, 0, 255}, {255, 100, -150, 0},
        {510, 100, 0, 200},   {0, 255, 7, 7},     {255, 300, 0, 255}, {255, -5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        face.colorMult = Color(c.mult, c.mult, c.mult, c.mult);
        face.colorAdd = Color(c.add, 0, 0, 0);
        RecordingImage dest;
        Graphics g(&dest);
        font->DrawString(&g, 0, 8, u"A", Color(c.given, c.given, c.given, c.given), Rect());
        ASSERT_EQ(dest.drawn.size(), 1u);
        const Color& got = dest.drawn[0].color;
        EXPECT_EQ(got.red, c.expected);
        // Only red gets the added amount; the other channels are only checked to stay in range.
        for (int channel : {got.green, got.blue, got.alpha}) {
            EXPECT_GE(channel, 0);
            EXPECT_LE(channel, 255);
        }
    }
}

TEST_F(ImageFontTest, DrawsGlyphPixelsInTheGivenColour)
{
    auto font = MakeFont(kFace);
    // A real image is used, so the glyph pixels themselves are checked.
    MemoryImage dest;
    dest.CreateEmpty(30, 20);
    Graphics g(&dest);
    g.Translate(1, 0);  // the font draws through the context's translation
    font->DrawString(&g, 1, 10, u"AB", Color(255, 0, 0, 255), Rect());
    // A: columns 2..5, rows 2..9 (baseline 10, ascent 8); B from column 7,
    // each drawn as a tinted image draw of its rectangle would draw it.
    MemoryImage expected;
    expected.CreateEmpty(30, 20);
    Graphics reference(&expected);
    // The reference draws tinted image parts where the glyphs should land, so the font must match
    // a tinted image draw pixel for pixel.
    reference.SetTintImages(true);
    reference.SetColor(Color(255, 0, 0, 255));
    Image* strip = Layer(*font, u"face").image;
    // x is the given 1 plus the translation 1. y is baseline 10 minus ascent 8.
    reference.DrawImagePart(strip, 2, 2, Rect(0, 0, 4, 8));
    // B starts after A's advance of 5, at 2 + 5 = 7.
    reference.DrawImagePart(strip, 7, 2, Rect(4, 0, 6, 8));
    const std::uint32_t* px = dest.GetPixels();
    const std::uint32_t* want = expected.GetPixels();
    // 600 is the 30 x 20 pixel count.
    EXPECT_EQ(std::vector<std::uint32_t>(px, px + 600), std::vector<std::uint32_t>(want, want + 600));
    // Pixel (2, 2) is A's top-left corner and must be opaque, strongly red, with no green or blue.
    EXPECT_EQ(px[2 * 30 + 2] >> 24, 0xFFu);
    EXPECT_GT((px[2 * 30 + 2] >> 16) & 255, 250u);  // red
    EXPECT_EQ(px[2 * 30 + 2] & 0xFFFF, 0u);
    // Checks points left of A, in the column-6 gap between A and B, past B, and in the rows just
    // above and below the glyphs.
    for (auto [x, y] : {std::pair{1, 5}, {6, 5}, {13, 5}, {3, 1}, {3, 10}})
        EXPECT_EQ(px[y * 30 + x], 0u) << x << "," << y;
}

TEST_F(ImageFontTest, ScaledLayerDrawsWiderGlyphsAtScaledPositions)
{
    // Face is native at 16 points, and W gets a 2-pixel x offset.
    auto font = MakeFont(kFace + "LayerSetPointSize Face 16;\nLayerSetCharOffsets Face ('W') ((2 0));\n");
    // 24 points is a 1.5 scale, so W's width 10 becomes 15.
    font->SetPointSize(24);
    EXPECT_EQ(font->CharWidth(u'W'), 15);
    ASSERT_EQ(font->ActiveLayers().size(), 1u);
    const ActiveFontLayer& active = font->ActiveLayers()[0];
    // Away from its own size, the active layer owns a scaled copy of the strip, and W's 10 x 8
    // rectangle becomes 15 x 12.
    ASSERT_NE(active.ownedImage, nullptr);
    EXPECT_EQ(active.Glyph(u'W').width, 15);
    EXPECT_EQ(active.Glyph(u'W').height, 12);

    MemoryImage dest;
    dest.CreateEmpty(60, 30);
    Graphics g(&dest);
    std::vector<Rect> rects;
    int width = 0;
    font->DrawStringEx(&g, 10, 20, u"AW", Color::White, Rect(), &rects, &width);
    ASSERT_EQ(rects.size(), 2u);
    // A advances trunc(1.5 x 5) = 7; W's offset 2 becomes 3; ascent 8 becomes 12.
    EXPECT_EQ(rects[1], Rect(10 + 7 + 3, 8, 15, 12));
    EXPECT_EQ(width, 7 + 15);
    const std::uint32_t* px = dest.GetPixels();
    int covered = 0;
    // Counts non-transparent pixels on row 14 from column 20, where W starts. Exactly 15 shows the
    // scaled glyph is drawn at full width with nothing beyond it.
    for (int x = 0; x < 60; ++x) covered += (px[14 * 60 + x] >> 24) != 0 && x >= 20;
    EXPECT_EQ(covered, 15);

    // Back at the layer's own size the layer image itself is used again.
    font->SetPointSize(16);
    font->EnsurePrepared();
    EXPECT_EQ(font->ActiveLayers()[0].ownedImage, nullptr);
    EXPECT_EQ(font->ActiveLayers()[0].image, Layer(*font, u"face").image);
}

TEST_F(ImageFontTest, HostileScalesNeitherCrashNorMeasureNegative)
{
    auto font = MakeFont(kFace);
    // Each scale must leave widths non-negative and keep any owned scaled image within the
    // library's pixel limit.
    for (double scale : {-2.0, 0.0, 1e12, std::nan("")}) {
        SCOPED_TRACE(scale);
        font->SetScale(scale);
        EXPECT_GE(font->StringWidth(u"AB"), 0);
        RecordingImage dest;
        Graphics g(&dest);
        font->DrawString(&g, 0, 8, u"AB", Color::White, Rect());
        for (const ActiveFontLayer& a : font->ActiveLayers())
            if (a.ownedImage) {
                EXPECT_GE(a.ownedImage->mWidth, 0);
                EXPECT_LE(static_cast<long long>(a.ownedImage->mWidth) * a.ownedImage->mHeight,
                          ImageLib::kMaxImagePixels);
            }
    }
    // A sane scale afterwards behaves normally: A measures 2 x 5 = 10.
    font->SetScale(2.0);
    EXPECT_EQ(font->StringWidth(u"A"), 10);
}

TEST_F(ImageFontTest, FloatDrawingKeepsTheFractionForEveryGlyph)
{
    auto font = MakeFont(kFace);
    RecordingImage dest;
    Graphics g(&dest);
    int width = 0;
    std::vector<Rect> rects;
    // The first glyph keeps x = 10.5, and y is 20.25 - 8 = 12.25.
    font->DrawStringExFloat(&g, 10.5f, 20.25f, u"AVB", Color::White, Rect(), &rects, &width);
    ASSERT_EQ(dest.drawn.size(), 3u);
    EXPECT_TRUE(dest.drawn[0].floatPosition);
    EXPECT_FLOAT_EQ(dest.drawn[0].x, 10.5f);
    EXPECT_FLOAT_EQ(dest.drawn[0].y, 12.25f);
    EXPECT_FLOAT_EQ(dest.drawn[1].x, 13.5f);  // 5 - 2 of kerning
    // B lands at 13.5 plus V's 6, which is 19.5.
    EXPECT_FLOAT_EQ(dest.drawn[2].x, 19.5f);
    // The width is 5 + (6 - 2) + 7 = 16.
    EXPECT_EQ(width, 16);
    // Out rectangles hold whole numbers, so 19.5 and 12.25 appear as 19 and 12.
    EXPECT_EQ(rects[2], Rect(19, 12, 6, 8));
}

TEST_F(ImageFontTest, EmptyStringAndFailedFontDrawNothing)
{
    auto font = MakeFont(kFace);
    RecordingImage dest;
    Graphics g(&dest);
    // rects is seeded with an entry so the check shows DrawStringEx clears it.
    std::vector<Rect> rects{Rect(1, 1, 1, 1)};
    int width = -1;
    font->DrawStringEx(&g, 0, 8, u"", Color::White, Rect(), &rects, &width);
    EXPECT_TRUE(dest.drawn.empty());
    EXPECT_TRUE(rects.empty());
    EXPECT_EQ(width, 0);

    VornTest::WriteFile(home.Sub("fonts/bad.txt"), kFace + "Nonsense;\n");
    // An unknown command makes the descriptor fail to parse. The font object still builds, with
    // null services, and draws nothing.
    ImageFont failed(home.Sub("fonts/bad.txt"), nullptr);
    EXPECT_FALSE(failed.GetData()->IsInitialised());
    EXPECT_EQ(failed.StringWidth(u"AB"), 0);
    EXPECT_TRUE(failed.ActiveLayers().empty());
    width = -1;
    failed.DrawStringEx(&g, 0, 8, u"AB", Color::White, Rect(), &rects, &width);
    failed.DrawStringFloat(&g, 0, 8, u"AB", Color::White, Rect());
    EXPECT_TRUE(dest.drawn.empty());
    EXPECT_EQ(width, 0);

    // A missing descriptor file also gives a font that measures 0.
    ImageFont missing(home.Sub("fonts/none.txt"), nullptr);
    EXPECT_EQ(missing.StringWidth(u"AB"), 0);
}

// More glyphs than the pool holds: the pool is drawn out and reused, so the
// whole string is drawn and the width matches the measure.
TEST_F(ImageFontTest, StringsLongerThanThePoolAreDrawnWhole)
{
    auto font = MakeFont(kFace);
    const std::u16string text(5000, u'A');
    RecordingImage dest;
    Graphics g(&dest);
    int width = 0;
    font->DrawStringEx(&g, 0, 8, text, Color::White, Rect(), nullptr, &width);
    ASSERT_EQ(dest.drawn.size(), 5000u);
    // Positions stay exact deep into the string: glyph i sits at i x 5.
    EXPECT_EQ(dest.drawn[4095].x, 4095 * 5);
    EXPECT_EQ(dest.drawn[4999].x, 4999 * 5);
    EXPECT_EQ(width, font->StringWidth(text));
    EXPECT_EQ(width, 25000);
}

TEST_F(ImageFontTest, ThreadsDrawingAtOnceKeepTheirGlyphsApart)
{
    // Shadow in bucket -1 makes each draw pass through more than one bucket.
    auto one = MakeFont(kFace + "CreateLayerFrom Shadow Face;\nLayerSetBaseOrder Shadow -1;\n");
    // The duplicate shares the font data with the original, so the two threads draw from that
    // shared data through separate font objects.
    std::unique_ptr<Font> two(one->Duplicate());
    const std::u16string text = u"AVBWAVBW";
    // One single-threaded draw gives the sequence each of the 200 repeats must reproduce.
    RecordingImage reference;
    {
        Graphics g(&reference);
        one->DrawString(&g, 0, 8, text, Color::White, Rect());
    }
    RecordingImage a;
    RecordingImage b;
    auto run = [&](Font* font, RecordingImage* dest) {
        Graphics g(dest);
        for (int i = 0; i < 200; ++i) font->DrawString(&g, 0, 8, text, Color::White, Rect());
    };
    std::thread ta(run, one.get(), &a);
    std::thread tb(run, two.get(), &b);
    ta.join();
    tb.join();
    ASSERT_EQ(a.drawn.size(), 200 * reference.drawn.size());
    ASSERT_EQ(b.drawn.size(), a.drawn.size());
    // A glyph from the other thread appearing in a list, or a repeat out of order, would misalign
    // against the reference.
    for (std::size_t i = 0; i < a.drawn.size(); ++i) {
        const Drawn& want = reference.drawn[i % reference.drawn.size()];
        EXPECT_EQ(a.drawn[i].x, want.x);
        EXPECT_EQ(a.drawn[i].src, want.src);
        EXPECT_EQ(b.drawn[i].x, want.x);
        EXPECT_EQ(b.drawn[i].src, want.src);
    }
}

// ---- Copies, defines, image-and-widths fonts ---------------------------------

TEST_F(ImageFontTest, DuplicatesShareTheDataAndOwnTheirScaledImages)
{
    auto font = MakeFont(kFace + "Define Family 'Sans Test';\nDefine Sizes (8 16);\n");
    // Scale, tag and preparation are set up before duplicating, so the state the copy carries over
    // can be checked.
    font->SetScale(2.0);
    font->AddTag("bold");
    font->EnsurePrepared();
    std::unique_ptr<ImageFont> copy(static_cast<ImageFont*>(font->Duplicate()));
    EXPECT_EQ(font->GetData(), copy->GetData());
    // Both fonts point at one data object, which counts two holders.
    EXPECT_EQ(font->GetData()->RefCount(), 2);
    EXPECT_TRUE(copy->IsPrepared());
    EXPECT_TRUE(copy->HasTag("BOLD"));
    EXPECT_EQ(copy->GetScale(), 2.0);
    ASSERT_EQ(copy->ActiveLayers().size(), 1u);
    ASSERT_NE(copy->ActiveLayers()[0].ownedImage, nullptr);
    // Each font owns its own scaled image.
    EXPECT_NE(copy->ActiveLayers()[0].image, font->ActiveLayers()[0].image);
    // Height 8 doubles to 16.
    EXPECT_EQ(copy->GetHeight(), 16);

    // A point size set on the copy does not change the original.
    copy->SetPointSize(8);
    EXPECT_EQ(font->GetPointSize(), 16);
    EXPECT_EQ(copy->GetDefine("family"), u"'Sans Test'");
    // Define names are looked up without regard to case, and the list form comes back as stored
    // with commas.
    EXPECT_EQ(copy->GetDefine("SIZES"), u"(8, 16)");
    EXPECT_EQ(copy->GetDefine("nothing"), u"");

    font.reset();  // the copy keeps the data alive
    // Once the original is gone, the count is 1 and the copy still measures AB at 2 x 12 = 24.
    EXPECT_EQ(copy->GetData()->RefCount(), 1);
    EXPECT_EQ(copy->StringWidth(u"AB"), 24);
    MemoryImage dest;
    dest.CreateEmpty(40, 30);
    Graphics g(&dest);
    copy->DrawString(&g, 0, 20, u"A", Color::White, Rect());
    // The doubled A spans columns 0..7 and rows 4..19 from baseline 20. Point (3, 10) is inside it
    // and (9, 10) is past it.
    EXPECT_EQ(dest.GetPixels()[10 * 40 + 3] >> 24, 0xFFu);  // inside the doubled A
    EXPECT_EQ(dest.GetPixels()[10 * 40 + 9], 0u);           // past it
}

TEST_F(ImageFontTest, ImageAndWidthsFontDrawsLowerCaseWithUpperCaseGlyphs)
{
    MemoryImage strip;
    strip.CreateEmpty(20, 8);
    // The first line gives the space width 3 and the ascent 6. The next line gives the widths A 4
    // and B 6.
    VornTest::WriteFile(home.Sub("widths.txt"), "3 6\nA 4 B 6\n");
    // Glyphs are cut from the strip left to right in the widths' order: A at x 0 with width 4,
    // then B at x 4 with width 6.
    ImageFont font(&strip, home.Sub("widths.txt"));
    EXPECT_EQ(font.GetPointSize(), 0);
    // Lower-case letters use the upper-case widths: a, space, b give 4 + 3 + 6.
    EXPECT_EQ(font.StringWidth(u"a b"), 4 + 3 + 6);
    RecordingImage dest;
    Graphics g(&dest);
    font.DrawString(&g, 0, 10, u"ab", Color::White, Rect());
    ASSERT_EQ(dest.drawn.size(), 2u);
    EXPECT_EQ(dest.drawn[0].source, &strip);
    EXPECT_EQ(dest.drawn[0].src, Rect(0, 0, 4, 8));
    EXPECT_EQ(dest.drawn[0].y, 4);  // ascent 6 from the file
    EXPECT_EQ(dest.drawn[1].src, Rect(4, 0, 6, 8));
    EXPECT_EQ(dest.drawn[1].x, 4);
}

}  // namespace
