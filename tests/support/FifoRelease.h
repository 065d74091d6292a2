#pragma once
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace VornTest {

// While it lives, a reader left waiting on the FIFO at path (no writer ever
// comes) is let go once the given time has passed, by opening the other
// end, so that the test fails instead of hanging.
class FifoRelease {
public:
    FifoRelease(std::string path, std::chrono::milliseconds after);
    ~FifoRelease();
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

    // Ends the watch; whether a reader had to be let go.
    bool Stop();

private:
    void Watch(std::chrono::milliseconds after);

    std::string mPath;
    std::atomic<bool> mDone{false};
    std::atomic<bool> mReleased{false};
    std::thread mThread;
};

}  // namespace VornTest
