// The rasterizer's entry for software images as textures.
#include "graphics/MemoryImageRaster.h"

#include "graphics/MemoryImage.h"
#include "raster/TriangleRasterizer.h"

namespace Vorn {

void RasterizeTriangleStrip(const Rect& clip, const Color& color, const TriVertex* strip, int count,
                            MemoryImage* texture, void* pixels, int pitch, int format, bool bilinear,
                            bool vertexColor)
{
    // With no texture the strip is drawn untextured, and the image's flags and pixels are never
    // touched.
    if (!texture) {
        RasterizeTriangleStripTexels(clip, color, strip, count, nullptr, pixels, pitch, format, bilinear,
                                     vertexColor);
        return;
    }
    // The flags are brought up to date before they are copied, since PixelsChanged leaves them
    // marked stale after any drawing.
    texture->UpdateAlphaFlags();
    RasterTextureSource source;
    source.width = texture->GetWidth();
    source.height = texture->GetHeight();
    source.hasAlpha = texture->HasAlpha();
    source.hasTransparency = texture->HasTransparency();
    // The rasterizer hands owner back to texelsOf, where GetPixels may rebuild the 32-bit pixels
    // from the palette or native form.
    source.owner = texture;
    // The 32-bit pixels are made only once a triangle survives clipping.
    source.texelsOf = [](void* owner) -> const std::uint32_t* { return static_cast<MemoryImage*>(owner)->GetPixels(); };
    RasterizeTriangleStripTexels(clip, color, strip, count, &source, pixels, pitch, format, bilinear, vertexColor);
}

}  // namespace Vorn
