#pragma once
// Told when a check box is ticked or unticked.
namespace Vorn {

class CheckboxListener {
public:
    virtual ~CheckboxListener() = default;

    virtual void CheckToggled(int /*id*/, bool /*ticked*/) {}
};

}  // namespace Vorn
