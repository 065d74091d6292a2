#pragma once
// A panel over a played demo (the marker list, the jump-to-time box): a
// dialog on a widget manager of its own that takes the live input while the
// playback stands still. The game's widgets and the demo stream never see
// that input; the panel's clipboard is the desktop's own, not the recorded one.
//
// The application opens one panel at a time, hands it the live input, ticks
// and paints it over the game's picture, and deletes it at the start of the
// next pass once it has asked to close.
#include <string>
#include <string_view>

#include "widgets/DialogListener.h"
#include "widgets/WidgetAppServices.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

class Dialog;
class VornAppBase;

class DemoPanel : public WidgetAppServices, public DialogListener {
public:
    explicit DemoPanel(VornAppBase& app);
    ~DemoPanel() override;
    DemoPanel(const DemoPanel&) = delete;
    DemoPanel& operator=(const DemoPanel&) = delete;

    WidgetManager& Manager() { return mManager; }
    // Asks to be closed; the application deletes the panel afterwards.
    void Close() { mClosed = true; }
    bool IsClosed() const { return mClosed; }
    // Something of the panel waits to be painted.
    bool NeedsPaint() const;
    // Escape: closed without a change.
    virtual void Cancel() { Close(); }

    // WidgetAppServices: the live desktop, not the demo stream.
    void SetCursorKind(CursorKind kind) override;
    std::string GetClipboardText() override;
    void CopyToClipboard(std::string_view text) override;
    std::u16string GetString(std::string_view id, std::u16string_view fallback) const override;

protected:
    // Shows the dialog centred in the manager's area (its size set already).
    void Present(Dialog& dialog);

    VornAppBase& mApp;
    WidgetManager mManager;

private:
    bool mClosed = false;
};

}  // namespace Vorn
