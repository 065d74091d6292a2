#pragma once
// Reads the lines of a wide text the way the profile file and the game texts
// are read: a line ends at U+000A (not part of it); a backslash followed by
// 'n' becomes a line break inside the line; a tab becomes four spaces; any
// other character, a carriage return included, stays.
//
// With escapes on (the profile file), "\\", "\t" and "\r" also become a
// backslash, a tab and a carriage return, so that values written with
// EscapeLineText come back exactly. A backslash before any other character
// stays as it is.
#include <string>
#include <string_view>
#include <utility>

namespace Vorn {

class UnicodeLineReader {
public:
    UnicodeLineReader(std::u16string text, bool escapes) : mText(std::move(text)), mEscapes(escapes) {}

    // The next line, empty ones included; false at the end of the text. A
    // last line without its line end is still a line.
    bool Next(std::u16string& line);
    // The next line that is not empty; false at the end of the text.
    bool NextNonEmpty(std::u16string& line);

private:
    std::u16string mText;
    size_t mPos = 0;
    bool mEscapes;
};

// UTF-16 little-endian bytes as text; a last odd byte (a file cut inside a
// character) is not a character.
std::u16string Utf16LittleEndianText(std::string_view bytes);

// The form of a value that UnicodeLineReader with escapes reads back exactly:
// line break, carriage return, tab and backslash written as "\n", "\r", "\t"
// and "\\".
std::u16string EscapeLineText(std::u16string_view text);

}  // namespace Vorn
