/*
 * Turns a path's last-write time into 100-nanosecond ticks since 1601, resolving the path ignoring
 * case and accepting only regular files.
 */
#include "platform/FileTime.h"

#include "platform/Files.h"

#include <sys/stat.h>

#include <string>

namespace Vorn::Plat {

uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds)
{
    // 1601 to 1970: 11644473600 seconds.
    const int64_t ticks = (seconds + 11644473600LL) * 10000000LL + nanoseconds / 100;
    // Example: seconds 0 and nanoseconds 150 give 116444736000000001 ticks; the last 50 ns are
    // dropped.
    return ticks > 0 ? static_cast<uint64_t>(ticks) : 0;
}

bool GetFileWriteTime(std::string_view path, uint64_t& fileTime)
{
    fileTime = 0;
    const std::string native = ResolvePath(path);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    fileTime = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return true;
}

}  // namespace Vorn::Plat
