#pragma once
// Free string, path and text helpers shared by the whole program.
// Narrow strings are UTF-8 bytes (paths, ids, registry names); wide strings
// are 16-bit (texts shown to the player). Paths take both '\' and '/'.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace Vorn {

// ---- Formatting ---------------------------------------------------------
// printf-style; the whole result is returned, whatever its length.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The wide forms take a wide format. Their %s (and %ls) takes a
// const char16_t*, %c a char16_t passed as int; %hs and %S take a narrow
// (UTF-8) const char*. Flags, width, precision ('*' included), the length
// modifiers hh h l ll L z j t, and d i u x X o c s f F e E g G a A p % are known.
std::u16string FormatWideString(const char16_t* format, ...);
std::u16string FormatWideStringV(const char16_t* format, va_list args);

// Formats and writes the text to the debug output (stderr).
void OutputDebugFormat(const char16_t* format, ...);

// Decimal digits with ',' between groups of three; "" for a negative value.
std::u16string GroupThousands(int value);
std::u16string GroupThousands(int64_t value);

// ---- Parsing ------------------------------------------------------------
// The whole text must fit: decimal digits after an optional leading '-',
// or hexadecimal after an 'x' at index 1 ("0x1F"). False and 0 otherwise.
// Values too large wrap around in 32 bits.
bool TextToInt(std::string_view text, int& value);
bool WideTextToInt(std::u16string_view text, int& value);
// Optional '-', digits, at most one '.', more digits. No exponent.
bool WideTextToDouble(std::u16string_view text, double& value);

// ---- Conversions and searching ------------------------------------------
// Each byte becomes the character of the same code (0..255).
std::u16string NarrowToWide(std::string_view text);
void NarrowToWideInto(std::string_view text, std::u16string& out);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string WideToNarrow(std::u16string_view text);
void WideToNarrowInto(std::u16string_view text, std::string& out);

std::string ToUpperNarrow(std::string_view text);
std::u16string ToUpperWide(std::u16string_view text);
std::string TrimSpaces(std::string_view text);
// Index of the first case-insensitive match, -1 when absent. An empty
// pattern is found at 0 in a non-empty text only.
int FindNoCase(std::string_view text, std::string_view pattern);
int FindNoCase(std::u16string_view text, std::u16string_view pattern);

// Orders narrow strings without regard to ASCII case (for maps and sets
// whose keys compare that way).
struct StringLessNoCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
// &lt; &amp; &gt; &quot; &apos; &nbsp; (a space) and &cr; (a line feed);
// an unknown entity leaves '&' alone and drops its name.
std::u16string DecodeXMLEntities(std::u16string_view text);

// ---- Paths --------------------------------------------------------------
// Resolves the leading "." and ".." of path against the base folder.
// A path with a drive ("c:...") comes back unchanged.
std::string ResolveRelativePath(std::string_view path, std::string_view base);
std::string FolderOfPath(std::string_view path);
std::string FileBaseName(std::string_view path);
std::string StripTrailingSeparator(std::string_view path);
std::string EnsureTrailingSeparator(std::string_view path);

bool PathExists(std::string_view path);
// Makes every folder on the way; failures (existing folders) are ignored.
void CreateFolderPath(std::string_view path);
// Removes the folder and all it holds. Symbolic links inside are removed as
// links and never entered; a folder given as a link is refused. False when
// the folder is missing or anything could not be removed.
bool DeleteFolderTree(std::string_view folder);
// Last-write time in seconds since 1 January 1970; 0 when not found.
int64_t FileModifiedTime(std::string_view path);

std::string AppDataFolder();
void AssignAppDataFolder(std::string_view folder);
// A name that is not absolute goes under the application-data folder. Names
// whose second character is a colon or whose third is a backslash, and names
// from the file-system root ('/'), are absolute and come back unchanged.
std::string InAppDataFolder(std::string_view name);

// ---- System version -----------------------------------------------------
// There is no Windows here: never a 9x system, always a modern one.
constexpr bool IsWindows9x() { return false; }
constexpr bool IsWindowsMajor6OrLater() { return true; }

}  // namespace Vorn
