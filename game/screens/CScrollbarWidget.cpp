/*
 * Draws the scroll bar as its thumb picture alone, stretched by the UI scale and placed at the
 * bar's thumb offset. The thumb length is that scaled picture width, or zero when there is no
 * picture.
 */
#include "game/screens/CScrollbarWidget.h"

#include "game/services/UIScale.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Vorn {

CScrollbarWidget::CScrollbarWidget(int barId, ScrollListener* scrollListener, Image* thumb)
    : ScrollbarWidget(barId, scrollListener), mThumbImage(thumb)
{
}

CScrollbarWidget::~CScrollbarWidget() = default;

void CScrollbarWidget::Paint(Graphics& g)
{
    if (mThumbImage == nullptr)
        return;
    const float s = GetUIScale();
    g.DrawImageStretched(mThumbImage, 0, ThumbOffset(), static_cast<int>(s * mThumbImage->GetWidth()),
                         static_cast<int>(s * mThumbImage->GetHeight()));
}

int CScrollbarWidget::ThumbLength()
{
    return mThumbImage ? static_cast<int>(GetUIScale() * mThumbImage->GetWidth()) : 0;
}

}  // namespace Vorn
