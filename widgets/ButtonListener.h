#pragma once
// Told by buttons (and by anything else built from them) what the pointer
// did; every call carries the button's id first.
namespace Vorn {

class ButtonListener {
public:
    virtual ~ButtonListener() = default;

    // An owner that only cares about presses overrides Pressed alone.
    virtual void PressedWithClicks(int id, int /*clickCount*/) { Pressed(id); }
    virtual void Pressed(int /*id*/) {}
    // A completed click: released over the button while the application is active.
    virtual void Released(int /*id*/) {}
    // Once per update while the button is held and hovered.
    virtual void HeldTick(int /*id*/) {}
    virtual void HoverEntered(int /*id*/) {}
    virtual void HoverLeft(int /*id*/) {}
    // Pointer position local to the button.
    virtual void HoverMoved(int /*id*/, int /*x*/, int /*y*/) {}
};

}  // namespace Vorn
