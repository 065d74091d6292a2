#include "platform/Presenter.h"

#include <SDL.h>

#include <array>
#include <cstring>

namespace Vorn::Plat {

namespace {

struct ChannelTable {
    uint32_t mask = 0;
    int shift = 0;
    std::array<uint8_t, 256> widen{};   // channel value (at most 8 bits used) -> 0..255
    int dropBits = 0;                   // for channels wider than 8 bits
};

int LowestBit(uint32_t m) { return m ? __builtin_ctz(m) : 0; }
int BitCount(uint32_t m) { return __builtin_popcount(m); }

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
    return t.widen[(((p & t.mask) >> t.shift) >> t.dropBits) & 0xFF];
}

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
    DrawRect r = IntersectRects(rect, DrawRect{0, 0, frame.width, frame.height});
    if (r.IsEmpty() || !frame.pixels)
        return;
    const int bytes = frame.format.BytesPerPixel();
    // out is laid out from rect's corner, which may lie before r's.
    out += (r.top - rect.top) * outStride + (r.left - rect.left);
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
    const FormatTables& tables = TablesFor(frame.format);
    const ChannelTable& red = tables.red;
    const ChannelTable& green = tables.green;
    const ChannelTable& blue = tables.blue;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* src = frame.pixels + size_t(y) * frame.pitch + size_t(r.left) * bytes;
        uint32_t* dst = out + size_t(y - r.top) * outStride;
        for (int32_t x = 0; x < r.Width(); ++x, src += bytes) {
            uint32_t p = ReadPixel(src, bytes);
            dst[x] = 0xFF000000u | (Channel(red, p) << 16) | (Channel(green, p) << 8) | Channel(blue, p);
        }
    }
}

DrawRect LetterboxRect(int32_t frameWidth, int32_t frameHeight, int32_t outWidth, int32_t outHeight)
{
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

struct Staged {
    DrawRect area;          // what was converted, inside the frame
    bool resized = false;   // the copy took a new size
};

// Brings an ARGB copy of the frame (width words a row) up to date inside
// dirty. A frame of another size first resizes the copy, black, and converts
// all of it.
Staged StageFrame(const FrameView& frame, const DrawRect& dirty, std::vector<uint32_t>& pixels, int32_t& width,
                  int32_t& height)
{
    Staged staged{dirty};
    if (frame.width != width || frame.height != height) {
        width = frame.width;
        height = frame.height;
        pixels.assign(size_t(width) * height, 0xFF000000u);
        staged = {{0, 0, width, height}, true};
    }
    staged.area = IntersectRects(staged.area, DrawRect{0, 0, width, height});
    if (!staged.area.IsEmpty())
        ConvertFrameToArgb(frame, staged.area, pixels.data() + size_t(staged.area.top) * width + staged.area.left,
                           width);
    return staged;
}

}  // namespace

// ------------------------------------------------------------ MemoryPresenter

void MemoryPresenter::Present(const FrameView& frame, const DrawRect& dirty)
{
    std::lock_guard lock(mMutex);
    StageFrame(frame, dirty, mPixels, mWidth, mHeight);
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

SdlPresenter::SdlPresenter(SDL_Window* window) : mWindow(window), mOwner(std::this_thread::get_id())
{
    if (!mWindow)
        return;
    mRenderer = SDL_CreateRenderer(mWindow, -1, 0);
    if (!mRenderer)
        mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
}

SdlPresenter::~SdlPresenter()
{
    if (mTexture)
        SDL_DestroyTexture(mTexture);
    if (mRenderer)
        SDL_DestroyRenderer(mRenderer);
}

void SdlPresenter::Present(const FrameView& frame, const DrawRect& dirty)
{
    std::lock_guard lock(mMutex);
    const Staged staged = StageFrame(frame, dirty, mStaging, mWidth, mHeight);
    // Staged earlier for the old size: the new frame covers it whole.
    if (staged.resized)
        mPendingDirty = {};
    mPendingDirty = UnionRects(mPendingDirty, staged.area);
    mPending = true;
    if (std::this_thread::get_id() == mOwner)
        RenderPending();
}

void SdlPresenter::Flush()
{
    if (std::this_thread::get_id() != mOwner)
        return;
    std::lock_guard lock(mMutex);
    RenderPending();
}

void SdlPresenter::Repaint()
{
    if (std::this_thread::get_id() != mOwner)
        return;
    std::lock_guard lock(mMutex);
    if (mWidth <= 0 || mHeight <= 0)
        return;
    mPending = true;
    RenderPending();
}

DrawRect SdlPresenter::LastDestination() const
{
    std::lock_guard lock(mMutex);
    return mLastDestination;
}

void SdlPresenter::RenderPending()
{
    if (!mPending || !mRenderer || mWidth <= 0 || mHeight <= 0)
        return;
    mPending = false;
    if (!mTexture || mTextureWidth != mWidth || mTextureHeight != mHeight) {
        if (mTexture)
            SDL_DestroyTexture(mTexture);
        mTexture = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, mWidth, mHeight);
        if (!mTexture)
            return;
        mTextureWidth = mWidth;
        mTextureHeight = mHeight;
        mPendingDirty = {0, 0, mWidth, mHeight};
    }
    if (!mPendingDirty.IsEmpty()) {
        SDL_Rect r{mPendingDirty.left, mPendingDirty.top, mPendingDirty.Width(), mPendingDirty.Height()};
        SDL_UpdateTexture(mTexture, &r, mStaging.data() + size_t(r.y) * mWidth + r.x, mWidth * 4);
        mPendingDirty = {};
    }
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(mRenderer, &outW, &outH) != 0)
        SDL_GetWindowSize(mWindow, &outW, &outH);
    mLastDestination = LetterboxRect(mWidth, mHeight, outW, outH);
    SDL_Rect dst{mLastDestination.left, mLastDestination.top, mLastDestination.Width(), mLastDestination.Height()};
    SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
    SDL_RenderClear(mRenderer);
    SDL_RenderCopy(mRenderer, mTexture, nullptr, &dst);
    SDL_RenderPresent(mRenderer);
    ++mFrames;
}

}  // namespace Vorn::Plat
