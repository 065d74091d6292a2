#pragma once
// Where the visible (primary) surface goes: a window through SDL, or a frame
// kept in memory for headless runs and tests.
#include "platform/DrawTypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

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
    // The visible picture changed inside dirty (frame coordinates). Called
    // from whichever thread drew, under the drawing layer's lock.
    virtual void Present(const FrameView& frame, const DrawRect& dirty) = 0;
};

// Keeps the last presented frame as ARGB. Thread-safe.
class MemoryPresenter : public Presenter {
public:
    void Present(const FrameView& frame, const DrawRect& dirty) override;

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

// Shows frames in an SDL window through a streaming texture, letterboxed
// when the window has another aspect ratio. SDL rendering belongs to the
// thread that made the presenter: a Present from another thread is kept and
// drawn by that thread's next Present or Flush. Destroy it before the window
// and before SDL's video is shut down.
class SdlPresenter : public Presenter {
public:
    explicit SdlPresenter(SDL_Window* window);
    ~SdlPresenter() override;
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    bool IsReady() const { return mRenderer != nullptr; }
    void Present(const FrameView& frame, const DrawRect& dirty) override;
    // Draws a frame that another thread presented; call on the owning thread.
    void Flush();
    // Draws the last frame again (the window was exposed or resized); owning
    // thread only.
    void Repaint();
    // Where the last frame went inside the window's output.
    DrawRect LastDestination() const;
    uint64_t FrameCount() const { return mFrames.load(); }

private:
    void RenderPending();   // owning thread, mutex held

    SDL_Window* mWindow = nullptr;
    SDL_Renderer* mRenderer = nullptr;
    SDL_Texture* mTexture = nullptr;
    int32_t mTextureWidth = 0;
    int32_t mTextureHeight = 0;
    std::thread::id mOwner;

    mutable std::mutex mMutex;
    std::vector<uint32_t> mStaging;   // the frame in ARGB
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    DrawRect mPendingDirty;           // staged but not yet uploaded
    bool mPending = false;
    DrawRect mLastDestination;
    std::atomic<uint64_t> mFrames{0};
};

}  // namespace Vorn::Plat
