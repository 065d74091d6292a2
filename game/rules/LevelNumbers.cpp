/*
 * Reads numbers out of level data attribute text and checks them against ranges. LevelInt and
 * LevelReal each skip leading whitespace and a sign, then read as much as forms a number.
 * LevelNumbers splits text into words and reads each with LevelReal. The range checks read through
 * these two and, on failure, pass a reason to KeepNumberOutside, which writes only into an empty
 * problem string. The attribute helpers look a name up in an XMLItem's attributes and leave the
 * output alone when it is missing.
 */
#include "game/rules/LevelNumbers.h"

#include "util/StringUtils.h"
#include "resources/XMLParser.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <vector>

namespace Vorn {

namespace {

// Space plus tab, newline, vertical tab, form feed and carriage return: the whitespace set of the
// C isspace in the classic locale.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

int LevelInt(const std::u16string& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    // Only one sign is taken, so "--5" stops at the second '-' and reads 0.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long long value = 0;
    // After each digit the value is clamped at INT_MAX + 1, so a long run of digits cannot
    // overflow long long. Negated, that bound is exactly INT_MIN, so "-2147483648" and anything
    // beyond it read as INT_MIN. Positive values past INT_MAX are cut to INT_MAX below.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > 1LL + INT_MAX)
            value = 1LL + INT_MAX;  // saturates like the C conversion
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

double LevelReal(const std::u16string& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    // A leading '+' is dropped because from_chars does not accept one; a '-' is left for
    // from_chars to read.
    if (i < text.size() && text[i] == u'+')
        ++i;
    // Numbers are ASCII; anything wider ends the number.
    std::string narrow;
    // Copying stops at the first non-ASCII unit. from_chars then reads the longest number at the
    // front and ignores the rest, so "2.5abc" gives 2.5. An error result (no number at the start,
    // or one beyond double's range) gives 0.
    for (; i < text.size() && text[i] < 0x80; ++i)
        narrow.push_back(static_cast<char>(text[i]));
    double value = 0;
    const auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (result.ec != std::errc())
        return 0;
    return value;
}

bool LevelNumbers(const std::u16string& text, int count, double* values)
{
    std::vector<std::u16string> words;
    std::size_t i = 0;
    // Runs of whitespace separate the words, so leading, trailing or repeated spaces make no empty
    // words: "1  2 " gives two words.
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsSpace(text[i]))
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    // values must hold count entries. Each word is read on its own, so a word that is no number
    // gives 0 rather than failing the whole value.
    if (static_cast<int>(words.size()) != count)
        return false;
    for (int k = 0; k < count; ++k)
        values[k] = LevelReal(words[static_cast<std::size_t>(k)]);
    return true;
}

bool LevelNumberIn(const char* name, const std::u16string& text, double low, double high, double& value,
                   std::string& problem)
{
    const double read = LevelReal(text);
    // A NaN read compares false with both bounds, so it is refused.
    if (read >= low && read <= high) {
        value = read;
        return true;
    }
    KeepNumberOutside(name, text, low, high, problem);
    return false;
}

bool LevelWholeIn(const char* name, const std::u16string& text, int low, int high, int& value, std::string& problem)
{
    const int read = LevelInt(text);
    if (read >= low && read <= high) {
        value = read;
        return true;
    }
    KeepNumberOutside(name, text, low, high, problem);
    return false;
}

bool LevelWholeIn(const char* name, const std::string& text, int low, int high, int& value, std::string& problem)
{
    return LevelWholeIn(name, NarrowToWide(text), low, high, value, problem);
}

// Only the first problem is kept; later out-of-range numbers leave it alone. Integer bounds arrive
// as doubles and %g prints them without decimals, so 0 and 100 give "0 to 100".
void KeepNumberOutside(const char* name, const std::u16string& text, double low, double high, std::string& problem)
{
    if (!problem.empty())
        return;
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", low, high);
    problem = std::string("its ") + name + " \"" + WideToNarrow(text) + "\" is outside " + range;
}

bool LevelNumberIn(const char* name, const std::string& text, double low, double high, double& value,
                   std::string& problem)
{
    return LevelNumberIn(name, NarrowToWide(text), low, high, value, problem);
}

bool LevelAttribute(const XMLItem& item, const char16_t* name, std::u16string& value)
{
    const auto it = item.attributes.find(name);
    // A missing attribute leaves value as the caller set it.
    if (it == item.attributes.end())
        return false;
    value = it->second;
    return true;
}

void ReadLevelInt(const XMLItem& item, const char16_t* name, int& value)
{
    std::u16string text;
    // When the attribute is absent, value keeps the default the caller put in it.
    if (LevelAttribute(item, name, text))
        value = LevelInt(text);
}

std::string LevelText(const XMLItem& item, const char16_t* name)
{
    std::u16string text;
    return LevelAttribute(item, name, text) ? WideToNarrow(text) : std::string();
}

}  // namespace Vorn
