// What the board base draws, and its short-lived effects: the background
// objects with their blur and slide, the two passes of fish, the overlay
// (flying icons, particles, the dialogs' transitions, hints, the fader), the
// level time with the medal times, vanishing cells, flying goal icons and
// the oxygen gauge's bubbles; and the statistics dialog.
#include <algorithm>
#include <cmath>

#include "util/MersenneRandom.h"
#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/ParticleEmitter.h"
#include "game/services/ParticleManager.h"
#include "game/services/SoundPlayer.h"
#include "game/services/TextLayout.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/boards/CBaseBoard.h"
#include "game/screens/CExitDialog.h"
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/ScreenFader.h"
#include "game/screens/StatisticsDialog.h"
#include "game/screens/SwimmingObject.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/LazyTransform2D.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

// Each update advances the board's timers by this fixed step, so 100 updates make one second of
// board time.
constexpr float kTimeStep = 0.01f;
// The gauge is topped back up to this many bubbles on each update.
constexpr int kBubbleCount = 10;
// The gauge's bubbles all start again after this many seconds of play, one
// timer for the whole program.
constexpr float kBubbleRestart = 8.0f;
// Shared by every board, so a new board continues the same cycle unless ResetOxygenBubbleTimer is
// called.
float gBubbleTimer = 0;

// Truncates toward zero: 2.9 becomes 2 and -0.5 becomes 0.
int Trunc(float value)
{
    return static_cast<int>(value);
}

// Position and size are in layout units, each multiplied by the UI scale and then truncated; a
// 100-wide image at x 50 with scale 1.5 lands at x 75 and is drawn 150 wide.
void DrawStretchedScaled(Graphics& g, Image* image, float x, float y, float s)
{
    g.DrawImageStretched(image, Trunc(x * s), Trunc(y * s), Trunc(image->GetWidth() * s),
                         Trunc(image->GetHeight() * s));
}

}  // namespace

std::u16string FormatClockTime(float seconds)
{
    // Splits the time into whole minutes and the whole seconds left over: 125.7 gives 2 and 5,
    // which %.2d pads to 2:05.
    const int minutes = static_cast<int>(seconds / 60);
    const int rest = static_cast<int>(seconds - 60 * static_cast<float>(minutes));
    return FormatWideString(u"%d:%.2d", minutes, rest);
}

// ------------------------------------------------------------ paint

void CBaseBoard::BeginBoardPaint(Graphics& g)
{
    DeferOverlay(0);
    // Prewarming needs a Graphics, so it runs in the first paint after it is requested, once per
    // request.
    if (mPrewarmPending) {
        mApp.PrewarmImages(g);
        mPrewarmPending = false;
    }
}

void CBaseBoard::Paint(Graphics& g)
{
    const float s = GetUIScale();
    const float d = mSlideDistance;
    // The alpha falls from 255 at slide distance 0 to 0 at 1024, and negative distances count as
    // 0; at distance 512 it is trunc(255 - 127.5) = 127.
    const int alpha = Trunc(255 - std::max(d, 0.0f) * 255 / 1024);
    // Pictures without blur slide away with the board parts; what they
    // uncover must not keep the last frames' pixels.
    if (d != 0) {
        g.SetColor(Color(0, 0, 0));
        g.FillRect(0, 0, width, height);
    }

    // A blurred object shows its sharp picture while the board parts are
    // away and its blurred copy over it as they come in. A blur of radius 0
    // leaves the picture its own copy: it is drawn once, whole.
    const auto drawBlurred = [&](BackdropItem& item, bool sharp, bool blurred) {
        const bool ownCopy = item.blurredImage == item.image;
        if (sharp || ownCopy)
            DrawStretchedScaled(g, item.image, item.x, item.y, s);
        // Also in place: the last step of a slide in would otherwise leave
        // the blurred copy a shade short of opaque for the whole level, over
        // what the frame before left, and drawn the slow way.
        item.alpha = static_cast<std::uint8_t>(alpha);
        // Tinting white at the item's alpha fades the blurred copy in as the slide distance falls
        // back toward 0.
        if (blurred && !ownCopy) {
            g.SetTintImages(true);
            g.SetColor(Color(255, 255, 255, item.alpha));
            DrawStretchedScaled(g, item.blurredImage, item.x, item.y, s);
            g.SetTintImages(false);
        }
    };

    // Blurred objects before the small fish: the sharp picture shows through
    // as the board parts slide out.
    for (BackdropItem& item : mBackgroundObjects) {
        // First pass: blurred items not marked afterFish; an item without a sharp image is skipped
        // altogether.
        if (item.blurredImage == nullptr || item.afterFish || item.image == nullptr)
            continue;
        // The sharp picture is drawn once the board has moved at all; the blurred copy is drawn
        // until the board is fully away at 1024.
        drawBlurred(item, d != 0, d != 1024);
        // With the board fully away and the name-change view on, the alternate picture gains one
        // alpha step per paint; once it is opaque, mNameChangeTime counts up in time steps.
        if (item.nameChangeImage != nullptr && d == 1024 && mNameChangeShown) {
            item.nameChangeAlpha = Clamp(item.nameChangeAlpha + 1, 0, 255);
            g.SetTintImages(true);
            g.SetColor(Color(255, 255, 255, Trunc(item.nameChangeAlpha)));
            DrawStretchedScaled(g, item.nameChangeImage, item.x, item.y, s);
            g.SetTintImages(false);
            if (item.nameChangeAlpha >= 255)
                mNameChangeTime += kTimeStep;
        }
    }
    // Small fish go between the two backdrop passes and large fish after them, so large fish cover
    // the afterFish items.
    DrawFish(g, true);
    // At rest (distance 0) afterFish items are not drawn at all; while sliding, they are drawn
    // sharp and blurred above the small fish.
    if (d != 0) {
        for (BackdropItem& item : mBackgroundObjects) {
            if (item.blurredImage != nullptr && item.afterFish && item.image != nullptr)
                drawBlurred(item, true, true);
        }
    }
    DrawFish(g, false);
    // Objects without blur belong to the board parts and slide with them.
    for (const BackdropItem& item : mBackgroundObjects) {
        if (item.blurredImage != nullptr || item.image == nullptr)
            continue;
        // The slide offset is taken from the item's own position, so items need not all move by
        // the same amount.
        const FloatPoint offset = GetSlideOffset(FloatPoint(item.x, item.y));
        DrawStretchedScaled(g, item.image, item.x + offset.x, item.y + offset.y, s);
    }
}

void CBaseBoard::DrawFish(Graphics& g, bool small)
{
    // Only swimming fish draw, and each call draws a single size, which keeps small and large fish
    // in separate layers.
    for (const auto& fish : mFish) {
        if (fish->IsSwimming() && fish->IsSmall() == small)
            fish->Draw(g);
    }
}

void CBaseBoard::DrawHint(Graphics& g, float alpha, int textNumber, int backWidth, int backX, int backY, int textX,
                          int textY)
{
    // The strip is tinted white and the text drawn black, both at the same alpha, so the whole
    // hint fades as one.
    const std::u16string text = mApp.GetText(textNumber);
    const int a = Trunc(alpha);
    g.SetTintImages(true);
    g.SetColor(Color(255, 255, 255, a));
    DrawTipsBack(&g, mApp.Services(), backWidth, backX, backY);
    g.SetTintImages(false);
    g.SetFont(mHintsFont);
    g.SetColor(Color(0, 0, 0, a));
    g.DrawString(text, textX, textY);
}

void CBaseBoard::PaintOverlay(Graphics& g)
{
    const float s = GetUIScale();
    DrawFlyingIcons(g);
    mParticles->Draw(&g);
    // Each of these ids that has an open game dialog draws that dialog's transition above the
    // board; ids with no dialog open are skipped.
    for (int id : {DialogIdHelp, DialogIdLose, DialogIdExit, DialogIdStats, DialogIdNoTurns, DialogIdCloseApp}) {
        if (auto* dialog = dynamic_cast<GameDialog*>(mApp.FindDialog(id)))
            dialog->DrawTransition(g);
    }
    // With no hint font the width is 0, leaving only the padding for the strip.
    auto widthOf = [this](int textNumber) {
        return mHintsFont ? mHintsFont->StringWidth(mApp.GetText(textNumber)) : 0;
    };
    if (mHint1172Alpha > 0) {
        const int w = widthOf(1172);
        // Hint 1172 hangs off a right edge: the strip starts at 930 - w/s in layout units and the
        // text at 936*s - w in pixels, so both move left as the text widens.
        DrawHint(g, mHint1172Alpha, 1172, w + 12, Trunc(930 - w / s), 20, Trunc(936 * s - w), Trunc(35 * s));
    }
    if (mHint1170Alpha > 0) {
        const int w = widthOf(1170);
        DrawHint(g, mHint1170Alpha, 1170, w + 10, 210, 50, Trunc(219 * s), Trunc(65 * s));
    }
    // Hint 1171 shows only while the board is fully away and the name-change view is off; its
    // alpha is the pulse clamped to 0..255.
    if (mSlideDistance == 1024 && !mNameChangeShown) {
        const int w = widthOf(1171);
        const int u = width / 2 - w / 2;
        const float alpha = static_cast<float>(Trunc(Clamp(mHint1171Pulse, 0, 255)));
        // At a scale other than 1, the centred x is converted back to layout units for the strip,
        // and the strip gets wider padding (24 against 14).
        if (s != 1)
            DrawHint(g, alpha, 1171, w + 24, Trunc(u / s), 740, Trunc(10 * s + u), Trunc(755 * s));
        else
            DrawHint(g, alpha, 1171, w + 14, u, 740, Trunc(10 * s + u), Trunc(755 * s));
    }
    // The screen fader draws last, over everything else in the overlay.
    ScreenFader::Instance()->Draw(g);
}

void CBaseBoard::DrawTime(Graphics& g, bool showTargets)
{
    const float s = GetUIScale();
    const float d = mSlideDistance;
    g.SetFont(mHudFont);
    const std::u16string text = FormatClockTime(mLevelTime);
    const int w = mHudFont ? mHudFont->StringWidth(text) : 0;
    // The clock is centred on x 115 minus the slide distance, so it leaves with the board parts.
    g.DrawString(text, Trunc((115 - d) * s - static_cast<float>(w / 2)), Trunc(266 * s));
    if (!showTargets)
        return;
    g.SetTintImages(true);
    struct Target {
        float alpha;
        const char* image;
        float time;
    };
    // Gold, then silver: each medal time shows only while its alpha is positive, with badge and
    // yellow text fading together; both use the same spot, so a visible silver is drawn over gold.
    for (const Target& target : {Target{mGoldTimeAlpha, "IMAGE_GOLD_TIME", mGoldTime},
                                 Target{mSilverTimeAlpha, "IMAGE_SILVER_TIME", mSilverTime}}) {
        if (target.alpha <= 0)
            continue;
        const int a = Trunc(target.alpha);
        g.SetColor(Color(255, 255, 255, a));
        if (Image* badge = mApp.GetResourceImage(target.image, false))
            g.DrawImageStretched(badge, Trunc(s * (135 - d)), Trunc(160 * s), Trunc(badge->GetWidth() * s),
                                 Trunc(badge->GetHeight() * s));
        g.SetColor(Color(234, 226, 15, a));
        g.DrawString(FormatClockTime(target.time), Trunc(s * (143 - d)), Trunc(162 * s));
    }
    g.SetTintImages(false);
}

// ------------------------------------------------------------ vanishing cells

void CBaseBoard::AddVanishEffect(Image* image, float x, float y, const Rect& sourceRect)
{
    auto effect = std::make_unique<VanishEffect>();
    effect->image = image;
    effect->x = x;
    effect->y = y;
    effect->sourceRect = sourceRect;
    mVanishEffects.push_back(std::move(effect));
}

void CBaseBoard::UpdateVanishEffects()
{
    for (const auto& effect : mVanishEffects)
        effect->age += kTimeStep;
    // Effects age one step per update and are dropped once past 0.7, after about 70 updates.
    std::erase_if(mVanishEffects, [](const std::unique_ptr<VanishEffect>& effect) { return effect->age > 0.7f; });
}

void CBaseBoard::DrawVanishEffects(Graphics& g)
{
    const float s = GetUIScale();
    g.SetTintImages(true);
    for (const auto& effect : mVanishEffects) {
        // Full size and opacity for the first 0.2, then a linear shrink: at age 0.5, k = 1 - 0.3 *
        // 1.133 / 0.7 ≈ 0.51; at 0.7, k ≈ 0.19.
        const float k = effect->age < 0.2f ? 1.0f : Clamp(1 - (effect->age - 0.2f) * 1.133f / 0.7f, 0, 1);
        if (effect->image == nullptr)
            continue;
        LazyTransform2D transform;
        transform.Scale(k * s, k * s);
        g.SetColor(Color(255, 255, 255, Trunc(k * 255)));
        // The transform carries the UI scale; the position is scaled separately and truncated.
        g.DrawImagePartTransformed(effect->image, transform, effect->sourceRect, static_cast<float>(Trunc(effect->x * s)),
                                   static_cast<float>(Trunc(effect->y * s)));
    }
    g.SetTintImages(false);
}

// ------------------------------------------------------------ flying goal icons

FlyingGoalIcon* CBaseBoard::AddFlyingIcon(FloatPoint start, FloatPoint target, const std::string& kindName)
{
    auto icon = std::make_unique<FlyingGoalIcon>();
    icon->x = start.x;
    icon->y = start.y;
    icon->targetX = target.x;
    icon->targetY = target.y;
    // The picture is looked up by the kind's upper-cased name; for example, kind "shell" uses
    // IMAGE_CELL_SHELL.
    icon->image = mApp.GetResourceImage("IMAGE_CELL_" + ToUpperNarrow(kindName), false);
    icon->kindName = kindName;
    icon->trail = StartEffect("particles/trail.psi", "IMAGE_TRAILS", start.x, start.y);
    mFlyingIcons.push_back(std::move(icon));
    // The returned pointer stays valid until the icon arrives: the vector holds unique_ptrs, and
    // only arrived icons are erased.
    return mFlyingIcons.back().get();
}

void CBaseBoard::UpdateFlyingIcons()
{
    // An arrival may start effects or, through the board, add icons: walk by
    // index and take arrived icons out afterwards.
    for (size_t i = 0; i < mFlyingIcons.size(); ++i) {
        FlyingGoalIcon& icon = *mFlyingIcons[i];
        // An age below 0 marks an icon that has arrived and is waiting for removal.
        if (icon.age < 0)
            continue;
        // A trail that has ended is gone from the particle manager.
        if (!HasLiveEffect(icon.trail))
            icon.trail = nullptr;
        icon.age += kTimeStep;
        // The curve is added to the y direction and shrinks by one step per update, so the path
        // straightens as the icon flies.
        icon.curve = Clamp(icon.curve - kTimeStep, 0, 1);
        const FloatPoint d(icon.targetX - icon.x, icon.targetY - icon.y);
        const float distance = std::sqrt(d.x * d.x + d.y * d.y);
        // For the first 0.3 the speed stays as it was; after that it grows by 15 per update (1.2
        // for slow icons) up to 1500, so a fast icon starting at 0 reaches the cap 100 updates
        // later.
        if (icon.age > 0.3f) {
            icon.speed += icon.slow ? 1.2f : 15.0f;
            icon.speed = Clamp(icon.speed, 0, 1500);
        }
        const FloatPoint unit = Normalize2D(d);
        const FloatPoint v(unit.x, unit.y + icon.curve);
        // The bent direction is longer than 1; its cosine is kept in range.
        icon.angle = StepToward(icon.angle, std::acos(Clamp(-v.y, -1, 1)), 0.01f);
        // An icon arrives when the remaining distance fits within one update's move (speed / 100);
        // the final move is not taken.
        if (distance <= icon.speed / 100) {
            if (icon.completeCollect) {
                StartEffect("particles/complete_collect.psi", "IMAGE_COMLETE_COLLECT", icon.completeCollectX,
                            icon.completeCollectY);
                SoundPlayer::Instance()->Play("SOUND_COMPLETE_COLLECT", 0);
            }
            if (icon.trail != nullptr)
                icon.trail->Stop(false);
            icon.trail = nullptr;
            icon.age = -1;  // arrived
            // Only notifying icons report their arrival, along with whether the target lies right
            // of x 512.
            if (icon.notify)
                OnGoalIconArrived(icon.kindName, icon.targetX > 512);
            continue;
        }
        icon.x += v.x * icon.speed / 100;
        icon.y += v.y * icon.speed / 100;
        if (icon.trail != nullptr)
            icon.trail->SetPosition(icon.x, icon.y, false);
    }
    std::erase_if(mFlyingIcons, [](const std::unique_ptr<FlyingGoalIcon>& icon) { return icon->age < 0; });
}

void CBaseBoard::DrawFlyingIcons(Graphics& g)
{
    const float s = GetUIScale();
    g.SetTintImages(true);
    for (const auto& icon : mFlyingIcons) {
        Image* image = icon->image;
        if (image == nullptr)
            continue;
        LazyTransform2D transform;
        // Icons shrink with age down to 30%, faster across than down: at age 0.5 the scale is 0.5
        // by 0.75, times the UI scale.
        transform.Scale(s * Clamp(1 - icon->age, 0.3f, 1), s * Clamp(1 - icon->age / 2, 0.3f, 1));
        transform.RotateRadians(icon->angle);
        const Rect source(0, 0, image->GetFrameWidth(), image->GetFrameHeight());
        // Each ghost sits e further back along the line to the target; at age 0.5, e is 10, so the
        // four ghosts sit 10 to 40 units behind.
        const float e = 20 * icon->age;
        const FloatPoint n = Normalize2D(FloatPoint(icon->targetX - icon->x, icon->targetY - icon->y));
        // Four ghosts behind the icon, the farthest the most opaque; the
        // icon itself shows only as its trail.
        for (int k = 4; k >= 1; --k) {
            // Alphas run 204, 153, 102 and 51 from the farthest ghost to the nearest.
            g.SetColor(Color(255, 255, 255, k * 255 / 5));
            g.DrawImagePartTransformedFloat(image, transform, source, (icon->x - k * e * n.x) * s,
                                            (icon->y - k * e * n.y) * s);
        }
    }
    g.SetTintImages(false);
}

// ------------------------------------------------------------ oxygen bubbles

void CBaseBoard::ResetOxygenBubbleTimer()
{
    gBubbleTimer = 0;
}

void CBaseBoard::UpdateOxygenBubbles()
{
    UserManager* users = mApp.GetUserManager();
    // When the user's disable_tips flag is 1, a mouse lock on the board is released on the next
    // update.
    if (mMouseInputLocked && users != nullptr && users->GetFlag("disable_tips") == 1)
        mMouseInputLocked = false;
    gBubbleTimer += kTimeStep;
    while (mOxygenBubbles.size() < kBubbleCount) {
        OxygenBubble bubble;
        bubble.along = -15;
        bubble.across = 20;
        bubble.speed = static_cast<float>(30 + RandomBelow(40));
        bubble.wobble = std::make_unique<WanderMotion>();
        bubble.along = -12;
        mOxygenBubbles.push_back(std::move(bubble));
    }
    for (OxygenBubble& bubble : mOxygenBubbles) {
        // Each bubble moves along the gauge by speed / 100 per update; a speed of 50 covers 0.5
        // units.
        bubble.along += bubble.speed / 100;
        bubble.wobble->Step(0.03f);
    }
    // Every 8 accumulated seconds (800 updates), all bubbles return to the start with new lanes
    // and speeds.
    if (gBubbleTimer > kBubbleRestart) {
        for (OxygenBubble& bubble : mOxygenBubbles) {
            bubble.along = -15;
            bubble.across = static_cast<float>(18 + RandomBelow(4));
            bubble.speed = static_cast<float>(30 + RandomBelow(40));
        }
        gBubbleTimer = 0;
    }
}

void CBaseBoard::DrawOxygenBubbles(Graphics& g, int x0, int y0, const Rect& filledPart)
{
    Image* image = mApp.GetResourceImage("IMAGE_BUBBLE_SMALL", false);
    if (image == nullptr)
        return;
    const float s = GetUIScale();
    const int W = image->GetWidth();
    const int H = image->GetHeight();
    // h is half the image width and is used to clip the bubble at both ends of the filled part.
    const int h = W / 2;
    const float L = static_cast<float>(filledPart.width);
    for (const OxygenBubble& bubble : mOxygenBubbles) {
        Rect source(0, 0, W, H);
        float a = bubble.along;
        // A bubble reaching before the gauge's start loses that many source columns on its left
        // and shifts right by half the cut; with W 10 and along -2, cut is 7, the source becomes x
        // 7 width 3, and a becomes 1.5.
        if (a - h < 0) {
            const float cut = std::fabs(a - h);
            if (cut > W)
                continue;
            source.x = Trunc(cut);
            source.width = Trunc(W - cut);
            a += cut / 2;
        }
        // Past the filled length the right side is cut the same way; a bubble cut by more than
        // what is left of it is skipped.
        if (a + h > L) {
            const float cut = std::fabs(L - (a + h));
            if (cut > source.width)
                continue;
            source.width = Trunc(source.width - cut);
            a -= cut / 2;
        }
        LazyTransform2D transform;
        transform.Scale(s, s);
        const float wobbleY = bubble.wobble->GetOffset().y;
        // x0 is added unscaled while the vertical offset is scaled; the wobble moves the bubble by
        // five times its y offset.
        g.DrawImagePartTransformedFloat(image, transform, source, x0 + a,
                                        (static_cast<float>(H / 2) + bubble.across + 5 * wobbleY) * s + y0);
    }
}

// ------------------------------------------------------------ hints

void CBaseBoard::UpdateHintPulse(bool pulsing)
{
    // While pulsing, the value moves one per call and turns at 455 and -200; since only 0..255
    // shows, the hint stays fully shown for about 400 calls around the top and hidden for about
    // 400 around the bottom. Without pulsing it only falls, fading the hint out.
    if (pulsing) {
        mHint1171Pulse += static_cast<float>(mHint1171PulseDirection);
        if (mHint1171Pulse >= 455 && mHint1171PulseDirection == 1)
            mHint1171PulseDirection = -1;
        else if (mHint1171Pulse <= -200 && mHint1171PulseDirection == -1)
            mHint1171PulseDirection = 1;
    } else {
        mHint1171Pulse -= 1;
    }
    mHint1171Pulse = Clamp(mHint1171Pulse, -200, 455);
}

// ------------------------------------------------------------ statistics

CStatsDialog* CBaseBoard::ShowStatsDialog()
{
    Image* background = mApp.GetResourceImage("IMAGE_STATSSCREEN", true);
    auto* dialog = new CStatsDialog(mApp, background);
    PresentDialog(dialog, DialogIdStats, "IMAGE_STATSSCREEN");
    return dialog;
}

// ------------------------------------------------------------ dialogs

void CBaseBoard::PresentDialog(Dialog* dialog, int id, const char* backgroundId)
{
    const float s = GetUIScale();
    Image* background = mApp.GetResourceImage(backgroundId, true);
    // The dialog takes its background's scaled size, or 300 by 130 without a background, and is
    // centred on the board.
    const int w = background ? Trunc(background->GetWidth() * s) : 300;
    const int h = background ? Trunc(background->GetHeight() * s) : 130;
    dialog->SetBounds(width / 2 - w / 2, height / 2 - h / 2, w, h);
    // It is registered under its id, which is how PaintOverlay finds it to draw its transition,
    // and then given focus.
    mApp.AddDialogAs(id, dialog);
    mApp.mWidgetManager->FocusWidget(dialog);
}

void CBaseBoard::OpenExitDialog(bool competition)
{
    // The board is paused and the competition flag is set before the dialog is shown.
    SetPaused(true);
    auto* dialog = new CExitDialog(mApp);
    dialog->SetCompetition(competition);
    PresentDialog(dialog, DialogIdExit, "IMAGE_EXIT_DIALOG");
}

}  // namespace Vorn
