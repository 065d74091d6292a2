#pragma once
// Reading image files into 32-bit ARGB pixel arrays, and writing such arrays
// as PNG or JPEG files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Vorn::ImageLib {

// Readers refuse images past these sizes before they allocate anything.
inline constexpr int kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 24;   // 64 MiB of pixels

// Pixel arrays are calloc'd: large ones then cost nothing until written.
struct PixelFree {
    void operator()(uint32_t* p) const;
};
using PixelArray = std::unique_ptr<uint32_t[], PixelFree>;

// A decoded image file: width x height words 0xAARRGGBB, rows from the top.
class Image {
public:
    Image() = default;
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    uint32_t* GetBits() { return mBits.get(); }
    const uint32_t* GetBits() const { return mBits.get(); }

    // Allocates width x height pixels, all 0. False (and the image left
    // empty) when a side is not positive or the size passes the limits above.
    bool Create(int width, int height);
    // Hands the pixels over to the caller; the image is empty afterwards.
    PixelArray TakeBits();

private:
    int mWidth = 0;
    int mHeight = 0;
    PixelArray mBits;
};

// True when width x height lies within kMaxImageSide and kMaxImagePixels.
bool ImageSizeAllowed(int64_t width, int64_t height);

// The colour (0xRRGGBB) given by default to the pixels of an image that exists
// only as an alpha mask.
inline constexpr uint32_t kDefaultMaskOnlyColour = 0xFFFFFF;

// Reads name (with or without an extension) with the readers of the known
// kinds in order (".tga", ".jpg", ".png", ".gif", ".j2k", ".jp2") and, when
// lookForAlpha is set, merges the alpha mask file beside it ("_" before the
// file name, or after the whole name). Files are read through the pak layer.
// An image that exists only as a mask takes maskOnlyColour (0xRRGGBB) as its
// colour: passed with each load, since the loading thread and the main
// thread read images at the same time.
std::unique_ptr<Image> LoadImageFile(const std::string& name, bool lookForAlpha,
                                     uint32_t maskOnlyColour = kDefaultMaskOnlyColour);

// The single-kind readers; each opens its file through the pak layer with "rb".
std::unique_ptr<Image> ReadTga(const std::string& name);
std::unique_ptr<Image> ReadJpeg(const std::string& name);
std::unique_ptr<Image> ReadPng(const std::string& name);
std::unique_ptr<Image> ReadGif(const std::string& name);
std::unique_ptr<Image> ReadJpeg2000(const std::string& name);

// The same readers over bytes in memory (used by tests and fuzzing; the
// file readers go through the same decoders).
enum class ImageFileKind { Tga, Jpeg, Png, Gif, Jpeg2000 };
std::unique_ptr<Image> ReadImageFromMemory(ImageFileKind kind, const uint8_t* data, size_t size);

// Writers, to disk. PNG: 8-bit RGBA. JPEG: RGB at quality 80, alpha dropped.
bool SavePng(const std::string& name, const Image& image);
bool SaveJpeg(const std::string& name, const Image& image);

// The JPEG 2000 codec is linked in; these switch its reader on and off as
// the application starts and ends. ReadJpeg2000 reads nothing while it is off.
void LoadJpeg2000Codec();
void UnloadJpeg2000Codec();
bool Jpeg2000CodecLoaded();

}  // namespace Vorn::ImageLib
