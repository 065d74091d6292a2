#pragma once
// The number at the start of a text, read the way the C library's atoi and
// atof read it (leading blanks, a sign, then as much as forms a number) but
// independent of the user's locale: '.' is always the decimal point.
#include <string_view>

namespace Vorn {

// 0 when the text does not start with a number; held to the int range.
int ParseLeadingInt(std::u16string_view text);
// 0 when the text does not start with a number.
double ParseLeadingDouble(std::u16string_view text);

}  // namespace Vorn
