#include "display/DDImage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "display/D3DInterface.h"
#include "display/DDInterface.h"
#include "platform/DrawDevice.h"
#include "graphics/ImageServices.h"

namespace Vorn {

using namespace Plat;

namespace {

inline uint32_t Shl(uint32_t v, int n)
{
    return n >= 0 && n < 32 ? v << n : 0;
}
inline uint32_t Shr(uint32_t v, int n)
{
    return n >= 0 && n < 32 ? v >> n : 0;
}

// Between 0xAARRGGBB words and surface pixels: bit counts and shifts of the
// display, masks of the locked surface.
struct PixelConverter {
    int rBits, gBits, bBits, rShift, gShift, bShift;
    uint32_t rMask, gMask, bMask;

    PixelConverter(const NativeDisplay& d, const SurfaceDesc& lock)
        : rBits(d.redBits), gBits(d.greenBits), bBits(d.blueBits),
          rShift(d.redShift), gShift(d.greenShift), bShift(d.blueShift),
          rMask(lock.pixelFormat.redMask), gMask(lock.pixelFormat.greenMask), bMask(lock.pixelFormat.blueMask)
    {
    }
    // The top bits of each channel moved under its mask.
    uint32_t ToSurface(uint32_t p) const
    {
        return (Shl(Shr(p, 8 - bBits), bShift) & bMask) | (Shl(Shr(p, 16 - gBits), gShift) & gMask) |
               (Shl(Shr(p, 24 - rBits), rShift) & rMask);
    }
    // Opaque ARGB; the low bits of narrow channels stay 0.
    uint32_t ToArgb(uint32_t p) const
    {
        uint32_t r = Shl(Shr(p, rShift), 8 - rBits) & 0xFFu;
        uint32_t g = Shl(Shr(p, gShift), 8 - gBits) & 0xFFu;
        uint32_t b = Shl(Shr(p, bShift), 8 - bBits) & 0xFFu;
        return 0xFF000000u | r << 16 | g << 8 | b;
    }
};

inline uint8_t* RowOf(const SurfaceDesc& d, int y)
{
    return static_cast<uint8_t*>(d.surface) + static_cast<std::ptrdiff_t>(y) * d.pitch;
}

inline void StoreSurfacePixel(uint8_t* row, int x, int bpp, uint32_t v)
{
    if (bpp == 16) {
        uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(row + static_cast<std::size_t>(x) * 2, &w, 2);
    } else {
        std::memcpy(row + static_cast<std::size_t>(x) * 4, &v, 4);
    }
}

inline uint32_t LoadSurfacePixel(const uint8_t* row, int x, int bpp)
{
    if (bpp == 16) {
        uint16_t w;
        std::memcpy(&w, row + static_cast<std::size_t>(x) * 2, 2);
        return w;
    }
    uint32_t v;
    std::memcpy(&v, row + static_cast<std::size_t>(x) * 4, 4);
    return v;
}

}  // namespace

// ---------------------------------------------------------------- lifetime

DDImage::DDImage() : MemoryImage(nullptr), mDDInterface(DDInterface::GetDefault())
{
    SharedSetup();
}

DDImage::DDImage(DDInterface* display)
    : MemoryImage(display != nullptr ? display->GetApp() : nullptr), mDDInterface(display)
{
    SharedSetup();
}

void DDImage::SharedSetup()
{
    mSurface.reset();
    if (mDDInterface != nullptr)
        mDDInterface->AddDDImage(this);
}

DDImage::~DDImage()
{
    mSurface.reset();
    if (mDDInterface != nullptr)
        mDDInterface->RemoveDDImage(this);
}

void DDImage::DetachFromDisplay()
{
    // The picture must survive its surface: read it back while the display's
    // format is still known.
    if (mSurface && !mPixels && !mColorTable)
        ReadBackIgnoringSurfaceOnly();
    mSurface.reset();
    mLockCount = 0;
    mSurfaceGiven = false;
    mDDInterface = nullptr;
}

// ---------------------------------------------------------------- surface

bool DDImage::IsOn3DScreen() const
{
    return mDDInterface != nullptr && mDDInterface->mIs3D && mSurface &&
           mSurface.get() == mDDInterface->GetDrawSurface();
}

bool DDImage::IsImageOn3DScreen(Image* image)
{
    auto* dd = dynamic_cast<DDImage*>(image);
    return dd != nullptr && dd->IsOn3DScreen();
}

Surface* DDImage::GetSurface()
{
    if (!mSurface || mSurface->IsLost() != DD_OK)
        GenerateDDSurface();
    return mSurface.get();
}

bool DDImage::PrepareToDrawInto(Image* destination)
{
    auto* target = dynamic_cast<DDImage*>(destination);
    if (target != nullptr && target->IsOn3DScreen()) {
        D3DInterface* renderer = target->mDDInterface->GetRenderer();
        return renderer != nullptr && renderer->GetDevice() != nullptr && renderer->PrepareImageTexture(this);
    }
    if (mDDInterface == nullptr || ChangesOften())
        return false;
    return GenerateDDSurface();
}

bool DDImage::GenerateDDSurface()
{
    if (mSurface) {
        if (mSurface->IsLost() == DD_OK)
            return true;
        // A lost surface no longer holds the picture. One made from memory is
        // made again from memory; anything else is reported, never drawn from.
        if (mSurfaceGiven || (!mPixels && !mColorTable) || mLockCount > 0)
            return false;
        mSurface.reset();
    }
    if (mDDInterface == nullptr)
        return false;
    // The surface is filled from the 32-bit pixels, so they are made first
    // from whatever form the picture has (a palette, the native pixels left
    // after a release, or nothing yet: an empty image is all transparent).
    // Without them the surface would start black and have no key.
    if (!mPixels && GetPixels() == nullptr)
        return false;
    UpdateAlphaFlags();
    if (mHasAlpha)
        return false;
    mSurfaceGenerated = true;

    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = mWidth;
    desc.height = mHeight;
    desc.caps = mVideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;

    ScopedSectionLock lock(mDDInterface->GetLock());
    std::shared_ptr<Surface> made;
    if (mDDInterface->CreateSurface(desc, made) != DD_OK || !made)
        return false;
    mSurface = std::move(made);
    if (!LockSurface())
        return false;

    const SurfaceDesc& d = mLockedSurfaceDesc;
    const int bpp = d.pixelFormat.bitsPerPixel;
    const PixelConverter conv(*mDDInterface, d);
    const uint32_t* px = mPixels.get();
    mSurface->NoteWritten(DrawRect{0, 0, d.width, d.height});
    // Never past the locked surface, whatever the image claims.
    const int w = std::min(mWidth, d.width);
    const int h = std::min(mHeight, d.height);
    const std::size_t stride = static_cast<std::size_t>(std::max(mWidth, 0));
    const bool transparent = mHasTransparency && px != nullptr;
    auto pixel = [&](int x, int y) { return px[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)]; };

    // The first pixel that is not opaque proposes the key.
    auto firstNotOpaque = [&]() -> uint32_t {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((pixel(x, y) >> 24) < 255)
                    return bpp == 16 ? conv.ToSurface(pixel(x, y)) : pixel(x, y);
        return 0;
    };
    // Only a picture with transparent pixels needs a key.
    uint32_t key = transparent ? firstNotOpaque() : 0;
    if (transparent && !mFirstPixelTrans) {
        const uint32_t keyBits = bpp == 16 ? key : (key & 0xFFFFFFu);
        bool collides = false;
        for (int y = 0; y < h && !collides; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = pixel(x, y);
                if ((p >> 24) == 255 && (conv.ToSurface(p) & 0xFFFFFFu) == keyBits) {
                    collides = true;
                    break;
                }
            }
        if (collides) {
            // Every value a visible pixel uses is marked; the key is the first free one.
            const std::size_t values = bpp == 16 ? (std::size_t(1) << 16) : (std::size_t(1) << 24);
            std::vector<uint64_t> used(values / 64, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint32_t p = pixel(x, y);
                    if ((p >> 24) > 0) {
                        uint32_t v = conv.ToSurface(p) & static_cast<uint32_t>(values - 1);
                        used[v / 64] |= uint64_t(1) << (v % 64);
                    }
                }
            for (std::size_t i = 0; i < used.size(); ++i)
                if (used[i] != ~uint64_t(0)) {
                    key = static_cast<uint32_t>(i * 64 + static_cast<std::size_t>(__builtin_ctzll(~used[i])));
                    break;
                }
        } else {
            key = keyBits;
        }
    }
    if (transparent && mFirstPixelTrans && w > 0 && h > 0)
        key = conv.ToSurface(pixel(0, 0));

    // The usual 32-bit layout holds each channel where the picture has it:
    // only the top byte goes, in whole rows the compiler vectorises.
    const bool sameLayout = bpp == 32 && conv.rMask == 0xFF0000u && conv.gMask == 0x00FF00u && conv.bMask == 0x0000FFu &&
                            conv.rBits == 8 && conv.gBits == 8 && conv.bBits == 8 && conv.rShift == 16 &&
                            conv.gShift == 8 && conv.bShift == 0;
    if (px != nullptr && sameLayout && !transparent) {
        for (int y = 0; y < h; ++y) {
            const uint32_t* from = px + static_cast<std::size_t>(y) * stride;
            uint8_t* row = RowOf(d, y);
            for (int x = 0; x < w; ++x) {
                const uint32_t v = from[x] & 0xFFFFFFu;
                std::memcpy(row + static_cast<std::size_t>(x) * 4, &v, 4);
            }
        }
    } else if (px != nullptr) {
        for (int y = 0; y < h; ++y) {
            uint8_t* row = RowOf(d, y);
            for (int x = 0; x < w; ++x) {
                uint32_t p = pixel(x, y);
                bool keyed = transparent && !mFirstPixelTrans && (p >> 24) < 255;
                StoreSurfacePixel(row, x, bpp, keyed ? key : conv.ToSurface(p));
            }
        }
    }
    if (transparent) {
        ColorKey ck{key, key};
        mSurface->SetColorKey(DDCKEY_SRCBLT, &ck);
    }
    UnlockSurface();
    return true;
}

void DDImage::DeleteDDSurface()
{
    if (!mSurface)
        return;
    if (!mPixels && !mColorTable && mTextureData == nullptr)
        ReadBackIgnoringSurfaceOnly();
    DropSurface();
}

void DDImage::DropSurface()
{
    if (mLockCount > 0 && mSurface)
        mSurface->Unlock(nullptr);
    mLockCount = 0;
    mSurface.reset();
}

void DDImage::ReadBackIgnoringSurfaceOnly()
{
    // An image kept only in its surface would lose its picture with the
    // surface (every display set-up releases them all); it is read back
    // once and keeps its wish to live in the surface for the next one.
    const bool only = mSurfaceOnly;
    mSurfaceOnly = false;
    GetPixels();
    mSurfaceOnly = only;
}

void DDImage::DeleteNonSurfaceData()
{
    mPixels.reset();
    mNativePixels.reset();
    mAdditiveRuns.reset();
    mAlphaRuns.reset();
    FreePalette();
}

bool DDImage::LockSurface()
{
    if (IsOn3DScreen())
        return false;
    if (mLockCount == 0) {
        mLockedSurfaceDesc = SurfaceDesc{};
        Surface* s = GetSurface();
        if (s == nullptr)
            return false;
        if (mLockCount > 0) {  // GetSurface made the surface and left it locked once
            ++mLockCount;
            return true;
        }
        SurfaceDesc desc;
        if (s->Lock(nullptr, desc, DDLOCK_WAIT | DDLOCK_REPORTWRITES) != DD_OK)
            return false;
        mLockedSurfaceDesc = desc;
    }
    ++mLockCount;
    return true;
}

bool DDImage::UnlockSurface()
{
    if (IsOn3DScreen())
        return false;
    // An unlock without a lock would let the count run below zero, after
    // which a "lock" would hand out a stale pixel address.
    if (mLockCount <= 0)
        return false;
    if (--mLockCount == 0 && mSurface)
        mSurface->Unlock(nullptr);
    return true;
}

DDResult DDImage::SetSurface(std::shared_ptr<Surface> surface)
{
    mSurfaceGiven = true;
    DropSurface();
    mSurface = std::move(surface);
    mSurfaceOnly = false;
    if (!mSurface)
        return DDERR_INVALIDPARAMS;
    SurfaceDesc desc;
    DDResult r = mSurface->GetSurfaceDesc(desc);
    if (r == DD_OK) {
        mWidth = desc.width;
        mHeight = desc.height;
    }
    return r;
}

void DDImage::SetVideoMemory(bool videoMemory)
{
    if (videoMemory == mVideoMemory)
        return;
    mVideoMemory = videoMemory;
    GetPixels();
    DeleteDDSurface();
}

void DDImage::GenerateColorKeyedSurface()
{
    if (!GenerateDDSurface() || mSurfaceOnly || !mHasTransparency || !mFirstPixelTrans)
        return;
    Surface* primary = mDDInterface->GetPrimarySurface();
    SurfaceDesc pd;
    if (primary == nullptr || primary->GetSurfaceDesc(pd) != DD_OK)
        return;
    const int bpp = pd.pixelFormat.bitsPerPixel;
    if (bpp != 16 && bpp != 24 && bpp != 32)
        return;
    if (!LockSurface())
        return;
    const SurfaceDesc& d = mLockedSurfaceDesc;
    if (d.surface != nullptr && d.width > 0 && d.height > 0 && d.pixelFormat.bitsPerPixel == bpp) {
        uint32_t key = bpp == 16 ? LoadSurfacePixel(RowOf(d, 0), 0, 16) : LoadSurfacePixel(RowOf(d, 0), 0, 32);
        if (bpp == 24)
            key &= 0xFFFFFFu;
        ColorKey ck{key, key};
        mSurface->SetColorKey(DDCKEY_SRCBLT, &ck);
    }
    UnlockSurface();
}

void DDImage::WriteToSurface(const Rect& rect)
{
    if (!mPixels || mDDInterface == nullptr || !mSurface)
        return;
    if (!LockSurface())
        return;
    const SurfaceDesc& d = mLockedSurfaceDesc;
    const int bpp = d.pixelFormat.bitsPerPixel;
    if (d.surface != nullptr && (bpp == 16 || bpp == 32)) {
        const PixelConverter conv(*mDDInterface, d);
        const Rect r = Rect::Intersection(rect, Rect(0, 0, std::min(mWidth, d.width), std::min(mHeight, d.height)));
        mSurface->NoteWritten(DrawRect{r.x, r.y, r.x + r.width, r.y + r.height});
        const std::size_t stride = static_cast<std::size_t>(mWidth);
        for (int y = r.y; y < r.y + r.height; ++y) {
            uint8_t* row = RowOf(d, y);
            const uint32_t* src = mPixels.get() + static_cast<std::size_t>(y) * stride;
            for (int x = r.x; x < r.x + r.width; ++x)
                StoreSurfacePixel(row, x, bpp, conv.ToSurface(src[x]));
        }
    }
    UnlockSurface();
}

void DDImage::NoteSurfaceWritten()
{
    if (mSurface && (mPixels || mColorTable))
        DeleteNonSurfaceData();
}

// ---------------------------------------------------------------- pixel overrides

void DDImage::PixelsChanged()
{
    MemoryImage::PixelsChanged();
    if (!mSurface)
        return;
    if (mSurfaceGiven) {
        // The display presents this surface: it takes the change instead of
        // being thrown away.
        if (mPixels)
            WriteToSurface(mWriteBackPending ? mWriteBackRect : Rect(0, 0, mWidth, mHeight));
        return;
    }
    DropSurface();
}

void DDImage::UpdateAlphaFlags()
{
    // Kept as they are while the surface holds the picture. An image with
    // no picture yet is transparent (its pixels, once made, are all 0): were
    // it taken for opaque, the first draw into it would go to a new surface
    // that starts black and has no key, and every part the drawn picture
    // leaves transparent would show as a black box.
    if (mSurface)
        return;
    MemoryImage::UpdateAlphaFlags();
}

void DDImage::CreateEmpty(int width, int height)
{
    mPixels.reset();
    FreePalette();
    mWidth = std::max(width, 0);
    mHeight = std::max(height, 0);
    DropSurface();
    mSurfaceGiven = false;
    PixelsChanged();
}

uint32_t* DDImage::GetPixels()
{
    if (mPixels)
        return mPixels.get();
    if (!mSurface)
        return MemoryImage::GetPixels();
    if (mSurfaceOnly)
        return nullptr;
    if (mDDInterface == nullptr || !LockSurface())
        return nullptr;
    const SurfaceDesc& d = mLockedSurfaceDesc;
    const int bpp = d.pixelFormat.bitsPerPixel;
    const std::size_t count = PixelCount();
    uint32_t* px = (bpp == 16 || bpp == 32) && d.surface != nullptr ? new (std::nothrow) uint32_t[count + 1]() : nullptr;
    if (px == nullptr) {
        UnlockSurface();
        return nullptr;
    }
    mPixels.reset(px);
    px[count] = PixelGuardWord;
    // Pixels stored as the colour key were transparent; reading them back
    // opaque would put key-coloured boxes into the picture once the surface
    // is released (as before every new display set-up).
    ColorKey key;
    const bool keyed = mHasTransparency && !mFirstPixelTrans &&
                       mSurface->GetColorKey(DDCKEY_SRCBLT, key) == DD_OK;
    ReadLockedPixels(*mDDInterface, d, mWidth, mHeight, px, keyed ? &key.low : nullptr);
    UnlockSurface();
    return px;
}

bool DDImage::ReadLockedPixels(const NativeDisplay& display, const SurfaceDesc& locked, int width, int height,
                               uint32_t* out, const uint32_t* key)
{
    const int bpp = locked.pixelFormat.bitsPerPixel;
    if ((bpp != 16 && bpp != 32) || locked.surface == nullptr)
        return false;
    const PixelConverter conv(display, locked);
    const int w = std::min(width, locked.width);
    const int h = std::min(height, locked.height);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = RowOf(locked, y);
        uint32_t* line = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < w; ++x) {
            const uint32_t v = LoadSurfacePixel(row, x, bpp);
            line[x] = key != nullptr && v == *key ? 0u : conv.ToArgb(v);
        }
    }
    return true;
}

// ---------------------------------------------------------------- storage overrides

void DDImage::FreeNativePixels()
{
    if (mSurfaceGiven)
        return;
    MemoryImage::FreeNativePixels();
    DeleteDDSurface();
}

void DDImage::FreeDerivedData()
{
    if (mSurfaceGiven)
        return;
    MemoryImage::FreeDerivedData();
    DeleteDDSurface();
}

void DDImage::ReapplyStorageMode()
{
    MemoryImage::ReapplyStorageMode();
    if (mSurfaceGenerated)
        GenerateDDSurface();
}

void DDImage::ReleasePixels()
{
    if (mSurfaceGiven)
        return;
    mReleasePixelsWanted = true;
    UpdateAlphaFlags();
    if (mApp->Is3DOn()) {
        if (mSurface) {
            GetPixels();
            DeleteDDSurface();
        }
        MemoryImage::ReleasePixels();
    } else if (mSurfaceGenerated && GenerateDDSurface()) {
        mPixels.reset();
        FreePalette();
    } else {
        MemoryImage::ReleasePixels();
    }
}

bool DDImage::ConvertToPalette()
{
    // An adopted surface is the display's; it cannot give way to a palette.
    if (mSurfaceGiven)
        return false;
    if (!MemoryImage::ConvertToPalette())
        return false;
    DeleteDDSurface();
    return true;
}

}  // namespace Vorn
