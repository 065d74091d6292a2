/*
 * Reads a linker map into two ordered tables and rewrites the logical addresses of a crash report
 * from them. AddText and AddFile cut the input into lines for AddLine. mSourceFile carries the
 * file named by the last "Line numbers" header to the entry lines after it, so lines must arrive
 * in file order. AnnotateReport looks up each address in both tables.
 */
#include "crash/MapFile.h"

#include "util/StringUtils.h"
#include "platform/Files.h"
#include "platform/Symbols.h"

#include <algorithm>
#include <cstdlib>

namespace Vorn {

namespace {

// The greatest key not above the key, when it lies in the same section.
template <class Map>
typename Map::const_iterator FindAtOrBefore(const Map& map, const MapTables::Key& key)
{
    // upper_bound gives the first key above; one step back is the greatest at or below. With
    // symbols at (1,0x100) and (1,0x200), key (1,0x250) finds (1,0x200), while key (2,0x10) also
    // steps back to (1,0x200) and is refused because the section differs.
    auto it = map.upper_bound(key);
    if (it == map.begin())
        return map.end();
    --it;
    return it->first.first == key.first ? it : map.end();
}

}  // namespace

bool ParseHexText(std::string_view text, uint32_t& value)
{
    uint32_t result = 0;
    for (char c : text) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else
            return false;
        // Each digit shifts in four bits: "1A" gives 0x1, then 0x1A (26).
        result = result << 4 | digit;
    }
    value = result;
    return true;
}

bool MapTables::AddLine(std::string_view line)
{
    if (line.size() > kMaxLine)
        return false;
    uint32_t section = 0;
    uint32_t offset = 0;
    // A symbol line has the section in columns 1-4, ':' at 5, the offset in 6-13, a blank at 20,
    // and the name from 21 to the next blank; with no blank after the name, nothing is added.
    if (line.size() > 22 && line[5] == ':') {
        if (ParseHexText(line.substr(1, 4), section) && ParseHexText(line.substr(6, 8), offset) &&
            line[20] == ' ') {
            const size_t end = line.find(' ', 21);
            if (end != std::string_view::npos)
                mSymbols[{section, offset}] = std::string(line.substr(21, end - 21));
        }
        // Any line with ':' at column 5 ends here, parsed or not, so it is never read as a header
        // or an entry line.
        return true;
    }
    // This is a prefix test. Without '(' the file is cleared, so entry lines are ignored until the
    // next header that names one.
    if (line.rfind("Line numbers", 0) == 0) {
        const size_t open = line.find('(');
        if (open == std::string_view::npos) {
            mSourceFile.clear();
            return true;
        }
        const size_t close = line.rfind(')');
        mSourceFile = std::string(close == std::string_view::npos || close < open
                                      ? line.substr(open + 1)
                                      : line.substr(open + 1, close - open - 1));
        return true;
    }
    if (!mSourceFile.empty() && line.size() == 80) {
        for (size_t start = 12; start < 80; start += 20) {
            if (ParseHexText(line.substr(start - 5, 4), section) && ParseHexText(line.substr(start, 8), offset))
                // Six characters: the number fits, with blanks before it.
                mLines[{section, offset}] = SourceLine{
                    mSourceFile, static_cast<int>(std::strtol(std::string(line.substr(start - 12, 6)).c_str(), nullptr, 10))};
        }
    }
    return true;
}

void MapTables::AddText(std::string_view text)
{
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!AddLine(line))
            return;
    }
}

void MapTables::AddFile(FILE* file)
{
    std::string line;
    int c;
    bool more = true;
    while (more && (c = std::fgetc(file)) != EOF) {
        if (c != '\n') {
            // One byte past the limit is enough to know the line is too long.
            if (line.size() <= kMaxLine)
                line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        more = AddLine(line);
        line.clear();
    }
    // The last line, when the input does not end in a newline.
    if (more && !line.empty())
        AddLine(line);
}

void AnnotateReport(std::string& report, const MapTables& tables, const SymbolUndecorator& undecorate)
{
    // Starting at 4 keeps p - 4 inside the report. Each ':' is tried with four hexadecimal digits
    // before it and eight after.
    for (size_t p = 4; p < report.size(); ++p) {
        if (report[p] != ':')
            continue;
        uint32_t section = 0;
        uint32_t offset = 0;
        if (!ParseHexText(std::string_view(report).substr(p - 4, 4), section) ||
            !ParseHexText(std::string_view(report).substr(p + 1, 8), offset))
            continue;
        const MapTables::Key key{section, offset};
        auto symbol = FindAtOrBefore(tables.Symbols(), key);
        if (symbol == tables.Symbols().end())
            continue;
        std::string text = undecorate ? undecorate(symbol->second) : std::string();
        if (text.empty())
            text = symbol->second;
        // With a symbol at 0x100 and an address at 0x134, the name gets "+0x34".
        if (offset != symbol->first.second)
            text += FormatString("+0x%X", offset - symbol->first.second);
        auto line = FindAtOrBefore(tables.Lines(), key);
        if (line != tables.Lines().end())
            text += FormatString("\r\n    %s line %d +0x%X", line->second.file.c_str(), line->second.line,
                                 offset - line->first.second);
        // The thirteen characters are the four section digits, the ':' and the eight offset
        // digits.
        report.replace(p - 4, 13, text);
        // Past the name: a name that looks like an address is not read again.
        // (An empty name leaves the scan where the address was.)
        const size_t next = std::max<size_t>(p - 4 + text.size(), 4);
        // The loop's increment moves to next. For example, a 10-character text placed at 20 gives
        // next 30, so scanning resumes at 30.
        p = next - 1;
    }
}

void AnnotateWithMapFile(std::string& report)
{
    Plat::FindFiles search;
    Plat::FoundFile file;
    // When no file is found or it cannot be opened, the report is left unchanged.
    if (!search.First("*.map", file))
        return;
    // The first file found is the map, as a folder named so is none.
    if (file.isFolder)
        return;
    FILE* f = Plat::OpenFile(file.name, "r");
    if (f == nullptr)
        return;
    MapTables tables;
    tables.AddFile(f);
    std::fclose(f);
    AnnotateReport(report, tables, [](const std::string& name) { return Plat::DemangleSymbol(name.c_str()); });
}

}  // namespace Vorn
