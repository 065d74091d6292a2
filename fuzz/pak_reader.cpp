// Treats the input as an unscrambled pak archive: adds it, then reads every
// entry every way there is and checks each result against the input bytes.
// A refused archive must leave nothing behind.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzFiles.h"
#include "resources/PakAccess.h"
#include "resources/PakInterface.h"
#include "resources/PakWriter.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

void ReadEntry(PakInterface& pak, const std::string& key, const PakEntry& entry, const std::string& plain) {
    Check(entry.start >= 0 && entry.size >= 0);
    Check(static_cast<size_t>(entry.start) + static_cast<size_t>(entry.size) <= plain.size());
    const std::string expect = plain.substr(entry.start, entry.size);

    // Stored names in key form are found by name; others only exist in the map.
    if (NormalizePakPath(key) == key) {
        PakFileHandle* byName = pak.Open(key, "rb");
        Check(byName && byName->entry && byName->entry->start == entry.start);
        pak.Close(byName);
    }
    auto* h = new PakFileHandle;
    h->entry = entry;
    // Whole, in odd-sized pieces.
    std::string got;
    char buf[37];
    for (size_t n; (n = pak.Read(buf, 1, sizeof buf, h)) > 0;)
        got.append(buf, n);
    Check(got == expect);
    Check(pak.AtEnd(h) && pak.Tell(h) == entry.size);
    Check(pak.Read(buf, SIZE_MAX, SIZE_MAX, h) == 0);

    // Character by character: every byte but carriage returns.
    pak.Seek(h, 0, SEEK_SET);
    std::string chars;
    for (int c; (c = pak.GetChar(h)) != -1;)
        chars += static_cast<char>(c);
    std::string noCr;
    for (char c : expect)
        if (c != '\r')
            noCr += c;
    Check(chars == noCr);

    // Lines put back together give the same.
    pak.Seek(h, 0, SEEK_SET);
    std::string lines;
    char line[7];
    while (char* l = pak.GetLine(line, sizeof line, h))
        lines.append(l, strlen(l));
    if (noCr.find('\0') == std::string::npos)
        Check(lines == noCr);

    // Seeks stay inside the entry.
    const int offsets[] = {INT_MIN, -1, 0, 1, entry.size - 1, entry.size, entry.size + 1, INT_MAX};
    for (int origin = 0; origin < 4; ++origin)
        for (int off : offsets) {
            pak.Seek(h, off, origin);
            int pos = pak.Tell(h);
            Check(pos >= 0 && pos <= entry.size);
            int c = pak.GetChar(h);
            Check(c >= -1 && c <= 255);
            pak.UngetChar(c, h);
            Check(pak.Tell(h) >= 0);
        }
    pak.Close(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const VornFuzz::ScratchFile pathFile("reader");
    const std::string& path = pathFile.Path();
    const std::string plain(reinterpret_cast<const char*>(data), size);
    std::string stored = plain;
    PakScramble(stored);
    VornFuzz::WriteAll(path, stored.data(), size);

    PakInterface pak;
    if (!pak.AddPakFile(path)) {
        Check(pak.Entries().empty());
        return 0;
    }
    for (const auto& [key, entry] : pak.Entries())
        ReadEntry(pak, key, entry, plain);

    // Every archived name is found by a search for everything.
    PakFindData found;
    size_t count = 0;
    if (PakFindState* st = pak.FindFirst("*", &found)) {
        ++count;
        while (count <= pak.Entries().size() && pak.FindNext(st, &found))
            ++count;
        pak.FindClose(st);
    }
    Check(count >= pak.Entries().size());
    return 0;
}
