// Paints every screen and dialog of the game into one PNG each, headless, to
// look the screens over as a player sees them.
//
//   screensheet <data-folder> <out-folder> [scene...]
//
// Each scene (tests/game/support/ScreenScenes.h: the menu with the longest name, the
// profile list, the create and delete dialogs, the options, the level map
// with every rank, the duels, a match HUD with two-digit counts and a
// five-digit score, a duel's HUD, a pairs level with cards turned, the
// puzzle, a comics scene in mid-phrase) runs the game on the data folder on
// the headless host with a fake clock and a temporary home; its frame is
// drawn the way the program draws it and written as <out-folder>/<scene>.png.
// Without scene names every scene is painted. Built with the tests, whose
// fixture it uses.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "resources/ImageLib.h"
#include "tests/game/support/ScreenScenes.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: screensheet <data-folder> <out-folder> [scene...]\n";
        return 2;
    }
    const std::string data = std::filesystem::absolute(argv[1]).string();
    const std::filesystem::path out = std::filesystem::absolute(argv[2]);
    std::filesystem::create_directories(out);
    const std::set<std::string> wanted(argv + 3, argv + argc);
    int failures = 0;
    for (const VornTest::ScreenScene& scene : VornTest::AllScreenScenes()) {
        if (!wanted.empty() && wanted.count(scene.name) == 0)
            continue;
        bool written = false;
        const bool reached = VornTest::RunScreenScene(scene, data, [&](VornTest::GameTestApp& app) {
            const VornTest::PresentedFrame frame = VornTest::PresentFrame(app);
            Vorn::ImageLib::Image picture;
            if (frame.pixels.empty() || !picture.Create(frame.width, frame.height))
                return;
            std::uint32_t* to = picture.GetBits();
            for (size_t i = 0; i < frame.pixels.size(); ++i)
                to[i] = frame.pixels[i] | 0xFF000000u;  // the window's alpha means nothing
            written = Vorn::ImageLib::SavePng((out / (scene.name + ".png")).string(), picture);
        });
        std::cout << scene.name << ": " << (reached && written ? "written" : reached ? "not written" : "not reached")
                  << "\n";
        failures += reached && written ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
