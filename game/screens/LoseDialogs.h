#pragma once
// The two one-button dialogs a board opens when play cannot go on: the
// level is lost (restarted when dismissed), or no move is left (the board
// shuffles its cells and goes on). Both show a wrapped message centred
// vertically above an OK button; OK, Space and Escape dismiss them.
#include <string>

#include "game/screens/GameDialog.h"

namespace Vorn {

class OkMessageDialog : public GameDialog {
public:
    // The message is measured for the dialog's width.
    void SetMessage(const std::u16string& text);
    const std::u16string& GetMessage() const { return mMessage; }
    int GetMessageLineCount() const { return mMessageLineCount; }
    // The first line's baseline in the dialog.
    int MessageTop() const;

protected:
    OkMessageDialog(GameApp& app, int id, const GameDialog::FrameOptions& options, int textNumber);
    void DrawFace(Graphics& g) override;

private:
    int LineStep() const;

    std::u16string mMessage;
    int mMessageLineCount = 2;
};

class CLoseDialog : public OkMessageDialog {
public:
    explicit CLoseDialog(GameApp& app);

protected:
    // Restarts the board's level.
    void OnClosed() override;
};

class CNoTurnsDialog : public OkMessageDialog {
public:
    explicit CNoTurnsDialog(GameApp& app);

protected:
    // The board shuffles its cells, then plays on.
    void OnClosed() override;
};

}  // namespace Vorn
