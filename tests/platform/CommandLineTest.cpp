// The command line as one text: the program name always quoted, arguments
// quoted only when they hold a blank.
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Vorn::Plat;

// Stores argv through SetCommandLine and reads the joined line back; the stored line is global, so
// each test clears it with SetCommandLine(0, nullptr) when done.
std::string LineOf(const std::vector<const char*>& argv)
{
    SetCommandLine(static_cast<int>(argv.size()), argv.data());
    return GetCommandLine();
}

TEST(CommandLineTest, ArgumentsAreJoinedAndQuotedWhenTheyHoldABlank)
{
    // Each case pairs an argument vector with the exact text expected, quotes and blanks included;
    // a tab counts as a blank, as the -changedir case shows.
    struct Case {
        std::vector<const char*> argv;
        const char* line;
    } cases[] = {
        {{"/opt/game/tessmere"}, "\"/opt/game/tessmere\""},
        {{"/opt/my game/tessmere", "-play"}, "\"/opt/my game/tessmere\" -play"},
        // What a shell hands over for -demofile="my file.dmo".
        {{"tessmere", "-demofile=my file.dmo", "-record"}, "\"tessmere\" \"-demofile=my file.dmo\" -record"},
        {{"tessmere", "-changedir=a\tb"}, "\"tessmere\" \"-changedir=a\tb\""},
        {{"tessmere", "-recnum=3", "-screensaver"}, "\"tessmere\" -recnum=3 -screensaver"},
    };
    for (const Case& c : cases) {
        // Names the expected line in any failure from this iteration.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(LineOf(c.argv), c.line);
    }
    SetCommandLine(0, nullptr);
}

TEST(CommandLineTest, NoArgumentsGiveAnEmptyLine)
{
    const char* argv[] = {"tessmere", "-play"};
    SetCommandLine(2, argv);
    ASSERT_FALSE(GetCommandLine().empty());
    // A zero count gives an empty line even with a valid argv, and a null argv gives one even with
    // a count of two.
    SetCommandLine(0, argv);
    EXPECT_EQ(GetCommandLine(), "");
    SetCommandLine(2, argv);
    SetCommandLine(2, nullptr);
    EXPECT_EQ(GetCommandLine(), "");
}

TEST(CommandLineTest, TheStoredArgumentsAreCopies)
{
    std::string argument = "-play";
    const char* argv[] = {"tessmere", argument.c_str()};
    SetCommandLine(2, argv);
    // Changing the caller's string after SetCommandLine leaves the stored line as it was.
    argument = "-rec!!";
    EXPECT_EQ(GetCommandLine(), "\"tessmere\" -play");
    SetCommandLine(0, nullptr);
}

}  // namespace
