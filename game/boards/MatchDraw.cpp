// The match board's painting: the board, the oxygen gauges, the score, both
// goal panels, the time panel, the found picture and the win caption.
#include <algorithm>

#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/UIScale.h"
#include "game/boards/CSimpleBoard.h"
#include "game/boards/FloatingTextList.h"
#include "game/boards/WinCaption.h"
#include "game/rules/CellManager.h"
#include "game/screens/ComicsScene.h"
#include "game/screens/PictureStory.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "widgets/ButtonWidget.h"

namespace Vorn {

namespace {

// The yellow of the HUD readings and goal counts. Paint sets it again before the goal panels
// because DrawHud ends on the dark blue of its labels.
const Color kHudColour(234, 226, 15);

// Starts the text half its width, in the font, left of centreX; the half is an integer division.
// Without a font nothing is drawn and the font in use stays as it was.
void DrawCentred(Graphics& g, Font* font, const std::u16string& text, float centreX, int baseline)
{
    if (font == nullptr)
        return;
    g.SetFont(font);
    g.DrawString(text, static_cast<int>(centreX) - font->StringWidth(text) / 2, baseline);
}

}  // namespace

// A picture story, while one exists, replaces the whole paint, including the eye button and the
// win caption. Comics replace the board, cells and HUD, but the eye button and caption still paint
// over them. Otherwise the layers go background, vanish effects, cells, HUD, goals, time panel,
// floating texts, opponent panel, found picture, so each later one lies over the earlier ones.
void CSimpleBoard::Paint(Graphics& g)
{
    BeginBoardPaint(g);
    if (mPictureStory) {
        mPictureStory->Draw(g);
        return;
    }
    if (mComics) {
        mComics->Draw(g);
    } else {
        CBaseBoard::Paint(g);
        DrawVanishEffects(g);
        mCells->Draw(g);
        DrawHud(g);
        g.SetColor(kHudColour);
        DrawPlayerGoals(g);
        DrawTimePanel(g);
        g.SetFont(mDialogFont);
        mFloatingTexts->Draw(g);
        // With no shot swaps left, buttons 1 to 4 are hidden and disabled on every paint. Nothing
        // in this paint shows them again.
        if (mPlayerShootSwaps <= 0) {
            for (int k = 1; k <= 4; ++k) {
                if (ButtonWidget* button = GetButton(k)) {
                    button->SetShown(false);
                    button->SetDisabled(true);
                }
            }
        }
        // The opponent panel exists only when the grid has an AI.
        if (mCells->HasAi())
            DrawOpponentPanel(g);
        if (mState == StateFoundPicture)
            DrawFoundPicture(g);
    }
    // The eye button shows only while the board sits in place (slide distance 0), is not in eye
    // view and has no comics over it. While sliding or in eye view it is hidden and the sliding
    // buttons are drawn instead. With comics and no slide it is left as it was.
    if (mEyeButton) {
        if (mSlideDistance == 0 && mState != StateEyeView) {
            if (!mComics)
                mEyeButton->SetShown(true);
        } else {
            mEyeButton->SetShown(false);
            DrawSlidingButtons(g);
        }
    }
    if (mWinCaption)
        mWinCaption->Draw(g);
}

// Layout is in design pixels times the UI scale, and the slide distance pushes this left panel
// further left. The gauge shows the filled share of its source width: a 200-wide gauge at oxygen
// 50 of 100 takes 100 source pixels, drawn 100 times s wide. The gauge is skipped at oxygen 0 or
// below and on the blink phases UpdateOxygen sets.
void CSimpleBoard::DrawHud(Graphics& g)
{
    const float s = GetUIScale();
    const float d = mSlideDistance;
    MemoryImage* gauge = mApp.GetOxygenImage();
    if (gauge != nullptr && mOxygen > 0 && mOxygenBarShown) {
        const int w = gauge->GetWidth();
        const int h = gauge->GetHeight();
        const int filled = Whole(static_cast<float>(w) * mOxygen / static_cast<float>(mMaxOxygen));
        const Rect dest(Whole((36 - d) * s), Whole(484 * s), Whole(static_cast<float>(filled) * s), Whole(h * s));
        g.DrawImageStretchedPart(gauge, dest, Rect(0, 0, filled, h));
        DrawOxygenBubbles(g, dest.x, dest.y, dest);
    }
    g.SetColor(kHudColour);
    // The oxygen reading and the score are centred on design x 150, beside the labels of game
    // texts 1070 and 1071 at x 40.
    DrawCentred(g, mHudFont, FormatWideString(u"%d/%d", Whole(mOxygen), mMaxOxygen), (150 - d) * s, Whole(465 * s));
    DrawCentred(g, mHudFont, FormatWideString(u"%d", GetShownScore()), (150 - d) * s, Whole(422 * s));
    g.SetColor(Color(0, 23, 165));
    g.DrawString(mApp.GetText(1070), Whole((40 - d) * s), Whole(420 * s));
    g.DrawString(mApp.GetText(1071), Whole((40 - d) * s), Whole(465 * s));
}

// The kind's icon; an icon of several frames shows its frame (1, 1) (or the
// last one it has), at the UI scale like a single-frame icon.
void CSimpleBoard::DrawGoalIcon(Graphics& g, const std::string& kind, int x, int y, bool opponent)
{
    const float s = GetUIScale();
    // The icon id is the kind uppercased, so "fish" asks for "IMAGE_CELL_FISH_ICON". An icon that
    // is not found draws nothing.
    Image* icon = mApp.GetResourceImage("IMAGE_CELL_" + ToUpperNarrow(kind) + "_ICON", false);
    if (icon == nullptr)
        return;
    if (icon->mNumCols > 1 || icon->mNumRows > 1) {
        // Opponent icons with several frames are fitted into 35 design pixels square. The player's
        // keep their frame size.
        const int w = opponent ? 35 : icon->GetFrameWidth();
        const int h = opponent ? 35 : icon->GetFrameHeight();
        g.DrawImageFrameInRect(icon, Rect(Whole(x * s), Whole(y * s), Whole(w * s), Whole(h * s)),
                               std::min(1, icon->mNumCols - 1), std::min(1, icon->mNumRows - 1));
        return;
    }
    // A single-frame player icon is nudged 4 design pixels right; an opponent icon is not.
    DrawScaledImage(g, icon, Whole((opponent ? x : x + 4) * s), Whole(y * s));
}

// The index counts every goal in map order, so each goal lands in the same slot GetGoalSlotOfKind
// gives its flying icons. Progress uses the shown counts, which rise as icons land, so the panel
// ticks only when an icon arrives.
void CSimpleBoard::DrawPlayerGoals(Graphics& g)
{
    const float s = GetUIScale();
    int index = 0;
    for (const auto& [kind, goal] : mPlayerGoals) {
        const FloatPoint slot = GetGoalSlotPosition(index++);
        // The slide distance is taken off in design pixels here; scaling happens at drawing.
        const int x = Whole(slot.x - mSlideDistance);
        const int y = Whole(slot.y);
        DrawGoalIcon(g, kind, x, y, false);
        const auto shownIt = mPlayerShown.find(kind);
        const int shown = shownIt == mPlayerShown.end() ? 0 : shownIt->second;
        if (shown < goal) {
            // With collect cells on the grid an open goal shows its icon without the count.
            if (mCells->HasCollectCells() || mHudFont == nullptr)
                continue;
            const std::u16string text = FormatWideString(u"%d/%d", shown, goal);
            g.SetFont(mHudFont);
            g.SetColor(kHudColour);
            // The count is right-aligned so that it ends 54 design pixels right of the slot.
            g.DrawString(text, Whole(x * s) + Whole(54 * s) - mHudFont->StringWidth(text), Whole((y + 50) * s));
        } else {
            DrawScaledImage(g, mApp.GetResourceImage("IMAGE_CELL_COMPLETE", false), Whole((x + 20) * s),
                            Whole((y + 20) * s));
        }
    }
}

// An opponent that only breathes shows no panel at all. Its oxygen is held full by UpdateOxygen.
void CSimpleBoard::DrawOpponentPanel(Graphics& g)
{
    if (IsOpponentOxygenOnly())
        return;
    const float s = GetUIScale();
    const float d = mSlideDistance;
    MemoryImage* gauge = mApp.GetOxygenImage();
    if (gauge != nullptr && mOpponentOxygen > 0) {
        const int w = gauge->GetWidth();
        const int h = gauge->GetHeight();
        const int filled = Whole(static_cast<float>(w) * mOpponentOxygen / static_cast<float>(mMaxOxygen));
        // The opponent gauge sits at design x 848 and slides right with the board's slide
        // distance, mirroring the player's.
        g.DrawImageStretchedPart(gauge,
                                 Rect(Whole((848 + d) * s), Whole(484 * s), Whole(static_cast<float>(filled) * s),
                                      Whole(h * s)),
                                 Rect(0, 0, filled, h));
    }
    g.SetColor(kHudColour);
    DrawCentred(g, mHudFont, FormatWideString(u"%d/%d", Whole(mOpponentOxygen), mMaxOxygen), (960 + d) * s,
                Whole(465 * s));
    DrawOpponentGoals(g);
    DrawOpponentShootButtons(g);
}

void CSimpleBoard::DrawOpponentGoals(Graphics& g)
{
    const float s = GetUIScale();
    int index = 0;
    for (const auto& [kind, goal] : mOpponentGoals) {
        const FloatPoint slot = GetGoalSlotPosition(index++);
        // The opponent's slots are the player's slots moved 813 design pixels right. The slide
        // moves them rightward.
        const int x = Whole(slot.x + 813 + mSlideDistance);
        const int y = Whole(slot.y);
        DrawGoalIcon(g, kind, x, y, true);
        const auto shownIt = mOpponentShown.find(kind);
        const int shown = shownIt == mOpponentShown.end() ? 0 : shownIt->second;
        if (shown < goal) {
            if (mHudFont == nullptr)
                continue;
            const std::u16string text = FormatWideString(u"%d/%d", shown, goal);
            g.SetFont(mHudFont);
            g.SetColor(kHudColour);
            g.DrawString(text, Whole(x * s) + Whole(54 * s) - mHudFont->StringWidth(text), Whole((y + 49) * s));
        } else {
            DrawScaledImage(g, mApp.GetResourceImage("IMAGE_CELL_COMPLETE", false), Whole((x + 20) * s),
                            Whole((y + 20) * s));
        }
    }
}

// The time is drawn only in levels without an AI. Buttons 1 to 4 are laid out again on each paint
// in a column 50 design pixels apart: button 1 at y 553, button 4 at y 703.
void CSimpleBoard::DrawTimePanel(Graphics& g)
{
    if (!mCells->HasAi())
        DrawTime(g, true);
    const float s = GetUIScale();
    for (int k = 1; k <= 4; ++k) {
        ButtonWidget* button = GetButton(k);
        if (button == nullptr)
            continue;
        const Image* image = button->buttonImage;
        // A button without an image gets a zero size.
        const int w = image ? image->GetWidth() : 0;
        const int h = image ? image->GetHeight() : 0;
        button->SetBounds(Whole(23 * s), Whole((553 + 50 * (k - 1)) * s), Whole(w * s), Whole(h * s));
    }
}

void CSimpleBoard::DrawFoundPicture(Graphics& g)
{
    if (mFoundPicture == nullptr)
        return;
    const float s = GetUIScale();
    g.SetTintImages(true);
    // The timer fades the picture in, reaching full alpha at timer 1. Tinting is on only for this
    // draw, so the alpha applies to the image.
    g.SetColor(Color(255, 255, 255, Whole(Clamp(mFoundPictureTimer * 255, 0, 255))));
    // Scale grows from 0.3 at timer 0 to full size at timer 2.1. The picture stays centred on
    // design point (512, 200) as it grows.
    const float k = Clamp(mFoundPictureTimer / 3 + 0.3f, 0, 1);
    const float w = static_cast<float>(mFoundPicture->GetWidth());
    const float h = static_cast<float>(mFoundPicture->GetHeight());
    g.DrawImageStretched(mFoundPicture, Whole((512 - w * k / 2) * s), Whole((200 - h * k / 2) * s), Whole(w * k * s),
                         Whole(h * k * s));
    g.SetTintImages(false);
}

}  // namespace Vorn
