/*
 * Frees a test stuck opening a FIFO for reading: the constructor starts a thread running Watch,
 * which every 10 ms, once the delay has passed, opens the write end without blocking until Stop
 * sets mDone and joins; the destructor calls Stop.
 */
#include "tests/support/FifoRelease.h"

#include <fcntl.h>
#include <unistd.h>

namespace VornTest {

// mThread is declared after mPath and both flags, so they are built before the thread reads them.
FifoRelease::FifoRelease(std::string path, std::chrono::milliseconds after)
    : mPath(std::move(path)), mThread([this, after] { Watch(after); }) {}

FifoRelease::~FifoRelease() {
    Stop();
}

bool FifoRelease::Stop() {
    mDone = true;
    if (mThread.joinable())
        mThread.join();
    return mReleased;
}

void FifoRelease::Watch(std::chrono::milliseconds after) {
    const auto start = std::chrono::steady_clock::now();
    while (!mDone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (std::chrono::steady_clock::now() - start < after)
            continue;
        // A non-blocking write open of a FIFO fails while no reader has it open, so this retries
        // every pass; one success records a release.
        const int fd = open(mPath.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            mReleased = true;
            close(fd);
        }
    }
}

}  // namespace VornTest
