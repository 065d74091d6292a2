/*
 * Turns frames of the supported pixel layouts into opaque ARGB and puts them where they are shown.
 * ConvertFrameToArgb handles palettised frames, a direct path for 32-bit 8-8-8 frames and
 * per-channel lookup tables for other layouts; MemoryPresenter just keeps the result. SdlPresenter
 * works in two steps: Present, from any thread, updates a staged copy and records the changed
 * tiles and the changed column span of each row. Flush, on the creating thread, letterboxes the
 * staged frame onto the window surface or a renderer texture and then clears those records. A new
 * size or staging mode, or Repaint, makes the next Flush draw the whole frame.
 */
#include "platform/Presenter.h"

#include "platform/SurfaceDamage.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include <array>
#include <cstring>

namespace Vorn::Plat {

namespace {

// Lookup data for one channel of a packed pixel: mask and shift isolate the field, dropBits keeps
// only the top 8 bits of a wider field, and widen maps what remains to 0..255.
struct ChannelTable {
    uint32_t mask = 0;
    int shift = 0;
    std::array<uint8_t, 256> widen{};   // channel value (at most 8 bits used) -> 0..255
    int dropBits = 0;                   // for channels wider than 8 bits
};

// A zero mask gives shift 0, because __builtin_ctz is undefined for 0.
int LowestBit(uint32_t m) { return m ? __builtin_ctz(m) : 0; }
int BitCount(uint32_t m) { return __builtin_popcount(m); }

// Builds the widen table by bit repetition. For a 5-bit field, v = 31 gives r = 248, then 248 |
// 248 >> 5 = 255, and v = 0 stays 0. For a 3-bit field, v = 7 gives 224, then 252, then 255. A
// 12-bit mask gives dropBits 4 and an 8-bit table.
ChannelTable MakeChannel(uint32_t mask)
{
    ChannelTable t;
    t.mask = mask;
    t.shift = LowestBit(mask);
    int bits = BitCount(mask);
    if (bits > 8) {
        t.dropBits = bits - 8;
        bits = 8;
    }
    // An empty mask leaves widen all zero; Channel also returns 0 early for it.
    if (bits == 0)
        return t;
    for (uint32_t v = 0; v < (1u << bits); ++v) {
        // Repeat the value's bits downwards until all eight are filled.
        uint32_t r = v << (8 - bits);
        for (int filled = bits; filled < 8; filled += bits)
            r |= r >> bits;
        t.widen[v] = static_cast<uint8_t>(r);
    }
    return t;
}

struct FormatTables {
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    ChannelTable red, green, blue;
};

// The tables of the last format converted on this thread: a frame is
// presented after every change to the visible surface, often a few pixels,
// and the format almost never changes between them.
const FormatTables& TablesFor(const PixelFormat& format)
{
    // Each thread has its own copy, so Present calls on different threads never rebuild tables
    // that another thread is reading.
    thread_local FormatTables t;
    thread_local bool made = false;
    if (!made || t.redMask != format.redMask || t.greenMask != format.greenMask || t.blueMask != format.blueMask) {
        t = {format.redMask, format.greenMask, format.blueMask, MakeChannel(format.redMask),
             MakeChannel(format.greenMask), MakeChannel(format.blueMask)};
        made = true;
    }
    return t;
}

inline uint32_t Channel(const ChannelTable& t, uint32_t p)
{
    if (t.mask == 0)
        return 0;
    // The final & 0xFF keeps the index inside the 256-entry table whatever the mask's shape.
    return t.widen[(((p & t.mask) >> t.shift) >> t.dropBits) & 0xFF];
}

// A 3-byte pixel is read byte by byte with the lowest byte first; 2- and 4-byte pixels use memcpy
// in host order, so the source needs no alignment.
inline uint32_t ReadPixel(const uint8_t* p, int bytes)
{
    switch (bytes) {
    case 1:
        return p[0];
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 3:
        return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

}  // namespace

void ConvertFrameToArgb(const FrameView& frame, const DrawRect& rect, uint32_t* out, int32_t outStride)
{
    // Clipping to the frame can move the corner: for rect.left = -3, r.left is 0, and out moves on
    // 3 words so it still lines up with rect's corner.
    DrawRect r = IntersectRects(rect, DrawRect{0, 0, frame.width, frame.height});
    if (r.IsEmpty() || !frame.pixels)
        return;
    const int bytes = frame.format.BytesPerPixel();
    // out is laid out from rect's corner, which may lie before r's.
    out += (r.top - rect.top) * outStride + (r.left - rect.left);
    // Each byte indexes frame.palette; with no palette, every pixel becomes opaque black.
    if (frame.format.IsPalettized()) {
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const uint8_t* src = frame.pixels + size_t(y) * frame.pitch + r.left;
            uint32_t* dst = out + size_t(y - r.top) * outStride;
            for (int32_t x = 0; x < r.Width(); ++x)
                dst[x] = 0xFF000000u | (frame.palette ? frame.palette[src[x]] : 0u);
        }
        return;
    }
    if (bytes == 4 && frame.format.redMask == 0xFF0000u && frame.format.greenMask == 0x00FF00u &&
        frame.format.blueMask == 0x0000FFu) {
        // The usual screen layout has every channel in place already: only
        // the top byte is set, in a loop the compiler vectorises (the table
        // path costs more than the rest of a whole-frame present).
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const uint8_t* src = frame.pixels + size_t(y) * frame.pitch + size_t(r.left) * 4;
            uint32_t* dst = out + size_t(y - r.top) * outStride;
            for (int32_t x = 0; x < r.Width(); ++x) {
                uint32_t p;
                std::memcpy(&p, src + size_t(x) * 4, 4);
                dst[x] = p | 0xFF000000u;
            }
        }
        return;
    }
    // Every remaining layout, for example 16-bit 5-6-5, goes through the per-channel tables cached
    // for this thread.
    const FormatTables& tables = TablesFor(frame.format);
    const ChannelTable& red = tables.red;
    const ChannelTable& green = tables.green;
    const ChannelTable& blue = tables.blue;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* src = frame.pixels + size_t(y) * frame.pitch + size_t(r.left) * bytes;
        uint32_t* dst = out + size_t(y - r.top) * outStride;
        for (int32_t x = 0; x < r.Width(); ++x, src += bytes) {
            uint32_t p = ReadPixel(src, bytes);
            // Example for 5-6-5: pixel 0xF800 has a red field of 31, which widens to 255, and
            // green and blue of 0, so it gives 0xFFFF0000.
            dst[x] = 0xFF000000u | (Channel(red, p) << 16) | (Channel(green, p) << 8) | Channel(blue, p);
        }
    }
}

// Compares aspect ratios by multiplying across in 64 bits. Frame 320x200 into 1000x1000: 1000*200
// <= 1000*320, so the width is 1000, the height 1000*200/320 = 625, and top = 375/2 = 187, giving
// {0, 187, 1000, 812}.
DrawRect LetterboxRect(int32_t frameWidth, int32_t frameHeight, int32_t outWidth, int32_t outHeight)
{
    // A size of zero or less on either side gives an empty rectangle.
    if (frameWidth <= 0 || frameHeight <= 0 || outWidth <= 0 || outHeight <= 0)
        return {};
    int64_t w, h;
    if (int64_t(outWidth) * frameHeight <= int64_t(outHeight) * frameWidth) {
        w = outWidth;
        h = int64_t(outWidth) * frameHeight / frameWidth;
    } else {
        h = outHeight;
        w = int64_t(outHeight) * frameWidth / frameHeight;
    }
    int32_t left = static_cast<int32_t>((outWidth - w) / 2);
    int32_t top = static_cast<int32_t>((outHeight - h) / 2);
    return {left, top, left + static_cast<int32_t>(w), top + static_cast<int32_t>(h)};
}

namespace {

// The one layout that SdlPresenter stages without conversion.
bool IsXrgb(const PixelFormat& f)
{
    return f.BytesPerPixel() == 4 && !f.IsPalettized() && f.redMask == 0xFF0000u && f.greenMask == 0x00FF00u &&
           f.blueMask == 0x0000FFu;
}

}  // namespace

// ------------------------------------------------------------ MemoryPresenter

void MemoryPresenter::Present(const FrameView& frame, std::span<const DrawRect> areas)
{
    // mPixels stays a width-by-height ARGB copy; only the given areas, clipped to the frame, are
    // converted into it, so pixels outside them keep what earlier presents left.
    std::lock_guard lock(mMutex);
    const DrawRect all{0, 0, frame.width, frame.height};
    if (frame.width != mWidth || frame.height != mHeight) {
        // Another size: a new black frame, converted whole.
        mWidth = frame.width;
        mHeight = frame.height;
        // Negative sizes count as zero, so assign never gets a wrapped-around size.
        mPixels.assign(size_t(std::max(mWidth, 0)) * size_t(std::max(mHeight, 0)), 0xFF000000u);
        // all lives until the function returns, so this span stays valid through the loop.
        areas = std::span(&all, 1);
    }
    for (const DrawRect& dirty : areas) {
        const DrawRect area = IntersectRects(dirty, all);
        if (!area.IsEmpty())
            ConvertFrameToArgb(frame, area, mPixels.data() + size_t(area.top) * mWidth + area.left, mWidth);
    }
    ++mFrames;
}

uint64_t MemoryPresenter::FrameCount() const
{
    std::lock_guard lock(mMutex);
    return mFrames;
}

int32_t MemoryPresenter::Width() const
{
    std::lock_guard lock(mMutex);
    return mWidth;
}

int32_t MemoryPresenter::Height() const
{
    std::lock_guard lock(mMutex);
    return mHeight;
}

std::vector<uint32_t> MemoryPresenter::Pixels() const
{
    std::lock_guard lock(mMutex);
    return mPixels;
}

uint32_t MemoryPresenter::PixelAt(int32_t x, int32_t y) const
{
    std::lock_guard lock(mMutex);
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return 0;
    return mPixels[size_t(y) * mWidth + x];
}

// --------------------------------------------------------------- SdlPresenter

int32_t ScaledSourceIndex(int32_t destIndex, int32_t destSize, int32_t frameSize)
{
    // Uses the centre of the destination pixel: (2i+1)*frame/(2*dest). Scaling 320 into 1000,
    // pixel 999 gives 1999*320/2000 = 319 and pixel 0 gives 0.
    if (destSize <= 0 || frameSize <= 0)
        return 0;
    const int64_t i = (2 * int64_t(destIndex) + 1) * frameSize / (2 * int64_t(destSize));
    // The clamp keeps indices from outside dest inside the frame.
    return static_cast<int32_t>(std::clamp<int64_t>(i, 0, frameSize - 1));
}

// mOwner records the creating thread; Flush and Repaint do nothing on any other thread.
SdlPresenter::SdlPresenter(SDL_Window* window) : mWindow(window), mOwner(std::this_thread::get_id())
{
    if (!mWindow)
        return;
    // The window's framebuffer as a shared-memory image, not as a texture
    // of an accelerated renderer (under Xvfb that is a software GL
    // rasteriser costing most of a core); the environment can still choose.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
}

// Only the renderer and texture made by this object are destroyed; the window stays the caller's.
SdlPresenter::~SdlPresenter()
{
    if (mTexture)
        SDL_DestroyTexture(mTexture);
    if (mRenderer)
        SDL_DestroyRenderer(mRenderer);
}

void SdlPresenter::Present(const FrameView& frame, std::span<const DrawRect> areas)
{
    std::lock_guard lock(mMutex);
    // Raw frames are staged as their own words with the top byte left as it is; all others are
    // converted to ARGB first.
    const bool raw = frame.pixels != nullptr && IsXrgb(frame.format);
    const DrawRect all{0, 0, frame.width, frame.height};
    // A new size or staging mode makes the staged copy worthless: it is refilled, the change
    // records are reset, the next Flush draws everything, and the whole frame is staged now.
    if (frame.width != mWidth || frame.height != mHeight || raw != mStagedRaw) {
        mWidth = frame.width;
        mHeight = frame.height;
        mStagedRaw = raw;
        mStaging.assign(size_t(std::max(mWidth, 0)) * size_t(std::max(mHeight, 0)), raw ? 0u : 0xFF000000u);
        mChanged.Reset(mWidth, mHeight);
        mChangedColumns.assign(size_t(std::max(mHeight, 0)), Columns{});
        mWholeAgain = true;
        areas = std::span(&all, 1);
    }
    for (const DrawRect& area : areas)
        StageArea(frame, IntersectRects(area, all));
}

// For each row, the staged words are compared with the new ones, and only the span from the first
// to the last differing byte, widened to whole pixels, is copied and recorded.
void SdlPresenter::StageArea(const FrameView& frame, const DrawRect& area)
{
    if (area.IsEmpty())
        return;
    // Keeping only the columns that really changed lets the window update
    // send a few bands instead of the whole area.
    const int32_t n = area.Width();
    mRow.resize(size_t(n));
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint32_t* staged = mStaging.data() + size_t(y) * mWidth + area.left;
        // src points at the converted row in mRow unless the frame is raw, in which case it is
        // pointed at the frame's own row.
        const uint8_t* src = reinterpret_cast<const uint8_t*>(mRow.data());
        if (mStagedRaw)
            src = frame.pixels + size_t(y) * frame.pitch + size_t(area.left) * 4;
        else
            ConvertFrameToArgb(frame, DrawRect{area.left, y, area.right, y + 1}, mRow.data(), n);
        const ByteSpan d = DifferingBytes(reinterpret_cast<const uint8_t*>(staged), src, size_t(n) * 4);
        if (d.first == d.end)
            continue;
        // Byte offsets become pixel columns: differing bytes 5 up to 13 (end exclusive) give
        // columns 1 up to (13+3)/4 = 4, which cover bytes 4 to 15.
        const int32_t first = int32_t(d.first / 4), last = int32_t((d.end + 3) / 4);
        std::memcpy(staged + first, src + size_t(first) * 4, size_t(last - first) * 4);
        NoteChanged(y, area.left + first, area.left + last);
    }
}

// A row keeps one span covering all of its changes in this Flush period: [10,20) and then [40,50)
// give [10,50). An empty Columns (first == end) means the row has no change yet.
void SdlPresenter::NoteChanged(int32_t y, int32_t left, int32_t right)
{
    mChanged.Mark({left, y, right, y + 1});
    Columns& c = mChangedColumns[size_t(y)];
    c = c.first < c.end ? Columns{std::min(c.first, left), std::max(c.end, right)} : Columns{left, right};
    mAnyChange = true;
}

// Starts from mChanged's tile rectangles and merges neighbouring pairs in list order until at most
// 128 remain.
std::vector<DrawRect> SdlPresenter::ChangedBands() const
{
    std::vector<DrawRect> bands;
    mChanged.Rects(bands);
    // A window update takes a few rectangles: neighbours are joined where
    // that adds the fewest pixels.
    constexpr size_t kMaxBands = 128;
    auto area = [](const DrawRect& r) { return int64_t(r.Width()) * r.Height(); };
    while (bands.size() > kMaxBands) {
        size_t best = 0;
        int64_t bestAdded = INT64_MAX;
        for (size_t i = 0; i + 1 < bands.size(); ++i) {
            // Merging {0,0,10,10} with {10,0,20,10} adds 0 pixels; merging it with {0,20,10,30}
            // adds 300 - 100 - 100 = 100.
            const int64_t added = area(UnionRects(bands[i], bands[i + 1])) - area(bands[i]) - area(bands[i + 1]);
            if (added < bestAdded) {
                bestAdded = added;
                best = i;
            }
        }
        bands[best] = UnionRects(bands[best], bands[best + 1]);
        bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    return bands;
}

// At the frame's own size, rows are copied straight across; otherwise each column's and each row's
// source index is worked out once, and pixels are picked by nearest neighbour.
void SdlPresenter::WriteScaled(uint32_t* out, int32_t pitchWords, const DrawRect& dest, const DrawRect& area,
                               bool changedOnly) const
{
    // The staged words may lack the alpha byte; the window's pixels are opaque.
    if (dest.Width() == mWidth && dest.Height() == mHeight) {
        for (int32_t y = area.top; y < area.bottom; ++y) {
            // Frame columns of the row to write.
            int32_t first = area.left - dest.left, end = area.right - dest.left;
            // first and end are frame columns, but out starts at area.left, so shift turns them
            // back into positions in out.
            if (changedOnly) {
                // An unchanged row holds {0, 0}, so end becomes 0 and nothing of that row is
                // written.
                const Columns& c = mChangedColumns[size_t(y - dest.top)];
                first = std::max(first, c.first);
                end = std::min(end, c.end);
            }
            const uint32_t* src = mStaging.data() + size_t(y - dest.top) * mWidth;
            uint32_t* row = out + size_t(y - area.top) * pitchWords;
            const int32_t shift = area.left - dest.left;
            for (int32_t x = first; x < end; ++x)
                row[x - shift] = src[x] | 0xFF000000u;
        }
        return;
    }
    std::vector<int32_t> columns(size_t(area.Width()));
    for (int32_t x = area.left; x < area.right; ++x)
        columns[size_t(x - area.left)] = ScaledSourceIndex(x - dest.left, dest.Width(), mWidth);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const uint32_t* src = mStaging.data() + size_t(ScaledSourceIndex(y - dest.top, dest.Height(), mHeight)) * mWidth;
        uint32_t* row = out + size_t(y - area.top) * pitchWords;
        for (size_t i = 0; i < columns.size(); ++i)
            row[i] = src[columns[i]] | 0xFF000000u;
    }
}

// Uses the X server's geometry of the native window when it is on X11 and the query succeeds, and
// SDL's window size otherwise.
SdlPresenter::Output SdlPresenter::RealOutputSize() const
{
    Output out;
    // Asked each time: SDL makes the native window anew for some renderers.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(mWindow, &info) && info.subsystem == SDL_SYSWM_X11) {
        // SDL keeps the size it asked for (the desktop's, for full screen)
        // even when no window manager granted it; the server knows.
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        if (XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth)) {
            out.width = static_cast<int32_t>(w);
            out.height = static_cast<int32_t>(h);
            return out;
        }
    }
    SDL_GetWindowSize(mWindow, &out.width, &out.height);
    return out;
}

// Warns once, only in full screen, when the drawable is smaller than the desktop mode in either
// direction.
void SdlPresenter::NoteOutput(const Output& out)
{
    if (mToldNotGranted || !(SDL_GetWindowFlags(mWindow) & SDL_WINDOW_FULLSCREEN))
        return;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(mWindow), &desktop) != 0)
        return;
    if (out.width >= desktop.w && out.height >= desktop.h)
        return;
    mToldNotGranted = true;
    std::fprintf(stderr,
                 "Full screen was not granted (the window is %d x %d on a %d x %d desktop); "
                 "going on in the window.\n",
                 out.width, out.height, desktop.w, desktop.h);
}

// The output size, the letterbox position and the choice of a whole redraw (after a reset, or when
// the destination or output size moved) all come before drawing. The change records are cleared
// only after the picture has been sent.
void SdlPresenter::Flush()
{
    if (std::this_thread::get_id() != mOwner || !mWindow)
        return;
    std::lock_guard lock(mMutex);
    if (mWidth <= 0 || mHeight <= 0)
        return;
    Output out = RealOutputSize();
    SDL_Surface* surface = nullptr;
    // After SDL_GetWindowSurface has failed once it is not asked again, and every later Flush goes
    // through the renderer.
    if (!mSurfaceFailed) {
        surface = SDL_GetWindowSurface(mWindow);
        mSurfaceFailed = surface == nullptr;
    }
    if (surface) {
        // The drawable is cut down to the surface's size, so every write stays inside
        // surface->pixels.
        out.width = std::min(out.width, surface->w);
        out.height = std::min(out.height, surface->h);
    }
    const DrawRect dest = LetterboxRect(mWidth, mHeight, out.width, out.height);
    const bool whole = mWholeAgain || !(dest == mLastDestination) || out.width != mLastOutput.width ||
                       out.height != mLastOutput.height;
    // With nothing to show, the call returns before counting a frame.
    if (!whole && !mAnyChange)
        return;
    NoteOutput(out);
    if (surface)
        ShowOnSurface(surface, out, dest, whole);
    else
        ShowThroughRenderer(whole);
    mChanged.Reset(mWidth, mHeight);
    mChangedColumns.assign(size_t(mHeight), Columns{});
    mAnyChange = false;
    mWholeAgain = false;
    mLastDestination = dest;
    mLastOutput = out;
    ++mFrames;
}

void SdlPresenter::ShowOnSurface(SDL_Surface* surface, const Output& out, const DrawRect& dest, bool whole)
{
    if (dest.IsEmpty())
        return;
    std::vector<DrawRect> areas;
    if (whole) {
        areas.push_back(dest);
    } else {
        for (const DrawRect& band : ChangedBands()) {
            // The window pixels whose source pixel lies in the band (one
            // more each way covers the rounding of a scaled picture).
            const bool same = dest.Width() == mWidth && dest.Height() == mHeight;
            const int32_t grow = same ? 0 : 1;
            // Frame edges map to window edges by v*destSize/frameSize: for a 320-wide frame shown
            // 1000 wide, band left 32 maps to 100, then dest.left is added and grow subtracted.
            auto map = [](int32_t v, int32_t from, int32_t to) { return int32_t(int64_t(v) * to / from); };
            DrawRect a{dest.left + map(band.left, mWidth, dest.Width()) - grow,
                       dest.top + map(band.top, mHeight, dest.Height()) - grow,
                       dest.left + map(band.right, mWidth, dest.Width()) + grow,
                       dest.top + map(band.bottom, mHeight, dest.Height()) + grow};
            a = IntersectRects(a, dest);
            if (!a.IsEmpty())
                areas.push_back(a);
        }
    }
    if (areas.empty())
        return;
    // If a surface that needs locking cannot be locked, nothing is written or updated.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    const SDL_PixelFormat* f = surface->format;
    const bool direct = f->BytesPerPixel == 4 && f->Rmask == 0xFF0000u && f->Gmask == 0x00FF00u && f->Bmask == 0x0000FFu;
    auto* base = static_cast<uint8_t*>(surface->pixels);
    std::vector<uint32_t> scratch;
    for (const DrawRect& a : areas) {
        uint8_t* at = base + size_t(a.top) * surface->pitch + size_t(a.left) * f->BytesPerPixel;
        // Writes straight into the window's pixels only on an 8-8-8 32-bit surface whose pitch is
        // a whole number of words; otherwise each area is built in scratch and SDL converts it
        // into the surface's format.
        if (direct && surface->pitch % 4 == 0) {
            WriteScaled(reinterpret_cast<uint32_t*>(at), surface->pitch / 4, dest, a, !whole);
        } else {
            scratch.resize(size_t(a.Width()) * size_t(a.Height()));
            // changedOnly stays off here because scratch holds no earlier picture, so every pixel
            // of a must be written.
            WriteScaled(scratch.data(), a.Width(), dest, a);
            SDL_ConvertPixels(a.Width(), a.Height(), SDL_PIXELFORMAT_ARGB8888, scratch.data(), a.Width() * 4,
                              f->format, at, surface->pitch);
        }
    }
    std::vector<SDL_Rect> rects;
    if (whole) {
        // Bars: everything of the drawable outside the picture is black.
        const DrawRect outside[4] = {{0, 0, out.width, dest.top},
                                     {0, dest.bottom, out.width, out.height},
                                     {0, dest.top, dest.left, dest.bottom},
                                     {dest.right, dest.top, out.width, dest.bottom}};
        const Uint32 black = SDL_MapRGB(f, 0, 0, 0);
        for (const DrawRect& r : outside) {
            if (r.IsEmpty())
                continue;
            SDL_Rect fill{r.left, r.top, r.Width(), r.Height()};
            SDL_FillRect(surface, &fill, black);
        }
        rects.push_back({0, 0, out.width, out.height});
    } else {
        for (const DrawRect& a : areas)
            rects.push_back({a.left, a.top, a.Width(), a.Height()});
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurfaceRects(mWindow, rects.data(), static_cast<int>(rects.size()));
}

// The renderer is made on first use, trying SDL's default choice first and then a software one; if
// both fail, nothing is shown.
void SdlPresenter::ShowThroughRenderer(bool whole)
{
    if (!mRenderer) {
        mRenderer = SDL_CreateRenderer(mWindow, -1, 0);
        if (!mRenderer)
            mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
        if (!mRenderer)
            return;
    }
    // A new texture has no content yet, so the whole frame is uploaded to it.
    if (!mTexture || mTextureWidth != mWidth || mTextureHeight != mHeight) {
        if (mTexture)
            SDL_DestroyTexture(mTexture);
        // 8-8-8 words whose top byte is not read: the staged copy may lack the alpha.
        mTexture = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, mWidth, mHeight);
        if (!mTexture)
            return;
        mTextureWidth = mWidth;
        mTextureHeight = mHeight;
        whole = true;
    }
    // Rows are uploaded straight from the staged copy, whose pitch is the frame width in words.
    const std::vector<DrawRect> bands = whole ? std::vector<DrawRect>{{0, 0, mWidth, mHeight}} : ChangedBands();
    for (const DrawRect& b : bands) {
        SDL_Rect r{b.left, b.top, b.Width(), b.Height()};
        SDL_UpdateTexture(mTexture, &r, mStaging.data() + size_t(r.y) * mWidth + r.x, mWidth * 4);
    }
    // This path uses the renderer's own output size, and it clears the whole target before every
    // copy, so the bars are drawn each time.
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(mRenderer, &outW, &outH) != 0)
        SDL_GetWindowSize(mWindow, &outW, &outH);
    const DrawRect d = LetterboxRect(mWidth, mHeight, outW, outH);
    SDL_Rect dst{d.left, d.top, d.Width(), d.Height()};
    SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
    SDL_RenderClear(mRenderer);
    SDL_RenderCopy(mRenderer, mTexture, nullptr, &dst);
    SDL_RenderPresent(mRenderer);
}

// The lock is released before Flush, which takes the same std::mutex itself and could not lock it
// twice.
void SdlPresenter::Repaint()
{
    if (std::this_thread::get_id() != mOwner)
        return;
    {
        std::lock_guard lock(mMutex);
        mWholeAgain = true;
    }
    Flush();
}

DrawRect SdlPresenter::LastDestination() const
{
    std::lock_guard lock(mMutex);
    return mLastDestination;
}

int32_t SdlPresenter::FrameWidth() const
{
    std::lock_guard lock(mMutex);
    return mWidth;
}

int32_t SdlPresenter::FrameHeight() const
{
    std::lock_guard lock(mMutex);
    return mHeight;
}

// mRenderer exists only once the window-surface path has failed, so its name is reported only
// then.
std::string SdlPresenter::PathName() const
{
    std::lock_guard lock(mMutex);
    if (mRenderer) {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(mRenderer, &info) == 0 && info.name)
            return info.name;
        return "renderer";
    }
    return "window surface";
}

}  // namespace Vorn::Plat
