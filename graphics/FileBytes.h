#pragma once
// Reading a whole file for the descriptor and widths parsers.
#include <cstdio>
#include <string>

#include "platform/Files.h"

namespace Vorn {

// Appends the file's bytes to `bytes`; false when it cannot be opened or a
// read fails.
inline bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    FILE* file = Plat::OpenFile(path, "rb");
    if (!file)
        return false;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

}  // namespace Vorn
