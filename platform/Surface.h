#pragma once
// A drawing surface in memory, made by a DrawDevice: the primary (visible)
// surface and its back buffers, off-screen surfaces and textures.
//
// Behaviour callers rely on:
// - Lock hands out the pixel memory with its pitch (rows are padded, so
//   never assume pitch == width * bytes). A second Lock before Unlock fails
//   with DDERR_SURFACEBUSY, and so do Blt, BltFast and Flip on a locked
//   surface (as source or destination).
// - Blt copies (stretching by nearest pixel centre when the rectangles differ
//   in size), fills with a raw pixel value, and skips source pixels equal to
//   the source colour key. The source rectangle must lie inside the source
//   (else DDERR_INVALIDRECT); the destination is clipped to the surface and
//   to the rectangles of an attached clipper. Both surfaces must have the
//   same pixel format.
// - BltFast never clips: the destination must fit, and a surface with a
//   clipper refuses it (DDERR_BLTFASTCANTCLIP).
// - A lost surface refuses Lock, Blt, BltFast and Flip with
//   DDERR_SURFACELOST until Restore, after which its content is a fill
//   pattern (0xCD bytes), not the old picture.
// - Whatever changes the visible surface (Blt, BltFast, Unlock after a
//   writing lock, Flip, Restore, palette changes) goes to the presenter.
#include "platform/DrawResult.h"
#include "platform/DrawTypes.h"

#include <memory>
#include <vector>

namespace Vorn::Plat {

class Clipper;
class Palette;
struct DrawDeviceState;
struct DrawDriverState;

class Surface : public std::enable_shared_from_this<Surface> {
public:
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // rect null locks the whole surface. desc receives the size, pitch,
    // pixel format, caps and the address of the rectangle's first pixel.
    DDResult Lock(const DrawRect* rect, SurfaceDesc& desc, uint32_t flags);
    // rect must be null or the locked rectangle.
    DDResult Unlock(const DrawRect* rect = nullptr);

    // destRect / sourceRect null mean the whole surface. flags DDBLT_*;
    // fx is needed for DDBLT_COLORFILL, DDBLT_KEYSRCOVERRIDE and DDBLT_DDFX.
    DDResult Blt(const DrawRect* destRect, Surface* source, const DrawRect* sourceRect, uint32_t flags,
                 const BltFx* fx);
    // Copies sourceRect (null: all of source) to (x, y); flags DDBLTFAST_*.
    DDResult BltFast(int32_t x, int32_t y, Surface* source, const DrawRect* sourceRect, uint32_t flags);
    // On the front of a flip chain: the next back buffer becomes visible.
    // target must be null or the first back buffer.
    DDResult Flip(Surface* target, uint32_t flags);
    // The first back buffer of a flip chain (caps DDSCAPS_BACKBUFFER).
    DDResult GetAttachedSurface(uint32_t caps, std::shared_ptr<Surface>& out);

    DDResult GetSurfaceDesc(SurfaceDesc& desc) const;
    // Only DDCKEY_SRCBLT; key null removes the key.
    DDResult SetColorKey(uint32_t flags, const ColorKey* key);
    DDResult GetColorKey(uint32_t flags, ColorKey& key) const;

    DDResult IsLost() const;    // DD_OK or DDERR_SURFACELOST
    DDResult Restore();

    DDResult SetClipper(std::shared_ptr<Clipper> clipper);   // null detaches
    std::shared_ptr<Clipper> GetClipper() const;
    DDResult SetPalette(std::shared_ptr<Palette> palette);   // 8-bit surfaces only
    DDResult GetPalette(std::shared_ptr<Palette>& palette) const;

    // Plain reads (no failure injection).
    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    int32_t Pitch() const { return mPitch; }
    const PixelFormat& Format() const { return mFormat; }
    uint32_t Caps() const;
    bool InVideoMemory() const { return mVideoMemory; }
    bool IsLocked() const;

private:
    friend class DrawDevice;
    friend class Palette;
    friend class Device3D;
    friend class Direct3D;
    friend DDResult CheckRenderTarget(const Surface* target);
    friend struct DrawDriverState;
    friend struct DrawDeviceState;
    Surface(std::shared_ptr<DrawDeviceState> device, int32_t width, int32_t height, const PixelFormat& format,
            uint32_t caps, uint32_t caps2, bool videoMemory);

    // Everything below runs with the driver lock held.
    DDResult BltLocked(const DrawRect& dest, Surface* source, const DrawRect& sourceRect, bool useClipper,
                       bool fill, uint32_t fillValue, const ColorKey* key);
    void PresentLocked(const DrawRect& dirty);
    bool IsVisibleLocked() const;
    void FillPattern();
    std::vector<Surface*> ChainLocked();   // front and back buffers, in order

    std::shared_ptr<DrawDeviceState> mDevice;
    DrawDriverState* mDriver;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mPitch;
    PixelFormat mFormat;
    uint32_t mCaps;        // as asked, plus the memory the surface went to
    uint32_t mCaps2;
    bool mVideoMemory;
    bool mFormatGiven = false;   // made with an explicit pixel format
    std::vector<uint8_t> mPixels;
    uint32_t mStorageId = 0;     // follows the pixel memory through flips

    bool mLocked = false;
    bool mLockWrites = false;
    DrawRect mLockRect;
    bool mLost = false;
    DisplayMode mMode;           // display mode in force when made
    bool mHasKey = false;
    ColorKey mKey;
    std::shared_ptr<Clipper> mClipper;
    std::shared_ptr<Palette> mPalette;

    bool mPrimary = false;                             // the front of the display
    std::vector<std::shared_ptr<Surface>> mBackBuffers;  // flip chain, front only
    bool mImplicit = false;                            // a back buffer made with the primary
    uint32_t mGdiStorageId = 0;                        // front's storage at creation
};

}  // namespace Vorn::Plat
