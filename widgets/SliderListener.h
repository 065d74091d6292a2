#pragma once
// Told when a slider moves; the value lies in [0, 1].
namespace Vorn {

class SliderListener {
public:
    virtual ~SliderListener() = default;

    virtual void SliderMoved(int /*id*/, double /*value*/) {}
};

}  // namespace Vorn
