#pragma once
// Names for the logical addresses of a crash report from a linker map file
// in the working folder: every "ssss:oooooooo" (four and eight hexadecimal
// digits) at or after a public symbol of its section becomes the symbol's
// name and the offset into it, and, where the map's line-number blocks give
// a line at or before it in that section, a second line with the source
// file, the line number and the offset from that line's start.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace Vorn {

// Every character must be a hexadecimal digit; the value is built most
// significant digit first. An empty text gives true and 0.
bool ParseHexText(std::string_view text, uint32_t& value);

// The symbol and line tables of a map, keyed by (section, offset); a later
// entry with an equal key replaces the earlier one.
class MapTables {
public:
    using Key = std::pair<uint32_t, uint32_t>;
    struct SourceLine {
        std::string file;
        int line = 0;
    };
    static constexpr size_t kMaxLine = 4095;

    // One line of the map, without its line end. False when the line is
    // too long, which ends the reading.
    bool AddLine(std::string_view line);
    // Whole texts and files, line by line.
    void AddText(std::string_view text);
    void AddFile(FILE* file);

    const std::map<Key, std::string>& Symbols() const { return mSymbols; }
    const std::map<Key, SourceLine>& Lines() const { return mLines; }

private:
    std::map<Key, std::string> mSymbols;
    std::map<Key, SourceLine> mLines;
    std::string mSourceFile;
};

// Undecorates a symbol name; an empty result keeps the name as written.
using SymbolUndecorator = std::function<std::string(const std::string&)>;

// Rewrites the report's logical addresses from the tables. Scanning goes on
// after each replacement, so that names that look like addresses are left
// as they are.
void AnnotateReport(std::string& report, const MapTables& tables, const SymbolUndecorator& undecorate);

// The first "*.map" file of the working folder, when there is one.
void AnnotateWithMapFile(std::string& report);

}  // namespace Vorn
