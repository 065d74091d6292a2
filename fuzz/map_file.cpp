// Arbitrary bytes as a linker map (before the first NUL) and as a report
// (after it): reading the map and rewriting the report must end, and the
// rewrite only grows the report by the names it puts in.
#include "crash/MapFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view map = input.substr(0, nul);
    std::string report(nul == std::string_view::npos ? input : input.substr(nul + 1));
    Vorn::MapTables tables;
    tables.AddText(map);
    size_t longestName = 0;
    for (const auto& [key, name] : tables.Symbols())
        longestName = std::max(longestName, name.size());
    size_t longestFile = 0;
    for (const auto& [key, line] : tables.Lines())
        longestFile = std::max(longestFile, line.file.size());
    const size_t before = report.size();
    Vorn::AnnotateReport(report, tables, [](const std::string& name) { return name.size() > 8 ? name.substr(1) : ""; });
    // Each address of 13 characters gives at most one name, an offset and a
    // source line.
    const size_t perAddress = longestName + 11 + longestFile + 40;
    if (report.size() > before + (before / 13 + 1) * perAddress)
        __builtin_trap();
    return 0;
}
