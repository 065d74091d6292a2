/*
 * Builds the jump-to-time dialog on the panel's own manager, fills its field with the stored text,
 * and on Ok or Enter stores the text, folds it into seconds and turns those into an update count
 * for the application's jump target. Both conversions clamp to a fixed bound, so no step of them
 * can overflow.
 */
#include "app/JumpTimePanel.h"

#include "util/StringUtils.h"
#include "app/VornAppBase.h"
#include "graphics/Graphics.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "graphics/Font.h"
#include "widgets/Dialog.h"
#include "widgets/DialogButton.h"
#include "widgets/EditWidget.h"

#include <algorithm>
#include <vector>

namespace Vorn {

namespace {

constexpr int kFieldId = 100;
constexpr int kWidth = 320;
constexpr int kFieldHeight = 24;
constexpr int kSide = 28;
constexpr char kSettingName[] = "DemoJumpTime";
// Read back as the box stored it: a short text.
constexpr size_t kMaxStoredBytes = 1000;
// With values held at 2^50, value x 10 + 9 and total x 60 plus a piece both stay below 2^56, far
// inside int64_t.
constexpr int64_t kSecondsBound = int64_t{1} << 50;

int64_t Bounded(int64_t value)
{
    return std::clamp(value, -kSecondsBound, kSecondsBound);
}

// Only what a time is written with.
class TimeField : public EditWidget {
public:
    using EditWidget::EditWidget;
    bool IsWordChar(char16_t c) override { return (c >= u'0' && c <= u'9') || c == u':'; }
};

}  // namespace

int64_t ParseJumpSeconds(std::u16string_view text)
{
    int64_t total = 0;
    for (;;) {
        const size_t colon = text.find(u':');
        const std::u16string_view piece = text.substr(0, colon);
        size_t i = 0;
        // Blanks are space and the control characters from tab to carriage return.
        while (i < piece.size() && (piece[i] == u' ' || (piece[i] >= u'\t' && piece[i] <= u'\r')))
            ++i;
        bool negative = false;
        if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-'))
            negative = piece[i++] == u'-';
        int64_t value = 0;
        for (; i < piece.size() && piece[i] >= u'0' && piece[i] <= u'9'; ++i)
            value = Bounded(value * 10 + (piece[i] - u'0'));
        // For example "1:30" gives 0 x 60 + 1 = 1, then 1 x 60 + 30 = 90, while "-1:30" gives -1 x
        // 60 + 30 = -30, because a sign applies only to its own piece.
        total = Bounded(total * 60 + (negative ? -value : value));
        if (colon == std::u16string_view::npos)
            return total;
        text.remove_prefix(colon + 1);
    }
}

int JumpTargetFor(int64_t seconds, int demoLength, int frameTime)
{
    // Example: 90 seconds at frame time 10 gives 91 x 1000 / 10 = 9100 updates, so a 20000-update
    // demo jumps to 10900; a frame time of zero or less counts as 1.
    const int64_t before = (Bounded(seconds) + 1) * 1000 / std::max(frameTime, 1);
    // The upper bound is at least 0 so that clamp's range stays valid for a negative length; a
    // negative time lands past the end and is clamped to the length.
    return static_cast<int>(std::clamp<int64_t>(int64_t{demoLength} - before, 0, std::max(demoLength, 0)));
}

// The dialog: a header, the time field, Ok and Cancel.
class JumpTimePanel::Box : public Dialog {
public:
    explicit Box(EditListener* listener)
        : Dialog(nullptr, nullptr, kFieldId, false, u"Jump To Time", u"", u"", 1), field(kFieldId, listener)
    {
        yesButton->label = u"Ok";
        noButton->label = u"Cancel";
        field.maxChars = kMaxChars;
        const int base = HeightForWidth(kWidth);
        SetBounds(0, 0, kWidth, base + kFieldHeight + 8);
        const int top = contentInsets.top + headerFont->GetHeight() - headerFont->GetAscentPadding() + headerGap;
        field.SetBounds(kSide, top, kWidth - 2 * kSide, kFieldHeight);
        AttachChild(&field);
    }
    ~Box() override
    {
        // The box is detached from the manager before its members are destroyed.
        if (parent)
            parent->DetachChild(this);
        // The field member is destroyed before the Dialog base, so it is taken out of the child
        // list first.
        DetachAllChildren(false, false);
    }

    void Paint(Graphics& g) override
    {
        Dialog::Paint(g);
        // The field leaves its background to its owner.
        g.SetColor(Color(255, 255, 255));
        g.FillRect(field.x, field.y, field.width, field.height);
    }

    TimeField field;
};

JumpTimePanel::JumpTimePanel(VornAppBase& app) : DemoPanel(app), mBox(std::make_unique<Box>(this))
{
    // The palette of the field: dark text on the white box.
    mBox->field.SetPaletteEntry(2, Color(0, 0, 0));
    uint32_t type = 0;
    std::vector<uint8_t> stored;
    // Any other type or a larger value leaves the field empty.
    if (app.ReadSettingDirect(kSettingName, type, stored) && type == Plat::REG_SZ && stored.size() <= kMaxStoredBytes) {
        std::string text(stored.begin(), stored.end());
        // The stored value ends in the NUL written by Accept, so the text is cut at the first NUL.
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        mBox->field.ReplaceText(Plat::Utf8ToUtf16(text), true);  // all of it selected
    }
    Present(*mBox);
    // Present must attach the box first, so that the field is in the manager's tree when it takes
    // focus.
    mManager.FocusWidget(&mBox->field);
}

JumpTimePanel::~JumpTimePanel() = default;

EditWidget& JumpTimePanel::Field()
{
    return mBox->field;
}

void JumpTimePanel::Accept()
{
    // The text is cut to kMaxChars even when the field holds more.
    const std::u16string text = mBox->field.text.substr(0, kMaxChars);
    std::string stored = WideToNarrow(text);
    // The value is stored with a closing NUL, which the constructor strips again.
    stored.push_back('\0');
    mApp.WriteSettingDirect(kSettingName, Plat::REG_SZ, stored.data(), stored.size());
    mApp.mJumpTarget = JumpTargetFor(ParseJumpSeconds(text), mApp.mDemoLength, mApp.mFrameTime);
    Close();
}

void JumpTimePanel::TextCommitted(int, const std::u16string&)
{
    // Enter in the field acts as Ok.
    Accept();
}

void JumpTimePanel::ChoiceReleased(int, int buttonId)
{
    // Any other button, Cancel included, closes without storing anything.
    if (buttonId == DialogButtonId::Yes)
        Accept();
    else
        Close();
}

}  // namespace Vorn
