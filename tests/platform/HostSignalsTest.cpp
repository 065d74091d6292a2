// Termination signals in a child process with the handlers installed: the
// first one is only noted for the main thread to take, whichever of the
// three it is and whichever thread it reaches; the second ends the process
// at once by its own signal. And writes past the file size limit, which
// fail as on a full disk instead of ending the process.
#include "platform/HostSignals.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Files.h"
#include "platform/Settings.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"

namespace {

using namespace Vorn::Plat;

// The child's exit code says which step went wrong; ended by the signal
// when the second one did its work. It writes one byte into the pipe once
// the first signal has been taken.
int RunChild(int first, int second, bool firstFromAnotherThread, bool& survivedFirst)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        InstallStopSignalHandlers();
        if (firstFromAnotherThread) {
            pthread_t thread;
            pthread_create(
                &thread, nullptr,
                [](void* sig) -> void* {
                    raise(*static_cast<int*>(sig));
                    return nullptr;
                },
                &first);
            pthread_join(thread, nullptr);
        } else {
            raise(first);
        }
        if (TakeStopRequest() != first)
            _exit(10);
        if (TakeStopRequest() != 0)
            _exit(11);
        const char took = 'T';
        if (write(pipeEnds[1], &took, 1) != 1)
            _exit(13);
        raise(second);
        _exit(12);  // still alive after the second
    }
    close(pipeEnds[1]);
    char took = 0;
    survivedFirst = read(pipeEnds[0], &took, 1) == 1 && took == 'T';
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(HostSignalsTest, TheFirstSignalIsNotedAndTheSecondEndsTheProcessAtOnce)
{
    struct Case {
        int first;
        int second;
        bool otherThread;
    };
    for (const Case& c : {Case{SIGTERM, SIGTERM, false}, Case{SIGINT, SIGTERM, true}, Case{SIGHUP, SIGINT, false},
                          Case{SIGTERM, SIGHUP, true}}) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        bool survivedFirst = false;
        const int status = RunChild(c.first, c.second, c.otherThread, survivedFirst);
        EXPECT_TRUE(survivedFirst);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        EXPECT_EQ(WTERMSIG(status), c.second);
    }
}

// Whether any temporary file of a write is left in the folder.
bool TemporaryLeft(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp") != std::string::npos)
            return true;
    return false;
}

// The program's entry ignores SIGXFSZ: a write that reaches the limit then
// fails with EFBIG, the writer says so, removes its temporary file and keeps
// the old file; the process goes on. The child's exit code names the step
// that went wrong.
TEST(HostSignalsTest, AWritePastTheFileSizeLimitFailsAsOnAFullDisk)
{
    VornTest::TempHome home;
    const std::string folder = home.Sub("files");
    const std::string data = folder + "/data.dat";
    const std::string settingsPath = folder + "/settings.ini";
    VornTest::WriteFile(data, "old");
    {
        Settings settings(settingsPath);
        ASSERT_TRUE(settings.SetValue("SOFTWARE\\Test", "Small", REG_SZ, "x", 1));
    }
    const std::string settingsBefore = VornTest::ReadFile(settingsPath);
    const std::string tooLarge = std::strerror(EFBIG);
    const std::string big(4096, 'b');

    const int status = VornTest::RunUnderFileSizeLimit(1000, [&] {
        IgnoreFileSizeSignal();
        const std::string error = WriteFileAtomically(data, big);
        if (error.find(tooLarge) == std::string::npos)
            return 1;
        if (VornTest::ReadFile(data) != "old" || TemporaryLeft(folder))
            return 2;
        Settings settings(settingsPath);
        if (settings.SetValue("SOFTWARE\\Test", "Big", REG_SZ, big.data(), big.size()))
            return 3;
        if (settings.Error().find(tooLarge) == std::string::npos)
            return 4;
        if (VornTest::ReadFile(settingsPath) != settingsBefore || TemporaryLeft(folder))
            return 5;
        // Below the limit a write still works.
        return WriteFileAtomically(data, "new").empty() && VornTest::ReadFile(data) == "new" ? 0 : 6;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
