#pragma once
// Told when a scroll bar's value moves.
namespace Vorn {

class ScrollListener {
public:
    virtual ~ScrollListener() = default;

    virtual void ScrollMoved(int /*id*/, double /*value*/) {}
};

}  // namespace Vorn
