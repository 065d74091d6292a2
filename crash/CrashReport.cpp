/*
 * Turns a raw crash record of named fields into CrashDetails, then into the report text.
 * ParseCrashDetails walks the records in order and fills one field per name. Frame and module
 * records add up across the record, while other names keep their last value. BuildCrashReportText
 * picks the first frame to show with CrashFrameIndex, names the exception through
 * CrashExceptionCode and FindExceptionName, and places each address in a module section through
 * Symbols. It then appends the registers, the given system information text and the application's
 * crash info. Every report line ends in CR LF.
 */
#include "crash/CrashReport.h"

#include "util/StringUtils.h"
#include "crash/ExceptionNames.h"
#include "platform/CrashSignals.h"
#include "platform/Files.h"

#include <cxxabi.h>
#include <gnu/libc-version.h>
#include <sys/utsname.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace Vorn {

namespace {

// A message longer than this is cut in the report.
constexpr size_t kMaxExceptionMessage = 1024;

// Text that does not start with a number gives 0, as strtol does.
int ParseDecimalField(const std::string& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Runs of spaces collapse and empty parts are never produced; for example, "  a  b " gives "a" and
// "b".
std::vector<std::string_view> SplitBlanks(std::string_view text)
{
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        const size_t end = text.find(' ');
        parts.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    return parts;
}

// Expects exactly 22 hexadecimal fields: the 17 wide registers in the order of wide, then cs, ss,
// fs, gs and flags. The values are parsed into a temporary array first, so a wrong count or one
// bad number leaves r untouched, including valid.
void ParseRegisters(std::string_view text, Plat::CrashRegisters& r)
{
    const std::vector<std::string_view> parts = SplitBlanks(text);
    uint64_t* wide[] = {&r.rax, &r.rbx, &r.rcx, &r.rdx, &r.rsi, &r.rdi, &r.r8,  &r.r9,  &r.r10,
                        &r.r11, &r.r12, &r.r13, &r.r14, &r.r15, &r.rip, &r.rsp, &r.rbp};
    constexpr size_t kWide = sizeof wide / sizeof wide[0];
    if (parts.size() != kWide + 5)
        return;
    uint64_t values[kWide + 5];
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!Plat::ParseHexNumber(parts[i], values[i]))
            return;
    }
    for (size_t i = 0; i < kWide; ++i)
        *wide[i] = values[i];
    // The segment registers keep their low 16 bits, and the flags their low 32.
    r.cs = static_cast<uint16_t>(values[kWide]);
    r.ss = static_cast<uint16_t>(values[kWide + 1]);
    r.fs = static_cast<uint16_t>(values[kWide + 2]);
    r.gs = static_cast<uint16_t>(values[kWide + 3]);
    r.flags = static_cast<uint32_t>(values[kWide + 4]);
    r.valid = true;
}

// The C++ and C runtime and the sanitizers: the frames of throwing,
// terminating and aborting.
bool IsRuntimeModule(const std::string& path)
{
    // Only the file name is matched, and only at its start. For example,
    // "/lib/x86_64-linux-gnu/libc.so.6" gives "libc.so.6", which matches "libc.so".
    const std::string name = FileNameOfPath(path);
    static const char* const kPrefixes[] = {"libstdc++", "libgcc_s", "libc.so", "libc-", "libasan",
                                            "libubsan",  "libtsan",  "libc++",  "libunwind"};
    for (const char* prefix : kPrefixes) {
        if (name.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

// The exception's readable type and its message on one line of the report.
std::string CppExceptionLine(const std::string& mangledType, const std::string& message)
{
    int status = -1;
    // __cxa_demangle returns a malloc'd buffer, with status 0 on success; on any failure the
    // mangled name is shown instead.
    char* readable = abi::__cxa_demangle(mangledType.c_str(), nullptr, nullptr, &status);
    std::string line = "C++ Exception: " + std::string(status == 0 && readable ? readable : mangledType.c_str());
    std::free(readable);
    if (!message.empty()) {
        // A message may hold line breaks: they would split the report's lines.
        std::string flat = message.substr(0, kMaxExceptionMessage);
        for (char& c : flat) {
            // The cast to unsigned char makes the test catch only bytes below 0x20, which include
            // tab, CR and LF. Bytes of 0x80 and above, such as UTF-8 sequences, are kept.
            if (static_cast<unsigned char>(c) < 0x20)
                c = ' ';
        }
        line += ": " + flat;
    }
    return line + "\r\n";
}

std::string Hex16(uint64_t value)
{
    // Always 16 uppercase hexadecimal digits, padded with zeros.
    return FormatString("%016llX", static_cast<unsigned long long>(value));
}

}  // namespace

// Reads in 64 KiB chunks and stops once out has grown past limit. The result is false when the
// file cannot be opened, or when it held more than limit bytes.
bool ReadWholeFile(const std::string& path, std::string& out, size_t limit)
{
    out.clear();
    FILE* f = Plat::OpenFile(path, "rb");
    if (f == nullptr)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && out.size() <= limit)
        out.append(buffer, n);
    std::fclose(f);
    return out.size() <= limit;
}

bool ParseCrashDetails(std::string_view raw, CrashDetails& out)
{
    // Reset first, so any field the record lacks keeps its default, including complete,
    // registers.valid and the frame list.
    out = CrashDetails();
    // Only a signal record makes the parse count as successful; every other name is optional.
    bool sawSignal = false;
    std::string fieldName;
    for (const auto& [name, value] : Plat::ParseCrashRecords(raw)) {
        if (name == "signal") {
            out.signal = ParseDecimalField(value);
            sawSignal = true;
        } else if (name == "code") {
            out.code = ParseDecimalField(value);
        } else if (name == "fault") {
            Plat::ParseHexNumber(value, out.fault);
        } else if (name == "thread") {
            Plat::ParseHexNumber(value, out.thread);
        } else if (name == "pid") {
            out.pid = ParseDecimalField(value);
        } else if (name == "cpp") {
            out.cppType = value;
        } else if (name == "cppwhat") {
            out.cppMessage = value;
        } else if (name == "registers") {
            ParseRegisters(value, out.registers);
        } else if (name == "frame") {
            const std::vector<std::string_view> parts = SplitBlanks(value);
            Plat::StackFrame frame;
            uint64_t pc = 0, sp = 0;
            // A frame record is pc, sp and the exact flag, where "1" means exact. A record that
            // does not have three fields or whose numbers fail to parse is dropped.
            if (parts.size() == 3 && Plat::ParseHexNumber(parts[0], pc) && Plat::ParseHexNumber(parts[1], sp)) {
                frame.pc = static_cast<uintptr_t>(pc);
                frame.sp = static_cast<uintptr_t>(sp);
                frame.exact = parts[2] == "1";
                out.frames.push_back(frame);
            }
        } else if (name == "module") {
            // One module record may hold several ranges, and all of them are added.
            const Plat::ModuleMap parsed = Plat::ModuleMap::Parse(value);
            for (const Plat::ModuleRange& range : parsed.Ranges())
                out.modules.Add(range);
        } else if (name == "folder") {
            out.folder = value;
        } else if (name == "end") {
            out.complete = true;
        } else if (name == "app") {
            out.hasApplication = value == "1";
        } else if (name == "info") {
            out.crashInfo = value;
        } else if (name == "product") {
            out.productName = value;
        } else if (name == "version") {
            out.productVersion = value;
        } else if (name == "company") {
            out.companyName = value;
        } else if (name == "regkey") {
            out.registryKey = value;
        } else if (name == "video") {
            out.videoDriver = value;
        } else if (name == "audio") {
            out.audioDriver = value;
        } else if (name == "fieldname") {
            // A fieldvalue uses the fieldname seen just before it, then clears that name. So a
            // value with no name before it is dropped, and one name serves only one value.
            fieldName = value;
        } else if (name == "fieldvalue") {
            if (!fieldName.empty())
                out.fields[fieldName] = value;
            fieldName.clear();
        } else if (name == "attachment") {
            out.attachmentName = value;
        } else if (name == "attach") {
            out.attachFile = value == "1";
        }
    }
    return sawSignal;
}

std::string FileNameOfPath(std::string_view path)
{
    // Both separators are searched and the later one wins. For example, "C:\a/b\c.dll" gives
    // "c.dll", and a path with no separator comes back whole.
    const size_t back = path.rfind('\\');
    const size_t forward = path.rfind('/');
    size_t last = std::string_view::npos;
    if (back != std::string_view::npos && forward != std::string_view::npos)
        last = back > forward ? back : forward;
    else
        last = back != std::string_view::npos ? back : forward;
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

bool FindLogicalAddress(Plat::Symbols& symbols, const Plat::ModuleMap& modules, uint64_t address,
                        std::string& modulePath, unsigned& section, uint64_t& offset)
{
    // An address outside every module gives an empty path, section 0 and offset 0.
    const Plat::ModuleAddress where = symbols.Place(modules, static_cast<uintptr_t>(address));
    modulePath = where.placed ? where.path : std::string();
    section = where.placed ? where.section : 0;
    offset = where.placed ? where.sectionOffset : 0;
    return where.placed;
}

uint32_t CrashExceptionCode(const CrashDetails& details)
{
    // A recorded C++ exception type takes precedence over the signal.
    if (!details.cppType.empty())
        return kCppExceptionCode;
    // Without valid registers the stack pointer passed is 0.
    const uint64_t sp = details.registers.valid ? details.registers.rsp : 0;
    return ExceptionCodeForSignal(details.signal, details.code, details.fault, sp);
}

size_t CrashFrameIndex(const CrashDetails& details)
{
    // Only for C++ exceptions and SIGABRT: returns the first frame outside the runtime that
    // follows a run of runtime frames. For example, frames app, libc, libstdc++, app give 2.
    // Frames with no module count as outside the runtime, and 0 is returned if no such frame
    // exists.
    if (details.cppType.empty() && details.signal != SIGABRT)
        return 0;
    bool inRuntime = false;
    for (size_t i = 0; i < details.frames.size(); ++i) {
        const Plat::ModuleRange* range = details.modules.Find(details.frames[i].pc);
        const bool runtime = range != nullptr && IsRuntimeModule(range->path);
        if (runtime)
            inRuntime = true;
        else if (inRuntime)
            return i;
    }
    return 0;
}

std::string GetSystemInfoText(const CrashDetails& details)
{
    std::string text = "Linux Ver: ";
    utsname name;
    // If uname fails, the line carries only its label.
    if (uname(&name) == 0)
        text += FormatString("%s %s %s %s", name.sysname, name.release, name.version, name.machine);
    text += "\r\n";
    text += FormatString("C Library: glibc %s\r\n", gnu_get_libc_version());
    // Driver lines appear only when the record says an application is present.
    if (details.hasApplication) {
        text += "Video Driver: " + details.videoDriver + "\r\n";
        text += "Audio Driver: " + details.audioDriver + "\r\n";
    }
    return text;
}

CrashReportText BuildCrashReportText(const CrashDetails& details, Plat::Symbols& symbols, bool useNames,
                                     const std::string& systemInfo)
{
    CrashReportText report;
    // The listed frames start at the frame chosen by CrashFrameIndex.
    std::vector<Plat::StackFrame> frames(details.frames.begin() + static_cast<std::ptrdiff_t>(
                                                                      std::min(CrashFrameIndex(details), details.frames.size())),
                                         details.frames.end());
    // With no frames, rip and rsp form a single exact frame, as long as the registers are valid.
    if (frames.empty() && details.registers.valid)
        frames.push_back({static_cast<uintptr_t>(details.registers.rip), static_cast<uintptr_t>(details.registers.rsp), true});
    // The reported address is the first listed frame's pc, or the fault address when there is no
    // frame at all.
    const uint64_t address = frames.empty() ? details.fault : frames.front().pc;

    const uint32_t code = CrashExceptionCode(details);
    std::string& t = report.text;
    if (const char* name = FindExceptionName(code))
        t = FormatString("Exception: %s (code 0x%x) at address %s in thread %llX\r\n", name, code,
                         Hex16(address).c_str(), static_cast<unsigned long long>(details.thread));
    else
        t = FormatString("Unknown exception: (code 0x%x) at address %s in thread %llX\r\n", code,
                         Hex16(address).c_str(), static_cast<unsigned long long>(details.thread));

    // No exception code tells a C++ exception apart on this system: its
    // type and message say what went wrong.
    if (!details.cppType.empty())
        t += CppExceptionLine(details.cppType, details.cppMessage);

    std::string module;
    unsigned section = 0;
    uint64_t offset = 0;
    // The result is ignored. An address in no module prints an empty Module and 0000:00000000, in
    // both the text and the title.
    FindLogicalAddress(symbols, details.modules, address, module, section, offset);
    t += "Module: " + FileNameOfPath(module) + "\r\n";
    t += FormatString("Logical Address: %04X:%08llX\r\n\r\n", section, static_cast<unsigned long long>(offset));
    report.title = FormatString("Exception at %04X:%08llX", section, static_cast<unsigned long long>(offset));

    for (const Plat::StackFrame& frame : frames) {
        const Plat::ModuleAddress where = symbols.Place(details.modules, frame.pc);
        const std::string fileName = FileNameOfPath(where.path);
        const auto sectionOffset = static_cast<unsigned long long>(where.sectionOffset);
        Plat::SymbolInfo info;
        // Without names, each line puts pc before sp. The two formats with names put sp first.
        // When Describe fails, the line falls back to the section and offset form.
        if (!useNames) {
            t += FormatString("%s  %s  %04X:%08llX %s\r\n", Hex16(frame.pc).c_str(), Hex16(frame.sp).c_str(),
                              where.section, sectionOffset, fileName.c_str());
        } else if (symbols.Describe(where, !frame.exact, info)) {
            t += FormatString("%s %s %s+%llX\r\n", Hex16(frame.sp).c_str(), Hex16(frame.pc).c_str(),
                              info.function.c_str(), static_cast<unsigned long long>(info.offset));
            // The source line is added only when Describe found a source file.
            if (!info.sourceFile.empty())
                t += FormatString("    %s:%d\r\n", info.sourceFile.c_str(), info.line);
        } else {
            t += FormatString("%s %s %04X:%08llX %s\r\n", Hex16(frame.sp).c_str(), Hex16(frame.pc).c_str(),
                              where.section, sectionOffset, fileName.c_str());
        }
    }
    t += "\r\n";

    const Plat::CrashRegisters& r = details.registers;
    // Either the whole register block is printed or a single "not available" line.
    if (r.valid) {
        auto v = [](uint64_t x) { return static_cast<unsigned long long>(x); };
        t += FormatString("RAX:%016llX RBX:%016llX RCX:%016llX RDX:%016llX RSI:%016llX RDI:%016llX\r\n", v(r.rax),
                          v(r.rbx), v(r.rcx), v(r.rdx), v(r.rsi), v(r.rdi));
        t += FormatString("R8:%016llX R9:%016llX R10:%016llX R11:%016llX R12:%016llX R13:%016llX R14:%016llX "
                          "R15:%016llX\r\n",
                          v(r.r8), v(r.r9), v(r.r10), v(r.r11), v(r.r12), v(r.r13), v(r.r14), v(r.r15));
        t += FormatString("RIP:%016llX RSP:%016llX  RBP:%016llX\r\n", v(r.rip), v(r.rsp), v(r.rbp));
        t += FormatString("CS:%04X SS:%04X FS:%04X GS:%04X\r\n", r.cs, r.ss, r.fs, r.gs);
        t += FormatString("Flags:%08X\r\n", r.flags);
    } else {
        t += "Registers: not available\r\n";
    }
    t += "\r\n";
    t += systemInfo;
    // The crash info is appended only when there is an application and the info is not empty.
    if (details.hasApplication && !details.crashInfo.empty())
        t += "\r\n" + details.crashInfo;
    return report;
}

}  // namespace Vorn
