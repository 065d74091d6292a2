/*
 * Converts text between UTF-16 and UTF-8 and checks UTF-8 using two private helpers: Decode reads
 * one UTF-8 character and AppendUtf8 writes one. Utf8ToUtf16, IsValidUtf8 and Utf8CharLength each
 * drive Decode along the string with a shared index that it advances. Utf16ToUtf8 pairs
 * NextUtf16CodePoint with AppendUtf8 in the same way. Malformed input never stops a conversion;
 * each bad sequence becomes one U+FFFD. The ASCII case helpers stand apart and change only the
 * bytes 'A' to 'Z'.
 */
#include "platform/Text.h"

#include <cstdint>

namespace Vorn::Plat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Reads one character at `i` and moves past it. A malformed sequence reads
// as U+FFFD and is skipped up to the first byte that cannot continue it (the
// longest well-formed start, at least one byte), so one bad byte never hides
// the good characters after it. Overlong forms, surrogates and values past
// U+10FFFF are malformed.
bool Decode(std::string_view s, size_t& i, char32_t& cp) {
    // The cast to unsigned char keeps the range tests below correct whether plain char is signed
    // or not.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // Precondition: i < s.size(). The lead byte is always consumed, so a bad lead byte costs
    // exactly one byte.
    unsigned char b0 = byte(i++);
    if (b0 < 0x80) {
        cp = b0;
        return true;
    }
    int more;
    // Only the second byte gets a narrowed range; after it every continuation byte is 0x80..0xBF
    // again.
    unsigned char lo = 0x80, hi = 0xBF;   // range of the second byte
    // 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which are
    // overlong.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        more = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        more = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;   // overlong below
        else if (b0 == 0xED)
            hi = 0x9F;   // surrogates above
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        more = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;   // overlong below
        else if (b0 == 0xF4)
            hi = 0x8F;   // past U+10FFFF above
    } else {
        // Reached for stray continuation bytes 0x80..0xBF and for 0xC0, 0xC1 and 0xF5..0xFF.
        cp = kReplacement;
        return false;
    }
    for (int k = 0; k < more; ++k) {
        // On a short or bad continuation, i stays on the offending byte, so it is read afresh as
        // the next lead byte: E2 82 41 gives U+FFFD and then 'A'.
        if (i >= s.size()) {
            cp = kReplacement;
            return false;
        }
        unsigned char b = byte(i);
        if (b < lo || b > hi) {
            cp = kReplacement;
            return false;
        }
        lo = 0x80;
        hi = 0xBF;
        // Six payload bits per continuation byte: for C3 A9, cp starts at 0x03 and becomes (0x03
        // << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return true;
}

// cp is not checked; the callers pass only values up to U+10FFFF, and never lone surrogates.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // For 0xE9: 0xC0 | 0x03 = C3, then 0x80 | 0x29 = A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

char32_t NextUtf16CodePoint(std::u16string_view text, size_t& i) {
    const char16_t c = text[i++];
    if (IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(text[i])) {
        const char16_t low = text[i++];
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
    }
    // A high surrogate without a following low one, or a lone low one, consumes a single unit, so
    // the next unit is still read on its own.
    return IsHighSurrogate(c) || IsLowSurrogate(c) ? kReplacement : c;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Each UTF-16 unit yields at least one byte, so this is a lower bound.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
        AppendUtf8(out, NextUtf16CodePoint(text, i));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Each input byte yields at most one unit (four bytes give a pair), so this is an upper bound.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        // The result is not needed: on failure cp is already U+FFFD, and i always moves forward,
        // so the loop ends.
        Decode(text, i, cp);
        if (cp >= 0x10000) {
            // For 0x1F600: 0xF600 gives D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    char32_t cp;
    while (i < text.size())
        if (!Decode(text, i, cp))
            return false;
    return true;
}

size_t Utf8CharLength(std::string_view text) {
    size_t i = 0;
    char32_t cp;
    // The empty test comes first because Decode reads s[i] unconditionally. i is then the byte
    // count, e.g. 3 for E2 82 AC.
    return !text.empty() && Decode(text, i, cp) ? i : 0;
}

char FoldAsciiCase(char c) {
    // Bytes from 0x80 up fall outside 'A'..'Z' whether char is signed or not, so UTF-8 bytes pass
    // through.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Folding never changes length, so differing sizes settle the answer without a scan.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i]))
            return false;
    return true;
}

}  // namespace Vorn::Plat
