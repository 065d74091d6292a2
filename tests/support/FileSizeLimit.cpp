/*
 * Forks; the child sets both the soft and the hard RLIMIT_FSIZE to limit and leaves with body's
 * result through _exit, which skips exit handlers copied from the parent. The parent waits and
 * returns the raw status, or -1 if fork or waitpid fails.
 */
#include "tests/support/FileSizeLimit.h"

#include <cerrno>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VornTest {

int RunUnderFileSizeLimit(long limit, const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const rlimit fileSize{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        // Exit code 126 marks a child that could not set the limit.
        if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            _exit(126);
        _exit(body());
    }
    int status = 0;
    // Waits cut short by a signal are retried.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

}  // namespace VornTest
