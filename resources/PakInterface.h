#pragma once
// Read-only archive file system. Files opened for reading are looked up in
// the added pak archives first and read straight out of the mapped archive;
// every other name (and every other mode) goes to the disk through C stdio.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

// Archive layout: 32-bit magic, 32-bit version, directory records, then the
// data of every file back to back in directory order. All numbers little-endian.
constexpr uint32_t PakMagic = 0xBAC04AC0;
constexpr uint32_t PakVersion = 0;
// Every byte of an archive is stored XORed with this value. It only keeps the
// files from being read with a plain viewer; it is no protection at all.
constexpr uint8_t PakScrambleByte = 0xF7;
// A directory record whose flags byte has this bit ends the directory.
constexpr uint8_t PakEndOfDirectory = 0x80;
// Directory attribute of a search result.
constexpr uint32_t PakAttributeFolder = 0x10;

// One added archive: the whole file, mapped read-only. Entries and open
// handles share it, so the view lives as long as anything reads from it.
struct PakArchive {
    Vorn::Plat::MappedFile file;
};

// One file inside an archive.
struct PakEntry {
    std::shared_ptr<const PakArchive> archive;
    std::string name;     // as stored in the directory
    uint64_t time = 0;    // 100 ns intervals since 1 January 1601
    int start = 0;        // offset of the data from the start of the archive file
    int size = 0;
};

// One open file: an archived entry, or a C FILE for a disk file.
struct PakFileHandle {
    std::optional<PakEntry> entry;   // none for a disk file
    int position = 0;                // archived files only
    FILE* file = nullptr;            // disk files only
};

// What a search reports for each match.
struct PakFindData {
    uint32_t attributes = 0;
    uint64_t creationTime = 0;     // 100 ns intervals since 1 January 1601
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint32_t sizeHigh = 0;
    uint32_t sizeLow = 0;
    std::string fileName;          // without its folder
};

// One running search: archive entries first, then the disk.
struct PakFindState {
    enum class Phase { Archive, Disk, Ended };
    Vorn::Plat::FindFiles disk;
    Phase phase = Phase::Archive;
    std::string lastMatch;      // key of the last archive match
    std::string pattern;        // normalised
};

// The fourteen stdio-like operations, in their fixed order.
class PakInterfaceBase {
public:
    virtual PakFileHandle* OpenWide(const std::u16string& name, const std::u16string& mode) = 0;
    virtual PakFileHandle* Open(std::string_view name, std::string_view mode) = 0;
    virtual int Close(PakFileHandle* handle) = 0;
    virtual int Seek(PakFileHandle* handle, int offset, int origin) = 0;
    virtual int Tell(PakFileHandle* handle) = 0;
    virtual size_t Read(void* buffer, size_t size, size_t count, PakFileHandle* handle) = 0;
    virtual int GetChar(PakFileHandle* handle) = 0;
    virtual int UngetChar(int c, PakFileHandle* handle) = 0;
    virtual char16_t* GetLineWide(char16_t* buffer, int length, PakFileHandle* handle) = 0;
    virtual char* GetLine(char* buffer, int length, PakFileHandle* handle) = 0;
    virtual int AtEnd(PakFileHandle* handle) = 0;
    virtual PakFindState* FindFirst(std::string_view pattern, PakFindData* data) = 0;
    virtual bool FindNext(PakFindState* state, PakFindData* data) = 0;
    virtual int FindClose(PakFindState* state) = 0;

protected:
    ~PakInterfaceBase() = default;
};

class PakInterface final : public PakInterfaceBase {
public:
    // Registers itself as the process's instance unless one is registered.
    PakInterface();
    // Unregisters itself when it is the registered instance.
    ~PakInterface();
    PakInterface(const PakInterface&) = delete;
    PakInterface& operator=(const PakInterface&) = delete;

    // Maps the archive and enters its files. False, with nothing added, when
    // the file is missing, not an archive, or its directory does not fit it;
    // why (when given) then says which.
    bool AddPakFile(std::string_view name, std::string* why = nullptr);

    PakFileHandle* OpenWide(const std::u16string& name, const std::u16string& mode) override;
    PakFileHandle* Open(std::string_view name, std::string_view mode) override;
    int Close(PakFileHandle* handle) override;
    int Seek(PakFileHandle* handle, int offset, int origin) override;
    int Tell(PakFileHandle* handle) override;
    size_t Read(void* buffer, size_t size, size_t count, PakFileHandle* handle) override;
    int GetChar(PakFileHandle* handle) override;
    int UngetChar(int c, PakFileHandle* handle) override;
    char16_t* GetLineWide(char16_t* buffer, int length, PakFileHandle* handle) override;
    char* GetLine(char* buffer, int length, PakFileHandle* handle) override;
    int AtEnd(PakFileHandle* handle) override;
    // Null when nothing matched.
    PakFindState* FindFirst(std::string_view pattern, PakFindData* data) override;
    bool FindNext(PakFindState* state, PakFindData* data) override;
    int FindClose(PakFindState* state) override;

    // The entry map, keyed by the upper-cased stored name.
    const std::map<std::string, PakEntry>& Entries() const { return mEntries; }

private:
    bool MatchPakEntries(PakFindState* state, PakFindData* data);

    std::vector<std::shared_ptr<const PakArchive>> mArchives;
    std::map<std::string, PakEntry> mEntries;
};

// The registered instance, or null.
PakInterface* FindSharedPak();

// Seconds since 1 January 1970 as a stored file time (0 before 1970).
uint64_t PakTimeFromUnix(int64_t seconds);

// The key form of a requested name: a leading working folder dropped,
// separator runs made one '\', ".." components resolved, a to z upper-cased.
std::string NormalizePakPath(std::string_view name);

// The stdio-like operations on a handle, without an instance. Archived
// handles read from their entry; disk handles call C stdio.
namespace PakHandleOps {
PakFileHandle* OpenDisk(std::string_view name, std::string_view mode);
int Close(PakFileHandle* handle);
int Seek(PakFileHandle* handle, int offset, int origin);
int Tell(PakFileHandle* handle);
size_t Read(void* buffer, size_t size, size_t count, PakFileHandle* handle);
int GetChar(PakFileHandle* handle);
int UngetChar(int c, PakFileHandle* handle);
char* GetLine(char* buffer, int length, PakFileHandle* handle);
int AtEnd(PakFileHandle* handle);
}  // namespace PakHandleOps
