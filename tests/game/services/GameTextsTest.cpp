// The game texts table: the file's encodings and line ends, the number
// rules, escapes, duplicates and a missing file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/services/GameTexts.h"
#include "platform/Text.h"
#include "tests/support/TempHome.h"

namespace {

using namespace Vorn;

std::string Utf16Le(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

const std::u16string kText =
    u"1051 Start the game\r\n"
    u"-1 Tessmere \u00B7 \u6D77\r\n"
    u"\r\n"
    u"0 never a text\r\n"
    u"abc not a number\r\n"
    u"12 two\\nlines\r\n"
    u"7\r\n"
    u"8 first\r\n"
    u"8 second\r\n"
    u"+9x  two spaces\n"
    u"10\ttabbed\r\n"
    u"11 carriage\rreturn";

TEST(GameTextsTest, EveryEncodingReadsTheSameTable)
{
    VornTest::TempHome home;
    const std::string utf8 = Plat::Utf16ToUtf8(kText);
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"UTF-16 with mark", "\xFF\xFE" + Utf16Le(kText)},
        {"UTF-16 without mark", Utf16Le(kText)},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-8 without mark", utf8},
    };
    for (const auto& file : files) {
        const std::string path = home.Sub("gametexts.txt");
        VornTest::WriteFile(path, file.bytes);
        GameTexts texts;
        // The last line has no line end: it is taken as it is.
        EXPECT_EQ(texts.Load(path), "") << file.name;
        EXPECT_EQ(texts.Get(1051), u"Start the game") << file.name;
        EXPECT_EQ(texts.Get(-1), u"Tessmere \u00B7 \u6D77") << file.name;
        EXPECT_EQ(texts.Get(12), u"two\nlines") << file.name;
        EXPECT_EQ(texts.Get(7), u"") << file.name;
        EXPECT_EQ(texts.Get(8), u"second") << file.name;
        EXPECT_EQ(texts.Get(9), u" two spaces") << file.name;
        EXPECT_EQ(texts.Get(10), u"   tabbed") << file.name;
        EXPECT_EQ(texts.Get(11), u"carriage\rreturn") << file.name;
        EXPECT_EQ(texts.Get(0), u"") << file.name;
        EXPECT_EQ(texts.Count(), 8u) << file.name;
    }
}

// What Load says about a file it cannot take whole; the texts it could read
// stay in the table.
TEST(GameTextsTest, LoadNamesTheFileAndWhatIsWrongWithIt)
{
    VornTest::TempHome home;
    const std::string path = home.Sub("gametexts.txt");
    const std::string whole = "\xFF\xFE" + Utf16Le(u"-1 Tessmere\n5 five\n");
    const struct {
        const char* name;
        std::string bytes;
        const char* problem;  // empty: none
    } files[] = {
        {"whole", whole, ""},
        {"whole UTF-8", "5 five\n", ""},
        {"no line end after the last line", whole.substr(0, whole.size() - 2), ""},
        {"empty", "", "is empty"},
        {"cut inside a character", whole.substr(0, whole.size() - 1), "does not hold text"},
        // "6 " and the first half of a character outside the 16-bit range.
        {"cut between the halves of a character", whole + Utf16Le(u"6 \U0001F41F").substr(0, 6), "is cut short"},
        {"not UTF-8", "5 f\xC3ive\n", "does not hold text"},
        {"no numbered line", "just words\n", "holds no texts"},
    };
    for (const auto& file : files) {
        VornTest::WriteFile(path, file.bytes);
        GameTexts texts;
        const std::string problem = texts.Load(path);
        if (*file.problem == '\0') {
            EXPECT_EQ(problem, "") << file.name;
            continue;
        }
        EXPECT_NE(problem.find(path), std::string::npos) << file.name << ": " << problem;
        EXPECT_NE(problem.find(file.problem), std::string::npos) << file.name << ": " << problem;
    }
    GameTexts texts;
    EXPECT_NE(texts.Load(home.Sub("missing.txt")).find("cannot be read"), std::string::npos);
    VornTest::WriteFile(path, whole.substr(0, whole.size() - 1));
    texts.Load(path);
    EXPECT_EQ(texts.Get(-1), u"Tessmere");
    EXPECT_EQ(texts.Get(5), u"five");
}

// A file cut short still loads: a text it lost is named with the file the
// first time it is asked for, and each reload starts the telling again.
TEST(GameTextsTest, AMissingTextIsToldOnceNamingTheFile)
{
    VornTest::TempHome home;
    const std::string path = home.Sub("t.txt");
    VornTest::WriteFile(path, Utf16Le(u"5 five\n6\n"));
    GameTexts texts;
    std::vector<std::string> told;
    texts.SetMissingTextSink([&told](const std::string& text) { told.push_back(text); });
    ASSERT_EQ(texts.Load(path), "");
    EXPECT_EQ(texts.Get(5), u"five");
    EXPECT_EQ(texts.Get(6), u"");  // there, and empty
    EXPECT_EQ(texts.Get(0), u"");  // never a text
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(texts.Get(1011), u"");
    EXPECT_EQ(texts.Get(1011), u"");
    EXPECT_EQ(texts.Get(-1), u"");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].find("Text 1011 "), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(path), std::string::npos) << told[0];
    EXPECT_NE(told[1].find("Text -1 "), std::string::npos) << told[1];
    texts.Load(path);
    texts.Get(1011);
    EXPECT_EQ(told.size(), 3u);
}

TEST(GameTextsTest, AMissingFileGivesAnEmptyTable)
{
    VornTest::TempHome home;
    GameTexts texts;
    VornTest::WriteFile(home.Sub("t.txt"), Utf16Le(u"5 five\n"));
    texts.Load(home.Sub("t.txt"));
    EXPECT_EQ(texts.Get(5), u"five");
    texts.Load(home.Sub("missing.txt"));
    EXPECT_EQ(texts.Count(), 0u);
    EXPECT_EQ(texts.Get(5), u"");
    EXPECT_EQ(texts.Get(-1), u"");
}

}  // namespace
