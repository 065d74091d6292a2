#pragma once
// A section profiler: begin and end events stamped with the time-stamp
// counter are buffered while it runs and folded into per-section totals
// when it stops.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Vorn {

class SectionProfiler {
public:
    // The process-wide profiler (the developer key's).
    static SectionProfiler& Instance();

    // Clears the table and the pending events and starts.
    void Start();
    bool IsRunning() const { return mRunning; }
    // Folds the pending events and converts everything to milliseconds.
    void Stop();
    // "Total Time: ..." and one line per section, in name order.
    std::string Report() const;

    // Record one event; ignored while not running.
    void BeginSection(std::string_view name);
    void EndSection(std::string_view name);

private:
    struct Event {
        std::string name;
        uint64_t count;
        bool begin;
    };
    struct Section {
        int calls = 0;
        int depth = 0;
        uint64_t startCount = 0;
        uint64_t totalTicks = 0;
        double totalMs = 0;
        uint64_t longestTicks = 0;
        double longestMs = 0;
    };

    void Fold();

    bool mRunning = false;
    std::vector<Event> mEvents;
    std::map<std::string, Section> mSections;
    uint64_t mStartCount = 0;
    uint64_t mOverheadTicks = 0;
    double mTotalMs = 0;
};

}  // namespace Vorn
