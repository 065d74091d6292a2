#pragma once
// A two-state box that flips on every press (any button) and tells its
// CheckboxListener. It draws one of two images, one of two rectangles cut
// from the unticked image, or, without images, a drawn box with a cross.
#include "graphics/Color.h"
#include "graphics/Rect.h"
#include "widgets/Widget.h"

namespace Vorn {

class CheckboxListener;
class Image;

class Checkbox : public Widget {
public:
    CheckboxListener* listener;  // may be null: the box then flips silently
    int id;
    bool ticked = false;
    Image* untickedImage;  // also the sheet the rectangles cut from
    Image* tickedImage;
    Rect tickedRect;  // the rectangles are used when tickedRect has a width
    Rect untickedRect;
    Color outlineColor{255, 255, 255};
    Color innerColor{80, 80, 80};
    Color markColor{255, 255, 0};

    Checkbox(Image* unticked, Image* tickedPicture, int boxId, CheckboxListener* boxListener);

    void Paint(Graphics& g) override;
    void PointerButtonDown(int px, int py, int button, int clicks) override;

    // Tells the listener when asked to, also when the state stays.
    virtual void SetTicked(bool tick, bool notify);
    virtual bool IsTicked();
};

}  // namespace Vorn
