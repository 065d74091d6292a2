#pragma once
// The display's image: a MemoryImage that can also hold its picture in a
// surface in the screen's pixel format. The picture lives in memory, in the
// surface, or in both; the operations here keep the two from disagreeing.
//
// Where things live: storage and the copy between memory and surface in
// DDImage.cpp; the choice of drawing path for every draw in DDImageDraw.cpp
// (the renderer on the 3D screen, a Blt, the surface routines of
// SurfaceKernels.h, or the software primitives of MemoryImage).
//
// A draw into the surface drops the memory copies; a draw into the memory
// pixels releases a surface the image made itself, while an adopted surface
// (screen, cursor areas) is kept and receives the changed rectangle.
//
// The surface is locked with DDLOCK_REPORTWRITES: every write through the
// lock tells the surface its area (LockTarget, and the copies between memory
// and surface), so the display copies and presents only what changed. Code
// that writes the locked pixels itself tells Plat::Surface::NoteWritten.
#include <cstdint>
#include <memory>

#include "display/SurfaceFormat.h"
#include "graphics/MemoryImage.h"
#include "platform/DrawTypes.h"
#include "platform/Surface.h"

namespace Vorn {
struct SurfaceSource;
}

namespace Vorn {

class DDInterface;

class DDImage : public MemoryImage {
public:
    // Bound to the default display (DDInterface::GetDefault) and the
    // installed image services.
    DDImage();
    // Bound to the given display and its application.
    explicit DDImage(DDInterface* display);
    ~DDImage() override;
    DDImage(const DDImage&) = delete;
    DDImage& operator=(const DDImage&) = delete;

    // --- Drawing (DDImageDraw.cpp)
    bool FillPolygon(const Point* vertices, int count, const Rect& clip, const Color& color, DrawMode mode, int tx,
                     int ty) override;
    void FillRect(const Rect& rect, const Color& color, DrawMode mode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode) override;
    void DrawLineAntialiased(double x1, double y1, double x2, double y2, const Color& color,
                             DrawMode mode) override;
    void FillSpansWithCoverage(const Span* spans, int count, const Color& color, DrawMode mode,
                               const std::uint8_t* coverage, int mapX, int mapY, int mapWidth,
                               int mapHeight) override;
    void Blit(Image* src, int x, int y, const Rect& srcRect, const Color& color, DrawMode mode) override;
    void BlitFloat(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                   DrawMode mode) override;
    void BlitRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                     DrawMode mode, double angle, float centerX, float centerY) override;
    void BlitStretched(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                       const Color& color, DrawMode mode, bool fast) override;
    void BlitTransformed(Image* src, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                         const Color& color, DrawMode mode, const Rect& srcRect, bool bilinear) override;
    void BlitTriangles(Image* texture, const TriVertex (*triangles)[3], int count, const Rect& clip,
                       const Color& color, DrawMode mode, float tx, float ty, bool bilinear) override;
    void BlitMirrored(Image* src, int x, int y, const Rect& srcRect, const Color& color, DrawMode mode) override;
    void BlitStretchedMirrored(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                               const Color& color, DrawMode mode, bool fast) override;

    // --- Storage
    void ReleasePixels() override;
    void FreeDerivedData() override;
    void ReapplyStorageMode() override;
    void PixelsChanged() override;
    void UpdateAlphaFlags() override;
    void FreeNativePixels() override;
    void CreateEmpty(int width, int height) override;
    std::uint32_t* GetPixels() override;
    bool ConvertToPalette() override;

    virtual void SetVideoMemory(bool videoMemory);
    virtual void GenerateColorKeyedSurface();
    // Straight into the locked surface (no path choice, no clipping).
    virtual void FillRectNormal(const Rect& rect, const Color& color);
    virtual void FillRectAdditive(const Rect& rect, const Color& color);
    virtual void BlitNormal(Image* src, int x, int y, const Rect& srcRect, const Color& color);
    virtual void BlitAdditive(Image* src, int x, int y, const Rect& srcRect, const Color& color);
    virtual void DrawLineNormal(double x1, double y1, double x2, double y2, const Color& color);
    virtual void DrawLineAdditive(double x1, double y1, double x2, double y2, const Color& color);
    virtual void DrawLineAntialiasedNormal(double x1, double y1, double x2, double y2, const Color& color);
    virtual void DrawLineAntialiasedAdditive(double x1, double y1, double x2, double y2, const Color& color);
    virtual void BlitMirroredNormal(Image* src, int x, int y, const Rect& srcRect, const Color& color);
    virtual void BlitMirroredAdditive(Image* src, int x, int y, const Rect& srcRect, const Color& color);
    virtual bool LockSurface();
    virtual bool UnlockSurface();
    virtual Plat::DDResult SetSurface(std::shared_ptr<Plat::Surface> surface);

    bool IsOn3DScreen() const;
    static bool IsImageOn3DScreen(Image* image);
    // The surface, made from the memory pixels on first use; null when the
    // image keeps none (partial alpha, no display, creation failed).
    Plat::Surface* GetSurface();
    bool GenerateDDSurface();
    // Makes now what a later draw of this image into destination would make
    // on its first use, drawing nothing: the renderer's texture when the
    // destination is the 3D screen, else the surface (none for partial
    // alpha, nor for a picture that changes often and is drawn from memory).
    // False when nothing was made or could be.
    bool PrepareToDrawInto(Image* destination);
    void DeleteDDSurface();
    void DeleteNonSurfaceData();

    // --- State
    DDInterface* GetDisplay() const { return mDDInterface; }
    Plat::Surface* SurfaceIfPresent() const { return mSurface.get(); }
    int GetLockCount() const { return mLockCount; }
    const Plat::SurfaceDesc& GetLockedSurfaceDesc() const { return mLockedSurfaceDesc; }

    bool mSurfaceGiven = false;     // adopted with SetSurface: never dropped or rebuilt here
    bool mSurfaceOnly = false;      // no memory copy at all: GetPixels gives null
    bool mVideoMemory = false;      // generated surfaces go to video memory
    bool mFirstPixelTrans = false;  // the key is the first pixel's colour
    bool mSurfaceGenerated = false; // GenerateDDSurface has run
    bool mSoftwareOnly = false;     // never drawn through the surface

private:
    friend class DDInterface;
    void SharedSetup();
    // The locked surface described for the surface routines, which will
    // write inside `writes` only (the surface records it); false (and no
    // lock held) when it cannot be locked or has a depth they do not draw.
    // key tells what decides the draw's pixels (Plat::MixDrawKey), so that
    // frames repeating their draws are not compared again.
    bool LockTarget(SurfaceTarget& target, const Rect& writes, std::uint64_t key = Plat::kUnknownDraw);
    // LockTarget for a blit from m's native form: s gets the source, and
    // the draw is noted with what decides it (kind, the source's stamp,
    // place, part and colour).
    bool LockNativeBlit(SurfaceTarget& target, const Rect& writes, MemoryImage& m, bool additiveRuns,
                        std::uint64_t kind, int x, int y, const Rect& srcRect, const Color& color, SurfaceSource& s);
    // False when this image cannot hold a surface at all (partial alpha, no
    // display): a surface draw then goes to the memory pixels instead.
    bool HasOrCanMakeSurface();
    // Ends a surface draw: unlock, drop the now stale memory copies.
    void EndSurfaceDraw();
    // Runs draw under one surface lock and then drops the memory copies;
    // nothing happens when the lock cannot be taken.
    template <class Draw>
    void SurfaceDraw(Draw&& draw);
    // The destination's alpha flags send a draw to the memory pixels.
    bool MemoryPathForAlpha(bool firstPixelKeyExempts) const;
    bool IsCursorAreaImage() const;
    template <class Memory, class Normal, class Additive>
    void DispatchLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode, Memory&& memory,
                      Normal&& normal, Additive&& additive);
    // The walk over the alpha runs, and over the additive runs.
    void BlitRuns(MemoryImage& source, int x, int y, const Rect& srcRect, const Color& color, bool mirrored);
    void BlitAddedRuns(Image* src, int x, int y, const Rect& srcRect, const Color& color, bool mirrored);
    // The surface blitters for a rectangle inside both images, under one lock.
    void BlitIntoSurface(Image* src, int x, int y, const Rect& srcRect, const Color& color, DrawMode mode,
                         bool mirrored);
    // A Blt from the source's surface into this one, the lock kept as it was.
    void BltFrom(Plat::Surface* source, bool keyed, const Plat::DrawRect& dest, const Plat::DrawRect& src);
    // Runs a software draw on the memory pixels; `touched` bounds what it
    // may change (used to update an adopted surface).
    template <class Draw>
    void DrawInMemory(const Rect& touched, Draw&& draw);
    // Copies a rectangle of the memory pixels into the surface.
    void WriteToSurface(const Rect& rect);
    // Lets go of the surface, unlocking it first when it is locked.
    void DropSurface();
    // GetPixels, also for an image that lives in its surface only.
    void ReadBackIgnoringSurfaceOnly();
    // The pixels of a locked 16- or 32-bit surface as opaque ARGB, into rows
    // of width words (the part both sizes share), pixels equal to *key as 0;
    // false for other depths.
    static bool ReadLockedPixels(const NativeDisplay& display, const Plat::SurfaceDesc& locked, int width, int height,
                                 std::uint32_t* out, const std::uint32_t* key);
    // Something wrote into the adopted surface behind the memory copy.
    void NoteSurfaceWritten();
    // Called by the display as it goes away.
    void DetachFromDisplay();

    DDInterface* mDDInterface = nullptr;
    std::shared_ptr<Plat::Surface> mSurface;
    int mLockCount = 0;
    Plat::SurfaceDesc mLockedSurfaceDesc;
    bool mWriteBackPending = false;
    Rect mWriteBackRect;
};

}  // namespace Vorn
