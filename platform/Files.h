#pragma once
// Files and folders. Paths may come as the data writes them, with '\' or '/':
// every function here converts them ('\' becomes '/') and, where a name is not
// found, looks it up again ignoring case, component by component.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

struct stat;

namespace Vorn::Plat {

// '\' becomes '/'. Nothing else changes.
std::string ToNativePath(std::string_view path);

// The native form of an existing path: the exact name when it exists,
// otherwise the first match found ignoring case, component by component.
// When nothing matches, the native form of the path as given.
std::string ResolvePath(std::string_view path);

// fopen after conversion. Modes that read look the name up ignoring case;
// modes that write ("w", "a") resolve the folders ignoring case and keep the
// file name as given, except that a file already there under another case
// is the one written (replaced or appended to), never doubled. A name to
// read that is not a regular file (a FIFO, a device, a folder) is refused at
// once (null, errno EISDIR for a folder, else EINVAL), never waited on.
FILE* OpenFile(std::string_view path, const char* mode);
// open(2) of a native path (no case lookup) with access (O_RDONLY, O_RDWR)
// that takes only a regular file: a FIFO would hold the open until a writer
// came and a device or a folder is no data file, so the open does not wait and
// the check is made on what was opened. The descriptor (reads wait as usual)
// and its status in st; -1 and errno when it fails (the open's own, EISDIR for
// a folder, EINVAL for anything else that is no regular file).
int OpenRegularFile(const std::string& native, int access, struct stat& st);

bool FileExists(std::string_view path);    // a file or a folder
// Whether the name is there at all: also a link that leads nowhere or round
// in a loop, which FileExists does not see.
bool AnyEntryExists(std::string_view path);
bool IsFolder(std::string_view path);
// What the name is, in one look (ignoring case as the other calls do).
enum class PathKind { None, File, Folder };
PathKind GetPathKind(std::string_view path);
bool RemoveFile(std::string_view path);
bool RenameFile(std::string_view from, std::string_view to);  // replaces 'to'

// Replaces the file at a native path whole: the bytes go to a temporary file
// beside it (AtomicWriteTempPath), are flushed to disk and renamed over it,
// and the folder is flushed, so a crash leaves the old file or the new one,
// never a part. The folder must exist. Empty when it worked, else the reason;
// the temporary file never stays behind.
std::string WriteFileAtomically(const std::string& nativePath, std::string_view bytes);
// Whether WriteFileAtomically could create its temporary file for nativePath,
// tried by creating (as it would, never through a link) and removing it. Empty
// when it can, else the reason.
std::string CheckWritableAtomically(const std::string& nativePath);
// The temporary name for nativePath (the process id keeps two running
// programs from writing through the same one).
std::string AtomicWriteTempPath(const std::string& nativePath);
// Removes the temporary files of nativePath that writes of programs no
// longer running left behind (killed half-way); the number removed.
int RemoveStaleTempFiles(const std::string& nativePath);

// Last-write time in seconds since 1 January 1970; 0 when not found.
int64_t FileModifiedTime(std::string_view path);

// One mkdir; false when it fails (an existing folder included).
bool CreateFolder(std::string_view path);
// mkdir of every missing folder on the way; true when the folder exists at the end.
bool CreateFolders(std::string_view path);
// rmdir of an empty folder.
bool RemoveFolder(std::string_view path);
// Removes a folder and everything in it. Symbolic links are removed as
// links: what they point to is never entered nor removed. False when
// anything could not be removed (the walk goes on) or the folder is missing.
// A path that is itself a link is refused (false, nothing removed).
bool RemoveFolderTree(std::string_view path);

// The folder of the running program, ending with '/'.
std::string ProgramFolder();
// $XDG_DATA_HOME, else $HOME/.local/share; ending with '/'.
std::string UserDataFolder();
// $XDG_CONFIG_HOME, else $HOME/.config; ending with '/'.
std::string UserConfigFolder();
// $XDG_RUNTIME_DIR, else the temporary folder; ending with '/'.
std::string RuntimeFolder();
// Changes the working folder (after conversion); false on failure.
bool ChangeFolder(std::string_view path);

// One entry found by FindFiles.
struct FoundFile {
    std::string name;        // the name alone, without its folder
    bool isFolder = false;   // what a link points to is a folder
    bool isLink = false;     // a symbolic link: never recurse into it to delete
    uint64_t size = 0;
    int64_t modified = 0;    // seconds since 1 January 1970
};

// Find-first / find-next over one folder with a wildcard pattern in the last
// component ("data/*.xml", "levels\\level_??.xml"; '*' and '?', matched
// ignoring case; "*.*" matches every name, as "*" does). "." and ".." are
// listed as the platform lists them.
class FindFiles {
public:
    FindFiles();
    ~FindFiles();
    FindFiles(const FindFiles&) = delete;
    FindFiles& operator=(const FindFiles&) = delete;

    // Starts a search; false when the folder cannot be read or nothing matches.
    bool First(std::string_view pattern, FoundFile& out);
    // The next match; false at the end.
    bool Next(FoundFile& out);
    void Close();

private:
    struct State;
    std::unique_ptr<State> mState;
};

// A whole file mapped read-only into memory.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False when missing, unreadable or not a regular file (errno says
    // why, as OpenFile's does).
    bool Open(std::string_view path);
    void Close();
    bool IsOpen() const { return mOpen; }
    const uint8_t* Data() const { return mData; }   // null for an empty file
    uint64_t Size() const { return mSize; }

private:
    const uint8_t* mData = nullptr;
    uint64_t mSize = 0;
    bool mOpen = false;
};

}  // namespace Vorn::Plat
