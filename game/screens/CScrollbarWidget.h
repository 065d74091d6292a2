#pragma once
// The profile list's scroll bar: the toolkit's bar drawn as nothing but its
// thumb picture at the UI scale.
#include "widgets/ScrollbarWidget.h"

namespace Vorn {

class Image;

class CScrollbarWidget : public ScrollbarWidget {
public:
    CScrollbarWidget(int barId, ScrollListener* scrollListener, Image* thumb);
    ~CScrollbarWidget() override;

    void Paint(Graphics& g) override;
    int ThumbLength() override;

private:
    Image* mThumbImage;  // not owned
};

}  // namespace Vorn
