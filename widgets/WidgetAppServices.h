#pragma once
// What widgets ask of the application they run in. The application
// implements it (as it implements the image services) and hands itself to
// its widget manager; a manager without one gets these defaults.
#include <string>
#include <string_view>

#include "platform/Host.h"

namespace Vorn {

class DialogListener;

class WidgetAppServices {
public:
    virtual ~WidgetAppServices() = default;

    // The pointer shape over the window (a hand over active buttons).
    virtual void SetCursorKind(CursorKind kind) { (void)kind; }

    // The clipboard's text (UTF-8), empty when there is none. The
    // application reads it through the demo stream, so that a played demo
    // pastes what was pasted while it was recorded.
    virtual std::string GetClipboardText() { return std::string(); }
    // Replaces the clipboard's text (UTF-8).
    virtual void CopyToClipboard(std::string_view text) { (void)text; }

    // A text the application may replace, by id; the fallback when it has none.
    virtual std::u16string GetString(std::string_view id, std::u16string_view fallback) const
    {
        (void)id;
        return std::u16string(fallback);
    }

    // Runs the application until one update has happened (input, ticks and
    // painting go on meanwhile); false once the application no longer runs.
    // Without an application nothing runs.
    virtual bool UpdateApp() { return false; }

    // Dialogs kept by the application under an id: takes the dialog out and
    // deletes it once the running update is over; false when there is none.
    virtual bool RemoveDialogById(int dialogId)
    {
        (void)dialogId;
        return false;
    }
    // Told about the choice buttons of dialogs that name no listener of their own.
    virtual DialogListener* GetDialogListener() { return nullptr; }
};

}  // namespace Vorn
