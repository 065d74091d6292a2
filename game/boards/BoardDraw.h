#pragma once
// The short-lived effects a board keeps and draws for its boards: cells
// shrinking away, cell pictures flying to a goal panel with a trail, and the
// bubbles rising in the oxygen gauge. Times count 0.01 per update.
#include <memory>
#include <string>

#include "game/services/WanderMotion.h"
#include "graphics/Rect.h"

namespace Vorn {

class Image;
class ParticleEmitter;

// A cell picture that shrinks and fades away over 0.7 seconds.
struct VanishEffect {
    Image* image = nullptr;  // not owned
    float age = 0;
    float x = 0;
    float y = 0;
    Rect sourceRect;
};

// A cell picture flying to a goal panel. The creator may change the speed
// and the flags after it is added.
struct FlyingGoalIcon {
    float x = 0;
    float y = 0;
    float speed = 300;
    float targetX = 0;
    float targetY = 0;
    Image* image = nullptr;  // "IMAGE_CELL_" + the kind name, not owned
    float age = 0;
    float curve = 1.0f;  // downward bend, falling by 0.01 per update
    float angle = 0;
    bool slow = false;
    ParticleEmitter* trail = nullptr;  // of the board's particle manager
    std::string kindName;
    bool notify = true;
    bool completeCollect = false;
    float completeCollectX = 0;
    float completeCollectY = 0;
};

// One bubble in the oxygen gauge: along counts window pixels from the
// gauge's left end, across design pixels.
struct OxygenBubble {
    float along = 0;
    float across = 0;
    float speed = 0;
    std::unique_ptr<WanderMotion> wobble;
};

}  // namespace Vorn

namespace Vorn {

// "minutes:seconds" with the seconds in two digits, both cut to whole numbers.
std::u16string FormatClockTime(float seconds);

}  // namespace Vorn
