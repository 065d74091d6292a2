// The panels of a played demo: the marker list (key L) and the jump-to-time
// box (key J), each a dialog on a widget manager of its own. While one is
// open the playback stands still: no update runs and the stream does not
// move, while messages are pumped, the live input goes to the panel, frames
// are drawn and the pointer shown is the live one.
#include "app/VornAppBase.h"

#include "app/DemoPanel.h"
#include "app/JumpTimePanel.h"
#include "app/MarkerListPanel.h"
#include "platform/Clock.h"
#include "platform/KeyMap.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

using namespace Plat;

void VornAppBase::ShowMarkerList()
{
    if (mPlayingDemo && !mDemoPanel)
        OpenDemoPanel(std::make_unique<MarkerListPanel>(*this));
}

void VornAppBase::ShowJumpDialog()
{
    if (mPlayingDemo && !mDemoPanel)
        OpenDemoPanel(std::make_unique<JumpTimePanel>(*this));
}

void VornAppBase::OpenDemoPanel(std::unique_ptr<DemoPanel> panel)
{
    mCursorKindBeforePanel = mCursorKind;
    mDemoPanel = std::move(panel);
    mDemoPanelOpen = true;
    EnforceCursor();
}

void VornAppBase::CloseDemoPanel()
{
    mDemoPanel.reset();
    mDemoPanelOpen = false;
    // The panel's pointer shapes were the live pointer's; the game's come back.
    SetCursorKind(mCursorKindBeforePanel);
    WidgetsInvalidateAll();
    // The time the panel was open is not owed to the game.
    ResetFrameTimer();
}

bool VornAppBase::DemoPanelPass(bool allowSleep)
{
    mDemoPanel->Manager().TickFrame();
    mStepState = kStepDone;
    mUpdatePasses = 0;
    ResetFrameTimer();
    DrawDirtyStuff();
    ProcessDeferredDeletes();
    if (!allowSleep)
        return false;
    Plat::GetClock().Sleep(static_cast<uint32_t>(mFrameTime));
    return true;
}

bool VornAppBase::PaintWidgets()
{
    if (!mDemoPanel)
        return WidgetsPaintDirty();
    WidgetManager& panel = mDemoPanel->Manager();
    if (mWidgetManager)
        panel.SetDrawImage(mWidgetManager->drawImage);
    // The panel is painted over the game's picture: when it changed, the
    // picture under it is painted again first.
    if (mDemoPanel->NeedsPaint()) {
        WidgetsInvalidateAll();
        panel.InvalidateAll();
    }
    const bool game = WidgetsPaintDirty();
    return panel.PaintDirty() || game;
}

void VornAppBase::DeliverToDemoPanel(const Message& m)
{
    WidgetManager& panel = mDemoPanel->Manager();
    const int key = static_cast<int>(m.wParam & 0xFF);
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (key == VK_ESCAPE)
            mDemoPanel->Cancel();
        else
            panel.KeyPressed(key);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        panel.KeyReleased(key);
        return;
    case WM_CHAR:
        panel.CharTyped(static_cast<char16_t>(m.wParam));
        return;
    case WM_MOUSEWHEEL:
        panel.WheelTurn(WheelDeltaFromWParam(m.wParam) / WHEEL_DELTA);
        return;
    default:
        break;
    }
    bool down = false;
    const int code = ClickCodeOf(m.message, down);
    if (code == 0 && m.message != WM_MOUSEMOVE)
        return;
    int x = LParamX(m.lParam);
    int y = LParamY(m.lParam);
    panel.MapPointer(x, y);
    panel.PointerMotion(x, y);
    if (code == 0)
        return;
    if (down) {
        mHost->SetCapture(m.window);
        panel.PointerDown(x, y, static_cast<ClickCode>(code));
    } else {
        if ((panel.pressedButtons & ~ButtonMask::FromClickCode(static_cast<ClickCode>(code))) == 0)
            mHost->ReleaseCapture();
        panel.PointerUp(x, y, static_cast<ClickCode>(code));
    }
}

}  // namespace Vorn
