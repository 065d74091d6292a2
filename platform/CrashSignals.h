#pragma once
// The process's crash catcher: handlers for the fault signals (segmentation
// fault, bus error, illegal instruction, floating-point error, abort, trap)
// on an alternate stack in every thread, and the terminate handler that
// unhandled C++ exceptions reach.
//
// A crashed process only does what is safe at that point: it writes a raw
// report (signal, registers, return addresses, the file-backed mappings)
// with write(2), lets the sink add what it owes (the application's part),
// then starts the reporter program on the raw report, waits for it, and
// ends with the original signal, so that its exit status stays truthful.
// A second crash on another thread waits for the first; a crash inside the
// handler writes a minimal "crash.txt" and ends the process at once.
//
// Raw report: records "<name> <length>\n<bytes>\n", in this order: "signal",
// "code", "fault", "thread", "pid", "folder" (the report folder), "cpp" (the type of an unhandled C++
// exception), "cppwhat" (its what(), for a standard exception), "registers", "frame"s, "module"s, the
// sink's records, "end".
#include "platform/StackWalker.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Vorn::Plat {

// Appends records to the raw report. Safe in a signal handler.
class CrashRecordWriter {
public:
    explicit CrashRecordWriter(int fd) : mFd(fd) {}
    void Bytes(const char* name, const void* data, size_t length);
    void Text(const char* name, std::string_view text) { Bytes(name, text.data(), text.size()); }
    void Hex(const char* name, uint64_t value);
    void Decimal(const char* name, int64_t value);

private:
    int mFd;
};

// Reads the records back, in order; a record cut short ends the list.
std::vector<std::pair<std::string, std::string>> ParseCrashRecords(std::string_view text);

// What happens in the crashed process after its own records are written:
// the application's part. The default adds nothing.
class CrashSink {
public:
    virtual ~CrashSink() = default;
    // inSignal: the crash interrupted arbitrary code (a signal), so only the
    // least is done; false on the terminate path.
    virtual void AddRecords(CrashRecordWriter& writer, bool inSignal) { (void)writer, (void)inSignal; }
};

struct CrashSignalsOptions {
    // The folder of the raw report and of the minimal "crash.txt" (ends
    // with '/'); made when missing.
    std::string reportFolder;
    // The reporter: its program and arguments; the raw report's path is
    // added as the last argument. Empty: no reporter runs.
    std::vector<std::string> reporter;
    // Whether the raw report is deleted once the reporter has ended.
    bool removeRawReport = true;
};

class CrashSignals {
public:
    // Also gives the calling thread its alternate stack. A second Install
    // replaces the options.
    static bool Install(const CrashSignalsOptions& options);
    // Puts the previous handlers back (normal exit).
    static void Uninstall();
    static bool Installed();
    // Null: the default sink.
    static void SetSink(CrashSink* sink);

    // The alternate signal stack of the calling thread: made by
    // PrepareThread (Plat::Thread does it for its threads), freed by
    // ReleaseThread before the thread ends.
    static void PrepareThread();
    static void ReleaseThread();

    // The raw report's path for a process id, and the minimal report's.
    static std::string RawReportPath(int pid);
    static std::string MinimalReportPath();
};

// The reporter program of a running program: the program itself.
std::string CurrentProgramPath();

}  // namespace Vorn::Plat
