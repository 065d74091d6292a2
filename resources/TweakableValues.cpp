/*
 * Lets marked literals be read again from their source files while the program runs. Each mark
 * leaves a TweakRecord in a linker section; the registry built from them groups records by file
 * and by (line, counter) site, and Register points a record at its site's shared TweakValue.
 * Reload rescans every file with a used site, passes over strings, character literals and
 * comments, and stores the literal found at each mark into its site's value. One mutex guards the
 * registry, and Reload's message is shown only after it is released.
 */
#include "resources/TweakableValues.h"

#include "util/StringUtils.h"
#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

// The section's bounds, provided by the linker when some record exists; weak,
// so a program that marks nothing links all the same (both are then null).
extern "C" {
extern Vorn::TweakRecord __start_vorn_tweaks[] __attribute__((weak, visibility("hidden")));
extern Vorn::TweakRecord __stop_vorn_tweaks[] __attribute__((weak, visibility("hidden")));
}

namespace Vorn {

namespace {

// "path,line,counter": the path may hold commas, the two numbers may not.
bool SplitLocation(const char* location, std::string& path, int& line, int& counter)
{
    if (location == nullptr)
        return false;
    const std::string text(location);
    const size_t second = text.rfind(',');
    if (second == std::string::npos || second == 0)
        return false;
    const size_t first = text.rfind(',', second - 1);
    if (first == std::string::npos)
        return false;
    auto number = [&](size_t from, size_t to, int& out) {
        // An empty number is refused, and at most nine digits keep out from overflowing int.
        if (from == to || to - from > 9)
            return false;
        out = 0;
        for (size_t i = from; i < to; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    if (!number(first + 1, second, line) || !number(second + 1, text.size(), counter))
        return false;
    path = text.substr(0, first);
    return !path.empty();
}

// The records in the program's section. Records are aligned to 8 bytes, so
// the walk steps by that much and takes each place that holds the marker.
std::vector<TweakRecord*> SectionRecords()
{
    std::vector<TweakRecord*> records;
    auto* begin = reinterpret_cast<char*>(__start_vorn_tweaks);
    auto* end = reinterpret_cast<char*>(__stop_vorn_tweaks);
    if (begin == nullptr || end == nullptr)
        return records;
    char* p = begin;
    // The walk stops once a whole record no longer fits before the section's end.
    while (p + sizeof(TweakRecord) <= end) {
        auto* record = reinterpret_cast<TweakRecord*>(p);
        if (std::memcmp(record->marker, kTweakMarker, sizeof(kTweakMarker)) == 0) {
            records.push_back(record);
            p += sizeof(TweakRecord);
        } else {
            // Padding or other bytes between records are passed one alignment step at a time.
            p += alignof(TweakRecord);
        }
    }
    return records;
}

// The forms a marked literal's text may take, read after its '('.
struct Literal {
    bool isString = false;
    bool isInt = false;
    bool isDouble = false;
    std::string text;
    int intValue = 0;
    double doubleValue = 0;
    size_t end = 0;  // where the scan goes on
};

// Tries each form at p, just after the '(', and keeps every one that fits. A quoted string ends at
// its closing quote, with no ')' check; the integer and double forms each need ')' right after
// their digits. Text such as 12) fits both, setting isInt and isDouble with the same end.
std::optional<Literal> ReadLiteral(const std::string& line, size_t p)
{
    Literal lit;
    if (p < line.size() && line[p] == '"') {
        size_t q = p + 1;
        while (q < line.size() && line[q] != '"') {
            if (line[q] == '\\' && q + 1 < line.size()) {
                const char e = line[q + 1];
                if (e == 'n')
                    lit.text += '\n';
                else if (e == 't')
                    lit.text += '\t';
                else if (e == '"' || e == '\\')
                    lit.text += e;
                else
                    lit.text.append({'\\', e});
                q += 2;
            } else {
                lit.text += line[q++];
            }
        }
        // A string with no closing quote on this line does not parse.
        if (q >= line.size())
            return std::nullopt;
        ++q;
        // Blanks after the closing quote are passed so the caller's scan resumes after them.
        while (q < line.size() && (line[q] == ' ' || line[q] == '\t'))
            ++q;
        lit.isString = true;
        lit.end = q;
        return lit;
    }

    // An integer: decimal or 0x hexadecimal, then ')'.
    {
        size_t q = p;
        const bool negative = q < line.size() && line[q] == '-';
        // The bool adds 1, stepping past a leading '-'.
        q += negative;
        uint32_t value = 0;
        size_t digits = 0;
        if (q + 1 < line.size() && line[q] == '0' && (line[q + 1] == 'x' || line[q + 1] == 'X')) {
            q += 2;
            while (q < line.size() && std::isxdigit(static_cast<unsigned char>(line[q]))) {
                const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[q])));
                // Unsigned arithmetic keeps the digits modulo 2^32, and the cast below maps values
                // above INT_MAX to negatives, so 0xFFFFFFFF reads as -1.
                value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
                ++q;
                ++digits;
            }
        } else {
            while (q < line.size() && std::isdigit(static_cast<unsigned char>(line[q]))) {
                value = value * 10 + static_cast<uint32_t>(line[q] - '0');
                ++q;
                ++digits;
            }
        }
        if (digits > 0 && q < line.size() && line[q] == ')') {
            lit.isInt = true;
            // Negation is done on the unsigned value: for -5, 0u - 5 is cast back to -5.
            lit.intValue = static_cast<int>(negative ? 0u - value : value);
            lit.end = q + 1;
        }
    }

    // A double: digits, optionally '.' and digits, an optional 'f', then ')'.
    {
        size_t q = p;
        std::string number;
        if (q < line.size() && line[q] == '-')
            number += line[q++];
        size_t digits = 0;
        auto takeDigits = [&] {
            while (q < line.size() && std::isdigit(static_cast<unsigned char>(line[q]))) {
                number += line[q++];
                ++digits;
            }
        };
        takeDigits();
        if (q < line.size() && line[q] == '.') {
            number += line[q++];
            takeDigits();
        }
        // An 'f' suffix is passed over and not copied, so from_chars sees only sign, digits and
        // point.
        if (q < line.size() && line[q] == 'f')
            ++q;
        if (digits > 0 && q < line.size() && line[q] == ')') {
            lit.isDouble = true;
            std::from_chars(number.data(), number.data() + number.size(), lit.doubleValue);
            lit.end = q + 1;
        }
    }
    if (!lit.isInt && !lit.isDouble)
        return std::nullopt;
    return lit;
}

}  // namespace

// Records without the marker or with a malformed location are dropped; records with the same path,
// line and counter share one site. mSiteOf then maps each record to its file and site index.
TweakRegistry::TweakRegistry(std::vector<TweakRecord*> records, std::string sourceFolder, int64_t baseline)
    : mSourceFolder(std::move(sourceFolder)), mBaseline(baseline)
{
    for (TweakRecord* record : records) {
        std::string path;
        int line = 0;
        int counter = 0;
        if (std::memcmp(record->marker, kTweakMarker, sizeof(kTweakMarker)) != 0 ||
            !SplitLocation(record->location, path, line, counter))
            continue;
        std::vector<Site>& sites = mFiles[path].sites;
        // Sites stay sorted by (line, counter) as they are inserted, which ReparseFile relies on
        // when it walks them in source order.
        auto at = std::lower_bound(sites.begin(), sites.end(), std::make_pair(line, counter),
                                   [](const Site& s, const std::pair<int, int>& key) {
                                       return std::make_pair(s.line, s.counter) < key;
                                   });
        if (at == sites.end() || at->line != line || at->counter != counter)
            at = sites.insert(at, Site{line, counter, nullptr, {}});
        at->records.push_back(record);
    }
    // Indexed once every site is in place (inserting moves them).
    for (auto& [path, file] : mFiles)
        for (size_t i = 0; i < file.sites.size(); ++i)
            for (TweakRecord* record : file.sites[i].records)
                mSiteOf[record] = {&file, i};
}

TweakRegistry& TweakRegistry::Program()
{
    // Built once, on the first call, from the section's records; the baseline is the modified time
    // read for the running executable, so only sources saved later count as changed.
    static TweakRegistry registry(SectionRecords(), VORN_COMPILE_FOLDER, Plat::FileModifiedTime("/proc/self/exe"));
    return registry;
}

// The caller holds mLock. Creates the site's value on first use and points every record of the
// site at it, so all of them read one value; used marks the file for rescans by Reload.
TweakValue* TweakRegistry::RegisterSite(SourceFile& file, Site& site)
{
    if (site.value == nullptr)
        site.value = &mValues.emplace_back();
    for (TweakRecord* record : site.records) {
        record->value.store(site.value, std::memory_order_release);
        record->unregistered.store(0);
    }
    file.used = true;
    return site.value;
}

// A record that is not in mSiteOf gets null.
TweakValue* TweakRegistry::Register(TweakRecord& record)
{
    std::lock_guard<std::mutex> hold(mLock);
    auto found = mSiteOf.find(&record);
    if (found == mSiteOf.end())
        return nullptr;
    auto [file, index] = found->second;
    return RegisterSite(*file, file->sites[index]);
}

// Relative paths are joined to the compile-time source folder with one '/'. Example: folder "src"
// and "a/b.cpp" give "src/a/b.cpp".
std::string TweakRegistry::NativePath(const std::string& path) const
{
    if (!path.empty() && path[0] == '/')
        return path;
    if (mSourceFolder.empty() || mSourceFolder.back() == '/')
        return mSourceFolder + path;
    return mSourceFolder + "/" + path;
}

// True only when every used file parsed and at least one was modified after the baseline, which
// then moves to the newest such time, so a second reload with no new edits warns. Unchanged files
// are parsed too, and the first parse error stops the walk.
bool TweakRegistry::Reload(const TweakBoxFn& showBox)
{
    Message message;
    bool result = false;
    {
        // The message is shown once the lock is free: a literal evaluated
        // meanwhile must not wait for the person at the box.
        std::lock_guard<std::mutex> hold(mLock);
        bool changed = false;
        std::vector<std::string> parsed;
        bool failed = false;
        for (auto& [path, file] : mFiles) {
            if (!file.used)
                continue;
            const int64_t written = Plat::FileModifiedTime(NativePath(path));
            if (written > mBaseline) {
                mBaseline = written;
                changed = true;
            }
            parsed.push_back(path);
            if (!ReparseFile(path, file, message)) {
                failed = true;
                break;
            }
        }
        // The warning is set only when every parse succeeded, so it never replaces an error
        // message.
        if (!failed && !changed) {
            std::string list;
            for (const std::string& path : parsed)
                list += (list.empty() ? "" : "\r\n  ") + path;
            message = {"WARNING: No file changes detected.  Files parsed: \r\n  " + (list.empty() ? "none" : list),
                       "MODVAL WARNING!"};
        }
        result = !failed && changed;
    }
    if (!message.text.empty()) {
        if (showBox)
            showBox(message.text, message.title);
        else
            std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
    }
    return result;
}

// Scans the file line by line as C++ text, tracking strings, block comments and line comments
// (with backslash continuation) so that marks inside them are ignored. A mark is M or M1 to M9
// followed by '('; the marks on a line take that line's sites in counter order.
bool TweakRegistry::ReparseFile(const std::string& path, SourceFile& file, Message& message)
{
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in) {
        message = {"ERROR: Unable to open " + path + " for reparsing.", "MODVAL ERROR!"};
        return false;
    }
    auto fail = [&](int line, const std::string& what) {
        message = {FormatString("ERROR in %s on line %d", path.c_str(), line) + what, "MODVAL ERROR"};
        return false;
    };

    size_t next = 0;  // the first site not yet passed
    bool inString = false;
    bool inBlockComment = false;
    bool inLineComment = false;
    int openedOn = 0;  // where the string or comment still open began
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        // The CR of a CR LF line end goes first so the continuation test sees a final backslash.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const bool continued = !line.empty() && line.back() == '\\';
        // A line comment ending in '\' runs on into this line, which is skipped whole.
        if (inLineComment) {
            inLineComment = continued;
            continue;
        }
        size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (inBlockComment) {
                const size_t close = line.find("*/", i);
                inBlockComment = close == std::string::npos;
                i = inBlockComment ? line.size() : close + 2;
            } else if (inString) {
                if (c == '\\') {
                    i += 2;  // an escape, or the line's continuation
                } else {
                    inString = c != '"';
                    ++i;
                }
            } else if (c == '"') {
                inString = true;
                openedOn = lineNo;
                ++i;
            } else if (c == '\'') {
                // A character literal ('"' must not open a string); a lone
                // quote (a digit separator) is passed over.
                size_t q = i + 1;
                while (q < line.size() && line[q] != '\'')
                    q += line[q] == '\\' ? 2 : 1;
                i = q < line.size() ? q + 1 : i + 1;
            } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
                inBlockComment = true;
                openedOn = lineNo;
                i += 2;
            } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
                inLineComment = continued;
                openedOn = lineNo;
                i = line.size();
            } else if (c == 'M' && (i == 0 || !std::isalpha(static_cast<unsigned char>(line[i - 1])))) {
                size_t paren = i + 1;
                if (paren < line.size() && line[paren] >= '1' && line[paren] <= '9')
                    ++paren;
                if (paren >= line.size() || line[paren] != '(') {
                    ++i;
                    continue;
                }
                // next only moves forward, so sites on lines already passed are never revisited.
                while (next < file.sites.size() && file.sites[next].line < lineNo)
                    ++next;
                if (next == file.sites.size() || file.sites[next].line != lineNo) {
                    i = paren + 1;  // a mark whose literal the program does not hold
                    continue;
                }
                std::optional<Literal> lit = ReadLiteral(line, paren + 1);
                if (!lit)
                    return fail(lineNo, ".  Parsing Error.");
                TweakValue* value = RegisterSite(file, file.sites[next++]);
                value->stringValue.store(lit->isString ? mStrings.emplace_back(lit->text).c_str() : "");
                // A form that does not fit the literal is stored as 0 or an empty string.
                value->intValue.store(lit->isInt ? lit->intValue : 0);
                value->doubleValue.store(lit->isDouble ? lit->doubleValue : 0.0);
                // set is stored last, with release ordering, after the three values.
                value->set.store(true, std::memory_order_release);
                i = lit->end;
            } else {
                ++i;
            }
        }
    }
    // Errors name the line where the unclosed string or comment began.
    if (inString)
        return fail(openedOn, ": Error parsing quotes");
    if (inBlockComment)
        return fail(openedOn, ": Error parsing block comment");
    if (inLineComment)
        return fail(openedOn, ": Error parsing line comment");
    return true;
}

// Reloads the program's registry, building it on the first call.
bool ReloadTweakedValues(const TweakBoxFn& showBox)
{
    return TweakRegistry::Program().Reload(showBox);
}

}  // namespace Vorn
