/*
 * Shows a help bubble on top of GameDialog. The OK button is centred near the bottom, Released is
 * handled here, and Space or Escape accepts. The constructor adds OK, a ticked checkbox and a tip
 * for each. AnchorAtPoint or AnchorAtMarkedCell picks the bubble picture for the screen quarter
 * and calls SetBounds, which lays out the children again. Tick replaces the frame's Tick: it
 * closes the dialog itself, unpauses the board, starts the linked help, stores the tips flag and
 * animates the cell marker. In waiting mode a click on the marked cell counts as OK.
 */
#include "game/screens/HelpDialog.h"

#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/TextLayout.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/boards/CBaseBoard.h"
#include "game/rules/Cell.h"
#include "game/screens/GameDialogId.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/LazyTransform2D.h"
#include "widgets/Checkbox.h"
#include "widgets/DialogButton.h"

namespace Vorn {

namespace {

constexpr int kCheckboxId = 0;
// Marker alpha change per update: 51 updates from 0 to 255.
constexpr float kMarkerStep = 5;

GameDialog::FrameOptions HelpOptions()
{
    GameDialog::FrameOptions options;
    options.layout = GameDialog::ButtonLayout::OneButton;
    // Own, because Released is overridden here; the OneButton layout still places OK.
    options.choices = GameDialog::ChoiceForm::Own;
    options.keys = GameDialog::KeyRule::SpaceEscapeAccept;
    options.tipWidth = GameDialog::TipWidth::Plus20;
    return options;
}

int Trunc(float value)
{
    // Cuts toward zero rather than rounding, e.g. 359 x 1.3 = 466.7 gives 466.
    return static_cast<int>(value);
}

}  // namespace

CHelpDialog::CHelpDialog(GameApp& app, Image* background, const std::u16string& text)
    : GameDialog(app, background, DialogIdHelp, HelpOptions()), mText(text)
{
    // E.g. scale 1.5 gives a 30-pixel line step.
    mLineStep = Trunc(20 * GetUIScale());
    DialogButton* ok = AddOkButton();
    ok->SetPaletteEntry(0, Color(0, 0, 0));
    ok->SetPaletteEntry(1, Color(0, 50, 255));
    auto box = std::make_unique<Checkbox>(app.GetResourceImage("IMAGE_CHECK_BOX_OFF", true),
                                          app.GetResourceImage("IMAGE_CHECK_BOX_ON", true), kCheckboxId, this);
    // Starts ticked; the tips are switched off only if the player unticks it before closing.
    box->SetTicked(true, false);
    box->handCursorOnHover = false;
    mCheckbox = box.get();
    AddChild(std::move(box));
    // The hover box of each tip uses the anchor's own image size: the unticked box and the normal
    // OK image.
    AddTip(mCheckbox, mCheckbox->untickedImage, 1101, 20, 35);
    AddTip(ok, ok->buttonImage, 1100, 35, 50);
}

CHelpDialog::~CHelpDialog() = default;

void CHelpDialog::HideOkButton()
{
    // Makes TakesFrameKeys refuse keys, widens GetContentRect and leaves OK out of the snapshot.
    mWaitingForAction = true;
    if (OkButton() != nullptr)
        OkButton()->SetShown(false);
}

void CHelpDialog::SetMarkedCell(Cell* cell)
{
    mMarkedCell = cell;
    // Switches text and checkbox to the anchored offsets, but does not move the dialog;
    // AnchorAtMarkedCell does that.
    mAnchored = true;
}

// ------------------------------------------------------------ anchoring

std::string CHelpDialog::CornerOf(float windowX, float windowY)
{
    const float s = GetUIScale();
    // Splits the scaled 1024x768 window in half each way. At scale 1, (600, 300) gives RIGHT_UP,
    // and x exactly 512 counts as RIGHT.
    const char* across = windowX < s * 1024 * 0.5f ? "LEFT" : "RIGHT";
    const char* down = windowY < s * 768 * 0.5f ? "UP" : "DOWN";
    return std::string(across) + "_" + down;
}

Image* CHelpDialog::TakeCornerImage(float windowX, float windowY)
{
    // The name is mImageName plus a corner suffix such as _RIGHT_UP. A null result also becomes
    // the background.
    Image* image = mApp.GetCachedImage(mImageName + "_" + CornerOf(windowX, windowY));
    componentImage = image;
    return image;
}

void CHelpDialog::AnchorAtPoint(float px, float py)
{
    if (px == -1 && py == -1)
        return;
    const float s = GetUIScale();
    mAnchored = true;
    const float X = px * s;
    const float Y = py * s;
    mAnchorX = X;
    mAnchorY = Y;
    const std::string corner = CornerOf(X, Y);
    Image* image = TakeCornerImage(X, Y);
    const float W = image ? static_cast<float>(image->GetWidth()) : 0;
    const float H = image ? static_cast<float>(image->GetHeight()) : 0;
    // LEFT puts the bubble's left edge at the point and RIGHT its right edge; UP puts its top at
    // the point and DOWN its bottom. At scale 1, (700, 500) with a 300x200 picture gives bounds
    // (400, 300, 300, 200).
    const float left = corner.rfind("LEFT", 0) == 0 ? X : X - s * W;
    const float top = corner.find("UP") != std::string::npos ? Y : Y - s * H;
    SetBounds(Trunc(left), Trunc(top), Trunc(s * W), Trunc(s * H));
}

void CHelpDialog::AnchorAtMarkedCell()
{
    if (mMarkedCell == nullptr)
        return;
    const float s = GetUIScale();
    const FloatPoint centre = mMarkedCell->GetCenter();
    const float X = centre.x * s;
    const float Y = centre.y * s;
    const float c = static_cast<float>(mMarkedCell->GetSize());
    const std::string corner = CornerOf(X, Y);
    Image* image = TakeCornerImage(X, Y);
    const float W = image ? static_cast<float>(image->GetWidth()) : 0;
    const float H = image ? static_cast<float>(image->GetHeight()) : 0;
    float left = 0;
    float top = 0;
    // The bubble sits half a cell off the centre, on the side away from the near screen edges,
    // with small per-corner nudges. At scale 1, centre (200, 150) and cell 60 give LEFT_UP at
    // (230, 176).
    if (corner == "LEFT_UP") {
        left = X + c * s / 2;
        top = Y + c * s / 2 - 4 * s;
    } else if (corner == "LEFT_DOWN") {
        left = X + c * s / 2;
        top = Y - s * H - c * s / 2 + 7 * s;
    } else if (corner == "RIGHT_UP") {
        left = X - s * W - c * s / 2 + 2 * s;
        top = Y + c * s / 2;
    } else {
        left = X - s * W - c * s / 2 + s;
        top = Y - s * H - c * s / 2 + 6 * s;
    }
    SetBounds(Trunc(left), Trunc(top), Trunc(s * W), Trunc(s * H));
}

void CHelpDialog::LayOutChildren()
{
    GameDialog::LayOutChildren();
    const float s = GetUIScale();
    // Sized from the unticked image; SetBounds calls this, so the box follows every move.
    Image* box = mCheckbox->untickedImage;
    mCheckbox->SetBounds(mCheckbox->x, mCheckbox->y, box ? Trunc(box->GetWidth() * s) : 0,
                         box ? Trunc(box->GetHeight() * s) : 0);
    SetChildOffset(mCheckbox, Trunc(359 * s), Trunc((mAnchored ? 43 : 16) * s));
}

// ------------------------------------------------------------ face

void CHelpDialog::MeasureText()
{
    const float s = GetUIScale();
    const int textX = Trunc((mAnchored ? 55 : 30) * s);
    const int margin = mAnchored ? 115 : 65;
    const int wrap = Trunc(width - margin * s);
    // Called with no Graphics, only to count the wrapped lines at the width the drawing uses.
    mLineCount = DrawTextInRect(nullptr, mText, textX, 0, mLineStep, wrap, mTextFont);
    const int fontHeight = mTextFont ? mTextFont->GetHeight() : 0;
    // Centres the block, e.g. height 200, font 16 and 3 lines of 20 give 100 - 38 = 62. Both
    // values are set, so the layouts agree after measuring.
    mTextYAnchored = mTextYFree = height / 2 - (fontHeight + mLineCount * mLineStep) / 2;
}

void CHelpDialog::DrawObjectsAndText(Graphics& g)
{
    for (const BackdropItem& item : mBackgroundObjects) {
        Image* image = item.image;
        if (image == nullptr)
            continue;
        // Single-frame images are drawn whole; strips are drawn as their first frame.
        if (image->mNumRows == 1 && image->mNumCols == 1)
            g.DrawImage(image, Trunc(item.x), Trunc(item.y));
        else
            g.DrawImagePart(image, Trunc(item.x), Trunc(item.y),
                            Rect(0, 0, image->GetFrameWidth(), image->GetFrameHeight()));
    }
    const float s = GetUIScale();
    const int textX = Trunc((mAnchored ? 55 : 30) * s);
    const int margin = mAnchored ? 115 : 65;
    g.SetFont(mTextFont);
    g.SetColor(Color(0, 0, 0));
    DrawTextInRect(&g, mText, textX, GetTextY(), mLineStep, Trunc(width - margin * s), mTextFont);
}

void CHelpDialog::DrawFace(Graphics& g)
{
    // The snapshot measures the text anew; the open dialog draws with it.
    MeasureText();
    DrawObjectsAndText(g);
}

bool CHelpDialog::PaintsChildInSnapshot(const Widget* child) const
{
    // The checkbox always shows; OK is left out only while waiting for the move.
    return !(mWaitingForAction && child == OkButton());
}

void CHelpDialog::Paint(Graphics& g)
{
    // The marker and the tips show during the transitions too.
    DeferOverlay(0);
    DialogButton* ok = OkButton();
    if (mDuration > mTimer || mClosing) {
        ok->SetShown(false);
        mCheckbox->SetShown(false);
        return;
    }
    ok->SetShown(!mWaitingForAction);
    mCheckbox->SetShown(true);
    // Stretched to the widget's bounds, which anchoring set to the picture's scaled size.
    if (componentImage)
        g.DrawImageStretched(componentImage, 0, 0, width, height);
    DrawObjectsAndText(g);
}

void CHelpDialog::PaintOverlay(Graphics& g)
{
    GameDialog::PaintOverlay(g);
    // The marker is drawn only for these two links and only with a marked cell.
    if ((mLink != "sample_move_step_2" && mLink != "sample_move_step_2_end") || mMarkedCell == nullptr)
        return;
    Image* marker = mApp.GetCachedImage("images/cells/help_marker");
    if (marker == nullptr)
        return;
    const float s = GetUIScale();
    const FloatPoint centre = mMarkedCell->GetCenter();
    g.SetTintImages(true);
    g.SetColor(Color(255, 255, 255, Trunc(mMarkerAlpha)));
    LazyTransform2D transform;
    // Opposite stretch on each axis, e.g. wobble 0.1 gives 0.9 x 1.1 times the scale.
    transform.Scale((1 - mMarkerWobble) * s, (1 + mMarkerWobble) * s);
    transform.RotateRadians(mMarkerAngle);
    g.DrawImageTransformed(marker, transform, s * centre.x - x, s * centre.y - y);
    g.SetTintImages(false);
}

// ------------------------------------------------------------ update and choices

void CHelpDialog::Tick()
{
    Widget::Tick();
    // No pause or always-dirty handling here, and OnClosed and TickOpen are never called.
    mTimer += 0.01f;
    if (mClosing && mTimer >= mDuration) {
        // The board is fetched before the dialog removes itself.
        CBaseBoard* board = mApp.GetBoard();
        mApp.RemoveDialog(this);
        if (board != nullptr) {
            board->SetPaused(false);
            if (!mLink.empty())
                board->StartHelp(mLink);
        }
        if (!mCheckbox->IsTicked()) {
            if (UserManager* users = mApp.GetUserManager())
                users->SetFlag("disable_tips", 1);
            if (board != nullptr)
                board->DropPendingHelp();
        }
        return;
    }
    // Moves 0.005 per update and turns back beyond 0.1 either way, a cycle of about 80 updates.
    mMarkerWobble += static_cast<float>(mWobbleDirection) * 0.5f / 100;
    if (mMarkerWobble > 0.1f)
        mWobbleDirection = -1;
    else if (mMarkerWobble < -0.1f)
        mWobbleDirection = 1;
    // Marker and tips fade while closing or while the close-app dialog is open; otherwise they
    // fade in and the marker turns 0.02 radians per update.
    if (mClosing || mApp.FindDialog(DialogIdCloseApp) != nullptr) {
        FadeTips();
        mMarkerAlpha -= kMarkerStep;
    } else {
        mMarkerAlpha += kMarkerStep;
        mMarkerAngle += 0.02f;
        UpdateTips();
    }
    mMarkerAlpha = Clamp(mMarkerAlpha, 0, 255);
}

void CHelpDialog::Released(int)
{
    // Any button id closes the dialog, and neither chosen flag is set.
    PlayClick();
    // The closing picture shows the unticked box.
    if (!mCheckbox->IsTicked())
        RenderSnapshot();
    // Sets the state directly, so snapshotOnClose is not consulted.
    mClosing = true;
    mTimer = 0;
}

void CHelpDialog::PointerButtonDown(int px, int py, int, int)
{
    if (!mWaitingForAction || mMarkedCell == nullptr)
        return;
    const float s = GetUIScale();
    // Press coordinates are relative to the dialog. Adding its corner and dividing by the scale
    // gives design pixels, e.g. scale 2, x 100 and px 50 give 75.
    if (mMarkedCell->HitTest((static_cast<float>(px) + x) / s, (static_cast<float>(py) + y) / s))
        Released(kGameDialogOk);
}

Rect CHelpDialog::GetContentRect() const
{
    // While it waits for the move every click comes here.
    if (mWaitingForAction)
        return Rect(0, 0, 1024, 768);
    return GameDialog::GetContentRect();
}

}  // namespace Vorn
