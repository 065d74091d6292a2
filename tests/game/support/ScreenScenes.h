#pragma once
// Every screen and dialog of the game, each reached on the generated data in
// a fresh run the way a player gets there (clicks and keys through the host
// where they are short, the application's own calls where they are not), and
// held at the moment worth looking at: the names at their longest, the HUD
// with two-digit counts and a five-digit score, cards turned, a phrase half
// typed. The contact-sheet tool paints them into pictures; the layout test
// checks what they draw.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/game/support/GameTestSupport.h"

namespace VornTest {

// The longest name the name field takes, of the widest letter.
std::u16string LongestName();

struct ScreenScene {
    std::string name;
    // Writes the profiles the scene needs (before the application starts)
    // and adds the steps that reach the screen; the last of them calls shoot
    // with the screen up.
    std::function<void(GameFixture& f, std::function<void()> shoot)> stage;
};

std::vector<ScreenScene> AllScreenScenes();

// Runs one scene on the data folder and calls shoot in it; false when the
// run did not get there (the watchdog ended it first).
// The frame as the window shows it: every widget painted and presented
// (rows of width words, 0xAARRGGBB); inside a scene's shoot.
struct PresentedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};
PresentedFrame PresentFrame(GameTestApp& app);

bool RunScreenScene(const ScreenScene& scene, const std::string& dataFolder, const std::function<void(GameTestApp&)>& shoot);

}  // namespace VornTest
