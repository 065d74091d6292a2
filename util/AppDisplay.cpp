/*
 * Keeps the software cursor's image and position behind the display's lock, and gives
 * MemoryDisplay its test behaviour: an armed Init or Redraw failure is reported once and then
 * cleared. Otherwise Init and Redraw count their calls, and Redraw copies the pending cursor
 * position into the drawn one.
 */
#include "util/AppDisplay.h"

namespace Vorn {

AppDisplay::~AppDisplay() = default;

bool AppDisplay::SetCursorImage(MemoryImage* image)
{
    ScopedSectionLock hold(mLock);
    // exchange stores the new image and returns the old one, so setting the same image again
    // reports no change.
    return mCursorImage.exchange(image) != image;
}

void AppDisplay::SetCursorPos(int x, int y)
{
    ScopedSectionLock hold(mLock);
    mPendingCursorX = x;
    mPendingCursorY = y;
    // A move sets the pending and the drawn position together, so readers see the new place before
    // the next present.
    mCursorX = x;
    mCursorY = y;
}

int MemoryDisplay::Init(Plat::WindowId window, bool windowed)
{
    ++mInitCount;
    if (mFailInit != RESULT_OK) {
        const int result = mFailInit;
        // The armed failure is used up here, so the following Init succeeds.
        mFailInit = RESULT_OK;
        mErrorText = "The display could not be set up.";
        return result;
    }
    mWindow = window;
    mWindowed = windowed;
    mWindowRect = {0, 0, mWidth, mHeight};
    mErrorText.clear();
    return RESULT_OK;
}

bool MemoryDisplay::Redraw(const Plat::Rect*)
{
    if (mFailRedraw) {
        mFailRedraw = false;
        return false;
    }
    ScopedSectionLock hold(mLock);
    // The software cursor goes where the last move asked.
    mCursorX = mPendingCursorX.load();
    mCursorY = mPendingCursorY.load();
    ++mRedrawCount;
    return true;
}

void MemoryDisplay::SetCursorPos(int x, int y)
{
    AppDisplay::SetCursorPos(x, y);
    ++mCursorMoves;
}

}  // namespace Vorn
