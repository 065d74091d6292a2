/*
 * Gives each game dialog its owned child widgets, tool tips, timer and opening and closing
 * picture. Children live in mChildren with offsets from the dialog's corner: SetBounds re-runs
 * LayOutChildren and then moves every child to corner plus offset, and the attach, detach and
 * order hooks keep the children in the same manager, stacked just above the dialog. Tick adds 0.01
 * to mTimer per update, so the default 0.5 duration lasts roughly 50 updates each way. Until the
 * timer reaches the duration, Paint hides the children, and DrawTransition draws a snapshot that
 * it makes once. Released or KeyPressed records the choice and resets the timer through
 * StartClosing, after which Tick removes the dialog and calls OnClosed.
 */
#include "game/screens/GameDialog.h"

#include <algorithm>

#include "display/DDImage.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/SoundPlayer.h"
#include "game/services/TextLayout.h"
#include "game/services/UIScale.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "widgets/DialogButton.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

// Key codes compared against the code passed to KeyPressed.
constexpr int kKeySpace = 32;
constexpr int kKeyEscape = 27;
// Tip alpha change per update: from 0 a hovered tip needs 57 updates to reach 255 (56 x 4.5 =
// 252).
constexpr float kTipStep = 4.5f;
// Timer increment per Tick that runs.
constexpr float kTimeStep = 0.01f;

}  // namespace

// Either font may come back null; TipBackWidth then counts the text as width 0.
GameDialog::GameDialog(GameApp& app, Image* background, int id, const FrameOptions& options, int buttonMode)
    : Dialog(background, nullptr, id, true, u"", u"", u"", buttonMode), mApp(app), mOptions(options)
{
    mTextFont = app.GetScaledFont("FONT_TEXT_DIALOGS");
    mHintFont = app.GetScaledFont("FONT_TEXT_HINTS");
}

GameDialog::~GameDialog()
{
    // Out of the tree while the children still exist, so they leave with it.
    if (parent)
        parent->DetachChild(this);
    // The Graphics was built on mSnapshot, so it goes before the image it draws into.
    mSnapshotGraphics.reset();
    mSnapshot.reset();
}

// ------------------------------------------------------------ children

DialogButton* GameDialog::AddFrameButton(int id, const char* imageBase, bool withDisabled)
{
    // Image names are derived from the base, e.g. IMAGE_DIALOG_BUTTON_OK gives
    // IMAGE_DIALOG_BUTTON_OK_OVER, _CLICKED and, if asked, _DISABLED.
    auto button = std::make_unique<DialogButton>(nullptr, id, this);
    const std::string base = imageBase;
    button->buttonImage = mApp.GetResourceImage(base, true);
    button->overImage = mApp.GetResourceImage(base + "_OVER", true);
    button->downImage = mApp.GetResourceImage(base + "_CLICKED", true);
    if (withDisabled)
        button->disabledImage = mApp.GetResourceImage(base + "_DISABLED", true);
    button->handCursorOnHover = false;
    // The raw pointer is taken before the move empties the unique_ptr; mChildren owns the button
    // from then on.
    DialogButton* raw = button.get();
    AddChild(std::move(button));
    return raw;
}

DialogButton* GameDialog::AddOkButton(bool withDisabled)
{
    mOk = AddFrameButton(kGameDialogOk, "IMAGE_DIALOG_BUTTON_OK", withDisabled);
    return mOk;
}

DialogButton* GameDialog::AddCancelButton(bool withDisabled)
{
    mCancel = AddFrameButton(kGameDialogCancel, "IMAGE_DIALOG_BUTTON_CANCEL", withDisabled);
    return mCancel;
}

Widget* GameDialog::AddChild(std::unique_ptr<Widget> child)
{
    Widget* raw = child.get();
    // A new child starts at offset (0, 0) until SetChildOffset or LayOutChildren sets one.
    mChildren.push_back({std::move(child), 0, 0});
    // Before attachment there is no manager; OnAttached attaches the child later.
    if (manager != nullptr) {
        manager->AttachChild(raw);
        manager->PlaceAbove(raw, this);
    }
    return raw;
}

void GameDialog::SetChildOffset(Widget* child, int dx, int dy)
{
    // A widget that is not one of the children is left unchanged. The child keeps its size and
    // goes to corner plus offset, e.g. a dialog at (100, 50) with offset (10, 20) puts it at (110,
    // 70).
    for (Child& c : mChildren) {
        if (c.widget.get() == child) {
            c.dx = dx;
            c.dy = dy;
            child->SetBounds(x + dx, y + dy, child->width, child->height);
        }
    }
}

void GameDialog::ShowChildren(bool show)
{
    for (Child& c : mChildren)
        c.widget->SetShown(show);
}

void GameDialog::OnAttached(WidgetManager* mgr)
{
    Dialog::OnAttached(mgr);
    for (Child& c : mChildren)
        mgr->AttachChild(c.widget.get());
}

void GameDialog::OnDetached(WidgetManager* mgr)
{
    Dialog::OnDetached(mgr);
    for (Child& c : mChildren)
        mgr->DetachChild(c.widget.get());
}

void GameDialog::OrderChanged()
{
    Dialog::OrderChanged();
    // With no manager there is nothing to stack; AddChild and OnAttached cover attachment later.
    if (manager == nullptr)
        return;
    // Kept just above the dialog, in the order they were added.
    Widget* below = this;
    for (Child& c : mChildren) {
        manager->PlaceAbove(c.widget.get(), below);
        below = c.widget.get();
    }
}

int GameDialog::FaceWidth() const
{
    // Truncated after scaling, e.g. a 401-pixel image at scale 1.25 gives 501. With no background
    // the size is 0.
    return componentImage ? static_cast<int>(componentImage->GetWidth() * GetUIScale()) : 0;
}

int GameDialog::FaceHeight() const
{
    return componentImage ? static_cast<int>(componentImage->GetHeight() * GetUIScale()) : 0;
}

void GameDialog::LayOutChildren()
{
    const float s = GetUIScale();
    // A button's size is its normal image's size times the scale, or 0 with no image.
    auto size = [s](DialogButton* button, int& w, int& h) {
        Image* image = button->buttonImage;
        w = image ? static_cast<int>(image->GetWidth() * s) : 0;
        h = image ? static_cast<int>(image->GetHeight() * s) : 0;
    };
    int w = 0;
    int h = 0;
    if (mOptions.layout == ButtonLayout::TwoButtons) {
        if (mOk) {
            size(mOk, w, h);
            // Sets only the size here; SetChildOffset then sets the position.
            mOk->SetBounds(mOk->x, mOk->y, w, h);
            // Offsets are measured from the right edge, e.g. width 400 at scale 1 puts OK at x 339
            // and Cancel at x 299. The Own layout places nothing.
            SetChildOffset(mOk, static_cast<int>(width - 61 * s), static_cast<int>(10 * s));
        }
        if (mCancel) {
            size(mCancel, w, h);
            mCancel->SetBounds(mCancel->x, mCancel->y, w, h);
            SetChildOffset(mCancel, static_cast<int>(width - 101 * s), static_cast<int>(23 * s));
        }
    } else if (mOptions.layout == ButtonLayout::OneButton && mOk) {
        size(mOk, w, h);
        mOk->SetBounds(mOk->x, mOk->y, w, h);
        // Centred across the width, e.g. width 400 and a button 80 wide give x 160.
        SetChildOffset(mOk, width / 2 - w / 2, static_cast<int>(height - 70 * s));
    }
}

void GameDialog::SetBounds(int nx, int ny, int nw, int nh)
{
    Dialog::SetBounds(nx, ny, nw, nh);
    // Offsets depend on the new width and height, so they are worked out first. The loop then also
    // moves children that LayOutChildren does not place.
    LayOutChildren();
    for (Child& c : mChildren)
        c.widget->SetBounds(x + c.dx, y + c.dy, c.widget->width, c.widget->height);
}

// ------------------------------------------------------------ tips

void GameDialog::AddTip(Widget* anchor, Image* image, int textNumber, int dx, int tx)
{
    // Alpha starts at 0, so a tip is invisible until the pointer hovers over it.
    mTips.push_back({anchor, image, textNumber, dx, tx, 0.0f});
}

void GameDialog::UpdateTips()
{
    if (mTips.empty() || manager == nullptr)
        return;
    const float s = GetUIScale();
    // Uses the manager's last pointer position, so tips only change while the dialog is attached.
    const int px = manager->lastPointerX;
    const int py = manager->lastPointerY;
    for (Tip& tip : mTips) {
        const int w = tip.image ? static_cast<int>(s * tip.image->GetWidth()) : 0;
        const int h = tip.image ? static_cast<int>(s * tip.image->GetHeight()) : 0;
        const Widget* a = tip.anchor;
        // The hover box is the anchor's top-left corner plus the tip image's scaled size, edges
        // included, not the anchor widget's own size.
        bool over = a->x <= px && px <= a->x + w && a->y <= py && py <= a->y + h;
        if (mOptions.noTipOnDisabled && a->disabled)
            over = false;
        // Rises while hovered and falls otherwise, 4.5 per update, held between 0 and 255.
        tip.alpha = Clamp(tip.alpha + (over ? kTipStep : -kTipStep), 0, 255);
    }
}

void GameDialog::FadeTips()
{
    // Every tip fades whatever the pointer does.
    for (Tip& tip : mTips)
        tip.alpha = Clamp(tip.alpha - kTipStep, 0, 255);
}

int GameDialog::TipBackWidth(const std::u16string& text) const
{
    const int textWidth = mHintFont ? mHintFont->StringWidth(text) : 0;
    const float s = GetUIScale();
    // Example with text width 100 at scale 1.5: Plus20 gives 120, Plus20Scaled gives 130,
    // ScaledPlus20 gives 86.
    switch (mOptions.tipWidth) {
    case TipWidth::Plus20Scaled:
        return static_cast<int>(textWidth + 20 * s);
    case TipWidth::ScaledPlus20:
        return static_cast<int>(textWidth / s + 20);
    case TipWidth::Plus20:
    default:
        return textWidth + 20;
    }
}

void GameDialog::PaintOverlay(Graphics& g)
{
    const float s = GetUIScale();
    for (const Tip& tip : mTips) {
        // Tips that have fully faded are skipped.
        if (tip.alpha <= 0)
            continue;
        const std::u16string text = mApp.GetText(tip.textNumber);
        const int a = static_cast<int>(tip.alpha);
        const int bx = tip.anchor->x;
        const int by = tip.anchor->y;
        g.SetTintImages(true);
        g.SetColor(Color(255, 255, 255, a));
        // The background is placed in design pixels relative to the dialog, (anchor - dialog) /
        // scale + dx. The text below is placed in window pixels. Example at scale 2 with anchor x
        // 300, dialog x 100, dx 35 and tx 50: the background goes at 135 and the text at 300.
        DrawTipsBack(&g, mApp.Services(), TipBackWidth(text), static_cast<int>(bx / s + tip.dx - x / s),
                     static_cast<int>(by / s - y / s));
        g.SetTintImages(false);
        g.SetFont(mHintFont);
        g.SetColor(Color(0, 0, 0, a));
        g.DrawString(text, static_cast<int>(bx + tip.tx * s - x), static_cast<int>(by + 15 * s - y));
    }
}

// ------------------------------------------------------------ update and paint

void GameDialog::Tick()
{
    // The base Tick runs even while the timers are paused.
    Widget::Tick();
    if (mOptions.pausesWhenInactive && !mApp.HasFocus())
        return;
    if (mOptions.alwaysDirty)
        Invalidate();
    mTimer += kTimeStep;
    // Checked after the increment, so closing ends about 50 updates after StartClosing.
    if (mClosing && mTimer >= mDuration) {
        // Removed first (its deletion waits for the end of the update), then
        // the action, which may open the next screen or dialog.
        mApp.RemoveDialog(this);
        OnClosed();
        return;
    }
    // While closing, the tips keep their alpha and TickOpen stops.
    if (!mClosing) {
        UpdateTips();
        TickOpen();
    }
}

void GameDialog::Paint(Graphics& g)
{
    // During either transition the dialog draws nothing and DrawTransition shows the picture
    // instead.
    if (mDuration > mTimer || mClosing) {
        ShowChildren(false);
        return;
    }
    DeferOverlay(0);
    ShowChildren(true);
    if (componentImage)
        g.DrawImageStretched(componentImage, 0, 0, FaceWidth(), FaceHeight());
    DrawFace(g);
}

void GameDialog::RenderSnapshot()
{
    // Does nothing until DrawTransition has made the snapshot and its Graphics.
    if (!mSnapshotGraphics)
        return;
    Graphics& g = *mSnapshotGraphics;
    // Made again on closing: the last face only, not the last over the first.
    FillImage(mSnapshot.get(), 0, 0, 0, 0);
    if (componentImage)
        g.DrawImageStretched(componentImage, 0, 0, mSnapshot->GetWidth(), mSnapshot->GetHeight());
    DrawFace(g);
    for (Child& c : mChildren) {
        Widget* child = c.widget.get();
        if (!PaintsChildInSnapshot(child))
            continue;
        // Children are hidden during transitions, so each one is shown only for this paint and its
        // state is then restored.
        const bool wasShown = child->shown;
        g.PushState();
        // Children are drawn at their offsets from the dialog's corner.
        g.Translate(c.dx, c.dy);
        child->shown = true;
        child->Paint(g);
        child->shown = wasShown;
        g.PopState();
    }
}

void GameDialog::DrawTransition(Graphics& g)
{
    // Fully open and not closing: nothing to draw.
    if (mDuration < mTimer && !mClosing)
        return;
    if (!mSnapshot) {
        mSnapshot = std::make_unique<DDImage>();
        // Made once, on the first transition frame, at least 1x1 pixel even without a background.
        mSnapshot->CreateEmpty(std::max(FaceWidth(), 1), std::max(FaceHeight(), 1));
        mSnapshotGraphics = std::make_unique<Graphics>(mSnapshot.get());
        RenderSnapshot();
    }
    float zoom = 0;
    float alpha = 0;
    if (mClosing) {
        zoom = PopScale(mDuration - mTimer, mDuration);
        // Closing mirrors opening. For example, timer 0.125 of 0.5 gives alpha 0.75, a tint alpha
        // of 191.
        alpha = 1 - mTimer / mDuration;
    } else {
        zoom = PopScale(mTimer, mDuration);
        alpha = mTimer / mDuration;
    }
    alpha = Clamp(alpha, 0, 1);
    // The picture is scaled from the widget's size and centred on it, e.g. width 400 at zoom 0.5
    // gives 200 wide, starting at x + 100.
    const float w = zoom * width;
    const float h = zoom * height;
    g.SetTintImages(true);
    g.SetColor(Color(255, 255, 255, static_cast<int>(alpha * 255)));
    g.DrawImageStretched(mSnapshot.get(), static_cast<int>(x + width / 2 - w / 2),
                         static_cast<int>(y + height / 2 - h / 2), static_cast<int>(w), static_cast<int>(h));
    g.SetTintImages(false);
}

// ------------------------------------------------------------ choices and keys

void GameDialog::StartClosing()
{
    // The timer restarts so the closing runs for a full duration.
    mTimer = 0;
    mClosing = true;
    if (mOptions.snapshotOnClose)
        RenderSnapshot();
}

void GameDialog::PlayClick()
{
    SoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
}

void GameDialog::Released(int buttonId)
{
    switch (mOptions.choices) {
    case ChoiceForm::TwoButtons:
        if (mClosing)
            return;
        // The click plays for any button id, but only OK or Cancel closes the dialog.
        PlayClick();
        if (buttonId == kGameDialogOk)
            mOkChosen = true;
        else if (buttonId == kGameDialogCancel)
            mCancelChosen = true;
        else
            return;
        StartClosing();
        break;
    case ChoiceForm::OneButton:
        if (mClosing || buttonId != kGameDialogOk)
            return;
        mOkChosen = true;
        StartClosing();
        // Here the sound follows the start of the closing, and only OK counts.
        PlayClick();
        break;
    case ChoiceForm::Own:
    default:
        Dialog::Released(buttonId);
        break;
    }
}

void GameDialog::KeyPressed(int code)
{
    // With None, every key goes to the base. With any other rule, keys that arrive while closing
    // or while frame keys are refused are dropped without reaching the base.
    if (mOptions.keys == KeyRule::None || mClosing || !TakesFrameKeys()) {
        if (mOptions.keys == KeyRule::None)
            Dialog::KeyPressed(code);
        return;
    }
    switch (mOptions.keys) {
    case KeyRule::SpaceCancels:
        if (code == kKeySpace) {
            PlayClick();
            mCancelChosen = true;
            StartClosing();
        }
        break;
    case KeyRule::SpaceEscapeAccept:
        if (code == kKeySpace || code == kKeyEscape) {
            mOkChosen = true;
            StartClosing();
            PlayClick();
        }
        break;
    case KeyRule::EscapeCancels:
        if (code == kKeyEscape) {
            // The face may have changed since it opened.
            RenderSnapshot();
            mCancelChosen = true;
            // Sets the closing state directly, not through StartClosing, after an unconditional
            // snapshot.
            mTimer = 0;
            mClosing = true;
        }
        break;
    default:
        break;
    }
}

// Swallows the press: the base handler is not called.
void GameDialog::PointerButtonDown(int, int, int, int) {}

void GameDialog::HoverEntered(int)
{
    // Plays for each hover entry, whatever the button.
    SoundPlayer::Instance()->Play("SOUND_OVER_BUTTON", 0);
}

}  // namespace Vorn
