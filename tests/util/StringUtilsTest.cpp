/*
 * Table tests for the string helpers: printf-style formatting into narrow and 16-bit strings,
 * thousands grouping, integer and decimal parsing, byte widening and UTF-8 narrowing,
 * case-insensitive search, XML entity decoding, and path handling where both '/' and '\' count as
 * separators. The folder tests each run in a fresh temporary home. They cover creation, existence,
 * modification time, and recursive deletion that never follows symbolic links. The last test
 * checks that debug output is formatted and written to standard error as UTF-8.
 */
#include "util/StringUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TempHome.h"

using namespace Vorn;

// ---- Formatting ---------------------------------------------------------

TEST(FormatString, ResultsAroundTheStackBufferComeBackWhole) {
    // 159, 160 and 161 straddle a 160-character boundary, and 320 is its double; two million is
    // far past both. Each result must come back whole, with the final E in place.
    for (size_t length : {size_t{0}, size_t{159}, size_t{160}, size_t{161}, size_t{320},
                          size_t{2000000}}) {
        SCOPED_TRACE(length);
        std::string expected(length, 'x');
        if (length > 0) expected.back() = 'E';
        const std::string body(length > 0 ? length - 1 : 0, 'x');
        // Length 0 uses plain "%s" with an empty argument, since "%sE" always gives at least "E".
        const std::string text = length > 0 ? FormatString("%sE", body.c_str()) : FormatString("%s", "");
        EXPECT_EQ(text, expected);
    }
    EXPECT_EQ(FormatString("%d-%s-%.2f", 42, "ab", 1.5), "42-ab-1.50");
}

// Only its address is used, as a %p argument whose text is checked against the narrow formatter's.
static int s_anchor;

TEST(FormatWideString, NumericConversions) {
    struct Case {
        std::u16string got;
        std::u16string want;
    };
    // Worked results: %hhd narrows 300 to 300 - 256 = 44, and %hd narrows 70000 to 70000 - 65536 =
    // 4464. %.*f with precision 1 turns 2.25 into 2.2. %% gives one percent sign, and the unknown
    // %q is kept as text.
    const Case cases[] = {
        {FormatWideString(u"%d|%5d|%-5d|%05d", -7, 42, 42, 42), u"-7|   42|42   |00042"},
        {FormatWideString(u"%u %x %X %o %#x", 4000000000u, 255u, 255u, 8u, 255u),
         u"4000000000 ff FF 10 0xff"},
        {FormatWideString(u"%ld %lld %lu %zu", -5L, -6LL, 7UL, size_t{8}), u"-5 -6 7 8"},
        {FormatWideString(u"%4lu x %4lu [%2d:%2d]", 800UL, 600UL, 4, 3), u" 800 x  600 [ 4: 3]"},
        {FormatWideString(u"%.2f %e %g %*d %.*f", 3.14159, 1.0, 0.5, 4, 9, 1, 2.25),
         u"3.14 1.000000e+00 0.5    9 2.2"},
        {FormatWideString(u"%hhd %hd %i", 300, 70000, 12), u"44 4464 12"},
        {FormatWideString(u"100%% %q"), u"100% %q"},
        {FormatWideString(u"%Lf", 2.5L), u"2.500000"},
        {FormatWideString(u"%p|%lf", static_cast<void*>(&s_anchor), 0.5),
         NarrowToWide(FormatString("%p|%f", static_cast<void*>(&s_anchor), 0.5))},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatWideString, StringsAndCharacters) {
    // %s takes a 16-bit string here, while %hs and %S take narrow text read as UTF-8, so the bytes
    // C3 A9 become é.
    const char16_t* wide = u"h\u00e9llo \u4e16";
    EXPECT_EQ(FormatWideString(u"[%s]", wide), u"[h\u00e9llo \u4e16]");
    EXPECT_EQ(FormatWideString(u"[%ls]", u"w"), u"[w]");
    EXPECT_EQ(FormatWideString(u"[%8s][%-4s][%.3s]", u"ab", u"ab", u"abcdef"),
              u"[      ab][ab  ][abc]");
    EXPECT_EQ(FormatWideString(u"%hs/%S", "na\xc3\xa9", "rrow"), u"na\u00e9/rrow");
    const char unterminated[3] = {'a', 'b', 'c'};
    // The precision of 2 limits the result to the first two characters of the unterminated array.
    EXPECT_EQ(FormatWideString(u"%.2hs", unterminated), u"ab");
    EXPECT_EQ(FormatWideString(u"%c%c%3c", u'A', u'\u00e9', u'z'), u"A\u00e9  z");
    // A null 16-bit string prints as (null).
    EXPECT_EQ(FormatWideString(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
}

TEST(FormatWideString, LongResultsAreNotCut) {
    const std::u16string big(300000, u'\u0416');
    const std::u16string text = FormatWideString(u"<%s>%d", big.c_str(), 7);
    EXPECT_EQ(text, u"<" + big + u">7");
    // A field width of 500 pads a single digit to 500 characters.
    EXPECT_EQ(FormatWideString(u"%500d", 1).size(), 500u);
}

TEST(FormatWideString, TruncatedFormatKeepsItsText) {
    // A conversion cut off by the end of the format is kept as written.
    EXPECT_EQ(FormatWideString(u"ab%-5"), u"ab%-5");
}

TEST(GroupThousands, Table) {
    // Commas go every three digits from the right; any negative value gives an empty string.
    const std::pair<int, std::u16string> cases[] = {
        {0, u"0"}, {999, u"999"}, {1000, u"1,000"}, {1234567, u"1,234,567"},
        {100000, u"100,000"}, {2147483647, u"2,147,483,647"}, {-1, u""}, {-5000, u""},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(GroupThousands(value), text) << value;
}

// ---- Parsing ------------------------------------------------------------

TEST(TextToInt, Table) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // A failure sets the value to 0, overwriting the 12345 it starts with. "0x" and "-" alone are
    // accepted as 0, but a sign before 0x is not. Values out of range wrap in 32 bits: 4294967296
    // is 2^32 and gives 0, and 0xFFFFFFFF gives -1.
    const Case cases[] = {
        {"0", true, 0},        {"123", true, 123},      {"-45", true, -45},
        {"0x1F", true, 31},    {"0XfF", true, 255},     {"0x", true, 0},
        {"-", true, 0},        {"-0x10", false, 0},     {"x10", false, 0},
        {"12a", false, 0},     {"", false, 0},          {"5x1", false, 0},
        {" 1", false, 0},      {"1-", false, 0},        {"1.5", false, 0},
        {"2147483647", true, 2147483647},               {"-2147483648", true, INT32_MIN},
        {"4294967296", true, 0},  // wraps in 32 bits
        {"0xFFFFFFFF", true, -1}, {"99999999999999999999", true, static_cast<int>(1661992959u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = 12345;
        EXPECT_EQ(TextToInt(c.text, value), c.ok);
        EXPECT_EQ(value, c.value);
        int wide = 12345;
        // The 16-bit parser must agree with the narrow one on every case.
        EXPECT_EQ(WideTextToInt(NarrowToWide(c.text), wide), c.ok);
        EXPECT_EQ(wide, c.value);
    }
}

TEST(WideTextToDouble, Table) {
    struct Case {
        const char16_t* text;
        bool ok;
        double value;
    };
    // Only digits, one point and a leading minus are accepted: no exponent, plus sign or comma. A
    // failure sets the value to 0 over the starting 99.
    const Case cases[] = {
        {u"3.25", true, 3.25}, {u"-.5", true, -0.5}, {u"10", true, 10.0}, {u"0.125", true, 0.125},
        {u"7.", true, 7.0},    {u"1e3", false, 0},   {u"1.2.3", false, 0}, {u"", false, 0},
        {u"+1", false, 0},     {u"1,5", false, 0},   {u"--1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToNarrow(c.text));
        double value = 99;
        EXPECT_EQ(WideTextToDouble(c.text, value), c.ok);
        EXPECT_DOUBLE_EQ(value, c.value);
    }
}

// ---- Conversions and searching ------------------------------------------

TEST(Conversions, NarrowToWideWidensEachByte) {
    // Each byte becomes the code unit of the same value, so 0xE9 becomes U+00E9; no UTF-8 decoding
    // takes place.
    EXPECT_EQ(NarrowToWide("A\xe9\xff"), std::u16string(u"A\u00e9\u00ff"));
    std::u16string into = u"old";
    NarrowToWideInto("new", into);
    EXPECT_EQ(into, u"new");
}

TEST(Conversions, WideToNarrowKeepsNonAscii) {
    // Narrowing encodes UTF-8: é takes two bytes and U+4E16 takes three.
    EXPECT_EQ(WideToNarrow(u"caf\u00e9 \u4e16"), "caf\xc3\xa9 \xe4\xb8\x96");
    EXPECT_EQ(WideToNarrow(u"plain"), "plain");
    std::string into = "old";
    WideToNarrowInto(u"\u00fc", into);
    EXPECT_EQ(into, "\xc3\xbc");
    const std::u16string longText(20000, u'\u00e9');
    // 20000 two-byte characters give 40000 bytes.
    EXPECT_EQ(WideToNarrow(longText).size(), 40000u);
}

TEST(Conversions, CaseAndSpaces) {
    EXPECT_EQ(ToUpperNarrow("image_cell-1"), "IMAGE_CELL-1");
    EXPECT_EQ(ToUpperWide(u"abc xyz"), u"ABC XYZ");
    // Tabs, carriage returns and line feeds count as spaces at both ends.
    EXPECT_EQ(TrimSpaces(" \t hello world\r\n"), "hello world");
    EXPECT_EQ(TrimSpaces(" \t\n "), "");
    EXPECT_EQ(TrimSpaces(""), "");
}

TEST(FindNoCase, Table) {
    struct Case {
        const char* text;
        const char* pattern;
        int at;
    };
    // An empty pattern matches at 0 in a non-empty text but gives -1 in an empty one. A pattern
    // longer than the text gives -1.
    const Case cases[] = {
        {"Hello World", "world", 6}, {"Hello", "HELLO", 0}, {"abc", "abcd", -1},
        {"abc", "", 0},              {"", "", -1},          {"", "a", -1},
        {"aaab", "AAB", 1},          {"xyz", "q", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindNoCase(std::string_view(c.text), std::string_view(c.pattern)), c.at)
            << c.text << " / " << c.pattern;
        EXPECT_EQ(FindNoCase(NarrowToWide(c.text), NarrowToWide(c.pattern)), c.at);
    }
}

TEST(DecodeXMLEntities, Table) {
    // Known names map to their character, with &nbsp; giving a space and &cr; a line feed. An
    // unknown name between '&' and ';' is dropped and the '&' kept, while an '&' with no ';' after
    // it is left alone.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"a&lt;b", u"a<b"},
        {u"&amp;&gt;&quot;&apos;", u"&>\"'"},
        {u"x&nbsp;y&cr;z", u"x y\nz"},
        {u"&zz;x", u"&x"},
        {u"&;x", u"&x"},
        {u"fish & chips", u"fish & chips"},
        {u"a & b; c", u"a & c"},  // the name runs to the next ';'
        {u"&lt", u"&lt"},
        {u"", u""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DecodeXMLEntities(in), out) << WideToNarrow(in);
}

// ---- Paths --------------------------------------------------------------

TEST(ResolveRelativePath, Table) {
    struct Case {
        const char* path;
        const char* base;
        const char* want;
    };
    // Leading ".." steps pop parts of the base, and steps that run out of base are kept. An
    // absolute path or drive path comes back unchanged, and an empty base returns the path. The
    // base's separator wins: "a/b.png" in "data\fonts" is written with '\'.
    const Case cases[] = {
        {"..\\data\\x.png", "c:\\game\\bin", "c:\\game\\data\\x.png"},
        {"d:\\abs\\y.png", "c:\\game", "d:\\abs\\y.png"},
        {"a/../b", "base", "base/a/../b"},
        {"./img/x.png", "data/fonts/", "data/fonts/img/x.png"},
        {"../../x.png", "data/fonts/big", "data/x.png"},
        {"../x.png", "..", "../../x.png"},
        {"/abs/x.png", "data", "/abs/x.png"},
        {"x.png", "", "x.png"},
        {"a/b.png", "data\\fonts", "data\\fonts\\a\\b.png"},  // base with '\' picks '\'
        {"../x", "c:game", "c:x"},
        {"x.png", "data", "data/x.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveRelativePath(c.path, c.base), c.want) << c.path << " in " << c.base;
}

TEST(PathParts, FolderAndBaseName) {
    // The folder is everything before the last separator of either kind, so "dir/" gives "dir" and
    // a bare name gives an empty folder.
    const std::pair<const char*, const char*> folders[] = {
        {"a/b\\c.txt", "a/b"}, {"a\\b/c.txt", "a\\b"}, {"c.txt", ""}, {"dir/", "dir"},
    };
    for (const auto& [path, folder] : folders) EXPECT_EQ(FolderOfPath(path), folder) << path;

    // The extension starts at the last dot of the final part only, so "dir.old/file" keeps "file"
    // and ".hidden" gives an empty name.
    const std::pair<const char*, const char*> names[] = {
        {"dir.old/file", "file"},     {"image.large.png", "image.large"},
        {"a\\b\\c.jpg", "c"},         {"plain", "plain"},
        {"dir/.hidden", ""},          {"x.y\\z", "z"},
    };
    for (const auto& [path, name] : names) EXPECT_EQ(FileBaseName(path), name) << path;

    EXPECT_EQ(StripTrailingSeparator("a/b/"), "a/b");
    EXPECT_EQ(StripTrailingSeparator("a\\"), "a");
    EXPECT_EQ(StripTrailingSeparator("a"), "a");
    // A missing separator is added as '\'; an empty path gets none.
    EXPECT_EQ(EnsureTrailingSeparator("a"), "a\\");
    EXPECT_EQ(EnsureTrailingSeparator("a/"), "a/");
    EXPECT_EQ(EnsureTrailingSeparator(""), "");
}

TEST(AppDataFolder, GetsASeparator) {
    // The stored folder follows the same separator rule as EnsureTrailingSeparator.
    AssignAppDataFolder("home/user/data");
    EXPECT_EQ(AppDataFolder(), "home/user/data\\");
    AssignAppDataFolder("x/");
    EXPECT_EQ(AppDataFolder(), "x/");
    AssignAppDataFolder("");
    EXPECT_EQ(AppDataFolder(), "");
}

// Each test gets its own temporary home.
class FolderTest : public testing::Test {
protected:
    VornTest::TempHome home;
};

TEST_F(FolderTest, CreateFolderPathAndPathExists) {
    // Mixed separators: the '\' also splits folders, giving one/two/three.
    const std::string deep = home.Sub("one\\two/three");
    EXPECT_FALSE(PathExists(home.Sub("one")));
    CreateFolderPath(deep);
    EXPECT_TRUE(PathExists(home.Sub("one/two/three")));
    CreateFolderPath(deep);  // existing folders are fine
    VornTest::WriteFile(home.Sub("one/f.txt"), "x");
    EXPECT_TRUE(PathExists(home.Sub("one/f.txt")));
    EXPECT_FALSE(PathExists(home.Sub("one/g.txt")));
}

TEST_F(FolderTest, FileModifiedTime) {
    VornTest::WriteFile(home.Sub("t.txt"), "x");
    const int64_t now = static_cast<int64_t>(time(nullptr));
    const int64_t stamp = FileModifiedTime(home.Sub("t.txt"));
    // A minute is allowed between the write and the stamp; a missing file gives 0.
    EXPECT_LE(std::llabs(stamp - now), 60);
    EXPECT_EQ(FileModifiedTime(home.Sub("missing.txt")), 0);
}

TEST_F(FolderTest, DeleteFolderTreeRemovesEverything) {
    VornTest::WriteFile(home.Sub("tree/a.txt"), "a");
    VornTest::WriteFile(home.Sub("tree/sub/b.txt"), "b");
    VornTest::WriteFile(home.Sub("tree/sub/deeper/c.txt"), "c");
    EXPECT_TRUE(DeleteFolderTree(home.Sub("tree")));
    EXPECT_FALSE(PathExists(home.Sub("tree")));
}

TEST_F(FolderTest, DeleteFolderTreeNeverFollowsLinks) {
    VornTest::WriteFile(home.Sub("outside/keep.txt"), "keep");
    VornTest::WriteFile(home.Sub("tree/a.txt"), "a");
    // One link sits inside the tree being deleted and one at the top; both point to a folder that
    // must survive.
    ASSERT_EQ(symlink(home.Sub("outside").c_str(), home.Sub("tree/link").c_str()), 0);
    ASSERT_EQ(symlink(home.Sub("outside").c_str(), home.Sub("folderlink").c_str()), 0);

    // A folder given as a link is not entered.
    EXPECT_FALSE(DeleteFolderTree(home.Sub("folderlink")));
    // The refused call leaves the link target's contents in place.
    EXPECT_EQ(VornTest::ReadFile(home.Sub("outside/keep.txt")), "keep");

    // A link inside goes as a link.
    EXPECT_TRUE(DeleteFolderTree(home.Sub("tree") + "/"));
    // A trailing separator on the tree path is accepted.
    EXPECT_FALSE(PathExists(home.Sub("tree")));
    EXPECT_EQ(VornTest::ReadFile(home.Sub("outside/keep.txt")), "keep");
}

TEST_F(FolderTest, DeleteFolderTreeRefusals) {
    EXPECT_FALSE(DeleteFolderTree(home.Sub("missing")));
    // A relative name and an empty path are refused, as well as a missing folder.
    EXPECT_FALSE(DeleteFolderTree("a"));
    EXPECT_FALSE(DeleteFolderTree(""));
    VornTest::WriteFile(home.Sub("file.txt"), "x");
    // A plain file is refused and left in place.
    EXPECT_FALSE(DeleteFolderTree(home.Sub("file.txt")));
    EXPECT_TRUE(PathExists(home.Sub("file.txt")));
    CreateFolderPath(home.Sub("empty"));
    // An empty folder is removed.
    EXPECT_TRUE(DeleteFolderTree(home.Sub("empty")));
    EXPECT_FALSE(PathExists(home.Sub("empty")));
}

TEST(OutputDebugFormat, WritesToStandardError) {
    testing::internal::CaptureStderr();
    // Widths of 4 pad 768 to " 768", and the 16-bit é argument reaches standard error as its UTF-8
    // bytes.
    OutputDebugFormat(u"Window is %4lu x %4lu [%s]\n", 1024UL, 768UL, u"\u00e9");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Window is 1024 x  768 [\xc3\xa9]\n");
}
