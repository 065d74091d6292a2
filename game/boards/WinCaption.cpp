/*
 * Animates the caption shown when a level is won. The constructor takes the application's
 * win-letter images into mPending in order and centres their total width on x 512. Update advances
 * one shared timer, launches the next pending letter after each 0.2 of it, and steps every
 * launched letter. Step pulls each letter toward its target with a damped spring. Once the timer
 * passes 4.5, FlyOut gives the letter an off-screen target and a particle trail. Launch looks up
 * each letter's width by its launch index, so mPending must keep GetWinLetters' order and count,
 * null images included.
 */
#include "game/boards/WinCaption.h"

#include <cmath>

#include "util/MersenneRandom.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/ParticleManager.h"
#include "game/services/SoundPlayer.h"
#include "game/services/UIScale.h"
#include "graphics/Graphics.h"
#include "graphics/LazyTransform2D.h"

namespace Vorn {

WinCaption::WinCaption(GameApp& app) : mApp(app)
{
    float width = 0;
    for (const WinLetterImage& entry : app.GetWinLetters()) {
        mPending.push_back(app.GetCachedImage(entry.name));
        width += entry.width;
    }
    // For a total width of 400, the first letter starts at x 312.
    mStartX = 512 - width / 2;
}

WinCaption::~WinCaption()
{
    ParticleManager* particles = mApp.GetBoardParticles();
    for (WinCaptionLetter& letter : mLetters) {
        if (particles != nullptr && particles->HasEmitter(letter.trail))
            particles->RemoveEmitter(letter.trail);
    }
}

void WinCaption::Update()
{
    mTimer += 0.01f;
    // Launch resets the timer, so letters leave about 20 updates apart. The fly-out test in Step
    // counts from the last launch.
    if (mTimer > 0.2f && !mPending.empty())
        Launch();
    for (size_t i = mLetters.size(); i-- > 0;)
        Step(mLetters[i]);
}

void WinCaption::Launch()
{
    mTimer = 0;
    const size_t n = mLetters.size();
    // Each letter's slot is the start plus the widths of the letters launched before it.
    const float slot = mStartX + mAdvance;
    WinCaptionLetter letter;
    letter.image = mPending.front();
    // Each letter starts 15 pixels left of its slot at y 500, below its target, and rises.
    letter.x = slot - 15;
    letter.y = 500;
    letter.targetX = slot;
    // A letter whose picture did not load takes no height.
    letter.targetY = 350.0f - (letter.image ? letter.image->GetHeight() : 0);
    letter.wander = std::make_unique<WanderMotion>();
    mAdvance += mApp.GetWinLetters()[n].width;
    mPending.erase(mPending.begin());
    mLetters.push_back(std::move(letter));
    // The win sound plays as the fourth letter is launched.
    if (mLetters.size() == 4)
        SoundPlayer::Instance()->Play("SOUND_LEVEL_WIN", 0);
}

void WinCaption::Step(WinCaptionLetter& letter)
{
    const FloatPoint toTarget(letter.targetX - letter.x, letter.targetY - letter.y);
    const FloatPoint n = Normalize2D(toTarget);
    float nx = n.x;
    float ny = n.y;
    const float d = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y);
    letter.wander->Step(0.01f);
    // Alpha changes by 2.5 per update, taking 102 updates from 0 to 255.
    letter.alpha = Clamp(letter.alpha + (letter.flyingOut ? -2.5f : 2.5f), 0, 255);

    float k = 7;
    if (letter.bounces >= 2 && !letter.flyingOut && letter.vy * ny > 0) {
        // Past the second bounce a weak lift replaces the spring, so the
        // letter comes to rest from below.
        ny = -1;
        k = 1;
        if (d < 1)
            letter.stopped = true;
    }
    if (letter.stopped && !letter.flyingOut) {
        letter.vx = 0;
        letter.vy = 0;
    } else {
        // Velocity keeps 97% of itself and adds 3% of k along the direction to the target, so
        // speed tends toward k pixels per update: 7 normally, 1 under the lift.
        letter.vx = 0.97f * letter.vx + 0.03f * k * nx;
        letter.vy = 0.97f * letter.vy + 0.03f * k * ny;
    }
    // FlyOut sets the timer to 4.9, which stays above 4.5, so every letter still waiting flies out
    // on this update or the next one.
    if (mTimer > 4.5f && !letter.flyingOut)
        FlyOut(letter);
    // A bounce is counted each time the vertical direction to the target flips sign, that is, each
    // time the letter overshoots.
    if (letter.lastDirectionY * ny < 0)
        ++letter.bounces;
    letter.x += letter.vx;
    letter.y += letter.vy;
    letter.lastDirectionY = ny;
    // A trail whose effect has ended is gone from the board's particles.
    if (letter.trail != nullptr) {
        const ParticleManager* particles = mApp.GetBoardParticles();
        if (particles == nullptr || !particles->HasEmitter(letter.trail))
            letter.trail = nullptr;
    }
    if (letter.trail != nullptr)
        letter.trail->SetPosition(letter.x, letter.y, false);
}

void WinCaption::FlyOut(WinCaptionLetter& letter)
{
    letter.targetX = RandomFloat(1024);
    // The letter leaves above or below the screen, at a random x.
    letter.targetY = RandomFloat(10) > 5 ? -150.0f : 850.0f;
    letter.trail =
        mApp.StartBoardEffect("particles/trail.psi", mApp.GetResourceImage("IMAGE_TRAILS", false), letter.x, letter.y);
    letter.flyingOut = true;
    mTimer = 4.9f;
}

void WinCaption::Draw(Graphics& g)
{
    const float s = GetUIScale();
    g.SetTintImages(true);
    // Each letter's alpha is applied through image tinting; its wander offset is added at 1.5
    // times its size, and the centre point is scaled to the screen.
    for (const WinCaptionLetter& letter : mLetters) {
        if (letter.image == nullptr)
            continue;
        g.SetColor(Color(255, 255, 255, static_cast<int>(letter.alpha)));
        const FloatPoint wobble = letter.wander->GetOffset();
        const float ox = wobble.x * 1.5f;
        const float oy = wobble.y * 1.5f;
        LazyTransform2D transform;
        transform.Scale(s, s);
        g.DrawImageTransformedFloat(letter.image, transform, (letter.x + ox + letter.image->GetWidth() / 2) * s,
                                    (letter.y + oy + letter.image->GetHeight() / 2) * s);
    }
    g.SetTintImages(false);
}

}  // namespace Vorn
