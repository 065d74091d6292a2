#pragma once
// What the fuzz targets that read their input from a file share: a file of
// the process's own (in memory when /dev/shm is there), and writing the
// input into it. A failure to write ends the run: the target cannot go on.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace VornFuzz {

inline std::string TempPath(const std::string& tag) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/vorn-fuzz-" + tag + "-" + std::to_string(getpid());
}

inline void WriteAll(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        __builtin_trap();
    if (size && fwrite(data, 1, size, f) != size)
        __builtin_trap();
    fclose(f);
}

}  // namespace VornFuzz
