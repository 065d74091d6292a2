// The application's services: texts, counted mutes, the live-image set,
// image loading and shared images, copies, the crash text, the clipboard and
// whole-file reads.
#include "tests/app/AppTestSupport.h"
#include "tests/app/DisplayAppFixture.h"

#include "app/SharedImageHandle.h"
#include "display/DDImage.h"
#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/Rect.h"
#include "resources/ImageLib.h"
#include "resources/PakInterface.h"
#include "resources/PakWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Vorn;
using VornTest::HeadlessAppFixture;
using VornTest::TempHome;
using VornTest::WriteFile;

// A w x h picture whose every pixel is different and opaque.
std::vector<uint32_t> Pattern(int w, int h)
{
    // Pixel (x, y) gets alpha 0xFF, red y, green x and blue 0x40, so (2, 1) becomes 0xFF010240;
    // pixels stay distinct while both sides are at most 256.
    std::vector<uint32_t> px(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y * w + x)] = 0xFF000000u | uint32_t(y) << 16 | uint32_t(x) << 8 | 0x40u;
    return px;
}

// Writes the pattern as a PNG and returns its path.
std::string WritePatternPng(const TempHome& home, const std::string& name, int w, int h)
{
    // A failed create or save is recorded through EXPECT, yet the path is still returned, so the
    // test goes on to a load that then fails.
    ImageLib::Image file;
    EXPECT_TRUE(file.Create(w, h));
    const std::vector<uint32_t> px = Pattern(w, h);
    std::copy(px.begin(), px.end(), file.GetBits());
    const std::string path = home.Sub(name);
    EXPECT_TRUE(ImageLib::SavePng(path, file));
    return path;
}

// Copies width times height pixels from the image's current 32-bit pixels, so whole pictures can
// be compared with one EXPECT_EQ.
std::vector<uint32_t> PixelsOf(MemoryImage* image)
{
    const uint32_t* px = image->GetPixels();
    return std::vector<uint32_t>(px, px + image->GetWidth() * image->GetHeight());
}

// ------------------------------------------------------------------ texts

class AppServicesTest : public ::testing::Test, public HeadlessAppFixture {};

// An unknown id returns the caller's default; a built-in id ignores it. SetString both overwrites
// a built-in text and adds a new one.
TEST_F(AppServicesTest, StringTableGivesTheDefaultForAnUnknownIdAndSetStringReplaces)
{
    EXPECT_EQ(app->GetString("NO_SUCH_TEXT", u"Fallback"), u"Fallback");
    EXPECT_EQ(app->GetString("DIALOG_BUTTON_OK", u"x"), u"OK");
    app->SetString("DIALOG_BUTTON_OK", u"Fine");
    app->SetString("NEW_TEXT", u"New");
    EXPECT_EQ(app->GetString("DIALOG_BUTTON_OK", u"x"), u"Fine");
    EXPECT_EQ(app->GetString("NEW_TEXT", u"x"), u"New");
}

// ------------------------------------------------------------------ mutes

TEST_F(AppServicesTest, MutesAreCountedAndOnlyTheLastUnmuteRestoresTheLevels)
{
    // While nothing is muted, the applied levels follow the chosen volumes directly.
    app->SetMusicVolume(0.5);
    app->SetSfxVolume(0.25);
    EXPECT_DOUBLE_EQ(app->mMusicLevel, 0.5);
    EXPECT_DOUBLE_EQ(app->mSfxLevel, 0.25);

    // Two mutes and one unmute leave the count at 1, so both applied levels stay at 0.
    app->Mute(true);
    app->Mute(true);
    app->Unmute(true);
    EXPECT_TRUE(app->IsMuted());
    EXPECT_EQ(app->mMusicLevel, 0);
    EXPECT_EQ(app->mSfxLevel, 0);

    // A volume set while muted is stored and waits for the unmute.
    app->SetMusicVolume(0.75);
    // mMusicLevel is the applied level and GetMusicVolume the stored choice; only the choice moves
    // while muted.
    EXPECT_EQ(app->mMusicLevel, 0);
    EXPECT_DOUBLE_EQ(app->GetMusicVolume(), 0.75);

    // The count reaches 0 here, so both levels come back from the stored choices, including the
    // 0.75 set while muted.
    app->Unmute(true);
    EXPECT_FALSE(app->IsMuted());
    EXPECT_DOUBLE_EQ(app->mMusicLevel, 0.75);
    EXPECT_DOUBLE_EQ(app->mSfxLevel, 0.25);

    // An unmute with the count already at 0 leaves both counts at 0 rather than going below it.
    app->Unmute(false);  // nothing left to undo
    EXPECT_EQ(app->mMuteCount, 0);
    EXPECT_EQ(app->mAutoMuteCount, 0);
}

// The automatic mutes stay a part of all mutes, so the saved "Muted" (mute
// count minus automatic count) is the player's own mute only.
TEST_F(AppServicesTest, AutomaticMutesStayAPartOfTheMuteCount)
{
    // Each case is a sequence of mutes and unmutes, flagged as automatic or not, and the two
    // counts expected afterwards.
    struct Step {
        bool mute;
        bool automatic;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int count, automatic;
    } const cases[] = {
        {"user then automatic, automatic undone", {{true, false}, {true, true}, {false, true}}, 1, 0},
        {"automatic undone by the user", {{true, true}, {false, false}}, 0, 0},
        {"automatic unmute of a user mute", {{true, false}, {false, true}}, 0, 0},
        {"two automatic, user unmute", {{true, true}, {true, true}, {false, false}}, 1, 1},
    };
    for (const Case& c : cases) {
        // Both counts are reset directly so each case starts from zero, independent of the case
        // before it.
        app->mMuteCount = app->mAutoMuteCount = 0;
        for (const Step& s : c.steps)
            s.mute ? app->Mute(s.automatic) : app->Unmute(s.automatic);
        EXPECT_EQ(app->mMuteCount, c.count) << c.name;
        EXPECT_EQ(app->mAutoMuteCount, c.automatic) << c.name;
    }
}

TEST_F(AppServicesTest, SoundCallsWithoutASoundManagerChangeNothing)
{
    // The app was never Init'ed, so these calls have no manager to reach. The sfx volume keeps its
    // default of 0.85 and the master volume reads 0.
    app->PlaySample(3);
    app->PlaySampleAtPan(3, -100);
    app->SetMasterVolume(0.1);
    EXPECT_DOUBLE_EQ(app->GetSfxVolume(), 0.85);
    EXPECT_EQ(app->GetMasterVolume(), 0);
}

// ------------------------------------------------------------ live images

TEST_F(AppServicesTest, LiveImagesAreRegisteredAndTheirBuffersDroppedAndRebuilt)
{
    // The image is in the live set straight after construction, with no call to the app.
    auto* image = new MemoryImage;
    EXPECT_TRUE(app->IsImageRegistered(image));
    const std::vector<uint32_t> px = Pattern(4, 2);
    image->SetPixels(px.data(), 4, 2, true);
    NativeDisplay* display = app->GetNativeDisplay();

    // GetNativePixels builds the display-side buffer on demand. The next steps check which call
    // drops it.
    ASSERT_NE(image->GetNativePixels(display), nullptr);
    // Only the native copy goes; the plain 32-bit pixels are kept, as the next comparison shows.
    app->DeleteNativeImageData();
    EXPECT_EQ(image->NativePixelsIfPresent(), nullptr);
    EXPECT_EQ(PixelsOf(image), px);

    // Both buffers are rebuilt first so DeleteExtraImageBuffers has something to drop.
    ASSERT_NE(image->GetNativePixels(display), nullptr);
    ASSERT_NE(image->GetAlphaRuns(), nullptr);
    app->DeleteExtraImageBuffers();
    EXPECT_EQ(image->NativePixelsIfPresent(), nullptr);

    // The storage form wanted is applied again after a display change.
    image->SetPaletteWanted(true);
    // SetPaletteWanted only records the wish. The conversion happens in ReInitImages.
    EXPECT_FALSE(image->HasPalette());
    app->ReInitImages();
    EXPECT_TRUE(image->HasPalette());

    // Destruction removes the image from the set, so the app is not left holding a deleted
    // pointer.
    delete image;
    EXPECT_FALSE(app->IsImageRegistered(image));
}

// ------------------------------------------------------------ image files

TEST_F(AppServicesTest, LoadImageFileMakesADisplayImageOrNothing)
{
    const std::string path = WritePatternPng(home, "services_pattern.png", 5, 3);
    // The caller owns the returned image. Here commit is true, so the alpha flags are already
    // computed on return.
    std::unique_ptr<DDImage> image(app->LoadImageFile(path, true));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->mPath, path);
    EXPECT_EQ(image->GetWidth(), 5);
    EXPECT_EQ(image->GetHeight(), 3);
    EXPECT_EQ(PixelsOf(image.get()), Pattern(5, 3));
    EXPECT_FALSE(image->AlphaFlagsStale());  // committed
    EXPECT_TRUE(app->IsImageRegistered(image.get()));

    // Without commit the same file loads, but its alpha flags are left stale for later.
    std::unique_ptr<DDImage> uncommitted(app->LoadImageFile(path, false));
    ASSERT_NE(uncommitted, nullptr);
    EXPECT_TRUE(uncommitted->AlphaFlagsStale());

    // A missing file and one that does not decode both give nullptr, not an empty image.
    EXPECT_EQ(app->LoadImageFile(home.Sub("missing.png"), false), nullptr);
    WriteFile(home.Sub("broken.png"), "not a picture");
    EXPECT_EQ(app->LoadImageFile(home.Sub("broken.png"), false), nullptr);
}

// ---------------------------------------------------------- shared images

TEST_F(AppServicesTest, SharedImagesLoadOnceAndGoAtTheUpdateAfterTheLastHandle)
{
    const std::string path = WritePatternPng(home, "services_shared.png", 2, 2);
    bool created = false;
    // The first lookup of a name and variant makes the record and loads the file; created reports
    // that.
    SharedImageHandle first = app->GetSharedImage(path, "", &created);
    EXPECT_TRUE(created);
    DDImage* image = first.GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelsOf(image), Pattern(2, 2));

    // The same name and variant finds the same record and image without loading again.
    SharedImageHandle second = app->GetSharedImage(path, "", &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(second.GetImage(), image);
    // A different variant string is a separate record with its own image, even for the same file,
    // so two records exist.
    SharedImageHandle other = app->GetSharedImage(path, "half", &created);
    EXPECT_TRUE(created);
    EXPECT_NE(other.GetImage(), image);
    EXPECT_EQ(app->SharedImageCount(), 2u);

    // Releasing one of two handles and sweeping keeps the image, because the record still has a
    // holder.
    first.Release();
    app->UpdateFrames();  // still held by `second`
    EXPECT_TRUE(app->IsImageRegistered(image));
    second.Release();
    // Dropping the last handle only marks the record. Deletion waits for the sweep in
    // UpdateFrames.
    EXPECT_TRUE(app->IsImageRegistered(image));  // only the sweep deletes
    app->UpdateFrames();
    EXPECT_FALSE(app->IsImageRegistered(image));
    // Only the "half" record, still held by `other`, remains, and the sweep has cleared the
    // changed flag.
    EXPECT_EQ(app->SharedImageCount(), 1u);
    EXPECT_FALSE(app->mSharedImagesChanged);
}

TEST_F(AppServicesTest, BangNamesGiveEmptyImagesAndMissingFilesGiveNone)
{
    bool created = false;
    // A name starting with '!' loads no file and gives an empty image of width 0.
    SharedImageHandle canvas = app->GetSharedImage("!canvas", "", &created);
    EXPECT_TRUE(created);
    ASSERT_NE(canvas.GetImage(), nullptr);
    EXPECT_EQ(canvas.GetImage()->GetWidth(), 0);
    // A different variant of the same '!' name gets its own empty image.
    SharedImageHandle otherCanvas = app->GetSharedImage("!canvas", "2", &created);
    EXPECT_NE(otherCanvas.GetImage(), canvas.GetImage());

    // A missing file still makes a record, holding a null image.
    SharedImageHandle missing = app->GetSharedImage(home.Sub("missing"), "", &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(missing.GetImage(), nullptr);
    // The second lookup finds that record and does not try the load again, so the image stays
    // null.
    SharedImageHandle again = app->GetSharedImage(home.Sub("missing"), "", &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(again.GetImage(), nullptr);
    // An empty name gives no image at all.
    SharedImageHandle unnamed = app->GetSharedImage("", "", &created);
    EXPECT_EQ(unnamed.GetImage(), nullptr);
}

// Loading blocks on a gate the test opens, so a second lookup meets the
// record while its image is still being loaded.
class GatedLoadApp : public VornTest::TestApp {
public:
    DDImage* LoadImageFile(const std::string& fileName, bool commit, uint32_t maskOnlyColour) override
    {
        // Counts calls, so the test can show that two lookups caused one load.
        ++loads;
        // Another thread can take the display's lock: it is not held here.
        LockSection& lock = GetDisplayLock();
        // The probe runs on a separate thread and is joined before the gate. If the calling thread
        // held the lock, TryEnter from another thread would fail and the flag would stay false.
        std::thread([&] {
            lockFreeWhileLoading = lock.TryEnter();
            if (lockFreeWhileLoading)
                lock.Leave();
        }).join();
        // Announces that loading has begun, then blocks until the test sets open. The condition is
        // checked under the mutex so the wake-up cannot be missed.
        std::unique_lock<std::mutex> hold(mutex);
        loading = true;
        changed.notify_all();
        changed.wait(hold, [this] { return open; });
        return VornAppBase::LoadImageFile(fileName, commit, maskOnlyColour);
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool loading = false;
    bool open = false;
    std::atomic<int> loads{0};
    std::atomic<bool> lockFreeWhileLoading{false};
};

// Shows that a second lookup of a name whose image is still loading waits for that load instead of
// starting its own or returning early.
TEST(AppSharedImageThreads, ALookupWaitsForTheImageAnotherThreadIsLoading)
{
    TempHome home;
    GatedLoadApp app;
    const std::string path = WritePatternPng(home, "services_gated.png", 3, 3);

    SharedImageHandle loaderHandle;
    // The loader thread blocks inside LoadImageFile until the gate opens.
    std::thread loader([&] { loaderHandle = app.GetSharedImage(path, ""); });
    {
        std::unique_lock<std::mutex> hold(app.mutex);
        // Waiting for `loading` guarantees the record exists before the waiter looks it up.
        app.changed.wait(hold, [&] { return app.loading; });
    }

    std::atomic<bool> returned{false};
    // Starts true so the final check proves the waiter's lookup set it to false.
    bool created = true;
    SharedImageHandle waiterHandle;
    std::thread waiter([&] {
        waiterHandle = app.GetSharedImage(path, "", &created);
        returned = true;
    });
    // Gives the waiter 100 ms to return; if it had not waited for the load, it would have come
    // back within this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned) << "the lookup did not wait for the load";
    {
        // open is set under the mutex and then announced, so the loader's wait predicate sees it.
        std::lock_guard<std::mutex> hold(app.mutex);
        app.open = true;
    }
    app.changed.notify_all();
    loader.join();
    waiter.join();

    EXPECT_FALSE(created);
    // One load, one shared image, and two holders on the one record.
    EXPECT_EQ(app.loads, 1);
    EXPECT_TRUE(app.lockFreeWhileLoading);
    ASSERT_NE(waiterHandle.GetImage(), nullptr);
    EXPECT_EQ(waiterHandle.GetImage(), loaderHandle.GetImage());
    EXPECT_EQ(waiterHandle.Record()->refCount, 2);
}

// On the DirectDraw display the application's images belong to the display,
// and the sweep takes them off it.
class AppServicesDisplayTest : public VornTest::DisplayAppFixture {};

TEST_F(AppServicesDisplayTest, ImagesAreMadeOnTheDisplay)
{
    // Init creates the DirectDraw display that images are made on.
    app->Init();
    auto* display = dynamic_cast<DDAppDisplay*>(app->GetDisplay());
    ASSERT_NE(display, nullptr);
    const std::size_t before = display->Display().LiveImageCount();
    const std::string path = WritePatternPng(home, "services_display.png", 4, 4);
    {
        SharedImageHandle h = app->GetSharedImage(path, "");
        ASSERT_NE(h.GetImage(), nullptr);
        EXPECT_EQ(h.GetImage()->GetDisplay(), &display->Display());
        // A copy is also made on the display; its owner is the unique_ptr here.
        std::unique_ptr<DDImage> copy(app->CopyImage(h.GetImage()));
        EXPECT_EQ(copy->GetDisplay(), &display->Display());
        // The shared image and the copy each add one live image to the display.
        EXPECT_EQ(display->Display().LiveImageCount(), before + 2);
    }
    // Leaving the block deleted the copy and released the handle. The sweep then deletes the
    // shared image, bringing the display's count back to where it started.
    app->UpdateFrames();
    EXPECT_EQ(display->Display().LiveImageCount(), before);
}

// Font layer images come from the application's loader while it lives.
TEST_F(AppServicesTest, FontLayerImagesAreLoadedByTheApplication)
{
    WritePatternPng(home, "services_glyphs.png", 8, 4);
    // The font description makes a layer and names its image file relative to the description.
    WriteFile(home.Sub("services_font.txt"), "CreateLayer Main;\nLayerSetImage Main 'services_glyphs.png';\n");
    FontData data;
    ASSERT_TRUE(data.Load(home.Sub("services_font.txt"), app.get()));
    // The layer was created as "Main" and is found as "main", so layer lookup ignores case.
    FontLayer* layer = data.FindLayer(u"main");
    ASSERT_NE(layer, nullptr);
    // Being a DDImage registered with the app shows the image came from the app's loader.
    auto* image = dynamic_cast<DDImage*>(layer->image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 8);
    EXPECT_TRUE(app->IsImageRegistered(image));
}

// ------------------------------------------------------------ image copies

TEST_F(AppServicesTest, CopiesTakeTheRectangleAndTheFrameLayout)
{
    MemoryImage source;
    const std::vector<uint32_t> px = Pattern(4, 3);
    source.SetPixels(px.data(), 4, 3, true);
    // Writing through GetPixels is a direct change, so PixelsChanged must follow before the image
    // is drawn.
    source.GetPixels()[0] = 0;  // a transparent pixel stays transparent
    source.PixelsChanged();
    // Two frame columns; the copies must carry this layout.
    source.mNumCols = 2;

    // A copy holds what the picture drawn into an empty software image
    // gives: a new image is transparent, so its pixels are blended over
    // transparent black (an opaque channel comes out 255 / 256 of itself).
    auto drawnIntoEmpty = [&](const Rect& r) {
        MemoryImage empty;
        empty.CreateEmpty(r.width, r.height);
        Graphics g(&empty);
        // Drawing at (-x, -y) puts the rectangle's corner at (0, 0) of the empty image.
        g.DrawImage(&source, -r.x, -r.y);
        return PixelsOf(&empty);
    };
    std::unique_ptr<DDImage> part(app->CopyImageRect(Rect(1, 1, 2, 2), &source));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetWidth(), 2);
    EXPECT_EQ(part->GetHeight(), 2);
    EXPECT_EQ(PixelsOf(part.get()), drawnIntoEmpty(Rect(1, 1, 2, 2)));
    // The copied corner pixel comes from an opaque source pixel and stays fully opaque.
    EXPECT_EQ(PixelsOf(part.get())[0] >> 24, 0xFFu);
    EXPECT_EQ(part->mNumCols, 2);

    std::unique_ptr<DDImage> whole(app->CopyImage(&source));
    EXPECT_EQ(PixelsOf(whole.get()), drawnIntoEmpty(Rect(0, 0, 4, 3)));
    // Source pixel 0 was set to 0, and the whole copy keeps it exactly 0.
    EXPECT_EQ(PixelsOf(whole.get())[0], 0u);

    // Reaching past the source leaves the outside transparent.
    std::unique_ptr<DDImage> edge(app->CopyImageRect(Rect(3, 2, 2, 2), &source));
    EXPECT_EQ(PixelsOf(edge.get()), drawnIntoEmpty(Rect(3, 2, 2, 2)));
    EXPECT_EQ(PixelsOf(edge.get())[1], 0u);
}

TEST_F(AppServicesTest, MirrorReversesEveryRowInPlace)
{
    MemoryImage image;
    const std::vector<uint32_t> px = Pattern(3, 2);
    image.SetPixels(px.data(), 3, 2, true);
    // Records the change count so the test can show the mirror counts as a change.
    const int changes = image.GetChangeCount();
    app->MirrorImage(&image);
    // Each row of 3 is reversed in place: row 0 becomes 2, 1, 0 and row 1 becomes 5, 4, 3.
    EXPECT_EQ(PixelsOf(&image), (std::vector<uint32_t>{px[2], px[1], px[0], px[5], px[4], px[3]}));
    EXPECT_GT(image.GetChangeCount(), changes);

    // A picture kept in its palette form is mirrored too.
    ASSERT_TRUE(image.ConvertToPalette());
    // Mirroring the already mirrored picture in palette form restores the original order.
    app->MirrorImage(&image);
    EXPECT_EQ(PixelsOf(&image), px);
}

// ------------------------------------------------------ crash and clipboard

TEST_F(AppServicesTest, CrashInfoTextHasItsExactForm)
{
    app->mProductName = "Tessmere";
    app->mProductVersion = "2.5";
    app->mMainThreadId = 0xBEEF12;
    app->mWantWindowed = false;
    // Adds 26 h 2 min 3 s and 999 ms. The time counts from the app's creation and drops the
    // milliseconds, giving 26:02:03; hours do not wrap at 24.
    clock.AdvanceMs(((26 * 60 + 2) * 60 + 3) * 1000.0 + 999);
    // Lines end in CRLF, and the thread id is upper-case hex without a prefix.
    EXPECT_EQ(app->GetCrashInfoText(),
              "Product: Tessmere\r\nVersion: 2.5\r\nTime Loaded: 26:02:03\r\nFullscreen: Yes\r\n"
              "Primary ThreadId: BEEF12\r\n");
    app->mWantWindowed = true;
    EXPECT_NE(app->GetCrashInfoText().find("\r\nFullscreen: No\r\n"), std::string::npos);
}

TEST_F(AppServicesTest, SilenceAndHideQuietensHidesAndMarksTheCrash)
{
    app->Init();
    host->ShowWindow(app->mMainWindow, Plat::SW_SHOWNORMAL);
    app->SetMusicVolume(0.6);
    // The applied music level drops to 0 while the stored volume is kept. The call also sets
    // mCrashed and hides the main window.
    app->SilenceAndHide();
    EXPECT_EQ(app->mMusicLevel, 0);
    EXPECT_DOUBLE_EQ(app->GetMusicVolume(), 0.6);  // the player's choice is kept
    EXPECT_TRUE(app->mCrashed);
    ASSERT_NE(host->GetWindowRecord(app->mMainWindow), nullptr);
    EXPECT_FALSE(host->GetWindowRecord(app->mMainWindow)->visible);
}

TEST_F(AppServicesTest, CopyToClipboardIsSkippedDuringPlayback)
{
    app->CopyToClipboard("crash report\r\nline two");
    EXPECT_EQ(host->GetClipboardText(), "crash report\r\nline two");
    app->mPlayingDemo = true;
    // While a demo plays back, the copy is skipped and the clipboard keeps its earlier text.
    app->CopyToClipboard("during playback");
    EXPECT_EQ(host->GetClipboardText(), "crash report\r\nline two");
}

TEST_F(AppServicesTest, ReadFileToBufferReadsLooseAndArchivedFiles)
{
    // The length is given explicitly because of the embedded NUL. The bytes also include 0xFF and
    // CR LF, to show the read does no text conversion.
    const std::string bytes("ab\0\xff\r\ncd", 8);
    WriteFile(home.Sub("services_loose.bin"), bytes);
    Buffer buffer;
    ASSERT_TRUE(app->ReadFileToBuffer(home.Sub("services_loose.bin"), buffer));
    ASSERT_EQ(buffer.ByteLength(), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.DataPointer()), 8), bytes);

    // An empty file still counts as read, with length 0.
    WriteFile(home.Sub("services_empty.bin"), "");
    ASSERT_TRUE(app->ReadFileToBuffer(home.Sub("services_empty.bin"), buffer));
    EXPECT_EQ(buffer.ByteLength(), 0);

    PakWriter writer;
    ASSERT_TRUE(writer.Add("services/packed.txt", "packed bytes"));
    ASSERT_TRUE(writer.WriteTo(home.Sub("services.pak")));
    std::unique_ptr<PakInterface> own;
    // A PakInterface made here is relied on to be the one FindSharedPak returns on the next line;
    // unique_ptr ends it with the test.
    if (!FindSharedPak())
        own = std::make_unique<PakInterface>();
    ASSERT_TRUE(FindSharedPak()->AddPakFile(home.Sub("services.pak")));
    // No loose file has this name, so the bytes come from the archive entry.
    ASSERT_TRUE(app->ReadFileToBuffer("services/packed.txt", buffer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.DataPointer()), 12), "packed bytes");

    // A file that cannot be opened leaves the buffer as it was.
    EXPECT_FALSE(app->ReadFileToBuffer(home.Sub("missing.bin"), buffer));
    EXPECT_EQ(buffer.ByteLength(), 12);
}

}  // namespace
