#pragma once
// A progress bar for the loading thread's group. It stands in until the
// game's load screen exists: it fills as the group loads, then shows the
// group's title picture above itself.
#include "widgets/Widget.h"

#include <string>

namespace Vorn {
class VornAppBase;
}

namespace Tessmere {

class LoadBarWidget : public Vorn::Widget {
public:
    // titleImageId: an image of the loaded group, shown once it is loaded.
    LoadBarWidget(Vorn::VornAppBase& app, std::string titleImageId);

    void Tick() override;
    void Paint(Vorn::Graphics& g) override;

private:
    Vorn::VornAppBase& mApp;
    std::string mTitleImageId;
    double mShownProgress = -1;
    bool mShownLoaded = false;
};

}  // namespace Tessmere
