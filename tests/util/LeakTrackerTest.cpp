/*
 * Checks LeakTracker's leak report: the file mem_leaks.txt written in the current working folder
 * and the copy sent to standard error. The fixture moves into a fresh temporary folder for each
 * test and back afterwards, so reports from different tests never meet. Each test compares the
 * report after its time-stamped header: one line per unfreed block, a rule, then the total in
 * bytes and in whole kilobytes.
 */
#include "util/LeakTracker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/TempHome.h"

using Vorn::LeakTracker;

namespace {

// Runs the test with a fresh temporary working folder.
class LeakReportTest : public testing::Test {
protected:
    // The old folder is saved before changing, since TearDown must return to it.
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        mOldFolder = buf;
        ASSERT_EQ(chdir(home.Path().c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(mOldFolder.c_str()), 0); }

    std::string Report() const { return VornTest::ReadFile(home.Sub("mem_leaks.txt")); }

    VornTest::TempHome home;

private:
    std::string mOldFolder;
};

// The report with its first line (the header with the time) taken off.
std::string AfterHeader(const std::string& report) {
    // The header holds the time of the report, so tests compare only what follows it.
    const std::string start = "Memory Leak Report for ";
    EXPECT_EQ(report.compare(0, start.size(), start), 0) << report;
    // asctime's text ends in a line break and the header adds one more.
    const size_t end = report.find("\n\n");
    EXPECT_NE(end, std::string::npos);
    return end == std::string::npos ? report : report.substr(end + 2);
}

const std::string kRule(59, '-');

}  // namespace

TEST_F(LeakReportTest, ByteAndBytes) {
    LeakTracker tracker;
    int a = 0;
    int b = 0;
    int c = 0;
    tracker.AddBlock(&a, 1, "one.cpp", 12);
    tracker.AddBlock(&b, 2, "two.cpp", 34);
    tracker.AddBlock(&c, 2048, "three.cpp", 5);
    // The removed 2048-byte block is neither listed nor counted, leaving 1 + 2 = 3 bytes.
    tracker.RemoveBlock(&c);
    testing::internal::CaptureStderr();
    tracker.WriteReport();
    const std::string debug = testing::internal::GetCapturedStderr();

    const std::string body = AfterHeader(Report());
    // Blocks come in address order.
    const std::string lineA = "one.cpp(12) : Leak 1 byte\n";
    const std::string lineB = "two.cpp(34) : Leak 2 bytes\n";
    // The stack order of a and b decides which line comes first.
    const std::string lines = &a < &b ? lineA + lineB : lineB + lineA;
    EXPECT_EQ(body, lines + kRule + "\nTotal Unfreed: 3 bytes (0KB)\n\n");
    EXPECT_NE(debug.find("\nMemory Leak Report for "), std::string::npos);
    EXPECT_NE(debug.find(lineA), std::string::npos);
    EXPECT_NE(debug.find("Total Unfreed: 3 bytes (0KB)\n"), std::string::npos);
}

TEST_F(LeakReportTest, KilobytesAndEmptyTable) {
    LeakTracker tracker;
    int a = 0;
    tracker.AddBlock(&a, 5000, "big.cpp", 1);
    tracker.WriteReport();
    EXPECT_EQ(AfterHeader(Report()),
              "big.cpp(1) : Leak 5000 bytes\n" + kRule + "\nTotal Unfreed: 5000 bytes (4KB)\n\n");

    testing::internal::CaptureStderr();
    Vorn::WriteLeakReport();  // the process-wide tracker holds nothing
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(AfterHeader(Report()), kRule + "\nTotal Unfreed: 0 bytes (0KB)\n\n");
}

TEST_F(LeakReportTest, ReportAtExitOnlyWhenAsked) {
    int a = 0;
    {
        LeakTracker tracker;
        tracker.AddBlock(&a, 7, "quiet.cpp", 3);
    }
    // Without SetReportAtExit, destroying a tracker writes no report file.
    EXPECT_NE(access(home.Sub("mem_leaks.txt").c_str(), F_OK), 0);
    {
        LeakTracker tracker;
        tracker.AddBlock(&a, 7, "loud.cpp", 3);
        tracker.SetReportAtExit(true);
        // Capture starts before the scope ends, because the destructor writes the report.
        testing::internal::CaptureStderr();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(AfterHeader(Report()),
              "loud.cpp(3) : Leak 7 bytes\n" + kRule + "\nTotal Unfreed: 7 bytes (0KB)\n\n");
}
