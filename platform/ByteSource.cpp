/*
 * Reads bytes from either a file or a memory block through one interface. OpenFileSource wraps an
 * opened file in a private class that owns it. The memory source clamps reads and seeks to its
 * bounds.
 */
#include "platform/ByteSource.h"

#include "platform/Files.h"

#include <algorithm>
#include <cstring>

namespace Vorn::Plat {

ByteSource::~ByteSource() = default;

namespace {

class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(FILE* file) : mFile(file) {}
    // The source owns the file and closes it when destroyed.
    ~FileByteSource() override { std::fclose(mFile); }
    size_t Read(void* buffer, size_t bytes) override { return std::fread(buffer, 1, bytes, mFile); }
    // fseeko and ftello take 64-bit offsets.
    bool Seek(int64_t offset, int origin) override { return fseeko(mFile, offset, origin) == 0; }
    int64_t Tell() override { return ftello(mFile); }

private:
    FILE* mFile;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(std::string_view path)
{
    FILE* f = OpenFile(path, "rb");
    if (!f)
        return nullptr;
    return std::make_unique<FileByteSource>(f);
}

size_t MemoryByteSource::Read(void* buffer, size_t bytes)
{
    // mPos never exceeds mSize, so the subtraction cannot wrap; at the end, a read returns 0.
    const size_t n = std::min(bytes, mSize - mPos);
    if (n > 0)
        std::memcpy(buffer, mData + mPos, n);
    mPos += n;
    return n;
}

bool MemoryByteSource::Seek(int64_t offset, int origin)
{
    int64_t base = 0;
    if (origin == SEEK_CUR)
        base = static_cast<int64_t>(mPos);
    else if (origin == SEEK_END)
        base = static_cast<int64_t>(mSize);
    else if (origin != SEEK_SET)
        return false;
    const int64_t to = base + offset;
    // A target before the start or past the end is refused, and the position stays where it was.
    if (to < 0 || to > static_cast<int64_t>(mSize))
        return false;
    mPos = static_cast<size_t>(to);
    return true;
}

}  // namespace Vorn::Plat
