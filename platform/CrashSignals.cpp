/*
 * Installs handlers for the fault signals and a terminate handler that both lead into HandleCrash.
 * The first thread to get there owns the crash: it walks its stack, writes length-prefixed records
 * through CrashRecordWriter to a raw file, lets the sink add records, runs the reporter child on
 * that file and then re-raises the signal under its default action. Install copies the options
 * into fixed globals beforehand so that the handler needs no allocation. PrepareThread gives each
 * calling thread the alternate stack that SA_ONSTACK uses, and ParseCrashRecords reads the same
 * format back.
 */
#include "platform/CrashSignals.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <typeinfo>

// Handed to execve so the reporter inherits the process's environment.
extern char** environ;

namespace Vorn::Plat {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
// Room for the handler, libunwind and the sink (sanitizer builds have large
// frames).
constexpr size_t kAltStackSize = 512 * 1024;
constexpr size_t kPathMax = 4096;
constexpr int kMaxReporterArgs = 16;

// Indexed like kSignals; Uninstall puts these actions back.
struct sigaction gPrevious[kSignalCount];
std::terminate_handler gPreviousTerminate = nullptr;
std::atomic<bool> gInstalled{false};
std::atomic<CrashSink*> gSink{nullptr};
CrashSink gDefaultSink;

// Copies of the options, in fixed storage the handler can read.
char gFolder[kPathMax];
// Reporter arguments packed one after another, each with its terminator; gReporterArgv points into
// it and keeps two spare slots for the raw report's path and the closing null.
char gReporterStorage[4 * kPathMax];
char* gReporterArgv[kMaxReporterArgs + 2];
int gReporterArgc = 0;
bool gRemoveRaw = true;
char gRawPath[kPathMax + 64];

// The thread handling a crash (0: none) and what its crash was.
std::atomic<long> gOwner{0};
int gFirstSignal = 0;
uintptr_t gFirstAddress = 0;

// Per thread, so PrepareThread maps once per thread and ReleaseThread knows what to unmap.
thread_local void* tAltStack = nullptr;

// The kernel thread id, nonzero and distinct per thread, which makes it usable as the owner key
// where 0 means no owner.
long ThreadIdNow() {
    return static_cast<long>(syscall(SYS_gettid));
}

// ------------------------------------------------- signal-safe formatting

size_t FormatUnsigned(char* out, uint64_t value, unsigned base) {
    // Digits are produced least significant first and then reversed into out, uppercase for hex,
    // with no terminator; 24 chars hold 20 decimal digits. The do-while writes "0" for zero; 255
    // in base 16 gives "FF".
    char digits[24];
    size_t n = 0;
    do {
        const unsigned d = static_cast<unsigned>(value % base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        value /= base;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

size_t FormatSigned(char* out, int64_t value) {
    if (value < 0) {
        out[0] = '-';
        // Negating through unsigned subtraction keeps INT64_MIN exact instead of overflowing.
        return 1 + FormatUnsigned(out + 1, static_cast<uint64_t>(0) - static_cast<uint64_t>(value), 10);
    }
    return FormatUnsigned(out, static_cast<uint64_t>(value), 10);
}

// Partial writes continue from where they stopped and EINTR retries; any other error or a zero
// write drops the rest silently.
void WriteAll(int fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = write(fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        length -= static_cast<size_t>(n);
    }
}

// Appends text to a fixed buffer; keeps it terminated.
void Append(char* buffer, size_t size, const char* text) {
    // The buffer must already be terminated, and size counts the terminator. Example: size 8
    // holding "abc" with text "defgh" copies while 3+i+1 < 8, so "defg", giving "abcdefg".
    const size_t used = std::strlen(buffer);
    size_t i = 0;
    while (text[i] != '\0' && used + i + 1 < size) {
        buffer[used + i] = text[i];
        ++i;
    }
    buffer[used + i] = '\0';
}

void AppendNumber(char* buffer, size_t size, uint64_t value, unsigned base) {
    char digits[24];
    const size_t n = FormatUnsigned(digits, value, base);
    digits[n] = '\0';
    Append(buffer, size, digits);
}

// ------------------------------------------------------------ the report

void WriteModules(CrashRecordWriter& writer) {
    // Raw read calls and static buffers instead of stdio, so nothing is allocated; lines are
    // rebuilt across 4096-byte chunks.
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    static char line[kPathMax + 256];
    static char chunk[4096];
    size_t used = 0;
    bool overlong = false;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (c != '\n') {
                // A line longer than the buffer is marked and skipped whole rather than written
                // cut short.
                if (used < sizeof line)
                    line[used++] = c;
                else
                    overlong = true;
                continue;
            }
            // Only mappings of files place code addresses.
            const void* slash = std::memchr(line, '/', used);
            if (!overlong && slash != nullptr)
                writer.Bytes("module", line, used);
            used = 0;
            overlong = false;
        }
    }
    close(fd);
}

void WriteRegisters(CrashRecordWriter& writer, const CrashRegisters& r) {
    if (!r.valid)
        return;
    // This fixed order is the record's layout; each value takes at most 16 hex digits plus a
    // blank, hence 18 chars per value.
    const uint64_t values[] = {r.rax, r.rbx, r.rcx, r.rdx, r.rsi, r.rdi, r.r8,  r.r9, r.r10, r.r11, r.r12,
                               r.r13, r.r14, r.r15, r.rip, r.rsp, r.rbp, r.cs,  r.ss, r.fs,  r.gs,  r.flags};
    static char text[sizeof values / sizeof values[0] * 18];
    size_t used = 0;
    for (uint64_t v : values) {
        if (used > 0)
            text[used++] = ' ';
        used += FormatUnsigned(text + used, v, 16);
    }
    writer.Bytes("registers", text, used);
}

void WriteFrames(CrashRecordWriter& writer, const StackFrame* frames, int count) {
    for (int i = 0; i < count; ++i) {
        char text[48];
        // One "frame" record per frame: pc and sp in hex, then 1 or 0 for exact; 16+1+16+1+1 fits
        // in 48.
        size_t used = FormatUnsigned(text, frames[i].pc, 16);
        text[used++] = ' ';
        used += FormatUnsigned(text + used, frames[i].sp, 16);
        text[used++] = ' ';
        text[used++] = frames[i].exact ? '1' : '0';
        writer.Bytes("frame", text, used);
    }
}

// First choice is <folder>crash-<pid>.raw, truncated if present; with an empty folder that path is
// relative to the working directory. O_NOFOLLOW refuses a symlink as the last component.
int OpenRawReport() {
    gRawPath[0] = '\0';
    Append(gRawPath, sizeof gRawPath, gFolder);
    Append(gRawPath, sizeof gRawPath, "crash-");
    AppendNumber(gRawPath, sizeof gRawPath, static_cast<uint64_t>(getpid()), 10);
    Append(gRawPath, sizeof gRawPath, ".raw");
    int fd = open(gRawPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // The report folder is not writable: the temporary folder, under a name
    // nobody else can have prepared.
    for (unsigned attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        gRawPath[0] = '\0';
        Append(gRawPath, sizeof gRawPath, "/tmp/vorn-crash-");
        AppendNumber(gRawPath, sizeof gRawPath, static_cast<uint64_t>(getpid()), 10);
        Append(gRawPath, sizeof gRawPath, "-");
        AppendNumber(gRawPath, sizeof gRawPath, attempt, 10);
        Append(gRawPath, sizeof gRawPath, ".raw");
        fd = open(gRawPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    // An empty path tells RunReporter and the caller's unlink that no file exists.
    if (fd < 0)
        gRawPath[0] = '\0';
    return fd;
}

void RunReporter() {
    if (gReporterArgc == 0 || gRawPath[0] == '\0')
        return;
    // The path goes into the slot after the copied arguments, which Install caps at 16 so both
    // spare slots exist.
    gReporterArgv[gReporterArgc] = gRawPath;
    gReporterArgv[gReporterArgc + 1] = nullptr;
    // _Fork runs no fork handlers (which could wait for a lock the crashed
    // thread holds); the child only replaces itself.
    const pid_t pid = _Fork();
    if (pid == 0) {
        execve(gReporterArgv[0], gReporterArgv, environ);
        // 127 when the reporter cannot be started; the parent only waits and ignores the status.
        _exit(127);
    }
    if (pid < 0)
        return;
    int status = 0;
    // Waiting keeps the raw report in place until the reporter has read it, before the caller may
    // unlink it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void DieWith(int sig) {
    // The default action is restored and the signal unblocked, so raise ends the process with that
    // signal and its status shows it.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // A signal the process ignores by default never ends it.
    _exit(128 + sig);
}

// Reached when the thread that owns the crash faults again inside the handler; CRLF line endings,
// thread id in hex.
[[noreturn]] void WriteMinimalReport(int sig) {
    static char path[kPathMax + 16];
    path[0] = '\0';
    Append(path, sizeof path, gFolder);
    Append(path, sizeof path, "crash.txt");
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        static char text[512];
        text[0] = '\0';
        Append(text, sizeof text, "Crash in thread ");
        AppendNumber(text, sizeof text, static_cast<uint64_t>(ThreadIdNow()), 16);
        Append(text, sizeof text, ": signal ");
        AppendNumber(text, sizeof text, static_cast<uint64_t>(gFirstSignal), 10);
        Append(text, sizeof text, " at address ");
        AppendNumber(text, sizeof text, gFirstAddress, 16);
        Append(text, sizeof text, "\r\nThe crash handler itself failed with signal ");
        AppendNumber(text, sizeof text, static_cast<uint64_t>(sig), 10);
        Append(text, sizeof text, "; no further report was made.\r\n");
        WriteAll(fd, text, std::strlen(text));
        close(fd);
    }
    // A fault before gFirstSignal was stored leaves it 0, so the process then dies with the newer
    // signal.
    DieWith(gFirstSignal != 0 ? gFirstSignal : sig);
}

// Reads the interrupted RIP on x86-64 only; elsewhere, or without a context, the address is 0.
uintptr_t ContextPc(const void* uc) {
#if defined(__x86_64__)
    if (uc != nullptr)
        return static_cast<uintptr_t>(static_cast<const ucontext_t*>(uc)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)uc;
#endif
    return 0;
}

// The message of the exception that reached the terminate handler, when it
// is a standard one. Not a signal path: rethrowing here is safe.
void WriteExceptionMessage(CrashRecordWriter& writer) {
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        writer.Text("cppwhat", e.what());
    } catch (...) {
    }
}

[[noreturn]] void HandleCrash(int sig, int code, uintptr_t fault, void* uc, bool terminate) {
    // On failure compare_exchange loads the current owner into expected, telling a nested crash on
    // this thread apart from a crash on another.
    const long self = ThreadIdNow();
    long expected = 0;
    if (!gOwner.compare_exchange_strong(expected, self)) {
        if (expected == self)
            WriteMinimalReport(sig);
        // Another thread is reporting; the process ends when it is done.
        for (;;)
            pause();
    }
    gFirstSignal = sig;
    // The terminate path passes no context and fault 0, so its address is recorded as 0.
    gFirstAddress = uc ? ContextPc(uc) : fault;

    // Static so the large frame array and context take no room on the alternate stack.
    static StackFrame frames[StackWalker::kMaxFrames];
    int frameCount = 0;
    CrashRegisters registers;
    static ucontext_t here;
    // The terminate path has no signal context, so it captures the current one and walks from
    // here; signals walk from the interrupted context.
    if (terminate) {
        getcontext(&here);
        registers = StackWalker::ReadRegisters(&here);
        frameCount = StackWalker::WalkHere(frames, StackWalker::kMaxFrames);
    } else {
        registers = StackWalker::ReadRegisters(uc);
        frameCount = StackWalker::WalkContext(uc, frames, StackWalker::kMaxFrames);
    }

    const int fd = OpenRawReport();
    if (fd >= 0) {
        // Record order here is the layout readers expect, as listed in the header.
        CrashRecordWriter writer(fd);
        writer.Decimal("signal", sig);
        writer.Decimal("code", code);
        writer.Hex("fault", fault);
        writer.Hex("thread", static_cast<uint64_t>(self));
        writer.Decimal("pid", getpid());
        writer.Text("folder", gFolder);
        if (terminate) {
            if (const std::type_info* type = abi::__cxa_current_exception_type())
                writer.Text("cpp", type->name());
            WriteExceptionMessage(writer);
        }
        WriteRegisters(writer, registers);
        WriteFrames(writer, frames, frameCount);
        WriteModules(writer);
        CrashSink* sink = gSink.load();
        (sink ? sink : &gDefaultSink)->AddRecords(writer, !terminate);
        // The empty end record lets a reader tell a finished report from one cut short.
        writer.Text("end", "");
        // Closed before the reporter starts so it reads a complete file; with no file, no reporter
        // runs at all.
        close(fd);
        RunReporter();
        if (gRemoveRaw)
            unlink(gRawPath);
    }
    DieWith(sig);
}

// Null info falls back to code and address 0.
void OnSignal(int sig, siginfo_t* info, void* uc) {
    HandleCrash(sig, info ? info->si_code : 0, info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, uc, false);
}

// An unhandled exception is reported as SIGABRT with code and fault 0, and ends the process with
// that signal.
void OnTerminate() {
    HandleCrash(SIGABRT, 0, 0, nullptr, true);
}

void CopyText(char* out, size_t size, const std::string& text) {
    // Truncates to size - 1 bytes and always terminates; size must be at least 1.
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

// ------------------------------------------------------ CrashRecordWriter

void CrashRecordWriter::Bytes(const char* name, const void* data, size_t length) {
    // Writes "<name> <length>\n<bytes>\n", with the name capped at 40 chars so 40+1+20+1 fits the
    // header; e.g. Decimal("pid", 1234) gives "pid 4\n1234\n". A negative fd makes the writer a
    // no-op.
    if (mFd < 0)
        return;
    char header[64];
    size_t used = 0;
    for (size_t i = 0; name[i] != '\0' && used < 40; ++i)
        header[used++] = name[i];
    header[used++] = ' ';
    used += FormatUnsigned(header + used, length, 10);
    header[used++] = '\n';
    WriteAll(mFd, header, used);
    WriteAll(mFd, data, length);
    WriteAll(mFd, "\n", 1);
}

void CrashRecordWriter::Hex(const char* name, uint64_t value) {
    char text[24];
    Bytes(name, text, FormatUnsigned(text, value, 16));
}

void CrashRecordWriter::Decimal(const char* name, int64_t value) {
    char text[24];
    Bytes(name, text, FormatSigned(text, value));
}

// Each step takes the name up to the first blank and a decimal length up to the newline, then that
// many bytes and one more newline. "signal 2\n11\n" yields ("signal", "11"). Any malformed record
// stops parsing, keeping those before it.
std::vector<std::pair<std::string, std::string>> ParseCrashRecords(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> records;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const size_t eol = text.find('\n');
        if (space == std::string_view::npos || eol == std::string_view::npos || space > eol)
            break;
        const std::string_view lengthText = text.substr(space + 1, eol - space - 1);
        // At most 12 digits keeps length far below overflow, so length + 1 below cannot wrap.
        if (lengthText.empty() || lengthText.size() > 12)
            break;
        size_t length = 0;
        bool digits = true;
        for (char c : lengthText) {
            digits = digits && c >= '0' && c <= '9';
            length = length * 10 + static_cast<size_t>(c - '0');
        }
        if (!digits || text.size() - eol - 1 < length + 1 || text[eol + 1 + length] != '\n')
            break;
        records.emplace_back(std::string(text.substr(0, space)), std::string(text.substr(eol + 1, length)));
        text.remove_prefix(eol + 1 + length + 1);
    }
    return records;
}

// ----------------------------------------------------------- CrashSignals

bool CrashSignals::Install(const CrashSignalsOptions& options) {
    CopyText(gFolder, sizeof gFolder, options.reportFolder);
    // A trailing '/' is added so names can be appended straight after the folder.
    if (gFolder[0] != '\0' && gFolder[std::strlen(gFolder) - 1] != '/')
        Append(gFolder, sizeof gFolder, "/");
    if (gFolder[0] != '\0') {
        // Each missing folder on the way.
        for (size_t i = 1; gFolder[i] != '\0'; ++i) {
            if (gFolder[i] == '/') {
                gFolder[i] = '\0';
                mkdir(gFolder, 0700);
                gFolder[i] = '/';
            }
        }
    }
    gReporterArgc = 0;
    size_t used = 0;
    for (const std::string& arg : options.reporter) {
        // Arguments past 16, or past the storage, are dropped along with everything after them.
        if (gReporterArgc == kMaxReporterArgs || used + arg.size() + 1 > sizeof gReporterStorage)
            break;
        std::memcpy(gReporterStorage + used, arg.c_str(), arg.size() + 1);
        gReporterArgv[gReporterArgc++] = gReporterStorage + used;
        used += arg.size() + 1;
    }
    gRemoveRaw = options.removeRawReport;

    PrepareThread();
    // Handlers are set only on the first Install; a later one only refreshes the option copies
    // above and this thread's stack.
    if (!gInstalled.exchange(true)) {
        for (int i = 0; i < kSignalCount; ++i) {
            struct sigaction action;
            std::memset(&action, 0, sizeof action);
            action.sa_sigaction = OnSignal;
            sigemptyset(&action.sa_mask);
            // NODEFER: a fault inside the handler comes back to it (and ends
            // in the minimal report) instead of killing the process unseen.
            action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
            sigaction(kSignals[i], &action, &gPrevious[i]);
        }
        gPreviousTerminate = std::set_terminate(OnTerminate);
    }
    return true;
}

// Alternate stacks stay mapped; ReleaseThread frees them per thread.
void CrashSignals::Uninstall() {
    if (!gInstalled.exchange(false))
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &gPrevious[i], nullptr);
    std::set_terminate(gPreviousTerminate);
}

bool CrashSignals::Installed() {
    return gInstalled.load();
}

void CrashSignals::SetSink(CrashSink* sink) {
    gSink.store(sink);
}

void CrashSignals::PrepareThread() {
    if (tAltStack != nullptr)
        return;
    // On any failure the thread keeps no alternate stack and its signals run on its normal stack.
    void* stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
        return;
    stack_t alt;
    std::memset(&alt, 0, sizeof alt);
    alt.ss_sp = stack;
    alt.ss_size = kAltStackSize;
    if (sigaltstack(&alt, nullptr) != 0) {
        munmap(stack, kAltStackSize);
        return;
    }
    tAltStack = stack;
}

void CrashSignals::ReleaseThread() {
    if (tAltStack == nullptr)
        return;
    stack_t alt;
    std::memset(&alt, 0, sizeof alt);
    // Disabled before unmapping so a signal is never delivered onto freed memory.
    alt.ss_flags = SS_DISABLE;
    sigaltstack(&alt, nullptr);
    munmap(tAltStack, kAltStackSize);
    tAltStack = nullptr;
}

std::string CrashSignals::RawReportPath(int pid) {
    // Only the first choice of OpenRawReport; the /tmp fallback name is not reflected here.
    return std::string(gFolder) + "crash-" + std::to_string(pid) + ".raw";
}

std::string CrashSignals::MinimalReportPath() {
    return std::string(gFolder) + "crash.txt";
}

std::string CurrentProgramPath() {
    char path[kPathMax];
    // readlink does not terminate; its byte count builds the string, and a failure or empty result
    // gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    return std::string(path, static_cast<size_t>(n));
}

}  // namespace Vorn::Plat
