#pragma once
// The program's user settings: a tree of keys holding typed values, kept in
// one text file per user and rewritten whole, atomically, on every change.
//
// Key paths are components joined by '\' ("SOFTWARE\Orlavent\Tessmere").
// Keys and value names are found ignoring (ASCII) case and stored with the
// case they were created with.
//
// The file ("settings.ini"):
//
//   vorn-settings 1
//   ; comment lines start with ';', blank lines are ignored
//   [SOFTWARE\Orlavent\Tessmere]
//   "MusicVolume"=dword:00000055
//   "Name"="text with \"escapes\"\n"
//   "Blob"=hex:01,02,ff
//
// A section header is a key path between '[' and ']'. Each key of the tree
// has its own section, parents before children. Names and texts are quoted
// and escaped (\\ \" \n \r \t \xHH); bytes that are not printable ASCII nor
// part of valid UTF-8 are written as \xHH. A dword is exactly 8 hex digits,
// little-endian in memory as the value's 4 bytes; hex is two digits per
// byte, separated by commas (an empty value is "hex:"). Anything else is a
// parse error: the file is renamed aside and the store starts empty. A file
// written by hand without the first line is read all the same when the rest
// parses (Error() says so); the next write adds the line.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Vorn::Plat {

// Value types, with the numbers stored files and callers use.
using RegType = uint32_t;
inline constexpr RegType REG_SZ = 1;
inline constexpr RegType REG_BINARY = 3;
inline constexpr RegType REG_DWORD = 4;

class Settings {
public:
    Settings() = default;
    // Open(filePath); see Error() for what went wrong.
    explicit Settings(std::string filePath);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // UserConfigFolder() + company + '/' + product + "/settings.ini".
    // Empty when a name is empty, ".", ".." or holds '/', '\' or a NUL,
    // so that neither can leave the config folder.
    static std::string DefaultPath(std::string_view company, std::string_view product);

    // Binds the store to a file and loads it, and removes the temporary
    // files that writes killed half-way left beside it. A missing file gives
    // an empty store (the file and its folders are made on the first write);
    // a file read without its first line leaves a note in Error().
    // False when something went wrong, with the reason in Error():
    //  - a file that cannot be parsed is renamed to
    //    "<file>.bad-YYYYMMDD-HHMMSS[-N]" and the store starts empty;
    //  - a file that cannot be read nor moved aside leaves the store empty
    //    and read-only, so it is never overwritten.
    bool Open(std::string filePath);
    std::string Path() const;
    // The last problem met by Open or by a failed write; empty when none.
    std::string Error() const;

    // True when the key exists.
    bool OpenKey(std::string_view path) const;
    // Makes the key and every missing parent; true when it exists afterwards.
    bool CreateKey(std::string_view path);
    // Creates the key when needed and sets the value. REG_DWORD takes exactly
    // 4 bytes; other types than the three above are refused. False (and
    // nothing changed, in memory or on disk) when the file cannot be written.
    bool SetValue(std::string_view path, std::string_view name, RegType type,
                  const void* data, size_t size);
    // True when found; type and data then describe the value.
    bool QueryValue(std::string_view path, std::string_view name, RegType& type,
                    std::vector<uint8_t>& data) const;
    // False when the value is not there or the file cannot be written.
    bool DeleteValue(std::string_view path, std::string_view name);

    // The name of the temporary file a write goes through (beside the file).
    std::string TempPath() const;

    struct Value {
        std::string name;
        RegType type = REG_BINARY;
        std::vector<uint8_t> data;
    };
    struct Key {
        std::string name;
        std::vector<Value> values;
        std::vector<Key> keys;
    };

private:
    // Commits a changed copy of the tree: written to disk first, kept in
    // memory only when that worked. Called with the lock held.
    bool CommitLocked(Key&& changed);

    mutable std::mutex mLock;
    std::string mPath;
    std::string mError;
    bool mWritable = false;
    Key mRoot;
};

}  // namespace Vorn::Plat
