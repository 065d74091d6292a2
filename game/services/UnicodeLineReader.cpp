/*
 * Turns the profile file's bytes into text and text into lines. Utf16LittleEndianText pairs bytes
 * into characters. UnicodeLineReader::Next walks mText from mPos one line per call, decoding
 * escapes. EscapeLineText writes values so that a reader with escapes returns them unchanged.
 */
#include "game/services/UnicodeLineReader.h"

namespace Vorn {

bool UnicodeLineReader::Next(std::u16string& line)
{
    line.clear();
    // Checked before the loop, so a text ending in a line break gives no empty line after it:
    // "a\n" yields "a" and then false.
    if (mPos >= mText.size())
        return false;
    while (mPos < mText.size()) {
        const char16_t c = mText[mPos++];
        if (c == u'\n')
            break;
        if (c == u'\t') {
            line += u"    ";
            continue;
        }
        // "\n" is decoded even with escapes off; the other three only with mEscapes. A backslash
        // that is the text's last character is kept as it is.
        if (c == u'\\' && mPos < mText.size()) {
            const char16_t next = mText[mPos];
            char16_t decoded = 0;
            if (next == u'n')
                decoded = u'\n';
            else if (mEscapes && next == u'\\')
                decoded = u'\\';
            else if (mEscapes && next == u't')
                decoded = u'\t';
            else if (mEscapes && next == u'r')
                decoded = u'\r';
            if (decoded != 0) {
                line += decoded;
                ++mPos;
                continue;
            }
        }
        line += c;
    }
    return true;
}

bool UnicodeLineReader::NextNonEmpty(std::u16string& line)
{
    while (Next(line))
        if (!line.empty())
            return true;
    return false;
}

std::u16string Utf16LittleEndianText(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // The condition i + 1 < size stops before a last unpaired byte; each pair is read low byte
    // first.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    return text;
}

std::u16string EscapeLineText(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    // Only these four characters are escaped; a raw tab read back without this would become four
    // spaces.
    for (char16_t c : text) {
        switch (c) {
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

}  // namespace Vorn
