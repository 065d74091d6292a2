/*
 * Turns a code address of this process into its program file, section and offset, then into a
 * function name and source line. ModuleMap reads /proc/self/maps text and finds an address's
 * file-backed mapping; Place converts the mapping offset to the file's own address through the ELF
 * program headers and finds the allocated section holding it. Describe takes Place's result and
 * looks it up through libdwfl. Symbols keeps one opened file per path, failures included, shared
 * by Place, Describe and SectionName.
 */
#include "platform/Symbols.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Vorn::Plat {

namespace {

// The next blank-separated field of a maps line.
std::string_view NextField(std::string_view& line) {
    // Skips leading spaces and returns up to the next space, leaving line after it; with nothing
    // left it clears line and returns empty.
    size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    size_t end = line.find(' ');
    std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

}  // namespace

// ------------------------------------------------------------- ModuleMap

ModuleMap ModuleMap::Parse(std::string_view text) {
    ModuleMap map;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        // start-end perms offset dev inode path
        std::string_view range = NextField(line);
        NextField(line);
        std::string_view offset = NextField(line);
        NextField(line);
        NextField(line);
        // The text after the inode is the path; lines without one, or whose path does not start
        // with '/' such as [heap] or [stack], are skipped.
        size_t pathStart = line.find_first_not_of(' ');
        if (pathStart == std::string_view::npos || line[pathStart] != '/')
            continue;
        std::string_view path = line.substr(pathStart);
        // A malformed range or offset, or an empty range, skips just that line.
        size_t dash = range.find('-');
        ModuleRange r;
        uint64_t start = 0, end = 0, off = 0;
        if (dash == std::string_view::npos || !ParseHexNumber(range.substr(0, dash), start) ||
            !ParseHexNumber(range.substr(dash + 1), end) || !ParseHexNumber(offset, off) || end <= start)
            continue;
        r.start = static_cast<uintptr_t>(start);
        r.end = static_cast<uintptr_t>(end);
        r.offset = off;
        r.path.assign(path);
        map.mRanges.push_back(std::move(r));
    }
    return map;
}

ModuleMap ModuleMap::Current() {
    std::string text;
    // A file that cannot be opened yields an empty map.
    if (FILE* f = std::fopen("/proc/self/maps", "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return Parse(text);
}

const ModuleRange* ModuleMap::Find(uintptr_t address) const {
    for (const ModuleRange& r : mRanges) {
        if (address >= r.start && address < r.end)
            return &r;
    }
    return nullptr;
}

// ---------------------------------------------------------------- Symbols

struct Symbols::ElfFile {
    // The destructor releases session, handle and descriptor in the reverse of their making.
    int fd = -1;
    Elf* elf = nullptr;
    Dwfl* dwfl = nullptr;          // made on the first Describe
    Dwfl_Module* module = nullptr;
    bool dwflTried = false;

    ~ElfFile() {
        if (dwfl)
            dwfl_end(dwfl);
        if (elf)
            elf_end(elf);
        if (fd >= 0)
            close(fd);
    }
};

Symbols::Symbols() {
    elf_version(EV_CURRENT);
}

Symbols::~Symbols() = default;

Symbols::ElfFile* Symbols::Open(const std::string& path) {
    // A file that failed to open or is not ELF stays cached with no handle, so later calls return
    // null without trying again.
    auto found = mFiles.find(path);
    if (found != mFiles.end())
        return found->second.get();
    auto file = std::make_unique<ElfFile>();
    file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd >= 0) {
        file->elf = elf_begin(file->fd, ELF_C_READ, nullptr);
        if (file->elf && elf_kind(file->elf) != ELF_K_ELF) {
            elf_end(file->elf);
            file->elf = nullptr;
        }
    }
    ElfFile* result = file->elf ? file.get() : nullptr;
    mFiles.emplace(path, std::move(file));
    return result;
}

ModuleAddress Symbols::Place(const ModuleMap& modules, uintptr_t address) {
    ModuleAddress where;
    const ModuleRange* range = modules.Find(address);
    if (range == nullptr)
        return where;
    ElfFile* file = Open(range->path);
    if (file == nullptr)
        return where;
    // The program header whose file bytes hold the address gives its
    // address in the file's numbering.
    const uint64_t fileOffset = range->offset + (address - range->start);
    size_t phdrCount = 0;
    if (elf_getphdrnum(file->elf, &phdrCount) != 0)
        return where;
    bool mapped = false;
    uint64_t fileAddress = 0;
    for (size_t i = 0; i < phdrCount && !mapped; ++i) {
        GElf_Phdr phdr;
        if (gelf_getphdr(file->elf, static_cast<int>(i), &phdr) == nullptr || phdr.p_type != PT_LOAD)
            continue;
        if (fileOffset >= phdr.p_offset && fileOffset - phdr.p_offset < phdr.p_filesz) {
            fileAddress = phdr.p_vaddr + (fileOffset - phdr.p_offset);
            mapped = true;
        }
    }
    if (!mapped)
        return where;
    Elf_Scn* scn = nullptr;
    while ((scn = elf_nextscn(file->elf, scn)) != nullptr) {
        GElf_Shdr shdr;
        if (gelf_getshdr(scn, &shdr) == nullptr || !(shdr.sh_flags & SHF_ALLOC))
            continue;
        // Only sections loaded into memory are searched, and the end is included, so an address
        // just past a section still places in it.
        if (fileAddress >= shdr.sh_addr && fileAddress - shdr.sh_addr <= shdr.sh_size) {
            where.placed = true;
            where.path = range->path;
            where.fileAddress = fileAddress;
            where.section = static_cast<unsigned>(elf_ndxscn(scn));
            where.sectionOffset = fileAddress - shdr.sh_addr;
            return where;
        }
    }
    return where;
}

bool Symbols::Describe(const ModuleAddress& where, bool returnAddress, SymbolInfo& out) {
    if (!where.placed)
        return false;
    ElfFile* file = Open(where.path);
    if (file == nullptr)
        return false;
    // The session is attempted once per file, even when it fails.
    if (!file->dwflTried) {
        file->dwflTried = true;
        static char* debugPath = nullptr;
        static const Dwfl_Callbacks callbacks = {
            dwfl_build_id_find_elf, dwfl_standard_find_debuginfo, dwfl_offline_section_address, &debugPath};
        file->dwfl = dwfl_begin(&callbacks);
        if (file->dwfl) {
            dwfl_report_begin(file->dwfl);
            // Reported at its own addresses: lookups use the file's numbering.
            int fd = dup(file->fd);
            file->module = dwfl_report_elf(file->dwfl, where.path.c_str(), where.path.c_str(), fd, 0, true);
            if (file->module == nullptr && fd >= 0)
                close(fd);
            dwfl_report_end(file->dwfl, nullptr, nullptr);
        }
    }
    if (file->module == nullptr)
        return false;
    // For a return address the byte before it is looked up, so the lookup lands inside the call
    // rather than on what follows it; address 0 is left unchanged.
    const Dwarf_Addr lookup = where.fileAddress - (returnAddress && where.fileAddress > 0 ? 1 : 0);
    GElf_Off offset = 0;
    GElf_Sym sym;
    const char* name =
        dwfl_module_addrinfo(file->module, lookup, &offset, &sym, nullptr, nullptr, nullptr);
    if (name == nullptr)
        return false;
    out.function = DemangleSymbol(name);
    // lookup - offset is the symbol's start, so the offset is measured from the real address: a
    // symbol at 0x1000 and return address 0x1010 look up 0x100f and give 0x10.
    out.offset = where.fileAddress - (lookup - offset);
    // Cleared so a lookup without line tables leaves no earlier line in out.
    out.sourceFile.clear();
    out.line = 0;
    if (Dwfl_Line* line = dwfl_module_getsrc(file->module, lookup)) {
        int lineNumber = 0;
        if (const char* source = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr)) {
            out.sourceFile = source;
            out.line = lineNumber;
        }
    }
    return true;
}

std::string Symbols::SectionName(const std::string& path, unsigned section) {
    ElfFile* file = Open(path);
    if (file == nullptr)
        return {};
    size_t stringSection = 0;
    if (elf_getshdrstrndx(file->elf, &stringSection) != 0)
        return {};
    Elf_Scn* scn = elf_getscn(file->elf, section);
    GElf_Shdr shdr;
    if (scn == nullptr || gelf_getshdr(scn, &shdr) == nullptr)
        return {};
    const char* name = elf_strptr(file->elf, stringSection, shdr.sh_name);
    return name ? name : "";
}

bool ParseHexNumber(std::string_view text, uint64_t& value) {
    // At most 16 digits, so the value cannot overflow 64 bits; no 0x prefix or sign is accepted,
    // and on a bad digit value holds the digits before it.
    if (text.empty() || text.size() > 16)
        return false;
    value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    return true;
}

std::string DemangleSymbol(const char* name) {
    if (name == nullptr)
        return {};
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A nonzero status means the name is not a mangled C++ name and is returned unchanged; the
    // demangled text is malloc'd and freed here.
    if (status != 0 || demangled == nullptr)
        return name;
    std::string result(demangled);
    std::free(demangled);
    return result;
}

}  // namespace Vorn::Plat
