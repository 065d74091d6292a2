#pragma once
// Asks whether to leave the running level. A board pauses itself and opens
// it on Escape or its menu button; OK closes the board and goes back to the
// competition map (a competition level) or the level map, Cancel or Space
// lets the level go on.
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"

namespace Vorn {

class CExitDialog : public GameDialog {
public:
    explicit CExitDialog(GameApp& app);
    ~CExitDialog() override;

    // Set by the opening board for a competition level.
    void SetCompetition(bool competition) { mCompetition = competition; }

protected:
    void DrawFace(Graphics& g) override;
    void OnClosed() override;

private:
    bool mCompetition = false;
};

// The frame's options of the two yes-or-no questions.
GameDialog::FrameOptions YesNoDialogOptions();

}  // namespace Vorn
