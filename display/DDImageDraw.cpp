// Where each draw into a surface image happens: the renderer on the 3D
// screen, a Blt between surfaces for opaque untinted copies, the surface
// routines straight into the locked surface, or the software primitives of
// MemoryImage on the memory pixels.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "display/D3DInterface.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "display/SurfaceKernels.h"
#include "platform/DrawDevice.h"

namespace Vorn {

using namespace Plat;

namespace {

// A source the software primitives can read: a memory image needs a
// picture in some form (a surface-only or unreadable one has none).
bool SourceReadable(Image* src)
{
    // Only memory images are tested here; any other kind of image passes, and whether it draws is
    // left to the path each draw picks later.
    auto* m = dynamic_cast<MemoryImage*>(src);
    if (m == nullptr)
        return true;
    return m->HasPalette() || m->GetPixels() != nullptr;
}

// Example: a line from (10, 5) to (20, 5) gives lx 9, ly 4, hx 22, hy 7, so Rect(9, 4, 13, 3): one
// pixel before the lower ends and two past the higher ones.
Rect LineBounds(double x1, double y1, double x2, double y2)
{
    // Antialiased lines touch a pixel beyond either end.
    double lx = std::min(x1, x2) - 1, ly = std::min(y1, y2) - 1;
    double hx = std::max(x1, x2) + 2, hy = std::max(y1, y2) + 2;
    // Clamping to ±1e9 keeps each corner and size inside the int range before the cast, so far-off
    // coordinates give a large rectangle rather than an out-of-range conversion.
    auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    return Rect(clampInt(lx), clampInt(ly), clampInt(hx - lx), clampInt(hy - ly));
}

int TruncInt(double v)
{
    // Clamps to the int range and then truncates toward zero: 3.9 gives 3, -1.5 gives -1, and 1e12
    // gives 2147483647.
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

bool HasPaletteForm(const MemoryImage& m)
{
    // A palette alone is not enough: the per-pixel indices must also exist before a source is
    // treated as palette-based.
    return m.HasPalette() && m.GetColorIndices() != nullptr;
}

// The native pixels (or palette) of a source for this display, with its
// alpha runs or its additive runs.
SurfaceSource NativeSource(MemoryImage& m, NativeDisplay* display, bool additiveRuns)
{
    // The native pixels and the chosen runs are always filled in. The colour table and indices are
    // added only for a palette source, and the kernels pick their palette variant from whether
    // indices is non-null.
    SurfaceSource s;
    s.native = m.GetNativePixels(display);
    s.runs = additiveRuns ? m.GetAdditiveRuns(display) : m.GetAlphaRuns();
    if (HasPaletteForm(m)) {
        s.argb = m.GetColorTable();
        s.indices = m.GetColorIndices();
    }
    s.width = m.mWidth;
    s.height = m.mHeight;
    s.transparent = m.HasTransparency();
    return s;
}

// What decides a draw's pixels, folded: kind, then the values in order.
template <class... V>
std::uint64_t DrawKey(std::uint64_t kind, V... values)
{
    // The fold starts from the kind and mixes in each value left to right, so DrawKey(k, a, b) is
    // MixDrawKey(MixDrawKey(k, a), b). The same values in a different order give a different key.
    std::uint64_t key = kind;
    ((key = MixDrawKey(key, static_cast<std::uint64_t>(values))), ...);
    // A folded result at or below kDrawnInside is moved up by two, so a computed key does not come
    // out as kDrawnInside or a value below it.
    return key <= kDrawnInside ? key + 2 : key;
}

// Each int becomes one 32-bit half, with negatives taken as their unsigned bit pattern: Pair(3,
// -1) is 0x00000003FFFFFFFF.
std::uint64_t Pair(int a, int b) { return std::uint64_t(std::uint32_t(a)) << 32 | std::uint32_t(b); }
std::uint64_t PackColor(const Color& c)
{
    // Red and green form one pair, and blue and alpha another that is mixed before the XOR. All
    // four channels therefore reach the key, and swapping the two halves does not cancel out.
    return Pair(c.red, c.green) ^ MixDrawKey(Pair(c.blue, c.alpha), 0);
}
// Uses the raw IEEE bits, so two doubles differing in any bit, 0.0 and -0.0 included, give
// different keys.
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// The draw kinds a key starts from.
enum : std::uint64_t {
    // The kinds after this one count up from it by one each, so every kind starts its key from a
    // distinct value.
    kKeyCopy = 0x636f7079,
    kKeyRuns,
    kKeyRunsMirrored,
    kKeyAdded,
    kKeyAddedMirrored,
    kKeyStretch,
    kKeyFill,
    kKeyFillAdditive,
};

// A draw from a native source, keyed by its forms' stamp and the values
// given; a palette source's forms carry no stamp.
template <class... V>
std::uint64_t NativeDrawKey(std::uint64_t kind, const MemoryImage& m, const SurfaceSource& s, V... values)
{
    // Without a stamp nothing identifies the source's current pixels, so the draw is reported as
    // kUnknownDraw instead of a key.
    if (s.indices != nullptr || m.NativeStamp() == 0)
        return kUnknownDraw;
    // Besides the caller's values, the stamp and the transparency flag go into the key, so a
    // change to either yields a different key.
    return DrawKey(kind, m.NativeStamp(), s.transparent, values...);
}

// The 32-bit pixels (or colour table and indices) of a source.
SurfaceSource ArgbSource(MemoryImage& m)
{
    // Unlike NativeSource, this fills in neither native pixels nor runs. It is used by the kernels
    // that read 32-bit ARGB directly or through the colour table.
    SurfaceSource s;
    if (HasPaletteForm(m)) {
        s.argb = m.GetColorTable();
        s.indices = m.GetColorIndices();
    } else {
        s.argb = m.GetPixels();
    }
    s.width = m.mWidth;
    s.height = m.mHeight;
    s.transparent = m.HasTransparency();
    return s;
}

// A source the renderer can draw: a memory image, and a rectangle inside it.
MemoryImage* RenderSource(Image* src, const Rect& srcRect)
{
    auto* m = dynamic_cast<MemoryImage*>(src);
    // An empty or out-of-bounds source rectangle yields null, and every renderer path then draws
    // nothing.
    return m != nullptr && RectInsideImage(srcRect, *m) && srcRect.width > 0 && srcRect.height > 0 ? m : nullptr;
}

DrawRect ToDrawRect(const Rect& r)
{
    // The result is left, top, right, bottom with the right and bottom exclusive: Rect(2, 3, 4, 5)
    // becomes {2, 3, 6, 8}.
    return DrawRect{r.x, r.y, r.x + r.width, r.y + r.height};
}

// The pixels inside clip that a shape with these corners can touch: its
// bounds and a pixel more each way (all of clip when a corner is not a
// finite number).
class HullBounds {
public:
    void Add(double x, double y)
    {
        // One non-finite corner is enough to make the whole result fall back to the clip.
        finite = finite && std::isfinite(x) && std::isfinite(y);
        // The starting values of ±1e300 mean the first point added sets both the low and the high
        // corner.
        lx = std::min(lx, x);
        ly = std::min(ly, y);
        hx = std::max(hx, x);
        hy = std::max(hy, y);
    }
    Rect Within(const Rect& clip) const
    {
        // A NaN or infinite corner cannot be bounded, so every pixel of the clip is treated as
        // touched.
        if (!finite)
            return clip;
        const auto at = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
        // Example: lx 2.5 and hx 10.2 give x0 = floor(2.5) - 1 = 1 and a right edge of ceil(10.2)
        // + 2 = 13, so the rectangle is 12 wide before the intersection with clip. With no points
        // added, the sentinels clamp to a rectangle of negative width.
        const int x0 = at(std::floor(lx) - 1), y0 = at(std::floor(ly) - 1);
        return Rect::Intersection(Rect(x0, y0, at(std::ceil(hx) + 2) - x0, at(std::ceil(hy) + 2) - y0), clip);
    }

private:
    bool finite = true;
    double lx = 1e300, ly = 1e300, hx = -1e300, hy = -1e300;
};

// Where the transformed draw's picture lands (the rasterizer's corners).
Rect TransformedBounds(const Rect& srcRect, float x, float y, const Matrix3x3& matrix, const Rect& clip)
{
    const float w = static_cast<float>(srcRect.width), h = static_cast<float>(srcRect.height);
    // The corners are centred on the origin, so the matrix turns and scales the picture about its
    // middle before it is moved to (x, y).
    const float corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}};
    HullBounds hull;
    for (const auto& c : corners) {
        // Each corner is taken with a third component of 1, and only the x and y of the result are
        // used; there is no divide by z.
        const Vector3 r = matrix.TransformVector(Vector3(c[0], c[1], 1));
        hull.Add(x + r.x, y + r.y);
    }
    return hull.Within(clip);
}

Rect TrianglesBounds(const TriVertex (*triangles)[3], int count, float tx, float ty, const Rect& clip)
{
    HullBounds hull;
    // Each vertex is moved by (tx, ty) before it is added. With a count of zero no point is added,
    // and the hull is the empty case described in Within.
    for (int t = 0; t < count; ++t)
        for (const TriVertex& v : triangles[t])
            hull.Add(static_cast<double>(v.x) + tx, static_cast<double>(v.y) + ty);
    return hull.Within(clip);
}

// The target pixels a rotation over bounds can touch.
Rect RotatedArea(const DoubleRect& b)
{
    HullBounds hull;
    // Only the top-left and bottom-right of the bounds are needed, since the bounds are already
    // axis-aligned.
    hull.Add(b.x, b.y);
    hull.Add(b.x + b.width, b.y + b.height);
    // The clip, which starts at INT_MIN / 2 and is INT_MAX wide and high, exists only to keep the
    // result within int range; it is not the image's clip.
    return hull.Within(Rect(INT_MIN / 2, INT_MIN / 2, INT_MAX, INT_MAX));
}

}  // namespace

// ---------------------------------------------------------------- shared steps

template <class Draw>
void DDImage::DrawInMemory(const Rect& touched, Draw&& draw)
{
    // A 3D-screen image has no memory picture to draw into, and an image without pixels has
    // nothing to change, so both return before the draw runs.
    if (IsOn3DScreen())
        return;
    if (GetPixels() == nullptr)
        return;
    // The pending flag and rectangle are saved and restored around the draw, so a nested memory
    // draw leaves the outer draw's values as they were.
    const bool wasPending = mWriteBackPending;
    const Rect wasRect = mWriteBackRect;
    mWriteBackPending = true;
    // The touched rectangle is first clipped to the image, so a draw reaching outside records only
    // the part that lies inside.
    mWriteBackRect = Rect::Intersection(touched, Rect(0, 0, mWidth, mHeight));
    draw();
    mWriteBackPending = wasPending;
    mWriteBackRect = wasRect;
}

bool DDImage::HasOrCanMakeSurface()
{
    // True exactly when GetSurface returns a surface. Every path here that would lock or Blt tests
    // this first and otherwise draws in memory.
    return GetSurface() != nullptr;
}

bool DDImage::LockNativeBlit(SurfaceTarget& t, const Rect& writes, MemoryImage& m, bool additiveRuns,
                             std::uint64_t kind, int x, int y, const Rect& srcRect, const Color& color,
                             SurfaceSource& s)
{
    // When the source is this image, its native forms are built after the lock is taken, and the
    // lock is given no key, because the draw changes the very pixels a key would describe.
    if (&m == static_cast<MemoryImage*>(this)) {
        // Drawn from itself: the source is read under the lock, as always.
        if (!LockTarget(t, writes))
            return false;
        s = NativeSource(m, mDDInterface, additiveRuns);
        return true;
    }
    // For any other source, its forms are built before locking, so the key can name the source's
    // stamp, the position, the source rectangle and the tint.
    s = NativeSource(m, mDDInterface, additiveRuns);
    return LockTarget(t, writes, NativeDrawKey(kind, m, s, Pair(x, y), Pair(srcRect.x, srcRect.y),
                                               Pair(srcRect.width, srcRect.height), PackColor(color)));
}

bool DDImage::LockTarget(SurfaceTarget& t, const Rect& writes, std::uint64_t key)
{
    // A missing interface or a failed lock draws nothing, and the caller returns without
    // unlocking.
    if (mDDInterface == nullptr || !LockSurface())
        return false;
    const SurfaceDesc& d = mLockedSurfaceDesc;
    const int bpp = d.pixelFormat.bitsPerPixel;
    // Only 16- and 32-bit surfaces have kernels. The lock just taken is released here, so a false
    // return never leaves the surface locked.
    if (d.surface == nullptr || (bpp != 16 && bpp != 32)) {
        UnlockSurface();
        return false;
    }
    // The written rectangle and its key are noted while the lock is held and before any pixel is
    // written.
    mSurface->NoteWritten(ToDrawRect(writes), key);
    t.bits = static_cast<std::uint8_t*>(d.surface);
    t.pitch = d.pitch;
    // The target is limited to the smaller of the surface and the image in each direction, so
    // kernels never write beyond either.
    t.width = std::min(d.width, mWidth);
    t.height = std::min(d.height, mHeight);
    t.format = MakeSurfaceFormat(*mDDInterface, d, DisplayRgbOrder.load());
    return true;
}

void DDImage::EndSurfaceDraw()
{
    // The lock is released first, then the data kept outside the surface is deleted with
    // DeleteNonSurfaceData.
    UnlockSurface();
    DeleteNonSurfaceData();
}

template <class Draw>
void DDImage::SurfaceDraw(Draw&& draw)
{
    // One outer lock for the whole draw: when it cannot be had nothing is
    // drawn and the memory copies, which still hold the picture, stay.
    if (!LockSurface())
        return;
    // The inner draws take and release their own locks with LockTarget and UnlockSurface while
    // this outer lock stays held, so the surface stays locked from the first inner draw to the
    // last.
    draw();
    EndSurfaceDraw();
}

bool DDImage::MemoryPathForAlpha(bool firstPixelKeyExempts) const
{
    // Example: an image with transparency that comes only from its first-pixel key, asked with
    // firstPixelKeyExempts true, still counts as having no transparency and can use the surface
    // path. Every caller in this document passes true.
    const bool transparency = mHasTransparency && !(firstPixelKeyExempts && mFirstPixelTrans);
    return mSoftwareOnly || mHasAlpha || transparency;
}

bool DDImage::IsCursorAreaImage() const
{
    return mDDInterface != nullptr && mDDInterface->IsCursorAreaImage(this);
}

void DDImage::BltFrom(Surface* source, bool keyed, const DrawRect& dest, const DrawRect& src)
{
    // A locked surface refuses a Blt: the lock is let go around it and taken
    // again into the kept description, its count untouched.
    if (mLockCount > 0)
        mSurface->Unlock(nullptr);
    BltFx fx;
    // When keyed is true, the source's colour key makes matching pixels transparent; DDBLT_WAIT
    // makes the call wait rather than fail while the surface is busy.
    mSurface->Blt(&dest, source, &src, DDBLT_WAIT | (keyed ? DDBLT_KEYSRC : 0u), &fx);
    if (mLockCount > 0) {
        SurfaceDesc d;
        // The relock uses the whole surface and reports its writes; the new description replaces
        // the kept one only when the lock succeeds.
        if (mSurface->Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_REPORTWRITES) == DD_OK)
            mLockedSurfaceDesc = d;
    }
}

// ---------------------------------------------------------------- fills and lines

bool DDImage::FillPolygon(const Point* vertices, int count, const Rect& clip, const Color& color, DrawMode mode,
                          int tx, int ty)
{
    // Only the 3D screen fills polygons itself; the caller fills the rest in software.
    if (!IsOn3DScreen())
        return false;
    // A true return tells the caller the polygon is drawn, so it must not fill it again in
    // software.
    mDDInterface->GetRenderer()->FillPolygon(vertices, count, &clip, color, mode, tx, ty);
    return true;
}

void DDImage::FillRect(const Rect& rect, const Color& color, DrawMode mode)
{
    if (IsOn3DScreen()) {
        mDDInterface->GetRenderer()->FillRect(rect, color, mode);
        return;
    }
    // The alpha flags are brought up to date before MemoryPathForAlpha reads them.
    UpdateAlphaFlags();
    const bool is3D = mDDInterface != nullptr && mDDInterface->mIs3D;
    // Alpha, transparency, software-only images, a 3D interface and a missing surface all send the
    // fill to the memory pixels.
    if (MemoryPathForAlpha(true) || is3D || !HasOrCanMakeSurface()) {
        DrawInMemory(rect, [&] { MemoryImage::FillRect(rect, color, mode); });
        return;
    }
    // On the surface path only Normal and Additive draw. Any other mode still takes and releases
    // the outer lock but writes nothing.
    SurfaceDraw([&] {
        if (mode == DrawMode::Normal)
            FillRectNormal(rect, color);
        else if (mode == DrawMode::Additive)
            FillRectAdditive(rect, color);
    });
}

void DDImage::FillRectNormal(const Rect& rect, const Color& color)
{
    SurfaceTarget t;
    // A surface-only image skips the fill before locking. The key holds the rectangle and colour,
    // so repeating the same fill gives the same key.
    if (mSurfaceOnly || !LockTarget(t, rect, DrawKey(kKeyFill, Pair(rect.x, rect.y), Pair(rect.width, rect.height),
                                                     PackColor(color))))
        return;
    SurfaceFillKernelsFor(t.format).fillNormal(t, rect, color);
    UnlockSurface();
}

void DDImage::FillRectAdditive(const Rect& rect, const Color& color)
{
    SurfaceTarget t;
    if (mSurfaceOnly || !LockTarget(t, rect, DrawKey(kKeyFillAdditive, Pair(rect.x, rect.y),
                                                     Pair(rect.width, rect.height), PackColor(color))))
        return;
    SurfaceFillKernelsFor(t.format).fillAdditive(t, rect, color);
    UnlockSurface();
}

void DDImage::ClearRect(const Rect& rect)
{
    // Clearing always goes through the memory picture, even when a surface exists, so a 3D-screen
    // image or one without pixels is not cleared here.
    DrawInMemory(rect, [&] { MemoryImage::ClearRect(rect); });
}

// Both line dispatchers: the renderer's plain line on the 3D screen, the
// memory line for images the surface path does not serve, fills for
// horizontal and vertical lines, and the surface rasterisers for the rest.
template <class Memory, class Normal, class Additive>
void DDImage::DispatchLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode,
                           Memory&& memory, Normal&& normal, Additive&& additive)
{
    if (IsOn3DScreen()) {
        mDDInterface->GetRenderer()->DrawLine(x1, y1, x2, y2, color, mode);
        return;
    }
    const bool is3D = mDDInterface != nullptr && mDDInterface->mIs3D;
    // Unlike FillRect, this test reads the alpha and transparency flags without calling
    // UpdateAlphaFlags first.
    if (mSoftwareOnly || mHasAlpha || mHasTransparency || is3D || !HasOrCanMakeSurface()) {
        DrawInMemory(LineBounds(x1, y1, x2, y2), memory);
        return;
    }
    // A horizontal line, and also a single point, becomes a fill one pixel high. Example: x from
    // 5.7 to 2.2 at y 3 gives lo 2 and hi 5, so Rect(2, 3, 4, 1). An antialiased line here is
    // filled without antialiasing.
    if (y1 == y2) {
        const int lo = TruncInt(std::min(x1, x2)), hi = TruncInt(std::max(x1, x2));
        // Since y2 - y1 is zero, the height is TruncInt(1), which is 1.
        FillRect(Rect(lo, TruncInt(y1), hi - lo + 1, TruncInt(y2 - y1 + 1)), color, mode);
    } else if (x1 != x2) {
        // Only the diagonal case updates the flags itself; the two fill cases leave that to
        // FillRect.
        UpdateAlphaFlags();
        SurfaceDraw([&] {
            if (mode == DrawMode::Normal)
                normal();
            else if (mode == DrawMode::Additive)
                additive();
        });
    } else {
        // A vertical line is filled one pixel wide in the same way, its ends truncated and both
        // included.
        const int lo = TruncInt(std::min(y1, y2)), hi = TruncInt(std::max(y1, y2));
        FillRect(Rect(TruncInt(x1), lo, TruncInt(x2 - x1 + 1), hi - lo + 1), color, mode);
    }
}

void DDImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode)
{
    // The three lambdas capture by reference and run inside this call, so the arguments outlive
    // them.
    DispatchLine(
        x1, y1, x2, y2, color, mode, [&] { MemoryImage::DrawLine(x1, y1, x2, y2, color, mode); },
        [&] { DrawLineNormal(x1, y1, x2, y2, color); }, [&] { DrawLineAdditive(x1, y1, x2, y2, color); });
}

void DDImage::DrawLineAntialiased(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode)
{
    DispatchLine(
        x1, y1, x2, y2, color, mode, [&] { MemoryImage::DrawLineAntialiased(x1, y1, x2, y2, color, mode); },
        [&] { DrawLineAntialiasedNormal(x1, y1, x2, y2, color); },
        [&] { DrawLineAntialiasedAdditive(x1, y1, x2, y2, color); });
}

void DDImage::DrawLineNormal(double x1, double y1, double x2, double y2, const Color& color)
{
    SurfaceTarget t;
    // The lock is noted with LineBounds, which is slightly wider than the line, so the noted area
    // covers every pixel the kernel can write.
    if (mSurfaceOnly || !LockTarget(t, LineBounds(x1, y1, x2, y2)))
        return;
    SurfaceFillKernelsFor(t.format).lineNormal(t, x1, y1, x2, y2, color);
    UnlockSurface();
}

void DDImage::DrawLineAdditive(double x1, double y1, double x2, double y2, const Color& color)
{
    SurfaceTarget t;
    if (mSurfaceOnly || !LockTarget(t, LineBounds(x1, y1, x2, y2)))
        return;
    SurfaceFillKernelsFor(t.format).lineAdditive(t, x1, y1, x2, y2, color);
    UnlockSurface();
}

void DDImage::DrawLineAntialiasedNormal(double x1, double y1, double x2, double y2, const Color& color)
{
    SurfaceTarget t;
    // The antialiased kernel may touch a pixel beyond either end, which the margin in LineBounds
    // already covers.
    if (!LockTarget(t, LineBounds(x1, y1, x2, y2)))
        return;
    SurfaceFillKernelsFor(t.format).lineAntialiased(t, x1, y1, x2, y2, color);
    UnlockSurface();
}

void DDImage::DrawLineAntialiasedAdditive(double, double, double, double, const Color&)
{
    // An additive antialiased line has no surface form: it draws nothing.
}

void DDImage::FillSpansWithCoverage(const Span* spans, int count, const Color& color, DrawMode mode,
                                    const std::uint8_t* coverage, int mapX, int mapY, int mapWidth, int mapHeight)
{
    // A null or empty span list returns before any bound is computed from spans[0].
    if (spans == nullptr || count <= 0)
        return;
    // Each span is one row high, and the right and bottom are exclusive. Example: spans (3, 10,
    // width 5) and (1, 11, width 2) give lx 1, ly 10, hx 8, hy 12, so a 7 by 2 area.
    int lx = spans[0].x, ly = spans[0].y, hx = spans[0].x + spans[0].width, hy = spans[0].y + 1;
    for (int i = 1; i < count; ++i) {
        lx = std::min(lx, spans[i].x);
        ly = std::min(ly, spans[i].y);
        hx = std::max(hx, spans[i].x + spans[i].width);
        hy = std::max(hy, spans[i].y + 1);
    }
    if (IsOn3DScreen()) {
        // Spans are copied, moved to a picture of their bounds, and that
        // picture is blitted: the caller's spans stay as they were.
        std::vector<Span> moved(spans, spans + count);
        // Moving every span by (-lx, -ly) places the area's top-left at (0, 0) in the temporary
        // picture.
        for (Span& sp : moved) {
            sp.x -= lx;
            sp.y -= ly;
        }
        MemoryImage temp(mApp);
        temp.CreateEmpty(hx - lx, hy - ly);
        // The coverage map's origin is moved by the same amount, so each span still reads the same
        // coverage values it would have read in place.
        temp.FillSpansWithCoverage(moved.data(), count, color, mode, coverage, mapX - lx, mapY - ly, mapWidth, mapHeight);
        // The colour and mode are already in the temporary picture, so it is blitted with an
        // untinted white.
        Blit(&temp, lx, ly, Rect(0, 0, hx - lx, hy - ly), Color::White, mode);
        return;
    }
    SurfaceTarget t;
    // Without a surface the spans are drawn in memory at their own positions; here there is no
    // test for alpha or transparency.
    if (!HasOrCanMakeSurface()) {
        DrawInMemory(Rect(lx, ly, hx - lx, hy - ly), [&] {
            MemoryImage::FillSpansWithCoverage(spans, count, color, mode, coverage, mapX, mapY, mapWidth, mapHeight);
        });
        return;
    }
    // A failed lock draws nothing. After the kernel runs, EndSurfaceDraw closes the lock, since
    // this path has no outer SurfaceDraw.
    if (!LockTarget(t, Rect(lx, ly, hx - lx, hy - ly)))
        return;
    SurfaceFillKernelsFor(t.format).coverageSpans(t, spans, count, color, coverage, mapX, mapY, mapWidth, mapHeight);
    EndSurfaceDraw();
}

// ---------------------------------------------------------------- blits

void DDImage::Blit(Image* src, int x, int y, const Rect& srcRect, const Color& color, DrawMode mode)
{
    // A null or unreadable source draws nothing on any path.
    if (src == nullptr || !SourceReadable(src))
        return;
    if (IsOn3DScreen()) {
        auto* dd = dynamic_cast<DDImage*>(src);
        // On the 3D screen, a direct Blt is used only for an opaque, untinted, Normal copy from
        // another image's surface with the source rectangle inside that image. Its colour key
        // follows the source's transparency.
        if (dd != nullptr && dd->SurfaceIfPresent() != nullptr && mode == DrawMode::Normal && color.EqualsWhite() &&
            !dd->HasAlpha() && RectInsideImage(srcRect, *dd)) {
            dd->mDrawnFrom = true;
            BltFrom(dd->SurfaceIfPresent(), dd->HasTransparency(), ToDrawRect(Rect(x, y, srcRect.width, srcRect.height)),
                    ToDrawRect(srcRect));
        } else if (MemoryImage* m = RenderSource(src, srcRect)) {
            src->mDrawnFrom = true;
            mDDInterface->GetRenderer()->Blit(m, static_cast<float>(x), static_cast<float>(y), srcRect, color, mode,
                                              false);
        }
        return;
    }
    UpdateAlphaFlags();
    const bool is3D = mDDInterface != nullptr && mDDInterface->mIs3D;
    // The surface path needs an image free of alpha and non-exempt transparency, and no 3D
    // interface unless the image is the cursor area.
    const bool surfacePath = !MemoryPathForAlpha(true) && (!is3D || IsCursorAreaImage());
    if (!surfacePath || !HasOrCanMakeSurface()) {
        DrawInMemory(Rect(x, y, srcRect.width, srcRect.height),
                     [&] { MemoryImage::Blit(src, x, y, srcRect, color, mode); });
        return;
    }
    // From here on the surface exists and the alpha flags are current.
    BlitIntoSurface(src, x, y, srcRect, color, mode, false);
}

void DDImage::BlitIntoSurface(Image* src, int x, int y, const Rect& srcRect, const Color& color, DrawMode mode,
                              bool mirrored)
{
    // Rectangles reaching outside either image draw nothing rather than read
    // or write past the pixels.
    if (!RectInsideImage(srcRect, *src) || !RectInsideImage(Rect(x, y, srcRect.width, srcRect.height), *this))
        return;
    // Modes other than Normal and Additive take and release the lock without drawing.
    SurfaceDraw([&] {
        if (mode == DrawMode::Normal)
            mirrored ? BlitMirroredNormal(src, x, y, srcRect, color) : BlitNormal(src, x, y, srcRect, color);
        else if (mode == DrawMode::Additive)
            mirrored ? BlitMirroredAdditive(src, x, y, srcRect, color) : BlitAdditive(src, x, y, srcRect, color);
    });
}

void DDImage::BlitNormal(Image* src, int x, int y, const Rect& srcRect, const Color& color)
{
    // The source is marked as drawn from before any test, so it is marked even when nothing is
    // drawn.
    src->mDrawnFrom = true;
    auto* m = dynamic_cast<MemoryImage*>(src);
    if (m == nullptr)
        return;
    m->UpdateAlphaFlags();
    auto* dd = dynamic_cast<DDImage*>(src);
    const bool sourceSurface = dd != nullptr && dd->SurfaceIfPresent() != nullptr;
    const bool white = color.EqualsWhite();
    SurfaceTarget t;
    const Rect area(x, y, srcRect.width, srcRect.height);
    // A source that changes often, has no surface of its own and is drawn untinted is read
    // straight from its 32-bit pixels or palette, so no native copy of it has to be built.
    if (m->ChangesOften() && !sourceSurface && !mSurfaceOnly && white) {
        if (!LockTarget(t, area))
            return;
        const SurfaceSource s = ArgbSource(*m);
        // The index is 0 for 32-bit pixels and 1 for a palette source.
        SurfaceBlitKernelsFor(t.format).direct[s.indices != nullptr](t, s, x, y, srcRect, color);
        UnlockSurface();
        return;
    }
    if (!m->HasAlpha() && white) {
        // An opaque, untinted source with its own surface is copied by Blt, except when the source
        // is in video memory and this image is not; that case falls through to the native copy.
        if (sourceSurface && !(dd->mVideoMemory && !mVideoMemory)) {
            Surface* own = GetSurface();
            if (own != nullptr)
                BltFrom(dd->SurfaceIfPresent(), dd->HasTransparency(), ToDrawRect(Rect(x, y, srcRect.width, srcRect.height)),
                        ToDrawRect(srcRect));
            // The Blt branch returns even when this image has no surface, in which case nothing is
            // drawn.
            return;
        }
        SurfaceSource s;
        if (mSurfaceOnly || !LockNativeBlit(t, area, *m, false, kKeyCopy, x, y, srcRect, color, s))
            return;
        // The copy kernel is picked by palette or not, then by whether the source has
        // transparency.
        SurfaceBlitKernelsFor(t.format).copy[s.indices != nullptr][s.transparent](t, s, x, y, srcRect, color);
        UnlockSurface();
        return;
    }
    // Sources with alpha, and tinted draws, go through the run kernels, which skip transparent
    // runs.
    BlitRuns(*m, x, y, srcRect, color, false);
}

void DDImage::BlitRuns(MemoryImage& m, int x, int y, const Rect& srcRect, const Color& color, bool mirrored)
{
    SurfaceTarget t;
    SurfaceSource s;
    if (mSurfaceOnly || !LockNativeBlit(t, Rect(x, y, srcRect.width, srcRect.height), m, false,
                                        mirrored ? kKeyRunsMirrored : kKeyRuns, x, y, srcRect, color, s))
        return;
    // The run kernel is picked by palette or not, by mirroring, and by the tint kind of the
    // colour.
    SurfaceBlitKernelsFor(t.format).runs[s.indices != nullptr][mirrored][static_cast<int>(TintKindOf(color))](
        t, s, x, y, srcRect, color);
    UnlockSurface();
}

void DDImage::BlitAddedRuns(Image* src, int x, int y, const Rect& srcRect, const Color& color, bool mirrored)
{
    src->mDrawnFrom = true;
    auto* m = dynamic_cast<MemoryImage*>(src);
    SurfaceTarget t;
    SurfaceSource s;
    // A source that is not a memory image draws nothing here.
    if (mSurfaceOnly || m == nullptr ||
        !LockNativeBlit(t, Rect(x, y, srcRect.width, srcRect.height), *m, true,
                        mirrored ? kKeyAddedMirrored : kKeyAdded, x, y, srcRect, color, s))
        return;
    // The additive kernel is picked by palette or not, by mirroring, and by whether the colour
    // differs from white.
    SurfaceBlitKernelsFor(t.format).additive[s.indices != nullptr][mirrored][!color.EqualsWhite()](t, s, x, y,
                                                                                                  srcRect, color);
    UnlockSurface();
}

void DDImage::BlitAdditive(Image* src, int x, int y, const Rect& srcRect, const Color& color)
{
    BlitAddedRuns(src, x, y, srcRect, color, false);
}

void DDImage::BlitMirrored(Image* src, int x, int y, const Rect& srcRect, const Color& color, DrawMode mode)
{
    if (src == nullptr || !SourceReadable(src))
        return;
    if (IsOn3DScreen()) {
        if (MemoryImage* m = RenderSource(src, srcRect))
            mDDInterface->GetRenderer()->BlitMirrored(m, static_cast<float>(x), static_cast<float>(y), srcRect, color,
                                                      mode);
        return;
    }
    UpdateAlphaFlags();
    // Only a missing surface sends a mirrored blit to memory; alpha and transparency are left to
    // the run kernels.
    if (!HasOrCanMakeSurface()) {
        DrawInMemory(Rect(x, y, srcRect.width, srcRect.height),
                     [&] { MemoryImage::BlitMirrored(src, x, y, srcRect, color, mode); });
        return;
    }
    BlitIntoSurface(src, x, y, srcRect, color, mode, true);
}

void DDImage::BlitMirroredNormal(Image* src, int x, int y, const Rect& srcRect, const Color& color)
{
    src->mDrawnFrom = true;
    auto* m = dynamic_cast<MemoryImage*>(src);
    if (m == nullptr)
        return;
    m->UpdateAlphaFlags();
    // A mirrored Normal draw always uses the run kernels, even for an opaque, untinted source.
    BlitRuns(*m, x, y, srcRect, color, true);
}

void DDImage::BlitMirroredAdditive(Image* src, int x, int y, const Rect& srcRect, const Color& color)
{
    BlitAddedRuns(src, x, y, srcRect, color, true);
}

// ---------------------------------------------------------------- stretches and rotation

void DDImage::BlitStretched(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                            const Color& color, DrawMode mode, bool fast)
{
    if (src == nullptr || !SourceReadable(src))
        return;
    if (IsOn3DScreen()) {
        if (MemoryImage* m = RenderSource(src, srcRect)) {
            src->mDrawnFrom = true;
            mDDInterface->GetRenderer()->BlitStretched(m, destRect, srcRect, clip, color, mode, fast, false);
        }
        return;
    }
    UpdateAlphaFlags();
    const bool is3D = mDDInterface != nullptr && mDDInterface->mIs3D;
    // Every later step is limited to the part of the clip that lies in this image.
    const Rect inImage = Rect::Intersection(clip, Rect(0, 0, mWidth, mHeight));
    auto inMemory = [&] {
        DrawInMemory(Rect::Intersection(destRect, inImage),
                     [&] { MemoryImage::BlitStretched(src, destRect, srcRect, inImage, color, mode, fast); });
    };
    if (!HasOrCanMakeSurface()) {
        inMemory();
        return;
    }
    // A source rectangle outside the source draws nothing on the surface path, though the memory
    // path above accepts it.
    if (!RectInsideImage(srcRect, *src))
        return;
    Rect d;
    DoubleRect s;
    // The clipping gives an integer destination d and the matching fractional source rectangle s;
    // an empty d draws nothing.
    if (!ClipStretchRects(destRect, inImage, srcRect, d, s) || d.width <= 0 || d.height <= 0)
        return;
    auto* m = dynamic_cast<MemoryImage*>(src);
    if (fast) {
        src->mDrawnFrom = true;
        auto* dd = dynamic_cast<DDImage*>(src);
        if (dd != nullptr && color.EqualsWhite() && mode == DrawMode::Normal) {
            dd->UpdateAlphaFlags();
            // Only an opaque source's surface is used for Blt, which then stretches s into d with
            // the fractional source edges truncated.
            Surface* from = !dd->HasAlpha() ? dd->GetSurface() : nullptr;
            if (from != nullptr && GetSurface() != nullptr) {
                const DrawRect sr{TruncInt(s.x), TruncInt(s.y), TruncInt(s.x + s.width), TruncInt(s.y + s.height)};
                BltFrom(from, dd->HasTransparency(), ToDrawRect(d), sr);
                DeleteNonSurfaceData();
                return;
            }
        }
        // The draws below note themselves, each with its key.
        SurfaceTarget t;
        // kDrawnInside marks the lock itself; the draws below note their own areas with their own
        // keys.
        if (!LockTarget(t, d, kDrawnInside))
            return;
        // With no memory image, or with a mode the kernels lack, nothing is drawn, but the lock is
        // still closed through EndSurfaceDraw.
        if (m == nullptr || (mode != DrawMode::Normal && mode != DrawMode::Additive)) {
            EndSurfaceDraw();
            return;
        }
        m->UpdateAlphaFlags();
        // At the source's own size the stretch samples each source pixel
        // once, in order. The blit routines skip transparent runs and copy
        // opaque ones where the stretch blends every sample, and they store
        // the same pixels when the draw is additive, or untinted into 32 bits
        // (the game draws most of its pictures "stretched" by a scale of 1).
        const bool sameSize = srcRect.width == destRect.width && srcRect.height == destRect.height;
        const bool blitAlike = mode == DrawMode::Additive ||
                               (color.EqualsWhite() && t.format.bitsPerPixel == 32 && !m->ChangesOften());
        if (sameSize && blitAlike && !mSurfaceOnly) {
            const Rect from(TruncInt(s.x), TruncInt(s.y), d.width, d.height);
            // BlitNormal and BlitAdditive take and release their own nested locks inside the one
            // taken above.
            if (mode == DrawMode::Normal)
                BlitNormal(src, d.x, d.y, from, color);
            else
                BlitAdditive(src, d.x, d.y, from, color);
            EndSurfaceDraw();
            return;
        }
        const SurfaceSource ss = NativeSource(*m, mDDInterface, false);
        // Drawn from itself, the source changes under the draw: not keyed.
        mSurface->NoteWritten(ToDrawRect(d), m == static_cast<MemoryImage*>(this)
                                                 ? kUnknownDraw
                                                 : NativeDrawKey(kKeyStretch, *m, ss, Pair(d.x, d.y),
                                                                 Pair(d.width, d.height), Bits(s.x), Bits(s.y),
                                                                 Bits(s.width), Bits(s.height), PackColor(color),
                                                                 mode == DrawMode::Additive));
        // The kernel is picked by palette or not, not mirrored, additive or not, and tinted or
        // not.
        SurfaceStretchKernelsFor(t.format)
            .nearest[ss.indices != nullptr][0][mode == DrawMode::Additive][!color.EqualsWhite()](t, ss, d, s, color);
        EndSurfaceDraw();
        return;
    }
    // The smooth stretch uses the surface only for images without alpha or transparency, outside a
    // 3D interface, and with a memory-image source.
    if (mSoftwareOnly || mHasAlpha || mHasTransparency || is3D || m == nullptr) {
        inMemory();
        return;
    }
    // Filtered into a picture of the destination's size, then drawn with
    // the colour and mode like any blit.
    src->mDrawnFrom = true;
    MemoryImage temp(mApp);
    // The temporary picture is sized to the clipped destination, so it is filtered only where the
    // draw is shown.
    temp.CreateEmpty(d.width, d.height);
    BlitStretchedSmooth(temp, *m, s);
    // Within this outer lock, Blit takes the surface path, since the conditions above have ruled
    // out every memory case it tests.
    SurfaceDraw([&] { Blit(&temp, d.x, d.y, Rect(0, 0, d.width, d.height), color, mode); });
}

void DDImage::BlitStretchedMirrored(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                    const Color& color, DrawMode mode, bool fast)
{
    if (src == nullptr || !SourceReadable(src))
        return;
    if (IsOn3DScreen()) {
        if (MemoryImage* m = RenderSource(src, srcRect)) {
            src->mDrawnFrom = true;
            mDDInterface->GetRenderer()->BlitStretched(m, destRect, srcRect, clip, color, mode, fast, true);
        }
        return;
    }
    UpdateAlphaFlags();
    src->mDrawnFrom = true;
    auto* m = dynamic_cast<MemoryImage*>(src);
    const Rect inImage = Rect::Intersection(clip, Rect(0, 0, mWidth, mHeight));
    if (!HasOrCanMakeSurface()) {
        DrawInMemory(Rect::Intersection(destRect, inImage), [&] {
            MemoryImage::BlitStretchedMirrored(src, destRect, srcRect, inImage, color, mode, true);
        });
        return;
    }
    Rect d;
    DoubleRect s;
    SurfaceTarget t;
    // A non-memory source, an outside source rectangle, an empty clipped destination, an
    // unsupported mode or a failed lock all draw nothing.
    if (m == nullptr || !RectInsideImage(srcRect, *src) ||
        !ClipStretchRectsMirrored(destRect, inImage, srcRect, d, s) || d.width <= 0 || d.height <= 0 ||
        (mode != DrawMode::Normal && mode != DrawMode::Additive) || !LockTarget(t, d))
        return;
    m->UpdateAlphaFlags();
    const SurfaceSource ss = NativeSource(*m, mDDInterface, false);
    SurfaceStretchKernelsFor(t.format)
        .nearest[ss.indices != nullptr][1][mode == DrawMode::Additive][!color.EqualsWhite()](t, ss, d, s, color);
    EndSurfaceDraw();
}

void DDImage::BlitRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                          DrawMode mode, double angle, float centerX, float centerY)
{
    // A surface-only image returns before any path, the 3D screen included.
    if (mSurfaceOnly || src == nullptr || !SourceReadable(src))
        return;
    if (IsOn3DScreen()) {
        if (MemoryImage* m = RenderSource(src, srcRect)) {
            src->mDrawnFrom = true;
            mDDInterface->GetRenderer()->BlitRotated(m, x, y, clip, color, mode, centerX, centerY, srcRect, angle);
        }
        return;
    }
    UpdateAlphaFlags();
    const bool is3D = mDDInterface != nullptr && mDDInterface->mIs3D;
    const Rect inImage = Rect::Intersection(clip, Rect(0, 0, mWidth, mHeight));
    if (MemoryPathForAlpha(true) || is3D || !HasOrCanMakeSurface()) {
        // The memory path draws within the whole clipped area, since the rotated bounds are not
        // computed before this branch.
        DrawInMemory(inImage, [&] {
            MemoryImage::BlitRotated(src, x, y, srcRect, inImage, color, mode, angle, centerX, centerY);
        });
        return;
    }
    src->mDrawnFrom = true;
    auto* m = dynamic_cast<MemoryImage*>(src);
    DoubleRect bounds;
    SurfaceTarget t;
    if (m == nullptr || !RectInsideImage(srcRect, *src) || (mode != DrawMode::Normal && mode != DrawMode::Additive) ||
        !GetRotatedBounds(x, y, srcRect, inImage, angle, centerX, centerY, bounds)) {
        // When no rotated bounds exist, or the source or mode rules the draw out, the data kept
        // outside the surface is still deleted before returning.
        DeleteNonSurfaceData();
        return;
    }
    // RotatedArea widens the fractional bounds by a pixel or more each way, so the noted area
    // covers every pixel the kernel can write.
    if (!LockTarget(t, RotatedArea(bounds)))
        return;
    // Rotation reads the 32-bit pixels or the palette, not the native forms.
    const SurfaceSource s = ArgbSource(*m);
    // The kernel is picked by palette or not, additive or not, and tinted or not.
    SurfaceStretchKernelsFor(t.format)
        .rotate[s.indices != nullptr][mode == DrawMode::Additive][!color.EqualsWhite()](
            t, s, srcRect, x, y, angle, centerX, centerY, bounds, color);
    EndSurfaceDraw();
}

void DDImage::BlitFloat(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                        DrawMode mode)
{
    if (IsOn3DScreen()) {
        MemoryImage* m = RenderSource(src, srcRect);
        if (m == nullptr)
            return;
        src->mDrawnFrom = true;
        const DoubleRect dest(x, y, srcRect.width, srcRect.height);
        const DoubleRect shown = DoubleRect::Intersection(DoubleRect(clip), dest);
        // A picture wholly inside the clip takes the plain renderer blit with its last flag set to
        // true; one partly inside takes the clipped float blit; one wholly outside draws nothing.
        if (shown.width == dest.width && shown.height == dest.height)
            mDDInterface->GetRenderer()->Blit(m, x, y, srcRect, color, mode, true);
        else if (shown.width != 0 && shown.height != 0)
            mDDInterface->GetRenderer()->BlitFloat(m, x, y, srcRect, clip, color, mode);
        return;
    }
    // Off the 3D screen, a float blit is a rotation by zero about (0, 0), so it takes every rule
    // and path of BlitRotated.
    BlitRotated(src, x, y, srcRect, clip, color, mode, 0.0, 0.0f, 0.0f);
}

// ---------------------------------------------------------------- through the rasterizer

namespace {

// The rasterizer's code for a surface, or false when it has none: it draws
// 8-8-8 with red highest and the two 16-bit layouts with red highest.
bool RasterFormatOf(const SurfaceFormat& f, PixelFormatCode& code)
{
    // Every other layout, other 32-bit and 16-bit orders included, returns false, and the caller
    // then draws in memory.
    switch (ClassifySurface(f)) {
    case SurfaceLayout::Xrgb8888:
        code = PixelFormatCode::Rgb888;
        return true;
    case SurfaceLayout::Rgb565:
        code = PixelFormatCode::Rgb565;
        return true;
    case SurfaceLayout::Rgb555:
        code = PixelFormatCode::Rgb555;
        return true;
    default:
        return false;
    }
}

}  // namespace

void DDImage::BlitTransformed(Image* src, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                              const Color& color, DrawMode mode, const Rect& srcRect, bool bilinear)
{
    if (src == nullptr || !SourceReadable(src))
        return;
    if (IsOn3DScreen()) {
        if (MemoryImage* m = RenderSource(src, srcRect)) {
            src->mDrawnFrom = true;
            mDDInterface->GetRenderer()->BlitTransformed(m, &clip, color, mode, srcRect, matrix, bilinear, x, y, true);
        }
        return;
    }
    const Rect inImage = Rect::Intersection(clip, Rect(0, 0, mWidth, mHeight));
    SurfaceTarget t;
    PixelFormatCode code{};
    // A lock that cannot be had falls through to the memory draw, as an unsupported format does
    // once its lock is released.
    if (HasOrCanMakeSurface() && LockTarget(t, TransformedBounds(srcRect, x, y, matrix, inImage))) {
        if (RasterFormatOf(t.format, code)) {
            // The rasterizer writes straight into the locked bits with the surface's own pitch.
            RasterizeTransformedImage(srcRect, src, x, y, matrix, inImage, color, t.bits, t.pitch, code, bilinear);
            EndSurfaceDraw();
            return;
        }
        UnlockSurface();
    }
    DrawInMemory(inImage, [&] {
        MemoryImage::BlitTransformed(src, x, y, matrix, inImage, color, mode, srcRect, bilinear);
    });
}

void DDImage::BlitTriangles(Image* texture, const TriVertex (*triangles)[3], int count, const Rect& clip,
                            const Color& color, DrawMode mode, float tx, float ty, bool bilinear)
{
    if (texture == nullptr || !SourceReadable(texture))
        return;
    if (IsOn3DScreen()) {
        // The texture must be a memory image with a positive width and height; otherwise nothing
        // is drawn.
        if (auto* m = dynamic_cast<MemoryImage*>(texture); m != nullptr && m->mWidth > 0 && m->mHeight > 0) {
            texture->mDrawnFrom = true;
            mDDInterface->GetRenderer()->BlitTriangles(triangles, count, color, mode, m, tx, ty, bilinear);
        }
        return;
    }
    const Rect inImage = Rect::Intersection(clip, Rect(0, 0, mWidth, mHeight));
    SurfaceTarget t;
    PixelFormatCode code{};
    // The lock is noted with the hull of all the moved vertices, clipped to the image, as the area
    // the triangles can touch.
    if (HasOrCanMakeSurface() && LockTarget(t, TrianglesBounds(triangles, count, tx, ty, inImage))) {
        if (RasterFormatOf(t.format, code)) {
            RasterizeTexturedTriangles(texture, count, triangles, inImage, color, t.bits, t.pitch, code, tx, ty,
                                       bilinear);
            EndSurfaceDraw();
            return;
        }
        // An unsupported layout releases the lock, and the triangles are drawn in memory instead.
        UnlockSurface();
    }
    DrawInMemory(inImage, [&] {
        MemoryImage::BlitTriangles(texture, triangles, count, inImage, color, mode, tx, ty, bilinear);
    });
}

}  // namespace Vorn
