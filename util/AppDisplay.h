#pragma once
// What the application object needs of its display: set-up for a window,
// presenting a frame, the software cursor, and the few facts the main loop
// reads (refresh rate, frame period, size, cursor positions). The DirectDraw
// display derives from it; MemoryDisplay stands in where none exists and
// presents nothing.
//
// The cursor thread reads the cursor fields and calls SetCursorPos while the
// main thread presents, so those fields are atomic and SetCursorPos takes the
// display's lock.
#include "util/LockSection.h"
#include "platform/Host.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Vorn {

class MemoryImage;

class AppDisplay {
public:
    // Init results.
    static constexpr int RESULT_OK = 0;
    static constexpr int RESULT_FAIL = 1;
    static constexpr int RESULT_DD_CREATE_FAIL = 2;
    static constexpr int RESULT_SURFACE_FAIL = 3;
    static constexpr int RESULT_EXCLUSIVE_FAIL = 4;
    static constexpr int RESULT_DISPCHANGE_FAIL = 5;
    static constexpr int RESULT_INVALID_COLORDEPTH = 6;
    static constexpr int RESULT_3D_FAIL = 7;

    virtual ~AppDisplay();

    // Sets the display up for a (new) main window. On success the size,
    // refresh rate and frame period are valid; on failure mErrorText says why.
    virtual int Init(Plat::WindowId window, bool windowed) = 0;
    // Presents the screen image (the whole of it when dirty is null) and draws
    // the software cursor into the frame; false when the frame was lost and
    // the display must be set up again.
    virtual bool Redraw(const Plat::Rect* dirty) = 0;
    // The image every frame is drawn into; null when the display has none.
    virtual MemoryImage* GetScreenImage() { return nullptr; }
    // Sets or clears the software cursor image; true when it changed.
    virtual bool SetCursorImage(MemoryImage* image);
    // Moves the software cursor at once (the cursor thread calls this).
    virtual void SetCursorPos(int x, int y);
    // Undoes a full-screen mode change.
    virtual void RestoreDisplayMode() {}
    // Whether a drawing device object exists (nothing to restore without one).
    virtual bool HasDrawDevice() const { return false; }

    LockSection& GetLock() { return mLock; }
    MemoryImage* GetCursorImage() const { return mCursorImage.load(); }

    int mWidth = 0;
    int mHeight = 0;
    int mRefreshRate = 60;
    std::atomic<int> mMillisecondsPerFrame{16};
    Plat::Rect mWindowRect;
    std::string mErrorText;
    // 3D drawing is switched on.
    std::atomic<bool> mIs3D{false};
    // The 3D capability test recommends 3D, or at least finds it works.
    bool m3DRecommended = false;
    bool m3DSupported = false;
    // The last Init ran the 3D capability test afresh (not from its cache).
    bool m3DTestFresh = false;
    // The 3D renderer met a run-time problem: its drawing may have been wrong.
    std::atomic<bool> m3DMayNotHaveWorked{false};
    // Where the software cursor was last drawn, and where the next present
    // is to draw it.
    std::atomic<int> mCursorX{-1};
    std::atomic<int> mCursorY{-1};
    std::atomic<int> mPendingCursorX{-1};
    std::atomic<int> mPendingCursorY{-1};

protected:
    LockSection mLock;
    std::atomic<MemoryImage*> mCursorImage{nullptr};
};

// A display that keeps no pixels and presents nothing: frames are counted,
// the cursor is tracked. Used when no real display is available and in tests.
class MemoryDisplay : public AppDisplay {
public:
    int Init(Plat::WindowId window, bool windowed) override;
    bool Redraw(const Plat::Rect* dirty) override;

    // Test hooks: make the next Init or Redraw fail.
    void FailNextInit(int result) { mFailInit = result; }
    void FailNextRedraw() { mFailRedraw = true; }

    std::atomic<int> mInitCount{0};
    std::atomic<int> mRedrawCount{0};
    std::atomic<int> mCursorMoves{0};
    Plat::WindowId mWindow = 0;
    bool mWindowed = true;

    void SetCursorPos(int x, int y) override;

    // The size given to the next Init (the application's design size).
    void SetSize(int width, int height) { mWidth = width; mHeight = height; }

private:
    int mFailInit = RESULT_OK;
    bool mFailRedraw = false;
};

}  // namespace Vorn
