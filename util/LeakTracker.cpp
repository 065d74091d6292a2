/*
 * Keeps a lock-guarded map from each block address to its size and source position, filled by
 * AddBlock and emptied by RemoveBlock, and writes whatever is left to a text file and to stderr.
 * Every member takes the re-entrant lock, so WriteReport may be called from inside another locked
 * call on the same thread. Once the destructor has run, mActive is false and AddBlock records
 * nothing more.
 */
#include "util/LeakTracker.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "util/StringUtils.h"
#include "platform/Files.h"

namespace Vorn {

namespace {

// The debug output: stderr stands in for the debugger.
void DebugOutput(const std::string& text) {
    std::fputs(text.c_str(), stderr);
}

}  // namespace

LeakTracker& LeakTracker::Instance() {
    static LeakTracker tracker;
    return tracker;
}

LeakTracker::~LeakTracker() {
    // The report must come before the table is cleared, or it would list nothing.
    if (mReportAtExit) WriteReport();
    ScopedSectionLock hold(mLock);
    mActive = false;
    mBlocks.clear();
}

void LeakTracker::AddBlock(const void* address, size_t size, std::string_view file, int line) {
    ScopedSectionLock hold(mLock);
    if (mActive) mBlocks[address] = Block{size, std::string(file), line};
}

void LeakTracker::RemoveBlock(const void* address) {
    ScopedSectionLock hold(mLock);
    mBlocks.erase(address);
}

size_t LeakTracker::BlockCount() {
    ScopedSectionLock hold(mLock);
    return mBlocks.size();
}

void LeakTracker::WriteReport() {
    ScopedSectionLock hold(mLock);
    if (!mActive) return;
    FILE* file = Plat::OpenFile("mem_leaks.txt", "w");
    if (!file) return;

    // asctime_r ends its text with a newline, so the header is followed by an empty line.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64] = "";
    asctime_r(&local, stamp);
    const std::string header = FormatString("Memory Leak Report for %s\n", stamp);
    std::fputs(header.c_str(), file);
    DebugOutput("\n" + header);

    // 64-bit sum: a table of large blocks must not overflow it.
    uint64_t total = 0;
    for (const auto& [address, block] : mBlocks) {
        const std::string line = FormatString("%s(%d) : Leak %zu byte%s\n", block.file.c_str(),
                                              block.line, block.size, block.size > 1 ? "s" : "");
        std::fputs(line.c_str(), file);
        DebugOutput(line);
        total += block.size;
    }
    std::fputs((std::string(59, '-') + "\n").c_str(), file);
    // The KB figure is truncated: 3000 bytes shows as 2KB.
    const std::string summary =
        FormatString("Total Unfreed: %llu bytes (%lluKB)\n\n", static_cast<unsigned long long>(total),
                     static_cast<unsigned long long>(total / 1024));
    std::fputs(summary.c_str(), file);
    DebugOutput(summary);
    std::fclose(file);
}

void WriteLeakReport() { LeakTracker::Instance().WriteReport(); }

}  // namespace Vorn
