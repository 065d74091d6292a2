// How long one memcpy of a whole 1024x768 frame (4 bytes a pixel, 3 MiB)
// takes on this machine, in the copying thread's CPU time: the unit in which
// scripts/cpu-usage gives a frame's cost, so that figures taken on different
// machines compare. Two kinds, which differ by 2-3x:
//
//   cold: frames the cache does not hold. Each copy takes the next pair of
//         frames from a pool of 256 MiB, far more than a core's share of any
//         last-level cache, so the source comes from memory and the
//         destination is not in the cache either. This is how the game meets
//         its frames: each frame it touches several whole frames of 3 MiB
//         (a whole-screen backdrop, the draw surface, the primary, the
//         presenter's staging copy, the window's shared image), and between
//         two touches of one of them the others pass through the cache.
//   warm: the same two frames copied again and again, so both stay in the
//         cache (as bench_frame's memcpy row copies).
//
// Each figure is the median of many copies, after copies that warm up the
// clock and the code. The frames are written once first (no page is first
// touched in a timed copy) and locked in memory where the system allows;
// the thread stays on the core it started on.
//
//   build/release/tools/framecopy         both figures, in words
//   build/release/tools/framecopy --us    "<cold> <warm>" in microseconds
#include <sched.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kFrameBytes = std::size_t{1024} * 768 * 4;
constexpr std::size_t kPoolBytes = std::size_t{256} << 20;
constexpr int kCopies = 1001;
constexpr int kWarmUp = 50;

using Frame = std::vector<std::uint32_t>;

double ThreadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// One timed copy; the barrier keeps the compiler from dropping a copy
// nobody reads.
double TimedCopy(Frame& to, const Frame& from)
{
    const double start = ThreadCpuUs();
    std::memcpy(to.data(), from.data(), kFrameBytes);
    asm volatile("" : : "r"(to.data()) : "memory");
    return ThreadCpuUs() - start;
}

double Median(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

// Frames written with a pattern and locked where allowed; says whether all
// of them could be locked.
bool MakeFrames(std::vector<Frame>& frames, std::size_t count)
{
    bool locked = true;
    frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Frame& frame = frames.emplace_back(kFrameBytes / 4, 0xFF204060u + static_cast<std::uint32_t>(i));
        locked = mlock(frame.data(), kFrameBytes) == 0 && locked;
    }
    return locked;
}

// Source and destination are a pair of their own each time, so a frame
// comes round again only after the whole pool has passed.
double ColdCopy(std::vector<Frame>& pool)
{
    const std::size_t pairs = pool.size() / 2;
    std::vector<double> times;
    for (int i = -kWarmUp; i < kCopies; ++i) {
        const std::size_t pair = static_cast<std::size_t>(i + kWarmUp) % pairs;
        const double us = TimedCopy(pool[2 * pair + 1], pool[2 * pair]);
        if (i >= 0)
            times.push_back(us);
    }
    return Median(times);
}

double WarmCopy(std::vector<Frame>& two)
{
    std::vector<double> times;
    for (int i = -kWarmUp; i < kCopies; ++i) {
        const double us = TimedCopy(two[1], two[0]);
        if (i >= 0)
            times.push_back(us);
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool terse = argc == 2 && std::strcmp(argv[1], "--us") == 0;
    if (argc > 1 && !terse) {
        std::fprintf(stderr, "usage: framecopy [--us]\n");
        return 2;
    }
    if (const int cpu = sched_getcpu(); cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }

    std::vector<Frame> pool;
    std::vector<Frame> two;
    bool locked = MakeFrames(pool, kPoolBytes / kFrameBytes / 2 * 2);
    locked = MakeFrames(two, 2) && locked;
    const double cold = ColdCopy(pool);
    const double warm = WarmCopy(two);

    if (terse) {
        std::printf("%.1f %.1f\n", cold, warm);
        return 0;
    }
    std::printf("One 1024x768x4 frame (3 MiB) copied with memcpy, in the thread's CPU time,\n"
                "the median of %d copies%s:\n",
                kCopies, locked ? "" : " (the frames could not be locked in memory)");
    char coldLabel[96];
    std::snprintf(coldLabel, sizeof coldLabel, "cold, frames the cache does not hold (pairs from a pool of %zu MiB):",
                  kPoolBytes >> 20);
    std::printf("  %-70s %6.1f us\n", coldLabel, cold);
    std::printf("  %-70s %6.1f us\n", "warm, two frames that stay in the cache:", warm);
    return 0;
}
