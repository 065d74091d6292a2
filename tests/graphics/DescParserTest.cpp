/*
 * Tests DescParserW, which turns descriptor text into trees of ListDataElement and
 * SingleDataElementW values, resolves named defines and converts arguments to strings, string
 * lists and numbers. A Recorder subclass logs each command passed to HandleCommand and each Error
 * call with the line current at that moment. It also makes the protected helpers public so tests
 * can call them. Tests either tokenise text directly, call ParseCommand on one command, or write a
 * temporary file and run LoadFile through the DescParserFile fixture. Defines live on the parser
 * object, so they carry over from one command or file to the next.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "util/StringUtils.h"
#include "graphics/DataElement.h"
#include "graphics/DescParserW.h"
#include "tests/support/TempHome.h"

using namespace Vorn;

namespace {

// Converts the parser's UTF-16 text to a narrow string so expectations are plain literals; the
// byte-order tests compare its output against UTF-8 literals.
std::string N(const std::u16string& text)
{
    return WideToNarrow(text);
}

// The reverse of N, turning narrow test literals into the UTF-16 input the parser takes.
std::u16string W(const std::string& text)
{
    return NarrowToWide(text);
}

// One command as handed to the subclass, with the line it was credited to
// and the text collected from the file.
struct Handled {
    std::string command;
    // CurrentLine() at the moment the command was handled; it is 0 for commands given to
    // ParseCommand outside any file.
    int line;
    std::string collected;
};

// Records every command it is handed. "Define name value" stores a define
// the way the font commands do (a list resolved, a define name copied, any
// other value as written); a command named failOn fails with "Refused".
class Recorder : public DescParserW {
public:
    // Kept in arrival order; tests clear it between cases because the parser object is reused.
    std::vector<Handled> handled;
    // Tests use the second member to check which file line a failure is credited to.
    std::vector<std::pair<std::string, int>> errors;  // text, current line
    // Compared with the command name exactly as tokenised, quotes included, so "'Fail'" must be
    // written with its quotes.
    std::string failOn;

    // Records the error first, then delegates so the base class still sets ErrorText and supplies
    // the return value that HandleCommand passes on.
    bool Error(const std::u16string& text) override
    {
        errors.push_back({N(text), CurrentLine()});
        return DescParserW::Error(text);
    }

    using DescParserW::DataToDoubleVector;
    using DescParserW::DataToIntVector;
    using DescParserW::DataToList;
    using DescParserW::DataToString;
    using DescParserW::DataToStringVector;
    using DescParserW::DerefList;
    using DescParserW::Defines;
    using DescParserW::RemoveDefine;
    using DescParserW::SetDefine;
    using DescParserW::SetFlags;

    // Renders each handled command as "line:command", the form that the command and file tests
    // compare against.
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        for (const auto& h : handled) out.push_back(std::to_string(h.line) + ":" + h.command);
        return out;
    }

    // Tokenises text as one command's arguments.
    std::unique_ptr<ListDataElement> Args(const std::string& text)
    {
        // Tokenises as a top-level run from position 0. A failure is reported through EXPECT_TRUE,
        // but the list is returned either way.
        auto list = std::make_unique<ListDataElement>();
        std::size_t position = 0;
        EXPECT_TRUE(Tokenize(W(text), *list, false, position)) << text;
        return list;
    }

    // The argument that the text tokenises into.
    std::unique_ptr<DataElement> Arg(const std::string& text)
    {
        // Expects exactly one token. If there is none, an empty single element is returned so
        // callers can still dereference the result.
        auto list = Args(text);
        EXPECT_EQ(list->Size(), 1u) << text;
        if (list->Empty()) return std::make_unique<SingleDataElementW>();
        // Moves the token out. The now-empty slot is destroyed with the list.
        return std::move(list->elements[0]);
    }

protected:
    // ParseCommand rejects a list in first place with "Missing Command", so element 0 is always a
    // single value here.
    bool HandleCommand(ListDataElement& command) override
    {
        const std::string name = N(static_cast<SingleDataElementW&>(command.At(0)).value);
        // Recorded before the failOn check, so a refused command still shows up in handled, as the
        // tests expect.
        handled.push_back({N(DataElementToText(command)), CurrentLine(), N(CommandText())});
        if (name == failOn) return Error(u"Refused");
        if (name == "Define") return Define(command);
        return true;
    }

private:
    bool Define(ListDataElement& command)
    {
        // Needs exactly a name and a value, and the name must not be a list.
        if (command.Size() != 3 || command.At(1).IsList()) return Error(u"Bad Define");
        const std::u16string name = static_cast<SingleDataElementW&>(command.At(1)).value;
        // Removing before the lookup below means "Define X X" no longer finds X and stores the
        // text X. If dereferencing fails, the old define stays gone.
        RemoveDefine(name);
        const DataElement& value = command.At(2);
        // A list is resolved one level through DerefList, so names inside it become copies of
        // their defines. A failure, including exceeding the nesting bound, stores nothing.
        if (value.IsList()) {
            auto list = std::make_unique<ListDataElement>();
            if (!DerefList(static_cast<const ListDataElement&>(value), *list)) return false;
            SetDefine(name, std::move(list));
        } else if (const DataElement* other = FindDefine(static_cast<const SingleDataElementW&>(value).value)) {
            SetDefine(name, other->Duplicate());
        } else {
            // Any other value is stored as written, quotes included, e.g. 'x''y'.
            SetDefine(name, value.Duplicate());
        }
        return true;
    }
};

// ---- Data elements ------------------------------------------------------------

TEST(DescParserElements, DuplicateIsDeepAndCopyFromSurvivesAliasing)
{
    Recorder parser;
    auto list = parser.Args("a (b (c d)) 'e f'");
    ASSERT_EQ(list->Size(), 3u);
    EXPECT_TRUE(list->At(1).IsList());
    // isList is 1 for a list and 0 for a single value.
    EXPECT_EQ(list->At(1).isList, 1);
    EXPECT_EQ(list->At(0).isList, 0);

    auto copy = list->Duplicate();
    // Clearing the original after duplicating shows that the copy shares no elements with it.
    list->elements.clear();
    EXPECT_EQ(N(DescParserW::DataElementToText(*copy)), "(a, (b, (c, d)), 'e f')");

    auto& copied = static_cast<ListDataElement&>(*copy);
    ListDataElement target;
    target.Append(std::make_unique<SingleDataElementW>(u"old"));
    target.CopyFrom(copied);
    EXPECT_EQ(N(DescParserW::DataElementToText(target)), "(a, (b, (c, d)), 'e f')");

    // From itself, and from one of its own elements (which the copy deletes).
    target.CopyFrom(target);
    EXPECT_EQ(N(DescParserW::DataElementToText(target)), "(a, (b, (c, d)), 'e f')");
    // The source is an element that CopyFrom replaces, so the copy must be taken before the old
    // contents are freed.
    target.CopyFrom(static_cast<ListDataElement&>(target.At(1)));
    EXPECT_EQ(N(DescParserW::DataElementToText(target)), "(b, (c, d))");
    // ListDepth counts list levels: (b, (c, d)) is two deep.
    EXPECT_EQ(ListDepth(target), 2);
}

// ---- Tokenising ---------------------------------------------------------------

struct TokenCase {
    const char* text;
    // On success, the tokenised list rendered by DataElementToText; on failure, the parser's
    // ErrorText.
    const char* result;  // the list rendered, or the error text
    bool ok;
};

TEST(DescParserTokenize, ValuesListsQuotesAndEscapes)
{
    // Blanks and commas both separate values, and runs of them give no empty values. A bracket
    // directly after a value, with no separator, is an error. Quotes stay part of the value, and a
    // quote opened in the middle of a word extends that word. A backslash inside quotes stops the
    // quote from closing, so "'a\'" is unterminated, and a trailing lone backslash is dropped.
    const TokenCase cases[] = {
        {"a (b, c) d", "(a, (b, c), d)", true},
        {"  a,,b \t\n c  ", "(a, b, c)", true},
        {"x ((1 2) (3 (4))) ()", "(x, ((1, 2), (3, (4))), ())", true},
        {"(a)(b)c", "((a), (b), c)", true},
        // Quotes stay part of the value; separators and brackets inside do not split.
        {"'a b' \"c,d\" 'it''s'", "('a b', \"c,d\", 'it''s')", true},
        {"\"(x)\" '(y;' \"it's\" 'say \"hi\"'", "(\"(x)\", '(y;', \"it's\", 'say \"hi\"')", true},
        {"ab\"cd ef\"gh", "(ab\"cd ef\"gh)", true},
        // A backslash makes the next character ordinary and is itself dropped.
        {"a\\ b c", "(a b, c)", true},
        {"a\\(b\\) \\)", "(a(b), ))", true},
        {"'a\\'b' \"q\\\"\"", "('a'b', \"q\"\")", true},
        {"\\\\x a\\", "(\\x, a)", true},
        {"", "()", true},
        {"a(b)", "Unexpected List Start", false},
        {"'x'(b)", "Unexpected List Start", false},
        {"a)", "Unexpected List End", false},
        {"(a))", "Unexpected List End", false},
        {"(a", "Unterminated List", false},
        {"(a (b)", "Unterminated List", false},
        {"'a", "Unterminated Single Quotes", false},
        {"'a\\'", "Unterminated Single Quotes", false},
        {"\"a", "Unterminated Double Quotes", false},
        {"(a 'b)", "Unterminated Single Quotes", false},
    };
    for (const auto& c : cases) {
        Recorder parser;
        ListDataElement list;
        std::size_t position = 0;
        // The false argument marks a top-level run, where a ')' with no matching '(' is an error.
        const bool ok = parser.Tokenize(W(c.text), list, false, position);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(N(DescParserW::DataElementToText(list)), c.result) << c.text;
            EXPECT_TRUE(parser.ErrorText().empty()) << c.text;
        } else {
            EXPECT_EQ(N(parser.ErrorText()), c.result) << c.text;
        }
    }
}

// With true, tokenising stops right after the bracket that closes the list. In "b 'c)' ) d" the
// quoted ')' at index 4 does not count, and the real one at index 7 leaves position at 8, with "
// d" not consumed.
TEST(DescParserTokenize, NestedCallStopsAfterItsClosingBracket)
{
    Recorder parser;
    ListDataElement list;
    std::size_t position = 0;
    const std::u16string text = u"b 'c)' ) d";
    ASSERT_TRUE(parser.Tokenize(text, list, true, position));
    EXPECT_EQ(position, 8u);
    EXPECT_EQ(N(DescParserW::DataElementToText(list)), "(b, 'c)')");
}

// nest(n) wraps x in n bracket pairs, and Args adds one more level for the argument list. So
// kMaxListDepth - 1 pairs reach exactly kMaxListDepth, while kMaxListDepth pairs, or a far deeper
// input, fail with the same error.
TEST(DescParserTokenize, NestingDepthIsBounded)
{
    const auto nest = [](int levels) { return std::string(levels, '(') + "x" + std::string(levels, ')'); };
    {
        Recorder parser;
        auto args = parser.Args(nest(DescParserW::kMaxListDepth - 1));
        EXPECT_EQ(ListDepth(*args), DescParserW::kMaxListDepth);
    }
    for (int levels : {DescParserW::kMaxListDepth, 200000}) {
        Recorder parser;
        ListDataElement list;
        std::size_t position = 0;
        EXPECT_FALSE(parser.Tokenize(W(nest(levels)), list, false, position));
        EXPECT_EQ(N(parser.ErrorText()), "List Nested Too Deeply");
    }
}

// Text holding only blanks and commas succeeds without reaching HandleCommand. A tokenising error
// or a leading list fails before the handler runs.
TEST(DescParserCommand, EmptyMissingAndHandledCommands)
{
    Recorder parser;
    EXPECT_TRUE(parser.ParseCommand(u""));
    EXPECT_TRUE(parser.ParseCommand(u" \n\t,"));
    EXPECT_TRUE(parser.handled.empty());

    EXPECT_FALSE(parser.ParseCommand(u"(a) b"));
    EXPECT_EQ(N(parser.ErrorText()), "Missing Command");
    EXPECT_FALSE(parser.ParseCommand(u"a)"));
    EXPECT_EQ(N(parser.ErrorText()), "Unexpected List End");
    EXPECT_TRUE(parser.handled.empty());

    EXPECT_TRUE(parser.ParseCommand(u"Go 1 (2)"));
    parser.failOn = "Stop";
    EXPECT_FALSE(parser.ParseCommand(u"Stop now"));
    EXPECT_EQ(N(parser.ErrorText()), "Refused");
    EXPECT_EQ(parser.Commands(), (std::vector<std::string>{"0:(Go, 1, (2))", "0:(Stop, now)"}));
}

// ---- Literals and quoting -------------------------------------------------------

TEST(DescParserValues, LiteralsAndUnquote)
{
    // The cases show a literal starts with a digit, a sign or a quote. A name, the empty string,
    // ".5", a bracket and "#" are not literals.
    for (const char* literal : {"0", "9x", "-", "+1", "'a'", "\"b\""})
        EXPECT_TRUE(DescParserW::IsLiteralValue(W(literal))) << literal;
    for (const char* name : {"", "a", "Main", "_1", ".5", "(", "#"})
        EXPECT_FALSE(DescParserW::IsLiteralValue(W(name))) << name;

    // Only text that begins with a quote is unquoted, and only the opening kind of quote is
    // collapsed. Each run of that quote inside loses one character: the two in 'it''s' become one,
    // and a run of five becomes four. A missing closing quote just drops the opening one.
    const std::pair<const char*, const char*> unquote[] = {
        {"'it''s'", "it's"},
        {"\"word\"", "word"},
        {"word", "word"},
        {"w'o'rd", "w'o'rd"},
        {"'a\"b'", "a\"b"},
        {"\"a''b\"", "a''b"},
        {"'a'''''b'", "a''''b"},  // a run of five inside gives four
        {"'ab'''", "ab''"},  // a closing run keeps all but one
        {"'abc", "abc"},
        {"", ""},
    };
    for (const auto& [text, expected] : unquote) EXPECT_EQ(N(DescParserW::Unquote(W(text))), expected) << text;
}

// ---- Defines and argument conversions ------------------------------------------

class DescParserDefines : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "Alias pair" names Pair in lower case, which checks that lookup at define time ignores
        // case. Chars checks that quoted list items are stored unquoted.
        for (const char* command : {
                 "Define Single 'x''y'",
                 "Define Num 42",
                 "Define Pair (1 -2)",
                 "Define Chars ('a' \"b\" 'c''d')",
                 "Define Nested ((1 2) 3)",
                 "Define Alias pair",
                 "Define Word hello",
             })
            ASSERT_TRUE(parser.ParseCommand(W(command))) << command << ": " << N(parser.ErrorText());
        // Clears what the setup may have logged so each test sees only its own errors.
        parser.errors.clear();
    }

    std::string Text(const DataElement* element) const
    {
        return element ? N(DescParserW::DataElementToText(*element)) : "<none>";
    }

    Recorder parser;
};

TEST_F(DescParserDefines, StoredValuesAndCaseInsensitiveLookup)
{
    // A single-valued define keeps its quotes, while items of list defines were unquoted when
    // stored.
    EXPECT_EQ(Text(parser.FindDefine(u"single")), "'x''y'");
    EXPECT_EQ(Text(parser.FindDefine(u"CHARS")), "(a, b, c'd)");
    EXPECT_EQ(Text(parser.FindDefine(u"alias")), "(1, -2)");
    EXPECT_EQ(Text(parser.FindDefine(u"Word")), "hello");
    EXPECT_EQ(Text(parser.FindDefine(u"nope")), "<none>");
    // The map finds an upper-case spelling of a name that was defined as Pair.
    EXPECT_EQ(parser.Defines().count(u"PAIR"), 1u);

    // A new value replaces the old one, list or not, whatever case the name is given in.
    ASSERT_TRUE(parser.ParseCommand(u"Define pAiR (7)"));
    EXPECT_EQ(Text(parser.FindDefine(u"PAIR")), "(7)");
    ASSERT_TRUE(parser.ParseCommand(u"Define PAIR 5"));
    EXPECT_EQ(Text(parser.FindDefine(u"Pair")), "5");
    // Values are copies: changing a define leaves the ones made from it alone.
    EXPECT_EQ(Text(parser.FindDefine(u"alias")), "(1, -2)");

    // Returns whether a define was there to remove, so a second removal gives false.
    EXPECT_TRUE(parser.RemoveDefine(u"pair"));
    EXPECT_FALSE(parser.RemoveDefine(u"pair"));
    EXPECT_EQ(parser.FindDefine(u"Pair"), nullptr);
}

TEST_F(DescParserDefines, DataToString)
{
    // A quoted literal is unquoted, and a name of a single-valued define is resolved and then
    // unquoted ("single" gives x'y). An unknown plain word is kept as its own text. A list define,
    // a list or an empty list fails quietly and leaves the output untouched.
    const std::pair<const char*, const char*> good[] = {
        {"'q''r'", "q'r"}, {"plain", "plain"}, {"single", "x'y"}, {"Num", "42"},
        {"7", "7"},        {"word", "hello"},  {"\"a;b\"", "a;b"},
    };
    for (const auto& [text, expected] : good) {
        std::u16string out;
        EXPECT_TRUE(parser.DataToString(*parser.Arg(text), out)) << text;
        EXPECT_EQ(N(out), expected) << text;
    }
    for (const char* bad : {"Pair", "(a)", "()"}) {
        std::u16string out = u"kept";
        EXPECT_FALSE(parser.DataToString(*parser.Arg(bad), out)) << bad;
        EXPECT_EQ(N(out), "kept") << bad;
    }
    EXPECT_TRUE(parser.errors.empty());
}

TEST_F(DescParserDefines, DerefListResolvesOneLevel)
{
    // Arg text in brackets tokenises into one list inside Args, hence At(0).
    auto source = parser.Args("('q' 7 -1 +2 Num Pair Chars (Word ('z')) single)");
    ListDataElement target;
    target.Append(std::make_unique<SingleDataElementW>(u"first"));
    ASSERT_TRUE(parser.DerefList(static_cast<ListDataElement&>(source->At(0)), target));
    // A define holding a single value is copied as stored, quotes and all.
    EXPECT_EQ(Text(&target), "(first, q, 7, -1, +2, 42, (1, -2), (a, b, c'd), (hello, (z)), 'x''y')");

    // Values with empty text are skipped.
    ListDataElement withEmpty;
    // The empty value is dropped and "num" resolves to 42 regardless of case.
    withEmpty.Append(std::make_unique<SingleDataElementW>(u""));
    withEmpty.Append(std::make_unique<SingleDataElementW>(u"num"));
    ListDataElement resolved;
    ASSERT_TRUE(parser.DerefList(withEmpty, resolved));
    EXPECT_EQ(Text(&resolved), "(42)");
    EXPECT_TRUE(parser.errors.empty());
}

TEST_F(DescParserDefines, DerefListFailureLeavesTargetAlone)
{
    // An unknown name fails whether it sits at the top or three levels down. In both cases the
    // target is unchanged, so results must be built aside before being appended.
    for (const char* source : {"(1 'a' nOpE 2)", "(1 (2 (nOpE)))"}) {
        auto args = parser.Args(source);
        ListDataElement target;
        target.Append(std::make_unique<SingleDataElementW>(u"keep"));
        EXPECT_FALSE(parser.DerefList(static_cast<ListDataElement&>(args->At(0)), target)) << source;
        EXPECT_EQ(N(parser.ErrorText()), "Unable to Dereference \"nOpE\"") << source;
        EXPECT_EQ(Text(&target), "(keep)") << source;
    }
}

TEST_F(DescParserDefines, DataToList)
{
    ListDataElement target;
    target.Append(std::make_unique<SingleDataElementW>(u"old"));
    // A list is resolved and appended to the target; a failure appends nothing.
    EXPECT_FALSE(parser.DataToList(*parser.Arg("('a' Num (b_ok))"), target));
    EXPECT_EQ(N(parser.ErrorText()), "Unable to Dereference \"b_ok\"");
    EXPECT_EQ(Text(&target), "(old)");
    ASSERT_TRUE(parser.DataToList(*parser.Arg("('a' Num (2))"), target));
    EXPECT_EQ(Text(&target), "(old, a, 42, (2))");

    // The name of a list define replaces the target's contents.
    ASSERT_TRUE(parser.DataToList(*parser.Arg("nested"), target));
    EXPECT_EQ(Text(&target), "((1, 2), 3)");

    // A single-valued define or an unknown name fails without an error text.
    parser.errors.clear();
    for (const char* bad : {"Num", "nope", "'x'", "5"}) {
        EXPECT_FALSE(parser.DataToList(*parser.Arg(bad), target)) << bad;
        EXPECT_EQ(Text(&target), "((1, 2), 3)") << bad;
    }
    EXPECT_TRUE(parser.errors.empty());
}

TEST_F(DescParserDefines, DataToStringVector)
{
    struct Case {
        const char* arg;
        bool ok;
        std::vector<std::string> texts;
        // Set when exactly one Error call with this text is expected.
        const char* error;  // nullptr: no error text may be set
    };
    // Items must all be single values after one level of resolution. A nested list, a list define
    // inside the list, or a single-valued define as the whole argument fails quietly. Unknown
    // names fail through DerefList with an error text. In every case, including failure, the
    // output vector is emptied of its stale entry.
    const Case cases[] = {
        {"('a' 5 Num \"b c\")", true, {"a", "5", "42", "b c"}, nullptr},
        {"Chars", true, {"a", "b", "c'd"}, nullptr},
        {"alias", true, {"1", "-2"}, nullptr},
        {"()", true, {}, nullptr},
        {"Num", false, {}, nullptr},
        {"Nested", false, {}, nullptr},
        {"(1 (2))", false, {}, nullptr},
        {"(1 Pair)", false, {}, nullptr},
        {"nOpE", false, {}, "Unable to Dereference \"nOpE\""},
        {"(a_letter)", false, {}, "Unable to Dereference \"a_letter\""},
    };
    for (const auto& c : cases) {
        parser.errors.clear();
        std::vector<std::u16string> out = {u"stale"};
        EXPECT_EQ(parser.DataToStringVector(*parser.Arg(c.arg), out), c.ok) << c.arg;
        std::vector<std::string> got;
        for (const auto& t : out) got.push_back(N(t));
        EXPECT_EQ(got, c.texts) << c.arg;
        if (c.error) {
            ASSERT_EQ(parser.errors.size(), 1u) << c.arg;
            EXPECT_EQ(parser.errors[0].first, c.error) << c.arg;
        } else {
            EXPECT_TRUE(parser.errors.empty()) << c.arg;
        }
    }
}

TEST_F(DescParserDefines, NumberVectors)
{
    std::vector<int> ints = {7};
    // Accepts hex (0x1F gives 31), quoted numbers after unquoting, the full int range and resolved
    // defines. The earlier 7 is replaced, not kept.
    ASSERT_TRUE(parser.DataToIntVector(*parser.Arg("(1 -2 0x1F '12' 2147483647 -2147483648 Num)"), ints));
    EXPECT_EQ(ints, (std::vector<int>{1, -2, 31, 12, INT_MAX, INT_MIN, 42}));
    // Too many digits wrap in 32 bits rather than overflow.
    ASSERT_TRUE(parser.DataToIntVector(*parser.Arg("(99999999999 -99999999999)"), ints));
    EXPECT_EQ(ints, (std::vector<int>{1215752191, -1215752191}));
    ASSERT_TRUE(parser.DataToIntVector(*parser.Arg("pair"), ints));
    EXPECT_EQ(ints, (std::vector<int>{1, -2}));

    // A stray character, a decimal point, a single-valued define, a nested list or a lone sign
    // fails. Unlike DataToStringVector, a failure here leaves the vector unchanged.
    for (const char* bad : {"(1 '2a')", "(1 2.5)", "Num", "(1 (2))", "(+)"}) {
        std::vector<int> kept = {7};
        EXPECT_FALSE(parser.DataToIntVector(*parser.Arg(bad), kept)) << bad;
        EXPECT_EQ(kept, (std::vector<int>{7})) << bad;
    }

    std::vector<double> doubles;
    // Leading-dot fractions, quoted values and defines convert. Exponents, a second decimal point,
    // an empty string and unknown names fail and leave the vector alone.
    ASSERT_TRUE(parser.DataToDoubleVector(*parser.Arg("(1 0.5 -.25 '3.75' Num)"), doubles));
    EXPECT_EQ(doubles, (std::vector<double>{1.0, 0.5, -0.25, 3.75, 42.0}));
    ASSERT_TRUE(parser.DataToDoubleVector(*parser.Arg("(-999999999999999999999999)"), doubles));
    ASSERT_EQ(doubles.size(), 1u);
    EXPECT_LT(doubles[0], -9.9e23);
    for (const char* bad : {"(1e3)", "(1.2.3)", "('')", "Pair2"}) {
        std::vector<double> kept = {7.0};
        EXPECT_FALSE(parser.DataToDoubleVector(*parser.Arg(bad), kept)) << bad;
        EXPECT_EQ(kept, (std::vector<double>{7.0})) << bad;
    }
}

TEST_F(DescParserDefines, ChainOfListDefinesCannotNestWithoutBound)
{
    ASSERT_TRUE(parser.ParseCommand(u"Define D0 (0)"));
    // Each D_k wraps D_(k-1) in one more list, so D_k is k + 1 levels deep.
    for (int k = 1; k < DescParserW::kMaxListDepth; ++k) {
        const std::string command = "Define D" + std::to_string(k) + " (D" + std::to_string(k - 1) + ")";
        ASSERT_TRUE(parser.ParseCommand(W(command))) << command << ": " << N(parser.ErrorText());
    }
    const int last = DescParserW::kMaxListDepth - 1;
    EXPECT_EQ(ListDepth(*parser.FindDefine(W("D" + std::to_string(last)))), DescParserW::kMaxListDepth);
    const std::string next = "Define Dn (D" + std::to_string(last) + ")";
    // One more wrap would exceed kMaxListDepth. Define fails through DerefList and nothing is
    // stored.
    EXPECT_FALSE(parser.ParseCommand(W(next)));
    EXPECT_EQ(N(parser.ErrorText()), "List Nested Too Deeply");
    EXPECT_EQ(parser.FindDefine(u"Dn"), nullptr);
}

// ---- Reading files ---------------------------------------------------------------

class DescParserFile : public ::testing::Test {
protected:
    bool Load(const std::string& bytes, int flags = DescParserW::kSemicolonEndsCommand)
    {
        // Each load writes to a new file name, and flags are set before LoadFile; by default only
        // a semicolon ends a command.
        const std::string path = home.Sub("font" + std::to_string(++count) + ".txt");
        VornTest::WriteFile(path, bytes);
        parser.SetFlags(flags);
        return parser.LoadFile(path);
    }

    VornTest::TempHome home;
    Recorder parser;
    int count = 0;
};

struct SplitCase {
    const char* file;
    int flags;
    std::vector<std::string> commands;  // "line:command"
};

// With the semicolon flag, line ends do not end a command, and a command is credited to the line
// where its first text appears. A # at the start of a line, or where a command would begin,
// comments out the rest of the line, but inside a word it is text. With the unindented-line flag,
// an unindented line starts a new command, yet a blank line or a comment line between two commands
// gives different results, as the cases show. Without the semicolon flag, ';' is ordinary text.
TEST_F(DescParserFile, SplitsCommandsAndCountsLines)
{
    const int semi = DescParserW::kSemicolonEndsCommand;
    const int lines = DescParserW::kUnindentedLineEndsCommand;
    const SplitCase cases[] = {
        {"", semi, {}},
        {"# only a comment\n   # an indented one\n", semi, {}},
        {"\n\n   \n\t\r\n", semi, {}},
        {";;  ;\n", semi, {}},
        {"Define X 1; # a note\nUse X\n", semi, {"1:(Define, X, 1)", "2:(Use, X)"}},
        {"Cmd a\n  b\n\n c;\nLast d", semi, {"1:(Cmd, a, b, c)", "5:(Last, d)"}},
        {"A 1; B 2\nC 3", semi, {"1:(A, 1)", "1:(B, 2, C, 3)"}},
        {"A;   # c\n\n  B", semi, {"1:(A)", "3:(B)"}},
        {"A x#y z", semi, {"1:(A, x#y, z)"}},
        {"A\r\n  1;\r\nB\r\n", semi, {"1:(A, 1)", "3:(B)"}},
        // Semicolons inside quotes, also after an escaped quote, do not end a command.
        {"A 'x;y' \"p;q\"; B", semi, {"1:(A, 'x;y', \"p;q\")", "1:(B)"}},
        {"A 'it\\'s;' z; B", semi, {"1:(A, 'it's;', z)", "1:(B)"}},
        {"A \"say \\\"x;\\\"\"; B", semi, {"1:(A, \"say \"x;\"\")", "1:(B)"}},
        {"A 'a\\\\b;'", semi, {"1:(A, 'a\\b;')"}},
        // A comment mark at the start of a line is one even inside a quoted run.
        {"A 'x\n# not text\ny'", semi, {"1:(A, 'x\ny')"}},
        // An unindented line starts a new command.
        {"A 1\nB 2\n", semi | lines, {"1:(A, 1)", "2:(B, 2)"}},
        {"A 1\n  2\n\t3\nB", semi | lines, {"1:(A, 1, 2, 3)", "4:(B)"}},
        {"A 1\n   \nB 2", semi | lines, {"1:(A, 1, B, 2)"}},
        {"A 1\n# c\nB", semi | lines, {"1:(A, 1)", "3:(B)"}},
        {"A 1; B\n", lines, {"1:(A, 1;, B)"}},
        {"A 1; B\n", 0, {"1:(A, 1;, B)"}},
    };
    for (const auto& c : cases) {
        parser.handled.clear();
        EXPECT_TRUE(Load(c.file, c.flags)) << c.file << ": " << N(parser.ErrorText());
        EXPECT_EQ(parser.Commands(), c.commands) << c.file;
        // After loading, the line counter returns to 0 and the collected text is emptied.
        EXPECT_EQ(parser.CurrentLine(), 0) << c.file;
        EXPECT_TRUE(parser.CommandText().empty()) << c.file;
    }
}

TEST_F(DescParserFile, HandlerSeesTheCollectedText)
{
    // The escaped blank after 'a b' joins it, so the quoted value gains a trailing space. The text
    // after ';' becomes a second command.
    ASSERT_TRUE(Load("  Cmd 'a b'\\ \n\t  (1,\n2)  ;x"));
    ASSERT_EQ(parser.handled.size(), 2u);
    // Leading blanks of each line go, backslashes stay, line feeds stay.
    EXPECT_EQ(parser.handled[0].collected, "Cmd 'a b'\\ \n(1,\n2)  ");
    EXPECT_EQ(parser.handled[0].command, "(Cmd, 'a b' , (1, 2))");
    EXPECT_EQ(parser.handled[1].collected, "x");
}

TEST_F(DescParserFile, ByteOrderMarksAndEightBitText)
{
    struct Case {
        std::string bytes;
        const char* command;  // UTF-8
    };
    // A leading FE FF reads the file as big-endian UTF-16, and FF FE as little-endian. Without
    // either mark, each byte becomes the character with the same code, so a lone FE is U+00FE and
    // not a mark.
    const Case cases[] = {
        {std::string("\xFE\xFF\x00\x41\x00\x20\x00\xE9\x20\xAC", 10), "(A, \xC3\xA9\xE2\x82\xAC)"},
        {std::string("\xFF\xFE\x41\x00\x20\x00\xE9\x00\xAC\x20\x3B\x00\x42\x00", 14), "(A, \xC3\xA9\xE2\x82\xAC)"},
        // An odd last byte is not a character.
        {std::string("\xFF\xFE\x41\x00\x42", 5), "(A)"},
        {"A \xE9", "(A, \xC3\xA9)"},
        {"\xFE\x41", "(\xC3\xBE" "A)"},
        {"\xFF", "(\xC3\xBF)"},
    };
    for (const auto& c : cases) {
        parser.handled.clear();
        ASSERT_TRUE(Load(c.bytes)) << c.command;
        ASSERT_FALSE(parser.handled.empty()) << c.command;
        EXPECT_EQ(parser.handled[0].command, c.command);
    }
}

struct FailCase {
    const char* file;
    const char* failOn;
    const char* error;
    int line;
    std::vector<std::string> ran;
};

TEST_F(DescParserFile, FirstFailingCommandStopsTheFile)
{
    const FailCase cases[] = {
        {"Good 1;\n\nBad (a;\nNever", "", "Unterminated List", 3, {"1:(Good, 1)"}},
        {"A 1\n;B 'x\n", "", "Unterminated Single Quotes", 2, {"1:(A, 1)"}},
        {"A \"x;\ny;\nz\n", "", "Unterminated Double Quotes", 1, {}},
        {"\n\n  A b)", "", "Unexpected List End", 3, {}},
        {"A;\nA b(c) d", "", "Unexpected List Start", 2, {"1:(A)"}},
        {"# note\n  (x) y", "", "Missing Command", 2, {}},
        {"Define L (1 'a' Unknown)\n", "", "Unable to Dereference \"Unknown\"", 1,
         {"1:(Define, L, (1, 'a', Unknown))"}},
        {"A;\n\n  Fail 1\n  2;\nB", "Fail", "Refused", 3, {"1:(A)", "3:(Fail, 1, 2)"}},
        // A command starting with a quote or a backslash is credited to its own line.
        {"A;\n  'Fail' x", "'Fail'", "Refused", 2, {"1:(A)", "2:('Fail', x)"}},
        {"A;\n  \\Fail x", "Fail", "Refused", 2, {"1:(A)", "2:(Fail, x)"}},
    };
    for (const auto& c : cases) {
        parser.handled.clear();
        parser.errors.clear();
        parser.failOn = c.failOn;
        EXPECT_FALSE(Load(c.file)) << c.file;
        EXPECT_EQ(N(parser.ErrorText()), c.error) << c.file;
        ASSERT_EQ(parser.errors.size(), 1u) << c.file;
        EXPECT_EQ(parser.errors[0].first, c.error) << c.file;
        EXPECT_EQ(parser.errors[0].second, c.line) << c.file;
        EXPECT_EQ(parser.Commands(), c.ran) << c.file;
        EXPECT_EQ(parser.CurrentLine(), 0) << c.file;
        EXPECT_TRUE(parser.CommandText().empty()) << c.file;
    }
}

TEST_F(DescParserFile, MissingFileAndStateAcrossFiles)
{
    // The failed load leaves an error text. The missing file below then fails and leaves ErrorText
    // empty.
    ASSERT_FALSE(Load("A (;"));
    EXPECT_FALSE(parser.ErrorText().empty());
    // A file that cannot be opened fails without an error text of its own.
    EXPECT_FALSE(parser.LoadFile(home.Sub("none.txt")));
    EXPECT_TRUE(parser.ErrorText().empty());

    // Defines made by one file stay for the next.
    ASSERT_TRUE(Load("Define Size 12"));
    parser.handled.clear();
    ASSERT_TRUE(Load("Use size"));
    std::vector<int> ints;
    ASSERT_TRUE(parser.DataToIntVector(*parser.Arg("(size)"), ints));
    EXPECT_EQ(ints, (std::vector<int>{12}));
}

TEST_F(DescParserFile, PathsWithBackslashesAndOtherCase)
{
    VornTest::WriteFile(home.Sub("Fonts/Big.txt"), "A 1");
    // A path written with backslashes and different letter case still opens the file written as
    // Fonts/Big.txt.
    ASSERT_TRUE(parser.LoadFile(home.Path() + "\\fonts\\BIG.TXT"));
    EXPECT_EQ(parser.Commands(), (std::vector<std::string>{"1:(A, 1)"}));
}

TEST(DescParserSample, DescriptorWithDefinesAndMultiLineLists)
{
    Recorder parser;
    // No SetFlags call here, so the parser's default flags apply. The line numbers come from the
    // sample file's layout.
    ASSERT_TRUE(parser.LoadFile(VORN_TEST_DATA "/desc/Digits.txt")) << N(parser.ErrorText());
    EXPECT_EQ(parser.Commands(),
              (std::vector<std::string>{
                  "2:(Define, Digits, ('0', '1', '2', '3'))",
                  "3:(Define, DigitRects, ((0, 0, 8, 12), (8, 0, 8, 12), (16, 0, 8, 12), (24, 0, 8, 12)))",
                  "7:(CreateLayer, Main)",
                  "8:(LayerSetImage, Main, 'digits.png')",
                  "9:(LayerSetImageMap, Main, Digits, DigitRects)",
                  "10:(LayerSetCharWidths, Main, Digits, (8, 8, 8, 9))",
              }));

    std::vector<std::u16string> chars;
    // "digits" resolves the Digits define, and its quoted items come back unquoted.
    ASSERT_TRUE(parser.DataToStringVector(*parser.Arg("digits"), chars));
    EXPECT_EQ(chars, (std::vector<std::u16string>{u"0", u"1", u"2", u"3"}));
    ListDataElement rects;
    ASSERT_TRUE(parser.DataToList(*parser.Arg("DigitRects"), rects));
    ASSERT_EQ(rects.Size(), 4u);
    std::vector<int> rect;
    // An element of a resolved list define is itself a list, so it converts to ints directly.
    ASSERT_TRUE(parser.DataToIntVector(rects.At(3), rect));
    EXPECT_EQ(rect, (std::vector<int>{24, 0, 8, 12}));
    std::u16string image;
    ASSERT_TRUE(parser.DataToString(*parser.Arg("'digits.png'"), image));
    EXPECT_EQ(N(image), "digits.png");
}

}  // namespace
