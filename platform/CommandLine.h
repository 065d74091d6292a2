#pragma once
// The process's command line as one text, the way the application reads
// it: the program name in double quotes, then each argument, itself in
// double quotes when it holds a blank, all joined by single blanks. The
// entry stores argv once; the line is rebuilt on each query.
#include <string>

namespace Vorn::Plat {

// Keeps a copy of the arguments (argv[0] is the program name). Null or
// argc <= 0 forgets them: the line becomes empty.
void SetCommandLine(int argc, const char* const* argv);

// Empty until SetCommandLine has stored arguments.
std::string GetCommandLine();

// One argument as it goes into the line: quoted when it holds a blank or a
// tab, as it stands otherwise.
std::string QuoteCommandLineArgument(const std::string& argument);

}  // namespace Vorn::Plat
