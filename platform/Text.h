#pragma once
// UTF-16 (char16_t) <-> UTF-8 conversion.
#include <string>
#include <string_view>

namespace Vorn::Plat {

// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Malformed sequences become U+FFFD; characters past U+FFFF become surrogate pairs.
std::u16string Utf8ToUtf16(std::string_view text);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace Vorn::Plat
