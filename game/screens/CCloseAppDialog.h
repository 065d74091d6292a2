#pragma once
// Asks whether to quit the game; the game application opens it when the
// window is closed during play. OK shuts the application down, Cancel or
// Space lets the game go on. Over another of the level's dialogs it shows
// and goes at once, without its zoom.
#include "game/screens/GameDialog.h"

namespace Vorn {

class CCloseAppDialog : public GameDialog {
public:
    explicit CCloseAppDialog(GameApp& app);
    ~CCloseAppDialog() override;

    void DrawTransition(Graphics& g) override;

protected:
    void DrawFace(Graphics& g) override;
    void OnClosed() override;
};

}  // namespace Vorn
