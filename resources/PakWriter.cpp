/*
 * Builds archive bytes in the layout PakInterface reads and writes them to disk. PakWriter::Add
 * checks each name, keeps a sorted list of upper-cased keys to refuse duplicates and a running
 * byte count to refuse archives over INT_MAX; WriteTo then serialises the files through
 * PakArchiveBytes and renames the result into place.
 */
#include "resources/PakWriter.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/Files.h"
#include "resources/PakInterface.h"

namespace {

// Little-endian, low byte first. Example: 0x12A with 4 bytes appends 2A 01 00 00.
void Put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::string PakArchiveBytes(const std::vector<PakWriterFile>& files) {
    std::string out;
    Put(out, PakMagic, 4);
    Put(out, PakVersion, 4);
    for (const PakWriterFile& f : files) {
        size_t n = std::min<size_t>(f.name.size(), 255);
        out += '\0';   // flags
        out += static_cast<char>(n);
        out.append(f.name, 0, n);
        Put(out, static_cast<uint32_t>(f.data.size()), 4);
        Put(out, f.time, 8);
    }
    out += static_cast<char>(PakEndOfDirectory);
    for (const PakWriterFile& f : files)
        out += f.data;
    PakScramble(out);
    return out;
}

void PakScramble(std::string& bytes) {
    for (char& c : bytes)
        c = static_cast<char>(static_cast<uint8_t>(c) ^ PakScrambleByte);
}

std::string PakStoredName(std::string_view name) {
    std::string out;
    size_t start = 0;
    // The <= lets the part after the last separator be taken too; a trailing separator then yields
    // an empty component and the name is refused.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view comp = name.substr(start, end - start);
        if (comp.empty() || comp == "." || comp == "..")
            return {};
        if (!out.empty())
            out += '\\';
        out.append(comp);
        start = end + 1;
    }
    if (out.size() > 255 || out.find('\0') != std::string::npos)
        return {};
    return out;
}

bool PakWriter::Add(std::string_view name, std::string data, uint64_t time) {
    std::string stored = PakStoredName(name);
    if (stored.empty()) {
        mError = "unusable name in an archive: '" + std::string(name) + "'";
        return false;
    }
    std::string key = Upper(stored);
    auto at = std::lower_bound(mKeys.begin(), mKeys.end(), key);
    if (at != mKeys.end() && *at == key) {
        mError = "two files named '" + stored + "' (names ignore case)";
        return false;
    }
    // Each file adds a 14-byte record header plus its name and data, as PakArchiveBytes writes
    // them.
    uint64_t grown = mSize + 14 + stored.size() + data.size();
    if (grown > static_cast<uint64_t>(INT_MAX)) {
        mError = "archive too large with '" + stored + "'";
        return false;
    }
    mSize = grown;
    mKeys.insert(at, key);
    mFiles.push_back({std::move(stored), std::move(data), time});
    return true;
}

bool PakWriter::WriteTo(const std::string& path) {
    std::string bytes = Bytes();
    std::string temp = path + ".part";
    FILE* f = Vorn::Plat::OpenFile(temp, "wb");
    if (!f) {
        mError = "cannot create '" + temp + "'";
        return false;
    }
    // The file is closed even when the write fell short, and a failed close also fails the write.
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (fclose(f) == 0) && ok;
    // On any failure the temporary file is removed and nothing is renamed over path.
    if (!ok || !Vorn::Plat::RenameFile(temp, path)) {
        Vorn::Plat::RemoveFile(temp);
        mError = "cannot write '" + path + "'";
        return false;
    }
    return true;
}
