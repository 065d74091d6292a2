// Developer tools: the developer keys, the small overlays in the bottom-right
// corner (frame rate, pointer position, time left in a played demo), the
// "Video Stats" report, numbered screenshots and a dump of every live image
// into an HTML page. Screenshots and the dump go under the user data folder.
//
// Live, the keys work only when the "DeveloperKeys" setting turns them on;
// during playback they always do.
#include "app/VornAppBase.h"

#include "app/DemoFile.h"
#include "app/IntervalTimer.h"
#include "app/SectionProfiler.h"
#include "app/StringUtils.h"
#include "display/DDAppDisplay.h"
#include "display/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/Clock.h"
#include "platform/DrawDevice.h"
#include "platform/DrawTypes.h"
#include "platform/Files.h"
#include "platform/FontFace.h"
#include "resources/ImageLib.h"
#include "resources/TweakableValues.h"
#include "widgets/WidgetManager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace Vorn {

namespace {

constexpr uint8_t VK_F2 = Plat::VK_F1 + 1;
constexpr uint8_t VK_F3 = Plat::VK_F1 + 2;
constexpr uint8_t VK_F8 = Plat::VK_F1 + 7;
constexpr uint8_t VK_F11 = Plat::VK_F1 + 10;

constexpr int kOverlayWidth = 50;
constexpr int kOverlayMargin = 10;
// A folder that cannot be made again after it was emptied is given up on.
constexpr int kDumpFolderTries = 20;
constexpr uint32_t kDumpFolderRetryMs = 100;
constexpr int kThumbSize = 64;

uint32_t Now()
{
    return Plat::GetClock().TickCount();
}

std::string Grouped(int64_t value)
{
    return WideToNarrow(GroupThousands(value));
}

// For text placed in the page: a file name may hold any character.
std::string EscapeHtml(std::string_view text)
{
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
    ImageLib::Image out;
    if (!out.Create(width, height))
        return false;
    std::memcpy(out.GetBits(), pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return jpeg ? ImageLib::SaveJpeg(path, out) : ImageLib::SavePng(path, out);
}

// What one live image holds, in bytes.
struct ImageMemory {
    MemoryImage* image = nullptr;
    int64_t pixels = 0;
    int64_t palette = 0;
    int64_t surface = 0;
    int64_t texture = 0;
    int64_t nativeAlpha = 0;
    int64_t alphaRuns = 0;
    int64_t additiveRuns = 0;

    int64_t Total() const { return pixels + palette + surface + texture + nativeAlpha + alphaRuns + additiveRuns; }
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
    const int64_t area = int64_t{image->GetWidth()} * image->GetHeight();
    if (image->PixelsIfPresent())
        m.pixels = area * 4;
    if (auto* dd = dynamic_cast<DDImage*>(image); dd && dd->SurfaceIfPresent())
        m.surface = area * 4;
    if (image->HasPalette())
        m.palette = area + 1024;
    if (image->NativePixelsIfPresent())
        m.nativeAlpha = image->HasPalette() ? 1024 : area * 4;
    if (image->AlphaRunsIfPresent())
        m.alphaRuns = area;
    if (image->AdditiveRunsIfPresent())
        m.additiveRuns = area;
    // No 3D textures exist in this build: their memory is 0.
    return m;
}

std::string BytesCell(const char* label, int64_t bytes)
{
    if (bytes == 0)
        return "<TD>&nbsp;</TD>";
    return std::string("<TD>") + label + "<BR>" + Grouped(bytes) + "</TD>";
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
    const KeyDownTable* keys = mWidgetManager ? &mWidgetManager->keyDown : nullptr;
    auto held = [keys](uint8_t vk) { return keys && (*keys)[vk] != 0; };
    const bool shift = held(Plat::VK_SHIFT);
    const bool ctrl = held(Plat::VK_CONTROL);
    const bool alt = held(Plat::VK_MENU);

    switch (key) {
    case 'R':
        // Tweakable values are read again from their source files (the
        // system's chime for a change has no counterpart here); when no file
        // changed, the held keys are forgotten.
        if (alt && !ReloadTweakedValues([this](const std::string& text, const std::string& title) {
                MessageBoxNarrow(text, title, Plat::MB_OK);
            }))
            WidgetsClearKeyTable();
        return false;
    case VK_F2: {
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
            mOverlayMode = mOverlayMode >= 1 ? 0 : mOverlayMode + 1;
            mOverlaysOn = true;
        } else {
            mOverlaysOn = !mOverlaysOn;
        }
        WidgetsInvalidateAll();
        if (mOverlaysOn) {
            IntervalTimer::Instance().Start();
            mFrameRateFrames = 0;
            mFrameRate = 0;
            mFrameRateRestart = true;
        }
        return false;
    case VK_F8:
        if (shift) {
            SetThreeD(!Is3DOn(), true);
            MessageBoxNarrow(FormatString("3D-Mode: %s", Is3DOn() ? "ON" : "OFF"), "Mode Switch", Plat::MB_OK);
        } else {
            ShowVideoStats();
        }
        return true;
    case Plat::VK_F10:
        if (ctrl) {
            mSpeedFactor = mSpeedFactor == 0.25 ? 1.0 : 0.25;
        } else if (shift) {
            mSingleStepState = 0;
            ResetFrameTimer();
        } else {
            mSingleStepState = 1;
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

// -------------------------------------------------------------- overlays

DDImage* VornAppBase::OverlayImage(std::unique_ptr<DDImage>& image)
{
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
    Graphics g(image);
    g.SetColor(Color(0, 0, 0));
    g.FillRect(0, 0, image->GetWidth(), image->GetHeight());
    g.SetFont(mOverlayFont.get());
    g.SetColor(Color(255, 255, 255));
    g.DrawString(NarrowToWide(text), 2, mOverlayFont->GetAscent());
}

void VornAppBase::PaintOverlays()
{
    DDImage* first = OverlayImage(mOverlayImage);
    if (mOverlayMode == 0) {
        ++mFrameRateFrames;
        IntervalTimer& timer = IntervalTimer::Instance();
        const double elapsed = timer.GetDuration();
        if (elapsed >= 1000 || mFrameRateRestart) {
            timer.Start();
            mFrameRate = mFrameRateRestart ? 0 : static_cast<int>(mFrameRateFrames * 1000 / elapsed + 0.5);
            mFrameRateRestart = false;
            mFrameRateFrames = 0;
            PaintOverlayText(first, FormatString("FPS: %d", mFrameRate));
        }
    } else {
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
    const int64_t left = std::max<int64_t>(int64_t{mDemoLength} - mUpdateCount, 0) * mFrameTime;
    PaintOverlayText(demoTime, FormatDemoClock(left));
}

void VornAppBase::DrawOverlays()
{
    MemoryImage* screen = mDisplay ? mDisplay->GetScreenImage() : nullptr;
    if (!screen || !mOverlayImage)
        return;
    auto* surfaceImage = dynamic_cast<DDImage*>(screen);
    const bool locked = surfaceImage && surfaceImage->LockSurface();
    Graphics g(screen);
    const int sw = screen->GetWidth();
    const int sh = screen->GetHeight();
    const int firstHeight = mOverlayImage->GetHeight();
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
    uint32_t total = 0;
    uint32_t free = 0;
    if (auto* dd = dynamic_cast<DDAppDisplay*>(mDisplay.get()); dd && dd->Display().GetDevice())
        dd->Display().GetDevice()->GetAvailableVidMem(Plat::DDSCAPS_VIDEOMEMORY, total, free);
    size_t images = 0;
    {
        ScopedSectionLock lock(GetDisplayLock());
        images = mMemoryImages.size();
    }
    const char* verdict = !mDisplay                   ? "Unsupported"
                          : mDisplay->m3DRecommended ? "Recommended"
                          : mDisplay->m3DSupported   ? "Supported"
                                                     : "Unsupported";
    std::string text = FormatString("3D-Mode is %s (3D is %s on this system)\r\n\r\n", Is3DOn() ? "On" : "Off", verdict);
    text += FormatString("Num Images: %d\r\n", static_cast<int>(images));
    text += FormatString("Num Sounds: %d\r\n", SoundLoadedCount());
    text += "Video Memory: " + Grouped((int64_t{total} - free) / 1024) + "/" + Grouped(int64_t{total} / 1024) +
            " KB\r\n";
    // No image has 3D textures in this build.
    text += "Texture Memory: " + Grouped(0) + " KB\r\n";
    for (const char* format : {"A8R8G8B8", "A4R4G4B4", "R5G6B5", "Palette8"})
        text += FormatString("%s: %d - %s KB\r\n", format, 0, Grouped(0).c_str());
    return text;
}

void VornAppBase::ShowVideoStats()
{
    MessageBoxNarrow(VideoStatsText(), "Video Stats", Plat::MB_OK);
}

// ------------------------------------------------------------ screenshots

int VornAppBase::NextScreenshotNumber(const std::string& folder)
{
    int highest = 0;
    Plat::FindFiles find;
    Plat::FoundFile found;
    for (bool more = find.First(EnsureTrailingSeparator(folder) + "*.png", found); more; more = find.Next(found)) {
        // "image", digits, ".png": anything else is not one of ours.
        const std::string& name = found.name;
        constexpr std::string_view prefix = "image";
        constexpr size_t suffix = 4;  // ".png", matched by the search
        if (found.isFolder || name.size() <= prefix.size() + suffix || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - suffix);
        int64_t value = 0;
        bool ok = !digits.empty() && digits.size() <= 10;  // no overflow in 64 bits
        for (size_t i = 0; ok && i < digits.size(); ++i) {
            ok = digits[i] >= '0' && digits[i] <= '9';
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
    const std::string folder = AppDataFolder() + "_screenshots/";
    CreateFolderPath(folder);
    const std::string path = folder + FormatString("image%d.png", NextScreenshotNumber(folder));

    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    {
        ScopedSectionLock lock(GetDisplayLock());
        // A screen drawn in its surface alone has no memory copy to hand
        // out: it is read back for the picture and let go again after.
        const bool surfaceOnly = surfaceImage->mSurfaceOnly;
        surfaceImage->mSurfaceOnly = false;
        if (const uint32_t* bits = surfaceImage->GetPixels()) {
            width = surfaceImage->GetWidth();
            height = surfaceImage->GetHeight();
            pixels.assign(bits, bits + static_cast<size_t>(width) * static_cast<size_t>(height));
        }
        if (surfaceOnly)
            surfaceImage->DeleteNonSurfaceData();
        surfaceImage->mSurfaceOnly = surfaceOnly;
    }
    if (pixels.empty())
        return refuse("the screen surface could not be read");
    if (!SavePixels(path, pixels.data(), width, height, false))
        return refuse("the file could not be written: " + path);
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
    const std::tm* local = std::localtime(&now);
    std::string page = "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>";
    page += local ? std::asctime(local) : "";
    page += "</B></FONT><BR>";

    // The set and the images are held still while they are walked: the
    // loading thread makes and deletes images too.
    ScopedSectionLock lock(GetDisplayLock());
    std::vector<ImageMemory> list;
    ImageMemory sums;
    for (MemoryImage* image : mMemoryImages) {
        list.push_back(MeasureImage(image));
        sums += list.back();
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const ImageMemory& a, const ImageMemory& b) { return a.Total() > b.Total(); });

    page += "Total Image Allocation: " + Grouped(sums.Total()) + " bytes<BR>";
    page += "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>";
    bool filesWritten = true;
    for (size_t k = 0; k < list.size(); ++k) {
        const ImageMemory& m = list[k];
        MemoryImage* image = m.image;
        const int w = image->GetWidth();
        const int h = image->GetHeight();
        const std::string imageName = FormatString("img%04d.png", static_cast<int>(k));
        const std::string thumbName = FormatString("thumb%04d.jpg", static_cast<int>(k));
        // Images without pixels (empty, or kept only where they cannot be
        // read) are listed without pictures.
        const uint32_t* bits = w > 0 && h > 0 ? image->GetPixels() : nullptr;
        page += "<TR>\n";
        if (bits) {
            page += "<TD><A HREF=" + imageName + "><IMG SRC=" + thumbName + " WIDTH=" + std::to_string(kThumbSize) +
                    " HEIGHT=" + std::to_string(kThumbSize) + "></A></TD>\n";
        } else {
            page += "<TD>&nbsp;</TD>\n";
        }
        page += "<TD ALIGN=RIGHT>" + FormatString("%d x %d<BR>%s bytes", w, h, Grouped(m.Total()).c_str()) + "</TD>";
        page += BytesCell("mBits", m.pixels);
        page += BytesCell("Palletized", m.palette);
        page += BytesCell("DDSurface", m.surface);
        page += BytesCell("Texture", m.texture);
        page += FlagCell("Volatile", image->ChangesOften());
        page += FlagCell("Forced", image->AlphaFlagsForced());
        page += FlagCell("HasAlpha", image->HasAlpha());
        page += FlagCell("HasTrans", image->HasTransparency());
        page += BytesCell("NativeAlpha", m.nativeAlpha);
        page += BytesCell("RLAlpha", m.alphaRuns);
        page += BytesCell("RLAdditive", m.additiveRuns);
        page += image->mPath.empty() ? "<TD>&nbsp;</TD>" : "<TD>" + EscapeHtml(image->mPath) + "</TD>";
        page += "</TR>\n";

        if (!bits)
            continue;
        std::vector<uint32_t> thumb(static_cast<size_t>(kThumbSize) * kThumbSize);
        for (int y = 0; y < kThumbSize; ++y) {
            const int sy = static_cast<int>((y + 0.5) * h / kThumbSize);
            for (int x = 0; x < kThumbSize; ++x) {
                const int sx = static_cast<int>((x + 0.5) * w / kThumbSize);
                thumb[static_cast<size_t>(y) * kThumbSize + x] = bits[static_cast<size_t>(sy) * w + sx];
            }
        }
        filesWritten = SavePixels(folder + "/" + imageName, bits, w, h, false) && filesWritten;
        filesWritten = SavePixels(folder + "/" + thumbName, thumb.data(), kThumbSize, kThumbSize, true) && filesWritten;
    }
    page += "<TD>Totals</TD>" + SumCell(sums.Total()) + SumCell(sums.pixels) + SumCell(sums.palette) +
            SumCell(sums.surface) + SumCell(sums.texture);
    for (int i = 0; i < 4; ++i)
        page += "<TD>&nbsp;</TD>";
    page += SumCell(sums.nativeAlpha) + SumCell(sums.alphaRuns) + SumCell(sums.additiveRuns) + "<TD>&nbsp;</TD>";
    page += "</TABLE></CENTER></BODY></HTML>";

    const std::string error = Plat::WriteFileAtomically(Plat::ToNativePath(folder + "/imagelist.html"), page);
    if (!error.empty() || !filesWritten) {
        DebugOutput("The image dump is incomplete: " + (error.empty() ? std::string("an image file failed") : error) +
                    "\r\n");
        return false;
    }
    return true;
}

}  // namespace Vorn
