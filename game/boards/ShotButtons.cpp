// The four shot buttons of the match board: which are offered and enabled by
// the charge, the glint over enabled ones, the shot cursor, and their images
// while the board parts slide and on the opponent's side.
#include "display/DDImage.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/UIScale.h"
#include "game/boards/CSimpleBoard.h"
#include "game/rules/CellManager.h"
#include "graphics/Graphics.h"
#include "widgets/ButtonWidget.h"

namespace Vorn {

namespace {

// Resource ids for the active, half-paid and unpaid button images and the cursor path of one shot
// kind. kShots is indexed k - 1, where k runs 1..4 as the button id passed to GetButton.
struct ShotImages {
    const char* active;
    const char* halfActive;
    const char* inactive;
    const char* cursor;
};

const ShotImages kShots[4] = {
    {"IMAGE_SHOOT_BUTTON_ACTIVE", "IMAGE_SHOOT_BUTTON_HALF_ACTIVE", "IMAGE_SHOOT_BUTTON_UNACTIVE",
     "images/cursors/simple_shoot"},
    {"IMAGE_BIGSHOOT_BUTTON_ACTIVE", "IMAGE_BIGSHOOT_BUTTON_HALF_ACTIVE", "IMAGE_BIGSHOOT_BUTTON_UNACTIVE",
     "images/cursors/big_shoot"},
    {"IMAGE_LINESHOOT_BUTTON_ACTIVE", "IMAGE_LINESHOOT_BUTTON_HALF_ACTIVE", "IMAGE_LINESHOOT_BUTTON_UNACTIVE",
     "images/cursors/line_shoot"},
    {"IMAGE_BOMBSHOOT_BUTTON_ACTIVE", "IMAGE_BOMBSHOOT_BUTTON_HALF_ACTIVE", "IMAGE_BOMBSHOOT_BUTTON_UNACTIVE",
     "images/cursors/bomb_shoot"},
};

// Shot k is offered when maxSwaps exceeds k - 1 quarters of swaps. With swaps 8 and maxSwaps 5,
// the thresholds are 0, 2, 4 and 6, so shots 1 to 3 are offered and shot 4 is not.
bool Offered(int k, float maxSwaps, int swaps)
{
    return maxSwaps > (k - 1) * static_cast<float>(swaps) / 4;
}

}  // namespace

void CSimpleBoard::DrawScaledImage(Graphics& g, Image* image, int x, int y)
{
    if (image == nullptr)
        return;
    const float s = GetUIScale();
    // The image is stretched to its own size times the UI scale.
    g.DrawImageStretched(image, x, y, Whole(image->GetWidth() * s), Whole(image->GetHeight() * s));
}

// A level without shot swaps has no shot buttons: none is shown, nor drawn
// while the board parts slide.
bool CSimpleBoard::IsShotOffered(int k) const
{
    return mPlayerShootSwaps > 0 && Offered(k, mPlayerMaxShootSwaps, mPlayerShootSwaps);
}

bool CSimpleBoard::IsShotPaid(int k, int swaps, float charge)
{
    // Shot k needs k quarters of swaps in charge. With swaps 8, the shots need 2, 4, 6 and 8.
    return charge >= k * static_cast<float>(swaps) / 4;
}

bool CSimpleBoard::IsShotHalfPaid(int k, int swaps, float charge)
{
    // Half paid means k - 0.5 quarters. With swaps 8, the shots need 1, 3, 5 and 7.
    return charge >= (k - 0.5f) * static_cast<float>(swaps) / 4;
}

void CSimpleBoard::UpdateShotButtons()
{
    // A shot is taken only by a grid at rest in the player's turn: a button
    // is never usable while the grid would ignore the shot.
    const bool accepts = mCells->IsPlayerTurn() && mCells->GetLoadError().empty() &&
                         mCells->GetPhase() == GridPhase::Waiting && mCells->AllCellsAtRest();
    for (int k = 1; k <= 4; ++k) {
        ButtonWidget* button = GetButton(k);
        if (button == nullptr)
            continue;
        // This method only ever shows buttons; it never hides one.
        if (IsShotOffered(k))
            button->SetShown(true);
        const ShotImages& images = kShots[k - 1];
        // An enabled button keeps the buttonImage that AnimateShotButtons sets.
        if (accepts && IsShotPaid(k, mPlayerShootSwaps, mPlayerShootCharge)) {
            button->SetDisabled(false);
            continue;
        }
        // Outside the player's turn a disabled button always shows the unpaid image, even if half
        // its price is charged.
        const bool half = mCells->IsPlayerTurn() && IsShotHalfPaid(k, mPlayerShootSwaps, mPlayerShootCharge);
        button->SetDisabled(true);
        button->disabledImage = mApp.GetResourceImage(half ? images.halfActive : images.inactive, false);
    }
}

void CSimpleBoard::BuildGlintFrames(Image* active, std::vector<std::unique_ptr<MemoryImage>>& frames)
{
    // If the active image is not a MemoryImage or the blink image is missing, no frames are made,
    // and frameOf falls back to the plain active image.
    auto* source = dynamic_cast<MemoryImage*>(active);
    MemoryImage* glint = mApp.GetCachedImage("images/menu/blink");
    if (source == nullptr || glint == nullptr)
        return;
    const int w = source->GetWidth();
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<MemoryImage> copy(mApp.CopyImage(source));
        if (!copy)
            return;
        // The blink slides across in 20 steps starting 20 pixels left of the image. For a width of
        // 100 the step is 140 / 20 = 7, giving offsets -20, -13, and so on up to 113. A failed
        // copy stops the loop, leaving fewer frames.
        AddImageSaturated(copy.get(), glint, i * ((w + 40) / 20) - 20, 0);
        frames.push_back(std::move(copy));
    }
}

void CSimpleBoard::AnimateShotButtons()
{
    // The counter gains 0.15 per update, so the glint frame advances about every 7 updates. Frames
    // past the last one show the plain active image.
    mGlintCounter += 0.15f;
    const int f = static_cast<int>(mGlintCounter);
    const auto frameOf = [&](int k) -> Image* {
        const auto& frames = mGlintFrames[static_cast<size_t>(k - 1)];
        if (f >= 0 && f < static_cast<int>(frames.size()))
            return frames[static_cast<size_t>(f)].get();
        return mApp.GetResourceImage(kShots[k - 1].active, false);
    };
    if (ButtonWidget* shoot = GetButton(ButtonShoot)) {
        if (shoot->disabled) {
            // A disabled ButtonShoot holds the glint at frame 0, so it starts from the beginning
            // once the button is enabled.
            mGlintCounter = 0;
        } else {
            shoot->buttonImage = frameOf(1);
            // Resetting at 200 gives a pause of roughly 1200 updates between glints.
            if (f >= 20 && mGlintCounter > 200)
                mGlintCounter = 0;
        }
    }
    // The other enabled buttons read the same counter, so their glints run in step with the shoot
    // button's.
    for (int k : {3, 2, 4}) {
        ButtonWidget* button = GetButton(k);
        if (button != nullptr && !button->disabled)
            button->buttonImage = frameOf(k);
    }
}

void CSimpleBoard::UpdateShotCursor()
{
    // Type 0 restores the arrow. Other values outside 1..4, or a cursor image that is missing,
    // leave the cursor as it is.
    if (mShotType == 0) {
        mApp.SetCursorKind(CursorKind::Arrow);
        return;
    }
    if (mShotType < 1 || mShotType > 4)
        return;
    if (MemoryImage* image = mApp.GetCachedImage(kShots[mShotType - 1].cursor)) {
        mApp.SetCursorKind(CursorKind::Custom);
        mApp.SetCursorImage(CursorKind::Custom, image);
    }
}

void CSimpleBoard::DrawSlidingButtons(Graphics& g)
{
    const float s = GetUIScale();
    // While the board parts slide, the buttons are drawn shifted left by the scaled slide distance
    // instead of as widgets.
    const int shift = Whole(mSlideDistance * s);
    for (int k = 1; k <= 4; ++k) {
        ButtonWidget* button = GetButton(k);
        if (button == nullptr || !IsShotOffered(k))
            continue;
        DrawScaledImage(g, button->disabled ? button->disabledImage : button->buttonImage, button->x - shift, button->y);
    }
    // While the slide direction is positive, the eye button is drawn with its over image.
    if (mEyeButton)
        DrawScaledImage(g, mSlideDirection > 0 ? mEyeButton->overImage : mEyeButton->buttonImage, mEyeButton->x - shift,
                   mEyeButton->y);
}

void CSimpleBoard::DrawOpponentShootButtons(Graphics& g)
{
    // The opponent's buttons are never enabled; the same price rules pick each one's image. They
    // sit in a column at design x 833 plus the slide distance, 50 apart starting at y 553.
    if (mOpponentShootSwaps <= 0)
        return;
    const float s = GetUIScale();
    for (int k = 1; k <= 4; ++k) {
        if (!Offered(k, mOpponentMaxShootSwaps, mOpponentShootSwaps))
            continue;
        const ShotImages& images = kShots[k - 1];
        const char* id = IsShotPaid(k, mOpponentShootSwaps, mOpponentShootCharge)       ? images.active
                         : IsShotHalfPaid(k, mOpponentShootSwaps, mOpponentShootCharge) ? images.halfActive
                                                                                         : images.inactive;
        DrawScaledImage(g, mApp.GetResourceImage(id, false), Whole((833 + mSlideDistance) * s),
                   Whole((553 + 50 * (k - 1)) * s));
    }
}

}  // namespace Vorn
