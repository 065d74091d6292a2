// The game program itself on SDL's dummy video driver: it starts, loads its
// resource group on the loading thread while its loop runs, and a
// termination request closes it the normal way, writing its settings.
// Started from its build folder it finds the data built beside it; without
// any data it says why on standard error and exits with a failure status.
// Skipped when the program has not been built.
#include "platform/Settings.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <regex>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(VORN_BINARY_DIR) + "/tessmere";
const std::string kData = std::string(VORN_BINARY_DIR) + "/data-out";
// The log line of a group whose every resource loaded.
const std::regex kGroupLoaded("Resource group Menu: ([0-9]+) of \\1 loaded");

int Dword(Vorn::Plat::Settings& s, const char* name)
{
    Vorn::Plat::RegType type = 0;
    std::vector<uint8_t> data;
    if (!s.QueryValue("SOFTWARE\\Orlavent\\Tessmere", name, type, data) || data.size() != 4)
        return -1000;
    return static_cast<int>(data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24);
}

// The program in a home of its own on SDL's dummy drivers, its standard
// error in a file.
class ProgramRun {
public:
    ProgramRun()
    {
        fs::create_directories(home.Sub("run"));
        setenv("XDG_RUNTIME_DIR", home.Sub("run").c_str(), 1);
    }
    ~ProgramRun()
    {
        if (mCopy.joinable())
            mCopy.join();
    }

    // fileSizeLimit (bytes, 0 none): the program's files cannot grow past it
    // (ulimit -f), SIGXFSZ at its default action; its standard error then
    // reaches the file through a pipe, which the limit does not touch.
    bool Start(const std::string& program, std::vector<std::string> args = {}, long fileSizeLimit = 0)
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        int pipeEnds[2] = {-1, -1};
        if (fileSizeLimit > 0 && pipe(pipeEnds) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
            posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
            posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
            sigset_t defaults;
            sigemptyset(&defaults);
            sigaddset(&defaults, SIGXFSZ);
            posix_spawnattr_setsigdefault(&attributes, &defaults);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, Output().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // The child takes the limit from this process: lowered for the spawn only.
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        struct sigaction signalBefore {};
        if (pipeEnds[0] >= 0) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, &signalBefore);
            const rlimit limited{static_cast<rlim_t>(fileSizeLimit), before.rlim_max};
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        const int spawned = posix_spawn(&mPid, program.c_str(), &actions, &attributes, argv.data(), environ);
        if (pipeEnds[0] >= 0) {
            setrlimit(RLIMIT_FSIZE, &before);
            sigaction(SIGXFSZ, &signalBefore, nullptr);
            close(pipeEnds[1]);
            mCopy = std::thread([fd = pipeEnds[0], path = Output()] {
                const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
                char buffer[4096];
                ssize_t got;
                while ((got = read(fd, buffer, sizeof buffer)) > 0)
                    if (out >= 0 && write(out, buffer, static_cast<size_t>(got)) != got)
                        break;
                close(fd);
                if (out >= 0)
                    close(out);
            });
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        return spawned == 0;
    }

    // Polls until done() holds or the program has ended; false on timeout.
    bool WaitFor(const std::function<bool()>& done, int seconds)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < limit) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Its wait status once it has ended; a program still running after the
    // timeout is killed and reads as ended by that signal.
    int Finish(int seconds)
    {
        int status = 0;
        const bool ended = WaitFor([&] { return waitpid(mPid, &status, WNOHANG) == mPid; }, seconds);
        if (!ended) {
            kill(mPid, SIGKILL);
            waitpid(mPid, &status, 0);
        }
        if (mCopy.joinable())
            mCopy.join();
        return status;
    }

    void Terminate(int signal = SIGTERM) const { kill(mPid, signal); }
    std::string Output() const { return home.Sub("stderr.txt"); }
    std::string Log() const { return fs::exists(Output()) ? VornTest::ReadFile(Output()) : std::string(); }

    VornTest::TempHome home;

private:
    pid_t mPid = 0;
    std::thread mCopy;  // standard error from the pipe to the file
};

bool Built()
{
    return fs::exists(kProgram) && fs::exists(kData + "/main.pak");
}

TEST(AppProgramTest, StartsOnTheDummyDriverAndClosesCleanly)
{
    if (!Built())
        GTEST_SKIP() << "the program or its data is not built";
    ProgramRun run;
    const std::string settingsFile = Vorn::Plat::Settings::DefaultPath("Orlavent", "Ostrandel");
    // It runs in the built data folder, as ./play starts it.
    ASSERT_TRUE(run.Start(kProgram, {"-changedir=" + kData}));

    // Running once it has marked the settings "in progress" and its main
    // loop has seen the group loaded.
    bool running = false;
    bool groupLoaded = false;
    run.WaitFor(
        [&] {
            if (fs::exists(settingsFile)) {
                Vorn::Plat::Settings s(settingsFile);
                running = Dword(s, "InProgress") == 1;
            }
            groupLoaded = std::regex_search(run.Log(), kGroupLoaded);
            return running && groupLoaded;
        },
        20);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Terminate();
    const int status = run.Finish(20);
    ASSERT_TRUE(running);
    EXPECT_TRUE(groupLoaded) << run.Log();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    Vorn::Plat::Settings s(settingsFile);
    EXPECT_EQ(Dword(s, "InProgress"), 0);  // a clean exit
    EXPECT_EQ(Dword(s, "MusicVolume"), 80);  // the game's default volume
}

// A hang-up (the terminal went away) or Ctrl+C ends the run as a confirmed
// close does: a clean exit with the settings written, never a kill.
TEST(AppProgramTest, AHangUpOrAnInterruptEndsTheRunCleanly)
{
    if (!Built())
        GTEST_SKIP() << "the program or its data is not built";
    for (int signal : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        ProgramRun run;
        const std::string settingsFile = Vorn::Plat::Settings::DefaultPath("Orlavent", "Ostrandel");
        ASSERT_TRUE(run.Start(kProgram, {"-changedir=" + kData}));
        const bool running = run.WaitFor([&] { return std::regex_search(run.Log(), kGroupLoaded); }, 30);
        run.Terminate(signal);
        const int status = run.Finish(20);
        ASSERT_TRUE(running) << run.Log();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        Vorn::Plat::Settings s(settingsFile);
        EXPECT_EQ(Dword(s, "InProgress"), 0);
    }
}

// Under a file size limit (ulimit -f) smaller than the settings file: every
// settings write fails as on a full disk, is said in the log, and leaves no
// temporary file; the run goes on and ends cleanly.
TEST(AppProgramTest, UnderAFileSizeLimitWritesFailAndTheRunGoesOn)
{
    if (!Built())
        GTEST_SKIP() << "the program or its data is not built";
    ProgramRun run;
    ASSERT_TRUE(run.Start(kProgram, {"-changedir=" + kData}, 100));
    const bool running = run.WaitFor([&] { return std::regex_search(run.Log(), kGroupLoaded); }, 30);
    run.Terminate();
    const int status = run.Finish(20);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(running) << run.Log();
    EXPECT_TRUE(std::regex_search(run.Log(), std::regex("Settings: [^\n]*settings\\.ini[^\n]*" +
                                                        std::string(std::strerror(EFBIG)))))
        << run.Log();
    const fs::path folder = fs::path(Vorn::Plat::Settings::DefaultPath("Orlavent", "Ostrandel")).parent_path();
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        }
    }
}

// As a developer starts it after building by hand: no folder given.
TEST(AppProgramTest, StartedFromItsBuildFolderItFindsTheBuiltDataAndReachesTheMainMenu)
{
    if (!Built())
        GTEST_SKIP() << "the program or its data is not built";
    ProgramRun run;
    ASSERT_TRUE(run.Start(kProgram));
    const bool reached = run.WaitFor([&] { return std::regex_search(run.Log(), kGroupLoaded); }, 30);
    run.Terminate();
    const int status = run.Finish(20);
    EXPECT_TRUE(reached) << run.Log();
    EXPECT_EQ(run.Log().find("Error: "), std::string::npos) << run.Log();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The same program in a folder without data: with no screen to show the
// error box, standard error says what is missing, and the status says the
// run failed.
TEST(AppProgramTest, WithoutItsDataItNamesTheMissingFileOnStandardErrorAndExitsWithAFailure)
{
    if (!Built())
        GTEST_SKIP() << "the program or its data is not built";
    ProgramRun run;
    const std::string alone = run.home.Sub("bin/tessmere");
    fs::create_directories(run.home.Sub("bin"));
    std::error_code linked;
    fs::create_hard_link(kProgram, alone, linked);
    if (linked)
        fs::copy_file(kProgram, alone);
    ASSERT_TRUE(run.Start(alone));
    const int status = run.Finish(60);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                   << "\n" << run.Log();
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::regex_search(run.Log(), std::regex("Error: [^\n]*data/[^\n]*(cannot be read|not found)")))
        << run.Log();
}

}  // namespace
