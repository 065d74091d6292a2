#pragma once
// Writes pak archives in the layout PakInterface reads: magic, version,
// directory records, end record, then the files' data back to back; every
// byte XORed with PakScrambleByte.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "resources/PakInterface.h"

struct PakWriterFile {
    std::string name;    // stored as given
    std::string data;
    uint64_t time = 0;   // 100 ns intervals since 1 January 1601
};

// The archive bytes for these files, exactly as given: nothing is checked,
// so broken archives can be made on purpose. Names longer than 255 bytes are
// cut and sizes are stored as their low 32 bits.
std::string PakArchiveBytes(const std::vector<PakWriterFile>& files);

// XORs every byte with PakScrambleByte (its own inverse).
void PakScramble(std::string& bytes);

// The stored form of a name: separators become single '\'. Empty when the
// reader could never find it: an empty name, one longer than 255 bytes, an
// empty, "." or ".." component, or a leading or trailing separator.
std::string PakStoredName(std::string_view name);

// Collects files and writes a valid archive.
class PakWriter {
public:
    // False, with nothing added and Error() set, when the name has no stored
    // form, another file has the same name ignoring case, or the archive
    // would grow past what the reader takes (2 GiB - 1).
    bool Add(std::string_view name, std::string data, uint64_t time = 0);
    size_t Count() const { return mFiles.size(); }
    const std::vector<PakWriterFile>& Files() const { return mFiles; }
    std::string Bytes() const { return PakArchiveBytes(mFiles); }
    // Writes to a temporary file beside the path and renames it into place.
    bool WriteTo(const std::string& path);
    const std::string& Error() const { return mError; }

private:
    std::vector<PakWriterFile> mFiles;
    std::vector<std::string> mKeys;   // sorted upper-cased names
    uint64_t mSize = 9;               // header and end record
    std::string mError;
};
