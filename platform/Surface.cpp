/*
 * Keeps drawing surfaces in memory, each a byte buffer whose rows lie mPitch bytes apart, and
 * serves lock, copy, fill, flip, color key, clipper and palette calls. Each call holds the
 * driver's one mutex and must first be admitted by mDriver->Enter. Every change is recorded
 * through RecordWriteLocked under the driver-wide writeCount, and a visible primary is then shown
 * through PresentLocked. Those records keep repeated work small: CopyMemo remembers large plain
 * copies so a repeat touches only areas written since, CopyFrameLocked compares a whole frame with
 * the front buffer, and Flip swaps storage and presents only the areas that can differ.
 */
#include "platform/Surface.h"

#include "platform/DrawDeviceState.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace Vorn::Plat {

namespace {

// Ids start at 1, so 0 can mean "no storage"; FlipDifferenceLocked treats a likeness storage of 0
// that way.
std::atomic<uint32_t> gNextStorageId{1};

bool Inside(const DrawRect& r, int32_t width, int32_t height)
{
    // An empty rect passes this test, so callers that need pixels reject empty rects separately.
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left <= r.right &&
           r.top <= r.bottom;
}

// Inverted, or so large that its size does not fit the arithmetic.
bool Unusable(const DrawRect& r)
{
    // Measured in int64: a rect from -2^31 to 2^31-1 would overflow an int32 width, and sizes
    // above 2^30 are refused before any bytes-per-pixel multiply.
    return r.right < r.left || r.bottom < r.top || int64_t(r.right) - r.left > (1 << 30) ||
           int64_t(r.bottom) - r.top > (1 << 30);
}

template <int B>
inline uint32_t Load(const uint8_t* p)
{
    // Builds the pixel from B bytes, least significant byte first. The memcpy forms read 2- and
    // 4-byte pixels at any alignment.
    if constexpr (B == 1) {
        return *p;
    } else if constexpr (B == 3) {
        return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    } else if constexpr (B == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <int B>
inline void Store(uint8_t* p, uint32_t v)
{
    // Keeps only the low B bytes of v, least significant byte first.
    if constexpr (B == 1) {
        *p = uint8_t(v);
    } else if constexpr (B == 3) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    } else if constexpr (B == 2) {
        uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
}

// One destination row segment from the source columns in cols (byte
// offsets of whole pixels from srcRow), skipping keyed pixels. Widens
// [first, last) to hold the pixels stored; false when none was.
template <int B>
bool CopyRow(uint8_t* dst, const uint8_t* srcRow, const int32_t* cols, int32_t n, bool keyed, uint32_t key,
             uint32_t keyMask, int32_t& first, int32_t& last)
{
    // lo starts past the end and hi at 0, so a row whose pixels are all keyed out leaves first and
    // last untouched and returns false.
    int32_t lo = n, hi = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t p = Load<B>(srcRow + size_t(cols[i]) * B);
        // Only the bits in keyMask are compared, so bits outside the format's channel masks do not
        // stop a match.
        if (keyed && (p & keyMask) == key)
            continue;
        Store<B>(dst + size_t(i) * B, p);
        lo = std::min(lo, i);
        hi = i + 1;
    }
    first = std::min(first, lo);
    last = std::max(last, hi);
    return hi > 0;
}

template <int B>
void FillRow(uint8_t* dst, int32_t n, uint32_t value)
{
    for (int32_t i = 0; i < n; ++i)
        Store<B>(dst + size_t(i) * B, value);
}

uint32_t KeyMask(const PixelFormat& f)
{
    // Palettized pixels compare their whole index byte.
    if (f.IsPalettized())
        return 0xFF;
    return f.redMask | f.greenMask | f.blueMask | f.alphaMask;
}

// Source pixel for destination offset i of n, when n destination pixels show
// m source pixels: the source pixel under the destination pixel's centre.
inline int32_t MapCentre(int64_t i, int64_t n, int64_t m) { return static_cast<int32_t>(((2 * i + 1) * m) / (2 * n)); }

}  // namespace

Surface::Surface(std::shared_ptr<DrawDeviceState> device, int32_t width, int32_t height, const PixelFormat& format,
                 uint32_t caps, uint32_t caps2, bool videoMemory)
    : mDevice(std::move(device)),
      mDriver(mDevice->driver.get()),
      mWidth(width),
      mHeight(height),
      mPitch(SurfacePitch(width, format.bitsPerPixel)),
      mFormat(format),
      mCaps(caps),
      mCaps2(caps2),
      mVideoMemory(videoMemory)
{
    // Zero-filled. The pitch comes from SurfacePitch, so rows may hold padding beyond width times
    // bytes per pixel.
    mPixels.assign(size_t(mPitch) * size_t(mHeight), 0);
    // The id names the buffer, not the interface: SwapStorage moves it with the pixels, so copy
    // memos keyed by it follow the picture.
    mStorageId = gNextStorageId++;
    // The display mode at creation, checked again by Restore for primaries.
    mMode = mDriver->mode;
    if (mVideoMemory)
        mDriver->videoUsed += mPixels.size();
}

Surface::~Surface()
{
    std::lock_guard lock(mDriver->mutex);
    if (mVideoMemory)
        mDriver->videoUsed -= std::min<uint64_t>(mDriver->videoUsed, size_t(mPitch) * size_t(mHeight));
}

// The memory placement bit always comes from mVideoMemory, whatever caps were asked for.
uint32_t Surface::Caps() const { return mCaps | (mVideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY); }

bool Surface::IsLocked() const
{
    std::lock_guard lock(mDriver->mutex);
    return mLocked;
}

std::vector<Surface*> Surface::ChainLocked()
{
    // The front comes first, then the back buffers in attachment order; Flip rotates storage along
    // this order.
    std::vector<Surface*> chain{this};
    for (auto& b : mBackBuffers)
        chain.push_back(b.get());
    return chain;
}

void Surface::FillPattern() { std::fill(mPixels.begin(), mPixels.end(), uint8_t(0xCD)); }

bool Surface::IsVisibleLocked() const { return mPrimary; }

void Surface::PresentLocked(const DrawRect& dirty) { PresentLocked(std::span<const DrawRect>(&dirty, 1)); }

void Surface::PresentLocked(std::span<const DrawRect> areas)
{
    const std::shared_ptr<Presenter>& presenter = mDriver->setup.presenter;
    if (!presenter || !IsVisibleLocked())
        return;
    const DrawRect whole{0, 0, mWidth, mHeight};
    DrawRect region = whole;
    // In exclusive mode the whole surface is the region.
    if (!mDevice->Exclusive()) {
        // Windowed: the screen shows the window's client area of the primary.
        DrawWindowId window = mDevice->window;
        if (mClipper && mClipper->mWindow)
            window = mClipper->mWindow;
        DrawRect client;
        // Without a window, or when the callback is missing or fails, the region stays the whole
        // surface.
        if (window && mDriver->setup.windowClientRect && mDriver->setup.windowClientRect(window, client))
            region = IntersectRects(client, whole);
    }
    if (region.IsEmpty())
        return;
    // The presenter holds the picture of this part of the surface only when
    // it was given all of it before, and no other surface since: else it
    // gets all of it now.
    const bool known = !mPresentedTo.owner_before(presenter) && !presenter.owner_before(mPresentedTo) &&
                       !mPresentedTo.expired() && mPresentedRegion == region && mDriver->presentedBy == this;
    if (!known) {
        mPresentedTo = presenter;
        mPresentedRegion = region;
        mDriver->presentedBy = this;
        // Any areas asked for are replaced by the whole region.
        areas = std::span(&region, 1);
    }
    std::vector<DrawRect> changed;
    for (const DrawRect& area : areas) {
        const DrawRect c = IntersectRects(area, region);
        if (!c.IsEmpty())
            changed.push_back({c.left - region.left, c.top - region.top, c.right - region.left, c.bottom - region.top});
    }
    if (changed.empty())
        return;
    uint32_t palette[256];
    FrameView frame;
    // Points at the region's top-left pixel; rows keep the surface's pitch.
    frame.pixels = mPixels.data() + size_t(region.top) * mPitch + size_t(region.left) * mFormat.BytesPerPixel();
    frame.pitch = mPitch;
    frame.width = region.Width();
    frame.height = region.Height();
    frame.format = mFormat;
    if (mFormat.IsPalettized()) {
        // Without a palette, every index is shown as 0.
        if (mPalette)
            mPalette->ToArgb(palette);
        else
            std::fill(std::begin(palette), std::end(palette), 0u);
        frame.palette = palette;
    }
    presenter->Present(frame, changed);
}

void Surface::RecordWriteLocked(const DrawRect& rect, uint64_t key)
{
    const DrawRect r = IntersectRects(rect, DrawRect{0, 0, mWidth, mHeight});
    if (r.IsEmpty())
        return;
    // writeCount is one sequence for all of the driver's surfaces, so write records of different
    // surfaces can be ordered against each other.
    mWrites.Add(++mDriver->writeCount, r);
    mDraws.Add(r, key, false);
}

uint64_t Surface::ChangeCount() const
{
    std::lock_guard lock(mDriver->mutex);
    return ChangeCountLocked();
}

// The change count is the later of the last write and the last storage swap.
uint64_t Surface::ChangeCountLocked() const { return std::max(mWrites.Last(), mSwappedAt); }

void Surface::WrittenSince(uint64_t since, std::vector<DrawRect>& areas) const
{
    std::lock_guard lock(mDriver->mutex);
    // The storage was swapped after since, so this interface shows different pixels everywhere,
    // and the whole surface is reported.
    if (mSwappedAt > since) {
        areas.push_back({0, 0, mWidth, mHeight});
        return;
    }
    mWrites.AppendSince(since, areas);
}

void Surface::NoteWritten(const DrawRect& rect, uint64_t key)
{
    std::lock_guard lock(mDriver->mutex);
    const DrawRect r = IntersectRects(rect, DrawRect{0, 0, mWidth, mHeight});
    if (r.IsEmpty())
        return;
    RecordWriteLocked(r, key);
    // During a lock taken with DDLOCK_REPORTWRITES, areas are gathered and shown at Unlock;
    // otherwise they are shown now unless the surface is lost.
    if (mLocked && mLockReports)
        mLockReported = UnionRects(mLockReported, r);
    else if (!mLost)
        PresentLocked(r);
}

void SwapStorage(Surface& a, Surface& b)
{
    // Pixels, id, write history, copy memos and likeness describe the buffer's contents, so they
    // travel together; mDraws is forgotten on both sides instead.
    std::swap(a.mPixels, b.mPixels);
    std::swap(a.mStorageId, b.mStorageId);
    std::swap(a.mWrites, b.mWrites);
    std::swap(a.mCopies, b.mCopies);
    std::swap(a.mLikeness, b.mLikeness);
    a.mDraws.Forget();
    b.mDraws.Forget();
    // Both get the same new stamp, so each ChangeCount rises and WrittenSince reports whole
    // surfaces for any earlier point.
    a.mSwappedAt = b.mSwappedAt = ++a.mDriver->writeCount;
}

Surface::CopyMemo* Surface::FindCopyLocked(const Surface* source, const DrawRect& dest, const DrawRect& src,
                                           const std::vector<DrawRect>& clips)
{
    // Shares the const search.
    return const_cast<CopyMemo*>(std::as_const(*this).FindCopyLocked(source, dest, src, clips));
}

const Surface::CopyMemo* Surface::FindCopyLocked(const Surface* source, const DrawRect& dest, const DrawRect& src,
                                                 const std::vector<DrawRect>& clips) const
{
    // A memo matches only the same source storage id, rects and clip list. A source whose storage
    // was swapped by Flip has a new id and no longer matches.
    for (const CopyMemo& m : mCopies)
        if (m.sourceStorage == source->mStorageId && m.dest == dest && m.src == src && m.clips == clips)
            return &m;
    return nullptr;
}

void Surface::RememberCopyLocked(Surface* source, const DrawRect& dest, const DrawRect& src,
                                 const std::vector<DrawRect>& clips, uint64_t pixels)
{
    // Worth keeping only for large copies (backgrounds, whole frames); a
    // few at a time per surface, the least recently used making way.
    constexpr size_t kMaxCopies = 4;
    // Copies below kMinRepeatPixels are not remembered.
    if (pixels < kMinRepeatPixels)
        return;
    CopyMemo* m = nullptr;
    if (mCopies.size() < kMaxCopies)
        m = &mCopies.emplace_back();
    else
        m = &*std::min_element(mCopies.begin(), mCopies.end(),
                               [](const CopyMemo& a, const CopyMemo& b) { return a.used < b.used; });
    const DrawRect whole{0, 0, mWidth, mHeight};
    *m = CopyMemo{};
    m->source = source->weak_from_this();
    m->sourceStorage = source->mStorageId;
    m->dest = dest;
    m->src = src;
    m->clips = clips;
    // coversAll: a single clip that, cut to the surface and the destination, is the whole surface.
    // DifferenceLocked uses only such memos.
    m->coversAll = clips.size() == 1 && IntersectRects(IntersectRects(clips[0], whole), dest) == whole;
    // Writes after this stamp, in the source or this surface, are what can make a repeat of the
    // copy differ.
    m->at = m->used = mDriver->writeCount;
}

// Finds where this surface and other can differ when both last got the same whole-surface copy
// from one source storage. Those areas are the source's writes since the earlier of the two
// copies, plus each surface's own writes since its copy. Returns false when no such pair of copies
// exists.
bool Surface::DifferenceLocked(const Surface& other, std::vector<DrawRect>& areas) const
{
    for (const CopyMemo& a : mCopies) {
        if (!a.coversAll)
            continue;
        for (const CopyMemo& b : other.mCopies) {
            if (!b.coversAll || b.sourceStorage != a.sourceStorage || !(b.dest == a.dest) || !(b.src == a.src))
                continue;
            const std::shared_ptr<Surface> source = a.source.lock();
            // A destroyed source, or one whose storage moved since, no longer holds the write
            // history for that id.
            if (!source || source->mStorageId != a.sourceStorage)
                continue;
            // Each picture is the source as of its copy, changed since by its
            // own writes; the source changed between the two copies.
            AreaGrid& grid = mDriver->grid;
            // The grid is driver-wide scratch, used under the held mutex and reset before each
            // use.
            grid.Reset(mWidth, mHeight, AreaGrid::kCopyTileHeight);
            // The offset moves source coordinates to destination ones: for a copy from src 0,0 to
            // dest 10,20, a source write at 5,5 marks 15,25.
            source->mWrites.MarkSince(std::min(a.at, b.at), grid, a.dest.left - a.src.left, a.dest.top - a.src.top);
            mWrites.MarkSince(a.at, grid);
            other.mWrites.MarkSince(b.at, grid);
            grid.Rects(areas);
            return true;
        }
    }
    return false;
}

DDResult Surface::Lock(const DrawRect* rect, SurfaceDesc& desc, uint32_t flags)
{
    std::lock_guard lock(mDriver->mutex);
    // Enter can refuse the call before any argument is checked; its result is returned as it is.
    if (DDResult r = mDriver->Enter(DrawOp::Lock); r != DD_OK)
        return r;
    if ((flags & ~(DDLOCK_WAIT | DDLOCK_READONLY | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK | DDLOCK_REPORTWRITES)) ||
        ((flags & DDLOCK_READONLY) && (flags & DDLOCK_WRITEONLY)))
        return DDERR_INVALIDPARAMS;
    if (mLost)
        return DDERR_SURFACELOST;
    if (mLocked)
        return DDERR_SURFACEBUSY;
    // Without a rect, the whole surface is locked.
    DrawRect r = rect ? *rect : DrawRect{0, 0, mWidth, mHeight};
    if (!Inside(r, mWidth, mHeight) || r.IsEmpty())
        return DDERR_INVALIDRECT;
    mLocked = true;
    // A read-only lock records and presents nothing at Unlock.
    mLockWrites = !(flags & DDLOCK_READONLY);
    mLockReports = (flags & DDLOCK_REPORTWRITES) != 0;
    mLockReported = {};
    mLockRect = r;
    desc = SurfaceDesc{};
    desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
    desc.width = mWidth;
    desc.height = mHeight;
    desc.pitch = mPitch;
    desc.pixelFormat = mFormat;
    desc.caps = Caps();
    desc.caps2 = mCaps2;
    if (mHasKey) {
        desc.flags |= DDSD_CKSRCBLT;
        desc.srcColorKey = mKey;
    }
    // Points at the rect's first pixel; rows still lie mPitch bytes apart, so callers step by the
    // pitch, not by the rect width.
    desc.surface = mPixels.data() + size_t(r.top) * mPitch + size_t(r.left) * mFormat.BytesPerPixel();
    return DD_OK;
}

DDResult Surface::Unlock(const DrawRect* rect)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::Unlock); r != DD_OK)
        return r;
    if (!mLocked)
        return DDERR_NOTLOCKED;
    // A rect, when given, must equal the locked one exactly; null accepts any lock.
    if (rect && !(*rect == mLockRect))
        return DDERR_INVALIDRECT;
    mLocked = false;
    // The lock ends even if the surface was lost meanwhile, but nothing is then recorded or shown.
    if (!mLockWrites || mLost)
        return DD_OK;
    // With DDLOCK_REPORTWRITES, NoteWritten already recorded each write as it came; otherwise the
    // whole locked rect counts as written.
    if (!mLockReports)
        RecordWriteLocked(mLockRect);
    const DrawRect written = mLockReports ? mLockReported : mLockRect;
    if (!written.IsEmpty())
        PresentLocked(written);
    return DD_OK;
}

DDResult Surface::Blt(const DrawRect* destRect, Surface* source, const DrawRect* sourceRect, uint32_t flags,
                      const BltFx* fx)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::Blt); r != DD_OK)
        return r;
    const uint32_t known = DDBLT_ASYNC | DDBLT_COLORFILL | DDBLT_DDFX | DDBLT_KEYSRC | DDBLT_KEYSRCOVERRIDE | DDBLT_WAIT;
    if (flags & ~known)
        return DDERR_INVALIDPARAMS;
    const bool fill = (flags & DDBLT_COLORFILL) != 0;
    // A fill needs fx for the color and takes no source and no key; a copy needs a source.
    if (fill ? (source || !fx || (flags & (DDBLT_KEYSRC | DDBLT_KEYSRCOVERRIDE))) : !source)
        return DDERR_INVALIDPARAMS;
    if ((flags & DDBLT_KEYSRC) && (flags & DDBLT_KEYSRCOVERRIDE))
        return DDERR_INVALIDPARAMS;
    if ((flags & (DDBLT_DDFX | DDBLT_KEYSRCOVERRIDE)) && !fx)
        return DDERR_INVALIDPARAMS;
    // Only DDBLTFX_ARITHSTRETCHY is accepted, and fx->ddfx is not read again: stretching uses
    // centre sampling in either case.
    if ((flags & DDBLT_DDFX) && (fx->ddfx & ~DDBLTFX_ARITHSTRETCHY))
        return DDERR_UNSUPPORTED;
    // Only this driver's mutex is held, so a source from another driver is refused.
    if (source && source->mDriver != mDriver)
        return DDERR_INVALIDPARAMS;
    if (mLost || (source && source->mLost))
        return DDERR_SURFACELOST;
    if (mLocked || (source && source->mLocked))
        return DDERR_SURFACEBUSY;
    // There is no format conversion: source and destination formats must match.
    if (source && !(source->mFormat == mFormat))
        return DDERR_INVALIDPIXELFORMAT;
    const DrawRect dest = destRect ? *destRect : DrawRect{0, 0, mWidth, mHeight};
    // Unlike src, dest may reach outside the surface; BltLocked clips it.
    if (Unusable(dest))
        return DDERR_INVALIDRECT;
    DrawRect src;
    if (source) {
        src = sourceRect ? *sourceRect : DrawRect{0, 0, source->mWidth, source->mHeight};
        // An empty src is allowed only together with an empty dest, which then does nothing.
        if (!Inside(src, source->mWidth, source->mHeight) || (src.IsEmpty() && !dest.IsEmpty()))
            return DDERR_INVALIDRECT;
    }
    const ColorKey* keyUsed = nullptr;
    if (flags & DDBLT_KEYSRC) {
        if (!source->mHasKey)
            return DDERR_NOCOLORKEY;
        keyUsed = &source->mKey;
    } else if (flags & DDBLT_KEYSRCOVERRIDE) {
        keyUsed = &fx->srcColorKey;
    }
    // Blt goes through the clipper; the fill color is read only for fills.
    return BltLocked(dest, source, src, true, fill, fill ? fx->fillColor : 0, keyUsed);
}

DDResult Surface::BltFast(int32_t x, int32_t y, Surface* source, const DrawRect* sourceRect, uint32_t flags)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::BltFast); r != DD_OK)
        return r;
    if ((flags & ~(DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT)) || !source || source->mDriver != mDriver)
        return DDERR_INVALIDPARAMS;
    // BltFast never clips, so a surface with a clipper refuses it.
    if (mClipper)
        return DDERR_BLTFASTCANTCLIP;
    if (mLost || source->mLost)
        return DDERR_SURFACELOST;
    if (mLocked || source->mLocked)
        return DDERR_SURFACEBUSY;
    if (!(source->mFormat == mFormat))
        return DDERR_INVALIDPIXELFORMAT;
    const DrawRect src = sourceRect ? *sourceRect : DrawRect{0, 0, source->mWidth, source->mHeight};
    if (!Inside(src, source->mWidth, source->mHeight) || src.IsEmpty())
        return DDERR_INVALIDRECT;
    // No clipping: the whole copy must land on the surface.
    if (x < 0 || y < 0 || int64_t(x) + src.Width() > mWidth || int64_t(y) + src.Height() > mHeight)
        return DDERR_INVALIDRECT;
    const ColorKey* keyUsed = nullptr;
    if (flags & DDBLTFAST_SRCCOLORKEY) {
        if (!source->mHasKey)
            return DDERR_NOCOLORKEY;
        keyUsed = &source->mKey;
    }
    // Without stretching, dest has exactly src's size.
    return BltLocked(DrawRect{x, y, x + src.Width(), y + src.Height()}, source, src, false, false, 0, keyUsed);
}

DDResult Surface::BltLocked(const DrawRect& dest, Surface* source, const DrawRect& src, bool useClipper, bool fill,
                            uint32_t fillValue, const ColorKey* key)
{
    // An empty destination succeeds with no effect, before the clipper is asked.
    if (dest.IsEmpty())
        return DD_OK;
    const DrawRect whole{0, 0, mWidth, mHeight};
    std::vector<DrawRect> clips;
    if (useClipper && mClipper) {
        bool unrestricted = false;
        // A clipper that cannot give a clip list refuses the copy; an unrestricted one clips to
        // the surface only.
        if (!mClipper->Resolve(clips, unrestricted))
            return DDERR_NOCLIPLIST;
        if (unrestricted)
            clips.assign(1, whole);
    } else {
        clips.assign(1, whole);
    }
    const int bytes = mFormat.BytesPerPixel();

    // Reading and writing one surface: take the source pixels first, so an
    // overlapping copy reads the picture as it was before the Blt.
    const uint8_t* srcBase = nullptr;
    int32_t srcPitch = 0;
    int32_t srcX0 = 0, srcY0 = 0;   // source coordinates of srcBase
    std::vector<uint8_t> copy;
    // For example, copying rows 0..h-1 to 1..h straight from mPixels would read row 1 after it had
    // already been overwritten with row 0.
    if (source == this) {
        srcPitch = src.Width() * bytes;
        copy.resize(size_t(srcPitch) * src.Height());
        for (int32_t row = 0; row < src.Height(); ++row)
            std::memcpy(copy.data() + size_t(row) * srcPitch,
                        mPixels.data() + size_t(src.top + row) * mPitch + size_t(src.left) * bytes, size_t(srcPitch));
        srcBase = copy.data();
        // srcX0 and srcY0 let one indexing serve both cases: source column x lies at x - srcX0 in
        // srcBase.
        srcX0 = src.left;
        srcY0 = src.top;
    } else if (source) {
        srcBase = source->mPixels.data();
        srcPitch = source->mPitch;
    }

    uint32_t value = fillValue;
    if (bytes < 4)
        value &= (1u << (bytes * 8)) - 1;
    const uint32_t keyMask = KeyMask(mFormat);
    // Only the key's low value is used, compared within the format's channel bits.
    const uint32_t keyValue = key ? key->low & keyMask : 0;
    const bool stretched = source && (src.Width() != dest.Width() || src.Height() != dest.Height());

    // A plain copy made before from the same source: only what was written
    // into either since can differ from what it would copy.
    const bool plain = source && source != this && !fill && !key && !stretched;
    // Only plain copies from another surface look for a memo.
    CopyMemo* memo = plain ? FindCopyLocked(source, dest, src, clips) : nullptr;
    // A frame copied for presenting repaints mostly the pixels it had, as
    // does a copy made before again (the pointer's saved area each frame):
    // it is compared first, and only what differs is written and recorded,
    // so later copies from here have less to do. A whole frame into a back
    // buffer is compared with the front instead. A copy made again over
    // much written since (a backdrop under last frame's pictures) is made
    // without comparing, in the areas written only.
    const bool presenting = plain && (mPrimary || mImplicit);
    bool compared = presenting || memo;
    // True when the clipped destination is the whole surface.
    const bool wholeCopy = clips.size() == 1 && IntersectRects(IntersectRects(clips[0], whole), dest) == whole;
    // Only an implicit back buffer getting a whole plain copy compares against its front. A
    // locked, lost or unlike front falls back to the ordinary path.
    std::shared_ptr<Surface> front = presenting && mImplicit && wholeCopy ? mFront.lock() : nullptr;
    if (front && (front->mLocked || front->mLost || !(front->mFormat == mFormat) || front->mWidth != mWidth ||
                  front->mHeight != mHeight))
        front.reset();

    std::vector<DrawRect> written;
    uint64_t copied = 0;   // pixels inside the clip (all of them, also when only some are copied)
    std::vector<DrawRect> only;
    if (front) {
        // Counts every pixel as copied, for the memo threshold.
        copied = uint64_t(mWidth) * uint64_t(mHeight);
        CopyFrameLocked(*front, *source, dest, src, clips, memo, written);
    } else if (memo) {
        AreaGrid& grid = mDriver->grid;
        grid.Reset(mWidth, mHeight, AreaGrid::kCopyTileHeight);
        // Marks this surface's writes since the memo, and the source's writes moved into
        // destination coordinates; only those tiles can differ from the earlier copy.
        mWrites.MarkSince(memo->at, grid);
        source->mWrites.MarkSince(memo->at, grid, dest.left - src.left, dest.top - src.top);
        grid.Rects(only);
        uint64_t marked = 0;
        for (const DrawRect& r : only)
            marked += uint64_t(r.Width()) * uint64_t(r.Height());
        // When much has been written since, the marked areas are copied without comparing, unless
        // presenting.
        compared = presenting || marked <= kMaxComparedRepeatPixels;
    } else {
        // No memo: the whole surface, cut below by each clip and dest.
        only.push_back(whole);
    }
    std::vector<int32_t> cols;
    // With a front, CopyFrameLocked already did the work, so this loop runs over no clips.
    for (const DrawRect& clip : front ? std::span<const DrawRect>() : std::span<const DrawRect>(clips)) {
        const DrawRect clipped = IntersectRects(IntersectRects(clip, whole), dest);
        // Counted per clip, before the parts, so copied holds the full clipped area even when only
        // parts are written.
        copied += uint64_t(std::max(clipped.Width(), 0)) * uint64_t(std::max(clipped.Height(), 0));
        for (const DrawRect& part : only) {
            const DrawRect area = IntersectRects(clipped, part);
            if (area.IsEmpty())
                continue;
            const int32_t n = area.Width();
            if (!fill) {
                // At the source's own size the centre of destination pixel i
                // is source pixel i: no division per column, and a plain
                // copy needs the first column only.
                const int32_t at = area.left - dest.left;
                // A plain copy reads contiguous columns and needs only cols[0]; a keyed or
                // stretched copy needs one column per pixel.
                cols.resize(stretched || key ? size_t(n) : 1);
                // For dest 8 wide from src 4 wide, MapCentre(i, 8, 4) = ((2i+1)*4)/16 gives
                // columns 0,0,1,1,2,2,3,3.
                for (size_t i = 0; i < cols.size(); ++i)
                    cols[i] = src.left - srcX0 +
                              (stretched ? MapCentre(at + int32_t(i), dest.Width(), src.Width()) : at + int32_t(i));
            }
            // compared is set only for plain copies, so rows map one to one, and cols[0] is the
            // first source column.
            if (compared) {
                SpanBands changed(written);
                const size_t len = size_t(n) * bytes;
                for (int32_t y = area.top; y < area.bottom; ++y) {
                    uint8_t* dst = mPixels.data() + size_t(y) * mPitch + size_t(area.left) * bytes;
                    const uint8_t* from = srcBase + size_t(src.top - srcY0 + y - dest.top) * srcPitch +
                                          size_t(cols[0]) * bytes;
                    // Only the differing byte range is copied; a row that already matches writes
                    // nothing and records nothing.
                    const ByteSpan d = DifferingBytes(dst, from, len);
                    if (d.first == d.end)
                        continue;
                    std::memcpy(dst + d.first, from + d.first, d.end - d.first);
                    // Byte offsets round out to whole pixels: at 3 bytes per pixel, bytes 4..7
                    // differing gives pixels 1..3 (4/3 = 1, (7+2)/3 = 3).
                    changed.Add(y, area.left + int32_t(d.first / bytes), area.left + int32_t((d.end + bytes - 1) / bytes));
                }
                continue;
            }
            // What a keyed copy stored: a picture keyed out where nothing
            // shows changes nothing.
            int32_t first = n, last = 0, top = area.bottom, bottom = area.top;
            for (int32_t y = area.top; y < area.bottom; ++y) {
                uint8_t* dst = mPixels.data() + size_t(y) * mPitch + size_t(area.left) * bytes;
                if (fill) {
                    switch (bytes) {
                    case 1: FillRow<1>(dst, n, value); break;
                    case 2: FillRow<2>(dst, n, value); break;
                    case 3: FillRow<3>(dst, n, value); break;
                    default: FillRow<4>(dst, n, value); break;
                    }
                    continue;
                }
                // Rows are centre-sampled too. Unstretched this gives y - dest.top, since
                // ((2i+1)n)/(2n) = i.
                const int32_t sy = src.top - srcY0 + MapCentre(y - dest.top, dest.Height(), src.Height());
                const uint8_t* srcRow = srcBase + size_t(sy) * srcPitch;
                if (!stretched && !key) {
                    std::memcpy(dst, srcRow + size_t(cols[0]) * bytes, size_t(n) * bytes);
                    continue;
                }
                bool stored = false;
                switch (bytes) {
                case 1: stored = CopyRow<1>(dst, srcRow, cols.data(), n, key, keyValue, keyMask, first, last); break;
                case 2: stored = CopyRow<2>(dst, srcRow, cols.data(), n, key, keyValue, keyMask, first, last); break;
                case 3: stored = CopyRow<3>(dst, srcRow, cols.data(), n, key, keyValue, keyMask, first, last); break;
                default: stored = CopyRow<4>(dst, srcRow, cols.data(), n, key, keyValue, keyMask, first, last); break;
                }
                if (stored) {
                    top = std::min(top, y);
                    bottom = y + 1;
                }
            }
            // An unkeyed copy or fill counts its whole area as written.
            const DrawRect changed = key ? DrawRect{area.left + first, top, area.left + last, bottom} : area;
            if (!changed.IsEmpty())
                written.push_back(changed);
        }
    }
    for (const DrawRect& r : written)
        RecordWriteLocked(r, plain ? kDrawnInside : kUnknownDraw);
    if (plain) {
        // After a plain copy the clipped destination is the source's
        // picture, whatever it held: a draw known by the source's storage,
        // its change and the offset.
        uint64_t key = MixDrawKey(MixDrawKey(source->mStorageId, source->ChangeCountLocked()),
                                  uint64_t(uint32_t(dest.left - src.left)) << 32 | uint32_t(dest.top - src.top));
        key = key <= kDrawnInside ? key + 2 : key;
        for (const DrawRect& clip : clips)
            mDraws.Add(IntersectRects(IntersectRects(clip, whole), dest), key, true);
    }
    if (front) {
        // Stamped now, so FlipDifferenceLocked later adds only the writes made after this copy.
        mLikeness.at = mDriver->writeCount;
        source->mDraws.Stamp(mDriver->writeCount);
    }
    // A reused memo moves its stamps forward, since this copy now holds everything written before.
    if (memo)
        memo->at = memo->used = mDriver->writeCount;
    else if (plain)
        RememberCopyLocked(source, dest, src, clips, copied);
    if (!written.empty())
        PresentLocked(written);
    return DD_OK;
}

// Works in two passes. First it compares front with source where the frame can have changed,
// collecting where the frame differs from the front. Then it copies from source into this buffer
// only where the buffer can differ from the frame. The first pass's result is kept in mLikeness
// for Flip.
void Surface::CopyFrameLocked(const Surface& front, Surface& source, const DrawRect& dest, const DrawRect& src,
                              const std::vector<DrawRect>& clips, const CopyMemo* memo, std::vector<DrawRect>& written)
{
    const DrawRect whole{0, 0, mWidth, mHeight};
    const int32_t dx = dest.left - src.left, dy = dest.top - src.top;
    const int bytes = mFormat.BytesPerPixel();
    auto sourceRow = [&](int32_t y, int32_t x) {
        // Takes destination coordinates; dx and dy move them into the source.
        return source.mPixels.data() + size_t(y - dy) * source.mPitch + size_t(x - dx) * bytes;
    };
    auto ownRow = [&](const Surface& s, int32_t y, int32_t x) {
        // Uses this surface's pitch for front as well; the caller checked that front has the same
        // width and format.
        return s.mPixels.data() + size_t(y) * mPitch + size_t(x) * bytes;
    };
    AreaGrid& grid = mDriver->grid;
    std::vector<DrawRect>& areas = mDriver->areas;

    // Where the frame can differ from the front: what the source or the
    // front had written since the front's own copy of it (all of it when
    // the front has none), but where the source's draws repeated those of
    // the frame the front got. There the rows are compared.
    areas.clear();
    const CopyMemo* frontCopy = front.FindCopyLocked(&source, dest, src, clips);
    std::vector<DrawRect> repeated;
    source.mDraws.End(source.mWidth, source.mHeight, frontCopy ? frontCopy->at : 0, repeated);
    if (frontCopy) {
        grid.Reset(mWidth, mHeight, AreaGrid::kCopyTileHeight);
        source.mWrites.MarkSince(frontCopy->at, grid, dx, dy);
        for (const DrawRect& r : repeated)
            grid.Clear({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
        front.mWrites.MarkSince(frontCopy->at, grid);
        grid.Rects(areas);
    } else {
        // The front has no earlier copy of this source, so every row is compared.
        areas.push_back(whole);
    }
    std::vector<DrawRect> differs;
    {
        SpanBands bands(differs);
        for (const DrawRect& area : areas) {
            const size_t len = size_t(area.Width()) * bytes;
            for (int32_t y = area.top; y < area.bottom; ++y) {
                const ByteSpan d = DifferingBytes(ownRow(front, y, area.left), sourceRow(y, area.left), len);
                if (d.first < d.end)
                    bands.Add(y, area.left + int32_t(d.first / bytes), area.left + int32_t((d.end + bytes - 1) / bytes));
            }
        }
    }

    // Where this buffer can differ from the frame: where the frame differs
    // from the front, and where the front differs from this buffer (known
    // when the front was last copied with this buffer as its front); else
    // what this buffer or the source had written since its own last copy.
    grid.Reset(mWidth, mHeight, AreaGrid::kCopyTileHeight);
    const Likeness& known = front.mLikeness;
    // The front was last copied with this storage as its front, so how the two differ is known.
    if (known.storage == mStorageId) {
        for (const DrawRect& r : differs)
            grid.Mark(r);
        for (const DrawRect& r : known.differs)
            grid.Mark(r);
        front.mWrites.MarkSince(known.at, grid);
        mWrites.MarkSince(known.at, grid);
    } else if (memo) {
        source.mWrites.MarkSince(memo->at, grid, dx, dy);
        mWrites.MarkSince(memo->at, grid);
    } else {
        // Nothing is known, so the whole buffer is copied.
        grid.Mark(whole);
    }
    grid.Rects(written);
    for (const DrawRect& area : written)
        for (int32_t y = area.top; y < area.bottom; ++y)
            std::memcpy(mPixels.data() + size_t(y) * mPitch + size_t(area.left) * bytes, sourceRow(y, area.left),
                        size_t(area.Width()) * bytes);
    // Now this buffer is the frame, which is the front outside differs.
    mLikeness.storage = front.mStorageId;
    // mLikeness.at is not set here; BltLocked stamps it after this call returns.
    mLikeness.differs = std::move(differs);
}

bool Surface::FlipDifferenceLocked(const Surface& oldFront, std::vector<DrawRect>& areas) const
{
    // Storage 0 means no likeness was recorded, since ids start at 1.
    if (mLikeness.storage == 0 || mLikeness.storage != oldFront.mStorageId)
        return false;
    areas = mLikeness.differs;
    // What differed at the copy, plus what either buffer has written since then.
    mWrites.AppendSince(mLikeness.at, areas);
    oldFront.mWrites.AppendSince(mLikeness.at, areas);
    return true;
}

DDResult Surface::Flip(Surface* target, uint32_t flags)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::Flip); r != DD_OK)
        return r;
    if (flags & ~DDFLIP_WAIT)
        return DDERR_INVALIDPARAMS;
    // Only a primary with back buffers can flip, and only in exclusive mode.
    if (!mPrimary || mBackBuffers.empty())
        return DDERR_NOTFLIPPABLE;
    // A target, when given, must be the first back buffer.
    if (target && target != mBackBuffers.front().get())
        return DDERR_INVALIDPARAMS;
    if (!mDevice->Exclusive())
        return DDERR_NOEXCLUSIVEMODE;
    std::vector<Surface*> chain = ChainLocked();
    for (Surface* s : chain)
        if (s->mLost)
            return DDERR_SURFACELOST;
    for (Surface* s : chain)
        if (s->mLocked)
            return DDERR_SURFACEBUSY;
    // The memory moves, not the interfaces: the front shows what the first
    // back buffer held, and the last back buffer gets the old front.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        SwapStorage(*chain[i], *chain[i + 1]);
    // With front F and back buffers B1 and B2, the swaps F/B1 then B1/B2 leave F with B1's old
    // storage, B1 with B2's, and B2 with F's.
    std::vector<DrawRect> changed;
    // chain.back() now holds the old front's storage. The areas come from the likeness that
    // CopyFrameLocked left, else from a shared whole copy, else the whole surface.
    if (!FlipDifferenceLocked(*chain.back(), changed) && !DifferenceLocked(*chain.back(), changed))
        changed.assign(1, DrawRect{0, 0, mWidth, mHeight});
    PresentLocked(changed);
    return DD_OK;
}

DDResult Surface::GetAttachedSurface(uint32_t caps, std::shared_ptr<Surface>& out)
{
    std::lock_guard lock(mDriver->mutex);
    out.reset();
    if (DDResult r = mDriver->Enter(DrawOp::GetAttachedSurface); r != DD_OK)
        return r;
    // caps must name a back buffer or flip, and nothing else.
    if (!(caps & (DDSCAPS_BACKBUFFER | DDSCAPS_FLIP)) || (caps & ~(DDSCAPS_BACKBUFFER | DDSCAPS_FLIP)))
        return DDERR_INVALIDPARAMS;
    if (mBackBuffers.empty())
        return DDERR_NOTFOUND;
    // Always the first back buffer, however many are attached.
    out = mBackBuffers.front();
    return DD_OK;
}

DDResult Surface::GetSurfaceDesc(SurfaceDesc& desc) const
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::GetSurfaceDesc); r != DD_OK)
        return r;
    desc = SurfaceDesc{};
    desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc.width = mWidth;
    desc.height = mHeight;
    desc.pitch = mPitch;
    desc.pixelFormat = mFormat;
    desc.caps = Caps();
    desc.caps2 = mCaps2;
    if (!mBackBuffers.empty()) {
        desc.flags |= DDSD_BACKBUFFERCOUNT;
        desc.backBufferCount = int32_t(mBackBuffers.size());
    }
    if (mHasKey) {
        desc.flags |= DDSD_CKSRCBLT;
        desc.srcColorKey = mKey;
    }
    return DD_OK;
}

DDResult Surface::SetColorKey(uint32_t flags, const ColorKey* key)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::SetColorKey); r != DD_OK)
        return r;
    // Only source-blit keys exist.
    if (flags != DDCKEY_SRCBLT)
        return DDERR_INVALIDPARAMS;
    // A null key removes the key.
    mHasKey = key != nullptr;
    mKey = key ? *key : ColorKey{};
    return DD_OK;
}

DDResult Surface::GetColorKey(uint32_t flags, ColorKey& key) const
{
    std::lock_guard lock(mDriver->mutex);
    if (flags != DDCKEY_SRCBLT)
        return DDERR_INVALIDPARAMS;
    if (!mHasKey)
        return DDERR_NOCOLORKEY;
    key = mKey;
    return DD_OK;
}

DDResult Surface::IsLost() const
{
    std::lock_guard lock(mDriver->mutex);
    return mLost ? DDERR_SURFACELOST : DD_OK;
}

DDResult Surface::Restore()
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::Restore); r != DD_OK)
        return r;
    if (!mLost)
        return DD_OK;
    // Implicit surfaces come back only when their primary's chain is restored.
    if (mImplicit)
        return DDERR_IMPLICITLYCREATED;   // restored with its primary
    // A surface whose size or layout came from the display mode cannot come
    // back in another mode.
    if (mPrimary && !SameMode(mMode, mDriver->mode))
        return DDERR_WRONGMODE;
    // A surface made without its own format took the mode's, so it comes back only when the mode's
    // depth still gives that format.
    if (!mFormatGiven && !(mDriver->FormatForDepth(mDriver->mode.bitsPerPixel) == mFormat))
        return DDERR_WRONGMODE;
    // The whole chain comes back together, filled with the pattern and counted as fully written.
    for (Surface* s : ChainLocked()) {
        s->mLost = false;
        s->FillPattern();
        s->RecordWriteLocked({0, 0, s->mWidth, s->mHeight});
    }
    PresentLocked({0, 0, mWidth, mHeight});
    return DD_OK;
}

DDResult Surface::SetClipper(std::shared_ptr<Clipper> clipper)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::SetClipper); r != DD_OK)
        return r;
    mClipper = std::move(clipper);
    return DD_OK;
}

std::shared_ptr<Clipper> Surface::GetClipper() const
{
    std::lock_guard lock(mDriver->mutex);
    return mClipper;
}

DDResult Surface::SetPalette(std::shared_ptr<Palette> palette)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::SetPalette); r != DD_OK)
        return r;
    // Removing a palette is allowed on any surface.
    if (palette && !mFormat.IsPalettized())
        return DDERR_NOTPALETTIZED;
    mPalette = std::move(palette);
    // The values stay; what they show changes.
    RecordWriteLocked({0, 0, mWidth, mHeight});
    if (!mLost)
        PresentLocked({0, 0, mWidth, mHeight});
    return DD_OK;
}

DDResult Surface::GetPalette(std::shared_ptr<Palette>& palette) const
{
    std::lock_guard lock(mDriver->mutex);
    palette = mPalette;
    return palette ? DD_OK : DDERR_NOPALETTEATTACHED;
}

}  // namespace Vorn::Plat
