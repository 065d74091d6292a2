#pragma once
// The caption that spells out a won level: the application's letter
// pictures fly in from below one every 0.2 seconds, spring into their places
// on a line centred on the screen, and about 4.5 seconds after the last one
// has come they all fly off together, each trailing sparks. Design pixels
// (1024x768); time in updates of 0.01 seconds.
#include <memory>
#include <vector>

#include "game/services/WanderMotion.h"

namespace Vorn {

class GameApp;
class Graphics;
class Image;
class ParticleEmitter;

struct WinCaptionLetter {
    Image* image = nullptr;  // not owned; null draws nothing
    float x = 0;
    float y = 0;
    float targetX = 0;
    float targetY = 0;
    float vx = 0;
    float vy = 0;
    bool flyingOut = false;
    std::unique_ptr<WanderMotion> wander;
    float alpha = 0;
    ParticleEmitter* trail = nullptr;  // owned by the board's particle effects
    int bounces = 0;
    float lastDirectionY = 0;
    bool stopped = false;
};

class WinCaption {
public:
    explicit WinCaption(GameApp& app);
    ~WinCaption();
    WinCaption(const WinCaption&) = delete;
    WinCaption& operator=(const WinCaption&) = delete;

    void Update();
    // Last in the board's paint.
    void Draw(Graphics& g);

    const std::vector<WinCaptionLetter>& GetLetters() const { return mLetters; }
    int GetPendingCount() const { return static_cast<int>(mPending.size()); }
    float GetStartX() const { return mStartX; }
    float GetTimer() const { return mTimer; }

private:
    void Launch();
    void Step(WinCaptionLetter& letter);
    void FlyOut(WinCaptionLetter& letter);

    GameApp& mApp;
    std::vector<Image*> mPending;  // first to launch first
    std::vector<WinCaptionLetter> mLetters;
    float mTimer = 0;
    float mAdvance = 0;
    float mStartX = 512;
};

}  // namespace Vorn
