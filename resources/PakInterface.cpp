/*
 * Serves stdio-like file access from mapped pak archives, with disk files as the fallback.
 * AddPakFile checks an archive's directory and enters each of its files, plus the archive itself,
 * into a map keyed by upper-cased names. Open looks read-mode names up there and otherwise hands
 * the call to PakHandleOps::OpenDisk. A handle holds either a copy of an entry (whose shared
 * archive keeps the mapping alive) with its own position, or a C FILE, and each PakHandleOps
 * function branches on which. Searches walk the entry map in key order from just after the last
 * match, then switch to a disk search.
 */
#include "resources/PakInterface.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// The process's one instance. Set by the first constructor, cleared by its
// destructor; every reader finds it here.
std::atomic<PakInterface*> gRegisteredPak{nullptr};

// Only a to z change, so bytes of other encodings pass through untouched and the result does not
// depend on the C locale the way toupper can.
char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperKey(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        c = UpperAscii(c);
    return key;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Only plain read modes count, in any case ("Rb" included); "r+", "rb+" and every write mode fail
// here, so Open sends them to the disk.
bool IsReadMode(std::string_view mode) {
    std::string m = UpperKey(mode);
    return m == "R" || m == "RB" || m == "RT";
}

// Text mode for disk files opened with "r" or "rt": a carriage return directly
// before a line feed is dropped on reading, so a text file reads the same
// whether it was written with CR LF or LF line ends. Seeks and tells count the
// file's own bytes (exact right after a seek: what the parser relies on).
struct TextFile {
    FILE* raw;
};

// Fills buf with up to size bytes of the raw file, with each CR that comes right before a LF
// removed. Example: raw bytes "a\r\nb" read with size 8 give n = 4; the CR at index 1 is skipped
// and "a\nb" comes back with 3.
ssize_t TextRead(void* cookie, char* buf, size_t size) {
    FILE* raw = static_cast<TextFile*>(cookie)->raw;
    // Loops again only when every byte read was a dropped CR, for instance a one-byte read landing
    // on the CR of a CR LF pair; the next round then reads the LF.
    for (;;) {
        size_t n = fread(buf, 1, size, raw);
        if (n == 0)
            return ferror(raw) ? -1 : 0;
        // Most reads hold no carriage return: nothing to take out then.
        const void* firstReturn = memchr(buf, '\r', n);
        if (firstReturn == nullptr)
            return static_cast<ssize_t>(n);
        // Bytes before the first CR are already in place, so compaction starts there, writing at
        // out while reading at i, which is never behind out.
        size_t out = static_cast<size_t>(static_cast<const char*>(firstReturn) - buf);
        for (size_t i = out; i < n; ++i) {
            if (buf[i] == '\r') {
                int next;
                if (i + 1 < n) {
                    next = static_cast<unsigned char>(buf[i + 1]);
                } else {
                    // The CR is the last byte of this read, so the byte after it is still in the
                    // raw file: it is peeked and pushed back for the next fread.
                    next = fgetc(raw);
                    if (next != EOF)
                        ungetc(next, raw);
                }
                // A CR followed by LF is dropped; a lone CR, or one at the end of the file, is
                // kept.
                if (next == '\n')
                    continue;
            }
            buf[out++] = buf[i];
        }
        if (out > 0)   // 0 would read as the end of the file
            return static_cast<ssize_t>(out);
    }
}

// Seeks the raw file directly and reports its new offset, so positions count raw bytes, including
// the CRs that reads drop.
int TextSeek(void* cookie, off64_t* pos, int whence) {
    FILE* raw = static_cast<TextFile*>(cookie)->raw;
    if (fseeko(raw, *pos, whence) != 0)
        return -1;
    *pos = ftello(raw);
    return 0;
}

// Called by fclose on the cookie stream; it closes the raw file and frees the cookie, so the raw
// FILE is never closed separately.
int TextClose(void* cookie) {
    auto* text = static_cast<TextFile*>(cookie);
    int result = fclose(text->raw);
    delete text;
    return result;
}

// Opens the file in binary and wraps it in a cookie stream that reads through TextRead; with no
// write callback the stream takes no writes. On failure both the raw file and the cookie are
// released and null is returned.
FILE* OpenTextFile(std::string_view name) {
    FILE* raw = Vorn::Plat::OpenFile(name, "rb");
    if (!raw)
        return nullptr;
    auto* text = new TextFile{raw};
    cookie_io_functions_t io{TextRead, nullptr, TextSeek, TextClose};
    FILE* f = fopencookie(text, "r", io);
    if (!f) {
        fclose(raw);
        delete text;
    }
    return f;
}

// The stored name is a C string in the archive's format: it ends at a zero byte.
std::string StoredName(const std::string& raw) {
    // With no zero byte, find gives npos and substr keeps the whole string.
    return raw.substr(0, raw.find('\0'));
}

}  // namespace

// ------------------------------------------------------------ handle operations

namespace PakHandleOps {

// Opens a disk file through the platform layer and returns a new handle with no entry; Close frees
// it. Null when the name is a folder, when it is missing for reading, or when the open fails.
PakFileHandle* OpenDisk(std::string_view name, std::string_view mode) {
    // fopen takes a folder for reading here; it is no file to read. A name
    // to read that is not there at all (as most of a loader's probes for
    // other extensions and masks are) is settled by the same one look.
    using Vorn::Plat::PathKind;
    const PathKind kind = Vorn::Plat::GetPathKind(name);
    // Any mode starting with r or R, "r+" included, counts as reading for the existence test.
    const bool reads = !mode.empty() && (mode[0] == 'r' || mode[0] == 'R');
    if (kind == PathKind::Folder || (reads && kind == PathKind::None))
        return nullptr;
    std::string m = UpperKey(mode);
    // Only "r" and "rt" (any case) get the CR-dropping text stream; "rb" and every write mode are
    // passed to OpenFile as given.
    FILE* f = (m == "R" || m == "RT") ? OpenTextFile(name)
                                      : Vorn::Plat::OpenFile(name, std::string(mode).c_str());
    if (!f)
        return nullptr;
    auto* handle = new PakFileHandle;
    handle->file = f;
    return handle;
}

// Closes the FILE only for disk handles; an archived handle just drops its entry copy and so its
// share of the archive. Null gives EOF, as fclose does for a failure.
int Close(PakFileHandle* handle) {
    if (!handle)
        return EOF;
    int result = 0;
    if (!handle->entry && handle->file)
        result = fclose(handle->file);
    delete handle;
    return result;
}

// For archived handles the new position is clamped to 0..size, so a seek before the start or past
// the end still returns 0 and the handle stays inside the entry. Example: size 100, position 90,
// SEEK_CUR with 20 gives 110, stored as 100.
int Seek(PakFileHandle* handle, int offset, int origin) {
    if (!handle)
        return -1;
    if (!handle->entry)
        return fseek(handle->file, offset, origin);
    int64_t size = handle->entry->size;
    int64_t pos = handle->position;
    switch (origin) {
    case SEEK_SET: pos = offset; break;
    case SEEK_CUR: pos += offset; break;
    case SEEK_END: pos = size + offset; break;
    default: break;
    }
    // Working in int64_t keeps position + offset and size + offset from overflowing int before the
    // clamp.
    handle->position = static_cast<int>(std::clamp<int64_t>(pos, 0, size));
    return 0;
}

int Tell(PakFileHandle* handle) {
    if (!handle)
        return -1;
    if (!handle->entry)
        return static_cast<int>(ftell(handle->file));
    return handle->position;
}

// Copies at most the bytes left in the entry, unscrambling each byte, and returns the number of
// whole items. Example: size 4, count 10 with 25 bytes left copies 25 bytes, moves the position by
// 25 and returns 6, so the bytes of a partial item are still consumed.
size_t Read(void* buffer, size_t size, size_t count, PakFileHandle* handle) {
    if (!handle)
        return 0;
    if (!handle->entry)
        return fread(buffer, size, count, handle->file);
    // Checked first so that the final division by size never divides by zero.
    if (size == 0 || count == 0)
        return 0;
    size_t wanted;
    if (__builtin_mul_overflow(size, count, &wanted))
        wanted = SIZE_MAX;   // more than any entry holds
    const PakEntry& e = *handle->entry;
    // Seek clamps and these reads stop at size, so position stays within 0..size and this
    // difference is never negative.
    size_t n = std::min(wanted, static_cast<size_t>(e.size - handle->position));
    const uint8_t* src = e.archive->file.Data() + e.start + handle->position;
    auto* dst = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < n; ++i)
        dst[i] = src[i] ^ PakScrambleByte;
    handle->position += static_cast<int>(n);
    return n / size;
}

// Skips every CR, not only those before a LF, so archived text reads with LF line ends only; EOF
// once the position reaches size.
int GetChar(PakFileHandle* handle) {
    if (!handle)
        return EOF;
    if (!handle->entry)
        return fgetc(handle->file);
    const PakEntry& e = *handle->entry;
    const uint8_t* data = e.archive->file.Data() + e.start;
    while (handle->position < e.size) {
        int c = data[handle->position++] ^ PakScrambleByte;
        if (c != '\r')
            return c;
    }
    return EOF;
}

// At position 0 nothing moves, yet c is still returned as a success.
int UngetChar(int c, PakFileHandle* handle) {
    if (!handle)
        return EOF;
    if (!handle->entry)
        return ungetc(c, handle->file);
    // Only the position moves back: the archive's byte is read again.
    if (handle->position > 0)
        --handle->position;
    return c;
}

// Like fgets for archived entries: stores up to length - 1 characters, stops after a LF, drops
// each CR without counting it and zero-terminates. Example: length 4 on "ab\r\ncd" gives "ab\n"
// and leaves the position at 4.
char* GetLine(char* buffer, int length, PakFileHandle* handle) {
    if (!handle || length <= 0)
        return nullptr;
    if (!handle->entry)
        return fgets(buffer, length, handle->file);
    const PakEntry& e = *handle->entry;
    const uint8_t* data = e.archive->file.Data() + e.start;
    int stored = 0;
    while (stored < length - 1 && handle->position < e.size) {
        char c = static_cast<char>(data[handle->position++] ^ PakScrambleByte);
        if (c == '\r')
            continue;
        buffer[stored++] = c;
        if (c == '\n')
            break;
    }
    // A last line with no LF is still returned; only an empty read at the end of the entry reports
    // the end.
    if (stored == 0 && handle->position >= e.size)
        return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

// An archived handle reports the end as soon as its position reaches size, before any read fails;
// a disk handle reports feof, which is set only after a read hits the end.
int AtEnd(PakFileHandle* handle) {
    if (!handle)
        return 1;
    if (!handle->entry)
        return feof(handle->file);
    return handle->position >= handle->entry->size ? 1 : 0;
}

}  // namespace PakHandleOps

// ------------------------------------------------------------------ instance

uint64_t PakTimeFromUnix(int64_t seconds) {
    // 100 ns intervals between 1 January 1601 and 1 January 1970.
    constexpr uint64_t kFileTimeOf1970 = 116444736000000000ULL;
    // Times before 1970 have no stored form here and become 0.
    if (seconds < 0)
        return 0;
    // Example: 1 second gives 116444736000000000 + 10000000 = 116444736010000000.
    return kFileTimeOf1970 + static_cast<uint64_t>(seconds) * 10000000ULL;
}

PakInterface* FindSharedPak() {
    return gRegisteredPak.load(std::memory_order_acquire);
}

// The exchange succeeds only while no instance is registered, so an instance made while another is
// registered stays unregistered.
PakInterface::PakInterface() {
    PakInterface* none = nullptr;
    gRegisteredPak.compare_exchange_strong(none, this, std::memory_order_acq_rel);
}

// Clears the pointer only if it still points at this instance, so destroying an unregistered one
// leaves the registered one in place.
PakInterface::~PakInterface() {
    PakInterface* self = this;
    gRegisteredPak.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

// Example with working folder /home/game: "/home/game/data/../Images//a.png" loses "/home/game/"
// to give "data/../Images//a.png"; then ".." removes "DATA\" and the doubled slash becomes one,
// giving "IMAGES\A.PNG".
std::string NormalizePakPath(std::string_view name) {
    // A name under the working folder is taken relative to it.
    bool absolute = (name.size() >= 2 && name[1] == ':') || (!name.empty() && IsSeparator(name[0]));
    if (absolute) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) {
            std::string_view dir(cwd);
            // Trailing separators are trimmed so that the separator test right after the folder
            // lines up.
            while (!dir.empty() && IsSeparator(dir.back()))
                dir.remove_suffix(1);
            // The name must go on past the folder with a separator, so /home/gamedata is not taken
            // as lying under /home/game.
            bool same = name.size() > dir.size() && IsSeparator(name[dir.size()]);
            for (size_t i = 0; same && i < dir.size(); ++i) {
                char a = name[i], b = dir[i];
                same = UpperAscii(a) == UpperAscii(b) || (IsSeparator(a) && IsSeparator(b));
            }
            if (same)
                name.remove_prefix(dir.size() + 1);
        }
    }

    std::string out;
    out.reserve(name.size());
    size_t i = 0;
    while (i < name.size()) {
        char c = name[i];
        if (IsSeparator(c)) {
            if (out.empty() || out.back() != '\\')
                out += '\\';
            ++i;
        } else if (c == '.' && i + 1 < name.size() && name[i + 1] == '.' && !out.empty() &&
                   out.back() == '\\') {
            // Drop the component before the separator, and the separator.
            out.pop_back();
            // With no earlier separator the dropped component was the first, so the key starts
            // over empty; a ".." with out empty or not ending in '\' is kept as plain text.
            size_t cut = out.rfind('\\');
            out.resize(cut == std::string::npos ? 0 : cut + 1);
            i += 2;
            while (i < name.size() && IsSeparator(name[i]))
                ++i;
        } else {
            out += UpperAscii(c);
            ++i;
        }
    }
    return out;
}

// Reads the directory straight from the mapped bytes, unscrambling as it goes, into found. Nothing
// enters mEntries until every record has been read and every entry's data checked to lie inside
// the file, so a refusal adds nothing. A key already in the map is replaced by this archive's
// entry.
bool PakInterface::AddPakFile(std::string_view name, std::string* why) {
    // Stores the reason only when the caller asked for one, and always yields false so each check
    // can return it directly.
    auto refuse = [why](const char* reason) {
        if (why != nullptr)
            *why = reason;
        return false;
    };
    auto archive = std::make_shared<PakArchive>();
    if (!archive->file.Open(name)) {
        const std::string reason = std::string("it cannot be opened (") + std::strerror(errno) + ")";
        return refuse(reason.c_str());
    }
    // Positions are ints, as in the stdio calls this copies.
    if (archive->file.Size() > static_cast<uint64_t>(INT_MAX))
        return refuse("it is too large");
    const size_t fileSize = static_cast<size_t>(archive->file.Size());
    const uint8_t* data = archive->file.Data();

    size_t pos = 0;
    // byte and number both advance pos; number reads little-endian, low byte first. Example:
    // unscrambled bytes 2A 01 00 00 give 0x12A = 298.
    auto byte = [&]() -> uint8_t { return data[pos++] ^ PakScrambleByte; };
    auto number = [&](int bytes) -> uint64_t {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(byte()) << (8 * i);
        return v;
    };

    // Eight bytes cover magic and version, which number then reads without checking bounds.
    if (fileSize < 8)
        return refuse("it is too short to be an archive");
    if (number(4) != PakMagic || number(4) != PakVersion)
        return refuse("it is not an archive of this version");

    struct Found {
        std::string key;
        PakEntry entry;
        uint64_t offset;   // from the start of the data area
    };
    std::vector<Found> found;
    uint64_t offset = 0;
    // Each record is a flags byte, a name length n, n name bytes, a 4-byte size and an 8-byte
    // time, 14 + n bytes in all; a flags byte with PakEndOfDirectory set ends the directory.
    for (;;) {
        // A directory cut off at a record boundary ends there.
        if (pos >= fileSize)
            break;
        if (byte() & PakEndOfDirectory)
            break;
        // A record cut off inside itself is a broken archive.
        if (pos >= fileSize)
            return refuse("its list of files is cut short");
        size_t n = byte();
        // After flags and length, n + 12 bytes of the record remain; this one check also covers
        // the size and time reads below. pos is at most fileSize here, so the subtraction does not
        // wrap.
        if (fileSize - pos < n + 12)
            return refuse("its list of files is cut short");
        std::string raw(reinterpret_cast<const char*>(data + pos), n);
        for (char& c : raw)
            c = static_cast<char>(c ^ PakScrambleByte);
        pos += n;
        uint64_t size = number(4);
        // Sizes are ints once read: a larger one cannot fit the file anyway.
        if (size > static_cast<uint64_t>(INT_MAX))
            return refuse("its list of files is damaged");
        PakEntry entry;
        entry.archive = archive;
        entry.name = StoredName(raw);
        entry.size = static_cast<int>(size);
        entry.time = number(8);
        std::string key = UpperKey(entry.name);
        found.push_back({std::move(key), std::move(entry), offset});
        // The data follows in directory order, so the running sum of sizes is each entry's offset
        // within the data area.
        offset += size;
    }

    // Every entry's data must lie inside the file.
    const uint64_t dataStart = pos;
    for (Found& f : found) {
        uint64_t start = dataStart + f.offset;
        // start > fileSize is tested first so that fileSize - start cannot wrap. Example: fileSize
        // 100, data area at 40, entry offset 50 and size 20 give start 90, and 20 > 10 is refused.
        if (start > fileSize || static_cast<uint64_t>(f.entry.size) > fileSize - start)
            return refuse("it is cut short: its files reach past its end");
        f.entry.start = static_cast<int>(start);
    }

    // The archive file itself, so that it can be read unscrambled whole.
    PakEntry self;
    self.archive = archive;
    self.name = std::string(name);
    self.size = static_cast<int>(fileSize);
    // Keyed by the name as given, upper-cased; start stays 0, so reads through this entry cover
    // the whole archive file.
    mEntries[UpperKey(name)] = std::move(self);
    for (Found& f : found)
        mEntries[f.key] = std::move(f.entry);
    mArchives.push_back(std::move(archive));
    return true;
}

PakFileHandle* PakInterface::OpenWide(const std::u16string&, const std::u16string&) {
    return nullptr;
}

// Only plain read modes look in the archives; a found entry is copied into the handle, sharing its
// archive, with position 0. Every other case, a read name absent from the map included, goes to
// the disk.
PakFileHandle* PakInterface::Open(std::string_view name, std::string_view mode) {
    if (IsReadMode(mode)) {
        auto it = mEntries.find(NormalizePakPath(name));
        if (it != mEntries.end()) {
            auto* handle = new PakFileHandle;
            handle->entry = it->second;
            return handle;
        }
    }
    return PakHandleOps::OpenDisk(name, mode);
}

int PakInterface::Close(PakFileHandle* handle) {
    PakHandleOps::Close(handle);
    return 0;
}

int PakInterface::Seek(PakFileHandle* handle, int offset, int origin) {
    return PakHandleOps::Seek(handle, offset, origin);
}

int PakInterface::Tell(PakFileHandle* handle) {
    return PakHandleOps::Tell(handle);
}

size_t PakInterface::Read(void* buffer, size_t size, size_t count, PakFileHandle* handle) {
    return PakHandleOps::Read(buffer, size, count, handle);
}

int PakInterface::GetChar(PakFileHandle* handle) {
    return PakHandleOps::GetChar(handle);
}

int PakInterface::UngetChar(int c, PakFileHandle* handle) {
    return PakHandleOps::UngetChar(c, handle);
}

char16_t* PakInterface::GetLineWide(char16_t* buffer, int, PakFileHandle*) {
    return buffer;
}

char* PakInterface::GetLine(char* buffer, int length, PakFileHandle* handle) {
    return PakHandleOps::GetLine(buffer, length, handle);
}

int PakInterface::AtEnd(PakFileHandle* handle) {
    return PakHandleOps::AtEnd(handle);
}

// ------------------------------------------------------------------ searching

namespace {

// An entry has one time, used for all three, and a size that fits an int, so sizeHigh stays 0; the
// name keeps only what follows its last '\'.
void FillFromEntry(const PakEntry& e, PakFindData* data) {
    if (!data)
        return;
    *data = PakFindData{};
    data->creationTime = data->lastAccessTime = data->lastWriteTime = e.time;
    data->sizeLow = static_cast<uint32_t>(e.size);
    size_t slash = e.name.rfind('\\');
    data->fileName = slash == std::string::npos ? e.name : e.name.substr(slash + 1);
}

// The 64-bit disk size is split into high and low halves, and the Unix modified time becomes a
// stored time for all three times.
void FillFromDisk(const Vorn::Plat::FoundFile& f, PakFindData* data) {
    if (!data)
        return;
    *data = PakFindData{};
    data->attributes = f.isFolder ? PakAttributeFolder : 0;
    data->creationTime = data->lastAccessTime = data->lastWriteTime = PakTimeFromUnix(f.modified);
    data->sizeHigh = static_cast<uint32_t>(f.size >> 32);
    data->sizeLow = static_cast<uint32_t>(f.size);
    data->fileName = f.name;
}

// Moves a search on to the disk: true with the first disk match filled in,
// false (and the search ended) when the disk has none.
bool StartDiskPhase(PakFindState* state, PakFindData* data) {
    Vorn::Plat::FoundFile found;
    if (!state->disk.First(state->pattern, found)) {
        state->phase = PakFindState::Phase::Ended;
        return false;
    }
    state->phase = PakFindState::Phase::Disk;
    FillFromDisk(found, data);
    return true;
}

bool StartsWith(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.compare(0, p.size(), p) == 0;
}

bool EndsWith(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

}  // namespace

// Resumes just after state->lastMatch in key order, so each call yields the next matching key. The
// pattern is split at its first '*' into a prefix and a suffix, both compared with the upper-cased
// key. Example: "IMAGES\*.PNG" matches "IMAGES\A.PNG" but not "IMAGES\A.JPG"; a suffix of ".*"
// matches every key with the prefix, names without a dot included.
bool PakInterface::MatchPakEntries(PakFindState* state, PakFindData* data) {
    size_t star = state->pattern.find('*');
    // A pattern with no '*' never matches an archive entry, so such a search goes straight to the
    // disk.
    if (star == std::string::npos)
        return false;
    std::string_view pattern = state->pattern;
    std::string_view prefix = pattern.substr(0, star);
    std::string_view suffix = pattern.substr(star + 1);

    auto it = mEntries.begin();
    if (!state->lastMatch.empty()) {
        it = mEntries.find(state->lastMatch);
        // If the last matched key is no longer in the map, the archive phase ends here.
        if (it == mEntries.end())
            return false;
        ++it;
    }
    for (; it != mEntries.end(); ++it) {
        std::string_view key = it->first;
        bool match;
        // The length test keeps prefix and suffix from overlapping: "A*A" does not match the key
        // "A".
        if (suffix.empty() || suffix == ".*")
            match = StartsWith(key, prefix);
        else
            match = key.size() >= prefix.size() + suffix.size() && StartsWith(key, prefix) &&
                    EndsWith(key, suffix);
        if (match) {
            FillFromEntry(it->second, data);
            state->lastMatch = it->first;
            return true;
        }
    }
    return false;
}

// Archive matches come before disk matches, and the disk search gets the normalised pattern. When
// neither has a match the state is freed and null returned, so FindClose is needed only for a
// non-null state.
PakFindState* PakInterface::FindFirst(std::string_view pattern, PakFindData* data) {
    auto* state = new PakFindState;
    state->pattern = NormalizePakPath(pattern);
    if (MatchPakEntries(state, data) || StartDiskPhase(state, data))
        return state;
    delete state;
    return nullptr;
}

// In the archive phase the search falls through to the disk once the entries run out; once Ended
// it keeps returning false.
bool PakInterface::FindNext(PakFindState* state, PakFindData* data) {
    if (!state)
        return false;
    Vorn::Plat::FoundFile found;
    switch (state->phase) {
    case PakFindState::Phase::Archive:
        return MatchPakEntries(state, data) || StartDiskPhase(state, data);
    case PakFindState::Phase::Disk:
        if (!state->disk.Next(found)) {
            state->phase = PakFindState::Phase::Ended;
            return false;
        }
        FillFromDisk(found, data);
        return true;
    case PakFindState::Phase::Ended:
        break;
    }
    return false;
}

int PakInterface::FindClose(PakFindState* state) {
    delete state;
    return 1;
}
