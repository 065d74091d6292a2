#pragma once
// Numbers in level and cell kind files, read the way the C library's wide
// conversions read them, whatever the user's locale: leading spaces, a sign,
// then as many digits as there are; text that is no number reads as 0.
#include <string>

namespace Vorn {

int LevelInt(const std::u16string& text);
double LevelReal(const std::u16string& text);

}  // namespace Vorn
