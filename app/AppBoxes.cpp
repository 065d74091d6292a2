// Message and error boxes. In screen-saver mode nobody is there to answer
// them: each becomes a line in the screen saver's log. The narrow forms log
// their own bytes and otherwise show the wide box, as the host would.
#include "app/StringUtils.h"
#include "app/VornAppBase.h"
#include "platform/Text.h"

namespace Vorn {

int VornAppBase::MessageBoxWide(std::u16string_view text, std::u16string_view caption, uint32_t type)
{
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
        LogScreenSaverError(std::string(text));
        return Plat::IDOK;
    }
    return MessageBoxWide(Plat::Utf8ToUtf16(text), Plat::Utf8ToUtf16(caption), type);
}

void VornAppBase::ShowErrorBoxWide(std::u16string_view text)
{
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
        LogScreenSaverError(std::string(text));
        return;
    }
    ShowErrorBoxWide(Plat::Utf8ToUtf16(text));
}

}  // namespace Vorn
