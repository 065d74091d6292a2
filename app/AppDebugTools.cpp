// Developer tools: the developer keys, the small overlays in the bottom-right
// corner (frame rate, pointer position, time left in a played demo), the
// "Video Stats" report, numbered screenshots and a dump of every live image
// into an HTML page. Screenshots and the dump go under the user data folder.
//
// Live, the keys work only when the "DeveloperKeys" setting turns them on;
// during playback they always do.
#include "app/VornAppBase.h"

#include "util/DemoFile.h"
#include "util/IntervalTimer.h"
#include "util/SectionProfiler.h"
#include "util/StringUtils.h"
#include "display/DDAppDisplay.h"
#include "display/DDImage.h"
#include "display/TextureData.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/Clock.h"
#include "platform/DrawDevice.h"
#include "platform/DrawTypes.h"
#include "platform/Files.h"
#include "platform/FontFace.h"
#include "platform/Mixer.h"
#include "resources/ImageLib.h"
#include "resources/TweakableValues.h"
#include "sound/DSoundManager.h"
#include "widgets/WidgetManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <numbers>
#include <vector>

namespace Vorn {

namespace {

// Function-key codes run in sequence from F1, so F2 is F1 plus one, F3 plus two, F8 plus seven and
// F11 plus ten.
constexpr uint8_t VK_F2 = Plat::VK_F1 + 1;
constexpr uint8_t VK_F3 = Plat::VK_F1 + 2;
constexpr uint8_t VK_F8 = Plat::VK_F1 + 7;
constexpr uint8_t VK_F11 = Plat::VK_F1 + 10;

// Each overlay is this many pixels wide, whatever its text, and sits this many pixels in from the
// screen's right and bottom edges.
constexpr int kOverlayWidth = 50;
constexpr int kOverlayMargin = 10;
// A folder that cannot be made again after it was emptied is given up on.
constexpr int kDumpFolderTries = 20;
// With 20 tries and a 100 ms sleep after each failed one, the dump waits about two seconds at most
// for its folder.
constexpr uint32_t kDumpFolderRetryMs = 100;
// Thumbnails are always this square size, whatever the image's shape, and the page shows them at
// the same size.
constexpr int kThumbSize = 64;
// Mono 16-bit samples at this rate: a quarter second is 22050 / 4 = 5512 frames, or 11024 bytes of
// buffer.
constexpr uint32_t kChimeRate = 22050;

// The clock's tick count, read by the demo-time overlay and compared there against spans of 1000 /
// speed.
uint32_t Now()
{
    return Plat::GetClock().TickCount();
}

// Digit grouping comes back wide and is narrowed here, because the report and the page are built
// as narrow strings.
std::string Grouped(int64_t value)
{
    return WideToNarrow(GroupThousands(value));
}

// For text placed in the page: a file name may hold any character.
std::string EscapeHtml(std::string_view text)
{
    // Only the four characters that could end the cell's text or an attribute are replaced; every
    // other byte is copied unchanged.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// A 32-bit picture copied into a decoded-image record for the writers.
bool SavePixels(const std::string& path, const uint32_t* pixels, int width, int height, bool jpeg)
{
    // The record is created at the given size and the bytes are copied into it whole, so pixels
    // must hold width * height 32-bit values.
    ImageLib::Image out;
    if (!out.Create(width, height))
        return false;
    std::memcpy(out.GetBits(), pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return jpeg ? ImageLib::SaveJpeg(path, out) : ImageLib::SavePng(path, out);
}

// What one live image holds, in bytes.
struct ImageMemory {
    // Used only as an identity, to find the image again under the lock; it is not dereferenced
    // once the lock has been let go.
    MemoryImage* image = nullptr;
    TextureType textureType = TextureNone;
    int64_t pixels = 0;
    int64_t palette = 0;
    int64_t surface = 0;
    int64_t texture = 0;
    int64_t nativeAlpha = 0;
    int64_t alphaRuns = 0;
    int64_t additiveRuns = 0;

    // The row's total and the dump's sort key, summing every part, whether held in memory, on a
    // surface or as a texture.
    int64_t Total() const { return pixels + palette + surface + texture + nativeAlpha + alphaRuns + additiveRuns; }
    // Adds each byte count but not the image or texture type, so a sum keeps its own nullptr and
    // TextureNone.
    ImageMemory& operator+=(const ImageMemory& o)
    {
        pixels += o.pixels;
        palette += o.palette;
        surface += o.surface;
        texture += o.texture;
        nativeAlpha += o.nativeAlpha;
        alphaRuns += o.alphaRuns;
        additiveRuns += o.additiveRuns;
        return *this;
    }
};

ImageMemory MeasureImage(MemoryImage* image)
{
    ImageMemory m;
    m.image = image;
    // Widened before multiplying, so a large width times a large height cannot overflow int.
    const int64_t area = int64_t{image->GetWidth()} * image->GetHeight();
    if (image->PixelsIfPresent())
        m.pixels = area * 4;
    if (auto* dd = dynamic_cast<DDImage*>(image); dd && dd->SurfaceIfPresent())
        m.surface = area * 4;
    // For a 100 x 50 image the palette form costs 5000 + 1024 = 6024 bytes, against 20000 for the
    // 32-bit pixels.
    if (image->HasPalette())
        m.palette = area + 1024;
    if (image->NativePixelsIfPresent())
        m.nativeAlpha = image->HasPalette() ? 1024 : area * 4;
    if (image->AlphaRunsIfPresent())
        m.alphaRuns = area;
    if (image->AdditiveRunsIfPresent())
        m.additiveRuns = area;
    if (const TextureData* textures = image->GetTextureData()) {
        // Texture bytes come from the texture data's own count, not from the image's area.
        m.texture = textures->videoMemory;
        m.textureType = textures->type;
    }
    return m;
}

// The report's names of the texture pixel types, in its order.
constexpr struct {
    // The order of this table sets both the report's lines and the index used for the per-type
    // sums in VideoStatsText.
    TextureType type;
    const char* name;
} kTextureTypeNames[] = {
    {TextureA8R8G8B8, "A8R8G8B8"},
    {TextureA4R4G4B4, "A4R4G4B4"},
    {TextureR5G6B5, "R5G6B5"},
    {TexturePalette8, "Palette8"},
};

// A type not in the table gets an empty name, so its texture cell shows only the byte count.
const char* TextureTypeName(TextureType type)
{
    for (const auto& entry : kTextureTypeNames) {
        if (entry.type == type)
            return entry.name;
    }
    return "";
}

// One line of the image dump, read while the images are held still.
struct DumpRow {
    // A copy of everything the page needs, so the page can be built after the display lock has
    // been let go.
    ImageMemory memory;
    int width = 0;
    int height = 0;
    bool volatileImage = false;
    bool forced = false;
    bool hasAlpha = false;
    bool hasTrans = false;
    std::string path;
};

std::string BytesCell(const char* label, int64_t bytes)
{
    // Zero gives an empty cell rather than none at all, so every row keeps the same columns as the
    // header-less table expects.
    if (bytes == 0)
        return "<TD>&nbsp;</TD>";
    return std::string("<TD>") + label + "<BR>" + Grouped(bytes) + "</TD>";
}

std::string TextureCell(const ImageMemory& m)
{
    if (m.texture == 0)
        return "<TD>&nbsp;</TD>";
    return std::string("<TD>Texture<BR>") + TextureTypeName(m.textureType) + "<BR>" + Grouped(m.texture) + "</TD>";
}

std::string FlagCell(const char* label, bool set)
{
    return set ? std::string("<TD>") + label + "</TD>" : std::string("<TD>&nbsp;</TD>");
}

std::string SumCell(int64_t bytes)
{
    return "<TD>" + Grouped(bytes) + "</TD>";
}

}  // namespace

// ------------------------------------------------------------------ keys

bool VornAppBase::DebugKeyDown(int key)
{
    // Without a widget manager no key counts as held, so every modifier reads false.
    const KeyDownTable* keys = mWidgetManager ? &mWidgetManager->keyDown : nullptr;
    auto held = [keys](uint8_t vk) { return keys && (*keys)[vk] != 0; };
    const bool shift = held(Plat::VK_SHIFT);
    const bool ctrl = held(Plat::VK_CONTROL);
    const bool alt = held(Plat::VK_MENU);

    switch (key) {
    case 'R':
        // Tweakable values are read again from their source files: a chime
        // tells that one had changed; when none had, the held keys are
        // forgotten.
        if (alt) {
            // Only Alt+R reloads; a plain R falls through and returns false like any unhandled
            // key.
            if (ReloadTweaks())
                PlayReloadChime();
            else
                WidgetsClearKeyTable();
        }
        return false;
    case VK_F2: {
        // F2 toggles: stopping shows the report, then restarts the frame timer so the time spent
        // in the box does not count as a frame.
        SectionProfiler& profiler = SectionProfiler::Instance();
        if (profiler.IsRunning()) {
            profiler.Stop();
            MessageBoxNarrow(profiler.Report(), "Perf Results", Plat::MB_OK);
            ResetFrameTimer();
        } else {
            ResetFrameTimer();
            profiler.Start();
        }
        return false;
    }
    case VK_F3:
        if (shift) {
            // Shift+F3 switches between the frame-rate and pointer overlays and always leaves them
            // on; a plain F3 just toggles them.
            mOverlayMode = mOverlayMode == kOverlayFrameRate ? kOverlayPointer : kOverlayFrameRate;
            mOverlaysOn = true;
        } else {
            mOverlaysOn = !mOverlaysOn;
        }
        WidgetsInvalidateAll();
        // Turning on restarts the interval timer and sets the restart flag, so the first frame
        // painted shows FPS 0 rather than a count over a stale span.
        if (mOverlaysOn) {
            IntervalTimer::Instance().Start();
            mFrameRateFrames = 0;
            mFrameRate = 0;
            mFrameRateRestart = true;
        }
        return false;
    case VK_F8:
        if (shift) {
            // The mode is switched first so that the box reports the state it has now.
            SetThreeD(!Is3DOn(), true);
            MessageBoxNarrow(FormatString("3D-Mode: %s", Is3DOn() ? "ON" : "OFF"), "Mode Switch", Plat::MB_OK);
        } else {
            ShowVideoStats();
        }
        // F8, F10 and F11 return true; every other key, including handled ones such as F2 and F3,
        // returns false.
        return true;
    case Plat::VK_F10:
        if (ctrl) {
            // Ctrl+F10 toggles between quarter and normal speed; Shift+F10 leaves single-stepping;
            // a plain F10 asks for one step.
            mSpeedFactor = mSpeedFactor == 0.25 ? 1.0 : 0.25;
        } else if (shift) {
            mSingleStepState = kSingleStepOff;
            ResetFrameTimer();
        } else {
            mSingleStepState = kSingleStepOne;
        }
        return true;
    case VK_F11:
        if (shift)
            DumpImages();
        else
            TakeScreenshot();
        return true;
    default:
        return false;
    }
}

bool VornAppBase::ReloadTweaks()
{
    // Any message the reload has is shown in an OK box with the title it gives.
    return ReloadTweakedValues(
        [this](const std::string& text, const std::string& title) { MessageBoxNarrow(text, title, Plat::MB_OK); });
}

void VornAppBase::PlayReloadChime()
{
    // Without a sound manager or mixer the chime is silently skipped, and ReloadTweaks' result is
    // unaffected.
    Plat::Mixer* mixer = mSoundManager ? mSoundManager->Device() : nullptr;
    if (!mixer)
        return;
    // Two soft bell partials dying away over a quarter of a second, made
    // here: the system has no sound file of its own to play.
    const Plat::WaveFormat format = Plat::WaveFormat::Pcm(1, kChimeRate, 16);
    // Both the buffer and the lock are sized frames * 2 bytes, two bytes per mono 16-bit sample.
    const uint32_t frames = kChimeRate / 4;
    std::unique_ptr<Plat::MixerBuffer> buffer;
    if (mixer->CreateBuffer(format, frames * 2, buffer) != Plat::DS_OK)
        return;
    void* data = nullptr;
    if (buffer->Lock(0, frames * 2, &data) != Plat::DS_OK)
        return;
    auto* samples = static_cast<int16_t*>(data);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kChimeRate;
        const double turn = 2 * std::numbers::pi * t;
        // The two partials are weighted 0.6 and 0.4, so tone stays within -1 to 1 and 6000 * tone
        // always fits in int16.
        const double tone = 0.6 * std::sin(turn * 1046.5) + 0.4 * std::sin(turn * 1568.0);
        // The envelope exp(-12 t) falls to about 0.05 at the last sample, t = 0.25, so the sound
        // ends near silence.
        samples[i] = static_cast<int16_t>(6000 * tone * std::exp(-12 * t));
    }
    // On any failure the new buffer is dropped here and a chime already sounding keeps playing.
    if (buffer->Unlock(data) != Plat::DS_OK || buffer->Play(0) != Plat::DS_OK)
        return;
    // A chime still sounding stops for the new one.
    if (mReloadChime)
        mReloadChime->Stop();
    // The member keeps the buffer alive while it plays; replacing it releases the earlier one.
    mReloadChime = std::move(buffer);
}

// -------------------------------------------------------------- overlays

DDImage* VornAppBase::OverlayImage(std::unique_ptr<DDImage>& image)
{
    // Font and image are made on first use; the font is shared by both overlays and sets the image
    // height, font height plus 4.
    if (!mOverlayFont)
        mOverlayFont = std::make_unique<SysFont>(this, "Tahoma", 8, Plat::FontCharsetAnsi);
    if (!image) {
        image.reset(NewDisplayImage());
        image->CreateEmpty(kOverlayWidth, mOverlayFont->GetHeight() + 4);
    }
    return image.get();
}

void VornAppBase::PaintOverlayText(DDImage* image, const std::string& text)
{
    // The whole image is blackened before drawing, so a shorter text leaves nothing of the longer
    // one before it.
    Graphics g(image);
    g.SetColor(Color(0, 0, 0));
    g.FillRect(0, 0, image->GetWidth(), image->GetHeight());
    g.SetFont(mOverlayFont.get());
    g.SetColor(Color(255, 255, 255));
    // White text starts 2 pixels in, with its baseline at the font's ascent so the tallest letters
    // touch the top.
    g.DrawString(NarrowToWide(text), 2, mOverlayFont->GetAscent());
}

void VornAppBase::PaintOverlays()
{
    DDImage* first = OverlayImage(mOverlayImage);
    if (mOverlayMode == kOverlayFrameRate) {
        // Frames are counted on every paint, but the text is redrawn only about once a second.
        ++mFrameRateFrames;
        IntervalTimer& timer = IntervalTimer::Instance();
        const double elapsed = timer.GetDuration();
        if (elapsed >= 1000 || mFrameRateRestart) {
            timer.Start();
            // For example, 59 frames over 1000 ms gives 59 * 1000 / 1000 + 0.5 = 59.5, shown as
            // 59; after a restart it shows 0.
            mFrameRate = mFrameRateRestart ? 0 : static_cast<int>(mFrameRateFrames * 1000 / elapsed + 0.5);
            mFrameRateRestart = false;
            mFrameRateFrames = 0;
            PaintOverlayText(first, FormatString("FPS: %d", mFrameRate));
        }
    } else {
        // The pointer overlay is redrawn every paint, falling back to 0,0 when there is no widget
        // manager.
        const int x = mWidgetManager ? mWidgetManager->lastPointerX : 0;
        const int y = mWidgetManager ? mWidgetManager->lastPointerY : 0;
        PaintOverlayText(first, FormatString("%d,%d", x, y));
    }

    if (!mPlayingDemo)
        return;
    DDImage* demoTime = OverlayImage(mDemoTimeImage);
    const uint32_t now = Now();
    // At most every 1000 / speed ms; a stopped playback keeps its time.
    const bool due = mDemoTimeTick == 0 ||
                     (mSpeedFactor > 0 && static_cast<double>(now - mDemoTimeTick) >= 1000.0 / mSpeedFactor);
    if (!due)
        return;
    mDemoTimeTick = now;
    // Frames left times frame time, never negative: a 6000-frame demo at frame 1000 with a frame
    // time of 10 leaves 50000.
    const int64_t left = std::max<int64_t>(int64_t{mDemoLength} - mUpdateCount, 0) * mFrameTime;
    PaintOverlayText(demoTime, FormatDemoClock(left));
}

void VornAppBase::DrawOverlays()
{
    MemoryImage* screen = mDisplay ? mDisplay->GetScreenImage() : nullptr;
    // Nothing is drawn until PaintOverlays has made the first overlay image.
    if (!screen || !mOverlayImage)
        return;
    auto* surfaceImage = dynamic_cast<DDImage*>(screen);
    // Only a surface-backed screen is locked, and it is unlocked only if the lock succeeded.
    const bool locked = surfaceImage && surfaceImage->LockSurface();
    Graphics g(screen);
    const int sw = screen->GetWidth();
    const int sh = screen->GetHeight();
    const int firstHeight = mOverlayImage->GetHeight();
    // With a 50-pixel image on an 800 x 600 screen, the overlay's left edge is at 800 - 50 - 10 =
    // 740.
    g.DrawImage(mOverlayImage.get(), sw - mOverlayImage->GetWidth() - kOverlayMargin, sh - firstHeight - kOverlayMargin);
    if (mPlayingDemo && mDemoTimeImage)
        g.DrawImage(mDemoTimeImage.get(), sw - mDemoTimeImage->GetWidth() - kOverlayMargin,
                    sh - firstHeight - mDemoTimeImage->GetHeight() - 15);
    if (locked)
        surfaceImage->UnlockSurface();
}

// ----------------------------------------------------------- video stats

std::string VornAppBase::VideoStatsText()
{
    // Both stay 0 when the display is not a DDAppDisplay or has no device, and the report then
    // shows 0/0 KB.
    uint32_t total = 0;
    uint32_t free = 0;
    if (auto* dd = dynamic_cast<DDAppDisplay*>(mDisplay.get()); dd && dd->Display().GetDevice())
        dd->Display().GetDevice()->GetAvailableVidMem(Plat::DDSCAPS_VIDEOMEMORY, total, free);
    // The set and the images' textures are held still while they are read:
    // the loading thread makes and deletes images too.
    size_t images = 0;
    int64_t textureBytes = 0;
    struct TypeSum {
        int count = 0;
        int64_t bytes = 0;
    } perType[std::size(kTextureTypeNames)];
    {
        ScopedSectionLock lock(GetDisplayLock());
        images = mMemoryImages.size();
        for (MemoryImage* image : mMemoryImages) {
            const TextureData* textures = image->GetTextureData();
            if (!textures)
                continue;
            textureBytes += textures->videoMemory;
            // A texture whose type is not in the table still adds to the total texture bytes, but
            // to no per-type line.
            for (size_t i = 0; i < std::size(kTextureTypeNames); ++i) {
                if (kTextureTypeNames[i].type == textures->type) {
                    ++perType[i].count;
                    perType[i].bytes += textures->videoMemory;
                }
            }
        }
    }
    // With no display the verdict is Unsupported; Recommended is checked before Supported.
    const char* verdict = !mDisplay                   ? "Unsupported"
                          : mDisplay->m3DRecommended ? "Recommended"
                          : mDisplay->m3DSupported   ? "Supported"
                                                     : "Unsupported";
    std::string text = FormatString("3D-Mode is %s (3D is %s on this system)\r\n\r\n", Is3DOn() ? "On" : "Off", verdict);
    text += FormatString("Num Images: %d\r\n", static_cast<int>(images));
    text += FormatString("Num Sounds: %d\r\n", SoundLoadedCount());
    // Used memory is total minus free, shown in KB: 262144 KB total with 65536 KB free reads
    // 196,608/262,144 KB.
    text += "Video Memory: " + Grouped((int64_t{total} - free) / 1024) + "/" + Grouped(int64_t{total} / 1024) +
            " KB\r\n";
    text += "Texture Memory: " + Grouped(textureBytes / 1024) + " KB\r\n";
    for (size_t i = 0; i < std::size(kTextureTypeNames); ++i)
        text += FormatString("%s: %d - %s KB\r\n", kTextureTypeNames[i].name, perType[i].count,
                             Grouped(perType[i].bytes / 1024).c_str());
    return text;
}

void VornAppBase::ShowVideoStats()
{
    MessageBoxNarrow(VideoStatsText(), "Video Stats", Plat::MB_OK);
}

// ------------------------------------------------------------ screenshots

int VornAppBase::NextScreenshotNumber(const std::string& folder)
{
    // With no matching files this stays 0, so the first screenshot is image1.png.
    int highest = 0;
    Plat::FindFiles find;
    Plat::FoundFile found;
    for (bool more = find.First(EnsureTrailingSeparator(folder) + "*.png", found); more; more = find.Next(found)) {
        // "image", digits, ".png": anything else is not one of ours.
        const std::string& name = found.name;
        constexpr std::string_view prefix = "image";
        constexpr size_t suffix = 4;  // ".png", matched by the search
        // Names with only "image" and ".png", or any folder, are skipped before their digits are
        // read.
        if (found.isFolder || name.size() <= prefix.size() + suffix || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - suffix);
        int64_t value = 0;
        // At most ten digits, so even 9999999999 fits the 64-bit value; image007.png counts as 7.
        bool ok = !digits.empty() && digits.size() <= 10;  // no overflow in 64 bits
        for (size_t i = 0; ok && i < digits.size(); ++i) {
            ok = digits[i] >= '0' && digits[i] <= '9';
            // The value goes on being built on the failing digit, but ok is false then and the
            // loop and the result both ignore it.
            value = value * 10 + (digits[i] - '0');
        }
        // The next number must still be one.
        if (ok && value < INT_MAX)
            highest = std::max(highest, static_cast<int>(value));
    }
    return highest + 1;
}

bool VornAppBase::TakeScreenshot()
{
    // A key press that leaves no file must say why.
    auto refuse = [this](std::string_view why) {
        DebugOutput("No screenshot: " + std::string(why) + "\r\n");
        return false;
    };
    MemoryImage* screen = mDisplay ? mDisplay->GetScreenImage() : nullptr;
    auto* surfaceImage = dynamic_cast<DDImage*>(screen);
    if (!surfaceImage)
        return refuse("there is no display screen");
    if (!surfaceImage->SurfaceIfPresent())
        return refuse("the screen has no surface");
    // The folder is made if needed; if that fails, the save below fails and says so.
    const std::string folder = AppDataFolder() + "_screenshots/";
    CreateFolderPath(folder);
    const std::string path = folder + FormatString("image%d.png", NextScreenshotNumber(folder));

    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    if (surfaceImage->IsOn3DScreen()) {
        // The 3D renderer's frame is in the surface alone, which the
        // screen's image does not lock while 3D draws into it.
        surfaceImage->GetDisplay()->ReadScreenSurface(pixels, width, height);
    } else {
        ScopedSectionLock lock(GetDisplayLock());
        // A screen drawn in its surface alone has no memory copy to hand
        // out: it is read back for the picture and let go again after.
        const bool surfaceOnly = surfaceImage->mSurfaceOnly;
        // Turning the flag off lets GetPixels build a memory copy from the surface; the flag is
        // put back as it was either way.
        surfaceImage->mSurfaceOnly = false;
        if (const uint32_t* bits = surfaceImage->GetPixels()) {
            width = surfaceImage->GetWidth();
            height = surfaceImage->GetHeight();
            pixels.assign(bits, bits + static_cast<size_t>(width) * static_cast<size_t>(height));
        }
        // The copy made only for this picture is freed again, so a surface-only screen keeps no
        // extra memory.
        if (surfaceOnly)
            surfaceImage->DeleteNonSurfaceData();
        surfaceImage->mSurfaceOnly = surfaceOnly;
    }
    if (pixels.empty())
        return refuse("the screen surface could not be read");
    if (!SavePixels(path, pixels.data(), width, height, false))
        return refuse("the file could not be written: " + path);
    // Restarted after the file is written, so the frame timer does not count the time spent
    // saving.
    ResetFrameTimer();
    return true;
}

// -------------------------------------------------------------- image dump

bool VornAppBase::DumpImages()
{
    const std::string folder = AppDataFolder() + "_dump";
    // Emptied first, so a dump never mixes with an older one.
    DeleteFolderTree(folder);
    CreateFolderPath(AppDataFolder());
    bool made = false;
    // Retried because a folder just deleted may not yet be ready to be made again.
    for (int attempt = 0; attempt < kDumpFolderTries && !made; ++attempt) {
        made = Plat::CreateFolder(folder);
        if (!made)
            Plat::GetClock().Sleep(kDumpFolderRetryMs);
    }
    if (!made) {
        DebugOutput("The image dump could not make its folder: " + folder + "\r\n");
        return false;
    }

    const std::time_t now = std::time(nullptr);
    // A failed conversion leaves the heading empty instead of the date and time.
    const std::tm* local = std::localtime(&now);
    std::string page = "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>";
    page += local ? std::asctime(local) : "";
    page += "</B></FONT><BR>";

    // The rows are read with the set and the images held still (the
    // loading thread makes and deletes images too); the pictures are then
    // copied one at a time and encoded with the lock let go, so that the
    // cursor and loading threads wait for a copy, never for a file.
    std::vector<DumpRow> rows;
    ImageMemory sums;
    {
        ScopedSectionLock lock(GetDisplayLock());
        for (MemoryImage* image : mMemoryImages) {
            DumpRow row;
            row.memory = MeasureImage(image);
            row.width = image->GetWidth();
            row.height = image->GetHeight();
            row.volatileImage = image->ChangesOften();
            row.forced = image->AlphaFlagsForced();
            row.hasAlpha = image->HasAlpha();
            row.hasTrans = image->HasTransparency();
            row.path = image->mPath;
            // The totals are summed under the same lock, so they match the rows exactly.
            sums += row.memory;
            rows.push_back(std::move(row));
        }
    }
    // Largest total first; stable, so images of equal size keep the set's order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DumpRow& a, const DumpRow& b) { return a.memory.Total() > b.memory.Total(); });

    page += "Total Image Allocation: " + Grouped(sums.Total()) + " bytes<BR>";
    page += "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>";
    bool filesWritten = true;
    std::vector<uint32_t> bits;
    // The picture of an image still alive at the size its row gives.
    auto copyPixels = [this, &bits](MemoryImage* image, int w, int h) {
        // Checked again under the lock: the image may have been deleted or resized since its row
        // was read, and then it gets no picture.
        if (w <= 0 || h <= 0)
            return false;
        ScopedSectionLock lock(GetDisplayLock());
        if (mMemoryImages.count(image) == 0 || image->GetWidth() != w || image->GetHeight() != h)
            return false;
        const uint32_t* pixels = image->GetPixels();
        if (!pixels)
            return false;
        bits.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h));
        return true;
    };
    for (size_t k = 0; k < rows.size(); ++k) {
        const DumpRow& row = rows[k];
        const ImageMemory& m = row.memory;
        const int w = row.width;
        const int h = row.height;
        // Files are numbered by place in the sorted list, so img0000.png is always the largest
        // image.
        const std::string imageName = FormatString("img%04d.png", static_cast<int>(k));
        const std::string thumbName = FormatString("thumb%04d.jpg", static_cast<int>(k));
        // Images without pixels (empty, or kept only where they cannot be
        // read, or gone since the rows were read) are listed without
        // pictures.
        const bool pictured = copyPixels(m.image, w, h);
        page += "<TR>\n";
        if (pictured) {
            page += "<TD><A HREF=" + imageName + "><IMG SRC=" + thumbName + " WIDTH=" + std::to_string(kThumbSize) +
                    " HEIGHT=" + std::to_string(kThumbSize) + "></A></TD>\n";
        } else {
            page += "<TD>&nbsp;</TD>\n";
        }
        page += "<TD ALIGN=RIGHT>" + FormatString("%d x %d<BR>%s bytes", w, h, Grouped(m.Total()).c_str()) + "</TD>";
        page += BytesCell("mBits", m.pixels);
        page += BytesCell("Palletized", m.palette);
        page += BytesCell("DDSurface", m.surface);
        page += TextureCell(m);
        page += FlagCell("Volatile", row.volatileImage);
        page += FlagCell("Forced", row.forced);
        page += FlagCell("HasAlpha", row.hasAlpha);
        page += FlagCell("HasTrans", row.hasTrans);
        page += BytesCell("NativeAlpha", m.nativeAlpha);
        page += BytesCell("RLAlpha", m.alphaRuns);
        page += BytesCell("RLAdditive", m.additiveRuns);
        page += row.path.empty() ? "<TD>&nbsp;</TD>" : "<TD>" + EscapeHtml(row.path) + "</TD>";
        page += "</TR>\n";

        if (!pictured)
            continue;
        std::vector<uint32_t> thumb(static_cast<size_t>(kThumbSize) * kThumbSize);
        for (int y = 0; y < kThumbSize; ++y) {
            // Each thumb pixel samples the source at the middle of its cell: for h = 100, y = 63
            // gives 63.5 * 100 / 64 = 99, the last row.
            const int sy = static_cast<int>((y + 0.5) * h / kThumbSize);
            for (int x = 0; x < kThumbSize; ++x) {
                const int sx = static_cast<int>((x + 0.5) * w / kThumbSize);
                thumb[static_cast<size_t>(y) * kThumbSize + x] = bits[static_cast<size_t>(sy) * w + sx];
            }
        }
        // The save is called first, so every file is still tried after a failure, and one failure
        // marks the whole dump incomplete.
        filesWritten = SavePixels(folder + "/" + imageName, bits.data(), w, h, false) && filesWritten;
        filesWritten = SavePixels(folder + "/" + thumbName, thumb.data(), kThumbSize, kThumbSize, true) && filesWritten;
    }
    page += "<TD>Totals</TD>" + SumCell(sums.Total()) + SumCell(sums.pixels) + SumCell(sums.palette) +
            SumCell(sums.surface) + SumCell(sums.texture);
    // The four blank cells line up under the four flag columns, which have no total.
    for (int i = 0; i < 4; ++i)
        page += "<TD>&nbsp;</TD>";
    page += SumCell(sums.nativeAlpha) + SumCell(sums.alphaRuns) + SumCell(sums.additiveRuns) + "<TD>&nbsp;</TD>";
    page += "</TABLE></CENTER></BODY></HTML>";

    // An empty string means the page was written; otherwise it holds the reason, which the message
    // below reports.
    const std::string error = Plat::WriteFileAtomically(Plat::ToNativePath(folder + "/imagelist.html"), page);
    if (!error.empty() || !filesWritten) {
        DebugOutput("The image dump is incomplete: " + (error.empty() ? std::string("an image file failed") : error) +
                    "\r\n");
        return false;
    }
    return true;
}

}  // namespace Vorn
