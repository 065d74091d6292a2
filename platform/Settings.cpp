/*
 * Keeps a tree of keys and typed values in memory and mirrors it into one text file. Open reads
 * the whole file and Parse builds a fresh tree from it; a file that fails to parse is renamed
 * aside by KeepAside. Each change copies mRoot, edits the copy through MakeKey and FindValue, and
 * hands it to CommitLocked. CommitLocked serialises the copy and writes it atomically before
 * swapping it in, so memory and disk change together or not at all. mLock guards mPath, mError,
 * mWritable and mRoot; SplitPath runs before the lock because it only reads the caller's
 * arguments.
 */
#include "platform/Settings.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

namespace Vorn::Plat {

namespace {

// Matched against the first line only, after a trailing '\r' is stripped, and written back as the
// first line by Serialise.
constexpr std::string_view kSignature = "vorn-settings 1";
constexpr size_t kMaxKeyName = 255;       // one component of a key path
// Value names are quoted in the file, so only this length and the absence of NUL bytes are checked
// for them.
constexpr size_t kMaxValueName = 16383;

// A byte-by-byte copy passed through FoldAsciiCase, used as a set key in Parse so that two headers
// or two value names differing only in case count as duplicates.
std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = FoldAsciiCase(c);
    return out;
}

// Key names appear bare in section headers: printable text only.
bool ValidKeyName(std::string_view name) {
    // Components are limited to 1..255 bytes; an empty component is what a leading, trailing or
    // doubled '\' produces.
    if (name.empty() || name.size() > kMaxKeyName)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    for (size_t i = 0; i < name.size();) {
        unsigned char c = p[i];
        if (c < 0x80) {
            // '\' would split the component, and a control byte such as '\n' would break the
            // line-based section header.
            if (c < 0x20 || c == 0x7F || c == '\\')
                return false;
            ++i;
        } else {
            // A multi-byte character must be one whole valid UTF-8 sequence; a length of 0 means
            // invalid, and the name is rejected.
            size_t len = Utf8CharLength(name.substr(i));
            if (len == 0)
                return false;
            i += len;
        }
    }
    return true;
}

// Empty names are allowed; a NUL can only arrive through a \x00 escape or a caller's string_view.
bool ValidValueName(std::string_view name) {
    return name.size() <= kMaxValueName && name.find('\0') == std::string_view::npos;
}

// Splits at '\' and validates every component, so "A\B" gives {"A","B"} while "A\\B" fails on its
// empty middle part. The parts are views into path and stay valid only while path does.
bool SplitPath(std::string_view path, std::vector<std::string_view>& parts) {
    parts.clear();
    if (path.empty())
        return false;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('\\', start);
        std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!ValidKeyName(part))
            return false;
        parts.push_back(part);
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

using Key = Settings::Key;
using Value = Settings::Value;

// One template serves both const and non-const keys; a linear scan returning the first
// case-insensitive match.
template <class K>
K* FindChild(K& key, std::string_view name) {
    for (K& k : key.keys)
        if (EqualIgnoringAsciiCase(k.name, name))
            return &k;
    return nullptr;
}

// Returns null as soon as any component is missing; nothing is created.
const Key* FindKey(const Key& root, const std::vector<std::string_view>& parts) {
    const Key* k = &root;
    for (std::string_view part : parts) {
        k = FindChild(*k, part);
        if (!k)
            return nullptr;
    }
    return k;
}

// Creates each missing component with the caller's spelling and returns the deepest key. The
// reference points into the parents' vectors, so it is valid only until another key is added
// beside it or above it.
Key& MakeKey(Key& root, const std::vector<std::string_view>& parts) {
    Key* k = &root;
    for (std::string_view part : parts) {
        Key* child = FindChild(*k, part);
        if (!child) {
            // The child pointer is taken after push_back, so a reallocation of k->keys cannot
            // leave it dangling.
            k->keys.push_back(Key{std::string(part), {}, {}});
            child = &k->keys.back();
        }
        k = child;
    }
    return *k;
}

// The return type is a pointer to a const or a non-const Value, following key; decltype does not
// evaluate front(), so empty lists are fine.
template <class K>
auto FindValue(K& key, std::string_view name) -> decltype(&key.values.front()) {
    for (auto& v : key.values)
        if (EqualIgnoringAsciiCase(v.name, name))
            return &v;
    return nullptr;
}

// ---------------------------------------------------------------- writing

const char kHex[] = "0123456789abcdef";

// Valid multi-byte UTF-8 is copied raw, while stray high bytes and control bytes become \xHH: the
// byte 0x01 is written as "\x01", and a lone 0xFF becomes "\xff".
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = p[i];
        size_t len = c >= 0x80 ? Utf8CharLength(text.substr(i)) : 0;
        if (len) {
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // 0x7F and above also catch DEL and any high byte that Utf8CharLength refused.
            if (c < 0x20 || c >= 0x7F) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

// REG_DWORD reads exactly 4 bytes, which SetValue and ParseValueLine both guarantee. Every type
// other than REG_SZ and REG_DWORD is written as hex.
void AppendValue(std::string& out, const Value& v) {
    AppendQuoted(out, v.name);
    out += '=';
    if (v.type == REG_SZ) {
        AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size()));
    } else if (v.type == REG_DWORD) {
        // Little-endian: the bytes 55 00 00 00 give 0x55, written as "dword:00000055".
        uint32_t d = uint32_t(v.data[0]) | uint32_t(v.data[1]) << 8 | uint32_t(v.data[2]) << 16 |
                     uint32_t(v.data[3]) << 24;
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(d));
        out += buf;
    } else {
        out += "hex:";
        // The bytes {1,2,255} give "hex:01,02,ff"; no bytes give "hex:".
        for (size_t i = 0; i < v.data.size(); ++i) {
            if (i)
                out += ',';
            out += kHex[v.data[i] >> 4];
            out += kHex[v.data[i] & 15];
        }
    }
    out += '\n';
}

// Pre-order, so a parent's section always comes before its children's. A key with no values still
// gets a header, so empty keys survive a reload.
void AppendKey(std::string& out, const Key& key, const std::string& path) {
    out += "\n[" + path + "]\n";
    for (const Value& v : key.values)
        AppendValue(out, v);
    for (const Key& k : key.keys)
        AppendKey(out, k, path + '\\' + k.name);
}

// The root has no section of its own; only its children and their subtrees are written. The note
// is a ';' line, which Parse skips.
std::string Serialise(const Key& root) {
    std::string out(kSignature);
    out += "\n; Written by the program on every change; edit only while it is not running.\n";
    for (const Key& k : root.keys)
        AppendKey(out, k, k.name);
    return out;
}

// ---------------------------------------------------------------- parsing

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted, escaped text starting at line[pos] == '"'; pos ends after
// the closing quote. Empty error when it worked.
std::string ParseQuoted(std::string_view line, size_t& pos, std::string& out) {
    // out only holds the decoded text when the returned error is empty. Raw control bytes are
    // refused, so they can only arrive through escapes, and \x can yield any byte, NUL included.
    out.clear();
    if (pos >= line.size() || line[pos] != '"')
        return "expected '\"'";
    ++pos;
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    while (pos < line.size()) {
        unsigned char c = p[pos];
        if (c == '"') {
            ++pos;
            return {};
        }
        if (c == '\\') {
            // A '\' as the last character of the line has nothing to escape.
            if (pos + 1 >= line.size())
                return "unfinished escape";
            char e = line[pos + 1];
            pos += 2;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                // Both digits are bounds-checked first: "\x4" at the end of the line and "\x4g"
                // both fail.
                int hi = pos < line.size() ? HexDigit(line[pos]) : -1;
                int lo = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
                if (hi < 0 || lo < 0)
                    return "\\x needs two hex digits";
                out += static_cast<char>(hi * 16 + lo);
                pos += 2;
                break;
            }
            default:
                return std::string("unknown escape \\") + e;
            }
        } else if (c < 0x20 || c == 0x7F) {
            return "control character in a quoted text";
        } else if (c >= 0x80) {
            size_t len = Utf8CharLength(line.substr(pos));
            if (len == 0)
                return "invalid UTF-8 in a quoted text";
            out.append(line.substr(pos, len));
            pos += len;
        } else {
            out += static_cast<char>(c);
            ++pos;
        }
    }
    // The line ended before a closing quote; quoted texts never span lines.
    return "missing closing '\"'";
}

// Reads "name"= followed by exactly one of three forms, which must take up the rest of the line.
// For example, "Vol"=dword:00000055 gives type REG_DWORD and the bytes 55 00 00 00.
std::string ParseValueLine(std::string_view line, Value& v) {
    size_t pos = 0;
    std::string err = ParseQuoted(line, pos, v.name);
    if (!err.empty())
        return "value name: " + err;
    // A decoded name may carry a NUL from \x00, which ValidValueName refuses.
    if (!ValidValueName(v.name))
        return "invalid value name";
    if (pos >= line.size() || line[pos] != '=')
        return "expected '=' after the value name";
    ++pos;
    std::string_view rest = line.substr(pos);
    v.data.clear();
    if (!rest.empty() && rest[0] == '"') {
        std::string text;
        size_t p = 0;
        err = ParseQuoted(rest, p, text);
        if (!err.empty())
            return "text value: " + err;
        // Nothing may follow the closing quote, not even spaces or a ';'.
        if (p != rest.size())
            return "unexpected characters after the text value";
        v.type = REG_SZ;
        v.data.assign(text.begin(), text.end());
        return {};
    }
    if (rest.starts_with("dword:")) {
        // Exactly eight digits, with no "0x" prefix.
        std::string_view digits = rest.substr(6);
        if (digits.size() != 8)
            return "a dword needs exactly 8 hex digits";
        uint32_t d = 0;
        for (char c : digits) {
            int h = HexDigit(c);
            if (h < 0)
                return "a dword needs exactly 8 hex digits";
            // The text is read most significant digit first, then stored little-endian in the four
            // bytes below.
            d = d << 4 | static_cast<uint32_t>(h);
        }
        v.type = REG_DWORD;
        v.data = {uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), uint8_t(d >> 24)};
        return {};
    }
    if (rest.starts_with("hex:")) {
        std::string_view bytes = rest.substr(4);
        v.type = REG_BINARY;
        // Steps three characters per byte. For "01,02,ff", i takes 0, 3 and 6; an empty list runs
        // no iterations and gives an empty value.
        for (size_t i = 0; i < bytes.size(); i += 3) {
            int hi = HexDigit(bytes[i]);
            // A single trailing digit ("01,2") has no low digit and fails.
            int lo = i + 1 < bytes.size() ? HexDigit(bytes[i + 1]) : -1;
            if (hi < 0 || lo < 0)
                return "hex bytes are two hex digits each";
            v.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
            // "0102" fails because bytes[2] is not ','; "01," fails because its comma is the last
            // character.
            if (i + 2 < bytes.size() && (bytes[i + 2] != ',' || i + 3 == bytes.size()))
                return "hex bytes are separated by single commas";
        }
        return {};
    }
    return "expected a quoted text, dword: or hex:";
}

// Empty error when the whole text parsed; line gets the failing line.
// signedFile is set when the first line was the signature; without it the first
// line is read as any other (a file written by hand).
std::string Parse(std::string_view text, Key& root, size_t& lineNo, bool& signedFile) {
    // root is reset before anything else, so on failure it holds whatever was built up to the bad
    // line; Open parses into a local copy for that reason.
    root = Key{};
    lineNo = 0;
    signedFile = false;
    std::set<std::string> sections;
    std::set<std::string> names;  // of the current section, folded
    Key* current = nullptr;
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNo;
        // Accepts files with CRLF line endings.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (lineNo == 1 && line == kSignature) {
            signedFile = true;
            continue;
        }
        // Only column 0 counts: " ;x" and " [A]" reach the final error, while lines of only spaces
        // and tabs are skipped.
        if (line.find_first_not_of(" \t") == std::string_view::npos || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Blank lines were skipped above, so back() is safe here; a size below 3 refuses "[]".
            if (line.back() != ']' || line.size() < 3)
                return "a section header is '[' key path ']'";
            std::string_view path = line.substr(1, line.size() - 2);
            if (!SplitPath(path, parts))
                return "invalid key path";
            // Each folded full path may head only one section. A parent that MakeKey created
            // implicitly for a child's header may still get its own header later.
            if (!sections.insert(Folded(path)).second)
                return "the section appears twice";
            // current stays valid because, until the next header, only current->values grows.
            current = &MakeKey(root, parts);
            names.clear();
            // Seeds the duplicate check with any values the key already holds.
            for (const Value& v : current->values)
                names.insert(Folded(v.name));
            continue;
        }
        if (line[0] == '"') {
            if (!current)
                return "a value before the first section";
            Value v;
            std::string err = ParseValueLine(line, v);
            if (!err.empty())
                return err;
            if (!names.insert(Folded(v.name)).second)
                return "the value appears twice in its section";
            current->values.push_back(std::move(v));
            continue;
        }
        return "expected a section, a value, a comment or a blank line";
    }
    return {};
}

// ---------------------------------------------------------------- files

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// "/a/b/settings.ini" gives "/a/b", "settings.ini" gives ".", and "/x" gives "/".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p with the names exactly as given.
bool MakeFolders(const std::string& folder) {
    // Creates each prefix ending at a '/' and then the whole folder: for "/a/b" it tries "/a" and
    // then "/a/b". Starting at 1 skips the bare "/".
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos < folder.size() && folder[pos] != '/')
            continue;
        std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also what a plain file with that name produces, so the final stat confirms that
    // the folder is a directory.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// The folder is made with its names exactly as given, then the file is
// replaced whole. Empty when it worked.
std::string WriteAtomically(const std::string& path, const std::string& bytes) {
    std::string folder = FolderOf(path);
    if (!MakeFolders(folder))
        return "cannot create " + folder + ": " + ErrnoText(errno);
    // CommitLocked reads an empty result from this call as success.
    return WriteFileAtomically(path, bytes);
}

// Moves a file that could not be parsed out of the way, never over another.
// The new name, or empty (with errno) when it could not be moved.
std::string KeepAside(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = path + ".bad-" + stamp;
    for (int n = 1; n <= 100; ++n) {
        std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        // link + unlink never replaces an existing file.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        // The name is taken; try the next suffix.
        if (errno == EEXIST)
            continue;
        // Folders without hard links: check, then rename.
        struct stat st;
        // Any existing entry, a dangling symlink included, counts as taken, because rename would
        // replace it.
        if (::lstat(target.c_str(), &st) == 0)
            continue;
        if (::rename(path.c_str(), target.c_str()) == 0)
            return target;
        return {};
    }
    // All 100 names were taken; the caller's message reports EEXIST.
    errno = EEXIST;
    return {};
}

}  // namespace

Settings::Settings(std::string filePath) {
    // The result is dropped; callers read Error() for the reason.
    Open(std::move(filePath));
}

std::string Settings::DefaultPath(std::string_view company, std::string_view product) {
    // Each name is checked on its own; the three-character view makes NUL one of the refused
    // characters.
    for (std::string_view name : {company, product}) {
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
            return {};
    }
    return UserConfigFolder() + std::string(company) + '/' + std::string(product) + "/settings.ini";
}

bool Settings::Open(std::string filePath) {
    // The lock is held for the whole load, so every other call waits until the store is ready.
    std::lock_guard<std::mutex> lock(mLock);
    mPath = std::move(filePath);
    mError.clear();
    // The state is reset first, so each early return below leaves an empty store that cannot be
    // written.
    mRoot = Key{};
    mWritable = false;
    if (mPath.empty()) {
        mError = "no settings file given";
        return false;
    }
    // Writes killed half-way in earlier runs left their temporary files.
    RemoveStaleTempFiles(mPath);

    // A fifo in its place must not hang the program.
    struct stat st;
    const int fd = OpenRegularFile(mPath, O_RDONLY, st);
    if (fd < 0) {
        // A missing file is not an error: the store starts empty, and the first commit creates the
        // file.
        if (errno == ENOENT) {
            mWritable = true;
            return true;
        }
        mError = "cannot read " + mPath + ": " + ErrnoText(errno) + "; settings are not saved";
        return false;
    }
    std::string text;
    int readErr = 0;
    bool ok = true;
    char buf[16384];
    // EINTR is retried; 0 is end of file. errno is saved before close can change it.
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            readErr = errno;
            ok = false;
        }
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok) {
        // Falls back to EIO when read failed but left errno at 0.
        mError = "cannot read " + mPath + ": " + ErrnoText(readErr ? readErr : EIO) +
                 "; settings are not saved";
        return false;
    }
    // An empty file is read like a missing one, with no note about the signature.
    if (text.empty()) {
        mWritable = true;
        return true;
    }

    Key loaded;
    size_t lineNo = 0;
    bool signedFile = false;
    std::string err = Parse(text, loaded, lineNo, signedFile);
    const std::string missing = "its first line \"" + std::string(kSignature) + "\" is missing";
    if (err.empty()) {
        // A file written by hand is taken when everything in it reads; the
        // next write puts the first line in.
        if (!signedFile)
            mError = mPath + ": " + missing + "; the rest was read as settings";
        mRoot = std::move(loaded);
        mWritable = true;
        return true;
    }
    mError = "cannot parse " + mPath + " line " + std::to_string(lineNo) + ": " + err;
    if (!signedFile)
        mError += " (and " + missing + ")";
    // KeepAside's errno is read straight after the call, before anything else can change it.
    std::string aside = KeepAside(mPath);
    if (aside.empty()) {
        mError += "; could not move it aside (" + ErrnoText(errno) + "), settings are not saved";
        return false;
    }
    mError += "; kept as " + aside + ", starting with empty settings";
    // The store can be written again (the next write creates a fresh file), yet false tells the
    // caller that the old settings were lost.
    mWritable = true;
    return false;
}

std::string Settings::Path() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mPath;
}

std::string Settings::Error() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mError;
}

std::string Settings::TempPath() const {
    std::lock_guard<std::mutex> lock(mLock);
    return AtomicWriteTempPath(mPath);
}

// mWritable is false both when Open failed to read the file and when Open was never called. On a
// failed write mRoot keeps the last tree that reached disk.
bool Settings::CommitLocked(Key&& changed) {
    if (!mWritable) {
        if (mError.empty())
            mError = "settings are not open";
        return false;
    }
    std::string err = WriteAtomically(mPath, Serialise(changed));
    if (!err.empty()) {
        mError = err;
        return false;
    }
    mRoot = std::move(changed);
    return true;
}

// An invalid path answers false, the same as a missing key.
bool Settings::OpenKey(std::string_view path) const {
    std::vector<std::string_view> parts;
    if (!SplitPath(path, parts))
        return false;
    std::lock_guard<std::mutex> lock(mLock);
    return FindKey(mRoot, parts) != nullptr;
}

bool Settings::CreateKey(std::string_view path) {
    std::vector<std::string_view> parts;
    if (!SplitPath(path, parts))
        return false;
    std::lock_guard<std::mutex> lock(mLock);
    // A key that already exists returns true without any write, even when the store is read-only.
    if (FindKey(mRoot, parts))
        return true;
    // Every change copies the whole tree, so a failed commit leaves mRoot untouched.
    Key changed = mRoot;
    MakeKey(changed, parts);
    return CommitLocked(std::move(changed));
}

bool Settings::SetValue(std::string_view path, std::string_view name, RegType type, const void* data,
                        size_t size) {
    std::vector<std::string_view> parts;
    if (!SplitPath(path, parts) || !ValidValueName(name))
        return false;
    // Only the three types the file format can hold are accepted.
    if (type != REG_SZ && type != REG_BINARY && type != REG_DWORD)
        return false;
    // A size of 0 with null data is allowed and stores an empty value.
    if ((type == REG_DWORD && size != 4) || (size && !data))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> newData(bytes, bytes + size);

    std::lock_guard<std::mutex> lock(mLock);
    if (const Key* k = FindKey(mRoot, parts)) {
        const Value* v = FindValue(*k, name);
        // Returns mWritable, so a read-only store reports failure even when nothing would change.
        if (v && v->type == type && v->data == newData)
            return mWritable;  // unchanged: nothing to write
    }
    Key changed = mRoot;
    Key& key = MakeKey(changed, parts);
    // An existing value keeps its original spelling and gets the new type and data.
    if (Value* v = FindValue(key, name)) {
        v->type = type;
        v->data = std::move(newData);
    } else {
        key.values.push_back(Value{std::string(name), type, std::move(newData)});
    }
    return CommitLocked(std::move(changed));
}

bool Settings::QueryValue(std::string_view path, std::string_view name, RegType& type,
                          std::vector<uint8_t>& data) const {
    std::vector<std::string_view> parts;
    if (!SplitPath(path, parts))
        return false;
    std::lock_guard<std::mutex> lock(mLock);
    // type and data are left untouched when the value is not found.
    const Key* k = FindKey(mRoot, parts);
    const Value* v = k ? FindValue(*k, name) : nullptr;
    if (!v)
        return false;
    type = v->type;
    data = v->data;
    return true;
}

bool Settings::DeleteValue(std::string_view path, std::string_view name) {
    std::vector<std::string_view> parts;
    if (!SplitPath(path, parts))
        return false;
    std::lock_guard<std::mutex> lock(mLock);
    // Checking mRoot first avoids copying the tree and writing the file when there is nothing to
    // delete.
    const Key* k = FindKey(mRoot, parts);
    if (!k || !FindValue(*k, name))
        return false;
    Key changed = mRoot;
    Key& key = MakeKey(changed, parts);
    // FindValue cannot return null here because changed is a copy of mRoot; the pointer difference
    // gives the index. The key remains even when its last value goes.
    key.values.erase(key.values.begin() + (FindValue(key, name) - key.values.data()));
    return CommitLocked(std::move(changed));
}

}  // namespace Vorn::Plat
