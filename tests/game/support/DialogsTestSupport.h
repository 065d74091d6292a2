#pragma once
// What the dialog and map tests share: the game on the generated data with
// profiles written for the test, a bot that clicks and types through the
// host's input, a log of the interface sounds, and a look at what a
// transition draws.
#include <functional>
#include <string>
#include <vector>

#include "game/services/GameServicesHost.h"
#include "game/services/UserRecord.h"
#include "graphics/Rect.h"
#include "tests/game/support/GameTestSupport.h"

namespace Vorn {
class GameDialog;
class MemoryImage;
class Widget;
}  // namespace Vorn

namespace VornTest {

// The sounds the game plays, by resource id, while it is installed.
class SoundLog : public Vorn::GameServicesHost {
public:
    SoundLog();
    ~SoundLog() override;
    int FindSoundId(std::string_view id) override;
    void PlaySample(int soundId) override;
    int Count(const std::string& id) const;
    void Clear() { played.clear(); }

    std::vector<std::string> played;

private:
    std::vector<std::string> mIds;
    Vorn::GameServicesHost* mPrevious;
};

// A profile as the test wants it.
struct ProfileSetup {
    std::u16string name;
    std::vector<Vorn::CompletedLevel> completed;
    std::vector<std::pair<std::u16string, int>> flags;
};

// The tiny data of the game tests (the fixture's own folder) with what the
// maps draw added to the "Menu" group, and the level list and level files
// given: each level's list entry, and its file (none when its text is empty).
struct MapLevel {
    std::string config;
    int x = 0;
    int y = 0;
    std::string file = "<Root_Element />";
};
void WriteMapData(GameFixture& f, const std::vector<MapLevel>& levels);

// Writes the profile file of the temporary home with these profiles, the
// first one active.
void WriteProfiles(GameFixture& f, const std::vector<ProfileSetup>& profiles);

// Clicks and keys through the host, as a player's hand would.
void ClickAt(GameFixture& f, int x, int y);
void ClickWidget(GameFixture& f, const Vorn::Widget* widget);
void PressKey(GameFixture& f, uint8_t vk);
// Steps of the run: for the given number of updates the pointer keeps moving
// a few pixels to and fro over the widget that `widget` names when the step
// runs.
void WanderOver(GameFixture& f, std::function<const Vorn::Widget*()> widget, int updates);
void TypeText(GameFixture& f, const std::u16string& text);

// Opens a game dialog the way the openers do: sized to its background
// times the UI scale, centred, added under its id and focused.
void Present(Vorn::GameApp& app, Vorn::GameDialog* dialog, int id);

// The rectangle of the pixels a dialog's transition draws into a black
// window-sized image, and the brightest pixel drawn (red + green + blue).
// Drawn with the nearest-sample stretch, the one that applies the colour's
// alpha in software.
struct TransitionPicture {
    Vorn::Rect bounds;
    int brightness = 0;
};
TransitionPicture DrawnTransition(Vorn::GameApp& app, Vorn::GameDialog& dialog);
// The brightest pixel of an image over black.
int Brightness(Vorn::MemoryImage& image);

}  // namespace VornTest
