#pragma once
// What the create-profile and delete-profile dialogs share: they sit above
// the profile list and draw their own opening and closing picture, and what
// they change is shown in the list at once.
#include <string>

#include "game/screens/GameDialog.h"

namespace Vorn {

// The frame's options of both.
// snapshotOnClose: the closing picture shows the face as it was last.
GameDialog::FrameOptions ProfileQuestionOptions(GameDialog::TipWidth tipWidth, bool snapshotOnClose);

// During the opening and closing: the zoomed picture on the dialog's own
// paint, from the window's corner and clipped to clip only.
void PaintOwnTransition(GameDialog& dialog, Graphics& g, int clipWidth, int clipHeight);

// One line centred across width, its baseline at y.
void DrawCentredLine(Graphics& g, Font* font, const std::u16string& text, int width, int y);

// The open profile list shows the profiles as they are now.
void RefreshProfileList(GameApp& app);

}  // namespace Vorn
