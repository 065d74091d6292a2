// Names from a linker map in place of a report's logical addresses.
#include "crash/MapFile.h"

#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Vorn;

std::string Undecorate(const std::string& name)
{
    return name == "?Crash@@YAXXZ" ? "void __cdecl Crash(void)" : std::string();
}

const char* const kMap =
    " Address         Publics by Value              Rva+Base       Lib:Object\r\n"
    "\r\n"
    " 0001:00000200       ?Crash@@YAXXZ              00401200 f   main.obj\r\n"
    " 0001:00000400       _helper                    00401400 f   main.obj\r\n"
    " 0002:00000010       _table                     00403010     data.obj\r\n"
    "\r\n"
    "Line numbers for .\\main.obj(C:\\src\\main.cpp) segment .text\r\n"
    "\r\n"
    "    55 0001:00000210    57 0001:00000230    60 0001:00000250    61 0001:00000260\r\n"
    "    99 0001:00000234\r\n";

std::string Annotated(std::string report, const std::string& map)
{
    MapTables tables;
    tables.AddText(map);
    AnnotateReport(report, tables, Undecorate);
    return report;
}

TEST(ParseHexText, AcceptsOnlyHexDigits)
{
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {{"", true, 0},           {"0", true, 0},        {"1a2B", true, 0x1A2B}, {"FFFFFFFF", true, 0xFFFFFFFF},
                 {"00000234", true, 0x234}, {"12 4", false, 0}, {"0x12", false, 0},     {"g", false, 0},
                 {"-1", false, 0}};
    for (const auto& c : cases) {
        uint32_t value = 77;
        EXPECT_EQ(ParseHexText(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(MapAnnotation, NamesTheFunctionAndTheSourceLine)
{
    EXPECT_EQ(Annotated("Logical Address: 0001:00000234\r\n", kMap),
              "Logical Address: void __cdecl Crash(void)+0x34\r\n    C:\\src\\main.cpp line 57 +0x4\r\n");
    // At the symbol itself no offset follows; a name that does not
    // undecorate stays as written.
    EXPECT_EQ(Annotated("x 0001:00000400 y", kMap), "x _helper\r\n    C:\\src\\main.cpp line 61 +0x1A0 y");
    // Another section's symbol, and no line there.
    EXPECT_EQ(Annotated("0002:00000018", kMap), "_table+0x8");
}

TEST(MapAnnotation, LeavesWhatTheMapDoesNotCover)
{
    const char* const untouched[] = {
        "0001:00000100",            // below the first symbol of its section
        "0003:00000500",            // a section without symbols
        "Time Loaded: 00:00:03",    // colons of other kinds
        "Module: tessmere\r\n",
        "00zz:00000234",
    };
    for (const char* text : untouched)
        EXPECT_EQ(Annotated(text, kMap), text);
}

TEST(MapAnnotation, AShortLastLineOfABlockIsNotRead)
{
    // The last line holds the entry of line 99 at 0x234 exactly; were it
    // read, the annotation would name line 99.
    EXPECT_NE(Annotated("0001:00000234", kMap).find("line 57 +0x4"), std::string::npos);
}

TEST(MapAnnotation, AnOverlongLineEndsTheReading)
{
    std::string map = " 0001:00000200       first                      00401200 f   a.obj\n";
    map += std::string(MapTables::kMaxLine + 1, 'x') + "\n";
    map += " 0001:00000220       second                     00401220 f   a.obj\n";
    EXPECT_EQ(Annotated("0001:00000230", map), "first+0x30");
    // A line of exactly the limit is read.
    map = std::string(MapTables::kMaxLine, 'x') + "\n" + " 0001:00000220       second  00401220 f   a.obj\n";
    EXPECT_EQ(Annotated("0001:00000230", map), "second+0x10");
}

TEST(MapAnnotation, ANameThatLooksLikeAnAddressIsNotRewrittenAgain)
{
    const std::string map = " 0001:00000200       x0001:00000200             00401200 f   a.obj\n";
    EXPECT_EQ(Annotated("at 0001:00000234 end", map), "at x0001:00000200+0x34 end");
}

TEST(MapAnnotation, ASymbolWithoutANameRemovesTheAddress)
{
    const std::string map = " 0001:00000200        00401200 f   a.obj\n";
    EXPECT_EQ(Annotated("0001:00000234 and 0001:00000200", map), "+0x34 and ");
}

TEST(MapAnnotation, ReadsTheFirstMapFileOfTheWorkingFolder)
{
    VornTest::TempHome home;
    VornTest::InFolder folder(home.Sub("work"));
    std::string report = "Logical Address: 0001:00000234\r\n";
    AnnotateWithMapFile(report);
    EXPECT_EQ(report, "Logical Address: 0001:00000234\r\n");  // no map: unchanged
    VornTest::WriteFile(home.Sub("work/game.map"), kMap);
    AnnotateWithMapFile(report);
    // The symbol's name is not a C++ one: it stays as written.
    EXPECT_EQ(report, "Logical Address: ?Crash@@YAXXZ+0x34\r\n    C:\\src\\main.cpp line 57 +0x4\r\n");
}

}  // namespace
