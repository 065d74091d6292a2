#include "platform/CommandLine.h"

#include <mutex>
#include <vector>

namespace Vorn::Plat {

namespace {

std::mutex gLock;
std::vector<std::string> gArguments;

}  // namespace

void SetCommandLine(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    if (argv && argc > 0) {
        for (int i = 0; i < argc; ++i)
            arguments.emplace_back(argv[i] ? argv[i] : "");
    }
    std::lock_guard<std::mutex> hold(gLock);
    gArguments = std::move(arguments);
}

std::string QuoteCommandLineArgument(const std::string& argument)
{
    if (argument.find_first_of(" \t") == std::string::npos)
        return argument;
    return "\"" + argument + "\"";
}

std::string GetCommandLine()
{
    std::lock_guard<std::mutex> hold(gLock);
    if (gArguments.empty())
        return std::string();
    // The program name is always quoted, so a reader can skip it by its
    // closing quote whatever it holds.
    std::string line = "\"" + gArguments[0] + "\"";
    for (size_t i = 1; i < gArguments.size(); ++i) {
        line += ' ';
        line += QuoteCommandLineArgument(gArguments[i]);
    }
    return line;
}

}  // namespace Vorn::Plat
