/*
 * Keeps one lazily created black veil image and fades it out. Update lowers the opacity by 2 per
 * call and rewrites the small image only when the written value is more than 1 above the current
 * one, or when it reaches 0. Draw stretches the image over the scaled design screen until the
 * written opacity reaches 0.
 */
#include "game/screens/ScreenFader.h"

#include <cstdint>

#include "display/DDImage.h"
#include "game/services/GameMath.h"
#include "game/services/UIScale.h"
#include "graphics/Graphics.h"

namespace Vorn {

namespace {
ScreenFader* gFader = nullptr;
}

ScreenFader* ScreenFader::Instance()
{
    if (gFader == nullptr)
        gFader = new ScreenFader();
    return gFader;
}

void ScreenFader::Release()
{
    delete gFader;
    gFader = nullptr;
}

ScreenFader::ScreenFader() : mImage(std::make_unique<DDImage>())
{
    // A 2x2 image is enough, because Draw stretches it over the whole screen.
    mImage->CreateEmpty(2, 2);
    Fill(255);
}

ScreenFader::~ScreenFader() = default;

void ScreenFader::Fill(int alpha)
{
    FillImage(mImage.get(), static_cast<std::uint8_t>(alpha), 0, 0, 0);
}

void ScreenFader::Reset()
{
    mAlpha = 255;
    Fill(255);
    mAppliedAlpha = 255;
}

void ScreenFader::Update()
{
    mAlpha = Clamp(mAlpha - 2, 0, 255);
    if (mAlpha == 0 && mAppliedAlpha != 0) {
        Fill(0);
        mAppliedAlpha = 0;
    }
    // With steps of 2, this refills on every update: 255, 253, down to 1. The test above then
    // writes 0 after 128 updates in all.
    if (mAppliedAlpha - mAlpha > 1) {
        Fill(static_cast<int>(mAlpha));
        mAppliedAlpha = static_cast<int>(mAlpha);
    }
}

void ScreenFader::Draw(Graphics& g)
{
    if (mAppliedAlpha == 0)
        return;
    const float s = GetUIScale();
    g.DrawImageStretched(mImage.get(), 0, 0, static_cast<int>(1024 * s), static_cast<int>(768 * s));
}

}  // namespace Vorn
