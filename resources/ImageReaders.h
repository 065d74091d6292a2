#pragma once
// The decoders behind the image readers, each reading from an ImageInput so
// that files (through the pak layer) and memory take the same path.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "resources/ImageLib.h"

struct PakFileHandle;

namespace Vorn::ImageLib {

// A readable, seekable byte source.
class ImageInput {
public:
    virtual ~ImageInput() = default;
    // Up to count bytes into buffer; the number read (fewer only at the end).
    virtual size_t Read(void* buffer, size_t count) = 0;
    // To an absolute position from the start; false on failure.
    virtual bool Seek(uint64_t position) = 0;
    // The size in bytes, or -1 when it cannot be told.
    virtual int64_t Size() = 0;
};

class MemoryImageInput final : public ImageInput {
public:
    MemoryImageInput(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    size_t Read(void* buffer, size_t count) override;
    bool Seek(uint64_t position) override;
    int64_t Size() override { return static_cast<int64_t>(mSize); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// A file opened through the pak layer with "rb"; closed by the destructor.
class PakImageInput final : public ImageInput {
public:
    explicit PakImageInput(const std::string& name);
    ~PakImageInput() override;
    PakImageInput(const PakImageInput&) = delete;
    PakImageInput& operator=(const PakImageInput&) = delete;

    bool IsOpen() const { return mHandle != nullptr; }
    size_t Read(void* buffer, size_t count) override;
    bool Seek(uint64_t position) override;
    int64_t Size() override { return mSize; }

private:
    PakFileHandle* mHandle = nullptr;
    int64_t mSize = -1;
};

std::unique_ptr<Image> DecodeTga(ImageInput& in);
std::unique_ptr<Image> DecodeJpeg(ImageInput& in);
std::unique_ptr<Image> DecodePng(ImageInput& in);
std::unique_ptr<Image> DecodeGif(ImageInput& in);
std::unique_ptr<Image> DecodeJpeg2000(ImageInput& in);

}  // namespace Vorn::ImageLib
