#pragma once
// The software image: 32-bit ARGB pixels (0xAARRGGBB, not premultiplied, top
// row first), an optional palette form, and caches derived from the picture
// (native display pixels, run-length tables, 3D texture data).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/DrawMode.h"
#include "graphics/Image.h"
#include "graphics/ImageServices.h"
#include "graphics/NativeDisplay.h"

namespace Vorn {

class TextureData;  // the 3D back end's record of an image's textures

// Written after the last pixel of every 32-bit pixel array, so a sampler that
// reads one word past the end reads a defined value.
inline constexpr std::uint32_t PixelGuardWord = 0x4BEEFADE;

class MemoryImage : public Image {
public:
    MemoryImage();
    explicit MemoryImage(ImageServices* app);
    MemoryImage(const MemoryImage& other);
    MemoryImage& operator=(const MemoryImage&) = delete;
    ~MemoryImage() override;

    // --- Drawing into this image at integer positions (MemoryImageBlit.cpp)
    // Fills and clears are cut to the image; line and span pixels off the
    // image are passed over. Blit draws nothing (and records no change) for
    // a draw mode other than Normal or Additive, a source that is not a
    // MemoryImage, or a source or destination rectangle reaching outside its
    // image.
    void FillRect(const Rect& rect, const Color& color, DrawMode mode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode) override;
    void DrawLineAntialiased(double x1, double y1, double x2, double y2, const Color& color,
                             DrawMode mode) override;
    void FillSpansWithCoverage(const Span* spans, int count, const Color& color, DrawMode mode,
                               const std::uint8_t* coverage, int mapX, int mapY, int mapWidth,
                               int mapHeight) override;
    void Blit(Image* src, int x, int y, const Rect& srcRect, const Color& color, DrawMode mode) override;

    // --- Float-positioned, rotated, matrix and triangle blits (MemoryImageTransform.cpp)
    void BlitFloat(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                   DrawMode mode) override;
    void BlitRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                     DrawMode mode, double angle, float centerX, float centerY) override;
    void BlitTransformed(Image* src, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                         const Color& color, DrawMode mode, const Rect& srcRect, bool bilinear) override;
    void BlitTriangles(Image* texture, const TriVertex (*triangles)[3], int count, const Rect& clip,
                       const Color& color, DrawMode mode, float tx, float ty, bool bilinear) override;

    // --- Stretched blits (MemoryImageStretch.cpp)
    void BlitStretched(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                       const Color& color, DrawMode mode, bool fast) override;

    // --- Storage and derived forms (MemoryImage.cpp)
    virtual std::uint32_t* GetNativePixels(NativeDisplay* display);
    virtual std::uint8_t* GetAlphaRuns();
    virtual std::uint8_t* GetAdditiveRuns(NativeDisplay* display);
    virtual void ReleasePixels();
    virtual void FreeSoftwareData();
    virtual void FreeTextureData();
    virtual void FreeDerivedData();
    virtual void ReapplyStorageMode();
    // Every primitive that writes into the image ends with this: drops the
    // native pixels and run tables and marks the alpha flags stale.
    virtual void PixelsChanged();
    virtual void UpdateAlphaFlags();
    virtual void FreeNativePixels();
    virtual void ClearPixels();
    virtual void SetPixels(const std::uint32_t* words, int width, int height, bool commit);
    virtual void CreateEmpty(int width, int height);
    // The 32-bit pixels (width x height words + the guard word), rebuilt from
    // the palette or native form when absent.
    virtual std::uint32_t* GetPixels();
    virtual void ForceAlphaFlags(bool hasTransparency, bool hasAlpha);
    virtual void SetChangesOften(bool changesOften);
    virtual bool ConvertToPalette();

    // --- State
    // Recorded flags, as they stand (UpdateAlphaFlags brings them up to date).
    bool HasAlpha() const { return mHasAlpha; }
    bool HasTransparency() const { return mHasTransparency; }
    bool AlphaFlagsForced() const { return mForcedAlphaFlags; }
    bool AlphaFlagsStale() const { return mAlphaFlagsStale; }
    bool ChangesOften() const { return mChangesOften; }
    bool ReleasePixelsWanted() const { return mReleasePixelsWanted; }
    // Whether ReleasePixels is to run again after a display change; the
    // resource manager sets it from an image's options.
    void SetReleasePixelsWanted(bool wanted) { mReleasePixelsWanted = wanted; }
    bool PaletteWanted() const { return mPaletteWanted; }
    void SetPaletteWanted(bool wanted) { mPaletteWanted = wanted; }
    int GetChangeCount() const { return mChangeCount; }
    // New, across all images, each time the native pixels or a form of the
    // runs is built: while it stays, so do they (0 before the first).
    std::uint64_t NativeStamp() const { return mNativeStamp; }
    int GetTextureFlags() const { return mTextureFlags; }
    void SetTextureFlags(int flags) { mTextureFlags = flags; }
    TextureData* GetTextureData() const { return mTextureData; }
    void SetTextureData(TextureData* data) { mTextureData = data; }  // the 3D back end only
    ImageServices* GetApp() const { return mApp; }

    // The forms as they are now, without building anything (null when absent).
    std::uint32_t* PixelsIfPresent() const { return mPixels.get(); }
    const std::uint32_t* GetColorTable() const { return mColorTable.get(); }  // 256 entries
    const std::uint8_t* GetColorIndices() const { return mColorIndices.get(); }
    bool HasPalette() const { return mColorTable != nullptr; }
    std::uint32_t* NativePixelsIfPresent() const { return mNativePixels.get(); }
    const std::uint8_t* AlphaRunsIfPresent() const { return mAlphaRuns.get(); }
    const std::uint8_t* AdditiveRunsIfPresent() const { return mAdditiveRuns.get(); }

protected:
    std::size_t PixelCount() const;
    void FreePalette();
    void AllocPixels();  // width x height + 1 words, guard written, contents 0

    std::unique_ptr<std::uint32_t[]> mPixels;
    int mChangeCount = 0;
    std::uint64_t mNativeStamp = 0;
    TextureData* mTextureData = nullptr;
    int mTextureFlags = 0;
    std::unique_ptr<std::uint32_t[]> mColorTable;
    std::unique_ptr<std::uint8_t[]> mColorIndices;
    bool mForcedAlphaFlags = false;
    bool mHasTransparency = false;
    bool mHasAlpha = false;
    bool mChangesOften = false;
    bool mReleasePixelsWanted = false;
    bool mPaletteWanted = false;
    std::unique_ptr<std::uint32_t[]> mNativePixels;  // 256 words in the palette form, else width x height
    std::unique_ptr<std::uint8_t[]> mAlphaRuns;
    std::unique_ptr<std::uint8_t[]> mAdditiveRuns;
    bool mAlphaFlagsStale = false;
    ImageServices* mApp = nullptr;
};

// Assigns palette indices in order of first appearance; false at the 257th
// distinct colour. Table entries past the last index used repeat entry 0.
bool BuildPalette(const std::uint32_t* pixels, std::uint8_t* indices, int width, int height,
                  std::uint32_t* colorTable);

// --- Shared with the surface-backed images (MemoryImageTransform.cpp)

// Bounds of the rotated source rectangle, clipped; false when empty.
bool GetRotatedBounds(float x, float y, const Rect& srcRect, const Rect& clip, double angle, float centerX,
                      float centerY, DoubleRect& bounds);
void RasterizeTransformedImage(const Rect& srcRect, Image* src, float x, float y, const Matrix3x3& matrix,
                               const Rect& clip, const Color& color, void* pixels, int pitch,
                               PixelFormatCode format, bool bilinear);
void RasterizeTexturedTriangles(Image* texture, int count, const TriVertex (*triangles)[3], const Rect& clip,
                                const Color& color, void* pixels, int pitch, PixelFormatCode format, float tx,
                                float ty, bool bilinear);

// --- Shared with the surface-backed images (MemoryImageStretch.cpp)

bool ClipStretchRects(const Rect& destRect, const Rect& clip, const Rect& srcRect, Rect& clippedDest,
                      DoubleRect& clippedSrc);
bool ClipStretchRectsMirrored(const Rect& destRect, const Rect& clip, const Rect& srcRect, Rect& clippedDest,
                              DoubleRect& clippedSrc);
// The source area filtered into the whole of dest, stored as it comes out
// (colour and alpha, not blended).
void BlitStretchedSmooth(MemoryImage& dest, MemoryImage& source, const DoubleRect& srcArea);

}  // namespace Vorn
