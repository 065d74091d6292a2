// The command line, numbered demo files and the one-instance rule.
#include "util/StringUtils.h"
#include "app/VornAppBase.h"
#include "platform/CommandLine.h"
#include "platform/Files.h"
#include "platform/Text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <utility>

namespace Vorn {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The number of a numbered demo file: the name must be exactly prefix,
// a decimal number as printf writes it, and ".dmo". -1 otherwise.
int DemoNumberOf(const std::string& fileName, const std::string& prefix)
{
    static const std::string kSuffix = ".dmo";
    if (fileName.size() <= prefix.size() + kSuffix.size() || fileName.compare(0, prefix.size(), prefix) != 0 ||
        fileName.compare(fileName.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return -1;
    const std::string digits = fileName.substr(prefix.size(), fileName.size() - prefix.size() - kSuffix.size());
    // A leading zero would name a file that the number does not give back
    // (and so could never be deleted by it).
    if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
        return -1;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// atoi's reading (leading blanks, sign, digits, 0 without any), with values
// out of range held at the ends instead of undefined.
int OptionNumber(const std::string& value)
{
    const long long n = std::strtoll(value.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

}  // namespace

// ------------------------------------------------------------ command line

void VornAppBase::ReadCommandLine()
{
    const std::string line = Plat::GetCommandLine();
    size_t start = 0;
    if (!line.empty() && line[0] == '"') {
        const size_t close = line.find('"', 1);
        if (close == std::string::npos) {
            mCommandLineRead = true;
            return;
        }
        start = close + 1;
    }
    size_t blank = start;
    while (blank < line.size() && !IsBlank(line[blank]))
        ++blank;
    if (blank < line.size())
        ParseCommandLine(line.substr(blank + 1));
    mCommandLineRead = true;
}

void VornAppBase::ParseCommandLine(const std::string& text)
{
    std::string name;
    std::string value;
    bool inQuotes = false;
    bool valueMode = false;

    auto endParameter = [&] {
        // The buffers are emptied first: the handler may throw or exit.
        const std::string n = std::move(name);
        const std::string v = std::move(value);
        name.clear();
        value.clear();
        valueMode = false;
        if (!n.empty())
            HandleCommandLineParam(n, v);
    };

    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            if (!inQuotes)
                endParameter();
        } else if (IsBlank(c) && !inQuotes) {
            endParameter();
        } else if (c == '=' && !valueMode) {
            // Only the first '=' separates; later ones belong to the value
            // (a file name may hold one).
            valueMode = true;
        } else if (valueMode) {
            value += c;
        } else {
            name += c;
        }
    }
    endParameter();
}

void VornAppBase::HandleCommandLineParam(const std::string& name, const std::string& value)
{
    // Numbered demos live where a demo file of the base name would:
    // scanned, recorded, played and deleted there.
    if (name == "-play") {
        mPlayingDemo = true;
        mRecordingDemo = false;
    } else if (name == "-recnum") {
        int keep = OptionNumber(value);
        if (keep <= 0)
            keep = 5;
        const std::string base = InAppDataFolder(mDemoBaseName);
        if (const std::string folder = FolderOfPath(base); !folder.empty())
            Plat::CreateFolders(folder);
        const int highest = NumberedDemoScan(base, keep, true);
        mDemoFileName = base + FormatString("%d.dmo", highest + 1);
        mRecordingDemo = true;
        mPlayingDemo = false;
    } else if (name == "-playnum") {
        // 1 is the newest: a count below it names no demo.
        const int nth = OptionNumber(value);
        if (nth < 1)
            RefuseOption("The option -playnum needs a number from 1 up (1 is the newest demo), not \"" + value +
                         "\".");
        const int back = nth - 1;
        const std::string base = InAppDataFolder(mDemoBaseName);
        const int highest = NumberedDemoScan(base, back, false);
        mDemoFileName = base + FormatString("%d.dmo", highest - back);
        mPlayingDemo = true;
        mRecordingDemo = false;
    } else if (name == "-record") {
        mRecordingDemo = true;
        mPlayingDemo = false;
    } else if (name == "-demofile") {
        mDemoFileName = InAppDataFolder(value);
    } else if (name == "-crash") {
        // Left unhandled on purpose: the crash catcher reports it.
        throw std::runtime_error("Crash requested by the command line");
    } else if (name == "-screensaver") {
        mScreenSaverMode = true;
    } else if (name == "-changedir") {
        if (value.empty())
            RefuseOption("The option -changedir names no folder.");
        mWorkingFolder = value;
    } else {
        ShowErrorBoxWide(GetString("INVALID_COMMANDLINE_PARAM", u"Invalid command line parameter: ") +
                         Plat::Utf8ToUtf16(name));
        RestoreAndExit(kErrorExitStatus);
    }
}

void VornAppBase::RefuseOption(const std::string& text)
{
    ShowErrorBoxNarrow(text);
    RestoreAndExit(kErrorExitStatus);
}

void VornAppBase::ChangeToWorkingFolder()
{
    if (ChangeDirHook(mWorkingFolder) || mWorkingFolder.empty() || Plat::ChangeFolder(mWorkingFolder))
        return;
    // Everything the program reads lies there: without it the first file
    // missed would be blamed instead.
    const char* why = "cannot be entered";
    switch (Plat::GetPathKind(mWorkingFolder)) {
    case Plat::PathKind::None: why = "does not exist"; break;
    case Plat::PathKind::File: why = "is a file, not a folder"; break;
    case Plat::PathKind::Folder: break;
    }
    ShowErrorBoxNarrow("The working folder " + mWorkingFolder + " " + why + ".");
    RestoreAndExit(kErrorExitStatus);
}

int VornAppBase::NumberedDemoScan(const std::string& base, int count, bool deleteOldest)
{
    // The names found are matched against the base's last component.
    const size_t slash = base.find_last_of("/\\");
    const std::string prefix = slash == std::string::npos ? base : base.substr(slash + 1);

    std::set<int> numbers;
    Plat::FindFiles find;
    Plat::FoundFile found;
    if (!find.First(base + "*.dmo", found))
        return 0;
    do {
        if (found.isFolder)
            continue;
        const int number = DemoNumberOf(found.name, prefix);
        if (number >= 0)
            numbers.insert(number);
    } while (find.Next(found));
    find.Close();

    if (numbers.empty())
        return 0;
    if (deleteOldest && static_cast<long long>(numbers.size()) > static_cast<long long>(count) - 1)
        Plat::RemoveFile(base + std::to_string(*numbers.begin()) + ".dmo");
    return *numbers.rbegin();
}

// --------------------------------------------------------- single instance

void VornAppBase::AcquireSingleInstance()
{
    if (!mHost)
        return;
    mNotifyMessage = mHost->RegisterWindowMessage("Notify" + mProductName);
    if (!mInstance)
        mInstance = std::make_unique<Plat::Instance>();
    if (!mInstance->TryAcquire(mProductName))
        NotifyRunningInstance();
    else if (!mInstance->Error().empty())
        DebugOutput("Single instance: " + mInstance->Error() + "\r\n");
}

void VornAppBase::NotifyRunningInstance()
{
    if (!mSingleInstance || mScreenSaverMode)
        return;
    if (mNotifyMessage != 0 && mInstance)
        mInstance->NotifyFirst(0, 0);
    RestoreAndExit(0);
}

void VornAppBase::OnInstanceNotify(Plat::WPARAM wParam, Plat::LPARAM)
{
    if (wParam != 0 || !mHost || !mMainWindow)
        return;
    if (mHost->IsMinimised(mMainWindow))
        mHost->ShowWindow(mMainWindow, Plat::SW_RESTORE);
    mHost->SetForegroundWindow(mMainWindow);
}

void VornAppBase::PollInstanceNotices()
{
    if (!mInstance || !mHost || !mMainWindow || mNotifyMessage == 0)
        return;
    for (const Plat::InstanceNotice& notice : mInstance->Poll()) {
        Plat::Message m;
        m.window = mMainWindow;
        m.message = mNotifyMessage;
        m.wParam = static_cast<Plat::WPARAM>(notice.wParam);
        m.lParam = static_cast<Plat::LPARAM>(notice.lParam);
        mHost->PostMessage(m);
    }
}

}  // namespace Vorn
