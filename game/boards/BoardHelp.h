#pragma once
// The help bubbles of a board: the timed ones of the level file, and the
// waiting ones (about a kind of cell, or a step of the guided first move).
#include <string>
#include <vector>

#include "game/screens/BackdropItem.h"

namespace Vorn {

// One timed help bubble, shown once the level time reaches its start time.
struct HelpDialogEntry {
    std::u16string text;
    std::string image;  // also the stem of the speech-bubble corner images
    float anchorX = -1;  // design pixels; (-1, -1) keeps the bubble centred
    float anchorY = -1;
    float startTime = 0;
    std::string link;  // help started when the bubble closes
    std::vector<BackdropItem> backgroundObjects;
};

// One waiting help bubble, shown once the board is idle and its cell is on
// the board. name: a cell kind, or "sample_move" / "sample_move_step_2".
struct DynamicHelpEntry {
    std::u16string text;
    std::string image;
    std::string name;
    std::string link;
    std::vector<BackdropItem> backgroundObjects;
};

}  // namespace Vorn
