/*
 * Holds the pixel buffer with its size limits, the two byte sources behind the decoders (memory,
 * and files opened through the pak layer), and the dispatch from file names to decoders. ReadWith
 * opens a pak input and hands it to one decoder. ReadByExtension tries the extension table in
 * order. LoadImageFile adds the search for a separate alpha mask. The JPEG 2000 file readers
 * decode only while an atomic flag, switched by the codec load and unload calls, is set.
 */
#include "resources/ImageLib.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <cstdlib>

#include "platform/Text.h"
#include "resources/ImageReaders.h"
#include "resources/PakAccess.h"

namespace Vorn::ImageLib {

void PixelFree::operator()(uint32_t* p) const { std::free(p); }

Image::~Image() = default;

// The product is formed in 64 bits only after both sides are known to be at most kMaxImageSide, so
// it cannot overflow. For example, 4096 x 4096 equals the pixel limit and passes, while 16384 x
// 16384 fails.
bool ImageSizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// The image is emptied first, so any failure leaves it without pixels and with a 0 x 0 size.
bool Image::Create(int width, int height) {
    mBits.reset();
    mWidth = 0;
    mHeight = 0;
    if (!ImageSizeAllowed(width, height))
        return false;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The memory comes from calloc to match PixelFree's std::free, and every pixel starts at 0.
    mBits.reset(static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t))));
    if (!mBits)
        return false;
    mWidth = width;
    mHeight = height;
    return true;
}

PixelArray Image::TakeBits() {
    mWidth = 0;
    mHeight = 0;
    return std::move(mBits);
}

// ---- inputs ----

size_t MemoryImageInput::Read(void* buffer, size_t count) {
    // mPos never passes mSize, because Seek refuses such positions and Read advances by at most
    // what is left, so the subtraction cannot wrap; at the end the result is 0.
    size_t n = std::min(count, mSize - mPos);
    if (n > 0)
        std::memcpy(buffer, mData + mPos, n);
    mPos += n;
    return n;
}

// A position equal to the size is accepted; the next read then returns 0.
bool MemoryImageInput::Seek(uint64_t position) {
    if (position > mSize)
        return false;
    mPos = static_cast<size_t>(position);
    return true;
}

// On any failure mHandle ends up null, IsOpen reports false, and ReadWith gives up.
PakImageInput::PakImageInput(const std::string& name) {
    mHandle = PakOpenFile(name, "rb");
    if (!mHandle)
        return;
    // The size is learnt once: to the end, tell, back to the start.
    if (PakSeek(mHandle, 0, 2) == 0) {
        // A negative tell leaves mSize at -1, meaning the size is unknown; the TGA reader then
        // skips its length check.
        int size = PakTell(mHandle);
        if (size >= 0)
            mSize = size;
    }
    // If the handle cannot be rewound, it is closed, so a half-usable file is never read from the
    // wrong position.
    if (PakSeek(mHandle, 0, 0) != 0) {
        PakCloseFile(mHandle);
        mHandle = nullptr;
    }
}

PakImageInput::~PakImageInput() {
    if (mHandle)
        PakCloseFile(mHandle);
}

size_t PakImageInput::Read(void* buffer, size_t count) {
    // The element size is 1, so PakRead's count of whole elements is a byte count.
    return count == 0 ? 0 : PakRead(buffer, 1, count, mHandle);
}

bool PakImageInput::Seek(uint64_t position) {
    // PakSeek takes an int offset, so positions past INT_MAX are refused instead of being
    // truncated.
    if (position > static_cast<uint64_t>(INT_MAX))
        return false;
    return PakSeek(mHandle, static_cast<int>(position), 0) == 0;
}

// ---- readers ----

namespace {

using Decoder = std::unique_ptr<Image> (*)(ImageInput&);

// The input is closed when this function returns, so a decoder must not keep a reference to it.
std::unique_ptr<Image> ReadWith(const std::string& name, Decoder decode) {
    PakImageInput in(name);
    if (!in.IsOpen())
        return nullptr;
    return decode(in);
}

std::atomic<bool> gJpeg2000Loaded{false};

std::unique_ptr<Image> DecodeJpeg2000IfLoaded(ImageInput& in) {
    return gJpeg2000Loaded.load() ? DecodeJpeg2000(in) : nullptr;
}

struct ImageFileKindEntry {
    const char* extension;
    Decoder decode;
};

// The order in which a name without an extension is tried.
const ImageFileKindEntry ImageFileKinds[] = {
    {".tga", DecodeTga},
    {".jpg", DecodeJpeg},
    {".png", DecodePng},
    {".gif", DecodeGif},
    {".j2k", DecodeJpeg2000IfLoaded},
    {".jp2", DecodeJpeg2000IfLoaded},
};


// A dot counts only after the last slash. With "dir.v2/pic", every kind is tried in table order:
// "dir.v2/pic.tga", "dir.v2/pic.jpg", and so on. With "pic.JPG", only the .jpg entry matches,
// ignoring case. With "pic.bmp", nothing matches and the result is null.
std::unique_ptr<Image> ReadByExtension(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    const size_t dot = name.rfind('.');
    std::string base = name;
    std::string extension;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        base = name.substr(0, dot);
        extension = name.substr(dot);
    }
    for (const ImageFileKindEntry& kind : ImageFileKinds) {
        if (!extension.empty() && !Plat::EqualIgnoringAsciiCase(extension, kind.extension))
            continue;
        // The file opened uses the table's lowercase spelling of the extension, not the spelling
        // the caller gave.
        if (auto image = ReadWith(base + kind.extension, kind.decode))
            return image;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Image> ReadTga(const std::string& name) { return ReadWith(name, DecodeTga); }
std::unique_ptr<Image> ReadJpeg(const std::string& name) { return ReadWith(name, DecodeJpeg); }
std::unique_ptr<Image> ReadPng(const std::string& name) { return ReadWith(name, DecodePng); }
std::unique_ptr<Image> ReadGif(const std::string& name) { return ReadWith(name, DecodeGif); }
std::unique_ptr<Image> ReadJpeg2000(const std::string& name) {
    return ReadWith(name, DecodeJpeg2000IfLoaded);
}

// A null data pointer is treated as zero bytes. This JPEG 2000 case calls the decoder directly,
// without checking the codec flag.
std::unique_ptr<Image> ReadImageFromMemory(ImageFileKind kind, const uint8_t* data, size_t size) {
    MemoryImageInput in(data, data ? size : 0);
    switch (kind) {
    case ImageFileKind::Tga: return DecodeTga(in);
    case ImageFileKind::Jpeg: return DecodeJpeg(in);
    case ImageFileKind::Png: return DecodePng(in);
    case ImageFileKind::Gif: return DecodeGif(in);
    case ImageFileKind::Jpeg2000: return DecodeJpeg2000(in);
    }
    // This is reached only for a value outside the enumerators.
    return nullptr;
}

std::unique_ptr<Image> LoadImageFile(const std::string& name, bool lookForAlpha, uint32_t maskOnlyColour) {
    std::unique_ptr<Image> image = ReadByExtension(name);
    if (!lookForAlpha)
        return image;

    // The mask is the file name with "_" before it, else the whole name with
    // "_" after it.
    const size_t slash = name.find_last_of("\\/");
    // For "gfx/tree", the mask is looked for as "gfx/_tree" and then as "gfx/tree_". The nested
    // loads pass false, so a mask never searches for a mask of its own.
    const size_t split = slash == std::string::npos ? 0 : slash + 1;
    std::unique_ptr<Image> mask =
        LoadImageFile(name.substr(0, split) + "_" + name.substr(split), false);
    if (!mask)
        mask = LoadImageFile(name + "_", false);
    if (!mask)
        return image;

    const size_t count =
        static_cast<size_t>(mask->GetWidth()) * static_cast<size_t>(mask->GetHeight());
    const uint32_t* m = mask->GetBits();
    if (image) {
        // A mask of another size is not used.
        if (image->GetWidth() == mask->GetWidth() && image->GetHeight() == mask->GetHeight()) {
            uint32_t* p = image->GetBits();
            // Alpha comes from the mask's low byte and the colour from the image; for example, a
            // mask pixel of 0xFF102030 gives alpha 0x30.
            for (size_t i = 0; i < count; ++i)
                p[i] = (p[i] & 0x00FFFFFFu) | ((m[i] & 0xFFu) << 24);
        }
        return image;
    }
    // Only the mask exists: it becomes the image, in the mask-only colour.
    const uint32_t rgb = maskOnlyColour & 0x00FFFFFFu;
    uint32_t* p = mask->GetBits();
    // For example, mask-only colour 0xFFFFFF and a mask low byte of 0x80 give the pixel
    // 0x80FFFFFF.
    for (size_t i = 0; i < count; ++i)
        p[i] = ((m[i] & 0xFFu) << 24) | rgb;
    return mask;
}

// The flag is atomic because loading threads read it while these calls change it.
void LoadJpeg2000Codec() { gJpeg2000Loaded = true; }
void UnloadJpeg2000Codec() { gJpeg2000Loaded = false; }
bool Jpeg2000CodecLoaded() { return gJpeg2000Loaded.load(); }

}  // namespace Vorn::ImageLib
