// Termination signals in a child process with the handlers installed: the
// first one is only noted for the main thread to take, whichever of the
// three it is and whichever thread it reaches; the second ends the process
// at once by its own signal.
#include "platform/HostSignals.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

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

}  // namespace
