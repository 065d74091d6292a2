#pragma once
// The story scenes on the game application in the tiny data folder, with
// what the scenes read added to it: fonts for their texts, game texts, a few
// plain pictures, the caption's letters. The application hands the scenes a
// particle list of its own as the board's and notes the help pop-ups asked
// for.
#include <functional>
#include <string>
#include <vector>

#include "game/services/GameServicesHost.h"
#include "game/services/ParticleManager.h"
#include "tests/game/support/GameTestSupport.h"

namespace VornTest {

struct HelpCall {
    Vorn::Image* image = nullptr;
    std::u16string text;
    int top = 0;
    Vorn::Font* font = nullptr;
};

class StoryApp : public GameTestApp {
public:
    Vorn::ParticleManager particles{60.0f};
    bool hasBoard = true;
    std::vector<HelpCall> helpCalls;

    Vorn::ParticleManager* GetBoardParticles() override { return hasBoard ? &particles : nullptr; }
    void ShowBoardHelp(Vorn::Image* image, const std::u16string& text, int top, Vorn::Font* font) override
    {
        helpCalls.push_back({image, text, top, font});
    }
};

// Installed as the sound player's host while it lives: every sound id is
// known, and each one played is noted by name.
class SoundRecorder : public Vorn::GameServicesHost {
public:
    SoundRecorder();
    ~SoundRecorder() override;
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    int FindSoundId(std::string_view id) override;
    void PlaySample(int soundId) override { played.push_back(mNames[static_cast<size_t>(soundId)]); }

    std::vector<std::string> played;

private:
    std::vector<std::string> mNames;
    Vorn::GameServicesHost* mPrevious;
};

// Colours of the plain pictures the fixture writes.
constexpr uint32_t kFigureColour = 0xFFD02020;   // "images/comics/figure.png", 40x30
constexpr uint32_t kChangeColour = 0xFF2040D0;   // "images/comics/change.png", 40x30
constexpr uint32_t kGiftColour = 0xFF20B040;     // "images/comics/gift.png", 20x20
constexpr uint32_t kSmallPageColour = 0xFF40C0E0; // "images/story/small.png", 200x100

// The caption's letters: five pictures 64 wide (heights 90, 80, 90, 70, 90,
// widths in the list 50, 54, 58, 62, 66), then a missing one of width 30.
constexpr uint32_t kLetterColours[5] = {0xFFF02020, 0xFF20F020, 0xFF2020F0, 0xFFF0F020, 0xFF20F0F0};

class StoryFixture : public GameFixture {
public:
    explicit StoryFixture(int desktopWidth = 1024, int desktopHeight = 768);
    // In that data folder as it is (the generated data).
    explicit StoryFixture(const std::string& folder);
    StoryApp& App() { return static_cast<StoryApp&>(*app); }
    // Starts the application and runs body once the menu group (fonts and
    // resource images) has loaded; the run then ends.
    void RunLoaded(const std::function<void()>& body);

private:
    void UseStoryApp();
};

// Every channel of the two ARGB colours within tolerance of the other's
// (drawing through a transform may round a step away).
bool ColourNear(uint32_t pixel, uint32_t colour, int tolerance = 2);

void WriteTextFile(const std::string& path, const std::string& text);
void WritePicture(const std::string& path, int width, int height, uint32_t argb);

}  // namespace VornTest
