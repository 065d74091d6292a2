#pragma once
// Pointer activity that a menu screen is not told about itself. Its buttons
// and cards are the widget manager's children, so a move or a press over
// them goes to them, and one over a disabled card goes to nobody; the
// manager still sees all of it. A screen asks once per update.
#include <climits>

#include "widgets/WidgetManager.h"

namespace Vorn {

class PointerWatch {
public:
    // The pointer stands elsewhere than at the last call (or this is the first).
    bool Moved(const WidgetManager* manager)
    {
        if (manager == nullptr)
            return false;
        const bool moved = manager->lastPointerX != mX || manager->lastPointerY != mY;
        mX = manager->lastPointerX;
        mY = manager->lastPointerY;
        return moved;
    }
    // Moved, or a mouse button went down or up since the last call.
    bool MovedOrClicked(const WidgetManager* manager)
    {
        if (manager == nullptr)
            return false;
        const bool clicked = manager->pressedButtons != mButtons;
        mButtons = manager->pressedButtons;
        return Moved(manager) || clicked;
    }

private:
    int mX = INT_MIN;
    int mY = INT_MIN;
    int mButtons = 0;
};

}  // namespace Vorn
