/*
 * Both halves of the crash catcher live here. In the crashing program, InstallCrashHandler sets up
 * the platform catcher with one CrashAppSink, whose AddRecords writes the application's records
 * (product, drivers, crash text, extra fields, an attachment) into the raw report. In the reporter
 * copy, RunCrashReporter parses that raw report, builds the text with symbol names, annotates it
 * from a map file and writes crash.txt. It then fills the shared CrashReporter instance and runs a
 * CrashWindow on it. The report server is read from the crashed program's settings only when the
 * report has an application part.
 */
#include "crash/CrashReporter.h"

#include "util/DemoCommand.h"
#include "util/DemoFile.h"
#include "app/VornAppBase.h"
#include "crash/CrashReport.h"
#include "crash/CrashWindow.h"
#include "crash/MapFile.h"
#include "crash/ReportHost.h"
#include "platform/Files.h"
#include "platform/SdlHost.h"
#include "platform/Settings.h"
#include "platform/Thread.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

namespace Vorn {

namespace {

// A raw report is a few hundred kilobytes at most; anything far larger is
// not one.
constexpr size_t kMaxRawReport = 64 * 1024 * 1024;

// Ends the demo being recorded at the crash's update and writes it, without
// the error box of an ordinary save (nobody may be there to answer it).
bool SaveCrashDemo(VornAppBase& app)
{
    // The current update's delta goes in first and a Filler command follows, so the buffer is
    // closed before the file image is built from it.
    app.RecordFrameDelta();
    WriteDemoCommand(app.mDemoBuffer, DemoCommand::Filler);
    const std::vector<uint8_t> image =
        BuildDemoFile(app.mRandomSeed, app.mProductVersion, app.mDemoMarkers, app.mUpdateCount, app.mDemoBuffer);
    std::string error;
    // The error text is dropped; only success decides whether the demo becomes the attachment.
    return WriteDemoFile(app.mDemoFileName, image, error);
}

}  // namespace

CrashReporter& CrashReporter::Get()
{
    // Allocated once and never deleted, so the instance is never destroyed, not even at static
    // destruction.
    static CrashReporter* reporter = new CrashReporter;
    return *reporter;
}

void CrashAppSink::AddRecords(Plat::CrashRecordWriter& writer, bool inSignal)
{
    // Without an application no records are added at all, not even "app".
    VornAppBase* app = GetVornApp();
    if (app == nullptr)
        return;
    // This record marks the report as having an application part; the records below follow it.
    writer.Text("app", "1");
    // Hiding the window calls into the window system, which the
    // interrupted code may be inside of: only on the terminate path of the
    // main thread. Elsewhere the application is only marked as crashed.
    if (!inSignal && Plat::CurrentThreadId() == app->mMainThreadId)
        app->SilenceAndHide();
    else
        app->mCrashed = true;
    writer.Text("product", app->mProductName);
    writer.Text("version", app->mProductVersion);
    writer.Text("company", app->mCompanyName);
    writer.Text("regkey", app->mRegKey);
    // SDL may give null when no driver is running; such a driver is written as an empty text.
    const char* video = SDL_GetCurrentVideoDriver();
    const char* audio = SDL_GetCurrentAudioDriver();
    writer.Text("video", video ? video : "");
    writer.Text("audio", audio ? audio : "");
    writer.Text("info", app->GetCrashInfoText());
    std::map<std::string, std::string> fields;
    app->AddCrashReportFields(fields);
    // Each field becomes a "fieldname" record followed by its "fieldvalue" record, in the map's
    // sorted name order.
    for (const auto& [name, value] : fields) {
        writer.Text("fieldname", name);
        writer.Text("fieldvalue", value);
    }
    std::string attachment;
    // The demo is the attachment only while recording and only when its save succeeds; a non-empty
    // GetCrashAttachment replaces it.
    if (app->mRecordingDemo && SaveCrashDemo(*app))
        attachment = app->mDemoFileName;
    const std::string extra = app->GetCrashAttachment();
    if (!extra.empty())
        attachment = extra;
    // "attach" is written only together with an attachment name.
    if (!attachment.empty()) {
        writer.Text("attachment", attachment);
        writer.Text("attach", "1");
    }
    // Nothing after the crash is recorded or played back.
    app->mRecordingDemo = false;
    app->mPlayingDemo = false;
}

void InstallCrashHandler(const std::string& reportFolder)
{
    // Static, so the pointer handed to SetSink stays valid for the rest of the program.
    static CrashAppSink sink;
    Plat::CrashSignalsOptions options;
    options.reportFolder = reportFolder;
    const std::string program = Plat::CurrentProgramPath();
    // Without a program path, options.reporter keeps its default and no reporter command is given.
    if (!program.empty())
        options.reporter = {program, kCrashReportOption};
    Plat::CrashSignals::Install(options);
    Plat::CrashSignals::SetSink(&sink);
}

void RestoreCrashHandler()
{
    // The reverse of InstallCrashHandler's order: the sink is detached before the catcher is
    // removed.
    Plat::CrashSignals::SetSink(nullptr);
    Plat::CrashSignals::Uninstall();
}

std::string ReadReportHostSetting(const std::string& company, const std::string& product,
                                  const std::string& registryKey)
{
    // An empty company name is replaced by the product name.
    const std::string path = Plat::Settings::DefaultPath(company.empty() ? product : company, product);
    if (path.empty() || registryKey.empty() || !Plat::FileExists(path))
        return {};
    Plat::Settings settings;
    if (!settings.Open(path))
        return {};
    Plat::RegType type = 0;
    std::vector<uint8_t> data;
    // Only a REG_SZ value under "SOFTWARE\" plus the key is used; any other type counts as unset.
    if (!settings.QueryValue("SOFTWARE\\" + registryKey, kReportHostSetting, type, data) || type != Plat::REG_SZ)
        return {};
    std::string value(data.begin(), data.end());
    // Stored strings may carry their terminating NULs; all trailing ones are stripped.
    while (!value.empty() && value.back() == '\0')
        value.pop_back();
    ReportAddress address;
    std::string why;
    // An empty value is returned as it is without a message; only a non-empty one that does not
    // parse is reported and dropped.
    if (!value.empty() && !ParseReportHost(value, address, &why)) {
        std::fprintf(stderr, "Crash report: the %s setting is not used: %s\n", kReportHostSetting, why.c_str());
        return {};
    }
    return value;
}

bool WriteCrashFile(const std::string& path, const std::string& text)
{
    // One CR LF is appended; an empty error text from WriteFileAtomically means success.
    return Plat::WriteFileAtomically(Plat::ToNativePath(path), text + "\r\n").empty();
}

int RunCrashReporter(const std::string& rawReportPath)
{
    std::string raw;
    CrashDetails details;
    // An unreadable, oversized or unparsable file ends the reporter with status 1 and no window.
    if (!ReadWholeFile(rawReportPath, raw, kMaxRawReport) || !ParseCrashDetails(raw, details)) {
        std::fprintf(stderr, "Crash report: %s is no crash report\n", rawReportPath.c_str());
        return 1;
    }
    Plat::Symbols symbols;
    CrashReportText report = BuildCrashReportText(details, symbols, true, GetSystemInfoText(details));

    CrashReporter& reporter = CrashReporter::Get();
    // Kept for the clipboard and "Copy Report", which use the text without map annotation.
    reporter.mUnannotatedText = report.text;
    AnnotateWithMapFile(report.text);
    // The folder must end with a separator; empty makes the path relative to the working folder.
    const std::string crashFile = details.folder + "crash.txt";
    // A failed write is only reported; the window is still shown.
    if (WriteCrashFile(crashFile, report.text))
        std::fprintf(stderr, "The crash report is in %s\n", crashFile.c_str());
    else
        std::fprintf(stderr, "The crash report could not be written to %s\n", crashFile.c_str());

    reporter.mErrorTitle = report.title;
    reporter.mErrorText = report.text;
    reporter.mHasApplication = details.hasApplication;
    reporter.mProductName = details.productName;
    reporter.mProductVersion = details.productVersion;
    reporter.mExtraFields = details.fields;
    reporter.mAttachmentName = details.attachmentName;
    reporter.mAttachFile = details.attachFile;
    if (details.hasApplication)
        reporter.mReportHost = ReadReportHostSetting(details.companyName, details.productName, details.registryKey);

    std::string error;
    std::unique_ptr<Plat::SdlHost> host = Plat::SdlHost::Create(&error);
    if (!host) {
        std::fprintf(stderr, "Crash report: no window can be shown: %s\n", error.c_str());
        // Still status 0: the report file has already been written.
        return 0;
    }
    CrashWindow window(*host, reporter);
    window.RunOnSdl(*host);
    return 0;
}

}  // namespace Vorn
