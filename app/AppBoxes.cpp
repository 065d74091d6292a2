// Message and error boxes. In screen-saver mode nobody is there to answer
// them: each becomes a line in the screen saver's log. The narrow forms log
// their own bytes and otherwise show the wide box, as the host would.
#include "util/StringUtils.h"
#include "app/VornAppBase.h"
#include "platform/Text.h"

namespace Vorn {

namespace {

bool IsErrorBox(uint32_t type)
{
    return (type & 0xF0u) == Plat::MB_ICONERROR;
}

}  // namespace

// The box may not show (no screen, the dummy video driver, screen-saver
// mode): the text goes to standard error and the log first.
void VornAppBase::EchoErrorText(std::string_view text)
{
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    DebugOutput("Error: " + line + "\n");
}

int VornAppBase::MessageBoxWide(std::u16string_view text, std::u16string_view caption, uint32_t type)
{
    if (IsErrorBox(type))
        EchoErrorText(WideToNarrow(text));
    if (mScreenSaverMode) {
        LogScreenSaverError(WideToNarrow(text));
        return Plat::IDOK;
    }
    if (!mHost)
        return 0;  // no box could be shown
    BeginPopup();
    const int answer = mHost->ShowMessageBox(mMainWindow, text, caption, type);
    EndPopup();
    return answer;
}

int VornAppBase::MessageBoxNarrow(std::string_view text, std::string_view caption, uint32_t type)
{
    if (mScreenSaverMode) {
        if (IsErrorBox(type))
            EchoErrorText(text);
        LogScreenSaverError(std::string(text));
        return Plat::IDOK;
    }
    return MessageBoxWide(Plat::Utf8ToUtf16(text), Plat::Utf8ToUtf16(caption), type);
}

void VornAppBase::ShowErrorBoxWide(std::u16string_view text)
{
    EchoErrorText(WideToNarrow(text));
    if (mScreenSaverMode) {
        LogScreenSaverError(WideToNarrow(text));
        return;
    }
    BeginPopup();
    if (mHost && !mShutDown)
        mHost->ShowMessageBox(mMainWindow, text, GetString("FATAL_ERROR", u"FATAL ERROR"), Plat::MB_ICONERROR);
    EndPopup();
}

void VornAppBase::ShowErrorBoxNarrow(std::string_view text)
{
    if (mScreenSaverMode) {
        EchoErrorText(text);
        LogScreenSaverError(std::string(text));
        return;
    }
    ShowErrorBoxWide(Plat::Utf8ToUtf16(text));
}

}  // namespace Vorn
