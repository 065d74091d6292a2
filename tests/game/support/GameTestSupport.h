#pragma once
// The game application on the headless host with a fake clock, in a
// temporary home, run in a data folder: the generated data (GeneratedData)
// or a small one the test writes (TinyData). The music interface records
// what it is asked; frames are painted only while a test wants them (a
// software frame of the whole window is slow under the sanitizers).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/app/GameApp.h"
#include "platform/Clock.h"
#include "platform/HeadlessHost.h"
#include "resources/PakInterface.h"
#include "sound/MusicInterface.h"
#include "tests/support/TempHome.h"

namespace VornTest {

// One call to the music interface.
struct MusicCall {
    std::string what;  // "load", "in", "out"
    int track = -1;
    double speed = 0;
    bool operator==(const MusicCall&) const = default;
};

class RecordingMusic : public Vorn::MusicInterface {
public:
    std::vector<MusicCall> calls;

    bool LoadTrack(Vorn::TrackId id, const std::string& fileName) override;
    bool IsTrackLoaded(Vorn::TrackId id) override;
    void FadeTrackIn(Vorn::TrackId id, int startPosition, double speed, bool noLoop) override;
    void FadeTrackOut(Vorn::TrackId id, bool stopWhenFaded, double speed) override;

private:
    std::vector<int> mLoaded;
};

struct ExitCalled {
    int code;
};

class GameTestApp : public Vorn::GameApp {
public:
    std::function<void()> onUpdate;
    bool paintFrames = false;
    int loads = 0;
    std::vector<std::string> loadedGroups;
    RecordingMusic* music = nullptr;
    // Record into or play back demoFile, as the command line would ask.
    bool record = false;
    bool play = false;
    std::string demoFile;
    // Each update ends by waiting for a running loading thread, so that a
    // group's loading ends at the same update whatever the machine's load
    // (as it does in a played demo), and with it everything the screens
    // under the load screen draw from the random generator meanwhile.
    bool loadWithinAnUpdate = false;
    // The program's own display (on the draw driver the test installs), so
    // that frames are drawn into a real screen image.
    bool programDisplay = false;

    void ReadCommandLine() override;
    // Stays in the folder the test runs in.
    bool ChangeDirHook(const std::string&) override { return true; }
    void ExitHook(int code) override { throw ExitCalled{code}; }
    void UpdateFrames() override;
    void LoadingThreadProc() override;
    bool DrawDirtyStuff() override;
    Vorn::MusicInterface* CreateMusicInterface(Vorn::Plat::WindowId window) override;
    std::unique_ptr<Vorn::AppDisplay> CreateDisplay() override;
    Vorn::MemoryImage* ScreenImage() const;
    // Every widget repainted into the screen image and presented, whatever
    // paintFrames says.
    bool DrawFullFrame();
};

// The fixture: a clock, a host with the given desktop, the process's pak
// file system, a temporary home, the working folder, and the application.
class GameFixture {
public:
    // folder: the data folder to run in; empty: the tiny data, written into
    // the temporary home's "game" folder (TinyFolder()).
    explicit GameFixture(const std::string& folder = std::string(), int desktopWidth = 1024, int desktopHeight = 768);
    ~GameFixture();
    GameFixture(const GameFixture&) = delete;
    GameFixture& operator=(const GameFixture&) = delete;

    // Steps run in order from the update hook, each once its condition
    // holds (by default: no group is loading and no load screen is up), or
    // the given number of updates after the step before. The last step
    // shuts the application down when the test wants the run to end.
    void Then(std::function<void()> act, std::function<bool()> when = {});
    void ThenAfter(int updates, std::function<void()> act);
    // Whether the load screen is gone and nothing loads.
    bool Settled() const;
    // Start until the test shuts down or the watchdog (seconds of real time)
    // does; false when the watchdog had to.
    bool Run(int watchdogSeconds = 30);
    // A profile file with one profile of that name in the temporary home.
    void WriteProfile(const std::u16string& name);
    std::vector<std::string> BoxTexts() const;
    std::string TinyFolder() const { return home.Sub("game"); }

    TempHome home;
    Vorn::Plat::FakeClock clock;
    Vorn::Plat::Clock* previousClock = nullptr;
    std::unique_ptr<Vorn::Plat::HeadlessHost> host;
    std::unique_ptr<PakInterface> pak;
    std::unique_ptr<GameTestApp> app;

private:
    struct Step {
        std::function<void()> act;
        std::function<bool()> when;
        int afterUpdates = -1;
    };
    std::vector<Step> mSteps;
    size_t mNextStep = 0;
    int mLastStepUpdate = 0;
    std::string mOldFolder;
};

// The data folder the build makes.
std::string GeneratedData();

// A small data folder written into dir: both manifests with a few tiny
// images (those the main menu and the close request need), the generated
// fonts and texts, and level files of each kind ("data/configs/level_1.xml" match,
// "level_2.xml" pairs, "level_3.xml" puzzle, "level_4.xml" both children,
// "competition/1.xml" match).
void WriteTinyData(const std::string& dir);
// A PNG of one colour, its folders made first.
void WritePng(const std::string& path, int width, int height, uint32_t argb);

// The text with the first attribute of that name (after white space, so
// that "x" is not found inside "max") given the value; the text as it was,
// and the test failed, when there is no such attribute.
std::string WithAttribute(const std::string& text, const std::string& attribute, const std::string& value);

}  // namespace VornTest
