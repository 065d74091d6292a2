// Opening web links, and the watch that decides whether a browser came up:
// the application losing the focus means it did; still having it twelve
// seconds later means it did not. Also the product version of a file.
//
// Only http and https links are opened, through the host's opener (no
// shell). The game may name a link file instead ("play.url"): its URL=
// line is read and checked the same way; a file name itself never reaches
// the opener. During playback nothing is launched: the recorded answer and
// the recorded activation events decide.
#include "app/VornAppBase.h"

#include "app/InternetShortcut.h"
#include "util/StringUtils.h"
#include "platform/Clock.h"
#include "platform/Host.h"
#include "platform/Text.h"

#include <filesystem>
#include <system_error>

namespace Vorn {

namespace {

// Judged only after this long without a gap in the window timer: a program
// that was stopped (a debugger, a suspended machine) did not see the browser.
constexpr uint32_t kUrlWatchSettleMs = 5000;
constexpr uint32_t kUrlSucceededMs = 8000;
constexpr uint32_t kUrlFailedMs = 12000;

uint32_t Now()
{
    return Plat::GetClock().TickCount();
}

bool EndsWithNoCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && Plat::EqualIgnoringAsciiCase(text.substr(text.size() - tail.size()), tail);
}

}  // namespace

std::string VornAppBase::ResolveLinkTarget(const std::string& url)
{
    if (Plat::IsOpenableUrl(url))
        return url;
    if (!EndsWithNoCase(url, ".url"))
        return std::string();
    Buffer file;
    if (!ReadFileToBuffer(url, file))
        return std::string();
    const std::string target = InternetShortcutUrl(
        std::string_view(reinterpret_cast<const char*>(file.DataPointer()), static_cast<size_t>(file.ByteLength())));
    return Plat::IsOpenableUrl(target) ? target : std::string();
}

bool VornAppBase::OpenURL(const std::string& url, bool closeAfter)
{
    if (mUrlPending && url == mPendingUrl)
        return true;
    mCloseAfterUrl = closeAfter;
    mUrlPending = true;
    mPendingUrl = url;
    mUrlOpenTime = Now();

    bool launched = false;
    if (!mPlayingDemo && mHost) {
        const std::string target = ResolveLinkTarget(url);
        if (target.empty())
            DebugOutput("Not opened (not an http or https link): " + url + "\r\n");
        else
            launched = mHost->OpenURL(target);
    }
    // What the opener said is outside input: a played demo takes the
    // recorded answer.
    SyncDemoBool(launched);
    if (launched)
        return true;
    OpenURLFailed(url);
    return false;
}

void VornAppBase::OpenURLFailed(const std::string&)
{
    mUrlPending = false;
}

void VornAppBase::OpenURLSucceeded(const std::string&)
{
    mUrlPending = false;
    if (mCloseAfterUrl)
        Shutdown();
}

void VornAppBase::NoteActivationForUrl()
{
    if (mUrlPending && !mActive) {
        const std::string url = mPendingUrl;
        OpenURLSucceeded(url);
    }
}

void VornAppBase::UrlWatchTick(uint32_t now)
{
    if (!mUrlPending || now - mTimerRunStart <= kUrlWatchSettleMs)
        return;
    const uint32_t open = now - mUrlOpenTime;
    const std::string url = mPendingUrl;
    if (open > kUrlSucceededMs && !mActive)
        OpenURLSucceeded(url);
    else if (open > kUrlFailedMs && mActive)
        OpenURLFailed(url);
}

// There are no version resources here: the running program carries the
// version it was built with, and no other file has one.
std::string VornAppBase::GetProductVersion(const std::string& path)
{
    std::error_code error;
    if (!path.empty() && std::filesystem::equivalent(path, RunningProgramPath(), error))
        return VORN_PRODUCT_VERSION;
    return std::string();
}

std::string VornAppBase::RunningProgramPath()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

}  // namespace Vorn
