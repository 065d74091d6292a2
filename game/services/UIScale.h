#pragma once
// The game's one UI scale: window width / 1024. Every game position and size
// is given in design pixels of a 1024x768 screen and multiplied by it. The
// application sets it once during its initialisation; until then it is 1.
namespace Vorn {

float GetUIScale();
void SetUIScale(float scale);

}  // namespace Vorn
