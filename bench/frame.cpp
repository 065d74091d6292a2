// Whole frames of the game, drawn the way the program draws them: the game
// application on the headless host with the DirectDraw display, presented
// into a window of SDL's dummy video driver (it has a window framebuffer, as
// a window under X has) and flushed after each frame as the program's loop
// does, on the built data and a fake clock, in a temporary home with one
// profile.
//
// Three scenes: the main menu once it has loaded, with its fish and the
// bubbles a pointer circling over it leaves behind; the first duel level
// (computer opponent) in the middle of a cascade with particles flying,
// reached by a bot that swaps cells through pointer input; and the closing
// credits rolled over that level's board, as the last puzzle rolls them over
// its own, their first lines crossing the menu's title among the fish. Each scene is timed as one full frame (every widget repainted into
// the 1024x768 screen image, then presented) and as its paint pass alone
// (the frame drawn into the screen image: the one held to 10x), beside one
// memcpy of a 1024x768x4 frame and beside the same frame's draw list
// replayed with SDL's software blitters; then the same scene drawn through
// the 3D device (the display set up with 3D on), its full frame held to 3x
// the 2D paint pass. Then each scene runs for 60 seconds of game time in the
// application's own loop, as does the way between them (the click on the
// level, its loading and the board's first half second), and the update and
// frame times are reported against the 10 ms update. The whole 2D frame
// (paint, Redraw, the presenter's comparison and the flush) is held to 8x
// the memcpy.
//
// Needs the data: cmake --build <dir> --target bench_frame vorn_data.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "util/MersenneRandom.h"
#include "util/StringUtils.h"
#include "bench/BestTimeReporter.h"
#include "bench/DrawList.h"
#include "display/DDImage.h"
#include "game/app/GameApp.h"
#include "game/services/GameServicesHost.h"
#include "game/services/ParticleManager.h"
#include "game/services/UserManager.h"
#include "game/boards/CBaseBoard.h"
#include "game/boards/CSimpleBoard.h"
#include "game/rules/CellManager.h"
#include "game/screens/CMainMenuScreen.h"
#include "platform/Clock.h"
#include "platform/DrawDevice.h"
#include "platform/Files.h"
#include "platform/HeadlessHost.h"
#include "platform/Presenter.h"
#include "resources/PakInterface.h"
#include "tests/game/MatchBot.h"
#include "tests/game/ProgramDisplay.h"
#include "tests/game/support/CreditsStage.h"
#include "widgets/WidgetManager.h"

namespace {

using namespace Vorn;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr const char* kLevel = "data/configs/level_10.xml";  // the first duel
constexpr uint32_t kSeed = 7;
constexpr int kMenuSettleUpdates = 300;  // the pointer's bubbles and the fish on their way
constexpr int kRunUpdates = 6000;        // 60 seconds of 10 ms updates
constexpr int kBusyParticles = 100;      // particles alive for a busy frame
constexpr int kBusyGiveUp = 4000;        // updates of play before any cascade will do
constexpr int kBotWait = 150;            // updates between the bot's moves: the level outlasts a minute
constexpr int kEnteredUpdates = 50;      // updates after the board is up that still count as entering it
constexpr double kUpdateBudgetMs = 10.0;
constexpr int kCreditsUpdates = 200;     // the credits' first lines up among the fish

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The main thread's CPU time in ms: on a loaded machine the real time of a
// step also holds the time the thread waited for a core.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// ------------------------------------------------------------ the application

struct ExitCalled {
    int code;
};

// The real time of each update and of the frames drawn after it, while on.
struct StepTimes {
    bool on = false;
    std::vector<double> update;
    std::vector<double> draw;  // the frames drawn after each update, summed
    std::vector<double> cpu;   // the main thread's CPU time for the update and its frames
    int frames = 0;

    void Clear()
    {
        update.clear();
        draw.clear();
        cpu.clear();
        frames = 0;
    }
};

class FrameApp : public GameApp {
public:
    std::function<void()> onUpdate;
    StepTimes times;
    double prewarmFrameMs = 0;  // the board's first frame, which prepares the images

    void ReadCommandLine() override { mCommandLineRead = true; }
    bool ChangeDirHook(const std::string&) override { return true; }
    void ExitHook(int code) override { throw ExitCalled{code}; }

    // An update counts from here: the end of a group's loading is handled on
    // the main thread just before the update it lets run.
    bool TryUpdateFrames() override
    {
        mStepStart = Clock::now();
        mStepCpuStart = ThreadCpuMs();
        return GameApp::TryUpdateFrames();
    }
    void UpdateFrames() override
    {
        GameApp::UpdateFrames();
        if (times.on) {
            times.update.push_back(MsSince(mStepStart));
            times.draw.push_back(0);
            times.cpu.push_back(ThreadCpuMs() - mStepCpuStart);
        }
        if (onUpdate)
            onUpdate();
    }
    bool DrawDirtyStuff() override
    {
        auto* board = dynamic_cast<CBaseBoard*>(GetBoard());
        const bool prewarm = board != nullptr && board->IsPrewarmPending();
        const Clock::time_point start = Clock::now();
        const double cpuStart = ThreadCpuMs();
        const bool drawn = GameApp::DrawDirtyStuff();
        if (drawn && flush)
            flush();
        if (times.on && !times.draw.empty()) {
            times.draw.back() += MsSince(start);
            times.cpu.back() += ThreadCpuMs() - cpuStart;
            times.frames += drawn ? 1 : 0;
        }
        if (prewarm && !board->IsPrewarmPending())
            prewarmFrameMs = MsSince(start);
        return drawn;
    }

    // Shows the frames presented since the last flush, as the program's loop
    // does after each update.
    std::function<void()> flush;

    // One full frame as the loop draws it: every widget repainted into the
    // screen image, then presented and flushed to the window.
    bool DrawFullFrame()
    {
        WidgetsInvalidateAll();
        const bool drawn = GameApp::DrawDirtyStuff();
        if (flush)
            flush();
        return drawn;
    }
    // The widgets' paint pass alone, every widget repainted.
    bool PaintFullFrame()
    {
        WidgetsInvalidateAll();
        return PaintWidgets();
    }
    DDImage* Screen() const { return dynamic_cast<DDImage*>(GetDisplay() ? GetDisplay()->GetScreenImage() : nullptr); }

protected:
    Clock::time_point mStepStart = Clock::now();
    double mStepCpuStart = 0;

    std::unique_ptr<AppDisplay> CreateDisplay() override
    {
        return VornTest::MakeProgramDisplay(this, *GetHost(), mWidth, mHeight, mColourDepth, mMinVidMem,
                                            mRecommendedVidMem);
    }
};

// A temporary home (HOME and the XDG folders) removed at the end.
class BenchHome {
public:
    BenchHome()
    {
        std::string name = (std::filesystem::temp_directory_path() / "bench-frame-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) {
            std::perror("bench_frame: temporary folder");
            std::exit(1);
        }
        mPath = name;
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const std::string folder = mPath + "/" + var;
            std::filesystem::create_directories(folder);
            setenv(var, folder.c_str(), 1);
        }
    }
    ~BenchHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// A window of SDL's dummy video driver and the presenter that shows frames in it.
struct ShownWindow {
    SDL_Window* window = nullptr;
    std::shared_ptr<Plat::SdlPresenter> presenter;

    ShownWindow()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "bench_frame: no SDL dummy video: %s\n", SDL_GetError());
            std::exit(1);
        }
        window = SDL_CreateWindow("bench_frame", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
        if (window != nullptr)
            presenter = std::make_shared<Plat::SdlPresenter>(window);
        if (!presenter || !presenter->IsReady()) {
            std::fprintf(stderr, "bench_frame: no SDL window: %s\n", SDL_GetError());
            std::exit(1);
        }
    }
    ~ShownWindow()
    {
        presenter.reset();
        if (window != nullptr)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The window's pixels as ARGB, rows of kWidth words.
    std::vector<std::uint32_t> Pixels() const
    {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(kWidth) * kHeight, 0);
        SDL_Surface* s = SDL_GetWindowSurface(window);
        if (s == nullptr || s->w < kWidth || s->h < kHeight)
            return out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint32_t p = 0;
                std::memcpy(&p, static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                            s->format->BytesPerPixel);
                std::uint8_t r = 0, g = 0, b = 0;
                SDL_GetRGB(p, s->format, &r, &g, &b);
                out[static_cast<std::size_t>(y) * kWidth + x] = 0xFF000000u | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
            }
        return out;
    }
};

// The clock, the host and its drawing driver, the archive file system and
// the application, run in the built data folder.
struct GameRun {
    Plat::FakeClock clock;
    Plat::Clock* previousClock = nullptr;
    ShownWindow shown;
    std::shared_ptr<Plat::DrawDriver> previousDriver;
    std::unique_ptr<Plat::HeadlessHost> host;
    std::unique_ptr<PakInterface> pak;
    std::unique_ptr<FrameApp> app;

    GameRun(const std::string& home, const std::string& data)
    {
        clock.AdvanceMs(1000);  // a tick count of 0 would read as "not started"
        previousClock = Plat::SetClock(&clock);
        const Plat::DisplayMode desktop{1280, 1024, 32, 60};
        host = std::make_unique<Plat::HeadlessHost>(clock);
        host->SetDesktop(desktop, Plat::Rect{0, 0, 1280, 984});
        Plat::DrawDriverSetup setup = Plat::DrawDriver::DefaultSetup(desktop);
        setup.presenter = shown.presenter;
        setup.waitForVerticalBlank = false;
        previousDriver = Plat::SetDrawDriver(std::make_shared<Plat::DrawDriver>(setup));
        std::filesystem::current_path(data);
        WriteProfile(u"Bench");
        pak = std::make_unique<PakInterface>();
        app = std::make_unique<FrameApp>();
        app->SetHost(host.get());
        app->SetSettingsPath(home + "/settings.ini");
        app->flush = [presenter = shown.presenter.get()] { presenter->Flush(); };
    }
    ~GameRun()
    {
        if (app)
            app->WaitForLoadingThread();
        app.reset();
        pak.reset();
        host.reset();
        // The presenter goes with the window, after the driver that held it.
        Plat::SetDrawDriver(previousDriver);
        Plat::SetClock(previousClock);
    }

    // A profile, so that the game starts at the menu rather than asking for a name.
    static void WriteProfile(const std::u16string& name)
    {
        AssignAppDataFolder(Plat::UserDataFolder() + GameApp::kCompanyName + "/" + GameApp::kProductName + "/");
        GameServicesHost standalone;
        UserManager users(standalone);
        users.AddUser(name);
    }
};

// ------------------------------------------------------------ the benchmarks

constexpr const char* kMemcpyName = "memcpy_1024x768x4";
BestTimeReporter gReporter;
FrameApp* gApp = nullptr;
const ShownWindow* gShown = nullptr;

std::vector<std::uint32_t>& FrameA()
{
    static std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFF204060u);
    return frame;
}

std::vector<std::uint32_t>& FrameB()
{
    static std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    return frame;
}

void MemcpyFrame(benchmark::State& state)
{
    for (auto _ : state) {
        std::memcpy(FrameB().data(), FrameA().data(), FrameA().size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
}

// The thread's CPU time in microseconds, as the benchmarks count it.
double ThreadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Runs the body for every iteration and sets a counter to its CPU time per
// iteration over the best time so far of another benchmark.
template <class Body>
void TimedAgainst(benchmark::State& state, const char* counter, const std::string& other, Body body)
{
    const double start = ThreadCpuUs();
    for (auto _ : state)
        body();
    const double per = (ThreadCpuUs() - start) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double otherUs = gReporter.Best(other.c_str());
    if (otherUs > 0)
        state.counters[counter] = per / otherUs;
}

void OursFrame(benchmark::State& state)
{
    bool allDrawn = true;
    TimedAgainst(state, "x_memcpy", kMemcpyName, [&] { allDrawn = gApp->DrawFullFrame() && allDrawn; });
    if (!allDrawn)
        state.SkipWithError("a frame was not drawn");
}

void OursPaint(benchmark::State& state)
{
    TimedAgainst(state, "x_memcpy", kMemcpyName, [] { gApp->PaintFullFrame(); });
}

struct SceneResult {
    std::string name;
    std::size_t ops = 0;
    int skipped = 0;
    double meanDiff = 0;        // mean absolute channel difference, ours against SDL
    double differingShare = 0;  // share of pixels with a channel more than 16 apart
    std::vector<std::pair<std::string, int>> kinds;
    std::string state;
    bool drawn3D = false;
    bool held2D = true;  // held to the 2D goals (the menu and the level; the credits are timed beside them)
};

std::vector<SceneResult> gScenes;

void RunBatch()
{
    benchmark::RunSpecifiedBenchmarks(&gReporter);
    benchmark::ClearRegisteredBenchmarks();
}

void Ours3DFrame(benchmark::State& state, const std::string& paint2D)
{
    bool allDrawn = true;
    TimedAgainst(state, "x_2d_paint", paint2D, [&] { allDrawn = gApp->DrawFullFrame() && allDrawn; });
    if (!allDrawn || !gApp->Is3DOn())
        state.SkipWithError("a frame was not drawn through the 3D device");
}

// The same scene drawn through the 3D device (the display set up again with
// 3D on, as the game's own switch does), then 2D again for what follows.
void Bench3DScene(const std::string& name, SceneResult& result)
{
    FrameApp& app = *gApp;
    app.SetThreeD(true, true);
    result.drawn3D = app.Is3DOn();
    if (result.drawn3D) {
        // The first frames make the textures, as the game's own first frames do.
        for (int i = 0; i < 3; ++i)
            app.DrawFullFrame();
        const std::string paint2D = name + "/ours_paint_only";
        benchmark::RegisterBenchmark((name + "/3d_frame").c_str(), [paint2D](benchmark::State& st) {
            Ours3DFrame(st, paint2D);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/3d_paint_only").c_str(), [paint2D](benchmark::State& st) {
            TimedAgainst(st, "x_2d_paint", paint2D, [] { gApp->PaintFullFrame(); });
        })->Unit(benchmark::kMicrosecond);
        RunBatch();
        app.SetThreeD(false, true);
    } else {
        std::printf("bench_frame: the display could not be set up with 3D on\n");
    }
    // Surfaces made again before the scene's run goes on.
    for (int i = 0; i < 3; ++i)
        app.DrawFullFrame();
}

// The scene as it stands: our full frame and paint pass, then the recorded
// draw list replayed with SDL, then the same frame through the 3D device.
void BenchScene(const std::string& name, const std::string& state, bool held2D = true)
{
    FrameApp& app = *gApp;
    // Images draw once before the timing, as the game's own first frames do.
    for (int i = 0; i < 3; ++i)
        app.DrawFullFrame();
    if (gScenes.empty())
        benchmark::RegisterBenchmark(kMemcpyName, MemcpyFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/ours_frame").c_str(), OursFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/ours_paint_only").c_str(), OursPaint)->Unit(benchmark::kMicrosecond);
    RunBatch();

    // The draw list of one full frame, drawn for real through the recorder.
    SceneResult result;
    result.name = name;
    result.state = state;
    result.held2D = held2D;
    DDImage* screen = app.Screen();
    BenchDraw::RecordingImage recorder(*screen);
    Image* target = app.mWidgetManager->drawImage;
    app.mWidgetManager->drawImage = &recorder;
    const bool locked = screen->LockSurface();
    app.DrawFullFrame();
    if (locked)
        screen->UnlockSurface();
    app.mWidgetManager->drawImage = target;
    // The recorded frame again, without the recorder: this is what was presented.
    app.DrawFullFrame();
    result.ops = recorder.ops.size();
    std::map<std::string, int> kinds;
    for (const auto& op : recorder.ops)
        ++kinds[BenchDraw::OpKindName(op.kind)];
    result.kinds.assign(kinds.begin(), kinds.end());

    auto replay = std::make_shared<BenchDraw::SdlReplay>(recorder.ops, kWidth, kHeight);
    if (replay->Ready()) {
        replay->Draw();
        result.skipped = replay->Skipped();
        // Ours as presented (the software cursor aside) against SDL's picture.
        const std::vector<std::uint32_t> ours = gShown->Pixels();
        SDL_Surface* s = replay->Screen();
        double sum = 0;
        long differing = 0;
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t a = ours[static_cast<std::size_t>(y) * kWidth + x], b = row[x];
                int worst = 0;
                for (int shift : {0, 8, 16}) {
                    const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
                    sum += d;
                    worst = std::max(worst, d);
                }
                differing += worst > 16 ? 1 : 0;
            }
        }
        result.meanDiff = sum / (3.0 * kWidth * kHeight);
        result.differingShare = static_cast<double>(differing) / (kWidth * kHeight);
        const std::string ours_name = name + "/ours_paint_only";
        benchmark::RegisterBenchmark((name + "/sdl_blit_replay").c_str(), [replay, ours_name](benchmark::State& st) {
            TimedAgainst(st, "x_ours_paint", ours_name, [&] {
                replay->Draw();
                benchmark::DoNotOptimize(replay->Screen()->pixels);
            });
        })->Unit(benchmark::kMicrosecond);
        RunBatch();
    } else {
        std::printf("bench_frame: SDL software surfaces unavailable: %s\n", SDL_GetError());
    }
    Bench3DScene(name, result);
    gScenes.push_back(std::move(result));
}

// ------------------------------------------------------------ 60 seconds of play

struct RunResult {
    std::string name;
    int updates = 0;
    int frames = 0;
    double meanUpdate = 0, worstUpdate = 0;
    double meanDraw = 0, worstDraw = 0;
    double meanStep = 0, worstStep = 0, p99Step = 0;
    int overBudget = 0;  // updates whose update and frames took over 10 ms
    int worstAt = 0;     // the update (from the run's start) of the worst step
    double worstCpu = 0;  // the worst step in the main thread's CPU time
    int worstCpuAt = 0;
    int overBudgetCpu = 0;
    std::string state;
};

std::vector<RunResult> gRuns;
double gPrewarmFrameMs = 0;

RunResult Summarise(const std::string& name, const StepTimes& t, const std::string& state)
{
    RunResult r;
    r.name = name;
    r.state = state;
    r.updates = static_cast<int>(t.update.size());
    r.frames = t.frames;
    if (r.updates == 0)
        return r;
    std::vector<double> steps(t.update.size());
    for (std::size_t i = 0; i < steps.size(); ++i)
        steps[i] = t.update[i] + t.draw[i];
    auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
    auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    r.meanUpdate = mean(t.update);
    r.worstUpdate = worst(t.update);
    r.meanDraw = mean(t.draw);
    r.worstDraw = worst(t.draw);
    r.meanStep = mean(steps);
    r.worstStep = worst(steps);
    r.worstAt = static_cast<int>(std::max_element(steps.begin(), steps.end()) - steps.begin());
    r.overBudget = static_cast<int>(std::count_if(steps.begin(), steps.end(), [](double ms) { return ms > kUpdateBudgetMs; }));
    r.worstCpu = worst(t.cpu);
    r.worstCpuAt = static_cast<int>(std::max_element(t.cpu.begin(), t.cpu.end()) - t.cpu.begin());
    r.overBudgetCpu = static_cast<int>(std::count_if(t.cpu.begin(), t.cpu.end(), [](double ms) { return ms > kUpdateBudgetMs; }));
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    r.p99Step = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    return r;
}

// ------------------------------------------------------------ the script

int BoardParticles(CSimpleBoard& board)
{
    ParticleManager* particles = board.GetParticleManager();
    int count = 0;
    for (int i = 0; particles != nullptr && i < particles->GetEmitterCount(); ++i)
        count += particles->GetEmitter(i)->GetParticleCount();
    return count;
}

std::string LevelState(CSimpleBoard& board)
{
    CellManager* cells = board.GetCellManager();
    ParticleManager* particles = board.GetParticleManager();
    char text[200];
    std::snprintf(text, sizeof text, "grid phase %d on the %s turn, %d particles in %d effects",
                  static_cast<int>(cells->GetPhase()), cells->IsPlayerTurn() ? "player's" : "opponent's",
                  BoardParticles(board), particles != nullptr ? particles->GetEmitterCount() : 0);
    return text;
}

enum class Phase { MenuLoading, MenuSettling, MenuRun, LevelLoading, LevelRun, Credits, Done };

// Called after every update of the application: the menu once it has
// loaded and settled, its 60 seconds, then the level from the menu, its busy
// frame and its 60 seconds from the moment its board is up; then the credits
// over what the level left.
class Script {
public:
    explicit Script(GameRun& run) : mRun(run), mBot(*run.app, *run.host, VornTest::MatchBot::Aim::Goals, kBotWait) {}
    // A run cut short leaves the credits attached to the application, which outlives the script.
    ~Script()
    {
        if (mCredits && mCredits->parent != nullptr && mRun.app)
            mRun.app->mWidgetManager->DetachChild(mCredits.get());
    }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    void Step()
    {
        FrameApp& app = *mRun.app;
        ++mUpdates;
        const bool settled = app.mLoadScreen == nullptr && app.GetLoadingProgress() == 1.0;
        auto* board = dynamic_cast<CSimpleBoard*>(app.GetBoard());
        switch (mPhase) {
        case Phase::MenuLoading:
            if (settled && app.mMainMenuScreen != nullptr && app.mScreenState == ScreenStateMainMenu)
                Enter(Phase::MenuSettling);
            break;
        case Phase::MenuSettling:
            MovePointer();
            if (mUpdates >= kMenuSettleUpdates) {
                BenchScene("menu", std::to_string(app.mMainMenuScreen->Particles().GetEmitterCount()) +
                                       " bubble and fish effects");
                StartRun();
                Enter(Phase::MenuRun);
            }
            break;
        case Phase::MenuRun:
            MovePointer();
            if (mUpdates >= kRunUpdates) {
                EndRun("menu", "");
                // A fixed grid whatever the loading took: seeded again until the board is made.
                SeedRandom(kSeed);
                // Entering the level, from the click that starts it (this
                // update) to the board up and its first frames drawn.
                StartRun();
                const Clock::time_point start = Clock::now();
                const double cpuStart = ThreadCpuMs();
                app.StartLevel(kLevel, true);
                app.times.update.push_back(MsSince(start));
                app.times.draw.push_back(0);
                app.times.cpu.push_back(ThreadCpuMs() - cpuStart);
                Enter(Phase::LevelLoading);
            }
            break;
        case Phase::LevelLoading:
            if (board == nullptr) {
                SeedRandom(kSeed);
            } else if (settled && board->parent == app.mWidgetManager && mBoardUpAt < 0) {
                mBoardUpAt = mUpdates;
            } else if (mBoardUpAt >= 0 && mUpdates - mBoardUpAt >= kEnteredUpdates) {
                EndRun("entering", std::to_string(mUpdates) + " updates from the click");
                StartRun();
                Enter(Phase::LevelRun);
            }
            mBot.Step();
            break;
        case Phase::LevelRun: {
            const bool onBoard = board != nullptr && board->parent == app.mWidgetManager;
            if (onBoard && !mBenched && Busy(app, *board)) {
                mBenched = true;
                BenchScene("level", LevelState(*board) + ", the opponent's panel up, at update " +
                                        std::to_string(mUpdates) + " of the level's run");
            }
            if (mUpdates >= kRunUpdates || !onBoard || board->GetState() != CSimpleBoard::StatePlay) {
                EndRun("level", onBoard ? LevelState(*board) : "the board has gone");
                mCredits = std::make_unique<VornTest::CreditsStage>(app);
                mCredits->SetBounds(0, 0, app.mWidth, app.mHeight);
                app.mWidgetManager->AttachChild(mCredits.get());
                Enter(Phase::Credits);
                return;
            }
            mBot.Step();
            break;
        }
        case Phase::Credits:
            if (mUpdates >= kCreditsUpdates) {
                const CreditsRoll& roll = mCredits->Roll();
                BenchScene("credits", std::to_string(roll.GetLines().size()) + " lines, " +
                                          std::to_string(roll.GetFishCount()) + " fish, over the level's board",
                           false);
                // Gone before the application, whose images it holds.
                app.mWidgetManager->DetachChild(mCredits.get());
                mCredits.reset();
                mPhase = Phase::Done;
                app.Shutdown();
            }
            break;
        case Phase::Done:
            break;
        }
    }

    bool Finished() const { return mPhase == Phase::Done && mBenched && gScenes.size() == 3; }

private:
    // A player's pointer circling over the menu, clear of its buttons: it
    // leaves a trail of bubbles and keeps the menu from fading out idle.
    void MovePointer()
    {
        if (mUpdates % 2 != 0)
            return;
        const double turn = 2 * 3.14159265358979 * (mUpdates / 2) / 50.0;
        mRun.host->Inject(Plat::ScriptedInput::Move(static_cast<int>(420 + 150 * std::cos(turn)),
                                                    static_cast<int>(560 + 100 * std::sin(turn))));
    }
    void Enter(Phase phase)
    {
        mPhase = phase;
        mUpdates = 0;
    }
    // A cascade running with particles flying, and no dialog over the board;
    // late in the level any cascade with particles will do.
    bool Busy(FrameApp& app, CSimpleBoard& board) const
    {
        CellManager* cells = board.GetCellManager();
        if (board.GetState() != CSimpleBoard::StatePlay || app.mWidgetManager->modalWidget != nullptr ||
            cells->GetPhase() == GridPhase::Waiting)
            return false;
        return BoardParticles(board) >= (mUpdates < kBusyGiveUp ? kBusyParticles : 1);
    }
    void StartRun()
    {
        mRun.app->times.Clear();
        mRun.app->times.on = true;
    }
    void EndRun(const std::string& name, const std::string& state)
    {
        mRun.app->times.on = false;
        gRuns.push_back(Summarise(name, mRun.app->times, state));
    }

    GameRun& mRun;
    VornTest::MatchBot mBot;
    Phase mPhase = Phase::MenuLoading;
    int mUpdates = 0;
    int mBoardUpAt = -1;  // the update of the loading at which the board was up
    bool mBenched = false;
    std::unique_ptr<VornTest::CreditsStage> mCredits;
};

// ------------------------------------------------------------ the report

// "1.23x", or "-" when either time is missing (its benchmark did not run).
std::string Ratio(double over, double under)
{
    char text[32] = "-";
    if (over > 0 && under > 0)
        std::snprintf(text, sizeof text, "%.2fx", over / under);
    return text;
}

const char* Verdict(double a, double b, bool met)
{
    return a > 0 && b > 0 ? (met ? "met" : "NOT met") : "not measured";
}

void PrintReport()
{
    auto best = [](const std::string& name) { return gReporter.Best(name.c_str()); };
    const double memcpyUs = best(kMemcpyName);
    std::printf("\nOne full 1024x768 frame (best CPU time of each; frame = paint + Redraw + the presenter and its flush)\n");
    std::printf("%-8s %10s %10s %10s %12s %12s %12s\n", "scene", "frame us", "paint us", "SDL us", "frame/memcpy",
                "paint/memcpy", "SDL/paint");
    for (const SceneResult& scene : gScenes) {
        const double ours = best(scene.name + "/ours_frame"), paint = best(scene.name + "/ours_paint_only"),
                     sdl = best(scene.name + "/sdl_blit_replay");
        std::printf("%-8s %10.1f %10.1f %10.1f %12s %12s %12s\n", scene.name.c_str(), ours, paint, sdl,
                    Ratio(ours, memcpyUs).c_str(), Ratio(paint, memcpyUs).c_str(), Ratio(sdl, paint).c_str());
    }
    std::printf("memcpy of one 1024x768x4 frame: %.1f us\n", memcpyUs);
    for (const SceneResult& scene : gScenes) {
        std::printf("\n%s: %s; %zu draws:", scene.name.c_str(), scene.state.c_str(), scene.ops);
        for (const auto& [kind, count] : scene.kinds)
            std::printf(" %d %s,", count, kind.c_str());
        std::printf(" %d not replayed by SDL.\n  SDL's picture against ours: mean channel difference %.2f, %.2f%% of "
                    "pixels more than 16 apart\n",
                    scene.skipped, scene.meanDiff, 100 * scene.differingShare);
    }
    std::printf("\nGoals (the menu and the level): the frame drawn into the screen image (the paint pass) within 10x "
                "the memcpy; SDL's replay slower than our paint pass\n");
    for (const SceneResult& scene : gScenes) {
        if (!scene.held2D)
            continue;
        const double ours = best(scene.name + "/ours_frame"), paint = best(scene.name + "/ours_paint_only"),
                     sdl = best(scene.name + "/sdl_blit_replay");
        std::printf("  %-7s paint %s memcpy: %s (with presenting %s); SDL %s our paint: %s\n", scene.name.c_str(),
                    Ratio(paint, memcpyUs).c_str(), Verdict(paint, memcpyUs, paint <= 10 * memcpyUs),
                    Ratio(ours, memcpyUs).c_str(), Ratio(sdl, paint).c_str(), Verdict(sdl, paint, sdl > paint));
    }
    std::printf("Goal (the menu and the level): the whole 2D frame (paint, Redraw, the presenter and its flush) within 8x "
                "the memcpy\n");
    for (const SceneResult& scene : gScenes) {
        if (!scene.held2D)
            continue;
        const double ours = best(scene.name + "/ours_frame");
        std::printf("  %-7s whole 2D frame %s memcpy: %s\n", scene.name.c_str(), Ratio(ours, memcpyUs).c_str(),
                    Verdict(ours, memcpyUs, ours <= 8 * memcpyUs));
    }
    std::printf("\nThe same frames through the 3D device (best CPU time of each; frame = paint + Redraw + the "
                "presenter and its flush)\n");
    std::printf("%-8s %10s %10s %10s %10s %12s %12s %12s\n", "scene", "3D frame us", "3D paint us", "2D frame us",
                "2D paint us", "3D frame/2D", "3D paint/2D", "frame/frame");
    for (const SceneResult& scene : gScenes) {
        const double frame3D = best(scene.name + "/3d_frame"), paint3D = best(scene.name + "/3d_paint_only"),
                     frame = best(scene.name + "/ours_frame"), paint = best(scene.name + "/ours_paint_only");
        std::printf("%-8s %10.1f %10.1f %10.1f %10.1f %12s %12s %12s\n", scene.name.c_str(), frame3D, paint3D, frame,
                    paint, Ratio(frame3D, paint).c_str(), Ratio(paint3D, paint).c_str(), Ratio(frame3D, frame).c_str());
    }
    std::printf("Goal: the frame through the 3D device within 3x the 2D paint pass of the same scene\n");
    for (const SceneResult& scene : gScenes) {
        const double frame3D = best(scene.name + "/3d_frame"), paint = best(scene.name + "/ours_paint_only");
        std::printf("  %-7s 3D frame %s 2D paint: %s\n", scene.name.c_str(), Ratio(frame3D, paint).c_str(),
                    Verdict(frame3D, paint, frame3D <= 3 * paint));
    }
    std::printf("\n60 seconds of play in the application's loop (real time per 10 ms update, ms)\n");
    std::printf("%-8s %7s %7s %8s %8s %8s %8s %8s %8s %8s %6s\n", "scene", "updates", "frames", "upd mean", "upd max",
                "draw mean", "draw max", "step mean", "step p99", "step max", ">10ms");
    for (const RunResult& r : gRuns)
        std::printf("%-8s %7d %7d %8.3f %8.3f %9.3f %8.3f %9.3f %8.3f %8.3f %6d\n", r.name.c_str(), r.updates, r.frames,
                    r.meanUpdate, r.worstUpdate, r.meanDraw, r.worstDraw, r.meanStep, r.p99Step, r.worstStep,
                    r.overBudget);
    std::printf("  the level board's first frame, which prepares its images for drawing: %.2f ms\n",
                gPrewarmFrameMs);
    std::printf("Goal: no update with its frames over %.0f ms, in real time (waits for a core included) and in the "
                "main thread's CPU time\n", kUpdateBudgetMs);
    for (const RunResult& r : gRuns) {
        std::printf("  %-8s worst update and its frames %.2f ms real (update %d): %s; %.2f ms CPU (update %d, %d "
                    "over): %s%s%s\n",
                    r.name.c_str(), r.worstStep, r.worstAt, r.worstStep <= kUpdateBudgetMs ? "met" : "NOT met",
                    r.worstCpu, r.worstCpuAt, r.overBudgetCpu, r.worstCpu <= kUpdateBudgetMs ? "met" : "NOT met",
                    r.state.empty() ? "" : "; at the end: ", r.state.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::string data = std::string(VORN_BINARY_DIR) + "/data-out";
    if (!std::filesystem::exists(data + "/" + GameApp::kMenuManifest)) {
        std::fprintf(stderr, "bench_frame: no data in %s (build the vorn_data target)\n", data.c_str());
        return 1;
    }
    const std::filesystem::path oldFolder = std::filesystem::current_path();
    int status = 0;
    {
        BenchHome home;
        GameRun run(home.Path(), data);
        gApp = run.app.get();
        gShown = &run.shown;
        Script script(run);
        run.app->onUpdate = [&script] { script.Step(); };
        try {
            run.app->Init();
            run.app->Start();
        } catch (const ExitCalled& exit) {
            std::fprintf(stderr, "bench_frame: the game ended with status %d\n", exit.code);
            status = 1;
        }
        if (!script.Finished()) {
            std::fprintf(stderr, "bench_frame: the game stopped before the three scenes were measured\n");
            status = 1;
        }
        gPrewarmFrameMs = run.app->prewarmFrameMs;
        gApp = nullptr;
        gShown = nullptr;
    }
    std::filesystem::current_path(oldFolder);
    benchmark::Shutdown();
    PrintReport();
    return status;
}
