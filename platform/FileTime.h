#pragma once
// Last-write times as 64-bit file times: 100-nanosecond intervals since
// 1 January 1601, the stamp stored in archives and cache files. Keeps the
// file system's sub-second part, so a file rewritten within the same second
// still reads as changed.
#include <cstdint>
#include <string_view>

namespace Vorn::Plat {

// False (time 0) when the path names no readable file.
bool GetFileWriteTime(std::string_view path, uint64_t& fileTime);

// Seconds and nanoseconds since 1970 as a file time (0 before 1601).
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

}  // namespace Vorn::Plat
