#pragma once
// Where code addresses lie and what they are called. A module map (the
// file-backed mappings of a process, as /proc/<pid>/maps lists them) places
// an address in a program file; the file's ELF headers give its section and
// offset, which stay the same whatever address the file was loaded at; the
// file's symbols and line tables (through libdw) name the function, the
// source file and the line.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vorn::Plat {

// One file-backed mapping.
struct ModuleRange {
    uintptr_t start = 0;
    uintptr_t end = 0;      // one past the last byte
    uint64_t offset = 0;    // file offset of start
    std::string path;
};

class ModuleMap {
public:
    // Lines of /proc/<pid>/maps; mappings without a file path are left out.
    static ModuleMap Parse(std::string_view mapsText);
    // The calling process's own mappings.
    static ModuleMap Current();

    void Add(const ModuleRange& range) { mRanges.push_back(range); }
    const std::vector<ModuleRange>& Ranges() const { return mRanges; }
    // The mapping that holds the address; null outside every file.
    const ModuleRange* Find(uintptr_t address) const;

private:
    std::vector<ModuleRange> mRanges;
};

// An address placed in its program file.
struct ModuleAddress {
    bool placed = false;     // false: outside every module or section
    std::string path;        // the module's file (empty when not placed)
    uint64_t fileAddress = 0;   // the address in the file's own numbering
    unsigned section = 0;    // 1-based index in the section table
    uint64_t sectionOffset = 0;
};

// A name for a code address.
struct SymbolInfo {
    std::string function;     // demangled
    uint64_t offset = 0;      // from the function's start
    std::string sourceFile;   // empty without line tables
    int line = 0;
};

class Symbols {
public:
    Symbols();
    ~Symbols();
    Symbols(const Symbols&) = delete;
    Symbols& operator=(const Symbols&) = delete;

    // Finds the module of the address and the section inside it (the first
    // section of the table whose range holds it, both ends included).
    ModuleAddress Place(const ModuleMap& modules, uintptr_t address);
    // The function around a placed address and its source line. For a
    // return address the line is the call's (the byte before is looked up).
    // False when the module has no symbol there.
    bool Describe(const ModuleAddress& where, bool returnAddress, SymbolInfo& out);
    // The name of a section of a file ("" when there is none).
    std::string SectionName(const std::string& path, unsigned section);

private:
    struct ElfFile;
    ElfFile* Open(const std::string& path);

    std::map<std::string, std::unique_ptr<ElfFile>> mFiles;
};

// 1 to 16 hexadecimal digits (either case), nothing else.
bool ParseHexNumber(std::string_view text, uint64_t& value);

// A C++ symbol name demangled; the name itself when it is not one.
std::string DemangleSymbol(const char* name);

}  // namespace Vorn::Plat
