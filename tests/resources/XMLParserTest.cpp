#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "resources/PakInterface.h"
#include "resources/PakWriter.h"
#include "resources/XMLParser.h"
#include "tests/support/TempHome.h"
#include "util/GccFalseAlarms.h"

using Vorn::XMLItem;
using Vorn::XMLItemType;
using Vorn::XMLParser;
using VornTest::TempHome;
using VornTest::WriteFile;

namespace {

// ASCII as it is, everything else as \uXXXX, so expectations stay readable.
std::string Show(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

std::string Show(const XMLItem& item) {
    switch (item.type) {
    case XMLItemType::Start: {
        std::string s = "<" + Show(item.value);
        for (const std::u16string& name : item.attributeOrder)
            s += " " + Show(name) + "=" + Show(item.attributes.at(name));
        return s + ">";
    }
    case XMLItemType::End: return "</" + Show(item.value) + ">";
    case XMLItemType::Text: return "[" + Show(item.value) + "]";
    case XMLItemType::Instruction: return "?" + Show(item.value) + "|" + Show(item.instruction);
    case XMLItemType::Comment: return "!" + Show(item.value) + "|" + Show(item.instruction);
    case XMLItemType::None: break;
    }
    return "none";
}

struct Parsed {
    std::string items;   // items separated by spaces
    std::string error;   // "" when reading ended without failure
    int line = 0;
};

class XMLParserTest : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes, const std::string& name = "t.xml") {
        std::string path = mHome.Sub(name);
        WriteFile(path, bytes);
        return path;
    }
    Parsed ParseFile(const std::string& path, bool comments = false) {
        XMLParser p;
        p.SetReturnComments(comments);
        Parsed out;
        if (!p.OpenFile(path)) {
            out.error = Show(p.ErrorText());
            return out;
        }
        XMLItem item;
        VORN_STRING_PLUS_FALSE_ALARM_BEGIN
        while (p.NextItem(item))
            out.items += (out.items.empty() ? "" : " ") + Show(item);
        VORN_STRING_PLUS_FALSE_ALARM_END
        if (p.HasFailed())
            out.error = Show(p.ErrorText());
        out.line = p.LineNumber();
        return out;
    }
    Parsed Parse(const std::string& bytes, bool comments = false) { return ParseFile(Write(bytes), comments); }

    TempHome mHome;
};

}  // namespace

TEST_F(XMLParserTest, Items) {
    struct Case {
        const char* xml;
        const char* items;
    } cases[] = {
        {"<?xml version=\"1.0\"?><a></a>", "?xml| version=\"1.0\" <a> </a>"},
        {"<?pi a<b \"c?>", "?pi| a<b \"c"},   // nothing is special inside
        {"<a><!-- a <note> --></a>", "<a> </a>"},
        // Without whitespace after "!--" it is an element.
        {"<r><!--x--></!--x--></r>", "<r> <!--x--> </!--x--> </r>"},
        {"<a b c=\"1\" d=2>", "<a b= c=1 d=2>"},
        {"<a  b = \"1\"   c= 2 d =3 >", "<a b=1 c=2 d=3>"},
        {"<a b=\"1\"c=\"2\">", "<a b=1c2>"},           // no whitespace: one value
        {"<a b='x y'>", "<a b='x y'=>"},                // single quotes mean nothing
        {"<a b=\"x y\" c=\"\">", "<a b=x y c=>"},
        {"<a b=1 b=2>", "<a b=2 b=2>"},                 // repeated: new value, listed twice
        {"<a href=\"p?q=1&amp;r=2\">", "<a href=p?q=1&r=2>"},
        // Entities in names and unquoted values, at their start and further in.
        {"<a b=x&amp;y c=&lt;d n&amp;m=1 &gt;k=2>", "<a b=x&y c=<d n&m=1 >k=2>"},
        {"<el&amp;x a=1>", "<el&x a=1>"},
        {"<a b=\"<>\">", "<a b=<>>"},
        // Self-closing forms: each gives the matching end item.
        {"<a/>", "<a> </a>"},
        {"<a />", "<a> </a>"},
        {"<a b=\"1\" />", "<a b=1> </a>"},
        {"<a b=1/>", "<a b=1> </a>"},
        {"<a path=\"x/\"/>", "<a path=x> </a>"},
        {"<a path=\"x/\">", "<a path=x> </a>"},
        {"<r><a/><b/></r>", "<r> <a> </a> <b> </b> </r>"},
        // Text.
        {"<a>   two    words  </a>", "<a> [two words] </a>"},
        {"<a>one\r\n\ttwo</a>", "<a> [one two] </a>"},
        {"<a>\"x  <  y\"</a>", "<a> [\"x  <  y\"] </a>"},
        {"<a>&lt;b&gt; &amp;lt; &quot;&apos;&nbsp;&cr;&zz;x &amp</a>",
         "<a> [<b> &lt; \"' \\u000A&x &amp] </a>"},
        {"<a>x</a>  \r\n\t ", "<a> [x] </a>"},
        {"<a>\"\x01\"</a>", "<a> [\"\\u0001\"] </a>"},   // control characters are fine quoted
        {"", ""},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.xml);
        EXPECT_EQ(p.items, c.items) << c.xml;
        EXPECT_EQ(p.error, "") << c.xml;
    }
}

TEST_F(XMLParserTest, SectionsAndSelfClosingEnds) {
    XMLParser p;
    ASSERT_TRUE(p.OpenFile(Write("<r><a x=\"1\"/><b></b></r>")));
    const char* expect[][2] = {{"<r>", ""},   {"<a x=1>", "r"}, {"</a>", "r/a"},
                               {"<b>", "r"},  {"</b>", "r/b"},  {"</r>", "r"}};
    XMLItem item;
    for (auto& e : expect) {
        ASSERT_TRUE(p.NextItem(item)) << e[0];
        EXPECT_EQ(Show(item), e[0]);
        EXPECT_EQ(Show(item.section), e[1]) << e[0];
    }
    EXPECT_FALSE(p.NextItem(item));
    EXPECT_FALSE(p.HasFailed());
    EXPECT_EQ(p.LineNumber(), 1);
}

// One item read again and again (as a reader's loop does) holds only the
// current element's attributes; self-closed elements end as their written
// end tag would, whatever their name holds.
TEST_F(XMLParserTest, ItemsReadIntoOneItemAndSelfClosedEnds) {
    struct Case {
        const char* xml;
        const char* items;
        const char* error;
    } cases[] = {
        {"<r><a first_long_name=\"1\" second_long_name=\"2\" c=\"3\"/><b d=\"4\"/><e/></r>",
         "<r> <a first_long_name=1 second_long_name=2 c=3> </a> <b d=4> </b> <e> </e> </r>", ""},
        {"<r><x&amp;y/></r>", "<r> <x&y> </x&y> </r>", ""},
        {"<r><a/b/></r>", "<r> <a/b>", "End 'a/b' Doesn't Match Start 'b'"},
        {"<r><a/>\n<b/>text</r>", "<r> <a> </a> <b> </b> [text] </r>", ""},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.xml);
        EXPECT_EQ(p.items, c.items) << c.xml;
        EXPECT_EQ(p.error, c.error) << c.xml;
    }
}

TEST_F(XMLParserTest, SpaceSlashLeavesItsAttribute) {
    // "<a b=1 />" records the '/' as an attribute without listing it.
    XMLParser p;
    ASSERT_TRUE(p.OpenFile(Write("<a b=1 />")));
    XMLItem item;
    ASSERT_TRUE(p.NextItem(item));
    EXPECT_EQ(item.attributeOrder, std::vector<std::u16string>{u"b"});
    EXPECT_EQ(item.attributes.count(u"/"), 1u);
}

TEST_F(XMLParserTest, Comments) {
    Parsed p = Parse("<a><!-- one -- two --><!--\tx--></a>", true);
    EXPECT_EQ(p.items, "<a> !!--|one -- two  !!--|x </a>");
    EXPECT_EQ(p.error, "");
}

TEST_F(XMLParserTest, Errors) {
    struct Case {
        const char* xml;
        const char* error;
        int line;
    } cases[] = {
        {"<a>x > y</a>", "Unexpected '>'", 1},
        {"<a>\n</a>\n>", "Unexpected '>'", 3},
        {"<a>\n<b>\n</a>", "End 'a' Doesn't Match Start 'b'", 3},
        {"</a>", "Unexpected End", 1},
        {"<a></a></a>", "Unexpected End", 1},
        {"<a><b<c>", "Unexpected '<'", 1},
        {"<a b=\"1\" <c>", "Unexpected '<'", 1},
        {"</a <b>", "Unexpected '<'", 1},
        {"<a>\x01</a>", "Illegal Character", 1},
        {"<a\x7f>", "", 1},                      // only controls up to 32
        {"<a\x1f>", "Illegal Character", 1},
        {"<a>\n\nx", "Unexpected End of File", 3},
        {"<a></a>\ntext", "Unexpected End of File", 2},
        {"<a", "Unexpected End of File", 1},
        {"<a b=\"1>", "Unexpected End of File", 1},
        {"<a>\"odd</a><b>", "Unexpected End of File", 1},   // the quote swallows the tags
        {"<!-- never closed", "Unexpected End of File", 1},
        {"<?pi", "Unexpected End of File", 1},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.xml);
        EXPECT_EQ(p.error, c.error) << c.xml;
        EXPECT_EQ(p.line, c.line) << c.xml;
    }
}

// Each item carries the path of the elements around it: a file nested
// 300000 deep would cost its depth squared (hours). Past the limit the file
// fails at once; at the limit, and with self-closed elements, it reads whole.
TEST_F(XMLParserTest, ElementsNestedTooDeepFailTheFile) {
    auto nested = [](int levels, const std::string& inner) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        text += inner;
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return text;
    };
    EXPECT_EQ(Parse(nested(20000, "")).error, "Elements Nested Too Deep");
    EXPECT_EQ(Parse(nested(XMLParser::kMaxDepth, "<b/>")).error, "Elements Nested Too Deep");
    EXPECT_EQ(Parse(nested(XMLParser::kMaxDepth - 1, "<b/>")).error, "");
    // Ends, self-closed or written, give the depth back.
    std::string wide = "<r>";
    for (int i = 0; i < 2 * XMLParser::kMaxDepth; ++i)
        wide += i % 2 ? "<b></b>" : "<c/>";
    EXPECT_EQ(Parse(wide + "</r>").error, "");
}

TEST_F(XMLParserTest, StopsAfterFailure) {
    XMLParser p;
    ASSERT_TRUE(p.OpenFile(Write("<a>></a><b/>")));
    XMLItem item;
    ASSERT_TRUE(p.NextItem(item));
    EXPECT_FALSE(p.NextItem(item));
    EXPECT_TRUE(p.HasFailed());
    EXPECT_FALSE(p.NextItem(item));
    EXPECT_EQ(Show(p.ErrorText()), "Unexpected '>'");
}

TEST_F(XMLParserTest, LineNumbers) {
    XMLParser p;
    ASSERT_TRUE(p.OpenFile(Write("<a>\n<b\nc=1\n/>\r\n</a>")));
    XMLItem item;
    int lines[] = {1, 4, 4, 5};   // after <a>, <b>, </b>, </a>
    for (int line : lines) {
        ASSERT_TRUE(p.NextItem(item));
        EXPECT_EQ(p.LineNumber(), line) << Show(item);
    }
    EXPECT_FALSE(p.NextItem(item));
    EXPECT_FALSE(p.HasFailed());
}

TEST_F(XMLParserTest, UnopenableFile) {
    XMLParser p;
    EXPECT_FALSE(p.OpenFile("missing/nothing.xml"));
    EXPECT_TRUE(p.HasFailed());
    EXPECT_EQ(Show(p.ErrorText()), "Unable to open file missing/nothing.xml");
    EXPECT_EQ(p.LineNumber(), 0);
    EXPECT_EQ(p.FileName(), "");
    XMLItem item;
    EXPECT_FALSE(p.NextItem(item));
}

TEST_F(XMLParserTest, Encodings) {
    auto utf16 = [](const std::u16string& s, bool big) {
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t c : s) {
            char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
            out += big ? hi : lo;
            out += big ? lo : hi;
        }
        return out;
    };
    const std::u16string text = u"<a b=\"\u00E9\">x\u4E2D\U0001F41F</a>";
    const char* expect = "<a b=\\u00E9> [x\\u4E2D\\uD83D\\uDC1F] </a>";
    struct Case {
        const char* what;
        std::string bytes;
        const char* items;
    } cases[] = {
        // Without a mark every byte is one character.
        {"bytes", "<a b=\"\xE9\">\xC3\xA9</a>", "<a b=\\u00E9> [\\u00C3\\u00A9] </a>"},
        {"utf-8", "\xEF\xBB\xBF<a b=\"\xC3\xA9\">x\xE4\xB8\xAD\xF0\x9F\x90\x9F</a>", expect},
        {"utf-16le", utf16(text, false), expect},
        {"utf-16be", utf16(text, true), expect},
        // Five-byte forms decode; values past U+10FFFF have no UTF-16 form.
        {"utf-8 beyond unicode", "\xEF\xBB\xBF<a>\xF8\x88\x80\x80\x80</a>", "<a> [\\uFFFD] </a>"},
        {"utf-8 mark once", "\xEF\xBB\xBF<a>\xEF\xBB\xBF</a>", "<a> [\\uFEFF] </a>"},
        {"tiny", "\xFF\xFE", ""},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.bytes);
        EXPECT_EQ(p.items, c.items) << c.what;
        EXPECT_EQ(p.error, "") << c.what;
    }
}

TEST_F(XMLParserTest, BrokenEncodings) {
    // A decoding error between items is an illegal character; inside an item
    // the item is cut short. Either way reading stops: a cut file is never
    // taken for a complete one.
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"utf-8 continuation first", "\xEF\xBB\xBF\x80<a/>", "Illegal Character"},
        {"utf-8 FC lead", "\xEF\xBB\xBF<a>x\xFC\x80\x80\x80\x80\x80</a>", "Unexpected End of File"},
        {"utf-8 missing follower", "\xEF\xBB\xBF<a>x\xC3(</a>", "Unexpected End of File"},
        {"utf-8 cut at the end", "\xEF\xBB\xBF<a/>\xE4\xB8", "Illegal Character"},
        {"utf-8 overlong", "\xEF\xBB\xBF<a>x\xC0\xBC</a>", "Unexpected End of File"},
        {"utf-8 overlong 3", "\xEF\xBB\xBF<a>x\xE0\x80\xBC</a>", "Unexpected End of File"},
        {"utf-8 surrogate", "\xEF\xBB\xBF<a>x\xED\xA0\x80</a>", "Unexpected End of File"},
        {"utf-8 FFFE", "\xEF\xBB\xBF<a>x\xEF\xBF\xBE</a>", "Unexpected End of File"},
        {"utf-16 odd byte inside", std::string("\xFF\xFE<\0a\0", 6) + "\x3E", "Unexpected End of File"},
        {"utf-16 odd byte after", std::string("\xFF\xFE<\0a\0/\0>\0", 10) + "\x20", "Illegal Character"},
        {"utf-16 lone high at end", std::string("\xFF\xFE<\0a\0>\0x\0\x3D\xD8", 12), "Unexpected End of File"},
        {"utf-16 high then text", std::string("\xFF\xFE<\0a\0>\0x\0\x3D\xD8y\0", 14), "Unexpected End of File"},
        {"utf-16 lone high between items", std::string("\xFF\xFE<\0a\0>\0\x3D\xD8", 10), "Illegal Character"},
        {"utf-16 lone low", std::string("\xFF\xFE\x00\xDC<\0a\0/\0>\0", 12), "Illegal Character"},
        {"utf-16be lone high", std::string("\xFE\xFF\0<\0a\0>\0x\xD8\x3D", 12), "Unexpected End of File"},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.bytes);
        EXPECT_EQ(p.error, c.error) << c.what;
    }
}

TEST_F(XMLParserTest, ReadsFromArchivesAndTextMode) {
    // On disk the file is read in text mode: CR LF inside a quoted value
    // arrives as LF. From an archive the bytes come as stored.
    const std::string xml = "<a b=\"x\r\ny\">\r\n</a>\r\n";
    Parsed disk = ParseFile(Write(xml, "disk.xml"));
    EXPECT_EQ(disk.items, "<a b=x\\u000Ay> </a>");
    EXPECT_EQ(disk.line, 4);

    // A carriage return between the bytes of a would-be mark leaves no mark:
    // the file is read as bytes, from an archive as from the disk.
    const std::string notMarked = "\xFF\r\xFE<a/>";
    EXPECT_EQ(ParseFile(Write(notMarked, "odd.xml")).items, "[\\u00FF \\u00FE] <a> </a>");

    std::string pakPath = Write(PakArchiveBytes({{"data\\in.xml", xml}, {"odd.xml", notMarked}}), "x.pak");
    PakInterface pak;
    ASSERT_TRUE(pak.AddPakFile(pakPath));
    Parsed archived = ParseFile("Data/In.xml");
    EXPECT_EQ(archived.items, "<a b=x\\u000D\\u000Ay> </a>");
    EXPECT_EQ(archived.error, "");
    EXPECT_EQ(archived.line, 4);
    Parsed oddArchived = ParseFile("odd.xml");
    EXPECT_EQ(oddArchived.items, "[\\u00FF \\u00FE] <a> </a>");
    EXPECT_EQ(oddArchived.error, "");
}

// The attributes walk in name order, as a map of the names would, and one
// item read again and again holds only the current element's: nothing is
// left over from a longer element before it.
TEST_F(XMLParserTest, AttributesWalkInNameOrder) {
    XMLParser p;
    ASSERT_TRUE(p.OpenFile(Write("<r><a zz=\"1\" a=\"2\" ab=\"3\" B=\"4\" a=\"5\" \xE9=\"6\" c=x/><b y=\"7\"/></r>")));
    XMLItem item;
    auto walk = [&item]() {
        std::string s;
        VORN_STRING_PLUS_FALSE_ALARM_BEGIN
        for (const auto& [name, value] : item.attributes)
            s += " " + Show(name) + "=" + Show(value);
        VORN_STRING_PLUS_FALSE_ALARM_END
        return s;
    };
    ASSERT_TRUE(p.NextItem(item));
    ASSERT_TRUE(p.NextItem(item));
    EXPECT_EQ(walk(), " B=4 a=5 ab=3 c=x zz=1 \\u00E9=6");
    EXPECT_EQ(item.attributes.size(), 6u);
    EXPECT_EQ(item.attributeOrder.size(), 7u);
    ASSERT_NE(item.attributes.find(u"ab"), item.attributes.end());
    EXPECT_EQ(item.attributes.find(u"ab")->second, u"3");
    EXPECT_EQ(item.attributes.find(u"A"), item.attributes.end());
    EXPECT_THROW(item.attributes.at(u"b"), std::out_of_range);

    ASSERT_TRUE(p.NextItem(item));   // </a>
    EXPECT_TRUE(item.attributes.empty());
    ASSERT_TRUE(p.NextItem(item));
    EXPECT_EQ(walk(), " y=7");
    EXPECT_EQ(item.attributes.count(u"zz"), 0u);
    EXPECT_EQ(item.attributes.find(u"a"), item.attributes.end());

    // A copy holds the same attributes; the original reads on.
    const XMLItem copy = item;
    ASSERT_TRUE(p.NextItem(item));
    EXPECT_EQ(copy.attributes.at(u"y"), u"7");
    EXPECT_EQ(copy.attributes.size(), 1u);
}

// Attributes are read a buffer of bytes at a time: wherever the end of a
// buffer falls (inside a name, a value, the blanks before a name or on a
// quote), each element gives the same attributes and the lines still count.
TEST_F(XMLParserTest, AttributesAcrossTheReadBuffer) {
    std::string elements;
    std::string expected = "<r>";
    const int count = 160;   // a little over one buffer
    for (int n = 0; n < count; ++n) {
        const std::string value(static_cast<size_t>(n % 13), static_cast<char>('a' + n % 26));
        VORN_STRING_PLUS_FALSE_ALARM_BEGIN
        const std::string name = "n" + std::string(static_cast<size_t>(n % 5), 'x');
        VORN_STRING_PLUS_FALSE_ALARM_END
        elements += "<e " + name + "=\"" + value + "\"" + std::string(static_cast<size_t>(1 + n % 3), ' ') + "k=\"v\nw\"/>\n";
        expected += " <e " + name + "=" + value + " k=v\\u000Aw> </e>";
    }
    expected += " </r>";
    // Shifting the elements by one byte at a time moves the buffer's end
    // over every part of an element.
    for (size_t shift = 0; shift < 48; ++shift) {
        Parsed p = Parse("<r>" + std::string(shift, ' ') + "\n" + elements + "</r>");
        EXPECT_EQ(p.items, expected) << shift;
        EXPECT_EQ(p.error, "") << shift;
        EXPECT_EQ(p.line, 2 + 2 * count) << shift;
    }
}

// What a resource keeps of its element's attributes: the same names and
// values in name order, in a block of its own.
TEST(XMLAttributeBlockTest, KeepsTheAttributesOfTheItem) {
    TempHome home;
    const std::string path = home.Sub("b.xml");
    WriteFile(path, "<a path=\"p.png\" id=\"X\" empty=\"\" zz=\"last\"/>");
    XMLParser p;
    ASSERT_TRUE(p.OpenFile(path));
    XMLItem item;
    ASSERT_TRUE(p.NextItem(item));
    Vorn::XMLAttributeBlock block(item.attributes);
    ASSERT_TRUE(p.NextItem(item));   // the item's slots are reused: the block is not
    EXPECT_EQ(block.size(), 4u);
    std::string walked;
    for (const auto& [name, value] : block)
        walked += " " + Show(std::u16string(name)) + "=" + Show(std::u16string(value));
    EXPECT_EQ(walked, " empty= id=X path=p.png zz=last");
    ASSERT_NE(block.Find(u"path"), nullptr);
    EXPECT_EQ(*block.Find(u"path"), u"p.png");
    EXPECT_EQ(block.Find(u"pat"), nullptr);
    EXPECT_EQ(block.count(u"empty"), 1u);
    EXPECT_EQ(block.at(u"zz"), u"last");
    EXPECT_THROW(block.at(u"z"), std::out_of_range);

    Vorn::XMLAttributeBlock copy(block);
    EXPECT_EQ(copy.at(u"id"), u"X");
    EXPECT_NE(copy.Find(u"id"), block.Find(u"id"));   // text of its own
    Vorn::XMLAttributeBlock moved(std::move(block));
    EXPECT_EQ(moved.at(u"path"), u"p.png");
    EXPECT_TRUE(block.empty());   // what was moved from is left empty
    EXPECT_EQ(block.Find(u"path"), nullptr);
}
