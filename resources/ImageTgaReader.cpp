// TGA: uncompressed true-colour images of 32 bits per pixel with their origin
// at the top left and 8 alpha bits; nothing else is read.
#include <vector>

#include "resources/ImageReaders.h"

namespace Vorn::ImageLib {

namespace {

constexpr uint8_t kTgaUncompressedTrueColour = 2;
constexpr uint8_t kTgaTopLeftEightAlphaBits = 0x28;

bool Skip(ImageInput& in, size_t count) {
    uint8_t scratch[256];
    while (count > 0) {
        size_t n = count < sizeof scratch ? count : sizeof scratch;
        if (in.Read(scratch, n) != n)
            return false;
        count -= n;
    }
    return true;
}

}  // namespace

std::unique_ptr<Image> DecodeTga(ImageInput& in) {
    uint8_t h[18];
    if (in.Read(h, sizeof h) != sizeof h)
        return nullptr;
    const uint8_t idLength = h[0];
    const uint8_t colourMapType = h[1];
    const uint8_t imageType = h[2];
    const int colourMapLength = h[5] | (h[6] << 8);
    const int colourMapEntryBits = h[7];
    const int width = h[12] | (h[13] << 8);
    const int height = h[14] | (h[15] << 8);
    const uint8_t pixelDepth = h[16];
    const uint8_t descriptor = h[17];

    if (pixelDepth != 32 || descriptor != kTgaTopLeftEightAlphaBits)
        return nullptr;
    // Colour-mapped and run-length images would be read as garbage: refuse them.
    if (imageType != kTgaUncompressedTrueColour || colourMapType > 1)
        return nullptr;
    if (!ImageSizeAllowed(width, height))
        return nullptr;
    // The ID field and a (meaningless) colour map of a true-colour image sit
    // between the header and the pixels.
    size_t before = idLength;
    if (colourMapType == 1)
        before += static_cast<size_t>(colourMapLength) * ((colourMapEntryBits + 7) / 8);
    if (!Skip(in, before))
        return nullptr;
    // A file too short for its pixels is refused before anything is allocated.
    int64_t size = in.Size();
    int64_t need = 18 + static_cast<int64_t>(before) + int64_t{width} * height * 4;
    if (size >= 0 && size < need)
        return nullptr;

    auto image = std::make_unique<Image>();
    if (!image->Create(width, height))
        return nullptr;
    uint32_t* bits = image->GetBits();
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        if (in.Read(row.data(), row.size()) != row.size())
            return nullptr;
        uint32_t* out = bits + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &row[static_cast<size_t>(x) * 4];
            out[x] = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        }
    }
    return image;
}

}  // namespace Vorn::ImageLib
