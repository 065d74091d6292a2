// Crashes in child processes: each must end with its own signal, after one
// raw report went to the reporter.
#include "crash/CrashReport.h"
#include "crash/CrashReporter.h"
#include "crash/ExceptionNames.h"
#include "platform/CrashSignals.h"
#include "platform/Thread.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace {

using namespace Vorn;
using namespace VornTest;

volatile bool gNeverTrue = false;

// The faults below must happen in every build type. An optimiser that
// sees what the callers pass may copy a helper for a null argument and drop
// the store it then knows to be undefined (a Release build did, and the
// child ended with 0): the helpers are kept out of analysis across calls
// (noipa, which clang lacks), the empty asm hides the pointer's value and
// the store is volatile.
#if defined(__clang__)
#define VORN_OPAQUE_CALL noinline
#else
#define VORN_OPAQUE_CALL noipa
#endif

__attribute__((VORN_OPAQUE_CALL, no_sanitize("address", "undefined"))) void WriteThrough(int* p)
{
    asm volatile("" : "+r"(p));
    *static_cast<volatile int*>(p) = 1;
}

__attribute__((VORN_OPAQUE_CALL, no_sanitize("address"))) int Recurse(int depth)
{
    volatile char pad[512];
    pad[depth % 512] = static_cast<char>(depth);
    if (gNeverTrue)
        return 0;
    return Recurse(depth + 1) + pad[0];
}

__attribute__((VORN_OPAQUE_CALL)) void ThrowForTest()
{
    throw std::runtime_error("unhandled");
}
constexpr int kThrowLine = __LINE__ - 2;

// Nothing up the stack of a thread of its own catches the exception.
void ThrowOnAThreadOfItsOwn()
{
    pthread_t thread;
    pthread_create(
        &thread, nullptr,
        [](void*) -> void* {
            ThrowForTest();
            return nullptr;
        },
        nullptr);
    pthread_join(thread, nullptr);
}

// A sink that crashes while adding its records.
class CrashingSink : public Plat::CrashSink {
public:
    void AddRecords(Plat::CrashRecordWriter&, bool) override { WriteThrough(nullptr); }
};

class CrashChild : public ::testing::Test {
protected:
    // Runs body in a child with the catcher installed; the reporter appends
    // each raw report it is given to one file. Returns the wait status.
    int Run(const std::function<void()>& body)
    {
        const std::string folder = home.Sub("reports/");
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            Plat::CrashSignalsOptions options;
            options.reportFolder = folder;
            options.reporter = {"/bin/sh", "-c", "cat \"$1\" >> \"$0\"", ReportsPath()};
            Plat::CrashSignals::Install(options);
            body();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    std::string ReportsPath() const { return home.Sub("reports/received.txt"); }
    std::string Reports() const { return std::filesystem::exists(ReportsPath()) ? ReadFile(ReportsPath()) : ""; }
    int ReportCount() const
    {
        int count = 0;
        for (const auto& record : Plat::ParseCrashRecords(Reports()))
            count += record.first == "signal";
        return count;
    }
    CrashDetails Details() const
    {
        CrashDetails details;
        EXPECT_TRUE(ParseCrashDetails(Reports(), details));
        EXPECT_TRUE(details.complete);
        return details;
    }
    static bool EndedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

    TempHome home;
};

TEST_F(CrashChild, ANullDereferenceIsReportedAndEndsWithItsSignal)
{
    const int status = Run([] { WriteThrough(nullptr); });
    EXPECT_TRUE(EndedBy(status, SIGSEGV)) << status;
    ASSERT_EQ(ReportCount(), 1);
    const CrashDetails d = Details();
    EXPECT_EQ(d.signal, SIGSEGV);
    EXPECT_EQ(d.fault, 0u);
    EXPECT_EQ(CrashExceptionCode(d), 0xC0000005u);
    ASSERT_FALSE(d.frames.empty());
    EXPECT_TRUE(d.frames[0].exact);
    EXPECT_EQ(d.frames[0].pc, d.registers.rip);
    EXPECT_FALSE(d.hasApplication);

    // The report names the faulting function; registers and addresses
    // change from run to run and are only checked for their form.
    Plat::Symbols symbols;
    const std::string text = BuildCrashReportText(d, symbols, true, "").text;
    EXPECT_TRUE(text.starts_with("Exception: Access Violation (code 0xc0000005) at address ")) << text;
    EXPECT_NE(text.find("\r\nModule: vorn_crash_tests\r\nLogical Address: "), std::string::npos) << text;
    EXPECT_NE(text.find("WriteThrough(int*)+"), std::string::npos) << text;
    const char* const registerLines[] = {"\r\nRAX:", " RDI:", "\r\nR8:", " R15:", "\r\nRIP:", "  RBP:", "\r\nCS:",
                                         "\r\nFlags:"};
    for (const char* line : registerLines)
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The raw report went away once the reporter was done.
    EXPECT_FALSE(std::filesystem::exists(home.Sub("reports/crash-" + std::to_string(d.pid) + ".raw")));
}

TEST_F(CrashChild, UnboundedRecursionIsCaughtOnTheAlternateStack)
{
    const int status = Run([] { Recurse(0); });
    EXPECT_TRUE(EndedBy(status, SIGSEGV)) << status;
    ASSERT_EQ(ReportCount(), 1);
    const CrashDetails d = Details();
    EXPECT_EQ(CrashExceptionCode(d), 0xC00000FDu);
    EXPECT_EQ(d.frames.size(), static_cast<size_t>(Plat::StackWalker::kMaxFrames));
}

TEST_F(CrashChild, TwoThreadsCrashingTogetherGiveOneReport)
{
    const int status = Run([] {
        std::atomic<int> ready{0};
        auto body = [&ready] {
            ++ready;
            while (ready.load() < 2) {
            }
            WriteThrough(nullptr);
        };
        Plat::Thread a;
        Plat::Thread b;
        a.Start(body);
        b.Start(body);
        a.Join();
        b.Join();
    });
    EXPECT_TRUE(EndedBy(status, SIGSEGV)) << status;
    EXPECT_EQ(ReportCount(), 1);
}

TEST_F(CrashChild, ACrashInsideTheHandlerWritesAMinimalReport)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer runs signal handlers with every signal blocked: a fault inside one ends "
                    "the process before any handler sees it";
#endif
    static CrashingSink sink;
    const int status = Run([] {
        Plat::CrashSignals::SetSink(&sink);
        std::abort();
    });
    // The first crash's signal ends the process, not the handler's own.
    EXPECT_TRUE(EndedBy(status, SIGABRT)) << status;
    EXPECT_EQ(ReportCount(), 0);
    const std::string minimal = ReadFile(home.Sub("reports/crash.txt"));
    EXPECT_NE(minimal.find(": signal 6 at address "), std::string::npos) << minimal;
    EXPECT_NE(minimal.find("failed with signal 11"), std::string::npos) << minimal;
}

TEST_F(CrashChild, AnUnhandledExceptionNamesItsThrowSite)
{
    const int status = Run([] {
        ThrowOnAThreadOfItsOwn();
    });
    EXPECT_TRUE(EndedBy(status, SIGABRT)) << status;
    ASSERT_EQ(ReportCount(), 1);
    const CrashDetails d = Details();
    EXPECT_EQ(d.cppType, typeid(std::runtime_error).name());
    EXPECT_EQ(d.cppMessage, "unhandled");
    Plat::Symbols symbols;
    const std::string text = BuildCrashReportText(d, symbols, true, "").text;
    EXPECT_TRUE(text.starts_with("Unknown exception: (code 0xe06d7363) at address ")) << text;
    EXPECT_NE(text.find("\r\nC++ Exception: std::runtime_error: unhandled\r\nModule: "), std::string::npos) << text;
    // The trace begins at the throw, with its function and line.
    const size_t trace = text.find("\r\n\r\n") + 4;
    const std::string firstFrame = text.substr(trace, text.find("\r\n", text.find("\r\n", trace) + 2) - trace);
    EXPECT_NE(firstFrame.find("ThrowForTest()+"), std::string::npos) << text;
    EXPECT_NE(firstFrame.find("CrashSignalsTest.cpp:" + std::to_string(kThrowLine)), std::string::npos) << text;
}

TEST_F(CrashChild, ARecordedDemoEndsWithAFillerAndIsOffered)
{
    const std::string demo = home.Sub("demo/crashed.dmo");
    const int status = Run([&demo] {
        static CrashAppSink sink;
        Plat::CrashSignals::SetSink(&sink);
        TestApp app;
        app.mRecordingDemo = true;
        app.mDemoFileName = demo;
        app.mUpdateCount = 40;  // a gap of more than 15 updates: fillers bridge it
        // An unhandled exception on another thread than the application's.
        ThrowOnAThreadOfItsOwn();
    });
    EXPECT_TRUE(EndedBy(status, SIGABRT)) << status;
    const CrashDetails d = Details();
    EXPECT_TRUE(d.hasApplication);
    EXPECT_EQ(d.productName, "Product");
    EXPECT_NE(d.crashInfo.find("Product: Product\r\n"), std::string::npos);
    EXPECT_EQ(d.attachmentName, demo);
    EXPECT_TRUE(d.attachFile);

    DemoFileContents contents;
    std::string error;
    ASSERT_TRUE(ReadDemoFile(demo, nullptr, contents, error)) << error;
    EXPECT_EQ(contents.length, 40);
    Buffer stream;
    stream.SetData(contents.stream.data(), static_cast<int>(contents.stream.size()));
    int update = 0;
    int events = 0;
    DemoHeader header;
    DemoEvent event;
    while (DecodeDemoHeader(stream, header) && DecodeDemoPayload(stream, header.shortMouse, header.kind, event)) {
        update += header.delta;
        ++events;
        EXPECT_FALSE(header.shortMouse);
        EXPECT_EQ(header.kind, static_cast<int>(DemoCommand::Filler));
    }
    EXPECT_EQ(events, 3);   // 15 + 15 + 10
    EXPECT_EQ(update, 40);
}

}  // namespace
