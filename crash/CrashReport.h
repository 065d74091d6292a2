#pragma once
// The crash report: what the crashed process wrote in its raw report
// (CrashDetails), and the text made of it, line by line in this order:
//   the exception line; "Module: "; "Logical Address: "; an empty line;
//   the stack trace; an empty line; the register lines; an empty line;
//   the system lines; with a non-empty application text, an empty line and
//   that text.
// Lines end in CR LF. Code addresses are placed in their program file as
// section:offset (stable wherever the file was loaded) and named through
// the file's symbols when it has them.
#include "platform/StackWalker.h"
#include "platform/Symbols.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Vorn {

struct CrashDetails {
    int signal = 0;
    int code = 0;
    uint64_t fault = 0;
    uint64_t thread = 0;
    int pid = 0;
    std::string cppType;   // the type of an unhandled C++ exception (mangled)
    std::string cppMessage;  // its what(), when it is a standard exception
    Plat::CrashRegisters registers;
    std::vector<Plat::StackFrame> frames;
    Plat::ModuleMap modules;
    std::string folder;     // where "crash.txt" goes; empty: the working folder
    bool complete = false;  // the crashed process finished its report
    // What the application added; hasApplication is false without one.
    bool hasApplication = false;
    std::string crashInfo;
    std::string productName;
    std::string productVersion;
    std::string companyName;
    std::string registryKey;
    std::string videoDriver;
    std::string audioDriver;
    std::map<std::string, std::string> fields;
    std::string attachmentName;
    bool attachFile = false;
};

// A whole file; false when it cannot be read or is larger than the limit.
bool ReadWholeFile(const std::string& path, std::string& out, size_t limit);

// False when the text is no raw report (no signal record).
bool ParseCrashDetails(std::string_view raw, CrashDetails& out);

// The part of the text after the last '\' or '/' (whichever comes later).
std::string FileNameOfPath(std::string_view path);

// Places a code address: the module's path, its section (1-based) and the
// offset in it. False, an empty module and 0:0 outside every module or
// section.
bool FindLogicalAddress(Plat::Symbols& symbols, const Plat::ModuleMap& modules, uint64_t address,
                        std::string& modulePath, unsigned& section, uint64_t& offset);

// The exception code of the crash.
uint32_t CrashExceptionCode(const CrashDetails& details);
// The frame the report names as the crash's place: the faulting frame, or
// for an unhandled C++ exception or abort() the first frame after the
// C++ and C runtime's own (the throw or the abort call).
size_t CrashFrameIndex(const CrashDetails& details);

// The kernel and C library lines, and with an application its video and
// audio drivers.
std::string GetSystemInfoText(const CrashDetails& details);

struct CrashReportText {
    std::string text;    // the report
    std::string title;   // "Exception at %04X:%08X"
};

// With names the trace names functions and source lines where the files
// have symbols; without, it is the plain frame list.
CrashReportText BuildCrashReportText(const CrashDetails& details, Plat::Symbols& symbols, bool useNames,
                                     const std::string& systemInfo);

}  // namespace Vorn
