/*
 * Draws a bar along the widget's bottom that fills with the application's loading progress, then,
 * once loading is handled, the title image centred in the space above the bar. Tick compares the
 * progress and loaded flag with the pair Paint last recorded and invalidates only on a change, so
 * the widget repaints as the loading thread advances rather than every frame.
 */
#include "game/app/LoadBarWidget.h"

#include "app/ResourceManager.h"
#include "app/VornAppBase.h"
#include "display/DDImage.h"
#include "graphics/Graphics.h"

namespace Tessmere {

using Vorn::Color;

namespace {

constexpr int kBarHeight = 16;
constexpr int kBorder = 2;

}  // namespace

LoadBarWidget::LoadBarWidget(Vorn::VornAppBase& app, std::string titleImageId)
    : mApp(app), mTitleImageId(std::move(titleImageId))
{
}

void LoadBarWidget::Tick()
{
    // The loading thread moves the progress: repaint when it has moved.
    const double progress = mApp.GetLoadingProgress();
    const bool loaded = mApp.mLoadingHandled;
    if (progress != mShownProgress || loaded != mShownLoaded)
        Invalidate();
}

void LoadBarWidget::Paint(Vorn::Graphics& g)
{
    mShownProgress = mApp.GetLoadingProgress();
    mShownLoaded = mApp.mLoadingHandled;
    const int barTop = height - kBarHeight;
    g.SetColor(Color(230, 230, 230));
    g.FillRect(0, barTop, width, kBarHeight);
    g.SetColor(Color(20, 40, 70));
    g.FillRect(kBorder, barTop + kBorder, width - 2 * kBorder, kBarHeight - 2 * kBorder);
    g.SetColor(Color(90, 180, 230));
    // The fill spans progress times the inner width: a 400-wide widget at progress 0.5 fills (400
    // - 4) * 0.5 = 198 pixels.
    g.FillRect(kBorder, barTop + kBorder, static_cast<int>((width - 2 * kBorder) * mShownProgress),
               kBarHeight - 2 * kBorder);

    // The resource manager is the main thread's again once loading is handled.
    if (mShownLoaded && mApp.mResourceManager) {
        Vorn::SharedImageHandle title = mApp.mResourceManager->FindImage(mTitleImageId);
        if (Vorn::DDImage* image = title.GetImage())
            g.DrawImage(image, (width - image->GetWidth()) / 2, (barTop - image->GetHeight()) / 2);
    }
}

}  // namespace Tessmere
