/*
 * Records timing events into a buffer while running and turns them into per-name totals at Stop.
 * Start clears everything and takes the start count, and BeginSection and EndSection only append.
 * Stop folds the buffer and converts ticks to milliseconds with CpuTicksPerSecond. Report reads
 * only the converted values, so its numbers mean something only after Stop.
 */
#include "util/SectionProfiler.h"

#include "util/IntervalTimer.h"
#include "util/StringUtils.h"
#include "platform/Clock.h"

namespace Vorn {

SectionProfiler& SectionProfiler::Instance() {
    static SectionProfiler profiler;
    return profiler;
}

void SectionProfiler::Start() {
    mSections.clear();
    mEvents.clear();
    mOverheadTicks = 0;
    mTotalMs = 0;
    mRunning = true;
    mStartCount = Plat::GetClock().TimeStampCounter();
}

void SectionProfiler::BeginSection(std::string_view name) {
    if (mRunning) mEvents.push_back({std::string(name), Plat::GetClock().TimeStampCounter(), true});
}

void SectionProfiler::EndSection(std::string_view name) {
    if (mRunning) mEvents.push_back({std::string(name), Plat::GetClock().TimeStampCounter(), false});
}

void SectionProfiler::Fold() {
    Plat::Clock& clock = Plat::GetClock();
    const uint64_t foldStart = clock.TimeStampCounter();
    for (const Event& e : mEvents) {
        if (e.begin) {
            Section& s = mSections[e.name];
            ++s.calls;
            // Only the outermost begin of a name sets its start; nested begins of the same name
            // add calls but no time. For example, begin A at 100, begin A at 150, end A at 180 and
            // end A at 300 give 2 calls and a span of 200.
            if (s.depth++ == 0) s.startCount = e.count;
            continue;
        }
        auto it = mSections.find(e.name);
        // An end without its begin has nothing to close.
        if (it == mSections.end() || it->second.depth == 0) continue;
        Section& s = it->second;
        if (--s.depth == 0) {
            // A counter that reads lower at the end than at the start gives a span of 0, not a
            // wrapped value. A section still open at Stop has no time added for that open span.
            const uint64_t span = e.count > s.startCount ? e.count - s.startCount : 0;
            s.totalTicks += span;
            if (span > s.longestTicks) s.longestTicks = span;
        }
    }
    mEvents.clear();
    const uint64_t foldEnd = clock.TimeStampCounter();
    // The time folding took is kept so that Stop can take it off the total span.
    if (foldEnd > foldStart) mOverheadTicks += foldEnd - foldStart;
}

void SectionProfiler::Stop() {
    // Fold before taking the stop count, so that the folding time that is
    // taken off lies inside the measured span.
    Fold();
    const uint64_t stopCount = Plat::GetClock().TimeStampCounter();
    mRunning = false;

    const double msPerTick = 1000.0 / static_cast<double>(CpuTicksPerSecond());
    const uint64_t spent = stopCount > mStartCount ? stopCount - mStartCount : 0;
    const uint64_t measured = spent > mOverheadTicks ? spent - mOverheadTicks : 0;
    // At 3,000,000,000 ticks per second msPerTick is 1/3,000,000, so 3,000,000 measured ticks give
    // 1 ms.
    mTotalMs = static_cast<double>(measured) * msPerTick;
    for (auto& [name, s] : mSections) {
        s.totalMs = static_cast<double>(s.totalTicks) * msPerTick;
        s.longestMs = static_cast<double>(s.longestTicks) * msPerTick;
    }
}

std::string SectionProfiler::Report() const {
    std::string text = FormatString("Total Time: %.2f\n", mTotalMs);
    for (const auto& [name, s] : mSections) {
        const double share = mTotalMs > 0 ? s.totalMs / mTotalMs * 100.0 : 0.0;
        const double average = s.calls > 0 ? s.totalMs / s.calls : 0.0;
        // The doubled percent prints one '%' before the share, e.g. "%12.50 time".
        text += FormatString("%s (%d calls, %%%.2f time): %.2f (%.2f avg, %.2f longest)\n",
                             name.c_str(), s.calls, share, s.totalMs, average, s.longestMs);
    }
    return text;
}

}  // namespace Vorn
