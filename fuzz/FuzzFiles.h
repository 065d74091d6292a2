#pragma once
// What the fuzz targets that read their input from a file share: a file of
// the process's own (in memory when /dev/shm is there), removed when the run
// ends by its time or run limit, and writing the input into it. A failure to
// write ends the run: the target cannot go on.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace VornFuzz {

inline std::string TempPath(const std::string& tag) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/vorn-fuzz-" + tag + "-" + std::to_string(getpid());
}

// Kept in a function's static: the fuzzer ends a run that reaches its limit
// with exit(), which destroys it, so no file is left behind in memory.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& tag) : mPath(TempPath(tag)) {}
    ~ScratchFile() { unlink(mPath.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

inline void WriteAll(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        __builtin_trap();
    if (size && fwrite(data, 1, size, f) != size)
        __builtin_trap();
    fclose(f);
}

}  // namespace VornFuzz
