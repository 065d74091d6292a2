#pragma once
// Where the visible (primary) surface goes: a window through SDL, or a frame
// kept in memory for headless runs and tests.
#include "platform/DrawTypes.h"
#include "platform/SurfaceDamage.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <thread>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace Vorn::Plat {

// A view of the visible pixels, valid only during Present.
struct FrameView {
    const uint8_t* pixels = nullptr;   // first pixel of the frame
    int32_t pitch = 0;                 // bytes between rows
    int32_t width = 0;
    int32_t height = 0;
    PixelFormat format;
    const uint32_t* palette = nullptr; // 256 ARGB colours for 8-bit frames
};

// Converts a rectangle of a frame to opaque 0xAARRGGBB (alpha always 0xFF:
// the screen has none). Each channel is widened to 8 bits by repeating its
// top bits, so a full 5- or 6-bit channel gives 255 and 0 gives 0. out holds
// rect's pixels, outStride words per row.
void ConvertFrameToArgb(const FrameView& frame, const DrawRect& rect, uint32_t* out, int32_t outStride);

// The largest rectangle of the frame's aspect ratio that fits the output,
// centred (black bars fill the rest).
DrawRect LetterboxRect(int32_t frameWidth, int32_t frameHeight, int32_t outWidth, int32_t outHeight);

class Presenter {
public:
    virtual ~Presenter() = default;
    // The visible picture changed inside areas (frame coordinates; they may
    // overlap) and nowhere else since the last present. Called from
    // whichever thread drew, under the drawing layer's lock.
    virtual void Present(const FrameView& frame, std::span<const DrawRect> areas) = 0;
    void Present(const FrameView& frame, const DrawRect& dirty) { Present(frame, std::span(&dirty, 1)); }
};

// Keeps the last presented frame as ARGB. Thread-safe.
class MemoryPresenter : public Presenter {
public:
    using Presenter::Present;
    void Present(const FrameView& frame, std::span<const DrawRect> areas) override;

    uint64_t FrameCount() const;
    int32_t Width() const;
    int32_t Height() const;
    std::vector<uint32_t> Pixels() const;       // a copy, rows of Width() words
    uint32_t PixelAt(int32_t x, int32_t y) const;   // 0 outside the frame

private:
    mutable std::mutex mMutex;
    uint64_t mFrames = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::vector<uint32_t> mPixels;
};

// Which window pixel shows which frame pixel when a frame of frameSize is
// scaled into dest: the frame pixel under the window pixel's centre.
int32_t ScaledSourceIndex(int32_t destIndex, int32_t destSize, int32_t frameSize);

// Shows frames in an SDL window, fitted into the window's real drawable size
// (centred, aspect kept, black bars around) whatever the window manager
// granted. Present only keeps the changed rows of the frame; Flush, on the
// thread that made the presenter, puts them on the screen with one window
// update. The window's own framebuffer (a shared-memory image under X) is
// the cheapest path; a streaming texture through an SDL renderer stands in
// where the window has none. Destroy it before the window and before SDL's
// video is shut down.
class SdlPresenter : public Presenter {
public:
    explicit SdlPresenter(SDL_Window* window);
    ~SdlPresenter() override;
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    bool IsReady() const { return mWindow != nullptr; }
    using Presenter::Present;
    // Any thread; cheap: compares the given areas' rows with the last frame
    // as whole blocks and keeps only the columns that changed.
    void Present(const FrameView& frame, std::span<const DrawRect> areas) override;
    // Owning thread: shows what changed since the last Flush, at most once.
    void Flush();
    // Draws the last frame again (the window was exposed or resized); owning
    // thread only.
    void Repaint();
    // Where the last frame went inside the window, and the frame's size.
    DrawRect LastDestination() const;
    int32_t FrameWidth() const;
    int32_t FrameHeight() const;
    uint64_t FrameCount() const { return mFrames.load(); }
    // "window surface", or the SDL renderer's name.
    std::string PathName() const;

private:
    struct Output {
        int32_t width = 0;
        int32_t height = 0;
    };
    Output RealOutputSize() const;
    void NoteOutput(const Output& out);
    void ShowOnSurface(SDL_Surface* surface, const Output& out, const DrawRect& dest, bool whole);
    void ShowThroughRenderer(bool whole);
    std::vector<DrawRect> ChangedBands() const;
    // Brings the staged copy up to date inside area (inside the frame).
    void StageArea(const FrameView& frame, const DrawRect& area);   // mutex held
    void NoteChanged(int32_t y, int32_t left, int32_t right);   // mutex held
    // The window pixels of area (window coordinates, inside dest) as ARGB,
    // pitchWords words a row; with changedOnly, at the frame's own size,
    // only the columns of each row that changed since the last Flush (the
    // window still shows the rest).
    void WriteScaled(uint32_t* out, int32_t pitchWords, const DrawRect& dest, const DrawRect& area,
                     bool changedOnly = false) const;

    SDL_Window* mWindow = nullptr;
    SDL_Renderer* mRenderer = nullptr;   // only when the window has no framebuffer
    SDL_Texture* mTexture = nullptr;
    int32_t mTextureWidth = 0;
    int32_t mTextureHeight = 0;
    bool mSurfaceFailed = false;
    std::thread::id mOwner;

    mutable std::mutex mMutex;
    // The frame: its own words for 8-8-8 frames in 32 bits (the alpha byte
    // is set on the way to the window), else converted to ARGB.
    std::vector<uint32_t> mStaging;
    bool mStagedRaw = false;
    std::vector<uint32_t> mRow;       // one converted row
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // What changed since the last Flush, in tiles, and in each row the
    // columns [first, end) from the first to the last that changed.
    AreaGrid mChanged;
    struct Columns {
        int32_t first = 0;
        int32_t end = 0;
    };
    std::vector<Columns> mChangedColumns;
    bool mAnyChange = false;
    bool mWholeAgain = true;
    DrawRect mLastDestination;
    Output mLastOutput;
    bool mToldNotGranted = false;
    std::atomic<uint64_t> mFrames{0};
};

}  // namespace Vorn::Plat
