#pragma once
// An image's Direct3D textures: the grid of power-of-two pieces it is cut
// into, the pixel type they share, and the limits of the device that size
// them. Kept by the renderer (D3DInterface), pointed at by the image.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DrawTypes.h"

namespace Vorn {

namespace Plat {
class Surface;
class Palette;
}

// Texture pixel types; a set of them is a bit set.
enum TextureType : int {
    TextureNone = 0,
    TextureA8R8G8B8 = 1,
    TextureA4R4G4B4 = 2,
    TextureR5G6B5 = 4,
    TexturePalette8 = 8,
};

// The manifest's texture flags of an image (MemoryImage::GetTextureFlags).
enum ImageTextureFlags : int {
    MinSubdivide = 1,
    UseA4R4G4B4 = 4,
    UseA8R8G8B8 = 8,
};

// The pixel format made for a type, and the type of a reported format
// (TextureNone when it matches none exactly).
Plat::PixelFormat TexturePixelFormat(TextureType type);
TextureType TextureTypeOf(const Plat::PixelFormat& format);
int TextureBytesPerTexel(TextureType type);

struct TextureLimits {
    int minWidth = 64;
    int minHeight = 64;
    int maxWidth = 64;
    int maxHeight = 64;
    int maxAspectRatio = 1;
};

// Process-wide, set from the device by D3DInterface::InitD3D.
extern TextureLimits gTextureLimits;
extern int gSupportedTextureTypes;

struct TexturePiece {
    std::shared_ptr<Plat::Surface> texture;
    int width = 0;    // the texture's size
    int height = 0;
};

class TextureData {
public:
    TextureData() = default;
    ~TextureData() { ReleaseTextures(); }
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;

    // Every piece's texture and the palette let go; the grid emptied.
    void ReleaseTextures();
    TexturePiece& Piece(int column, int row) { return pieces[static_cast<size_t>(row * across + column)]; }

    std::vector<TexturePiece> pieces;   // row by row
    std::shared_ptr<Plat::Palette> palette;
    int imageWidth = 0;
    int imageHeight = 0;
    int across = 0;
    int down = 0;
    int pieceWidth = 64;    // the grid step
    int pieceHeight = 64;
    int changeCount = 0;
    // Bytes of every piece's texels plus 1024 per palette made; 64 bits, so
    // that a large image set cannot wrap the sum.
    std::int64_t videoMemory = 0;
    float maxU = 0;         // the image's extent in grid units
    float maxV = 0;
    TextureType type = TextureNone;
    int textureFlags = 0;
};

// The piece size for an image size: the next power of two when it wastes at
// most 64 texels, else the largest smaller one whose remainder is small or
// a power of two; whole (or MinSubdivide) takes the next power of two.
// Limited by gTextureLimits.
void ChooseTextureSize(int& width, int& height, bool whole, int flags);

}  // namespace Vorn
