#pragma once
// Numbers in level and cell kind files, read the way the C library's wide
// conversions read them, whatever the user's locale: leading spaces, a sign,
// then as many digits as there are; text that is no number reads as 0.
#include <string>

namespace Vorn {

struct XMLItem;

int LevelInt(const std::u16string& text);
double LevelReal(const std::u16string& text);
// A value of exactly count numbers separated by spaces (two for a pair such as
// "pos", three for "draw_pos"). False, and values untouched, for any other
// number of words: such values are ignored.
bool LevelNumbers(const std::u16string& text, int count, double* values);

// A number of a data file that must lie from low to high (read as
// LevelReal reads it): true with value set when it does. Otherwise false,
// value untouched, and problem, when still empty, says so, to follow the
// file's name: its <name> "<text>" is outside <low> to <high>. A file's
// first bad number is its reason, so callers pass one problem along.
bool LevelNumberIn(const char* name, const std::u16string& text, double low, double high, double& value,
                   std::string& problem);
bool LevelNumberIn(const char* name, const std::string& text, double low, double high, double& value,
                   std::string& problem);
// The same for a whole number, read as LevelInt reads it: its leading
// integer, so "12.5" is 12, "1e3" is 1 and a word is 0. A number past the
// ends of an int stops at them, where the range check refuses it.
bool LevelWholeIn(const char* name, const std::u16string& text, int low, int high, int& value, std::string& problem);
bool LevelWholeIn(const char* name, const std::string& text, int low, int high, int& value, std::string& problem);
// Sets problem, when still empty, to LevelNumberIn's reason for text read
// as a number outside low to high.
void KeepNumberOutside(const char* name, const std::u16string& text, double low, double high, std::string& problem);

// An element's attribute: true and value set when the element has it.
bool LevelAttribute(const XMLItem& item, const char16_t* name, std::u16string& value);
// Sets value to the attribute read as an integer, when the element has it.
void ReadLevelInt(const XMLItem& item, const char16_t* name, int& value);
// The attribute as a narrow string, empty when the element lacks it.
std::string LevelText(const XMLItem& item, const char16_t* name);

}  // namespace Vorn
