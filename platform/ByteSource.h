#pragma once
// A readable, seekable run of bytes that a decoder pulls from: a file on
// disk, memory, or (above this layer) a file inside a pak archive.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace Vorn::Plat {

class ByteSource {
public:
    virtual ~ByteSource();
    // Bytes read, 0 at the end or on an error.
    virtual size_t Read(void* buffer, size_t bytes) = 0;
    // origin as fseek (SEEK_SET, SEEK_CUR, SEEK_END); false when refused.
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual int64_t Tell() = 0;
};

// A disk file (OpenFile's name handling); null when it cannot be opened.
std::unique_ptr<ByteSource> OpenFileSource(std::string_view path);

// A copy of the bytes.
class MemoryByteSource : public ByteSource {
public:
    // Reads bytes of its own.
    explicit MemoryByteSource(std::vector<uint8_t> bytes)
        : mOwned(std::move(bytes)), mData(mOwned.data()), mSize(mOwned.size())
    {
    }
    // Reads the caller's bytes where they are (no copy): they must stay
    // unchanged while the source is read.
    MemoryByteSource(const void* data, size_t size) : mData(static_cast<const uint8_t*>(data)), mSize(size) {}
    MemoryByteSource(const MemoryByteSource&) = delete;   // would read the other's bytes
    MemoryByteSource& operator=(const MemoryByteSource&) = delete;
    size_t Read(void* buffer, size_t bytes) override;
    bool Seek(int64_t offset, int origin) override;
    int64_t Tell() override { return static_cast<int64_t>(mPos); }

private:
    std::vector<uint8_t> mOwned;
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

}  // namespace Vorn::Plat
