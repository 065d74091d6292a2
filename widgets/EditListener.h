#pragma once
// Told when an edit field's text is committed, and asked whether keys,
// pasted characters and edits may stand; everything is let through unless
// the owner says otherwise.
#include <string>

namespace Vorn {

class EditListener {
public:
    virtual ~EditListener() = default;

    // Enter was pressed.
    virtual void TextCommitted(int /*id*/, const std::u16string& /*text*/) {}
    // Whether a key press reaches the editing engine.
    virtual bool AcceptKey(int /*id*/, int /*code*/) { return true; }
    // Whether a pasted character goes in.
    virtual bool AcceptChar(int /*id*/, char16_t /*c*/) { return true; }
    // Whether an edit is kept; false undoes it.
    virtual bool AcceptText(int /*id*/, const std::u16string& /*text*/) { return true; }
};

}  // namespace Vorn
