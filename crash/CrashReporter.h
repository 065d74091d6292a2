#pragma once
// The crash catcher's process-wide state and its two halves.
//
// In the program: InstallCrashHandler (called first thing by the entry)
// sets up the platform's catcher with CrashAppSink, which adds what the
// application owes a report when a crash comes: its crash text, product and
// version, extra upload fields, the demo being recorded (closed with a
// Filler event and saved, to be offered as the attachment), and the SDL
// drivers. The crashed process then starts a fresh copy of the program as
// the reporter ("-crashreport <raw report>") and waits for it.
//
// In the reporter: RunCrashReporter reads the raw report, names functions
// and source lines, rewrites addresses from a linker map in the working
// folder, writes "crash.txt" into the report folder (the user data folder),
// and shows the report window, from which a report can be sent to the
// "ReportHost" setting's server.
#include "platform/CrashSignals.h"

#include <atomic>
#include <map>
#include <string>

namespace Vorn {

class CrashReporter {
public:
    static CrashReporter& Get();

    // What the report is and what an upload sends.
    std::string mErrorTitle;
    std::string mErrorText;
    std::string mUnannotatedText;   // the report before map annotation
    std::string mUserText;
    std::string mAttachmentName;
    bool mAttachFile = false;       // a file is offered; the user chooses
    // The report server ("host[:port]"); empty hides the upload.
    std::string mReportHost;
    // The crashed program's application, when it had one.
    bool mHasApplication = false;
    std::string mProductName;
    std::string mProductVersion;
    std::map<std::string, std::string> mExtraFields;
    std::atomic<bool> mCloseRequested{false};
};

// The application's part of a raw report.
class CrashAppSink : public Plat::CrashSink {
public:
    void AddRecords(Plat::CrashRecordWriter& writer, bool inSignal) override;
};

// The program's entry calls it before anything else; reportFolder is the
// user data folder of the program (ends with '/').
void InstallCrashHandler(const std::string& reportFolder);
// At normal exit.
void RestoreCrashHandler();

// The option that makes a copy of the program the reporter.
inline constexpr const char* kCrashReportOption = "-crashreport";

// The setting that names the report server, and its value from the crashed
// program's settings (validated; empty when unset or not a plain host).
inline constexpr const char* kReportHostSetting = "ReportHost";
std::string ReadReportHostSetting(const std::string& company, const std::string& product,
                                  const std::string& registryKey);

// The reporter's work; the program's exit status.
int RunCrashReporter(const std::string& rawReportPath);

// Writes the report and one line end, replacing the file.
bool WriteCrashFile(const std::string& path, const std::string& text);

}  // namespace Vorn
