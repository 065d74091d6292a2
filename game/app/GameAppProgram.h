#pragma once
// The game as the program runs it on the SDL host: the DirectDraw display
// shows its primary surface in the SDL window of the main window it was
// last set up for, through a presenter; once per step of the main loop what
// changed goes to the window. The program's entry makes one; a test of the
// real screen makes its own.
#include <memory>

#include "display/DDAppDisplay.h"
#include "game/app/GameApp.h"
#include "platform/Presenter.h"
#include "platform/SdlHost.h"

namespace Vorn {

class GameDisplay : public DDAppDisplay {
public:
    GameDisplay(ImageServices* services, Plat::SdlHost& host, const DisplaySettings& settings);
    // The presenter must go before the window it shows in.
    ~GameDisplay() override;

    int Init(Plat::WindowId window, bool windowed) override;
    // Shows what changed since the last window update, once: the frame just
    // drawn and what the cursor thread drew meanwhile. Without a new frame
    // the window is updated at most once an update period (the cursor's
    // moves alone). After an exposure the whole picture goes again. Pointer
    // positions follow the picture.
    void Flush(bool frameDrawn = true);
    void DropPresenter();
    Plat::SdlPresenter* Presenter() const { return mPresenter.get(); }

private:
    Plat::SdlHost& mSdlHost;
    std::shared_ptr<Plat::SdlPresenter> mPresenter;
    Plat::WindowId mWindowId = 0;
    uint64_t mExposeSeen = 0;
    uint32_t mLastFlushTick = 0;
};

class ProgramApp : public GameApp {
public:
    explicit ProgramApp(Plat::SdlHost& host);

    static constexpr const char* kBuiltDataFolder = "data-out";

    void MakeWindow() override;
    bool UpdateAppStep(bool* updated = nullptr) override;
    GameDisplay* Display() { return static_cast<GameDisplay*>(mDisplay.get()); }

protected:
    std::unique_ptr<AppDisplay> CreateDisplay() override;

private:
    Plat::SdlHost& mSdlHost;
};

}  // namespace Vorn
