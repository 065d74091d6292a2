/*
 * Exercises FontData through real files written under a temporary home: descriptor commands one by
 * one, the wording of error messages, the rule that data is filled only once, image sharing and
 * loader replacement, UTF-16 descriptors, reference counting and the plain image-and-widths
 * format. The FontDataFiles fixture writes a 40 x 10 glyph PNG before each test and captures every
 * error-sink message while the test runs. Its Load helper writes the descriptor text beside that
 * image and loads it with the application's image services, so errors go to the sink as well as to
 * ErrorText. The command table loads each case from its own file, checks the reported error and
 * its line, then runs the case's own check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "util/StringUtils.h"
#include "graphics/FontData.h"
#include "graphics/ImageServices.h"
#include "graphics/MemoryImage.h"
#include "resources/ImageLib.h"
#include "tests/support/TempHome.h"

using namespace Vorn;

namespace {

// Short converters, so expectations can be written as narrow literals while FontData takes and
// returns UTF-16 names and text.
std::string N(const std::u16string& text)
{
    return WideToNarrow(text);
}

std::u16string W(const std::string& text)
{
    return NarrowToWide(text);
}

// An opaque white image of the given size written as a PNG.
void WritePng(const std::string& path, int width, int height)
{
    ImageLib::Image image;
    ASSERT_TRUE(image.Create(width, height));
    // Sets every one of the width * height 32-bit pixels to all bits set.
    for (int i = 0; i < width * height; ++i) image.GetBits()[i] = 0xFFFFFFFF;
    VornTest::WriteFile(path, "");  // makes the folders
    ASSERT_TRUE(ImageLib::SavePng(path, image));
}

std::string DefineText(FontData& data, const std::string& name)
{
    // The lookup name is converted to UTF-16; the tests look names up in a different case from the
    // one they were defined in.
    const DataElement* e = data.FindDefine(W(name));
    return e ? N(DescParserW::DataElementToText(*e)) : "<none>";
}

// Collects the messages sent to the error sink while it lives.
class SinkCapture {
public:
    std::vector<std::string> messages;
    SinkCapture()
    {
        // The lambda captures this, so the object must stay at one address while the sink is
        // installed; the fixture holds it as a plain member.
        SetFontErrorSink([this](const std::string& m) { messages.push_back(m); });
    }
    // Clears the global sink, so no later test calls into the vector of a capture that has been
    // destroyed.
    ~SinkCapture() { SetFontErrorSink(nullptr); }
};

class FontDataFiles : public ::testing::Test {
protected:
    // Sub gives paths inside this temporary home; each descriptor and image below is written
    // through it.
    VornTest::TempHome home;
    // Declared after home, so the sink is installed before any test body runs and removed before
    // the home goes away.
    SinkCapture sink;

    // The descriptors refer to this file as 'glyphs.png', a name resolved against the folder of
    // the descriptor, which is also fonts.
    void SetUp() override { WritePng(home.Sub("fonts/glyphs.png"), 40, 10); }

    // Writes the descriptor beside the glyph image and loads it with an app,
    // so errors reach the sink.
    std::unique_ptr<FontData> Load(const std::string& text, bool& ok, const std::string& name = "font.txt")
    {
        // The table passes a different name for each case, so no case reads a descriptor written
        // by an earlier one.
        const std::string path = home.Sub("fonts/" + name);
        VornTest::WriteFile(path, text);
        auto data = std::make_unique<FontData>();
        // The result goes out through ok and the data is returned either way, so callers can
        // inspect partial state after a failed load.
        ok = data->Load(path, GetImageServices());
        return data;
    }
};

// ---- Every command: the state it leaves, or its error and line ----------

struct CommandCase {
    std::string text;   // a descriptor; the last command is the one under test
    const char* error;  // the last error reported, null when the file loads cleanly
    // Runs after the load whether it succeeded or failed; null when only the error is checked.
    std::function<void(FontData&)> check;
};

// Starts most cases: a layer with the 40 x 10 image.
const std::string kPrelude = "CreateLayer Main;\nLayerSetImage main 'glyphs.png';\n";

// Throws rather than using ASSERT, because ASSERT cannot be used in a function that returns a
// value; the exception still fails the test. The lookup uses lower case because layer names match
// regardless of case.
FontLayer& Main(FontData& d)
{
    FontLayer* layer = d.FindLayer(u"main");
    if (!layer) throw std::runtime_error("no layer");
    return *layer;
}

const CharData& Ch(FontData& d, char16_t c)
{
    // Find gives the per-character data of the main layer; a character that was never given any
    // value has none, and that also throws.
    const CharData* data = Main(d).Find(c);
    if (!data) throw std::runtime_error("no page");
    return *data;
}

TEST_F(FontDataFiles, EveryCommandAsATable)
{
    // Each descriptor's last command is the one under test. Earlier lines only build the state it
    // needs.
    const CommandCase cases[] = {
        // Defines.
        {"Define Gap 3;", nullptr, [](FontData& d) { EXPECT_EQ(DefineText(d, "gap"), "3"); }},
        {"Define Letters ('a', \"b\", 4, -2, +1);", nullptr,
         [](FontData& d) { EXPECT_EQ(DefineText(d, "LETTERS"), "(a, b, 4, -2, +1)"); }},
        {"Define Q 'it''s';", nullptr, [](FontData& d) { EXPECT_EQ(DefineText(d, "q"), "'it''s'"); }},
        {"Define A (1 2);\nDefine B A;\nDefine A 5;", nullptr,
         [](FontData& d) {
             EXPECT_EQ(DefineText(d, "b"), "(1, 2)");  // a copy, not a link
             EXPECT_EQ(DefineText(d, "a"), "5");
         }},
        {"Define A (1 2);\nDefine L (A, (A 'x'));", nullptr,
         [](FontData& d) { EXPECT_EQ(DefineText(d, "l"), "((1, 2), ((1, 2), x))"); }},
        {"Define 1x 5;", "Invalid Paramater Type", nullptr},
        {"Define -x 5;", "Invalid Paramater Type", nullptr},
        {"Define 'x' 5;", "Invalid Paramater Type", nullptr},
        {"Define (x) 5;", "Invalid Paramater Type", nullptr},
        // A failing Define leaves the old value.
        {"Define A 1;\nDefine A (Nothing);", "Unable to Dereference \"Nothing\"",
         [](FontData& d) { EXPECT_EQ(DefineText(d, "a"), "1"); }},
        {"CreateHorzSpanRectList Row (10 20 0 30) (5 7 9);", nullptr,
         [](FontData& d) { EXPECT_EQ(DefineText(d, "row"), "((10, 20, 5, 30), (15, 20, 7, 30), (22, 20, 9, 30))"); }},
        {"CreateHorzSpanRectList 12 (0 0 0 4) (2);", nullptr,
         [](FontData& d) { EXPECT_EQ(DefineText(d, "12"), "((0, 0, 2, 4))"); }},
        {"CreateHorzSpanRectList Row (10 20 0) (5);", "Invalid Paramater Type", nullptr},
        // Point sizes and the character map.
        {"SetDefaultPointSize 12;", nullptr, [](FontData& d) { EXPECT_EQ(d.GetDefaultPointSize(), 12); }},
        {"Define Size 12;\nSetDefaultPointSize Size;", "Invalid Paramater Type", nullptr},
        {"SetDefaultPointSize -4;", "Invalid Paramater Type",
         [](FontData& d) { EXPECT_EQ(d.GetDefaultPointSize(), 0); }},
        {"SetCharMap ('a' 'b') ('x' 'y');", nullptr,
         [](FontData& d) {
             // Mapped pairwise by position in the two lists: 'a' to 'x', 'b' to 'y'.
             EXPECT_EQ(d.MapChar(u'a'), u'x');
             EXPECT_EQ(d.MapChar(u'b'), u'y');
             // A character that is not in the map maps to itself.
             EXPECT_EQ(d.MapChar(u'c'), u'c');
         }},
        {"SetCharMap ('a' 'b') ('x');", "List Size Mismatch",
         [](FontData& d) { EXPECT_EQ(d.MapChar(u'a'), u'a'); }},
        {"SetCharMap ('a' 'bc') ('x' 'y');", "Invalid Paramater Type",
         [](FontData& d) { EXPECT_EQ(d.MapChar(u'a'), u'a'); }},
        // Layers.
        {"CreateLayer Main;\nLayerSetSpacing MAIN 4;\ncreatelayer main;", "Layer Already Exists",
         [](FontData& d) {
             EXPECT_TRUE(d.IsInitialised());  // reported, and the file went on
             ASSERT_EQ(d.Layers().size(), 1u);  // no unnamed second layer
             EXPECT_EQ(Main(d).spacing, 4);
         }},
        {"CreateLayer Main;\nLayerSetCharWidths Main ('A') (7);\nLayerSetKerningPairs Main ('AV') (-2);\n"
         "CreateLayerFrom Copy Main;\nLayerSetCharWidths Copy ('A') (9);\nLayerSetKerningPairs Copy ('AV') (5);",
         nullptr,
         [](FontData& d) {
             // CreateLayerFrom copies the source's widths and kerning. The later edits to Copy
             // must leave Main's 7 and -2 unchanged, so the copy shares no per-character data with
             // its source.
             ASSERT_EQ(d.Layers().size(), 2u);
             EXPECT_EQ(Ch(d, u'A').width, 7);
             EXPECT_EQ(Ch(d, u'A').Kerning(u'V'), -2);
             EXPECT_EQ(d.FindLayer(u"copy")->Find(u'A')->width, 9);
             EXPECT_EQ(d.FindLayer(u"copy")->Find(u'A')->Kerning(u'V'), 5);
         }},
        {"CreateLayer Main;\nCreateLayerFrom Main Main;", "Layer Already Exists",
         [](FontData& d) { EXPECT_EQ(d.Layers().size(), 1u); }},
        {"CreateLayerFrom Copy Nothing;", "Invalid Paramater Type", nullptr},
        {"CreateLayer Main;\nLayerRequireTags Main ('bold' Italic);", "Unable to Dereference \"Italic\"", nullptr},
        {"CreateLayer Main;\nLayerRequireTags Main ('bold' 'Italic');\nLayerExcludeTags Main ('small');", nullptr,
         [](FontData& d) {
             // Tags are stored upper-cased, whether they were written as 'bold' or 'Italic'.
             EXPECT_EQ(Main(d).requiredTags, (std::vector<std::u16string>{u"BOLD", u"ITALIC"}));
             EXPECT_EQ(Main(d).excludedTags, std::vector<std::u16string>{u"SMALL"});
         }},
        {"CreateLayer Main;\nLayerPointRange Main 8 -1;", nullptr,
         [](FontData& d) {
             // A maximum of -1 is accepted, even though it is below the minimum of 8.
             EXPECT_EQ(Main(d).minPointSize, 8);
             EXPECT_EQ(Main(d).maxPointSize, -1);
         }},
        {"CreateLayer Main;\nLayerSetPointSize Main 16;", nullptr,
         [](FontData& d) { EXPECT_EQ(Main(d).pointSize, 16); }},
        {"CreateLayer Main;\nLayerSetPointSize Main -16;", "Invalid Paramater Type",
         [](FontData& d) { EXPECT_EQ(Main(d).pointSize, 0); }},
        {"CreateLayer Main;\nLayerSetImage Main 'missing.png';", "Failed to Load Image",
         [](FontData& d) { EXPECT_EQ(Main(d).image, nullptr); }},
        {"CreateLayer Main;\nLayerSetDrawMode Main 1;", nullptr, [](FontData& d) { EXPECT_EQ(Main(d).drawMode, 1); }},
        {"CreateLayer Main;\nLayerSetDrawMode Main 2;", "Invalid Paramater Type",
         [](FontData& d) { EXPECT_EQ(Main(d).drawMode, -1); }},
        // Colours: values in 0..1 times 255, truncated; nothing negative in a multiplier.
        {"CreateLayer Main;\nLayerSetColorMult Main (1, 0.5, 0, 1);", nullptr,
         [](FontData& d) { EXPECT_EQ(Main(d).colorMult, Color(255, 127, 0, 255)); }},
        {"CreateLayer Main;\nLayerSetColorMult Main (-1, 2, 1000000, 0.999);", nullptr,
         [](FontData& d) { EXPECT_EQ(Main(d).colorMult, Color(0, 510, 65025, 254)); }},
        {"CreateLayer Main;\nLayerSetColorAdd Main (0.2, -0.5, -30, 9);", nullptr,
         [](FontData& d) { EXPECT_EQ(Main(d).colorAdd, Color(51, -127, -255, 255)); }},
        {"CreateLayer Main;\nLayerSetColorAdd Main (1 1 1);", "Invalid Paramater Type", nullptr},
        // Plain integers.
        {"CreateLayer Main;\nLayerSetAscent Main 9;\nLayerSetAscentPadding Main 2;\n"
         "LayerSetLineSpacingOffset Main -3;\nLayerSetSpacing Main 1;\nLayerSetBaseOrder Main -10;",
         nullptr,
         [](FontData& d) {
             // Each of these setters stores its integer as given, negative values included.
             const FontLayer& l = Main(d);
             EXPECT_EQ(l.ascent, 9);
             EXPECT_EQ(l.ascentPadding, 2);
             EXPECT_EQ(l.lineSpacingOffset, -3);
             EXPECT_EQ(l.spacing, 1);
             EXPECT_EQ(l.baseOrder, -10);
         }},
        {"CreateLayer Main;\nLayerSetAscent Main +9;", "Invalid Paramater Type", nullptr},
        {"CreateLayer Main;\nLayerSetOffset Main (3 -4);", nullptr,
         [](FontData& d) {
             // The two-element list is read as x then y.
             EXPECT_EQ(Main(d).offsetX, 3);
             EXPECT_EQ(Main(d).offsetY, -4);
         }},
        {"CreateLayer Main;\nLayerSetOffset Main (3);", "Invalid Paramater Type", nullptr},
        // Per-character values.
        {"CreateLayer Main;\nLayerSetCharWidths Main ('A' 'B') (5 6);", nullptr,
         [](FontData& d) {
             // Widths are assigned pairwise by list position.
             EXPECT_EQ(Ch(d, u'A').width, 5);
             EXPECT_EQ(Ch(d, u'B').width, 6);
         }},
        {"CreateLayer Main;\nLayerSetCharWidths Main ('A' 'BB' 'C') (5 6 7);", "Invalid Paramater Type",
         [](FontData& d) { EXPECT_EQ(Main(d).Page(0), nullptr); }},  // nothing applied
        {"CreateLayer Main;\nLayerSetCharWidths Main ('A' 'B') (5);", "List Size Mismatch", nullptr},
        {"CreateLayer Main;\nLayerSetCharWidths Main (A) (5);", "Unable to Dereference \"A\"", nullptr},
        {"CreateLayer Main;\nLayerSetCharOrders Main ('A' 'B') (-3 200);", nullptr,
         [](FontData& d) {
             // Orders outside a signed byte's range, such as 200, are stored unchanged, unlike
             // kerning values.
             EXPECT_EQ(Ch(d, u'A').order, -3);
             EXPECT_EQ(Ch(d, u'B').order, 200);
         }},
        {"CreateLayer Main;\nLayerSetCharOffsets Main ('A' 'B') ((1 -2) (0 3));", nullptr,
         [](FontData& d) {
             EXPECT_EQ(Ch(d, u'A').offsetX, 1);
             EXPECT_EQ(Ch(d, u'A').offsetY, -2);
             EXPECT_EQ(Ch(d, u'B').offsetY, 3);
             // Height is raised only by image rectangles, as in the image-map case below.
             EXPECT_EQ(Main(d).height, 0);  // offsets alone do not change the height
         }},
        {"CreateLayer Main;\nLayerSetCharOffsets Main ('A' 'B') ((1 -2) (0));", "Invalid Paramater Type",
         [](FontData& d) { EXPECT_EQ(Main(d).Page(0), nullptr); }},
        // Image maps.
        {(kPrelude + "LayerSetCharOffsets Main ('B') ((0 2));\n"
                     "LayerSetImageMap Main ('A' 'B') ((0 0 30 10) (30 0 10 7));")
             ,
         nullptr,
         [](FontData& d) {
             EXPECT_EQ(Ch(d, u'A').imageRect, Rect(0, 0, 30, 10));  // x + w equal to the width is inside
             EXPECT_EQ(Ch(d, u'B').imageRect, Rect(30, 0, 10, 7));
             EXPECT_EQ(Main(d).height, 10);  // max(10 + 0, 7 + 2)
         }},
        {(kPrelude + "CreateHorzSpanRectList Cells (0 0 0 10) (8 8);\nLayerSetImageMap Main ('A' 'B') Cells;"),
         nullptr, [](FontData& d) { EXPECT_EQ(Ch(d, u'B').imageRect, Rect(8, 0, 8, 10)); }},
        {(kPrelude + "LayerSetImageMap Main ('A' 'B') ((0 0 4 4) (31 0 10 10));"),
         "Image rectangle out of bounds", [](FontData& d) { EXPECT_EQ(Main(d).Page(0), nullptr); }},
        {(kPrelude + "LayerSetImageMap Main ('A') ((0 0 4 11));"), "Image rectangle out of bounds", nullptr},
        {(kPrelude + "LayerSetImageMap Main ('A') ((-1 0 4 4));"), "Image rectangle out of bounds", nullptr},
        {(kPrelude + "LayerSetImageMap Main ('A') ((8 0 -4 4));"), "Image rectangle out of bounds", nullptr},
        {(kPrelude + "LayerSetImageMap Main ('A') ((2147483647 0 2147483647 4));"),
         "Image rectangle out of bounds", nullptr},
        {(kPrelude + "LayerSetImageMap Main ('A' 'B') ((0 0 4 4) (1 2 3));"), "Invalid Paramater Type",
         [](FontData& d) { EXPECT_EQ(Main(d).Page(0), nullptr); }},
        {"CreateLayer Main;\nLayerSetImageMap Main ('A') ((0 0 4 4));", "Layer image not set", nullptr},
        {"CreateLayer Main;\nLayerSetImageMap Main ('A' 'B') ((0 0 4 4));", "List Size Mismatch", nullptr},
        // Kerning: the low byte as a signed byte; pairs across pages; a first
        // character that has no data yet is stored like any other.
        {"CreateLayer Main;\nLayerSetCharWidths Main ('A') (5);\n"
         "LayerSetKerningPairs Main ('AV' 'AX' 'Zq' 'AW') (200 -3 4 -1);",
         nullptr,
         [](FontData& d) {
             // 200 is kept as a signed low byte: 200 - 256 = -56.
             EXPECT_EQ(Ch(d, u'A').Kerning(u'V'), -56);
             EXPECT_EQ(Ch(d, u'A').Kerning(u'X'), -3);
             EXPECT_EQ(Ch(d, u'A').Kerning(u'W'), -1);
             // 'Zq' puts the pair on Z even though Z had no data before this command.
             EXPECT_EQ(Ch(d, u'Z').Kerning(u'q'), 4);
             // A pair that was never set reads as 0.
             EXPECT_EQ(Ch(d, u'A').Kerning(u'Y'), 0);
         }},
        {"CreateLayer Main;\nLayerSetKerningPairs Main ('AV' 'A') (1 2);", "Invalid Paramater Type",
         [](FontData& d) { EXPECT_EQ(Main(d).Page(0), nullptr); }},
        // Errors of the interpreter itself.
        {"Frobnicate 1;", "Unknown Command", nullptr},
        {"CreateLayer Main;\nLayerSetSpacing Main;", "Invalid Number of Parameters", nullptr},
        {"CreateLayer Main;\nLayerSetSpacing Main 1 2;", "Invalid Number of Parameters", nullptr},
        {"LayerSetSpacing Nobody 1;", "Invalid Paramater Type", nullptr},
        {"CreateLayer Main;\nLAYERSETSPACING mAiN 6;", nullptr, [](FontData& d) { EXPECT_EQ(Main(d).spacing, 6); }},
    };

    int index = 0;
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so only messages from this case's load are checked.
        sink.messages.clear();
        bool ok = false;
        // The index makes file names such as case0.txt, case1.txt and so on.
        auto data = Load(c.text, ok, "case" + std::to_string(index++) + ".txt");
        if (c.error == nullptr) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(data->IsInitialised());
            // Streams the first unexpected message, so a failure shows what was reported.
            EXPECT_TRUE(sink.messages.empty()) << (sink.messages.empty() ? "" : sink.messages[0]);
        } else {
            // ErrorText keeps only the last error, matching the last command.
            EXPECT_EQ(N(data->ErrorText()), c.error);
            // The command under test is on the last line of the file.
            const std::string text = c.text;
            const int lastLine = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
            ASSERT_FALSE(sink.messages.empty());
            const std::string& message = sink.messages.back();
            // The message names the error and the line, then a blank line before the command text.
            EXPECT_NE(message.find(std::string(c.error) + " on Line " + std::to_string(lastLine) + ":\r\n\r\n"),
                      std::string::npos)
                << message;
            // A duplicate layer is reported, but the rest of the file still runs and the load
            // succeeds, as the case's own check confirms.
            if (std::string(c.error) != "Layer Already Exists") {
                EXPECT_FALSE(ok);
                EXPECT_FALSE(data->IsInitialised());
            }
        }
        if (c.check) c.check(*data);
    }
}

// ---- Messages, loading and sharing ---------------------------------------

TEST_F(FontDataFiles, ErrorMessageNamesFileLineAndCommand)
{
    bool ok = true;
    auto data = Load("CreateLayer Main;\n\n  LayerSetSpacing\n    Main x;  # note\n", ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(sink.messages.size(), 1u);
    // The prefix names the full descriptor path and ends in \r\n, followed by the error and its
    // line.
    EXPECT_EQ(sink.messages[0], "Font Descriptor Error in " + home.Sub("fonts/font.txt") +
                                    "\r\nInvalid Paramater Type on Line 3:\r\n\r\nLayerSetSpacing\nMain x");
    // After loading, the line counter reads 0 again.
    EXPECT_EQ(data->CurrentLine(), 0);

    // An undefined layer is reported, then the argument.
    sink.messages.clear();
    // The same data is replaced by a fresh load. That load fails, so only the messages are
    // checked.
    data = Load("LayerSetSpacing Nobody 1;", ok);
    ASSERT_EQ(sink.messages.size(), 2u);
    // The undefined layer is reported first, then the bad argument that it leaves behind.
    EXPECT_NE(sink.messages[0].find("\r\nUndefined Layer on Line 1:"), std::string::npos);
    EXPECT_NE(sink.messages[1].find("\r\nInvalid Paramater Type on Line 1:"), std::string::npos);
}

TEST_F(FontDataFiles, LongCommandTextIsCutInTheMessage)
{
    bool ok = true;
    const std::string longName(400, 'x');
    auto data = Load("LayerSetSpacing " + longName + " 1;", ok);
    ASSERT_FALSE(sink.messages.empty());
    const std::string& m = sink.messages.back();
    // The command text starts after the first blank line, which is four characters long.
    const std::string shown = m.substr(m.find("\r\n\r\n") + 4);
    // The shown text is cut to its first 255 characters. Here that is 16 characters of the command
    // name and space plus 239 of the 400 x's, and the " 1" never appears.
    EXPECT_EQ(shown.size(), 255u);
    EXPECT_EQ(shown, ("LayerSetSpacing " + longName).substr(0, 255));
}

TEST_F(FontDataFiles, WithoutAnAppErrorsAreOnlyStored)
{
    const std::string path = home.Sub("fonts/quiet.txt");
    VornTest::WriteFile(path, "Bogus;");
    FontData data;
    // A null services pointer means errors are kept only in ErrorText; the sink stays silent.
    EXPECT_FALSE(data.Load(path, nullptr));
    EXPECT_EQ(N(data.ErrorText()), "Unknown Command");
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(FontDataFiles, LoadReportsTheTruthAndFillsOnce)
{
    FontData missing;
    // A descriptor that cannot be read gives false and leaves the data uninitialised.
    EXPECT_FALSE(missing.Load(home.Sub("fonts/none.txt"), GetImageServices()));
    EXPECT_FALSE(missing.IsInitialised());

    bool ok = false;
    auto data = Load(kPrelude + "SetDefaultPointSize 14;", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(data->GetPath(), home.Sub("fonts/font.txt"));
    // This is the same prefix that starts every sink message for this file.
    EXPECT_EQ(data->GetErrorPrefix(), "Font Descriptor Error in " + home.Sub("fonts/font.txt") + "\r\n");
    // No second fill, from either source; a failed first fill counts too.
    EXPECT_FALSE(data->Load(home.Sub("fonts/font.txt"), nullptr));
    EXPECT_EQ(data->Layers().size(), 1u);
    auto failed = Load("CreateLayer A;\nBogus;", ok, "failed.txt");
    EXPECT_FALSE(ok);
    VornTest::WriteFile(home.Sub("fonts/good.txt"), "CreateLayer A;");
    // A failed fill also counts as the one fill. The good file is refused, and the layer A from
    // the failed attempt is what remains.
    EXPECT_FALSE(failed->Load(home.Sub("fonts/good.txt"), nullptr));
    EXPECT_EQ(failed->Layers().size(), 1u);
}

TEST_F(FontDataFiles, LayerImagesAreSharedByResolvedPathAndKeptInPaletteForm)
{
    bool ok = false;
    // The path for B climbs out of fonts and back into it, so it resolves to the same file as A's
    // path.
    auto data = Load("CreateLayer A;\nCreateLayer B;\nLayerSetImage A 'glyphs.png';\n"
                     "LayerSetImage B './../fonts/glyphs.png';",
                     ok);
    ASSERT_TRUE(ok) << N(data->ErrorText());
    ASSERT_NE(data->FindLayer(u"a")->image, nullptr);
    // Both layers point to one image object, and the cache holds one entry for the resolved path.
    EXPECT_EQ(data->FindLayer(u"a")->image, data->FindLayer(u"b")->image);
    EXPECT_EQ(data->CachedImageCount(), 1u);
    // The cast relies on the default loader producing a MemoryImage.
    auto* image = static_cast<MemoryImage*>(data->FindLayer(u"a")->image);
    EXPECT_EQ(image->mWidth, 40);
    EXPECT_EQ(image->mHeight, 10);
    // The white PNG is converted to a palette image on load.
    EXPECT_TRUE(image->HasPalette());
}

TEST_F(FontDataFiles, ImageLoaderCanBeReplaced)
{
    std::vector<std::string> asked;
    // The replacement records each resolved path and returns an empty 3 x 2 image instead of
    // reading the file, which does not exist.
    SetFontImageLoader([&](const std::string& path, ImageServices* app) {
        asked.push_back(path);
        auto image = std::make_unique<MemoryImage>(app);
        image->CreateEmpty(3, 2);
        return image;
    });
    bool ok = false;
    auto data = Load("CreateLayer A;\nLayerSetImage A 'sub/pic.png';", ok);
    // Restored before any ASSERT can leave the test early, so later tests use the default loader.
    SetFontImageLoader(nullptr);
    ASSERT_TRUE(ok);
    ASSERT_EQ(asked.size(), 1u);
    // Only the file name is checked, not how the directory part was resolved.
    EXPECT_NE(asked[0].find("pic.png"), std::string::npos);
    EXPECT_EQ(data->FindLayer(u"a")->image->mWidth, 3);
}

// Characters past 255 come from UTF-16 descriptors.
TEST_F(FontDataFiles, WideCharactersUseTheirOwnPages)
{
    const std::u16string text =
        u"CreateLayer Main;\nLayerSetCharWidths Main ('\u0101' 'A') (6 5);\n"
        u"LayerSetKerningPairs Main ('A\u0101' '\u0101A' '\u3042A') (-2 3 7);\nSetCharMap ('\u0141') ('B');";
    // A UTF-16 little-endian byte order mark; each code unit that follows is written low byte
    // first, then high byte.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 255));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    const std::string path = home.Sub("fonts/wide.txt");
    VornTest::WriteFile(path, bytes);
    FontData data;
    ASSERT_TRUE(data.Load(path, GetImageServices())) << N(data.ErrorText());
    const FontLayer& layer = *data.FindLayer(u"MAIN");
    // Characters are kept in pages of 256 by their high byte: 0x0101 >> 8 = 1, so page 1 must
    // exist.
    ASSERT_NE(layer.Page(1), nullptr);
    EXPECT_EQ(layer.Find(u'\u0101')->width, 6);
    // Kerning pairs cross pages: A on page 0 kerns against 0x0101 on page 1, and the reverse pair
    // holds a different value.
    EXPECT_EQ(layer.Find(u'A')->Kerning(u'\u0101'), -2);
    EXPECT_EQ(layer.Find(u'\u0101')->Kerning(u'A'), 3);
    // A first character without data gets its page, and keeps its kerning.
    ASSERT_NE(layer.Find(u'\u3042'), nullptr);
    EXPECT_EQ(layer.Find(u'\u3042')->Kerning(u'A'), 7);
    EXPECT_EQ(layer.Find(u'\u3042')->width, 0);
    // The map works on low bytes: 0x141 sets the entry of 0x41.
    EXPECT_EQ(data.MapChar(u'A'), u'B');
    // The entry for 0x41 was set, but the character 0x141 itself still maps to itself.
    EXPECT_EQ(data.MapChar(u'\u0141'), u'\u0141');
}

TEST(FontDataRefs, LastReleaseDeletesTheData)
{
    auto* data = new FontData();
    // Two AddRef calls on a fresh object, then one Release, leave the count at 1.
    data->AddRef();
    data->AddRef();
    data->Release();
    EXPECT_EQ(data->RefCount(), 1);
    data->Release();  // deleted here; the sanitizer run catches a leak or a double free
}

// ---- Image and widths ------------------------------------------------------

TEST_F(FontDataFiles, ImageAndWidthsLayOutGlyphsAlongTheTop)
{
    MemoryImage strip;
    strip.CreateEmpty(30, 12);
    // The file gives the space width (4) and the ascent (9), then character and width pairs
    // separated by any whitespace, blank lines included. '!' has no width, so it ends the list.
    VornTest::WriteFile(home.Sub("w.txt"), "4 9\nA 5  B\t7\n\nc 3\n!");
    FontData data;
    ASSERT_TRUE(data.LoadImageAndWidths(&strip, home.Sub("w.txt")));
    EXPECT_TRUE(data.IsInitialised());
    EXPECT_EQ(data.GetPath(), home.Sub("w.txt"));
    ASSERT_EQ(data.Layers().size(), 1u);
    // The single layer has an empty name and can be found by it.
    const FontLayer& layer = *data.Layers()[0];
    EXPECT_EQ(data.FindLayer(u""), &layer);
    EXPECT_EQ(layer.image, &strip);
    EXPECT_EQ(layer.ascent, 9);
    // Height is taken from the image, 12, not from the ascent.
    EXPECT_EQ(layer.height, 12);
    EXPECT_EQ(layer.Find(u' ')->width, 4);
    // The space gets a width but no image rectangle.
    EXPECT_EQ(layer.Find(u' ')->imageRect, Rect());
    // Glyphs are laid out left to right along the top, each a full image height: A at 0, B at 0 +
    // 5 = 5, c at 5 + 7 = 12.
    EXPECT_EQ(layer.Find(u'A')->imageRect, Rect(0, 0, 5, 12));
    EXPECT_EQ(layer.Find(u'B')->imageRect, Rect(5, 0, 7, 12));
    EXPECT_EQ(layer.Find(u'c')->imageRect, Rect(12, 0, 3, 12));
    EXPECT_EQ(layer.Find(u'!')->width, 0);  // a character without a width ends the list
    // A and B have no lower case: a and b draw them; c has no upper case.
    EXPECT_EQ(data.MapChar(u'a'), u'A');
    EXPECT_EQ(data.MapChar(u'b'), u'B');
    EXPECT_EQ(data.MapChar(u'C'), u'c');
    EXPECT_EQ(data.MapChar(u'c'), u'c');
    EXPECT_EQ(data.MapChar(u'D'), u'D');
    // A second fill is refused, as it is for descriptors.
    EXPECT_FALSE(data.LoadImageAndWidths(&strip, home.Sub("w.txt")));  // filled once
}

TEST_F(FontDataFiles, ImageAndWidthsRefusesBadFilesAndLeavesNothingBehind)
{
    MemoryImage strip;
    strip.CreateEmpty(30, 12);
    // In order these are: empty, the ascent missing, a non-numeric space width, a negative glyph
    // width, a negative space width, and a width at the int maximum followed by another glyph.
    const char* bad[] = {"", "4", "x 9 A 5", "4 9 A 5 B -7", "-1 9 A 5", "4 9 A 2147483647 B 1"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        VornTest::WriteFile(home.Sub("bad.txt"), text);
        FontData data;
        EXPECT_FALSE(data.LoadImageAndWidths(&strip, home.Sub("bad.txt")));
        EXPECT_FALSE(data.IsInitialised());
        // A refused file leaves no layer and no character map entries behind.
        EXPECT_TRUE(data.Layers().empty());
        EXPECT_EQ(data.MapChar(u'a'), u'a');
    }
    FontData data;
    // A missing widths file is refused.
    EXPECT_FALSE(data.LoadImageAndWidths(&strip, home.Sub("absent.txt")));
    // A null image is refused, even though the widths file exists.
    EXPECT_FALSE(data.LoadImageAndWidths(nullptr, home.Sub("bad.txt")));
}

}  // namespace
