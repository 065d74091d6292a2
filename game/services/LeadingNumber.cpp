#include "game/services/LeadingNumber.h"

#include <charconv>
#include <climits>
#include <string>

namespace Vorn {

namespace {

bool IsBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The leading blanks skipped, and the optional sign taken.
std::u16string_view SkipBlanksAndSign(std::u16string_view text, bool& negative)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    return text.substr(i);
}

}  // namespace

int ParseLeadingInt(std::u16string_view text)
{
    bool negative = false;
    const std::u16string_view digits = SkipBlanksAndSign(text, negative);
    long long value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

double ParseLeadingDouble(std::u16string_view text)
{
    bool negative = false;
    const std::u16string_view rest = SkipBlanksAndSign(text, negative);
    // Only ASCII can be part of a number; stop at the first other character.
    std::string ascii;
    for (char16_t c : rest) {
        if (c >= 0x80)
            break;
        ascii += static_cast<char>(c);
    }
    double value = 0;
    // A second sign after the first is not a number.
    if (!ascii.empty() && ascii[0] != '+' && ascii[0] != '-')
        std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    return negative ? -value : value;
}

}  // namespace Vorn
