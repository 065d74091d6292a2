// The renderer's textures: an image cut into power-of-two pieces, filled
// from its pixels (or palette), read back into them, and drawn as quads,
// transformed quads or textured triangles split along piece borders.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "util/LockSection.h"
#include "display/D3DInterface.h"
#include "display/D3DPolygonClip.h"
#include "display/DDInterface.h"
#include "graphics/MemoryImage.h"
#include "platform/Device3D.h"
#include "platform/DrawDevice.h"
#include "platform/Palette.h"
#include "platform/Surface.h"

namespace Vorn {

using namespace Plat;

namespace {

// An image counts as palette-based only when it has both a palette and an index array; without the
// indices, its 32-bit pixels are used instead.
bool HasPaletteForm(const MemoryImage& m)
{
    return m.HasPalette() && m.GetColorIndices() != nullptr;
}

// Packs 32-bit ARGB into the 16-bit formats by keeping each channel's top bits; any other type
// passes through unchanged.
uint32_t ToTexel(uint32_t c, TextureType type)
{
    switch (type) {
    case TextureA4R4G4B4:
        // Each channel's top nibble lands in its own nibble of the texel: 0xFF8040C0 gives 0xF84C.
        return (c >> 16 & 0xF000) | (c >> 12 & 0x0F00) | (c >> 8 & 0x00F0) | (c >> 4 & 0x000F);
    case TextureR5G6B5:
        // Red and blue keep 5 bits, green keeps 6, and alpha is dropped: 0xFF8040C0 gives 0x8218.
        return (c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F);
    default:
        return c;
    }
}

// Reading back: 4-bit alpha widens as n x 17, so that translucent texels
// come back translucent; colours keep their top bits.
uint32_t FromTexel(uint32_t t, TextureType type)
{
    switch (type) {
    case TextureA4R4G4B4:
        // 0xF84C reads back as 0xFF8040C0; R5G6B5 texels always come back opaque, since that
        // format stores no alpha.
        return ((t >> 12) & 0xF) * 0x11000000u | ((t >> 8) & 0xF) << 20 | ((t >> 4) & 0xF) << 12 | (t & 0xF) << 4;
    case TextureR5G6B5:
        return 0xFF000000u | ((t >> 11) & 0x1F) << 19 | ((t >> 5) & 0x3F) << 10 | (t & 0x1F) << 3;
    default:
        return t;
    }
}

// Store and Load move only a texel's size in bytes, so a 16-bit texel goes through the first two
// bytes of the 32-bit value's memory.
void Store(uint8_t* p, int bytes, uint32_t v)
{
    std::memcpy(p, &v, static_cast<size_t>(bytes));
}
uint32_t Load(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytes));
    return v;
}

// Builds a vertex from position, diffuse colour and one texture coordinate; the remaining members
// take the fixed values 0, 1 and 0.
D3DVertex Vertex(float x, float y, uint32_t diffuse, float u, float v)
{
    return D3DVertex{x, y, 0, 1, diffuse, 0, u, v};
}

// Repacks a Color into the 0xAARRGGBB layout used for the vertices' diffuse colour.
uint32_t Pack(const Color& c)
{
    return static_cast<uint32_t>(c.alpha) << 24 | static_cast<uint32_t>(c.red) << 16 |
           static_cast<uint32_t>(c.green) << 8 | static_cast<uint32_t>(c.blue);
}

}  // namespace

// ---------------------------------------------------------------- records

bool D3DInterface::PrepareImageTexture(MemoryImage* image)
{
    if (image == nullptr)
        return false;
    TextureData* data = image->GetTextureData();
    bool made = false;
    bool release = false;
    // Only the first call for an image creates its record and adds the image to mTexturedImages,
    // under the display lock.
    if (data == nullptr) {
        data = new TextureData;
        image->SetTextureData(data);
        {
            ScopedSectionLock lock(mDisplay->GetLock());
            mTexturedImages.insert(image);
        }
        // The wish to drop pixels is read before the upload. The pixels are released only after
        // RefreshTextures has copied them into textures, and only on this first call.
        release = image->ReleasePixelsWanted();
        made = true;
    }
    RefreshTextures(data, image);
    if (made && release)
        image->ReleasePixels();
    // True unless CreateTextures failed to make a piece's surface and marked the record
    // TextureNone.
    return data->type != TextureNone;
}

void D3DInterface::RemoveImageTexture(MemoryImage* image)
{
    if (image == nullptr)
        return;
    if (TextureData* data = image->GetTextureData()) {
        delete data;
        image->SetTextureData(nullptr);
    }
    // The lock is taken only while a display is attached; without one, the set is changed
    // directly.
    if (mDisplay != nullptr) {
        ScopedSectionLock lock(mDisplay->GetLock());
        mTexturedImages.erase(image);
    } else {
        mTexturedImages.erase(image);
    }
}

void D3DInterface::RefreshTextures(TextureData* data, MemoryImage* image)
{
    // Textures are made or refilled when none exist, the image changed size, its change count
    // moved on, or its texture flags changed; otherwise the current pieces stay.
    if (data->type == TextureNone || data->imageWidth != image->mWidth || data->imageHeight != image->mHeight ||
        data->changeCount != image->GetChangeCount() || data->textureFlags != image->GetTextureFlags())
        CreateTextures(image, data);
}

void D3DInterface::CreatePieces(TextureData* data, MemoryImage* image)
{
    const int W = image->mWidth, H = image->mHeight;
    int pw = W, ph = H;
    // pw and ph come back as the size of full pieces. The image is covered by a grid of them, and
    // the last column and the last row get their own sizes.
    ChooseTextureSize(pw, ph, false, data->textureFlags);
    int cw = pw, ch = ph;          // last column
    // When the width is not a multiple of pw, the last column only holds the remainder, so its
    // width is chosen again from W % pw.
    if (W % pw > 0) {
        cw = W % pw;
        ch = ph;
        ChooseTextureSize(cw, ch, true, 0);
    }
    int rw = pw, rh = ph;          // last row
    if (H % ph > 0) {
        rw = pw;
        rh = H % ph;
        ChooseTextureSize(rw, rh, true, 0);
    }
    // The corner takes the last column's width and the last row's height. Columns, then rows, then
    // the corner are assigned below, so each later assignment overrides the earlier ones at shared
    // cells.
    int kw = cw, kh = rh;          // corner
    ChooseTextureSize(kw, kh, true, 0);
    data->pieceWidth = pw;
    data->pieceHeight = ph;
    // Ceiling division: W=300 with pw=256 gives across=2.
    data->across = (W + pw - 1) / pw;
    data->down = (H + ph - 1) / ph;
    data->pieces.assign(static_cast<size_t>(data->across) * static_cast<size_t>(data->down), TexturePiece{nullptr, pw, ph});
    for (int r = 0; r < data->down; ++r)
        data->Piece(data->across - 1, r) = TexturePiece{nullptr, cw, ch};
    for (int c = 0; c < data->across; ++c)
        data->Piece(c, data->down - 1) = TexturePiece{nullptr, rw, rh};
    if (!data->pieces.empty())
        data->Piece(data->across - 1, data->down - 1) = TexturePiece{nullptr, kw, kh};
    // maxU and maxV give the image's size in piece units, e.g. 300/256 = 1.171875;
    // DrawTexturedTriangles scales its 0..1 coordinates by them.
    data->maxU = static_cast<float>(W) / static_cast<float>(pw);
    data->maxV = static_cast<float>(H) / static_cast<float>(ph);
}

std::shared_ptr<Surface> D3DInterface::CreateTextureSurface(int width, int height, TextureType type)
{
    // Texture stage 0 is unbound before a surface is made; if unbinding fails, the caller gets
    // nullptr.
    if (CheckDXError("SetTexture NULL", mDevice->SetTexture(0, nullptr)))
        return nullptr;
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.width = width;
    desc.height = height;
    desc.caps = DDSCAPS_TEXTURE;
    // The surface asks for texture management, and its pixel format follows the chosen
    // TextureType.
    desc.caps2 = DDSCAPS2_D3DTEXTUREMANAGE;
    desc.pixelFormat = TexturePixelFormat(type);
    std::shared_ptr<Surface> out;
    if (mDD->CreateSurface(desc, out) != DD_OK)
        return nullptr;
    return out;
}

void D3DInterface::CreateTextures(MemoryImage* image, TextureData* data)
{
    image->FreeSoftwareData();
    image->UpdateAlphaFlags();
    const int flags = image->GetTextureFlags();
    TextureType type = TextureA8R8G8B8;
    // An image without alpha or transparency goes to R5G6B5 when the device supports it and the
    // flags do not ask for A8R8G8B8; the palette form below can still override this.
    if (!image->HasAlpha() && !image->HasTransparency() && (gSupportedTextureTypes & TextureR5G6B5) &&
        !(flags & UseA8R8G8B8))
        type = TextureR5G6B5;

    // A palette form goes up as indices with its palette, when the device can.
    std::shared_ptr<Palette> palette;
    bool paletteMade = false;
    if (HasPaletteForm(*image) && (gSupportedTextureTypes & TexturePalette8)) {
        PaletteEntry entries[256];
        const uint32_t* table = image->GetColorTable();
        // Each table entry is 0xAARRGGBB and is split into red, green, blue, with alpha as the
        // entry's fourth member.
        for (int i = 0; i < 256; ++i)
            entries[i] = PaletteEntry{static_cast<uint8_t>(table[i] >> 16), static_cast<uint8_t>(table[i] >> 8),
                                      static_cast<uint8_t>(table[i]), static_cast<uint8_t>(table[i] >> 24)};
        // Refreshing the same textures changes the colours of the palette
        // the pieces already use, instead of a new one they would not see.
        if (data->type == TexturePalette8 && data->palette &&
            data->palette->SetEntries(0, 256, entries) == DD_OK) {
            palette = data->palette;
            type = TexturePalette8;
        } else if (mDD->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA, entries, palette) == DD_OK) {
            type = TexturePalette8;
            paletteMade = true;
        } else {
            // A failed palette clears TexturePalette8 from the global supported set, so later
            // images no longer try it. This image falls through to the direct formats.
            gSupportedTextureTypes &= ~TexturePalette8;
            palette.reset();
        }
    }
    // An image still on A8R8G8B8 drops to A4R4G4B4 when the flags ask for it and it is supported
    // (or 8888 is not), or when 8888 is unsupported.
    if (type == TextureA8R8G8B8) {
        if (flags & UseA4R4G4B4) {
            if ((gSupportedTextureTypes & TextureA4R4G4B4) || !(gSupportedTextureTypes & TextureA8R8G8B8))
                type = TextureA4R4G4B4;
        } else if (!(gSupportedTextureTypes & TextureA8R8G8B8)) {
            type = TextureA4R4G4B4;
        }
    }

    // A change of size, format or flags, or an empty grid, discards every surface and recomputes
    // the pieces; otherwise the existing surfaces are refilled in place.
    const bool rebuild = data->imageWidth != image->mWidth || data->imageHeight != image->mHeight ||
                         data->type != type || data->textureFlags != flags || data->pieces.empty();
    if (rebuild) {
        data->ReleaseTextures();
        data->type = type;
        data->textureFlags = flags;
        CreatePieces(data, image);
    }
    // A new palette counts as 1024 bytes of video memory (256 four-byte entries). A reused palette
    // keeps its count, and without a palette the old one is dropped.
    if (paletteMade) {
        data->palette = palette;
        data->videoMemory += 1024;
    } else if (!palette) {
        data->palette.reset();
    }

    const int W = image->mWidth, H = image->mHeight;
    int row = 0;
    for (int y = 0; y < H; y += data->pieceHeight, ++row) {
        int col = 0;
        for (int x = 0; x < W; x += data->pieceWidth, ++col) {
            TexturePiece& piece = data->Piece(col, row);
            // Surfaces are made only for a rebuilt grid or a missing piece, and each new one gets
            // the palette attached.
            if (rebuild || !piece.texture) {
                piece.texture = CreateTextureSurface(piece.width, piece.height, type);
                if (!piece.texture) {
                    // A failure marks the record TextureNone and returns before the size and
                    // change count are stored, so the next RefreshTextures tries again.
                    data->type = TextureNone;
                    return;
                }
                if (data->palette)
                    piece.texture->SetPalette(data->palette);
                // Memory is counted from the piece's full size, padding included: a 64 x 128
                // R5G6B5 piece at two bytes per texel adds 64 x 2 x 128 = 16384.
                data->videoMemory += static_cast<std::int64_t>(piece.width) * TextureBytesPerTexel(type) * piece.height;
            }
            // Every piece is refilled on each call, not only new ones, because this runs whenever
            // the image's pixels changed.
            UploadPiece(piece.texture.get(), x, y, piece.width, piece.height, type, image);
        }
    }
    data->imageWidth = W;
    data->imageHeight = H;
    data->changeCount = image->GetChangeCount();
    data->type = type;
}

void D3DInterface::UploadPiece(Surface* texture, int x, int y, int pw, int ph, TextureType type, MemoryImage* image)
{
    if (texture == nullptr)
        return;
    SurfaceDesc d;
    if (CheckDXError("Lock Texture", texture->Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_WRITEONLY)))
        return;
    // w and h count the image texels inside this piece: a 64-wide piece at x=256 in a 300-wide
    // image gets w=44, and padRight is set.
    const int w = std::min(pw, image->mWidth - x), h = std::min(ph, image->mHeight - y);
    const bool padRight = w < pw, padBottom = h < ph;
    const int bytes = TextureBytesPerTexel(type);
    uint8_t* bits = static_cast<uint8_t*>(d.surface);
    const bool palette = HasPaletteForm(*image);
    const uint32_t* table = palette ? image->GetColorTable() : nullptr;
    const uint8_t* indices = palette ? image->GetColorIndices() : nullptr;
    const uint32_t* pixels = palette ? nullptr : image->GetPixels();
    if (w > 0 && h > 0 && bits != nullptr && (palette || pixels != nullptr)) {
        const size_t stride = static_cast<size_t>(image->mWidth);
        for (int r = 0; r < h; ++r) {
            uint8_t* out = bits + static_cast<std::ptrdiff_t>(r) * d.pitch;
            const size_t at = static_cast<size_t>(y + r) * stride + static_cast<size_t>(x);
            for (int c = 0; c < w; ++c) {
                uint32_t texel;
                // TexturePalette8 surfaces store the index byte itself. Other formats store the
                // colour converted to their texel layout, looked up through the table for palette
                // images.
                if (type == TexturePalette8)
                    texel = indices[at + static_cast<size_t>(c)];
                else
                    texel = ToTexel(palette ? table[indices[at + static_cast<size_t>(c)]] : pixels[at + static_cast<size_t>(c)],
                                    type);
                Store(out + static_cast<std::ptrdiff_t>(c) * bytes, bytes, texel);
            }
            // One more texel repeats the last, so that filtering at the
            // image's edge does not read undefined texels.
            if (padRight)
                std::memcpy(out + static_cast<std::ptrdiff_t>(w) * bytes, out + static_cast<std::ptrdiff_t>(w - 1) * bytes,
                            static_cast<size_t>(bytes));
        }
        // The bottom padding copies the whole last written row, including its right padding texel.
        if (padBottom)
            std::memcpy(bits + static_cast<std::ptrdiff_t>(h) * d.pitch, bits + static_cast<std::ptrdiff_t>(h - 1) * d.pitch,
                        static_cast<size_t>(d.pitch));
    }
    CheckDXError("Texture Unlock", texture->Unlock(nullptr));
}

bool D3DInterface::ReadTexturesIntoImage(MemoryImage* image, uint32_t* pixels)
{
    TextureData* data = image != nullptr ? image->GetTextureData() : nullptr;
    // A record that lags the image's change count, or has no textures, cannot give the current
    // pixels, so the caller gets false.
    if (data == nullptr || data->changeCount != image->GetChangeCount() || data->type == TextureNone)
        return false;
    // The palette read back as ARGB maps indices to colours; for other formats the array stays
    // zero.
    uint32_t palette[256] = {};
    if (data->type == TexturePalette8 && data->palette)
        data->palette->ToArgb(palette);
    const int bytes = TextureBytesPerTexel(data->type);
    const size_t stride = static_cast<size_t>(image->mWidth);
    for (int row = 0; row < data->down; ++row)
        for (int col = 0; col < data->across; ++col) {
            TexturePiece& piece = data->Piece(col, row);
            // pixels must hold mWidth x mHeight values; an early false can leave the pieces
            // already read written into it.
            if (!piece.texture)
                return false;
            SurfaceDesc d;
            if (CheckDXError("Lock Texture", piece.texture->Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_READONLY)))
                return false;
            const int x0 = col * data->pieceWidth, y0 = row * data->pieceHeight;
            // Only the image's part of each piece is copied back, and padding texels are skipped.
            const int w = std::min(image->mWidth - x0, piece.width), h = std::min(image->mHeight - y0, piece.height);
            const uint8_t* bits = static_cast<const uint8_t*>(d.surface);
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) {
                    const uint32_t t = Load(bits + static_cast<std::ptrdiff_t>(r) * d.pitch + static_cast<std::ptrdiff_t>(c) * bytes, bytes);
                    pixels[static_cast<size_t>(y0 + r) * stride + static_cast<size_t>(x0 + c)] =
                        data->type == TexturePalette8 ? palette[t & 0xFF] : FromTexel(t, data->type);
                }
            CheckDXError("Texture Unlock", piece.texture->Unlock(nullptr));
        }
    return true;
}

// ---------------------------------------------------------------- drawing

const std::shared_ptr<Surface>& D3DInterface::GetPieceTexture(TextureData* data, int x, int y, int& w, int& h,
                                                              float& u0, float& v0, float& u1, float& v1)
{
    // x and y are image coordinates. The piece is found by dividing by the full piece size, and w
    // and h come back cut at that piece's right and bottom edges.
    TexturePiece& piece = data->Piece(x / data->pieceWidth, y / data->pieceHeight);
    const int px = x % data->pieceWidth, py = y % data->pieceHeight;
    const int right = std::min(px + w, piece.width), bottom = std::min(py + h, piece.height);
    w = right - px;
    h = bottom - py;
    // u and v are relative to the piece's own size. With 256-wide pieces, x=200 and w=100 give
    // w=56, u0=0.78125 and u1=1; a 64-wide last column holding 44 texels ends at u1=0.6875.
    u0 = static_cast<float>(px) / static_cast<float>(piece.width);
    v0 = static_cast<float>(py) / static_cast<float>(piece.height);
    u1 = static_cast<float>(right) / static_cast<float>(piece.width);
    v1 = static_cast<float>(bottom) / static_cast<float>(piece.height);
    return piece.texture;
}

// Walks the parts of the source rectangle piece by piece, row by row, with
// their positions from (x0, y0) on; false from the call stops the walk.
template <class Part>
void D3DInterface::ForEachPart(TextureData* data, const Rect& src, float x0, float y0, Part&& part)
{
    if (!Rect(0, 0, data->imageWidth, data->imageHeight).Contains(src))
        return;   // pieces exist only for the image's own area
    float dy = y0;
    for (int sy = src.y; sy < src.y + src.height;) {
        float dx = x0;
        // All parts in a row lie in the same row of pieces, so their heights match, and the last
        // one's height advances to the next row.
        int rowH = 0;
        for (int sx = src.x; sx < src.x + src.width;) {
            int w = src.x + src.width - sx, h = src.y + src.height - sy;
            float u0, v0, u1, v1;
            const std::shared_ptr<Surface>& tex = GetPieceTexture(data, sx, sy, w, h, u0, v0, u1, v1);
            if (w <= 0 || h <= 0)
                return;   // a piece without room: nothing sensible to draw
            // CheckDXError returns true on failure, so a part whose texture cannot be bound is
            // skipped, while the position still advances.
            if (!CheckDXError("SetTexture gTexture", mDevice->SetTexture(0, tex)))
                part(dx, dy, static_cast<float>(w), static_cast<float>(h), u0, v0, u1, v1);
            dx += static_cast<float>(w);
            sx += w;
            rowH = h;
        }
        dy += static_cast<float>(rowH);
        sy += rowH;
    }
}

void D3DInterface::BlitPieces(TextureData* data, float x, float y, const Rect& src, const Color& color)
{
    const uint32_t c = Pack(color);
    ForEachPart(data, src, x, y, [&](float dx, float dy, float w, float h, float u0, float v0, float u1, float v1) {
        // Moving the quad up and left by half a pixel lines texel centres up with pixel centres
        // under Direct3D's screen-space mapping.
        const float l = dx - 0.5f, t = dy - 0.5f;
        const D3DVertex v[4] = {Vertex(l, t, c, u0, v0), Vertex(l, t + h, c, u0, v1), Vertex(l + w, t, c, u1, v0),
                                Vertex(l + w, t + h, c, u1, v1)};
        // The strip order top-left, bottom-left, top-right, bottom-right makes two triangles that
        // cover the quad.
        CheckDXError("DrawPrimitive (Tri) 1", mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, kD3DVertexFormat, v, 4, D3DDP_WAIT));
    });
}

void D3DInterface::BlitPiecesTransformed(const Color& color, TextureData* data, const Matrix3x3& matrix,
                                         const Rect& src, const Rect* clip, float x, float y, bool centred)
{
    const uint32_t c = Pack(color);
    // A centred draw puts the middle of the source rectangle at the matrix origin, so (x, y) is
    // where its centre lands.
    const float ox = centred ? -static_cast<float>(src.width) / 2 : 0.0f;
    const float oy = centred ? -static_cast<float>(src.height) / 2 : 0.0f;
    // The half-pixel shift applies only to uncentred draws.
    const float shift = centred ? 0.0f : 0.5f;
    auto place = [&](float px, float py) {
        const FloatPoint p = matrix.TransformPoint(FloatPoint(px, py));
        return FloatPoint(p.x + x - shift, p.y + y - shift);
    };
    auto inside = [&](const FloatPoint& p) {
        return p.x >= static_cast<float>(clip->x) && p.x < static_cast<float>(clip->x + clip->width) &&
               p.y >= static_cast<float>(clip->y) && p.y < static_cast<float>(clip->y + clip->height);
    };
    ForEachPart(data, src, ox, oy, [&](float dx, float dy, float w, float h, float u0, float v0, float u1, float v1) {
        const FloatPoint tl = place(dx, dy), bl = place(dx, dy + h), tr = place(dx + w, dy), br = place(dx + w, dy + h);
        // The clip's right and bottom edges count as outside. Only a quad with all four corners
        // inside goes straight to the device.
        if (clip == nullptr || (inside(tl) && inside(bl) && inside(tr) && inside(br))) {
            const D3DVertex v[4] = {Vertex(tl.x, tl.y, c, u0, v0), Vertex(bl.x, bl.y, c, u0, v1),
                                    Vertex(tr.x, tr.y, c, u1, v0), Vertex(br.x, br.y, c, u1, v1)};
            CheckDXError("DrawPrimitive (Tri) 3", mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, kD3DVertexFormat, v, 4, D3DDP_WAIT));
            return;
        }
        // For clipping, the corners are listed around the quad's edge (top-left, bottom-left,
        // bottom-right, top-right), not in strip order.
        ClipVertexList polygon;
        polygon.Append(Vertex(tl.x, tl.y, c, u0, v0));
        polygon.Append(Vertex(bl.x, bl.y, c, u0, v1));
        polygon.Append(Vertex(br.x, br.y, c, u1, v1));
        polygon.Append(Vertex(tr.x, tr.y, c, u1, v0));
        ClipAndDrawPolygon(*clip, polygon, *this);
    });
}

void D3DInterface::DrawTexturedTriangles(TextureData* data, const TriVertex (*triangles)[3], int count,
                                         const Color& color, float x, float y)
{
    // Nothing is drawn for a non-positive count, a null array or an image without pieces.
    if (count <= 0 || triangles == nullptr || data->pieces.empty())
        return;
    const uint32_t fallback = Pack(color);
    auto vertex = [&](const TriVertex& t) {
        // Triangle u and v span the whole image as 0..1 and are scaled into piece units; a vertex
        // colour of 0 takes the colour passed in.
        return Vertex(x + t.x, y + t.y, t.color != 0 ? t.color : fallback, t.u * data->maxU, t.v * data->maxV);
    };
    // When one piece covers the whole image, all triangles share one texture and are sent in
    // batches.
    if (data->maxU <= 1 && data->maxV <= 1) {
        if (CheckDXError("SetTexture gTexture", mDevice->SetTexture(0, data->pieces[0].texture)))
            return;
        // 300 vertices is exactly 100 triangles, so each batch is flushed after whole triangles,
        // and the remainder goes with the last triangle.
        D3DVertex batch[300];
        int n = 0;
        for (int i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k)
                batch[n++] = vertex(triangles[i][k]);
            if (n == 300 || i == count - 1) {
                CheckDXError("DrawPrimitive (TriList)",
                             mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, kD3DVertexFormat, batch, static_cast<uint32_t>(n),
                                                    D3DDP_WAIT));
                n = 0;
            }
        }
        return;
    }
    const TexturePiece& first = data->pieces[0];
    for (int i = 0; i < count; ++i) {
        D3DVertex v[3];
        // The triangle's bounding box in piece units picks the pieces it can touch.
        float minU = data->maxU, minV = data->maxV, maxU = 0, maxV = 0;
        for (int k = 0; k < 3; ++k) {
            v[k] = vertex(triangles[i][k]);
            minU = std::min(minU, v[k].u);
            minV = std::min(minV, v[k].v);
            maxU = std::max(maxU, v[k].u);
            maxV = std::max(maxV, v[k].v);
        }
        // A triangle with any non-finite coordinate is skipped, since its box cannot become piece
        // indices.
        if (!std::isfinite(minU) || !std::isfinite(minV) || !std::isfinite(maxU) || !std::isfinite(maxV))
            continue;
        // floor and ceil give a half-open range of pieces: 0 < u < 1.17 gives columns 0 and 1,
        // clamped to the grid.
        const int c0 = std::clamp(static_cast<int>(std::floor(minU)), 0, data->across);
        const int c1 = std::clamp(static_cast<int>(std::ceil(maxU)), 0, data->across);
        const int r0 = std::clamp(static_cast<int>(std::floor(minV)), 0, data->down);
        const int r1 = std::clamp(static_cast<int>(std::ceil(maxV)), 0, data->down);
        for (int row = r0; row < r1; ++row)
            for (int col = c0; col < c1; ++col) {
                const TexturePiece& piece = data->Piece(col, row);
                ClipVertexList polygon;
                for (const D3DVertex& p : v) {
                    D3DVertex local = p;
                    local.u -= static_cast<float>(col);
                    local.v -= static_cast<float>(row);
                    // Local coordinates count in full-piece units, so the last row and column
                    // rescale them to their own size: u=1.171875 becomes 0.171875 x 256/64 =
                    // 0.6875 in a 64-wide last piece.
                    if (row == data->down - 1)
                        local.v *= static_cast<float>(first.height) / static_cast<float>(piece.height);
                    if (col == data->across - 1)
                        local.u *= static_cast<float>(first.width) / static_cast<float>(piece.width);
                    polygon.Append(local);
                }
                // The triangle is cut to this piece's part; fewer than three vertices left means
                // nothing of it falls on this piece.
                ClipToTextureRange(polygon);
                if (polygon.Count() < 3)
                    continue;
                if (!CheckDXError("SetTexture gTexture", mDevice->SetTexture(0, piece.texture)))
                    CheckDXError("DrawPrimitive (Tri) 4",
                                 mDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, kD3DVertexFormat, polygon.Data(),
                                                        static_cast<uint32_t>(polygon.Count()), D3DDP_WAIT));
            }
    }
}

}  // namespace Vorn
