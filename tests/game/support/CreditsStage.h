#pragma once
// The closing credits over the whole window, as the last puzzle shows them
// once the game is done: a widget that rolls them a step each update.
#include "game/app/GameApp.h"
#include "game/screens/CreditsRoll.h"
#include "graphics/Graphics.h"
#include "widgets/Widget.h"

namespace VornTest {

class CreditsStage : public Vorn::Widget {
public:
    explicit CreditsStage(Vorn::GameApp& app) : mRoll(app) {}
    void Tick() override
    {
        Widget::Tick();
        mRoll.Update();
        Invalidate();
    }
    void Paint(Vorn::Graphics& g) override { mRoll.Draw(g); }
    const Vorn::CreditsRoll& Roll() const { return mRoll; }

private:
    Vorn::CreditsRoll mRoll;
};

}  // namespace VornTest
