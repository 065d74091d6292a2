/*
 * Holds one picture in any of several forms: 32-bit ARGB words with a guard word after the last
 * pixel, a 256-entry colour table with an index byte per pixel, premultiplied words in the
 * display's format, and per-row run tables. Derived forms are built on demand and cached, and
 * PixelsChanged drops them all. GetPixels rebuilds the 32-bit form from whichever form remains.
 * Every instance registers with its ImageServices when built and unregisters when destroyed.
 */
#include "graphics/MemoryImage.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Vorn {

namespace {

// A null source gives null; otherwise count elements are copied bytewise, so src must hold at
// least that many.
template <class T>
std::unique_ptr<T[]> CopyArray(const std::unique_ptr<T[]>& src, std::size_t count)
{
    if (!src)
        return nullptr;
    auto out = std::make_unique_for_overwrite<T[]>(count);
    std::memcpy(out.get(), src.get(), count * sizeof(T));
    return out;
}

// Shifts that a malformed display format would push out of range give 0
// instead of undefined behaviour.
inline std::uint32_t ShiftRight(std::uint32_t v, int n)
{
    return n >= 0 && n < 32 ? v >> n : 0;
}
inline std::uint32_t ShiftLeft(std::uint32_t v, int n)
{
    return n >= 0 && n < 32 ? v << n : 0;
}

// Per pixel, the pixels left in its run of one class within its row,
// itself included, capped at 255.
template <class ClassOf>
void BuildRunTable(std::uint8_t* out, int width, int height, ClassOf classOf)
{
    for (int y = 0; y < height; ++y) {
        std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::uint8_t* row = out + rowStart;
        unsigned runLength = 0;
        int prevClass = -1;
        // Scanning right to left lets each pixel read the run from itself to the row's end:
        // classes 0, 0, 1 give 2, 1, 1. prevClass starts at -1, which no class takes, so the row's
        // last pixel always starts a run.
        for (int x = width - 1; x >= 0; --x) {
            int cls = classOf(rowStart + static_cast<std::size_t>(x));
            runLength = cls == prevClass ? runLength + 1 : 1;
            prevClass = cls;
            row[x] = static_cast<std::uint8_t>(runLength > 255 ? 255 : runLength);
        }
    }
}

std::uint64_t NextNativeStamp()
{
    // One counter serves all images and threads, so no two builds get the same stamp.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

inline int AlphaClass(std::uint32_t p)
{
    std::uint32_t a = p >> 24;
    return a == 0 ? 0 : (a == 255 ? 1 : 2);
}

}  // namespace

MemoryImage::MemoryImage() : MemoryImage(nullptr) {}

// A null app takes the services installed at this moment. The destructor calls the same object, so
// it has to outlive the image.
MemoryImage::MemoryImage(ImageServices* app) : mApp(app != nullptr ? app : GetImageServices())
{
    mApp->AddMemoryImage(this);
}

MemoryImage::MemoryImage(const MemoryImage& other)
    : Image(other),
      mChangeCount(other.mChangeCount),
      mTextureFlags(other.mTextureFlags),
      mForcedAlphaFlags(other.mForcedAlphaFlags),
      mHasTransparency(other.mHasTransparency),
      mHasAlpha(other.mHasAlpha),
      mChangesOften(other.mChangesOften),
      mReleasePixelsWanted(other.mReleasePixelsWanted),
      mPaletteWanted(other.mPaletteWanted),
      mAlphaFlagsStale(other.mAlphaFlagsStale),
      mApp(other.mApp)
{
    // A source whose picture lives only in a derived form lends us its 32-bit
    // pixels for the copy and drops them again afterwards.
    MemoryImage& src = const_cast<MemoryImage&>(other);
    // This happens only when the source holds its picture natively or in a texture.
    bool madePixels = false;
    if (!src.mPixels && !src.mColorTable) {
        src.GetPixels();
        madePixels = true;
    }
    std::size_t count = PixelCount();
    mPixels = CopyArray(src.mPixels, count + 1);
    mColorTable = CopyArray(src.mColorTable, 256);
    mColorIndices = CopyArray(src.mColorIndices, count);
    // In the palette form the native table has one word per colour entry; otherwise it has one per
    // pixel.
    mNativePixels = CopyArray(src.mNativePixels, src.mColorTable ? 256 : count);
    mAlphaRuns = CopyArray(src.mAlphaRuns, count);
    mAdditiveRuns = CopyArray(src.mAdditiveRuns, count);
    mNativeStamp = NextNativeStamp();
    if (madePixels)
        src.mPixels.reset();
    mApp->AddMemoryImage(this);
}

MemoryImage::~MemoryImage()
{
    mApp->RemoveMemoryImage(this);
}

std::size_t MemoryImage::PixelCount() const
{
    if (mWidth <= 0 || mHeight <= 0)
        return 0;
    return static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight);
}

void MemoryImage::FreePalette()
{
    mColorIndices.reset();
    mColorTable.reset();
}

void MemoryImage::AllocPixels()
{
    std::size_t count = PixelCount();
    // The buffer is zero-filled, so a fresh picture is transparent black, with the guard word
    // after the last pixel.
    mPixels = std::make_unique<std::uint32_t[]>(count + 1);
    mPixels[count] = PixelGuardWord;
}

std::uint32_t* MemoryImage::GetPixels()
{
    if (mPixels)
        return mPixels.get();
    AllocPixels();
    std::size_t count = PixelCount();
    std::uint32_t* px = mPixels.get();
    // The palette expands through the indices (left at zero when there are none). It is then
    // dropped together with its 256-word native table, so the 32-bit words become the primary
    // form.
    if (mColorTable) {
        const std::uint32_t* table = mColorTable.get();
        const std::uint8_t* idx = mColorIndices.get();
        if (idx != nullptr)
            for (std::size_t i = 0; i < count; ++i)
                px[i] = table[idx[i]];
        FreePalette();
        mNativePixels.reset();  // the 256-word native table belongs to the palette form
    } else if (mNativePixels) {
        // This uses the display of the process-wide services, not the one from mApp.
        const NativeDisplay* d = GetImageServices()->GetNativeDisplay();
        const std::uint32_t* native = mNativePixels.get();
        const std::uint32_t masks[3] = {static_cast<std::uint32_t>(d->redMask),
                                        static_cast<std::uint32_t>(d->greenMask),
                                        static_cast<std::uint32_t>(d->blueMask)};
        // Adding shift and bit count brings a channel's top bit to bit 7. For example, 5-bit red
        // at shift 11 moves from bits 11 to 15, to 19 to 23 after the multiply, then to 3 to 7
        // after the shift right by 16.
        const int shifts[3] = {d->redShift + d->redBits, d->greenShift + d->greenBits,
                               d->blueShift + d->blueBits};
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t n = native[i];
            std::uint32_t a = n >> 24;
            std::uint32_t out = a << 24;
            for (int c = 0; c < 3; ++c) {
                // Divides out the (alpha + 1) / 256 premultiply. On the default display, native
                // red 0x80 at alpha 255 gives v = 0x800000, and 0x80000000 >> 24 = 0x80.
                std::uint32_t v = (((n & masks[c]) * 256u) / (a + 1)) & masks[c];
                out |= (ShiftRight(v * 256u, shifts[c]) & 0xFFu) << (16 - 8 * c);
            }
            px[i] = out;
        }
    } else if (mTextureData != nullptr) {
        if (!mApp->ReadTexturesIntoImage(this, px)) {
            // A failed read leaves a blank picture, with the guard word written again.
            std::fill(px, px + count, 0u);
            px[count] = PixelGuardWord;
        }
    }
    return px;
}

void MemoryImage::SetPixels(const std::uint32_t* words, int width, int height, bool commit)
{
    // Returns at once, before memcpy could copy the buffer onto itself.
    if (words != nullptr && words == mPixels.get())
        return;
    if (width < 0 || height < 0)
        return;  // no picture has a negative size
    // Null words are accepted only for an empty size. For example, 0 x 5 ends with a one-word
    // buffer that holds just the guard word.
    if (words == nullptr && width > 0 && height > 0)
        return;
    FreePalette();
    std::size_t count = 0;
    // A same-size image that already has a buffer is overwritten in place; every other case gets a
    // new buffer.
    if (width != mWidth || height != mHeight || !mPixels) {
        mWidth = width;
        mHeight = height;
        count = PixelCount();
        // Every word is written below: no zeros first.
        mPixels = std::make_unique_for_overwrite<std::uint32_t[]>(count + 1);
    }
    count = PixelCount();
    if (count != 0)
        std::memcpy(mPixels.get(), words, count * sizeof(std::uint32_t));
    mPixels[count] = PixelGuardWord;
    PixelsChanged();
    // Without commit, the flags stay stale until the next caller of UpdateAlphaFlags.
    if (commit)
        UpdateAlphaFlags();
}

void MemoryImage::CreateEmpty(int width, int height)
{
    // No buffer is made here; GetPixels later allocates zeros. Unless the flags are forced, the
    // next UpdateAlphaFlags finds no pixels or palette and sets transparency to true and alpha to
    // false.
    mPixels.reset();
    FreePalette();
    mWidth = std::max(width, 0);
    mHeight = std::max(height, 0);
    mHasTransparency = true;
    mHasAlpha = true;
    PixelsChanged();
}

void MemoryImage::ClearPixels()
{
    // Calling GetPixels first expands a palette or native picture and makes sure a buffer exists.
    // The guard word past the end is not touched.
    std::uint32_t* px = GetPixels();
    std::fill(px, px + PixelCount(), 0u);
    PixelsChanged();
}

void MemoryImage::PixelsChanged()
{
    ++mChangeCount;
    mAlphaFlagsStale = true;
    mNativePixels.reset();
    mAlphaRuns.reset();
    mAdditiveRuns.reset();
}

void MemoryImage::UpdateAlphaFlags()
{
    if (!mAlphaFlagsStale || mForcedAlphaFlags)
        return;
    mHasAlpha = false;
    const std::uint32_t* scan = nullptr;
    std::size_t count = 0;
    if (mPixels) {
        scan = mPixels.get();
        count = PixelCount();
    } else if (mColorTable) {
        scan = mColorTable.get();
        count = 256;
    }
    if (scan != nullptr) {
        bool transparent = false;
        bool partial = false;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t a = scan[i] >> 24;
            transparent |= a == 0;
            // Because of unsigned wrap this is true only for alpha 1 to 254: alpha 0 gives
            // 0xFFFFFFFF and alpha 255 gives 254.
            partial |= a - 1u < 254u;
        }
        mHasTransparency = transparent;
        mHasAlpha = partial;
    } else {
        // With no picture held, transparency is assumed and alpha is reported false.
        mHasTransparency = true;
    }
    mAlphaFlagsStale = false;
}

void MemoryImage::ForceAlphaFlags(bool hasTransparency, bool hasAlpha)
{
    mHasTransparency = hasTransparency;
    mHasAlpha = hasAlpha;
    // Nothing in this file clears the forcing, so later pixel changes keep these flags.
    mForcedAlphaFlags = true;
}

void MemoryImage::SetChangesOften(bool changesOften)
{
    mChangesOften = changesOften;
}

std::uint32_t* MemoryImage::GetNativePixels(NativeDisplay* display)
{
    UpdateAlphaFlags();
    // A cached table is returned whatever display is passed; the display only shapes a new build.
    if (mNativePixels)
        return mNativePixels.get();
    if (display == nullptr)
        display = mApp->GetNativeDisplay();
    const std::uint32_t* src;
    std::size_t count;
    // The palette form converts only its 256 colours, and the indices then select native words.
    if (mColorTable) {
        src = mColorTable.get();
        count = 256;
    } else {
        src = GetPixels();
        count = PixelCount();
    }
    const NativeDisplay& d = *display;
    const std::uint32_t rMask = static_cast<std::uint32_t>(d.redMask);
    const std::uint32_t gMask = static_cast<std::uint32_t>(d.greenMask);
    const std::uint32_t bMask = static_cast<std::uint32_t>(d.blueMask);
    // An empty picture still gets a one-word buffer, so the cached pointer is never null; the run
    // tables below do the same.
    auto native = std::make_unique_for_overwrite<std::uint32_t[]>(count == 0 ? 1 : count);
    std::uint32_t* out = native.get();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t p = src[i];
        // Here a runs from 1 to 256. For example, red 0xFF at alpha 0x80 gives (0xFF0000 * 0x81)
        // >> 8 = 0x807F00, which for 8 red bits shifts to 0x80 at bit 16; the alpha byte is copied
        // as it is.
        std::uint32_t a = (p >> 24) + 1;
        // Premultiplied by (alpha + 1) / 256 and cut to the display's bit count.
        std::uint32_t r = ShiftLeft(ShiftRight(((p & 0xFF0000u) * a) >> 8, 24 - d.redBits), d.redShift) & rMask;
        std::uint32_t g = ShiftLeft(ShiftRight(((p & 0xFF00u) * a) >> 8, 16 - d.greenBits), d.greenShift) & gMask;
        std::uint32_t b = ShiftLeft(ShiftRight(((p & 0xFFu) * a) >> 8, 8 - d.blueBits), d.blueShift) & bMask;
        out[i] = r | g | b | (p & 0xFF000000u);
    }
    mNativePixels = std::move(native);
    mNativeStamp = NextNativeStamp();
    return mNativePixels.get();
}

std::uint8_t* MemoryImage::GetAlphaRuns()
{
    UpdateAlphaFlags();
    if (mAlphaRuns)
        return mAlphaRuns.get();
    std::size_t count = PixelCount();
    auto runs = std::make_unique_for_overwrite<std::uint8_t[]>(count == 0 ? 1 : count);
    if (mColorTable && mColorIndices) {
        const std::uint32_t* table = mColorTable.get();
        const std::uint8_t* idx = mColorIndices.get();
        BuildRunTable(runs.get(), mWidth, mHeight, [&](std::size_t i) { return AlphaClass(table[idx[i]]); });
    } else {
        // Native words keep the alpha byte unchanged, so they give the same classes as the 32-bit
        // pixels.
        const std::uint32_t* px = mNativePixels ? mNativePixels.get() : GetPixels();
        BuildRunTable(runs.get(), mWidth, mHeight, [&](std::size_t i) { return AlphaClass(px[i]); });
    }
    mAlphaRuns = std::move(runs);
    mNativeStamp = NextNativeStamp();
    return mAlphaRuns.get();
}

std::uint8_t* MemoryImage::GetAdditiveRuns(NativeDisplay* display)
{
    if (mAdditiveRuns)
        return mAdditiveRuns.get();
    const std::uint32_t* native = GetNativePixels(display);
    std::size_t count = PixelCount();
    auto runs = std::make_unique_for_overwrite<std::uint8_t[]>(count == 0 ? 1 : count);
    // Class 0 is a native word whose colour bits are all zero, whatever its alpha, so 0xFF000000
    // and 0 fall into one run.
    auto black = [](std::uint32_t n) { return (n & 0xFFFFFFu) == 0 ? 0 : 1; };
    if (mColorTable && mColorIndices) {
        const std::uint8_t* idx = mColorIndices.get();
        BuildRunTable(runs.get(), mWidth, mHeight, [&](std::size_t i) { return black(native[idx[i]]); });
    } else {
        BuildRunTable(runs.get(), mWidth, mHeight, [&](std::size_t i) { return black(native[i]); });
    }
    mAdditiveRuns = std::move(runs);
    mNativeStamp = NextNativeStamp();
    return mAdditiveRuns.get();
}

void MemoryImage::ReleasePixels()
{
    // The wish is recorded so that ReapplyStorageMode can repeat the release.
    mReleasePixelsWanted = true;
    // With 3D on, the 32-bit and palette forms are dropped only when a texture exists for
    // GetPixels to read back.
    if (mApp->Is3DOn()) {
        if (mTextureData != nullptr) {
            mPixels.reset();
            FreePalette();
        }
    } else if (mPixels || mColorIndices) {
        // The native form is built first so the picture survives in it. The palette is kept unless
        // a texture exists.
        GetNativePixels(mApp->GetNativeDisplay());
        mPixels.reset();
        if (mTextureData != nullptr)
            FreePalette();
    }
}

void MemoryImage::FreeSoftwareData()
{
    if (!mPixels && !mColorIndices)
        GetPixels();  // keep the picture before its derived forms go
    mNativePixels.reset();
    mAlphaRuns.reset();
    mAdditiveRuns.reset();
}

void MemoryImage::FreeNativePixels()
{
    // Alpha runs are kept: they classify by alpha, which every remaining form carries.
    if (!mPixels && !mColorIndices)
        GetPixels();
    mNativePixels.reset();
    mAdditiveRuns.reset();
}

void MemoryImage::FreeTextureData()
{
    mApp->RemoveImageTexture(this);
}

void MemoryImage::FreeDerivedData()
{
    // Software data goes first, so a picture held only in a texture is read back by GetPixels
    // before the texture is let go.
    FreeSoftwareData();
    FreeTextureData();
}

void MemoryImage::ReapplyStorageMode()
{
    // Converting before releasing means a released palette image keeps a 256-word native table.
    if (mPaletteWanted)
        ConvertToPalette();
    if (mReleasePixelsWanted)
        ReleasePixels();
}

bool MemoryImage::ConvertToPalette()
{
    UpdateAlphaFlags();
    if (mColorTable)
        return true;
    const std::uint32_t* px = GetPixels();
    if (px == nullptr)
        return false;
    std::size_t count = PixelCount();
    auto indices = std::make_unique_for_overwrite<std::uint8_t[]>(count == 0 ? 1 : count);
    auto table = std::make_unique<std::uint32_t[]>(256);
    if (BuildPalette(px, indices.get(), mWidth, mHeight, table.get())) {
        mColorIndices = std::move(indices);
        mColorTable = std::move(table);
        // The per-pixel native words are dropped because the palette form uses a 256-entry table;
        // the run tables remain valid.
        mPixels.reset();
        mNativePixels.reset();
        mPaletteWanted = true;
        return true;
    }
    // With more than 256 colours, the pixels are kept and the wish is cleared.
    mPaletteWanted = false;
    return false;
}

bool BuildPalette(const std::uint32_t* pixels, std::uint8_t* indices, int width, int height,
                  std::uint32_t* colorTable)
{
    std::size_t count = width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
    // Colours seen so far, sorted as unsigned words, each with its index.
    std::uint32_t sorted[256];
    std::uint8_t sortedIndex[256];
    int used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t c = pixels[i];
        // A binary search runs over the colours seen so far, and indices are handed out in
        // first-seen order. Pixels A, B, A with B below A give sorted [B, A], sortedIndex [1, 0]
        // and indices 0, 1, 0.
        std::uint32_t* pos = std::lower_bound(sorted, sorted + used, c);
        int at = static_cast<int>(pos - sorted);
        if (at < used && sorted[at] == c) {
            indices[i] = sortedIndex[at];
            continue;
        }
        // A 257th distinct colour fails, leaving indices and colorTable partly written.
        if (used == 256)
            return false;
        std::memmove(sorted + at + 1, sorted + at, static_cast<std::size_t>(used - at) * sizeof(std::uint32_t));
        std::memmove(sortedIndex + at + 1, sortedIndex + at, static_cast<std::size_t>(used - at));
        sorted[at] = c;
        sortedIndex[at] = static_cast<std::uint8_t>(used);
        colorTable[used] = c;
        indices[i] = static_cast<std::uint8_t>(used);
        ++used;
    }
    // Unused entries repeat entry 0 so scans of the whole table see only the
    // picture's own colours (and never undefined memory).
    std::uint32_t fill = used > 0 ? colorTable[0] : 0;
    for (int i = used; i < 256; ++i)
        colorTable[i] = fill;
    return true;
}

}  // namespace Vorn
