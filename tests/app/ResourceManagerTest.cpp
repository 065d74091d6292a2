// Loading resource groups and looking resources up: one resource per call,
// skipping program and loaded resources, image options, alpha images and
// grids, mask-only images in their own colour on two threads at once, fonts,
// the Require errors, unloading, and failures that leave nothing half-made.
#include "app/ResourceManager.h"
#include "display/DDImage.h"
#include "graphics/ImageFont.h"
#include "graphics/SysFont.h"
#include "platform/Thread.h"
#include "resources/ImageLib.h"
#include "sound/DSoundInstance.h"
#include "sound/DSoundManager.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Vorn;
using Res = ResourceManager;

// Writes a width x height PNG whose pixels come from the function.
template <class Pixel>
void WritePng(const std::string& path, int width, int height, Pixel pixel)
{
    ImageLib::Image file;
    // ASSERT_TRUE inside this helper returns only from the helper, so a failed Create or SavePng
    // records a failure while the calling test goes on.
    ASSERT_TRUE(file.Create(width, height));
    // Pixels are stored row by row, so pixel (x, y) sits at index y * width + x, the same layout
    // PixelAt reads back.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            file.GetBits()[y * width + x] = pixel(x, y);
    VornTest::WriteFile(path, "");
    ASSERT_TRUE(ImageLib::SavePng(path, file));
}

void WriteSolidPng(const std::string& path, int width, int height, uint32_t colour)
{
    WritePng(path, width, height, [colour](int, int) { return colour; });
}

class ResourceLoadTest : public ::testing::Test, public VornTest::HeadlessAppFixture {
protected:
    // The fixture's home folder becomes the working folder, so manifest and resource paths in
    // these tests are relative to it.
    VornTest::InFolder inData{home.Path()};
    // This is the application's own manager; tests that need separate group state build another
    // ResourceManager on the same app, and such managers share the app's images.
    ResourceManager& manager = *app->mResourceManager;

    // Wraps the elements in a single group "G" and reads them into the given manager, or the
    // fixture's manager when none is given. A failed read is reported with that manager's error
    // text and also returned, so callers can ASSERT on it.
    bool ReadGroup(const std::string& elements, ResourceManager* into = nullptr, const std::string& name = "m.xml")
    {
        VornTest::WriteFile(home.Sub(name),
                            "<ResourceManifest>\n<Resources id=\"G\">\n" + elements + "\n</Resources>\n</ResourceManifest>\n");
        ResourceManager& target = into ? *into : manager;
        const bool read = target.ReadManifestFile(name);
        EXPECT_TRUE(read) << target.ErrorText();
        return read;
    }
    // Looks ids up only in the fixture's manager and compares them with case; an unknown or not
    // yet loaded id gives null.
    DDImage* Loaded(const std::string& id) { return manager.FindImage(id).GetImage(); }
    uint32_t PixelAt(const std::string& id, int x, int y)
    {
        DDImage* image = Loaded(id);
        // A missing image reads as pixel 0, so it shows up as a pixel mismatch rather than a
        // crash.
        return image ? image->GetPixels()[y * image->GetWidth() + x] : 0;
    }
    // A 3-glyph strip and its widths file for image fonts.
    void WriteFontStrip()
    {
        WriteSolidPng(home.Sub("fonts/strip.png"), 12, 8, 0xFFFFFFFF);
        VornTest::WriteFile(home.Sub("fonts/widths.txt"), "3 8\nA 4\nB 4\nC 4\n");
    }
};

TEST_F(ResourceLoadTest, OneResourcePerCallSkippingProgramAndLoadedResources)
{
    // The two images have different sizes, so the width check below tells them apart.
    WriteSolidPng(home.Sub("images/a.png"), 4, 2, 0xFF102030);
    WriteSolidPng(home.Sub("images/b.png"), 3, 3, 0xFF405060);
    WriteFontStrip();
    // The default path "images" is put before each image path, and the ids come from the file
    // names ("a", "b"). The font's widths path climbs back out with "../fonts" yet stays inside
    // the data folder, while its image path is taken as written.
    ASSERT_TRUE(ReadGroup(R"(<SetDefaults path="images"/>
<Image path="a.png"/>
<Image path="!program" id="SCREEN"/>
<Image path="b.png"/>
<Font path="../fonts/widths.txt" image="fonts/strip.png" id="F"/>)"));

    // Group names match without case in the group lists.
    manager.StartGroupLoad("g");
    // Each call loads exactly one resource and returns true; after the first call only a is there.
    EXPECT_TRUE(manager.LoadNextResource());
    ASSERT_NE(Loaded("a"), nullptr);
    EXPECT_EQ(Loaded("b"), nullptr);
    EXPECT_EQ(Loaded("a")->GetWidth(), 4);
    // The second call lands on b: the "!program" image in between takes no call of its own.
    EXPECT_TRUE(manager.LoadNextResource());
    EXPECT_NE(Loaded("b"), nullptr);
    EXPECT_TRUE(manager.LoadNextResource());
    EXPECT_NE(manager.FindFont("F"), nullptr);
    // The list is used up; HasFailed staying false tells this end apart from a failure.
    EXPECT_FALSE(manager.LoadNextResource());
    EXPECT_FALSE(manager.HasFailed());
    EXPECT_EQ(manager.FindImage("SCREEN").GetImage(), nullptr);

    // Loading the group (again) loads nothing and reports no failure.
    DDImage* first = Loaded("a");
    const std::size_t shared = app->SharedImageCount();
    // Loading a group that is already loaded returns true, keeps the same image and adds no shared
    // image; IsGroupLoaded matches "g" without case.
    EXPECT_TRUE(manager.LoadGroup("G"));
    EXPECT_TRUE(manager.IsGroupLoaded("g"));
    EXPECT_EQ(Loaded("a"), first);
    EXPECT_EQ(app->SharedImageCount(), shared);
    // Every resource of G is loaded already, so the very first call finds nothing to do and still
    // reports no failure.
    manager.StartGroupLoad("G");
    EXPECT_FALSE(manager.LoadNextResource());
    EXPECT_FALSE(manager.HasFailed());

    // An unknown group is empty; without a started group nothing loads.
    manager.StartGroupLoad("Other");
    EXPECT_FALSE(manager.LoadNextResource());
    EXPECT_FALSE(manager.HasFailed());
    // A fresh manager with no started group has nothing to load.
    ResourceManager idle(app.get());
    EXPECT_FALSE(idle.LoadNextResource());
}

TEST_F(ResourceLoadTest, LookupsCompareIdsWithCaseAndRequireThrowsWithTheFirstError)
{
    WriteSolidPng(home.Sub("a.png"), 2, 2, 0xFF000000);
    WriteFontStrip();
    ASSERT_TRUE(ReadGroup(R"(<Image path="a.png" id="Fish"/>
<Image path="!program" id="MADE"/>
<Sound path="bubble" id="SOUND_BUBBLE"/>
<Font path="fonts/widths.txt" image="fonts/strip.png" id="FONT_HUD"/>)"));
    manager.StartGroupLoad("G");
    // Only Fish is loaded, by this one call; the sound and the font stay unloaded, so the lookups
    // below test ids that are defined but not loaded.
    ASSERT_TRUE(manager.LoadNextResource());

    EXPECT_NE(manager.FindImage("Fish").GetImage(), nullptr);
    // Ids compare with case, so "FISH" misses.
    EXPECT_EQ(manager.FindImage("FISH").GetImage(), nullptr);
    EXPECT_EQ(manager.FindImage("nothing").GetImage(), nullptr);
    // A sound without a slot reads as -1.
    EXPECT_EQ(manager.FindSoundId("SOUND_BUBBLE"), -1);  // defined, not loaded
    EXPECT_EQ(manager.FindFont("FONT_HUD"), nullptr);
    EXPECT_FALSE(manager.HasFailed());  // the quiet forms never fail

    // When the image is there, RequireImage gives the same image as FindImage.
    EXPECT_EQ(manager.RequireImage("Fish").GetImage(), manager.FindImage("Fish").GetImage());
    struct Case {
        std::function<void()> lookup;
        const char* text;
    } const cases[] = {
        {[&] { manager.RequireImage("fish"); }, "Image resource not found: fish"},
        {[&] { manager.RequireImage("MADE"); }, "Image resource not found: MADE"},
        {[&] { manager.RequireSoundId("SOUND_BUBBLE"); }, "Sound resource not found: SOUND_BUBBLE"},
        {[&] { manager.RequireFont("FONT_HUD"); }, "Font resource not found: FONT_HUD"},
    };
    for (const Case& c : cases) {
        manager.StartGroupLoad("G");  // clears the error
        try {
            c.lookup();
            // Reached only when the lookup did not throw.
            ADD_FAILURE() << c.text;
        } catch (const ResourceManagerException& e) {
            EXPECT_STREQ(e.what(), c.text);
            // The thrown text is also kept as the manager's error text.
            EXPECT_EQ(manager.ErrorText(), c.text);
        }
    }
    // The exception carries the first error, not the lookup's.
    manager.StartGroupLoad("G");
    // An error recorded before the lookup: the Require that follows throws with this text instead
    // of its own.
    manager.Fail("Earlier error");
    try {
        manager.RequireFont("FONT_HUD");
        ADD_FAILURE();
    } catch (const ResourceManagerException& e) {
        EXPECT_EQ(e.Text(), "Earlier error");
    }

    // Images by index in id order.
    EXPECT_EQ(manager.ImageAt(0).GetImage(), Loaded("Fish"));
    EXPECT_EQ(manager.ImageAt(1).GetImage(), nullptr);  // MADE: defined, never loaded
    EXPECT_EQ(manager.ImageAt(2).GetImage(), nullptr);
    EXPECT_EQ(manager.ImageAt(-1).GetImage(), nullptr);
}

TEST_F(ResourceLoadTest, ImageOptionsReachTheImage)
{
    // Two colours, opaque: fits a palette and has no partial alpha.
    WritePng(home.Sub("two.png"), 6, 2, [](int x, int) { return x < 3 ? 0xFF0000FFu : 0xFF00FF00u; });
    // Column 0 has alpha 0x80, so the image has partial alpha.
    WritePng(home.Sub("soft.png"), 2, 2, [](int x, int) { return x == 0 ? 0x80FFFFFFu : 0xFFFFFFFFu; });
    // The same file under different variants gives four separate images; the "!scratch" path takes
    // no file.
    ASSERT_TRUE(ReadGroup(R"(<Image path="two.png" id="PAL"/>
<Image path="two.png" id="RAW" variant="raw" nopal a4r4g4b4 a8r8g8b8 minsubdivide nobits />
<Image path="two.png" id="ANIM" variant="anim" nopal anim="loop" rows="2" cols="3" framedelay="5"/>
<Image path="two.png" id="SURF" variant="surface" nopal ddsurface />
<Image path="soft.png" id="SOFT" nopal ddsurface />
<Image path="!scratch" id="SCRATCH"/>)"));
    ASSERT_TRUE(manager.LoadGroup("G")) << manager.ErrorText();

    DDImage* pal = Loaded("PAL");
    // Without nopal the two-colour image gets a palette; the other settings keep their defaults:
    // texture flags 0, one row and no animation.
    EXPECT_TRUE(pal->HasPalette());
    EXPECT_EQ(pal->GetTextureFlags(), 0);
    EXPECT_EQ(pal->mNumRows, 1);
    EXPECT_EQ(pal->mAnim, nullptr);

    DDImage* raw = Loaded("RAW");
    EXPECT_NE(raw, pal);  // another variant is another image
    EXPECT_FALSE(raw->HasPalette());
    // The three texture options combine into one flags value; the single a8r8g8b8 set-up in the
    // next test gives 8. nobits shows up as ReleasePixelsWanted.
    EXPECT_EQ(raw->GetTextureFlags(), 4 | 8 | 1);
    EXPECT_TRUE(raw->ReleasePixelsWanted());

    DDImage* anim = Loaded("ANIM");
    ASSERT_NE(anim->mAnim, nullptr);
    // The frame count is the larger of rows (2) and cols (3), and framedelay gives 5.
    EXPECT_EQ(anim->mAnim->kind, AnimKind_Loop);
    EXPECT_EQ(anim->mAnim->frameCount, 3);
    EXPECT_EQ(anim->mAnim->frameDelay, 5);
    EXPECT_EQ(anim->mNumRows, 2);
    EXPECT_EQ(anim->mNumCols, 3);
    // With neither nobits nor ddsurface, the animated image keeps its pixels.
    EXPECT_FALSE(anim->ReleasePixelsWanted());
    // The image has its own copy of the record.
    auto& animRes = static_cast<Res::ImageRes&>(*manager.Images().at("ANIM"));
    // The two pointers differ, so the image's record is not the resource's own mAnimInfo.
    EXPECT_NE(anim->mAnim.get(), &animRes.mAnimInfo);

    // ddsurface on an opaque image makes it surface-only and gives up its pixels; SOFT, which has
    // partial alpha, keeps both.
    EXPECT_TRUE(Loaded("SURF")->mSurfaceOnly);
    EXPECT_TRUE(Loaded("SURF")->ReleasePixelsWanted());
    EXPECT_FALSE(Loaded("SOFT")->mSurfaceOnly);  // partial alpha keeps its pixels
    EXPECT_FALSE(Loaded("SOFT")->ReleasePixelsWanted());

    // A '!' path other than "!program" is an empty image made for drawing into.
    ASSERT_NE(Loaded("SCRATCH"), nullptr);
    EXPECT_EQ(Loaded("SCRATCH")->GetWidth(), 0);
}

// A file that another group has loaded already is the same image; a later
// definition sets it up again. The loading thread leaves it alone, since the
// first group's screens may be drawing it, and the main thread applies the
// set-up when it sees the loading end.
TEST_F(ResourceLoadTest, AnImageAnotherGroupLoadedTakesTheLaterSetUp)
{
    WritePng(home.Sub("fish.png"), 6, 2, [](int, int) { return 0xFF0000FFu; });
    ASSERT_TRUE(ReadGroup(R"(<Image path="fish.png" id="FISH" nopal />)"));
    // The first load is plain: no animation.
    ASSERT_TRUE(manager.LoadGroup("G")) << manager.ErrorText();
    DDImage* fish = Loaded("FISH");
    ASSERT_NE(fish, nullptr);
    EXPECT_EQ(fish->mAnim, nullptr);

    // On the main thread: at once.
    app->mMainThreadId = Plat::CurrentThreadId();
    // A second manager that defines the same file under the same id gets the same shared image.
    ResourceManager sheet(app.get());
    ASSERT_TRUE(ReadGroup(R"(<Image path="fish.png" id="FISH" nopal anim="loop" rows="2" cols="3" framedelay="5"/>)",
                          &sheet, "n.xml"));
    ASSERT_TRUE(sheet.LoadGroup("G")) << sheet.ErrorText();
    EXPECT_EQ(sheet.FindImage("FISH").GetImage(), fish);
    ASSERT_NE(fish->mAnim, nullptr);
    EXPECT_EQ(fish->mAnim->frameDelay, 5);
    EXPECT_EQ(fish->mNumRows, 2);
    EXPECT_EQ(fish->mNumCols, 3);
    // Kept so the test can check that the load on the other thread replaces nothing.
    const ImageAnim* record = fish->mAnim.get();

    // On the loading thread: nothing changes until the main thread applies it.
    ResourceManager later(app.get());
    ASSERT_TRUE(ReadGroup(R"(<Image path="fish.png" id="FISH" nopal anim="once" rows="1" cols="2" a8r8g8b8 />)",
                          &later, "o.xml"));
    bool loaded = false;
    // A std::thread never has mMainThreadId, so this load runs as the loading thread; join makes
    // loaded safe to read.
    std::thread loader([&] { loaded = later.LoadGroup("G"); });
    loader.join();
    ASSERT_TRUE(loaded) << later.ErrorText();
    EXPECT_EQ(later.FindImage("FISH").GetImage(), fish);
    // Same record, three columns, flags 0: none of the later set-up has been applied yet.
    EXPECT_EQ(fish->mAnim.get(), record);
    EXPECT_EQ(fish->mNumCols, 3);
    EXPECT_EQ(fish->GetTextureFlags(), 0);
    // This applies the waiting set-up on the calling thread: a once animation, 1 row, 2 columns,
    // and the a8r8g8b8 flag 8.
    later.ApplyDeferredImageSetups();
    ASSERT_NE(fish->mAnim, nullptr);
    EXPECT_EQ(fish->mAnim->kind, AnimKind_Once);
    EXPECT_EQ(fish->mNumRows, 1);
    EXPECT_EQ(fish->mNumCols, 2);
    EXPECT_EQ(fish->GetTextureFlags(), 8);
    // Applied once.
    fish->mNumCols = 7;
    later.ApplyDeferredImageSetups();
    EXPECT_EQ(fish->mNumCols, 7);
}

TEST_F(ResourceLoadTest, AlphaImagesAndGridsAndTheirErrors)
{
    WriteSolidPng(home.Sub("img/pic.png"), 4, 2, 0xFF112233);
    // Low byte of each mask pixel = its index; the other bytes are noise.
    WritePng(home.Sub("img/alpha.png"), 4, 2, [](int x, int y) { return 0xFFABCD00u | uint32_t(y * 4 + x); });
    // Cell mask low bytes: 0x10, 0x20 on the top row and 0x30, 0x40 on the bottom row.
    WritePng(home.Sub("img/cell.png"), 2, 2, [](int x, int y) { return 0xFF000000u | uint32_t(0x10 * (y * 2 + x + 1)); });
    WriteSolidPng(home.Sub("img/wide.png"), 5, 2, 0xFFFFFFFF);
    ASSERT_TRUE(ReadGroup(R"(<SetDefaults path="img"/>
<Image path="pic.png" id="ALPHA" alphaimage="alpha.png" nopal />
<Image path="pic.png" id="GRID" variant="grid" alphagrid="cell.png" cols="2" nopal />)"));
    ASSERT_TRUE(manager.LoadGroup("G")) << manager.ErrorText();
    // Pixel i sits at (i % 4, i / 4) and must take alpha i over pic's colour: for example i = 6 at
    // (2, 1) gives 0x06112233. The mask's upper bytes never reach the result.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(PixelAt("ALPHA", i % 4, i / 4), uint32_t(i) << 24 | 0x112233u) << i;
    // cols="2" cuts the 4x2 picture into two 2x2 cells, and each cell takes the whole of cell.png.
    // So column x reads cell column x % 2: (3, 0) gets 0x20 and (2, 1) gets 0x30.
    const uint32_t cellAlpha[2][2] = {{0x10, 0x20}, {0x30, 0x40}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt("GRID", x, y), cellAlpha[y][x % 2] << 24 | 0x112233u) << x << "," << y;

    struct Case {
        const char* element;
        const char* error;
    } const cases[] = {
        {R"(<Image path="pic.png" variant="1" alphaimage="wide.png"/>)",
         "AlphaImage size mismatch between img/pic.png and img/wide.png"},
        {R"(<Image path="pic.png" variant="2" alphagrid="wide.png" cols="2"/>)",
         "GridAlphaImage size mismatch between img/pic.png and img/wide.png"},
        {R"(<Image path="pic.png" variant="3" alphagrid="cell.png" cols="0"/>)",
         "GridAlphaImage size mismatch between img/pic.png and img/cell.png"},
        {R"(<Image path="pic.png" variant="4" alphagrid="cell.png" rows="-1" cols="2"/>)",
         "GridAlphaImage size mismatch between img/pic.png and img/cell.png"},
        {R"(<Image path="pic.png" variant="5" alphaimage="gone.png"/>)", "Failed to load image: img/gone.png"},
        {R"(<Image path="none.png"/>)", "Failed to load image: img/none.png"},
    };
    for (const Case& c : cases) {
        // A new manager for each case, so no case's error or state reaches the next.
        ResourceManager other(app.get());
        ASSERT_TRUE(ReadGroup(std::string("<SetDefaults path=\"img\"/>") + c.element, &other, "bad.xml"));
        // The count is taken after reading, so it measures only what the failing load leaves
        // behind.
        const std::size_t before = app->SharedImageCount();
        EXPECT_FALSE(other.LoadGroup("G")) << c.element;
        EXPECT_EQ(other.ErrorText(), c.error);
        EXPECT_FALSE(other.IsGroupLoaded("G"));
        // Nothing half-made stays: not with the resource, not in the shared images.
        EXPECT_EQ(other.ImageAt(0).GetImage(), nullptr) << c.element;
        EXPECT_EQ(app->SharedImageCount(), before) << c.element;
    }
}

TEST_F(ResourceLoadTest, AFailedLoadCanBeRetriedOnceTheFileIsRight)
{
    WriteSolidPng(home.Sub("pic.png"), 4, 2, 0xFF112233);
    // The mask is 3x2 and the picture 4x2, so the second resource fails.
    WriteSolidPng(home.Sub("mask.png"), 3, 2, 0xFF000080);
    ASSERT_TRUE(ReadGroup(R"(<Image path="first.png"/>
<Image path="pic.png" alphaimage="mask.png" nopal />
<Image path="last.png"/>)"));
    // The first and last files appear only after the manifest is read; they need to exist only by
    // load time.
    WriteSolidPng(home.Sub("first.png"), 1, 1, 0xFF000000);
    WriteSolidPng(home.Sub("last.png"), 1, 1, 0xFF000000);

    // The load stops at the second resource: first stays loaded, while pic and last are left
    // unloaded.
    EXPECT_FALSE(manager.LoadGroup("G"));
    EXPECT_EQ(manager.ErrorText(), "AlphaImage size mismatch between pic.png and mask.png");
    EXPECT_NE(Loaded("first"), nullptr);
    EXPECT_EQ(Loaded("pic"), nullptr);
    EXPECT_EQ(Loaded("last"), nullptr);  // the group stopped at the failure
    EXPECT_FALSE(manager.LoadNextResource());  // and stays stopped

    // With the mask at the right size, LoadGroup goes over first, which is already loaded, and
    // reads pic again. The mask's low byte 0x80 becomes the alpha, which gives 0x80112233.
    WriteSolidPng(home.Sub("mask.png"), 4, 2, 0xFF000080);
    EXPECT_TRUE(manager.LoadGroup("G")) << manager.ErrorText();
    EXPECT_EQ(PixelAt("pic", 3, 1), 0x80112233u);  // read and merged afresh
    EXPECT_NE(Loaded("last"), nullptr);
}

// The colour of a mask-only image goes with its load: the loading thread and
// the main thread load such images at the same time in different colours.
TEST_F(ResourceLoadTest, MaskOnlyImagesTakeTheirOwnColourOnTwoThreadsAtOnce)
{
    // Many images on each side, so that the two loads overlap in time.
    constexpr int kImages = 24;
    std::string red;
    std::string plain;
    for (int i = 0; i < kImages; ++i) {
        // Only the "_"-prefixed file exists for each path, so each image loads as a mask-only
        // image; the r and w masks are identical.
        WritePng(home.Sub("masks/_r" + std::to_string(i) + ".png"), 2, 1,
                 [](int x, int) { return x == 0 ? 0xFFFFFFFFu : 0xFF000040u; });
        WritePng(home.Sub("masks/_w" + std::to_string(i) + ".png"), 2, 1,
                 [](int x, int) { return x == 0 ? 0xFFFFFFFFu : 0xFF000040u; });
        // Only the r images name a colour; the w images keep the default alpha colour, white.
        red += "<Image path=\"r" + std::to_string(i) + "\" alphacolor=\"FF0000\" nopal />\n";
        plain += "<Image path=\"w" + std::to_string(i) + "\" nopal />\n";
    }
    ResourceManager other(app.get());
    ASSERT_TRUE(ReadGroup("<SetDefaults path=\"masks\"/>" + red, &manager, "red.xml"));
    ASSERT_TRUE(ReadGroup("<SetDefaults path=\"masks\"/>" + plain, &other, "plain.xml"));

    // Both managers load at once, one on a new thread and one on this thread, each with its own
    // group of images.
    std::thread loader([&] { EXPECT_TRUE(manager.LoadGroup("G")) << manager.ErrorText(); });
    EXPECT_TRUE(other.LoadGroup("G")) << other.ErrorText();
    loader.join();
    for (int i = 0; i < kImages; ++i) {
        // The mask's low byte becomes the alpha over the image's colour: 0xFF and 0x40 over red
        // for r, and over white for w. Any colour passed from one load to the other would show up
        // here.
        EXPECT_EQ(PixelAt("r" + std::to_string(i), 0, 0), 0xFFFF0000u) << i;
        EXPECT_EQ(PixelAt("r" + std::to_string(i), 1, 0), 0x40FF0000u) << i;
        DDImage* white = other.FindImage("w" + std::to_string(i)).GetImage();
        ASSERT_NE(white, nullptr);
        EXPECT_EQ(white->GetPixels()[0], 0xFFFFFFFFu) << i;
        EXPECT_EQ(white->GetPixels()[1], 0x40FFFFFFu) << i;
    }
}

TEST_F(ResourceLoadTest, FontsFromImagesDescriptorsReferencesAndTheSystem)
{
    WriteFontStrip();
    VornTest::WriteFile(home.Sub("fonts/desc.txt"),
                        "SetDefaultPointSize 10;\nCreateLayer Main;\nLayerSetImage Main 'strip.png';\n"
                        "LayerSetCharWidths Main ('A') (4);\n");
    // The tags are split on commas and white space, with empty pieces dropped and the rest
    // upper-cased: "Red, big\tsmall\r\n,,x" becomes RED, BIG, SMALL, X.
    ASSERT_TRUE(ReadGroup("<Font path=\"fonts/widths.txt\" image=\"fonts/strip.png\" id=\"STRIP\" "
                          "tags=\"Red, big\tsmall\r\n,,x\"/>\n"
                          "<Font path=\"fonts/desc.txt\" id=\"DESC\"/>\n"
                          "<Font path=\"!ref:STRIP\" id=\"COPY\"/>\n"
                          "<Font path=\"!sys:DejaVu Sans\" id=\"SYS\" size=\"12\" shadow />"));
    ASSERT_TRUE(manager.LoadGroup("G")) << manager.ErrorText();

    auto* strip = dynamic_cast<ImageFont*>(manager.FindFont("STRIP"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetTags(), (std::vector<std::u16string>{u"RED", u"BIG", u"SMALL", u"X"}));
    // After the load the image font is ready and reads its widths from the widths file.
    EXPECT_TRUE(strip->IsPrepared());
    EXPECT_EQ(strip->CharWidth(u'B'), 4);
    auto& stripRes = static_cast<Res::FontRes&>(*manager.Fonts().at("STRIP"));
    ASSERT_NE(stripRes.mImage, nullptr);  // the resource owns the glyph image
    EXPECT_EQ(stripRes.mImage->GetWidth(), 12);

    auto* desc = dynamic_cast<ImageFont*>(manager.FindFont("DESC"));
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->GetPointSize(), 10);

    // "!ref:STRIP" makes a separate font object that shares STRIP's data.
    auto* copy = dynamic_cast<ImageFont*>(manager.FindFont("COPY"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, strip);
    EXPECT_EQ(copy->GetData(), strip->GetData());

    // A "!sys:" path makes a SysFont, and the shadow flag reaches it.
    auto* sys = dynamic_cast<SysFont*>(manager.FindFont("SYS"));
    ASSERT_NE(sys, nullptr);
    EXPECT_TRUE(sys->mShadow);

    struct Case {
        const char* element;
        const char* error;
    } const cases[] = {
        {R"(<Font path="!ref:NOPE" id="R"/>)", "Ref font not found: NOPE"},
        {R"(<Font path="!ref:LATER" id="R"/><Font path="fonts/desc.txt" id="LATER"/>)", "Ref font not found: LATER"},
        {R"(<Font path="fonts/none.txt" id="D"/>)", "Failed to load font: fonts/none.txt"},
        {R"(<Font path="fonts/none.txt" image="fonts/strip.png" id="W"/>)", "Failed to load font: fonts/none.txt"},
        {R"(<Font path="fonts/widths.txt" image="fonts/none.png" id="I"/>)", "Failed to load image: fonts/none.png"},
    };
    for (const Case& c : cases) {
        ResourceManager other(app.get());
        ASSERT_TRUE(ReadGroup(c.element, &other, "fonts.xml"));
        EXPECT_FALSE(other.LoadGroup("G")) << c.element;
        // The cases above cover a missing descriptor, a missing widths file next to an image, and
        // a missing glyph image.
        EXPECT_EQ(other.ErrorText(), c.error);
        // The failed font keeps neither a font nor a glyph image.
        for (const auto& [id, res] : other.Fonts()) {
            auto& font = static_cast<Res::FontRes&>(*res);
            if (id != "LATER") {
                EXPECT_EQ(font.mFont, nullptr) << c.element;
                EXPECT_EQ(font.mImage, nullptr) << c.element;
            }
        }
    }
}

// A 16-bit mono WAV file of a few samples.
void WriteWav(const std::string& path)
{
    // Writes v's low byte first, the little-endian order that WAV headers use.
    auto le = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
        return out;
    };
    const std::string samples(64, '\x10');
    // The RIFF size is 36 header bytes plus the data. The fmt chunk gives PCM format 1, one
    // channel, 22050 Hz, 44100 bytes per second, block align 2 and 16 bits, followed by 64 bytes
    // of data.
    VornTest::WriteFile(path, "RIFF" + le(36 + static_cast<uint32_t>(samples.size()), 4) + "WAVEfmt " + le(16, 4) +
                                  le(1, 2) + le(1, 2) + le(22050, 4) + le(44100, 4) + le(2, 2) + le(16, 2) + "data" +
                                  le(static_cast<uint32_t>(samples.size()), 4) + samples);
}

TEST_F(ResourceLoadTest, SoundsTakeFreeSlotsWithTheirLevelAndBalanceUntilNoneIsLeft)
{
    auto* sounds = new DSoundManager(1, false);  // sound on, into no output
    // The application's sound manager is replaced, so the loads below take slots from this
    // manager.
    app->mSoundManager = sounds;
    WriteWav(home.Sub("sounds/plain.wav"));
    WriteWav(home.Sub("sounds/soft.wav"));
    // The id prefix applies to derived ids and to the explicit MUTE alike, giving SOUND_plain,
    // SOUND_soft and SOUND_MUTE.
    ASSERT_TRUE(ReadGroup(R"(<SetDefaults path="sounds" idprefix="SOUND_"/>
<Sound path="plain"/>
<Sound path="soft" volume="0.5" pan="-300"/>
<Sound path="plain" id="MUTE" volume="0"/>)"));
    ASSERT_TRUE(manager.LoadGroup("G")) << manager.ErrorText();

    const SoundId plain = manager.FindSoundId("SOUND_plain");
    const SoundId soft = manager.FindSoundId("SOUND_soft");
    const SoundId mute = manager.FindSoundId("SOUND_MUTE");
    ASSERT_TRUE(IsValidSoundId(plain) && IsValidSoundId(soft) && IsValidSoundId(mute));
    EXPECT_NE(plain, soft);
    EXPECT_NE(plain, mute);  // the same file twice takes two slots
    EXPECT_EQ(manager.RequireSoundId("SOUND_soft"), soft);
    struct Case {
        SoundId id;
        int32_t volume;  // hundredths of a decibel
        int32_t pan;
    } const cases[] = {{plain, 0, 0}, {soft, -605, -300}, {mute, -10000, 0}};
    for (const Case& c : cases) {
        // Each voice reads back what its slot's buffer was set to; the starting values of 1 show
        // whether GetVolume and GetPan wrote anything.
        auto* voice = dynamic_cast<DSoundInstance*>(sounds->NewVoice(c.id));
        ASSERT_NE(voice, nullptr) << c.id;
        int32_t volume = 1;
        int32_t pan = 1;
        voice->Buffer()->GetVolume(volume);
        voice->Buffer()->GetPan(pan);
        EXPECT_EQ(volume, c.volume) << c.id;
        EXPECT_EQ(pan, c.pan) << c.id;
        voice->Discard();
    }

    // Unloading frees the slots.
    manager.UnloadGroup("G");
    EXPECT_FALSE(sounds->SlotLoaded(plain));
    EXPECT_EQ(manager.FindSoundId("SOUND_plain"), -1);

    // A missing file, then no free slot left.
    ResourceManager other(app.get());
    ASSERT_TRUE(ReadGroup(R"(<Sound path="sounds/none"/>)", &other, "none.xml"));
    EXPECT_FALSE(other.LoadGroup("G"));
    EXPECT_EQ(other.ErrorText(), "Failed to load sound: sounds/none");
    // Fills every remaining slot by hand until FirstFreeSlot reports -1.
    for (SoundId id = sounds->FirstFreeSlot(); id != -1; id = sounds->FirstFreeSlot())
        ASSERT_TRUE(sounds->LoadSlot(id, "sounds/plain"));
    // Reloading G then finds no slot for its first sound, and SOUND_plain stays without an id.
    EXPECT_FALSE(manager.LoadGroup("G"));
    EXPECT_EQ(manager.ErrorText(), "Out of free sound ids");
    EXPECT_EQ(manager.FindSoundId("SOUND_plain"), -1);
}

TEST_F(ResourceLoadTest, UnloadingAGroupKeepsTheDefinitionsForTheNextLoad)
{
    WriteSolidPng(home.Sub("a.png"), 2, 2, 0xFF000000);
    WriteSolidPng(home.Sub("b.png"), 2, 2, 0xFF000000);
    WriteFontStrip();
    // Two groups in one manifest; G holds an image and an image font.
    VornTest::WriteFile(home.Sub("m.xml"), R"(<ResourceManifest>
<Resources id="G"><Image path="a.png"/><Font path="fonts/widths.txt" image="fonts/strip.png" id="F"/></Resources>
<Resources id="H"><Image path="b.png"/></Resources>
</ResourceManifest>)");
    ASSERT_TRUE(manager.ReadManifestFile("m.xml"));
    ASSERT_TRUE(manager.LoadGroup("G"));
    ASSERT_TRUE(manager.LoadGroup("H"));

    manager.UnloadGroup("g");  // unloading compares with case: nothing goes
    EXPECT_NE(Loaded("a"), nullptr);
    EXPECT_NE(manager.FindFont("F"), nullptr);

    // Unloading G frees its image, its font and the font's glyph image, but keeps the definitions:
    // the group still counts 2 resources, and group H is untouched.
    manager.UnloadGroup("G");
    EXPECT_EQ(Loaded("a"), nullptr);
    EXPECT_EQ(manager.FindFont("F"), nullptr);
    EXPECT_EQ(static_cast<Res::FontRes&>(*manager.Fonts().at("F")).mImage, nullptr);
    EXPECT_FALSE(manager.IsGroupLoaded("G"));
    EXPECT_NE(Loaded("b"), nullptr);
    EXPECT_TRUE(manager.IsGroupLoaded("H"));
    EXPECT_EQ(manager.CountGroupResources("G"), 2);

    // The kept definitions are enough to load G again.
    ASSERT_TRUE(manager.LoadGroup("G"));
    EXPECT_NE(Loaded("a"), nullptr);
    EXPECT_NE(manager.FindFont("F"), nullptr);

    manager.UnloadGroup("");  // every group
    EXPECT_EQ(Loaded("a"), nullptr);
    EXPECT_EQ(Loaded("b"), nullptr);
}

}  // namespace
