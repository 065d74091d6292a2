#pragma once
// Word splitting and word wrapping of wide texts against a font's measured
// widths, justified lines and their drawing, and the tool-tip background
// strip. Texts are wide strings; widths come from Font::StringWidth.
#include <string>
#include <string_view>
#include <vector>

namespace Vorn {

// The characters before the first space (the whole text when there is none).
std::u16string FirstWord(std::u16string_view text);

}  // namespace Vorn
