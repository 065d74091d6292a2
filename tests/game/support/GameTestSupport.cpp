/*
 * Implements the test application, the music interface that records its calls, and the fixture
 * that owns the clock, host, pak system and application. The constructor installs the fake clock
 * and sets the host's desktop. It then moves into the data folder, writing the tiny data first
 * when no folder is given, and creates the application; the destructor undoes these steps in
 * reverse. Steps queued by Then and ThenAfter run one at a time from a wrapper that Run puts over
 * the application's onUpdate hook. WriteTinyData builds a minimal data folder from PNGs written
 * here plus fonts and texts copied from the generated data.
 */
#include "tests/game/support/GameTestSupport.h"
#include "tests/app/AppTestSupport.h"
#include "tests/game/ProgramDisplay.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <gtest/gtest.h>

#include "util/AppDisplay.h"
#include "util/StringUtils.h"
#include "platform/Files.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/services/UserRecord.h"
#include "resources/ImageLib.h"

namespace VornTest {

namespace fs = std::filesystem;

// ------------------------------------------------------------ music

bool RecordingMusic::LoadTrack(Vorn::TrackId id, const std::string& fileName)
{
    // Every call is logged before anything can fail, and a load logs speed 0 because loading has
    // no speed.
    calls.push_back({"load:" + fileName, id, 0});
    // A damaged file is refused as the real player refuses it; one that is
    // not there (the tiny data has no music) loads.
    mLoadProblem = Vorn::MusicFileProblem(fileName);
    // Only the "cannot be read" answer is cleared to mean no problem; any other text fails the
    // load and keeps the id out of mLoaded.
    if (mLoadProblem == "cannot be read")
        mLoadProblem.clear();
    if (!mLoadProblem.empty())
        return false;
    // Only tracks that loaded are seen by IsTrackLoaded; an id loaded twice is stored twice, which
    // the find does not mind.
    mLoaded.push_back(id);
    return true;
}

bool RecordingMusic::IsTrackLoaded(Vorn::TrackId id)
{
    return std::find(mLoaded.begin(), mLoaded.end(), id) != mLoaded.end();
}

void RecordingMusic::FadeTrackIn(Vorn::TrackId id, int, double speed, bool)
{
    // The start position and loop flag are not recorded, so a test can compare calls only by kind,
    // track and speed.
    calls.push_back({"in", id, speed});
}

void RecordingMusic::FadeTrackOut(Vorn::TrackId id, bool, double speed)
{
    calls.push_back({"out", id, speed});
}

// ------------------------------------------------------------ application

void GameTestApp::ReadCommandLine()
{
    // The demo settings come from the test's fields, not from the process arguments; an empty
    // demoFile leaves mDemoFileName as it was.
    mCommandLineRead = true;
    mRecordingDemo = record;
    mPlayingDemo = play;
    if (!demoFile.empty())
        mDemoFileName = demoFile;
}

void GameTestApp::UpdateFrames()
{
    GameApp::UpdateFrames();
    // The test hook runs after the game's own update, so the steps it drives see the state that
    // update left.
    if (onUpdate)
        onUpdate();
    // Blocking here until the thread ends pins the update on which a group's loading finishes.
    if (loadWithinAnUpdate && mLoadingRunning)
        WaitForLoadingThread();
}

void GameTestApp::LoadingThreadProc()
{
    // Counted before the real loading runs, so loads and loadedGroups show a group as soon as its
    // thread starts, under the group name current at that moment.
    ++loads;
    loadedGroups.push_back(mResourceGroup);
    GameApp::LoadingThreadProc();
}

bool GameTestApp::DrawDirtyStuff()
{
    if (paintFrames)
        return GameApp::DrawDirtyStuff();
    // Nothing painted, but the loop goes on as after a frame.
    mUpdatedSinceDraw = false;
    return false;
}

std::unique_ptr<Vorn::AppDisplay> GameTestApp::CreateDisplay()
{
    if (!programDisplay)
        return GameApp::CreateDisplay();
    // The program's display draws through whatever draw driver the test has installed;
    // RunScreenScene installs one over a memory presenter.
    return MakeProgramDisplay(this, *GetHost(), mWidth, mHeight, mColourDepth, mMinVidMem, mRecommendedVidMem);
}

Vorn::MusicInterface* GameTestApp::CreateMusicInterface(Vorn::Plat::WindowId)
{
    // The application receives this same object, so a test reads its calls through music.
    music = new RecordingMusic();
    return music;
}

bool GameTestApp::DrawFullFrame()
{
    // Invalidating every widget makes the base draw repaint the whole window, not just the dirty
    // parts. It bypasses this class's own DrawDirtyStuff, so it paints even while paintFrames is
    // false.
    WidgetsInvalidateAll();
    return GameApp::DrawDirtyStuff();
}

Vorn::MemoryImage* GameTestApp::ScreenImage() const
{
    // Null when the application has no display.
    return GetDisplay() ? GetDisplay()->GetScreenImage() : nullptr;
}

// ------------------------------------------------------------ fixture

GameFixture::GameFixture(const std::string& folder, int desktopWidth, int desktopHeight)
    : mOldFolder(fs::current_path().string())
{
    clock.AdvanceMs(1000);  // a tick count of 0 would read as "not started"
    // The clock that was installed before is kept so the destructor can restore it.
    previousClock = Vorn::Plat::SetClock(&clock);
    host = std::make_unique<Vorn::Plat::HeadlessHost>(clock);
    host->SetDesktop(Vorn::Plat::DisplayMode{desktopWidth, desktopHeight, 32, 60},
                     Vorn::Plat::Rect{0, 0, desktopWidth, desktopHeight - 40});
    // The tiny data lives under the temporary home, so it is written before the working folder
    // changes to it.
    if (folder.empty())
        WriteTinyData(TinyFolder());
    fs::current_path(folder.empty() ? TinyFolder() : folder);
    // A scale left behind by another test would change every size the scenes compute, so it is
    // reset to 1.
    Vorn::SetUIScale(1.0f);
    pak = std::make_unique<PakInterface>();
    app = std::make_unique<GameTestApp>();
    app->SetHost(host.get());
    // Settings go to the temporary home, never to the user's real settings.
    app->SetSettingsPath(home.Sub("settings.ini"));
}

GameFixture::~GameFixture()
{
    // The loading thread calls the application's own operations: it ends
    // before any part of the test's application goes.
    if (app)
        app->WaitForLoadingThread();
    // Objects are released in reverse order of creation: the application before the pak system and
    // host it uses, and the global clock and working folder last.
    app.reset();
    pak.reset();
    host.reset();
    Vorn::Plat::SetClock(previousClock);
    fs::current_path(mOldFolder);
}

void GameFixture::Then(std::function<void()> act, std::function<bool()> when)
{
    // afterUpdates of -1 marks a step that waits on a condition rather than a count.
    mSteps.push_back({std::move(act), std::move(when), -1});
}

void GameFixture::ThenAfter(int updates, std::function<void()> act)
{
    // The condition stays empty; a non-negative afterUpdates makes the step a counted one.
    mSteps.push_back({std::move(act), {}, updates});
}

bool GameFixture::Settled() const
{
    // Both conditions must hold: no load screen, and progress at exactly 1.0.
    return app->mLoadScreen == nullptr && app->GetLoadingProgress() == 1.0;
}

bool GameFixture::Run(int watchdogSeconds)
{
    // With no steps, the test's own hook is left untouched.
    if (!mSteps.empty()) {
        // After the test's own hook, when it has one.
        app->onUpdate = [this, own = app->onUpdate] {
            if (own)
                own();
            if (mNextStep >= mSteps.size())
                return;
            const Step& step = mSteps[mNextStep];
            const int now = app->GetUpdateCount();
            // A counted step is due once that many updates have passed since the previous step
            // fired, counting from update 0 for the first one. For example, ThenAfter(20) after a
            // step fired at update 500 runs at update 520. A condition step uses its predicate, or
            // Settled when it has none.
            const bool due = step.afterUpdates >= 0 ? now - mLastStepUpdate >= step.afterUpdates
                                                    : (step.when ? step.when() : Settled());
            if (!due)
                return;
            // The index moves on before act runs, so the step is used up even when act throws, as
            // ExitHook does.
            ++mNextStep;
            mLastStepUpdate = now;
            step.act();
        };
    }
    return RunToEnd(*app, watchdogSeconds);
}

void GameFixture::WriteProfile(const std::u16string& name)
{
    // Where the application will look once its Init has named the folder.
    Vorn::AssignAppDataFolder(Vorn::Plat::UserDataFolder() + Vorn::GameApp::kCompanyName + "/" +
                              Vorn::GameApp::kProductName + "/");
    Vorn::GameServicesHost standalone;
    Vorn::UserManager users(standalone);
    users.AddUser(name);
}

std::vector<std::string> GameFixture::BoxTexts() const
{
    std::vector<std::string> texts;
    // One text per message box the host has shown, in the order of its log, narrowed from wide
    // text.
    for (const auto& box : host->MessageBoxLog())
        texts.push_back(Vorn::WideToNarrow(box.request.text));
    return texts;
}

std::string GeneratedData()
{
    // VORN_BINARY_DIR is fixed when the build is configured.
    return std::string(VORN_BINARY_DIR) + "/data-out";
}

// ------------------------------------------------------------ level texts

std::string WithAttribute(const std::string& text, const std::string& attribute, const std::string& value)
{
    // The search looks for the name followed by '="'. With attribute x in <Root max="1" x="2">,
    // the hit inside max follows 'a' and is skipped, so only x's value changes.
    const std::string opening = attribute + "=\"";
    for (size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
        // A match at the very start of the text has no preceding white space and is skipped as
        // well.
        if (at == 0 || !std::isspace(static_cast<unsigned char>(text[at - 1])))
            continue;
        const size_t start = at + opening.size();
        const size_t end = text.find('"', start);
        // A value with no closing quote ends the search, and the test fails below.
        if (end == std::string::npos)
            break;
        // Only the first qualifying occurrence is changed, and its quotes are kept.
        return text.substr(0, start) + value + text.substr(end);
    }
    ADD_FAILURE() << "no attribute " << attribute << " in the text";
    return text;
}

// ------------------------------------------------------------ tiny data

void WritePng(const std::string& path, int width, int height, uint32_t argb)
{
    fs::create_directories(fs::path(path).parent_path());
    Vorn::ImageLib::Image image;
    // ASSERT_TRUE in a void function returns early, so a failed Create leaves no file.
    ASSERT_TRUE(image.Create(width, height));
    // Fills width*height 32-bit pixels from the start of the bits with the same value.
    std::fill(image.GetBits(), image.GetBits() + width * height, argb);
    ASSERT_TRUE(Vorn::ImageLib::SavePng(path, image));
}

void WriteTinyData(const std::string& dir)
{
    const std::string images = dir + "/images/";
    std::string menu;
    // Each menu image gets a PNG file and its manifest entry in the Menu group.
    for (const char* id : {"IMAGE_MAINMENU_BUTTON", "IMAGE_MAINMENU_BUTTON_OVER", "IMAGE_MAINMENU_BUTTON_CLICKED",
                           "IMAGE_CREATE_USER", "IMAGE_EXIT_DIALOG", "IMAGE_SETTINGS_BACK", "IMAGE_PROFILES"}) {
        WritePng(images + id + ".png", 20, 10, 0xFF336699);
        menu += std::string("<Image id=\"") + id + "\" path=\"images/" + id + ".png\" />\n";
    }
    for (const char* id : {"IMAGE_CELL_RAK", "IMAGE_CELL_YELLOW_TANG", "IMAGE_CELL_YELLOW"}) {
        // Animated strips: a 16x4 image cut into 1 row of 4 columns gives four 4x4 frames.
        WritePng(images + id + ".png", 16, 4, 0xFFCC8800);
        menu += std::string("<Image id=\"") + id + "\" path=\"images/" + id +
                ".png\" rows=\"1\" cols=\"4\" anim=\"loop\" framedelay=\"14\" />\n";
    }
    for (const char* id : {"FONT_TEXT_MAIN_MENU", "FONT_TEXT_MAIN_MENU_SMALL", "FONT_TEXT_COPYRIGHT"})
        menu += std::string("<Font id=\"") + id + "\" path=\"fonts/hints.txt\" />\n";
    // The Game group uses its own file under the IMAGE_EXIT_DIALOG id that the Menu group also
    // declares.
    WritePng(images + "exit.png", 30, 20, 0xFF112233);
    const std::string game = "<Image id=\"IMAGE_EXIT_DIALOG\" path=\"images/exit.png\" />\n"
                             "<Font id=\"FONT_TEXT_DIALOGS\" path=\"fonts/hints.txt\" />\n";
    WriteFile(dir + "/data/resourcemanifest/menu.xml",
              "<ResourceManifest><Resources id=\"Menu\">\n" + menu + "</Resources></ResourceManifest>\n");
    WriteFile(dir + "/data/resourcemanifest/game.xml",
              "<ResourceManifest><Resources id=\"Game\">\n" + game + "</Resources></ResourceManifest>\n");
    fs::create_directories(dir + "/fonts");
    for (const char* file : {"hints.txt", "hints.png"})
        fs::copy_file(GeneratedData() + "/fonts/" + file, dir + "/fonts/" + file, fs::copy_options::overwrite_existing);
    // The game does not start without its texts.
    fs::create_directories(dir + "/data");
    fs::copy_file(GeneratedData() + "/data/gametexts.txt", dir + "/data/gametexts.txt",
                  fs::copy_options::overwrite_existing);
    // One level file of each kind that WriteTinyData's callers rely on, plus one competition file.
    WriteFile(dir + "/data/configs/level_1.xml", "<Root_Element max_oxygen=\"100\"><LevelGoals /></Root_Element>\n");
    WriteFile(dir + "/data/configs/level_2.xml", "<Root_Element><PairsConfig /></Root_Element>\n");
    WriteFile(dir + "/data/configs/level_3.xml", "<Root_Element><PuzzleConfig deviation=\"4\" /></Root_Element>\n");
    WriteFile(dir + "/data/configs/level_4.xml",
              "<Root_Element><PairsConfig /><PuzzleConfig /></Root_Element>\n");
    WriteFile(dir + "/data/configs/competition/1.xml", "<Root_Element />\n");
}

}  // namespace VornTest
