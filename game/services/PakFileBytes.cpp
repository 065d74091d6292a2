/*
 * Reads a pak-layer file whole, in 4096-byte chunks, until a read returns nothing.
 */
#include "game/services/PakFileBytes.h"

#include "resources/PakAccess.h"

namespace Vorn {

bool ReadPakFileBytes(const std::string& path, std::string& bytes)
{
    // Cleared first, so a failed open leaves bytes empty.
    bytes.clear();
    PakFileHandle* file = PakOpenFile(path, "rb");
    if (!file)
        return false;
    char buffer[4096];
    size_t got;
    while ((got = PakRead(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    PakCloseFile(file);
    return true;
}

}  // namespace Vorn
