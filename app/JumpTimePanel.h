#pragma once
// The jump-to-time box of a played demo (key J): a time before the end
// ("1:30" is a minute and a half before it) becomes the jump target. The
// last time entered is kept in the "DemoJumpTime" setting, read and written
// in the settings store directly (never through the demo stream).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/DemoPanel.h"
#include "widgets/EditListener.h"

namespace Vorn {

class EditWidget;

// The pieces between ':' folded left to right as t = t x 60 + the piece's
// number (leading blanks, a sign, then digits; anything else ends it, and a
// piece without digits counts 0). Kept within a bound far beyond any demo.
int64_t ParseJumpSeconds(std::u16string_view text);
// The update count t seconds before the end: length - (t + 1) x 1000 /
// frame time, computed in 64 bits and kept within 0 and the demo's length.
int JumpTargetFor(int64_t seconds, int demoLength, int frameTime);

class JumpTimePanel : public DemoPanel, public EditListener {
public:
    static constexpr int kMaxChars = 500;

    explicit JumpTimePanel(VornAppBase& app);
    ~JumpTimePanel() override;

    EditWidget& Field();
    // Ok: stores the text, sets the jump target and closes.
    void Accept();

    void TextCommitted(int id, const std::u16string& text) override;
    void ChoiceReleased(int dialogId, int buttonId) override;

private:
    class Box;
    std::unique_ptr<Box> mBox;
};

}  // namespace Vorn
