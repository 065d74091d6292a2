// Screen-saver mode (the message filter, the log file that stands in for
// boxes), the application's boxes, and the idle pause of a windowed run.
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Vorn;
using namespace Vorn::Plat;
using VornTest::ExitRequested;
using VornTest::HeadlessAppFixture;
using VornTest::InFolder;
using VornTest::ReadFile;
using VornTest::WriteFile;

// An initialised application with its window shown, in screen-saver mode or
// not; the working folder is a fresh one (for "ScrError.txt").
class SaverFixture : public VornTest::AppFixture<VornTest::ExitingTestApp> {
public:
    // The screen-saver flag is set before Init, so Init already runs in the chosen mode. The
    // window is shown afterwards, and its id is kept as the default target of the filter helpers
    // below.
    explicit SaverFixture(bool screenSaver) : folder(home.Sub("work"))
    {
        app->mScreenSaverMode = screenSaver;
        app->Init();
        main = app->mMainWindow;
        host->ShowWindow(main, SW_SHOWNORMAL);
    }

    // An absent log file gives no lines, the same as an empty one, so "nothing was logged" holds
    // either way. std::getline drops the final newline, so "a\nb\n" gives two lines, not three.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        if (!std::filesystem::exists(folder.Path() + "/ScrError.txt"))
            return lines;
        std::istringstream in(ReadFile(folder.Path() + "/ScrError.txt"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Members are initialised in declaration order, so path is set before the InFolder member is
    // built from the same folder name.
    struct Folder {
        explicit Folder(const std::string& p) : path(p), in(p) {}
        const std::string& Path() const { return path; }
        std::string path;
        InFolder in;
    } folder;
    // The main window as Init left it; every later comparison of box owners and posted closes uses
    // this id.
    WindowId main = 0;
};

// "text HH:MM:SS tick"
void ExpectLogLine(const std::string& line, const std::string& text)
{
    // The greedy first group may hold spaces, because the last two fields have fixed shapes. "Try
    // again? 12:03:45 98765" gives m[1] = "Try again?". Only the text is compared; the time and
    // tick are checked for shape alone.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex("(.*) ([0-2][0-9]:[0-5][0-9]:[0-6][0-9]) ([0-9]+)"))) << line;
    EXPECT_EQ(m[1].str(), text);
}

// ------------------------------------------------------------------ boxes

TEST(AppScreenSaverTest, BoxesGoToTheMainWindowOutsideScreenSaverMode)
{
    // Answers are used in the order queued: the first question gets IDNO and the second gets
    // IDRETRY.
    SaverFixture f(false);
    f.host->QueueMessageBoxAnswer(IDNO);
    f.host->QueueMessageBoxAnswer(IDRETRY);
    EXPECT_EQ(f.app->MessageBoxWide(u"Keep it?", u"Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(f.app->MessageBoxNarrow("Try again?", "Disk", MB_RETRYCANCEL), IDRETRY);
    f.app->ShowErrorBoxWide(u"Wide failure");
    // The caption of an error box is looked up under FATAL_ERROR at the time of each call. The
    // wide box before this line gets "FATAL ERROR" and the narrow box after it gets "Fehler".
    f.app->SetString("FATAL_ERROR", u"Fehler");
    f.app->ShowErrorBoxNarrow("Narrow failure");

    const auto& log = f.host->MessageBoxLog();
    ASSERT_EQ(log.size(), 4u);
    struct Expected {
        const char16_t* text;
        const char16_t* caption;
        uint32_t type;
    } expected[] = {
        {u"Keep it?", u"Question", MB_YESNO | MB_ICONQUESTION},
        {u"Try again?", u"Disk", MB_RETRYCANCEL},
        {u"Wide failure", u"FATAL ERROR", MB_ICONERROR},
        {u"Narrow failure", u"Fehler", MB_ICONERROR},
    };
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].request.owner, f.main);
        EXPECT_EQ(log[i].request.text, expected[i].text);
        EXPECT_EQ(log[i].request.caption, expected[i].caption);
        EXPECT_EQ(log[i].request.type, expected[i].type);
    }
    // Outside screen-saver mode every box is shown, and nothing goes to ScrError.txt.
    EXPECT_TRUE(f.LogLines().empty());

    // Once shut down, error boxes are no longer shown; questions still are.
    f.app->Shutdown();
    f.app->ShowErrorBoxWide(u"late");
    f.app->ShowErrorBoxNarrow("late");
    // The two error boxes after Shutdown add nothing to the log, while the question after them
    // adds the fifth entry.
    EXPECT_EQ(log.size(), 4u);
    f.app->MessageBoxWide(u"still asked", u"Q", MB_OK);
    EXPECT_EQ(log.size(), 5u);
}

TEST(AppScreenSaverTest, InScreenSaverModeBoxesBecomeLinesInTheLog)
{
    SaverFixture f(true);
    // This line stands for an earlier run. Only four lines remain afterwards, so the first write
    // of this run replaced the file instead of appending.
    WriteFile(f.folder.Path() + "/ScrError.txt", "a line of an earlier run\n");
    // Without a box to show, each question answers IDOK, whatever its buttons are.
    EXPECT_EQ(f.app->MessageBoxWide(u"Keep it? \u00e9", u"Question", MB_YESNO), IDOK);
    EXPECT_EQ(f.app->MessageBoxNarrow("Try again?", "Disk", MB_RETRYCANCEL), IDOK);
    f.app->ShowErrorBoxWide(u"Wide failure");
    f.app->ShowErrorBoxNarrow("Narrow failure");
    EXPECT_TRUE(f.host->MessageBoxLog().empty());

    // The first line of a run starts the file anew; the rest are appended.
    const std::vector<std::string> lines = f.LogLines();
    ASSERT_EQ(lines.size(), 4u);
    // The wide text is written as UTF-8, so é becomes the two bytes C3 A9.
    ExpectLogLine(lines[0], "Keep it? \xc3\xa9");
    ExpectLogLine(lines[1], "Try again?");
    ExpectLogLine(lines[2], "Wide failure");
    ExpectLogLine(lines[3], "Narrow failure");
    // The last field is the host's tick count when the line was written. The fake clock has not
    // moved since then.
    EXPECT_EQ(lines[3].substr(lines[3].rfind(' ') + 1), std::to_string(f.host->GetTickCount()));
}

TEST(AppScreenSaverTest, AnUnwritableLogLosesTheLineQuietly)
{
    SaverFixture f(true);
    // A folder with the log's name cannot be opened as a file, so writing fails. The questions
    // still return IDOK, and no box is shown in its place.
    std::filesystem::create_directory(f.folder.Path() + "/ScrError.txt");
    EXPECT_EQ(f.app->MessageBoxWide(u"lost", u"Q", MB_YESNO), IDOK);
    f.app->ShowErrorBoxNarrow("lost too");
    EXPECT_TRUE(f.host->MessageBoxLog().empty());
}

TEST(AppScreenSaverTest, AnUnknownOptionInScreenSaverModeIsLogged)
{
    SaverFixture f(true);
    // The unknown option ends the program through ExitRequested, and its message goes to the log
    // instead of a box.
    EXPECT_THROW(f.app->ParseCommandLine("-screensaver -bogus"), ExitRequested);
    EXPECT_TRUE(f.host->MessageBoxLog().empty());
    const std::vector<std::string> lines = f.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    ExpectLogLine(lines[0], "Invalid command line parameter: -bogus");
}

TEST(AppScreenSaverTest, ADemoThatCannotBeSavedIsLoggedInScreenSaverMode)
{
    SaverFixture f(true);
    // Because "blocker" is a plain file, the folder for run.dmo cannot be created, so the save
    // fails with the message checked below.
    WriteFile(f.folder.Path() + "/blocker", "x");
    const std::string path = f.folder.Path() + "/blocker/run.dmo";
    f.app->mRecordingDemo = true;
    f.app->mDemoFileName = path;
    f.app->SaveDemoFile();
    f.app->mRecordingDemo = false;
    EXPECT_TRUE(f.host->MessageBoxLog().empty());
    const std::vector<std::string> lines = f.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    ExpectLogLine(lines[0], "The demo could not be saved: cannot create the folder of " + path);
}

// ------------------------------------------------------------------ filter

struct FilterOutcome {
    bool consumed = false;
    // Starting at -1 tells a result set to 0 by a consuming filter apart from one left untouched.
    LRESULT result = -1;
};

FilterOutcome Filter(SaverFixture& f, uint32_t message, WPARAM wParam = 0, WindowId window = 0)
{
    FilterOutcome out;
    // A window of 0 stands for the main window. No lParam is passed, so a pointer position can
    // only come from the host.
    out.consumed = f.app->ScreenSaverFilter(0, out.result, window ? window : f.main, message, wParam);
    return out;
}

// A WM_CLOSE for the main window is waiting in the host's queue.
bool ClosePosted(SaverFixture& f)
{
    // The whole queue is drained even after a match, so each call also empties the queue for the
    // next check. Tests call it once first to clear whatever Init and ShowWindow posted.
    bool found = false;
    Message m;
    while (f.host->PeekMessage(m))
        found = found || (m.message == WM_CLOSE && m.window == f.main);
    return found;
}

void MoveTo(SaverFixture& f, int x, int y)
{
    // The filter reads the pointer position from the host's injected input, not from the message.
    f.host->Inject(ScriptedInput::Move(x, y));
}

TEST(AppScreenSaverTest, TheFilterClosesOnInputAndSwallowsSystemCommands)
{
    constexpr uint32_t kActivate = 0x0006;
    constexpr uint32_t kNcActivate = 0x0086;
    struct Case {
        const char* name;
        uint32_t message;
        WPARAM wParam;
        bool consumed;
        bool closes;
    } cases[] = {
        {"key", WM_KEYDOWN, 'A', false, true},
        {"system key", WM_SYSKEYDOWN, VK_MENU, false, true},
        {"left click", WM_LBUTTONDOWN, 0, false, true},
        {"right click", WM_RBUTTONDOWN, 0, false, true},
        {"middle click", WM_MBUTTONDOWN, 0, false, true},
        {"button release", WM_LBUTTONUP, 0, false, false},
        {"key release", WM_KEYUP, 'A', false, false},
        {"close", WM_CLOSE, 0, false, true},
        {"app deactivated", WM_ACTIVATEAPP, 0, false, true},
        {"app activated", WM_ACTIVATEAPP, 1, false, false},
        {"window deactivated", kActivate, 0, false, true},
        {"window activated", kActivate, 1, false, false},
        {"frame deactivated", kNcActivate, 0, false, true},
        {"frame activated", kNcActivate, 1, false, false},
        {"screen save", WM_SYSCOMMAND, SC_SCREENSAVE, true, false},
        {"system close", WM_SYSCOMMAND, SC_CLOSE | 2, true, false},
        {"next window", WM_SYSCOMMAND, 0xF040, true, false},
        {"previous window", WM_SYSCOMMAND, 0xF050, true, false},
        {"minimise", WM_SYSCOMMAND, SC_MINIMIZE, false, false},
        {"monitor power", WM_SYSCOMMAND, SC_MONITORPOWER, false, false},
        {"timer", WM_TIMER, 100, false, false},
    };
    // Each case gets a fresh fixture, so a close from one case cannot carry into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaverFixture f(true);
        ClosePosted(f);
        const FilterOutcome out = Filter(f, c.message, c.wParam);
        EXPECT_EQ(out.consumed, c.consumed);
        if (c.consumed) {
            EXPECT_EQ(out.result, 0);
        }
        EXPECT_EQ(ClosePosted(f), c.closes);
        // Once closing, nothing more is consumed or closed.
        EXPECT_FALSE(Filter(f, WM_SYSCOMMAND, c.closes ? SC_SCREENSAVE : 0).consumed);
    }
}

TEST(AppScreenSaverTest, OnlyTheMainWindowIsClosed)
{
    SaverFixture f(true);
    ClosePosted(f);
    // A key sent to the invisible window is neither consumed nor posts a close. SC_SCREENSAVE is
    // still consumed afterwards, so the filter has not started closing.
    EXPECT_FALSE(Filter(f, WM_KEYDOWN, 'A', f.app->mInvisWindow).consumed);
    EXPECT_FALSE(ClosePosted(f));
    EXPECT_TRUE(Filter(f, WM_SYSCOMMAND, SC_SCREENSAVE).consumed);
}

TEST(AppScreenSaverTest, TheFourthPointerMoveCloses)
{
    SaverFixture f(true);
    MoveTo(f, 10, 10);
    ClosePosted(f);
    // The first message notes where the pointer starts.
    EXPECT_TRUE(Filter(f, WM_MOUSEMOVE).consumed);
    // Repeated positions do not count as moves. Only (11,10), (12,10) and (13,11) move the
    // pointer, so the jump to (30,40) below is the fourth move, and only that one is left
    // unconsumed.
    const int path[][2] = {{11, 10}, {11, 10}, {12, 10}, {12, 10}, {13, 11}};
    for (const auto& p : path) {
        MoveTo(f, p[0], p[1]);
        const FilterOutcome out = Filter(f, WM_MOUSEMOVE);
        EXPECT_TRUE(out.consumed);
        EXPECT_EQ(out.result, 0);
    }
    EXPECT_FALSE(ClosePosted(f));
    MoveTo(f, 30, 40);
    EXPECT_FALSE(Filter(f, WM_MOUSEMOVE).consumed);
    EXPECT_TRUE(ClosePosted(f));
}

TEST(AppScreenSaverTest, InputThatWakesTheMonitorHasOneSecondOfGrace)
{
    SaverFixture g(true);
    MoveTo(g, 10, 10);
    Filter(g, WM_MOUSEMOVE);
    // After the start and three moves, the next move would be the fourth and would close.
    for (int i = 1; i <= 3; ++i) {
        MoveTo(g, 10 + i, 10);
        Filter(g, WM_MOUSEMOVE);
    }
    // The monitor goes off through the window procedure, which notes it.
    g.app->AppWindowProc({g.main, WM_SYSCOMMAND, SC_MONITORPOWER, 2});
    ClosePosted(g);

    g.clock.AdvanceMs(999);
    MoveTo(g, 50, 50);
    // Within 999 ms of the monitor going off, the fourth move, a WM_CLOSE and a deactivation are
    // all let through without posting a close.
    EXPECT_FALSE(Filter(g, WM_MOUSEMOVE).consumed);
    Filter(g, WM_CLOSE);
    Filter(g, WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(ClosePosted(g));

    // At exactly 1000 ms the grace is over, and the same WM_CLOSE now closes.
    g.clock.AdvanceMs(1);
    Filter(g, WM_CLOSE);
    EXPECT_TRUE(ClosePosted(g));

    // A key is no waking input: it closes at once.
    SaverFixture k(true);
    k.app->AppWindowProc({k.main, WM_SYSCOMMAND, SC_MONITORPOWER, 2});
    ClosePosted(k);
    Filter(k, WM_KEYDOWN, 'A');
    EXPECT_TRUE(ClosePosted(k));
}

TEST(AppScreenSaverTest, AKeyEndsAScreenSaverRun)
{
    SaverFixture f(true);
    const double start = f.NowMs();
    f.host->Script(AtTick(static_cast<uint64_t>(start) + 500), ScriptedInput::KeyDown('A'));
    // Shutting down at 5 s only bounds the run; the key at 500 ms is expected to end it well
    // before 1000 ms.
    f.app->onUpdate = [&] {
        if (f.NowMs() > start + 5000)
            f.app->Shutdown();
    };
    f.app->Start();
    EXPECT_GT(f.app->GetUpdateCount(), 10);
    EXPECT_LT(f.NowMs(), start + 1000);
    EXPECT_TRUE(f.app->IsShutDown());
}

// --------------------------------------------------------------- idle pause

class IdleFixture : public SaverFixture {
public:
    // The idle pause only applies outside screen-saver mode. Input is taken to have happened at
    // start, so idle time counts from here.
    explicit IdleFixture(uint32_t timeoutSeconds, bool active = true) : SaverFixture(false)
    {
        ScreenSaverInfo info;
        info.active = active;
        info.timeoutSeconds = timeoutSeconds;
        host->SetScreenSaverInfo(info);
        start = host->GetTickCount();
        app->mLastInputTick = start;
    }
    // The clock is not moved: the check is given the absolute tick start + ms.
    bool CheckAt(uint32_t ms)
    {
        app->ScreenSaverIdleCheck(start + ms);
        return app->IsIdlePaused();
    }
    uint32_t start = 0;
};

TEST(AppScreenSaverTest, AWindowedRunPausesTwoSecondsBeforeTheSaverAndResumesOnInput)
{
    IdleFixture f(60);
    EXPECT_FALSE(f.CheckAt(1000));
    EXPECT_FALSE(f.CheckAt(58000));
    // With a 60 s timeout the limit is 60000 - 2000 = 58000 ms of idle time. 58000 is not over it,
    // and 58001 is.
    EXPECT_TRUE(f.CheckAt(58001));
    // Updates and drawing stop.
    EXPECT_FALSE(f.app->TryUpdateFrames());
    f.app->mForceDraw = true;
    f.clock.AdvanceMs(100000);
    // While paused, neither a forced draw nor 100 s of clock time draws anything or ends the
    // pause.
    EXPECT_FALSE(f.app->DrawDirtyStuff());
    EXPECT_TRUE(f.app->IsIdlePaused());

    f.app->mLastInputTick = f.start + 100500;
    // Input at 100500 leaves 500 ms of idle time at 101000, which is under the limit, so the pause
    // ends and the next update runs.
    EXPECT_FALSE(f.CheckAt(101000));
    const int before = f.app->GetUpdateCount();
    EXPECT_TRUE(f.app->TryUpdateFrames());
    EXPECT_EQ(f.app->GetUpdateCount(), before + 1);
}

TEST(AppScreenSaverTest, TheRunningSaverAndTheSystemsInputTimeAreHeeded)
{
    IdleFixture f(60);
    ASSERT_TRUE(f.CheckAt(70000));
    // Input while the system saver shows does not resume.
    ScreenSaverInfo info{true, 60, true, std::nullopt};
    f.host->SetScreenSaverInfo(info);
    // Input while the system saver is running does not count, so 71500 is still paused.
    f.app->mLastInputTick = f.start + 71000;
    EXPECT_TRUE(f.CheckAt(71500));
    // Input to another program, reported by the system, resumes.
    info.running = false;
    info.lastInputTick = f.start + 80000;
    f.host->SetScreenSaverInfo(info);
    EXPECT_FALSE(f.CheckAt(80200));
    // Input time reported by the system is taken over as the last input, so idle time restarts
    // from 80000.
    EXPECT_EQ(f.app->mLastInputTick, f.start + 80000);
    // A reported time in the future counts as now.
    info.lastInputTick = f.start + 99000;
    f.host->SetScreenSaverInfo(info);
    EXPECT_FALSE(f.CheckAt(81000));
    // The reported 99000 lies after the check at 81000, so the check's own time, 81000, is used.
    EXPECT_EQ(f.app->mLastInputTick, f.start + 81000);
}

TEST(AppScreenSaverTest, TheIdlePauseNeedsAnActiveSaverAndAWindow)
{
    {
        IdleFixture f(60, false);
        EXPECT_FALSE(f.CheckAt(600000));
    }
    {
        // Switched off later: the next system query (every 10 s) ends the pause.
        IdleFixture f(60);
        ASSERT_TRUE(f.CheckAt(70000));
        f.host->SetScreenSaverInfo({false, 60, false, std::nullopt});
        // The check at 75000 still uses the saver state read earlier, and the pause ends only when
        // the state is read again at 80000.
        EXPECT_TRUE(f.CheckAt(75000));
        EXPECT_FALSE(f.CheckAt(80000));
    }
    {
        IdleFixture f(60);
        // A full-screen run never pauses, even after 600 s without input.
        f.app->mIsWindowed = false;
        EXPECT_FALSE(f.CheckAt(600000));
    }
    {
        IdleFixture f(60);
        f.app->mScreenSaverMode = true;
        EXPECT_FALSE(f.CheckAt(600000));
    }
    // Short timeouts give a limit of one second.
    for (uint32_t timeout : {0u, 2u, 3u}) {
        SCOPED_TRACE(timeout);
        // Each of these timeouts minus 2 s comes to 1 s or less (3 s gives exactly 1000 ms), so
        // the limit is 1000 ms: 1000 is not over it and 1001 is.
        IdleFixture f(timeout);
        EXPECT_FALSE(f.CheckAt(1000));
        EXPECT_TRUE(f.CheckAt(1001));
    }
}

TEST(AppScreenSaverTest, TheLoopSleepsThroughThePauseAndResumesOnAKey)
{
    // Only sleeping moves the fake clock: a loop spinning while paused
    // would never reach the key.
    HeadlessAppFixture f;
    f.app->mStartLoadingAtStart = false;
    f.app->mLoadingHandled = true;
    f.app->Init();
    // A 5 s timeout minus 2 s gives the 3 s limit.
    f.host->SetScreenSaverInfo({true, 5, false, std::nullopt});  // limit: 3 s
    const double start = f.NowMs();
    f.host->Script(AtTick(static_cast<uint64_t>(start) + 8000), ScriptedInput::KeyDown('A'));
    std::vector<double> updates;
    f.app->onUpdate = [&] {
        updates.push_back(f.NowMs() - start);
        if (f.NowMs() >= start + 10500)
            f.app->Shutdown();
    };
    f.app->Start();
    // Counts the updates whose times fall in [from, to).
    auto countBetween = [&](double from, double to) {
        int n = 0;
        for (double t : updates)
            n += t >= from && t < to;
        return n;
    };
    // Idle from the first check on: paused once a check (one a second)
    // finds more than 3 s without input, still until the key, running again
    // at the first check after it.
    EXPECT_GT(countBetween(0, 3000), 250);
    // From 4100 on, the once-a-second check has found more than 3 s without input, and no update
    // runs until the key at 8000.
    EXPECT_EQ(countBetween(4100, 8000), 0);
    // Updates run again once a check after the key finds recent input.
    EXPECT_GT(countBetween(8200, 10500), 200);
}

}  // namespace
