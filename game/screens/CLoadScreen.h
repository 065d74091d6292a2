#pragma once
// Covers the window while a resource group loads on the loading thread: a
// background picture and a bar that fills with the loading progress. Once
// the application has marked the loading done it waits one second and asks
// the application to show the screen of its state, which dismisses it.
#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

namespace Vorn {

class GameApp;
class Image;

class CLoadScreen : public Widget, public ButtonListener {
public:
    explicit CLoadScreen(GameApp& app);
    ~CLoadScreen() override;

    // Main thread, once the loading thread has finished.
    void MarkLoaded() { mLoadingDone = true; }
    bool IsLoaded() const { return mLoadingDone; }
    // Detached and handed to the deferred deletion.
    void Dismiss();

    void Tick() override;
    void Paint(Graphics& g) override;
    void PaintOverlay(Graphics& g) override;

private:
    GameApp& mApp;
    Image* mBackground;
    float mWaitTime = 0;
    bool mLoadingDone = false;
};

}  // namespace Vorn
