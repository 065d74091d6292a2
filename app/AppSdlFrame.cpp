/*
 * Wraps an SDL presenter behind the frame interface: Create returns null for a null window or for
 * a presenter that reports not ready, and Show passes the caller's pixels as an XRGB view covering
 * the whole frame.
 */
#include "app/AppSdlFrame.h"

#include "platform/Presenter.h"

namespace Vorn {

namespace {

class PresenterFrame : public AppSdlFrame {
public:
    explicit PresenterFrame(SDL_Window* window) : mPresenter(window) {}
    bool Ready() const { return mPresenter.IsReady(); }
    void Show(const uint32_t* pixels, int width, int height) override
    {
        Plat::FrameView frame;
        frame.pixels = reinterpret_cast<const uint8_t*>(pixels);
        // Rows are packed, so a 640-pixel-wide frame gives a pitch of 2560 bytes.
        frame.pitch = width * 4;
        frame.width = width;
        frame.height = height;
        frame.format = Plat::PixelFormat::Xrgb8888();
        mPresenter.Present(frame, {0, 0, width, height});
    }

private:
    Plat::SdlPresenter mPresenter;
};

}  // namespace

AppSdlFrame::~AppSdlFrame() = default;

std::unique_ptr<AppSdlFrame> AppSdlFrame::Create(SDL_Window* window)
{
    if (!window)
        return nullptr;
    auto frame = std::make_unique<PresenterFrame>(window);
    if (!frame->Ready())
        return nullptr;
    return frame;
}

}  // namespace Vorn
