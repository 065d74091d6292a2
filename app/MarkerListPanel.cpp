#include "app/MarkerListPanel.h"

#include "util/DemoFile.h"
#include "app/VornAppBase.h"
#include "graphics/SysFont.h"
#include "platform/FontFace.h"
#include "platform/Text.h"
#include "graphics/Font.h"
#include "widgets/Dialog.h"
#include "widgets/ListWidget.h"
#include "widgets/ScrollbarWidget.h"

#include <algorithm>

namespace Vorn {

namespace {

constexpr int kListId = 100;
constexpr int kScrollId = 101;
constexpr int kMinWidth = 320;
constexpr int kListHeight = 200;
constexpr int kScrollWidth = 16;
constexpr int kSide = 28;  // the dialog's content inset and a little air

}  // namespace

// The dialog: a header, the list with its scroll bar, a Close button.
class MarkerListPanel::Box : public Dialog {
public:
    Box(VornAppBase& app, ListListener* listener)
        : Dialog(nullptr, nullptr, kListId, false, u"Marker List", u"", u"Close", 3),
          font(std::make_unique<SysFont>(&app, "Tahoma", 8, Plat::FontCharsetAnsi)),
          list(kListId, font.get(), listener),
          scroll(kScrollId, &list)
    {
        list.SetPaletteEntry(2, Color(255, 255, 255));  // light lines on the dark box
        list.scrollbar = &scroll;
        list.takesKeyboard = true;  // a click gives it the wheel
    }
    ~Box() override
    {
        if (parent)
            parent->DetachChild(this);
        DetachAllChildren(false, false);
    }

    // Sized for the lines (within the area given), the list below the header.
    void Layout(int maxWidth)
    {
        const int w = std::clamp(list.FitWidth() + 2 * kSide + kScrollWidth, kMinWidth, std::max(kMinWidth, maxWidth));
        const int base = HeightForWidth(w);  // header and button row
        SetBounds(0, 0, w, base + kListHeight + 8);
        const int top = contentInsets.top + headerFont->GetHeight() - headerFont->GetAscentPadding() + headerGap;
        const int listWidth = w - 2 * kSide - kScrollWidth;
        list.SetBounds(kSide, top, listWidth, kListHeight);
        scroll.LayoutScrollbar(kSide + listWidth, top, kScrollWidth, kListHeight);
        AttachChild(&list);
        AttachChild(&scroll);
    }

    std::unique_ptr<SysFont> font;
    ListWidget list;
    ScrollbarWidget scroll;
};

MarkerListPanel::MarkerListPanel(VornAppBase& app) : DemoPanel(app), mBox(std::make_unique<Box>(app, this))
{
    const int now = app.GetUpdateCount();
    for (const DemoMarker& marker : app.mDemoMarkers) {
        if (marker.updateCount <= now)
            continue;
        const int64_t ms = (int64_t{app.mDemoLength} - marker.updateCount) * app.mFrameTime;
        mBox->list.AppendLine(Plat::Utf8ToUtf16(marker.name) + u" (" + Plat::Utf8ToUtf16(FormatDemoClock(ms)) + u")",
                              false);
        mUpdates.push_back(marker.updateCount);
    }
    mBox->Layout(mManager.width - 20);
    Present(*mBox);
}

MarkerListPanel::~MarkerListPanel() = default;

ListWidget& MarkerListPanel::List()
{
    return mBox->list;
}

void MarkerListPanel::ItemClicked(int, int line, int clickCount)
{
    if (line < 0 || line >= static_cast<int>(mUpdates.size()))
        return;
    mBox->list.SelectLine(line);
    // A left double click; the marker may lie behind the playback by now.
    const int target = mUpdates[static_cast<size_t>(line)];
    if (clickCount == 2 && target > mApp.GetUpdateCount()) {
        mApp.mJumpTarget = target;
        Close();
    }
}

void MarkerListPanel::ChoiceReleased(int, int)
{
    Close();
}

}  // namespace Vorn
