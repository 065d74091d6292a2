#include "platform/Files.h"

#include "platform/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Vorn::Plat {

namespace {

bool NameExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The names in folders read for case-insensitive lookups. A loader asks for
// many names that are not there (the extensions an image file may have, the
// alpha masks it may have) in the same folders, and each would read the
// whole folder again. A listing is used again while the folder is the same
// one with the same last-change time; a folder changed in the last seconds
// is not kept, since a change within the same clock tick keeps that time.
struct FolderListing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    std::vector<std::string> names;
};
constexpr size_t kMaxListings = 64;
constexpr time_t kSettledSeconds = 2;
std::mutex gListingsLock;
std::map<std::string, FolderListing> gListings;

bool SameFolder(const FolderListing& listing, const struct stat& st) {
    return listing.device == st.st_dev && listing.inode == st.st_ino &&
           listing.changed.tv_sec == st.st_mtim.tv_sec && listing.changed.tv_nsec == st.st_mtim.tv_nsec;
}

// The entry of `folder` whose name equals `name` ignoring case. Several may
// match on a case-sensitive file system: the smallest one wins, so the answer
// does not depend on the order the file system lists them in.
bool FindNoCase(const std::string& folder, std::string_view name, std::string& found) {
    const std::string path = folder.empty() ? "." : folder;
    auto pick = [&](const std::vector<std::string>& names) {
        bool any = false;
        for (const std::string& entry : names) {
            if (EqualIgnoringAsciiCase(entry, name) && (!any || entry < found)) {
                found.assign(entry);
                any = true;
            }
        }
        return any;
    };
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    {
        std::lock_guard<std::mutex> hold(gListingsLock);
        auto kept = gListings.find(path);
        if (kept != gListings.end() && SameFolder(kept->second, st))
            return pick(kept->second.names);
    }
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    FolderListing listing{st.st_dev, st.st_ino, st.st_mtim, {}};
    while (dirent* e = readdir(dir))
        listing.names.emplace_back(e->d_name);
    closedir(dir);
    const bool any = pick(listing.names);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (st.st_mtim.tv_sec + kSettledSeconds < now.tv_sec) {
        std::lock_guard<std::mutex> hold(gListingsLock);
        if (gListings.size() >= kMaxListings)
            gListings.clear();
        gListings[path] = std::move(listing);
    }
    return any;
}

enum class Missing {
    Fail,          // every component must exist
    KeepLast,      // the last component may be missing: it is kept as given
    CreateFolders  // missing components are made as folders
};

// Walks the native path one component at a time: the exact name when it
// exists, else the one matching ignoring case. Only called once the whole
// path was not found as given, so the common case never scans a folder.
bool Walk(const std::string& native, Missing missing, std::string& out) {
    out.clear();
    size_t pos = 0;
    while (pos <= native.size()) {
        size_t slash = native.find('/', pos);
        bool last = slash == std::string::npos;
        std::string_view comp(native.data() + pos, (last ? native.size() : slash) - pos);
        if (!comp.empty()) {
            size_t base = out.size();
            out.append(comp);
            if (!NameExists(out)) {
                std::string found;
                std::string folder = out.substr(0, base);
                if (FindNoCase(folder, comp, found)) {
                    out.replace(base, std::string::npos, found);
                } else if (missing == Missing::CreateFolders) {
                    if (mkdir(out.c_str(), 0777) != 0 && errno != EEXIST)
                        return false;
                } else if (!(last && missing == Missing::KeepLast)) {
                    return false;
                }
            }
        }
        if (last)
            break;
        out.push_back('/');
        pos = slash + 1;
    }
    return true;
}

// The path to hand to the system: as given when that name exists (one
// lstat), otherwise resolved ignoring case; as given when that fails too.
std::string Lookup(std::string_view path, Missing missing = Missing::Fail) {
    std::string native = ToNativePath(path);
    if (native.empty() || NameExists(native))
        return native;
    std::string resolved;
    return Walk(native, missing, resolved) ? resolved : native;
}

// stat of the path as given, or of its case-insensitive match.
bool StatPath(std::string_view path, struct stat& st) {
    std::string native = ToNativePath(path);
    if (native.empty())
        return false;
    if (stat(native.c_str(), &st) == 0)
        return true;
    std::string resolved;
    return Walk(native, Missing::Fail, resolved) && stat(resolved.c_str(), &st) == 0;
}

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

// An XDG variable counts only when set to an absolute path.
const char* AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return (v && v[0] == '/') ? v : nullptr;
}

std::string TempFolder() {
    const char* tmp = AbsoluteEnv("TMPDIR");
    return WithSlash(tmp ? tmp : "/tmp");
}

std::string HomeFolder() {
    if (const char* home = AbsoluteEnv("HOME"))
        return home;
    std::vector<char> buf(16384);
    passwd pw;
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/')
        return result->pw_dir;
    return {};
}

std::string XdgFolder(const char* variable, const char* underHome) {
    if (const char* v = AbsoluteEnv(variable))
        return WithSlash(v);
    std::string home = HomeFolder();
    if (home.empty())
        return TempFolder();
    return WithSlash(WithSlash(home) + underHome);
}

// Wildcard match ignoring ASCII case: '*' is any run of characters, '?' one
// character (one UTF-8 sequence, not one byte).
bool MatchWild(std::string_view pat, std::string_view name) {
    auto skipChar = [](std::string_view s, size_t i) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        return i;
    };
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && pat[p] == '*') {
            starP = ++p;
            starN = n;
        } else if (p < pat.size() && pat[p] == '?') {
            ++p;
            n = skipChar(name, n);
        } else if (p < pat.size() && FoldAsciiCase(pat[p]) == FoldAsciiCase(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP;
            n = starN = skipChar(name, starN);
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*')
        ++p;
    return p == pat.size();
}

// A pattern ending in ".*" also takes names without an extension, so "*.*"
// lists everything and "level.*" finds "level".
bool MatchPattern(std::string_view pat, std::string_view name) {
    if (MatchWild(pat, name))
        return true;
    return pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" &&
           MatchWild(pat.substr(0, pat.size() - 2), name);
}

// Removes everything inside the open folder `fd` (which it closes).
bool RemoveContents(int fd) {
    int listFd = dup(fd);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            close(listFd);
        close(fd);
        return false;
    }
    // Names first, then removal: no reliance on how readdir behaves while
    // the folder changes under it.
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            isDir = fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.emplace_back(e->d_name, isDir);
    }
    closedir(dir);

    bool ok = true;
    for (auto& [name, isDir] : entries) {
        if (isDir) {
            int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                ok = RemoveContents(sub) && ok;
                if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                    ok = false;
                continue;
            }
            // Replaced by a link or a file since it was listed: unlink it as such.
            if (errno != ELOOP && errno != ENOTDIR) {
                ok = false;
                continue;
            }
        }
        if (unlinkat(fd, name.c_str(), 0) != 0)
            ok = false;
    }
    close(fd);
    return ok;
}

FILE* OpenForReading(const std::string& native, const char* mode) {
    struct stat st;
    const int fd = OpenRegularFile(native, std::strchr(mode, '+') != nullptr ? O_RDWR : O_RDONLY, st);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f) {
        const int why = errno;
        close(fd);
        errno = why;
    }
    return f;
}

}  // namespace

int OpenRegularFile(const std::string& native, int access, struct stat& st) {
    const int fd = open(native.c_str(), access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    st = {};
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int why = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = why;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string ToNativePath(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string ResolvePath(std::string_view path) {
    return Lookup(path);
}

FILE* OpenFile(std::string_view path, const char* mode) {
    if (!mode)
        return nullptr;
    // A file written under another case replaces the existing one, as it
    // would on a case-insensitive system, instead of leaving two copies
    // that later lookups would pick between.
    bool writes = mode[0] == 'w' || mode[0] == 'a';
    std::string native = Lookup(path, writes ? Missing::KeepLast : Missing::Fail);
    if (native.empty())
        return nullptr;
    if (writes)
        return std::fopen(native.c_str(), mode);
    return OpenForReading(native, mode);
}

bool FileExists(std::string_view path) {
    struct stat st;
    return StatPath(path, st);
}

bool AnyEntryExists(std::string_view path) {
    const std::string native = Lookup(path);
    return !native.empty() && NameExists(native);
}

bool IsFolder(std::string_view path) {
    return GetPathKind(path) == PathKind::Folder;
}

PathKind GetPathKind(std::string_view path) {
    struct stat st;
    if (!StatPath(path, st))
        return PathKind::None;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::File;
}

bool RemoveFile(std::string_view path) {
    std::string native = Lookup(path);
    return !native.empty() && unlink(native.c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to) {
    std::string src = Lookup(from);
    std::string dst = Lookup(to, Missing::KeepLast);
    if (src.empty() || dst.empty())
        return false;
    // Renaming to another case of the same name: the match found for 'to'
    // is the source itself, so take the new name as given.
    if (dst == src) {
        std::string given = ToNativePath(to);
        size_t cut = dst.rfind('/');
        size_t givenCut = given.rfind('/');
        dst = dst.substr(0, cut == std::string::npos ? 0 : cut + 1) +
              given.substr(givenCut == std::string::npos ? 0 : givenCut + 1);
    }
    return std::rename(src.c_str(), dst.c_str()) == 0;
}

int64_t FileModifiedTime(std::string_view path) {
    struct stat st;
    return StatPath(path, st) ? static_cast<int64_t>(st.st_mtime) : 0;
}

bool CreateFolder(std::string_view path) {
    std::string native = Lookup(path, Missing::KeepLast);
    return !native.empty() && mkdir(native.c_str(), 0777) == 0;
}

bool CreateFolders(std::string_view path) {
    std::string native = ToNativePath(path);
    if (native.empty())
        return false;
    struct stat st;
    if (stat(native.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::string made;
    return Walk(native, Missing::CreateFolders, made) && stat(made.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool RemoveFolder(std::string_view path) {
    std::string native = Lookup(path);
    return !native.empty() && rmdir(native.c_str()) == 0;
}

bool RemoveFolderTree(std::string_view path) {
    std::string native = Lookup(path);
    // "a/b/" would make O_NOFOLLOW follow a link named b: drop the slashes.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (native.empty())
        return false;
    // A link given as the folder is refused here (ELOOP): never entered.
    int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = RemoveContents(fd);
    if (rmdir(native.c_str()) != 0)
        ok = false;
    return ok;
}

std::string ProgramFolder() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return "./";
        if (static_cast<size_t>(n) < buf.size()) {
            std::string exe(buf.data(), static_cast<size_t>(n));
            size_t cut = exe.rfind('/');
            return cut == std::string::npos ? "./" : exe.substr(0, cut + 1);
        }
        buf.resize(buf.size() * 2);
    }
}

std::string UserDataFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string UserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string RuntimeFolder() {
    if (const char* v = AbsoluteEnv("XDG_RUNTIME_DIR"))
        return WithSlash(v);
    return TempFolder();
}

bool ChangeFolder(std::string_view path) {
    std::string native = Lookup(path);
    return !native.empty() && chdir(native.c_str()) == 0;
}

// ---------------------------------------------------------------- FindFiles

struct FindFiles::State {
    DIR* dir = nullptr;
    std::string pattern;
    ~State() {
        if (dir)
            closedir(dir);
    }
};

FindFiles::FindFiles() = default;
FindFiles::~FindFiles() = default;

void FindFiles::Close() {
    mState.reset();
}

bool FindFiles::First(std::string_view pattern, FoundFile& out) {
    Close();
    std::string native = ToNativePath(pattern);
    size_t cut = native.rfind('/');
    std::string folder = cut == std::string::npos ? "." : native.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? native : native.substr(cut + 1);
    if (name.empty())
        return false;
    auto state = std::make_unique<State>();
    state->dir = opendir(Lookup(folder).c_str());
    if (!state->dir)
        return false;
    state->pattern = std::move(name);
    mState = std::move(state);
    return Next(out);
}

bool FindFiles::Next(FoundFile& out) {
    if (!mState)
        return false;
    while (dirent* e = readdir(mState->dir)) {
        if (!MatchPattern(mState->pattern, e->d_name))
            continue;
        struct stat st;
        int fd = dirfd(mState->dir);
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;   // gone since it was listed
        // What a link points to describes it; a dangling link describes itself.
        out.isLink = S_ISLNK(st.st_mode);
        if (out.isLink)
            fstatat(fd, e->d_name, &st, 0);
        out.name = e->d_name;
        out.isFolder = S_ISDIR(st.st_mode);
        out.size = out.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
        out.modified = static_cast<int64_t>(st.st_mtime);
        return true;
    }
    Close();
    return false;
}

// --------------------------------------------------------------- MappedFile

MappedFile::~MappedFile() {
    Close();
}

void MappedFile::Close() {
    if (mData)
        munmap(const_cast<uint8_t*>(mData), static_cast<size_t>(mSize));
    mData = nullptr;
    mSize = 0;
    mOpen = false;
}

bool MappedFile::Open(std::string_view path) {
    Close();
    std::string native = Lookup(path);
    if (native.empty()) {
        errno = ENOENT;   // no name: the caller's errno would be stale
        return false;
    }
    struct stat st;
    const int fd = OpenRegularFile(native, O_RDONLY, st);
    if (fd < 0)
        return false;
    if (st.st_size > 0) {
        void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            close(fd);
            return false;
        }
        mData = static_cast<const uint8_t*>(p);
        mSize = static_cast<uint64_t>(st.st_size);
    }
    close(fd);   // the mapping keeps the file
    mOpen = true;
    return true;
}

// ----------------------------------------------------------- atomic write

std::string AtomicWriteTempPath(const std::string& nativePath)
{
    return nativePath + ".tmp." + std::to_string(::getpid());
}

namespace {

// A decimal process id and nothing else.
bool ParseProcessId(std::string_view text, long& pid)
{
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    pid = std::strtol(std::string(text).c_str(), nullptr, 10);
    return pid > 0;
}

}  // namespace

int RemoveStaleTempFiles(const std::string& nativePath)
{
    const size_t slash = nativePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : nativePath.substr(0, slash);
    const std::string prefix = (slash == std::string::npos ? nativePath : nativePath.substr(slash + 1)) + ".tmp.";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    int removed = 0;
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        long pid = 0;
        if (!name.starts_with(prefix) || !ParseProcessId(name.substr(prefix.size()), pid) || pid == self)
            continue;
        // A program that is still running may be writing through its file.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (::unlink((folder + "/" + std::string(name)).c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::string WriteFileAtomically(const std::string& nativePath, std::string_view bytes)
{
    auto reason = [](const std::string& what, const std::string& path, int err) {
        return what + " " + path + ": " + std::strerror(err);
    };
    const std::string tmp = AtomicWriteTempPath(nativePath);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return reason("cannot create", tmp, errno);
    std::string err;
    size_t done = 0;
    while (err.empty() && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            err = reason("cannot write", tmp, errno);
        else if (n > 0)
            done += static_cast<size_t>(n);
    }
    if (err.empty() && ::fsync(fd) != 0)
        err = reason("cannot flush", tmp, errno);
    if (::close(fd) != 0 && err.empty())
        err = reason("cannot close", tmp, errno);
    if (err.empty() && ::rename(tmp.c_str(), nativePath.c_str()) != 0)
        err = reason("cannot replace", nativePath, errno);
    if (!err.empty()) {
        ::unlink(tmp.c_str());
        return err;
    }
    // The rename itself must survive a crash too.
    const size_t slash = nativePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : nativePath.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // A write killed half-way left its temporary file behind; it goes now.
    RemoveStaleTempFiles(nativePath);
    return {};
}

std::string CheckWritableAtomically(const std::string& nativePath)
{
    const std::string tmp = AtomicWriteTempPath(nativePath);
    // O_EXCL: only a file made here is removed again.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return "cannot create " + tmp + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return {};
}

}  // namespace Vorn::Plat
