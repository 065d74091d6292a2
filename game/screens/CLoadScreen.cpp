/*
 * Draws the loading cover and decides when it goes. Every tick repaints; after MarkLoaded each
 * tick adds 0.01 to the wait, and once the wait passes 1.0 every further tick calls
 * ShowScreenForState. Paint draws the background, then the bar frame and its fill at design y 650,
 * and asks for the overlay pass that draws the screen fader.
 */
#include "game/screens/CLoadScreen.h"

#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/screens/ScreenFader.h"
#include "graphics/Graphics.h"

namespace Vorn {

CLoadScreen::CLoadScreen(GameApp& app) : mApp(app)
{
    ScreenFader::Instance()->Reset();
    mBackground = mApp.GetCachedImage("images/menu/loadscreenBackground");
}

CLoadScreen::~CLoadScreen() = default;

void CLoadScreen::Dismiss()
{
    if (parent != nullptr)
        parent->DetachChild(this);
    // Deletion is deferred because ShowScreenForState, called from this screen's own Tick,
    // dismisses it.
    mApp.DeferDelete(this);
}

void CLoadScreen::Tick()
{
    // Ticks whether or not the application is active.
    Invalidate();
    if (!mLoadingDone)
        return;
    mWaitTime += 0.01f;
    if (mWaitTime > 1.0f)
        mApp.ShowScreenForState();
}

void CLoadScreen::Paint(Graphics& g)
{
    const float s = GetUIScale();
    if (mBackground != nullptr)
        g.DrawImageStretched(mBackground, 0, 0, width, height);

    Image* frame = mApp.GetCachedImage("images/menu/loadProgres");
    Image* fill = mApp.GetCachedImage("images/menu/loadProgresFull");
    const int frameWidth = frame != nullptr ? frame->GetWidth() : 0;
    const int barX = 512 - frameWidth / 2;
    if (frame != nullptr)
        g.DrawImageStretched(frame, static_cast<int>(barX * s), static_cast<int>(650 * s),
                             static_cast<int>(frameWidth * s), static_cast<int>(frame->GetHeight() * s));
    if (fill != nullptr) {
        const double progress = mApp.GetLoadingProgress();
        // Progress 0.25 on a 400-wide fill takes its left 100 pixels, so the bar grows from the
        // left; at progress 0 the width is 0 and nothing is drawn.
        const Rect source(0, 0, static_cast<int>(fill->GetWidth() * progress), fill->GetHeight());
        const Rect dest(static_cast<int>(barX * s), static_cast<int>(650 * s), static_cast<int>(source.width * s),
                        static_cast<int>(fill->GetHeight() * s));
        if (source.width > 0)
            g.DrawImageStretchedPart(fill, dest, source);
    }
    DeferOverlay(0);
}

void CLoadScreen::PaintOverlay(Graphics& g)
{
    ScreenFader::Instance()->Draw(g);
}

}  // namespace Vorn
