#pragma once
// UTF-16 (char16_t) <-> UTF-8 conversion, and small byte-level text checks.
#include <cstddef>
#include <string>
#include <string_view>

namespace Vorn::Plat {

// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Reads the code point at i (i < text.size()) and moves past it; a lone
// surrogate reads as U+FFFD.
char32_t NextUtf16CodePoint(std::u16string_view text, size_t& i);
// The first and second halves of a UTF-16 pair (a character past U+FFFF).
bool IsHighSurrogate(char16_t c);
bool IsLowSurrogate(char16_t c);
// Malformed sequences become U+FFFD; characters past U+FFFF become surrogate pairs.
std::u16string Utf8ToUtf16(std::string_view text);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// Bytes of the well-formed character at the start of text (1 to 4), 0 when
// it is malformed or text is empty.
size_t Utf8CharLength(std::string_view text);

// ASCII letters folded to lower case; other bytes, UTF-8 included, unchanged.
char FoldAsciiCase(char c);
// Equal when compared through FoldAsciiCase.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace Vorn::Plat
