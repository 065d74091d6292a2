// Tweakable values: registering marked literals, reading their source files
// again (strings, comments and character literals passed over, marks matched
// to records by line), the three literal forms, the messages, and a literal
// marked in this file that the program finds in its own section.
//
// (No raw string literals in this file: the reloader reads it as source.)
#include "platform/Files.h"
#include "resources/TweakableValues.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Last: the marks' short names would clash with names in other headers.
#include "resources/TweakMarks.h"

namespace {

using namespace Vorn;

// Records made at run time for a registry of the test's own.
class Records {
public:
    void Add(const std::string& location)
    {
        mLocations.push_back(std::make_unique<std::string>(location));
        mRecords.push_back(std::make_unique<TweakRecord>());
        TweakRecord& r = *mRecords.back();
        r.unregistered = 1;
        r.value = nullptr;
        std::memcpy(r.marker, kTweakMarker, sizeof(kTweakMarker));
        r.location = mLocations.back()->c_str();
    }
    TweakRecord& operator[](size_t i) { return *mRecords[i]; }
    std::vector<TweakRecord*> All() const
    {
        std::vector<TweakRecord*> all;
        for (const auto& r : mRecords)
            all.push_back(r.get());
        return all;
    }

private:
    std::vector<std::unique_ptr<std::string>> mLocations;
    std::vector<std::unique_ptr<TweakRecord>> mRecords;
};

constexpr int64_t kBaseline = 1'600'000'000;

class TweakTest : public ::testing::Test {
protected:
    VornTest::TempHome home;
    std::string message;
    std::string title;
    TweakBoxFn box = [this](const std::string& text, const std::string& heading) {
        message = text;
        title = heading;
    };

    // Writes a source file in the temporary folder, last written at the time given.
    void Source(const std::string& name, const std::string& text, int64_t written)
    {
        VornTest::WriteFile(home.Sub(name), text);
        const std::chrono::sys_seconds when{std::chrono::seconds(written)};
        std::filesystem::last_write_time(home.Sub(name), std::filesystem::file_time_type::clock::from_sys(when));
    }
    std::unique_ptr<TweakRegistry> Registry(const Records& records)
    {
        return std::make_unique<TweakRegistry>(records.All(), home.Path(), kBaseline);
    }
};

TEST_F(TweakTest, RegisteredLiteralsTakeTheirNewValuesFromAChangedSource)
{
    Records r;
    r.Add("a.cpp,1,0");
    r.Add("a.cpp,2,1");
    r.Add("a.cpp,2,2");
    r.Add("a.cpp,3,3");
    auto registry = Registry(r);
    // Evaluated before: the compiled values until the reload.
    for (size_t i = 0; i < 3; ++i) {
        TweakValue* value = registry->Register(r[i]);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(r[i].value.load(), value);
        EXPECT_EQ(r[i].unregistered.load(), 0);
        EXPECT_EQ(TweakValueOf(value, 7), 7);
    }
    EXPECT_EQ(r[3].value.load(), nullptr);

    Source("a.cpp",
           "int a = M(0x1F);\n"
           "float b = M1(-2.5f); const char* c = M2(\"a\\\\b\\nc \\\"q\\\"\\t\" );\n"
           "double d = M(3);\n",
           kBaseline + 10);
    EXPECT_TRUE(registry->Reload(box));
    EXPECT_EQ(message, "");
    EXPECT_EQ(registry->Baseline(), kBaseline + 10);

    EXPECT_EQ(TweakValueOf(r[0].value.load(), 0), 31);
    EXPECT_EQ(TweakValueOf(r[0].value.load(), 0.0), 0.0);  // 0x1F is no double
    EXPECT_EQ(TweakValueOf(r[1].value.load(), 0.0f), -2.5f);
    EXPECT_STREQ(TweakValueOf(r[2].value.load(), "old"), "a\\b\nc \"q\"\t");
    // A record of a used file that was never evaluated is registered by the reload.
    ASSERT_NE(r[3].value.load(), nullptr);
    EXPECT_EQ(r[3].unregistered.load(), 0);
    EXPECT_EQ(TweakValueOf(r[3].value.load(), 0), 3);
    EXPECT_EQ(TweakValueOf(r[3].value.load(), 0.0), 3.0);

    // Nothing newer now: the values are read all the same, with a warning.
    Source("a.cpp", "int a = M(-12);\n", kBaseline + 5);
    EXPECT_FALSE(registry->Reload(box));
    EXPECT_EQ(title, "MODVAL WARNING!");
    EXPECT_EQ(message, "WARNING: No file changes detected.  Files parsed: \r\n  a.cpp");
    EXPECT_EQ(TweakValueOf(r[0].value.load(), 0), -12);
}

TEST_F(TweakTest, WithoutRegisteredLiteralsNothingIsParsed)
{
    Records r;
    r.Add("b.cpp,1,0");
    auto registry = Registry(r);
    EXPECT_FALSE(registry->Reload(box));
    EXPECT_EQ(message, "WARNING: No file changes detected.  Files parsed: \r\n  none");

    TweakRegistry empty({}, home.Path(), kBaseline);
    message.clear();
    EXPECT_FALSE(empty.Reload(box));
    EXPECT_EQ(message, "WARNING: No file changes detected.  Files parsed: \r\n  none");

    // A record the registry does not hold is not registered.
    Records other;
    other.Add("c.cpp,1,0");
    EXPECT_EQ(registry->Register(other[0]), nullptr);
}

TEST_F(TweakTest, MarksInStringsAndCommentsAreNotMarks)
{
    Records r;
    r.Add("s.cpp,2,0");
    r.Add("s.cpp,8,1");
    r.Add("s.cpp,9,2");
    r.Add("s.cpp,10,3");
    auto registry = Registry(r);
    for (size_t i = 0; i < 4; ++i)
        registry->Register(r[i]);
    Source("s.cpp",
           "// M(100) in a comment\n"
           "x = '\"'; y = \"M(101) \\\" M(102)\"; /* M(103) */ z = SUM(104) + M(1);\n"
           "/* a block comment\n"
           "   M(105) across lines */\n"
           "s = \"continued \\\n"
           "M(106)\";\n"
           "// continued comment \\\n"
           "M(107) is still the comment\n"
           "w = 1'000; v = M(8);\n"
           "u = M(9);\n",
           kBaseline + 1);
    ASSERT_TRUE(registry->Reload(box)) << message;
    EXPECT_EQ(TweakValueOf(r[0].value.load(), 0), 1);
    EXPECT_FALSE(r[1].value.load()->set);
    EXPECT_EQ(TweakValueOf(r[2].value.load(), 0), 8);
    EXPECT_EQ(TweakValueOf(r[3].value.load(), 0), 9);
}

TEST_F(TweakTest, MarksFindTheirRecordsByLinePassingOverEarlierOnes)
{
    Records r;
    r.Add("m.cpp,1,0");  // its mark was deleted
    r.Add("m.cpp,3,1");
    r.Add("m.cpp,3,2");
    r.Add("m.cpp,3,2");  // the same literal twice (two template instances)
    auto registry = Registry(r);
    registry->Register(r[1]);
    registry->Register(r[2]);
    Source("m.cpp", "\nM(55);\nf(M(1), M(2), M(3));\n", kBaseline + 1);
    ASSERT_TRUE(registry->Reload(box)) << message;
    EXPECT_EQ(r[0].value.load(), nullptr);  // passed over: never reached
    EXPECT_EQ(TweakValueOf(r[1].value.load(), 0), 1);
    EXPECT_EQ(TweakValueOf(r[2].value.load(), 0), 2);
    EXPECT_EQ(r[3].value.load(), r[2].value.load());
}

TEST_F(TweakTest, ErrorsEndTheReloadWithTheirMessage)
{
    struct Case {
        const char* source;
        const char* text;
        const char* title;
    } const cases[] = {
        {"x = 1;\ny = \"open M(1);\n", "ERROR in e.cpp on line 2: Error parsing quotes", "MODVAL ERROR"},
        {"x = M(1); /* open\n\n", "ERROR in e.cpp on line 1: Error parsing block comment", "MODVAL ERROR"},
        {"x = M(1);\n// open \\", "ERROR in e.cpp on line 2: Error parsing line comment", "MODVAL ERROR"},
        {"x = M(one);\n", "ERROR in e.cpp on line 1.  Parsing Error.", "MODVAL ERROR"},
        {"x = M(1 );\n", "ERROR in e.cpp on line 1.  Parsing Error.", "MODVAL ERROR"},
        {"x = M(\"unclosed);\n", "ERROR in e.cpp on line 1.  Parsing Error.", "MODVAL ERROR"},
    };
    for (const Case& c : cases) {
        Records r;
        r.Add("e.cpp,1,0");
        auto registry = Registry(r);
        registry->Register(r[0]);
        Source("e.cpp", c.source, kBaseline + 1);
        message.clear();
        EXPECT_FALSE(registry->Reload(box)) << c.source;
        EXPECT_EQ(message, c.text) << c.source;
        EXPECT_EQ(title, c.title);
    }

    Records r;
    r.Add("gone.cpp,1,0");
    auto registry = Registry(r);
    registry->Register(r[0]);
    EXPECT_FALSE(registry->Reload(box));
    EXPECT_EQ(message, "ERROR: Unable to open gone.cpp for reparsing.");
    EXPECT_EQ(title, "MODVAL ERROR!");
}

int MarkedHere()
{
    return M(1234);
}

// The record of a literal marked in this program lies in its section: the
// program's registry finds it, and reading this file gives the same value.
TEST(TweakProgramTest, ALiteralMarkedHereIsFoundInTheProgramsSection)
{
    EXPECT_EQ(MarkedHere(), 1234);
    std::string message;
    const bool changed = ReloadTweakedValues([&](const std::string& text, const std::string&) { message = text; });
    const bool sourceNewer = Plat::FileModifiedTime(__FILE__) > Plat::FileModifiedTime("/proc/self/exe");
    EXPECT_EQ(changed, sourceNewer);
    if (!changed) {
        EXPECT_EQ(message, std::string("WARNING: No file changes detected.  Files parsed: \r\n  ") + __FILE__);
    }
    EXPECT_EQ(MarkedHere(), 1234);
}

}  // namespace
