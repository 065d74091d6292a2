// What the pairs board draws: the board base's background, the cards, the
// oxygen bar with its bubbles, the oxygen and score texts, the level time,
// the eye button while it slides, the found picture and the win caption.
#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/UIScale.h"
#include "game/boards/CPairBoard.h"
#include "game/boards/FloatingTextList.h"
#include "game/boards/PairCellManager.h"
#include "game/boards/WinCaption.h"
#include "game/screens/ComicsScene.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/ButtonWidget.h"

namespace Vorn {

namespace {

int Trunc(float value)
{
    // The cast truncates toward zero, as on the update side.
    return static_cast<int>(value);
}

// Centred on x: drawn from x - width / 2 (the half cut to a whole number).
void DrawCentred(Graphics& g, Font* font, const std::u16string& text, int x, int baseline)
{
    // With no font the width is 0, so the text starts at x itself.
    const int w = font != nullptr ? font->StringWidth(text) : 0;
    g.DrawString(text, x - w / 2, baseline);
}

}  // namespace

void CPairBoard::Paint(Graphics& g)
{
    BeginBoardPaint(g);
    // Comics replace the whole board picture, but the win caption is still drawn over either.
    if (mComics) {
        mComics->Draw(g);
    } else {
        const float s = GetUIScale();
        // Parts on the left side are shifted left by the slide distance so they leave the screen
        // with it.
        const float d = mSlideDistance;
        CBaseBoard::Paint(g);
        DrawVanishEffects(g);
        if (mGrid)
            mGrid->Draw(g);

        MemoryImage* bar = mApp.GetOxygenImage();
        // No bar is drawn at zero oxygen or during the blink's hidden half.
        if (bar != nullptr && mOxygen > 0 && mOxygenBarShown && mMaxOxygen > 0) {
            // The source width follows the oxygen share. For example, a 200-pixel bar at 45 of 100
            // oxygen draws 90 pixels.
            const Rect source(0, 0, Trunc(static_cast<float>(bar->GetWidth()) * mOxygen / static_cast<float>(mMaxOxygen)),
                              bar->GetHeight());
            const Rect dest(Trunc((36 - d) * s), Trunc(484 * s), Trunc(source.width * s), Trunc(source.height * s));
            g.DrawImageStretchedPart(bar, dest, source);
            // The bubbles are clipped to the gauge as drawn, in window pixels.
            DrawOxygenBubbles(g, dest.x, dest.y, dest);
        }
        DrawHud(g);
        // While sliding, the real eye button is hidden and its image is drawn shifted instead: the
        // over image while sliding out, the normal one while sliding in.
        if (d != 0 && mEyeButton) {
            mEyeButton->SetShown(false);
            Image* image = mSlideDirection == 1 ? mEyeButton->overImage : mEyeButton->buttonImage;
            if (image != nullptr)
                g.DrawImageStretched(image, Trunc(static_cast<float>(mEyeButton->x) - d * s), mEyeButton->y,
                                     Trunc(image->GetWidth() * s), Trunc(image->GetHeight() * s));
        }
        if (mState == StateFoundPicture && mFoundPicture != nullptr) {
            const float t = mFoundPictureTimer;
            // The picture grows from 30% to full size by t = 2.1 s and is fully opaque from t = 1
            // s, centred on (512, 200).
            const float k = Clamp(t / 3 + 0.3f, 0, 1);
            const float w = static_cast<float>(mFoundPicture->GetWidth()) * k;
            const float h = static_cast<float>(mFoundPicture->GetHeight()) * k;
            g.SetTintImages(true);
            g.SetColor(Color(255, 255, 255, Trunc(Clamp(t * 255, 0, 255))));
            g.DrawImageStretched(mFoundPicture, Trunc(512 * s - w * s / 2), Trunc(200 * s - h * s / 2), Trunc(w * s),
                                 Trunc(h * s));
            g.SetTintImages(false);
        }
    }
    if (mWinCaption)
        mWinCaption->Draw(g);
}

void CPairBoard::DrawHud(Graphics& g)
{
    const float s = GetUIScale();
    const float d = mSlideDistance;
    const int centre = Trunc((150 - d) * s);
    g.SetFont(mHudFont);
    g.SetColor(Color(234, 226, 15));
    // The oxygen value is cut to a whole number, so 45.7 shows as "45/100". Both values are
    // centred on x = 150, moving with the slide.
    DrawCentred(g, mHudFont, FormatWideString(u"%d/%d", static_cast<int>(mOxygen), mMaxOxygen), centre,
                Trunc(465 * s));
    DrawCentred(g, mHudFont, FormatWideString(u"%d", GetShownScore()), centre, Trunc(422 * s));
    g.SetColor(Color(0, 23, 165));
    g.DrawString(mApp.GetText(1070), Trunc((40 - d) * s), Trunc(420 * s));
    g.DrawString(mApp.GetText(1071), Trunc((40 - d) * s), Trunc(465 * s));
    g.SetColor(Color(234, 226, 15));
    DrawTime(g, false);
    mFloatingTexts->Draw(g);
}

}  // namespace Vorn
