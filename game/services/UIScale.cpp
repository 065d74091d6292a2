#include "game/services/UIScale.h"

namespace Vorn {

namespace {

// Set on the main thread before any game object draws, read only afterwards.
float gUIScale = 1.0f;

}  // namespace

float GetUIScale()
{
    return gUIScale;
}

void SetUIScale(float scale)
{
    gUIScale = scale;
}

}  // namespace Vorn
