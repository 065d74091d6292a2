#pragma once
// A table of live memory blocks by address, written out as "mem_leaks.txt".
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "util/LockSection.h"

namespace Vorn {

class LeakTracker {
public:
    // The process-wide tracker; at exit it writes its report first when
    // asked to, then goes inactive.
    static LeakTracker& Instance();

    LeakTracker() = default;
    ~LeakTracker();
    LeakTracker(const LeakTracker&) = delete;
    LeakTracker& operator=(const LeakTracker&) = delete;

    void AddBlock(const void* address, size_t size, std::string_view file, int line);
    void RemoveBlock(const void* address);
    size_t BlockCount();

    bool IsActive() const { return mActive; }
    void SetReportAtExit(bool report) { mReportAtExit = report; }

    // Writes "mem_leaks.txt" in the working folder (and each line to the
    // debug output); nothing when inactive or when the file cannot be made.
    void WriteReport();

private:
    struct Block {
        size_t size;
        std::string file;
        int line;
    };

    std::map<const void*, Block> mBlocks;
    LockSection mLock;
    bool mActive = true;
    bool mReportAtExit = false;
};

// The process-wide tracker's report.
void WriteLeakReport();

}  // namespace Vorn
