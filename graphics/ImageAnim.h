#pragma once
// Animation record of an image: how its frames step and how long each shows.
#include <vector>

namespace Vorn {

enum AnimKind { AnimKind_None = 0, AnimKind_Once = 1, AnimKind_PingPong = 2, AnimKind_Loop = 3 };

class ImageAnim {
public:
    int kind = AnimKind_None;
    int frameDelay = 1;
    int frameCount = 1;
    std::vector<int> perFrameDelay;  // empty: every frame uses frameDelay
    std::vector<int> frameMap;       // empty: frames in order
    int totalDuration = 0;

    void SetFrameDelay(int delay, int index);
    // Last step of building the record: fixes counts, the ping-pong map and the total.
    void Compute(int frameCount, int beginDelay = 0, int endDelay = 0);
};

}  // namespace Vorn
