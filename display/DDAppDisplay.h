#pragma once
// The application's display seam over the DirectDraw display: forwards set-up,
// presents and the software cursor, and copies back the facts the main loop
// reads (size, refresh rate, frame period, presentation rectangle, error
// text, cursor positions).
#include <memory>

#include "util/AppDisplay.h"
#include "display/DDInterface.h"
#include "display/DisplayWindow.h"

namespace Vorn {

class DDAppDisplay : public AppDisplay {
public:
    // host must outlive the display; settings are the application's. The
    // process's drawing driver learns the host's client areas meanwhile.
    DDAppDisplay(ImageServices* app, Plat::Host& host, const DisplaySettings& settings);
    ~DDAppDisplay() override;

    int Init(Plat::WindowId window, bool windowed) override;
    bool Redraw(const Plat::Rect* dirty) override;
    MemoryImage* GetScreenImage() override;
    bool SetCursorImage(MemoryImage* image) override;
    void SetCursorPos(int x, int y) override;
    void RestoreDisplayMode() override;
    bool HasDrawDevice() const override;

    DDInterface& Display() { return *mDisplay; }

private:
    void CopyState();

    std::unique_ptr<DisplayWindow> mWindow;
    std::unique_ptr<DDInterface> mDisplay;
};

}  // namespace Vorn
