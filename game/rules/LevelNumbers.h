#pragma once
// Numbers in level and cell kind files, read the way the C library's wide
// conversions read them, whatever the user's locale: leading spaces, a sign,
// then as many digits as there are; text that is no number reads as 0.
#include <string>

namespace Vorn {

int LevelInt(const std::u16string& text);
double LevelReal(const std::u16string& text);
// A value of exactly count numbers separated by spaces (two for a pair such as
// "pos", three for "draw_pos"). False, and values untouched, for any other
// number of words: such values are ignored.
bool LevelNumbers(const std::u16string& text, int count, double* values);

}  // namespace Vorn
