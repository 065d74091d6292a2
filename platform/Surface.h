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
//   writing lock, Flip, Restore, palette changes) goes to the presenter,
//   with the areas that can have changed.
// - Every write into a surface is recorded with the area it covers and a
//   number from the driver's one write count (ChangeCount, WrittenSince).
//   A plain copy (no key, no stretch, same rectangles and clip) that repeats
//   an earlier one from the same source copies only what was written into
//   either since. A plain copy into the primary or a back buffer (a frame
//   presented) writes only the pixels that differ, and one into a back
//   buffer also finds where the frame differs from the front, so the flip
//   presents only that: pixels and presents stay as full copies leave them.
//   Where a frame's draws repeat, one for one, those of the frame the front
//   shows (draws told with their keys, from a covering plain copy on), the
//   frame is not compared again.
#include "platform/DrawResult.h"
#include "platform/DrawTypes.h"
#include "platform/SurfaceDamage.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Vorn::Plat {

// A lock flag of this layer: the holder writes the locked pixels only where
// it says with NoteWritten, so Unlock takes nothing else as changed (without
// it, a writing lock counts its whole rectangle as written).
inline constexpr uint32_t DDLOCK_REPORTWRITES = 0x40000000;

class Clipper;
class Palette;
class Presenter;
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
    // Under a DDLOCK_REPORTWRITES lock: rect (surface coordinates, clipped)
    // was written or is about to be, by a draw whose pixels key decides
    // (MixDrawKey; kUnknownDraw when not told, kDrawnInside when the draws
    // inside note themselves).
    void NoteWritten(const DrawRect& rect, uint64_t key = kUnknownDraw);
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

    // The write count at the latest change of the pixels (a flip that gave
    // the surface other pixels included); 0 when never written. Taken as a
    // mark, WrittenSince(mark) later tells what changed after it.
    uint64_t ChangeCount() const;
    // Appends rectangles that hold every pixel written after the write count
    // stood at since (they may overlap and hold more).
    void WrittenSince(uint64_t since, std::vector<DrawRect>& areas) const;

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
    void PresentLocked(std::span<const DrawRect> areas);
    // A write of rect (clipped to the surface) under the next write number,
    // by a draw with that key.
    void RecordWriteLocked(const DrawRect& rect, uint64_t key = kUnknownDraw);
    uint64_t ChangeCountLocked() const;
    // The record of a plain copy made before with the same source storage,
    // rectangles and clip; null when none.
    struct CopyMemo;
    CopyMemo* FindCopyLocked(const Surface* source, const DrawRect& dest, const DrawRect& src,
                             const std::vector<DrawRect>& clips);
    const CopyMemo* FindCopyLocked(const Surface* source, const DrawRect& dest, const DrawRect& src,
                                   const std::vector<DrawRect>& clips) const;
    // Keeps a record of a plain copy that wrote `pixels` pixels.
    void RememberCopyLocked(Surface* source, const DrawRect& dest, const DrawRect& src,
                            const std::vector<DrawRect>& clips, uint64_t pixels);
    // Where the pictures of this surface and other can differ, when both
    // are whole copies of one source; false when that is not known.
    bool DifferenceLocked(const Surface& other, std::vector<DrawRect>& areas) const;
    // A whole frame from source into this back buffer: compared with the
    // front, written where this buffer can differ from it (into written).
    void CopyFrameLocked(const Surface& front, Surface& source, const DrawRect& dest, const DrawRect& src,
                         const std::vector<DrawRect>& clips, const CopyMemo* memo, std::vector<DrawRect>& written);
    // Where this back buffer, just flipped onto the screen, can differ from
    // the old front, from what its copies found; false when not known.
    bool FlipDifferenceLocked(const Surface& oldFront, std::vector<DrawRect>& areas) const;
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

    // A plain copy that made dest (clipped by clips) the picture of src in
    // the source's storage as of write number at.
    struct CopyMemo {
        std::weak_ptr<Surface> source;
        uint32_t sourceStorage = 0;
        DrawRect dest;
        DrawRect src;
        std::vector<DrawRect> clips;
        uint64_t at = 0;
        uint64_t used = 0;        // write number of its last use, for replacing
        bool coversAll = false;   // every pixel of the surface was copied
    };
    // As of write number at, this storage held the picture of another one
    // (a front it was copied for) but inside differs.
    struct Likeness {
        uint32_t storage = 0;   // 0: nothing known
        uint64_t at = 0;
        std::vector<DrawRect> differs;
    };
    // These follow the pixel memory through flips too.
    WriteLog mWrites;
    std::vector<CopyMemo> mCopies;
    Likeness mLikeness;
    uint64_t mSwappedAt = 0;     // write number of the last flip that moved the memory
    DrawRecord mDraws;           // kept once frames are copied from here
    friend void SwapStorage(Surface& a, Surface& b);

    bool mLocked = false;
    bool mLockWrites = false;
    bool mLockReports = false;   // DDLOCK_REPORTWRITES
    DrawRect mLockReported;      // what the holder reported, for the present at Unlock
    DrawRect mLockRect;
    bool mLost = false;
    DisplayMode mMode;           // display mode in force when made
    bool mHasKey = false;
    ColorKey mKey;
    std::shared_ptr<Clipper> mClipper;
    std::shared_ptr<Palette> mPalette;

    bool mPrimary = false;                             // the front of the display
    // The presenter and the part of this surface it last got: another one
    // (a new presenter, the window moved) is given the whole part first.
    std::weak_ptr<Presenter> mPresentedTo;
    DrawRect mPresentedRegion;
    std::vector<std::shared_ptr<Surface>> mBackBuffers;  // flip chain, front only
    bool mImplicit = false;                            // a back buffer made with the primary
    std::weak_ptr<Surface> mFront;                     // of an implicit back buffer
    uint32_t mGdiStorageId = 0;                        // front's storage at creation
};

}  // namespace Vorn::Plat
