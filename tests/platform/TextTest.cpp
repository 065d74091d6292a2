#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

using Vorn::Plat::EqualIgnoringAsciiCase;
using Vorn::Plat::IsValidUtf8;
using Vorn::Plat::Utf8CharLength;
using Vorn::Plat::Utf16ToUtf8;
using Vorn::Plat::Utf8ToUtf16;

struct Pair {
    std::u16string wide;
    std::string narrow;
};

// Well-formed text: each side converts exactly to the other.
TEST(Text, WellFormedConvertsBothWays) {
    const Pair cases[] = {
        {u"", ""},
        {u"Hello, world", "Hello, world"},
        {std::u16string(1, u'\0') + u"x", std::string(1, '\0') + "x"},
        {u"\u007F\u0080", "\x7F\xC2\x80"},
        {u"\u00E9t\u00E9", "\xC3\xA9t\xC3\xA9"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\uD7FF\uE000\uFFFF", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
        {u"\xD800\xDC00", "\xF0\x90\x80\x80"},            // U+10000
        {u"a\xD83D\xDE00z", "a\xF0\x9F\x98\x80z"},         // U+1F600
        {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},            // U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.narrow);
        EXPECT_EQ(Utf16ToUtf8(c.wide), c.narrow);
        EXPECT_EQ(Utf8ToUtf16(c.narrow), c.wide);
        EXPECT_TRUE(IsValidUtf8(c.narrow));
    }
}

TEST(Text, LoneSurrogatesBecomeReplacement) {
    const std::string fffd = "\xEF\xBF\xBD";
    const Pair cases[] = {
        {u"a" u"\xD800" u"b", "a" + fffd + "b"},        // high without low
        {u"a" u"\xDC00" u"b", "a" + fffd + "b"},        // low without high
        {u"a" u"\xD83D", "a" + fffd},                   // high at the end
        {u"\xDE00\xD83D", fffd + fffd},                 // pair in the wrong order
        {u"\xD800\xD800\xDC00", fffd + "\xF0\x90\x80\x80"},  // second high pairs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.narrow);
        EXPECT_EQ(Utf16ToUtf8(c.wide), c.narrow);
    }
}

// Each maximal ill-formed piece becomes one U+FFFD; the bytes after it are
// read again, so good text following a bad byte is kept.
TEST(Text, MalformedUtf8BecomesReplacement) {
    const std::u16string r = u"\uFFFD";
    const Pair cases[] = {
        {r, "\x80"},                                       // lone continuation
        {u"a" + r + u"b", "a\xFF" "b"},                   // byte never used
        {r, "\xF5"},                                       // lead past U+10FFFF
        {r + r, "\xC0\xAF"},                               // overlong '/'
        {r + r, "\xC1\xBF"},
        {r + r + r, "\xE0\x80\xAF"},                       // overlong 3-byte
        {r + r + r + r, "\xF0\x80\x80\xAF"},               // overlong 4-byte
        {r + r + r, "\xED\xA0\x80"},                       // encoded surrogate U+D800
        {r + r + r, "\xED\xBF\xBF"},                       // encoded surrogate U+DFFF
        {r + r + r + r, "\xF4\x90\x80\x80"},               // U+110000
        {r, "\xE2\x82"},                                   // truncated at the end
        {r + u"A", "\xE2\x82" "A"},                        // truncated before ASCII
        {r + u"\u20AC", "\xE2\xE2\x82\xAC"},               // truncated before a good one
        {r, "\xF0\x9F\x98"},
        {r + u"x", "\xC3" "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.narrow));
        EXPECT_EQ(Utf8ToUtf16(c.narrow), c.wide);
        EXPECT_FALSE(IsValidUtf8(c.narrow));
    }
}

// The length of the first character only, and 0 for anything the decoder
// above would replace.
TEST(Text, Utf8CharLengthOfTheFirstCharacter) {
    const struct {
        std::string text;
        size_t length;
    } cases[] = {
        {"", 0},
        {"ab", 1},
        {"\xC3\xA9t", 2},
        {"\xE2\x82\xAC\xE2\x82\xAC", 3},
        {"\xF0\x9F\x98\x80", 4},
        {"\x80", 0},                 // continuation first
        {"\xE2\x82", 0},            // truncated
        {"\xC0\xAF", 0},            // overlong
        {"\xED\xA0\x80", 0},       // encoded surrogate
        {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(Utf8CharLength(c.text), c.length);
    }
}

TEST(Text, EqualIgnoringAsciiCaseFoldsLettersOnly) {
    EXPECT_TRUE(EqualIgnoringAsciiCase("MusicVolume", "musicVOLUME"));
    EXPECT_TRUE(EqualIgnoringAsciiCase("", ""));
    EXPECT_FALSE(EqualIgnoringAsciiCase("abc", "ab"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("a[", "A{"));     // one bit apart, not letters
    EXPECT_FALSE(EqualIgnoringAsciiCase("@", "`"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));   // only ASCII folds
}

}  // namespace
