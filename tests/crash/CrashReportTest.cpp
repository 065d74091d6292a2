// The report text: exception names, placing addresses in their files, the
// layout, and what changes without an application.
#include "crash/CrashReport.h"
#include "crash/ExceptionNames.h"
#include "platform/CrashSignals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace Vorn;

// Its address is placed and named by the tests below.
__attribute__((noinline)) int CrashTestMarker(int x)
{
    // noinline gives the function a real address of its own, and address + 4 below still falls
    // inside it.
    return x * 3 + 1;
}
// This is the signature's line. The symbol lookup may report any line from here to the closing
// brace, three lines on.
constexpr int kMarkerLine = __LINE__ - 4;

TEST(ExceptionNameTable, KeepsItsOrderAndNeverFindsTheEndRow)
{
    EXPECT_EQ(ExceptionNameTable[0].code, 0x40000005u);
    EXPECT_EQ(ExceptionNameTable[28].code, 0xC000013Au);
    EXPECT_EQ(ExceptionNameTable[29].code, 0xFFFFFFFFu);
    EXPECT_STREQ(FindExceptionName(0xC0000005), "Access Violation");
    // Code 0 is a listed row and has its own name.
    EXPECT_STREQ(FindExceptionName(0x0), "Wait 0");
    EXPECT_STREQ(FindExceptionName(0xC00000FD), "Stack Overflow");
    EXPECT_EQ(FindExceptionName(0xFFFFFFFF), nullptr);
    EXPECT_EQ(FindExceptionName(kCppExceptionCode), nullptr);
}

TEST(ExceptionNameTable, EachFaultSignalHasItsCode)
{
    // The fault addresses are taken relative to this stack pointer. A fault 8 bytes below it gets
    // the Stack Overflow code, while one 200000 below it stays an Access Violation.
    constexpr uint64_t sp = 0x7FFD00001000;
    struct Case {
        int signal;
        int code;
        uint64_t fault;
        uint32_t expected;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, 0xC0000005},
        {SIGSEGV, SEGV_ACCERR, sp - 8, 0xC00000FD},       // just below the stack pointer
        {SIGSEGV, SEGV_ACCERR, sp - 200000, 0xC0000005},  // far below it
        {SIGBUS, BUS_ADRALN, 1, 0x80000002},
        {SIGBUS, BUS_ADRERR, 1, 0xC0000006},
        {SIGILL, ILL_ILLOPC, 0, 0xC000001D},
        {SIGILL, ILL_PRVOPC, 0, 0xC0000096},
        {SIGFPE, FPE_INTDIV, 0, 0xC0000094},
        {SIGFPE, FPE_INTOVF, 0, 0xC0000095},
        {SIGFPE, FPE_FLTDIV, 0, 0xC000008E},
        {SIGFPE, FPE_FLTOVF, 0, 0xC0000091},
        {SIGFPE, FPE_FLTUND, 0, 0xC0000093},
        {SIGFPE, FPE_FLTRES, 0, 0xC000008F},
        {SIGFPE, FPE_FLTINV, 0, 0xC0000090},
        {SIGFPE, FPE_FLTSUB, 0, 0xC000008C},
        {SIGTRAP, TRAP_BRKPT, 0, 0x80000003},
        {SIGTRAP, TRAP_TRACE, 0, 0x80000004},
        {SIGABRT, 0, 0, kAbortCode},
    };
    // The message names the failing signal and code, because the table alone does not show which
    // row failed.
    for (const Case& c : cases)
        EXPECT_EQ(ExceptionCodeForSignal(c.signal, c.code, c.fault, sp), c.expected)
            << "signal " << c.signal << " code " << c.code;
}

TEST(FileNameOfPath, TakesTheTextAfterTheLaterSeparator)
{
    // Whichever separator comes last wins, so "a/b\c" and "a\b/c" both give "c". A trailing
    // separator gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/lib/libc.so.6", "libc.so.6"}, {"C:\\game\\tessmere.exe", "tessmere.exe"},
        {"a/b\\c", "c"},                     {"a\\b/c", "c"},
        {"plain", "plain"},                  {"ends/", ""},
        {"", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(FileNameOfPath(path), name) << path;
}

TEST(FindLogicalAddress, PlacesAFunctionOfThisProgramInItsTextSection)
{
    Plat::Symbols symbols;
    const Plat::ModuleMap modules = Plat::ModuleMap::Current();
    const auto address = reinterpret_cast<uintptr_t>(&CrashTestMarker);
    std::string module;
    unsigned section = 0;
    uint64_t offset = 0;
    // address + 4 is still inside CrashTestMarker, so it is placed in this test program's own
    // file.
    ASSERT_TRUE(FindLogicalAddress(symbols, modules, address + 4, module, section, offset));
    EXPECT_EQ(module, Plat::CurrentProgramPath());
    EXPECT_EQ(symbols.SectionName(module, section), ".text");

    // Offsets move with the address: the section is one block of the file.
    std::string module2;
    unsigned section2 = 0;
    uint64_t offset2 = 0;
    ASSERT_TRUE(FindLogicalAddress(symbols, modules, address, module2, section2, offset2));
    EXPECT_EQ(section2, section);
    // Both addresses fall in the same section, so the offsets differ by exactly the 4 bytes
    // between the addresses.
    EXPECT_EQ(offset - offset2, 4u);

    // The function's name and source line come from the file's symbols.
    const Plat::ModuleAddress where = symbols.Place(modules, address + 4);
    Plat::SymbolInfo info;
    ASSERT_TRUE(symbols.Describe(where, false, info));
    // The name is demangled and keeps the anonymous namespace and the parameter list.
    EXPECT_EQ(info.function, "(anonymous namespace)::CrashTestMarker(int)");
    EXPECT_EQ(info.offset, 4u);
    EXPECT_EQ(FileNameOfPath(info.sourceFile), "CrashReportTest.cpp");
    EXPECT_GE(info.line, kMarkerLine);
    EXPECT_LE(info.line, kMarkerLine + 3);
}

TEST(FindLogicalAddress, AnAddressOutsideEveryModuleIsNotPlaced)
{
    Plat::Symbols symbols;
    const Plat::ModuleMap modules = Plat::ModuleMap::Current();
    // The outputs start with non-empty values so the test can show that a failed lookup clears
    // them.
    std::string module = "stale";
    unsigned section = 7;
    uint64_t offset = 7;
    EXPECT_FALSE(FindLogicalAddress(symbols, modules, 0x10, module, section, offset));
    EXPECT_EQ(module, "");
    EXPECT_EQ(section, 0u);
    EXPECT_EQ(offset, 0u);
}

TEST(ModuleMap, KeepsFileMappingsOnly)
{
    // Only the first and last lines survive. The [stack] line, the line without a path, the
    // garbage line and the range whose end comes before its start are all dropped. The last path
    // keeps its embedded space.
    const Plat::ModuleMap map = Plat::ModuleMap::Parse(
        "55d0c1000000-55d0c1200000 r-xp 00010000 08:01 123 /opt/game/tessmere\n"
        "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0 [stack]\n"
        "7f0000000000-7f0000001000 rw-p 00000000 00:00 0\n"
        "garbage line\n"
        "7f0000002000-7f0000001000 r-xp 00000000 08:01 9 /backwards\n"
        "7f1000000000-7f1000100000 r-xp 00000000 08:01 77 /usr/lib/a b.so\n");
    ASSERT_EQ(map.Ranges().size(), 2u);
    EXPECT_EQ(map.Ranges()[0].path, "/opt/game/tessmere");
    // The offset is the file offset column, read as hex: 00010000 is 0x10000.
    EXPECT_EQ(map.Ranges()[0].offset, 0x10000u);
    EXPECT_EQ(map.Ranges()[1].path, "/usr/lib/a b.so");
    EXPECT_EQ(map.Find(0x55d0c1000010)->path, "/opt/game/tessmere");
    // The end of a range is exclusive, so its first address past the range is not found.
    EXPECT_EQ(map.Find(0x55d0c1200000), nullptr);
}

// Registers left unset stay 0 and appear as zeros in the report. The module's file does not exist,
// so every address prints as 0000:00000000 with an empty Module line.
CrashDetails SampleDetails()
{
    CrashDetails d;
    d.signal = SIGSEGV;
    d.code = SEGV_MAPERR;
    d.fault = 0x10;
    d.thread = 0x1A2B;
    d.registers.valid = true;
    d.registers.rax = 0x1;
    d.registers.rbx = 0x2;
    d.registers.rcx = 0x3;
    d.registers.rdx = 0x4;
    d.registers.rsi = 0x5;
    d.registers.rdi = 0x6;
    d.registers.r8 = 0x8;
    d.registers.r15 = 0xF;
    d.registers.rip = 0x401234;
    d.registers.rsp = 0x7FFD0000;
    d.registers.rbp = 0x7FFD0100;
    d.registers.cs = 0x33;
    d.registers.ss = 0x2B;
    d.registers.flags = 0x10246;
    d.frames = {{0x401234, 0x7FFD0000, true}, {0x401300, 0x7FFD0040, false}};
    // A module whose file is gone: addresses in it cannot be placed.
    d.modules.Add({0x400000, 0x500000, 0, "/nonexistent/game"});
    d.hasApplication = true;
    d.crashInfo = "Product: Tessmere\r\nVersion: 1.0\r\n";
    d.videoDriver = "dummy";
    d.audioDriver = "disk";
    return d;
}

TEST(CrashReportText, HasTheLayoutOfAReport)
{
    Plat::Symbols symbols;
    const CrashDetails d = SampleDetails();
    // true asks for named frames. The last argument is the system text, which comes after the
    // registers and before crashInfo. In this form each frame line gives the stack address first,
    // then the pc.
    const CrashReportText report = BuildCrashReportText(d, symbols, true, "Linux Ver: test\r\n");
    EXPECT_EQ(report.text,
              "Exception: Access Violation (code 0xc0000005) at address 0000000000401234 in thread 1A2B\r\n"
              "Module: \r\n"
              "Logical Address: 0000:00000000\r\n"
              "\r\n"
              "000000007FFD0000 0000000000401234 0000:00000000 \r\n"
              "000000007FFD0040 0000000000401300 0000:00000000 \r\n"
              "\r\n"
              "RAX:0000000000000001 RBX:0000000000000002 RCX:0000000000000003 RDX:0000000000000004 "
              "RSI:0000000000000005 RDI:0000000000000006\r\n"
              "R8:0000000000000008 R9:0000000000000000 R10:0000000000000000 R11:0000000000000000 "
              "R12:0000000000000000 R13:0000000000000000 R14:0000000000000000 R15:000000000000000F\r\n"
              "RIP:0000000000401234 RSP:000000007FFD0000  RBP:000000007FFD0100\r\n"
              "CS:0033 SS:002B FS:0000 GS:0000\r\n"
              "Flags:00010246\r\n"
              "\r\n"
              "Linux Ver: test\r\n"
              "\r\n"
              "Product: Tessmere\r\nVersion: 1.0\r\n");
    // The title repeats the crash frame's logical address.
    EXPECT_EQ(report.title, "Exception at 0000:00000000");

    // Without names the trace is the plain frame list.
    const CrashReportText plain = BuildCrashReportText(d, symbols, false, "");
    // Without names the order is pc first, then stack, each followed by two spaces.
    EXPECT_NE(plain.text.find("0000000000401234  000000007FFD0000  0000:00000000 \r\n"), std::string::npos);
}

TEST(CrashReportText, WithoutAnApplicationHasNoApplicationLines)
{
    Plat::Symbols symbols;
    CrashDetails d = SampleDetails();
    d.hasApplication = false;
    // Without an application the system text starts with the Linux line and has a glibc line, but
    // no driver lines. The report drops crashInfo and ends with the system text.
    const std::string system = GetSystemInfoText(d);
    EXPECT_EQ(system.rfind("Linux Ver: ", 0), 0u);
    EXPECT_NE(system.find("\r\nC Library: glibc "), std::string::npos);
    EXPECT_EQ(system.find("Video Driver"), std::string::npos);
    const std::string text = BuildCrashReportText(d, symbols, true, system).text;
    EXPECT_EQ(text.find("Product: "), std::string::npos);
    EXPECT_TRUE(text.ends_with(system));

    d.hasApplication = true;
    // With an application, the video and audio drivers follow on their own lines.
    EXPECT_NE(GetSystemInfoText(d).find("Video Driver: dummy\r\nAudio Driver: disk\r\n"), std::string::npos);
}

TEST(CrashReportText, ACppExceptionHasTheUnknownFormAndNamesItsTypeAndMessage)
{
    Plat::Symbols symbols;
    CrashDetails d = SampleDetails();
    // Any cppType switches the first line to the Unknown exception form with its own code,
    // whatever the signal.
    d.cppType = "St13runtime_error";
    const std::string text = BuildCrashReportText(d, symbols, true, "").text;
    EXPECT_EQ(text.rfind("Unknown exception: (code 0xe06d7363) at address ", 0), 0u) << text;

    // The next line names the exception: its readable type and its message,
    // kept on the one line.
    const struct {
        // In the cases, an empty message gives only the type. Each CR, LF or tab in a message
        // becomes one space, so "bad\r\nlevel\t1" gives "bad  level 1". A name that does not
        // demangle is kept as written, and the message is cut to 1024 characters.
        const char* type;
        std::string message;
        std::string line;
    } cases[] = {
        {"St13runtime_error", "", "C++ Exception: std::runtime_error\r\n"},
        {"St12out_of_range", "vector: 7 >= 3", "C++ Exception: std::out_of_range: vector: 7 >= 3\r\n"},
        {"N4Game10LevelErrorE", "bad\r\nlevel\t1", "C++ Exception: Game::LevelError: bad  level 1\r\n"},
        {"not a mangled name", "x", "C++ Exception: not a mangled name: x\r\n"},
        {"i", std::string(2000, 'm'), "C++ Exception: int: " + std::string(1024, 'm') + "\r\n"},
    };
    for (const auto& c : cases) {
        d.cppType = c.type;
        d.cppMessage = c.message;
        const std::string report = BuildCrashReportText(d, symbols, true, "").text;
        // second is the start of the line after the first CRLF.
        const size_t second = report.find("\r\n") + 2;
        EXPECT_EQ(report.substr(second, c.line.size()), c.line) << c.type;
        // The Module line must follow directly, which shows the exception text adds exactly one
        // line.
        EXPECT_EQ(report.compare(second + c.line.size(), 8, "Module: "), 0) << c.type;
    }
    // A signal names no C++ exception.
    d.cppType.clear();
    const std::string plain = BuildCrashReportText(d, symbols, true, "").text;
    EXPECT_EQ(plain.find("C++ Exception"), std::string::npos);
}

TEST(CrashReportText, AnExceptionIsPlacedAtTheFrameAfterTheRuntime)
{
    CrashDetails d = SampleDetails();
    d.cppType = "St13runtime_error";
    d.modules = Plat::ModuleMap::Parse(
        "400000-500000 r-xp 00000000 08:01 1 /opt/game/tessmere\n"
        "7f0000000000-7f0000100000 r-xp 00000000 08:01 2 /usr/lib/x86_64-linux-gnu/libstdc++.so.6.0.30\n"
        "7f1000000000-7f1000100000 r-xp 00000000 08:01 3 /usr/lib/x86_64-linux-gnu/libasan.so.8.0.0\n");
    // The catcher's own frames, the runtime's, then the throw.
    d.frames = {{0x400100, 1, false}, {0x7f0000000100, 2, false}, {0x7f1000000100, 3, false},
                {0x7f0000000200, 4, false}, {0x401000, 5, false}, {0x402000, 6, false}};
    // Frames 1 to 3 lie in the C++ runtime and sanitizer libraries. The first frame after the last
    // of them is index 4, at 0x401000.
    EXPECT_EQ(CrashFrameIndex(d), 4u);
    d.cppType.clear();
    // A plain signal is placed at frame 0.
    EXPECT_EQ(CrashFrameIndex(d), 0u);
    d.signal = SIGABRT;
    // SIGABRT is placed past the runtime frames even without a type: index 4 again.
    EXPECT_EQ(CrashFrameIndex(d), 4u);
}

TEST(CrashRecords, ReadBackWhatWasWrittenAndStopAtADamagedRecord)
{
    // Each record is a "name length" line, then exactly length bytes, then one newline. "info 4"
    // takes "a\nb\n", and "end 0" takes nothing.
    const std::string text = "signal 2\n11\ninfo 4\na\nb\n\nend 0\n\n";
    const auto records = Plat::ParseCrashRecords(text);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].first, "info");
    EXPECT_EQ(records[1].second, "a\nb\n");
    EXPECT_EQ(records[2].first, "end");

    // In order, the failures are: a length past the end, a length that is not a number, no closing
    // newline, a wrong byte where the newline belongs, a negative length, and a length that
    // overflows. Each leaves the whole parse empty.
    const char* damaged[] = {"signal 99\n11\n", "signal x\n11\n", "signal 2\n11", "signal 2\n11Xnext 0\n\n",
                             "signal -1\n\n", "signal 99999999999999999999\n"};
    for (const char* raw : damaged)
        EXPECT_TRUE(Plat::ParseCrashRecords(raw).empty()) << raw;
    CrashDetails details;
    // Text with no records cannot fill in CrashDetails.
    EXPECT_FALSE(ParseCrashDetails("nothing here", details));
}

}  // namespace
