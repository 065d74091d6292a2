// Drawing into a MemoryImage at integer positions: fills, lines, coverage
// spans and the plain blit.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/BlitKernels.h"
#include "graphics/MemoryImage.h"
#include "graphics/PixelBlend.h"

namespace Vorn {

namespace {

using std::uint32_t;
using std::uint8_t;

// Colour components are kept in 0..255 by callers; clamping here keeps a
// stray value from indexing past the add table or dividing by zero.
inline uint32_t Chan(int v)
{
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

inline uint32_t PackRGB(uint32_t r, uint32_t g, uint32_t b)
{
    return (r << 16) | (g << 8) | b;
}

// A 16.16 step, kept representable for near-degenerate lines.
inline uint32_t FixedStep(double v)
{
    v *= 65536.0;
    if (!(v >= 0))
        return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

inline int Trunc(double v)
{
    // Coordinates far outside any image land on a far-away int that every
    // bounds test rejects, instead of an undefined conversion.
    if (!(v > -1e9))
        return -1000000000;
    if (v > 1e9)
        return 1000000000;
    return static_cast<int>(v);
}

// Lines come clipped by the caller; a coordinate that is not a number or lies
// absurdly far out is refused rather than walked.
inline bool SaneLine(double x1, double y1, double x2, double y2)
{
    const double limit = 1e8;
    return std::fabs(x1) <= limit && std::fabs(y1) <= limit && std::fabs(x2) <= limit && std::fabs(y2) <= limit;
}

// Source pixels of one row, whichever form the source holds.
class SourceRows {
public:
    explicit SourceRows(MemoryImage* src)
        : mWidth(static_cast<std::size_t>(src->GetWidth())),
          mTable(src->GetColorTable()),
          mIndices(src->GetColorIndices())
    {
        if (mTable == nullptr || mIndices == nullptr) {
            mTable = nullptr;
            mPixels = src->GetPixels();
        }
    }
    bool Paletted() const { return mTable != nullptr; }
    // count pixels of row y from column x; a pointer into the image, or into
    // a buffer filled from the palette.
    const uint32_t* Row(int x, int y, int count)
    {
        std::size_t start = static_cast<std::size_t>(y) * mWidth + static_cast<std::size_t>(x);
        if (mTable == nullptr)
            return mPixels + start;
        mBuffer.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            mBuffer[static_cast<std::size_t>(i)] = mTable[mIndices[start + static_cast<std::size_t>(i)]];
        return mBuffer.data();
    }

private:
    std::size_t mWidth;
    const uint32_t* mTable;
    const uint8_t* mIndices;
    const uint32_t* mPixels = nullptr;
    std::vector<uint32_t> mBuffer;
};

// Bresenham-style walk shared by the normal and additive lines. Calls
// plot(x, y) for every pixel it visits. The major coordinate only grows, so
// the walk ends once it passes majorLimit (the image's extent on that axis).
template <class Plot>
void WalkLine(double x1, double y1, double x2, double y2, bool fractionalStart, int width, int height, Plot plot)
{
    bool xMajor = std::fabs(x2 - x1) > std::fabs(y2 - y1);
    double sMaj = xMajor ? x1 : y1, sMin = xMajor ? y1 : x1;
    double eMaj = xMajor ? x2 : y2, eMin = xMajor ? y2 : x2;
    if (eMaj < sMaj) {
        std::swap(sMaj, eMaj);
        std::swap(sMin, eMin);
    }
    int minorStep = eMin - sMin < 0 ? -1 : 1;
    double dmaj = std::fabs(eMaj - sMaj);
    double dmin = std::fabs(eMin - sMin);
    double loMin = std::min(sMin, eMin), hiMin = std::max(sMin, eMin);
    double loMaj = std::min(sMaj, eMaj), hiMaj = std::max(sMaj, eMaj);

    int maj = Trunc(sMaj);
    int min = Trunc(sMin);
    auto emit = [&](int ma, int mi) {
        if (xMajor)
            plot(ma, mi);
        else
            plot(mi, ma);
    };
    emit(maj, min);

    long long inc = static_cast<long long>(std::trunc(2 * dmin));
    long long incStep = static_cast<long long>(std::trunc(2 * dmin - 2 * dmaj));
    long long decision;
    if (fractionalStart) {
        double f = sMin - std::trunc(sMin);
        decision = static_cast<long long>(std::trunc(f * static_cast<double>(inc) + std::trunc(2 * dmin - dmaj)));
    } else {
        decision = static_cast<long long>(std::trunc(2 * dmin - dmaj));
    }
    const int majorLimit = xMajor ? width : height;
    while (static_cast<double>(maj) + 1 <= eMaj && maj < majorLimit) {
        ++maj;
        if (decision < 1) {
            decision += inc;
        } else {
            min += minorStep;
            decision += incStep;
            if (min < loMin || min > hiMin || maj < loMaj || maj > hiMaj)
                return;
        }
        emit(maj, min);
    }
}

}  // namespace

void MemoryImage::FillRect(const Rect& rect, const Color& color, DrawMode)
{
    uint32_t* px = GetPixels();
    Rect r = Rect::Intersection(rect, Rect(0, 0, mWidth, mHeight));
    uint32_t a = Chan(color.alpha);
    uint32_t rgb = PackRGB(Chan(color.red), Chan(color.green), Chan(color.blue));
    if (a != 0 && r.width > 0 && r.height > 0) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            uint32_t* row = px + static_cast<std::size_t>(y) * static_cast<std::size_t>(mWidth) + r.x;
            if (a == 255) {
                std::fill(row, row + r.width, 0xFF000000u | rgb);
            } else {
                for (int i = 0; i < r.width; ++i)
                    row[i] = Blend::OverFill(row[i], rgb, a);
            }
        }
    }
    PixelsChanged();
}

void MemoryImage::ClearRect(const Rect& rect)
{
    uint32_t* px = GetPixels();
    Rect r = Rect::Intersection(rect, Rect(0, 0, mWidth, mHeight));
    if (r.width > 0 && r.height > 0) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            uint32_t* row = px + static_cast<std::size_t>(y) * static_cast<std::size_t>(mWidth) + r.x;
            std::fill(row, row + r.width, 0u);
        }
    }
    PixelsChanged();
}

void MemoryImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode)
{
    if (!SaneLine(x1, y1, x2, y2)) {
        PixelsChanged();
        return;
    }
    if (y1 == y2) {
        int lo = Trunc(std::min(x1, x2)), hi = Trunc(std::max(x1, x2));
        FillRect(Rect(lo, Trunc(y1), hi - lo + 1, 1), color, mode);
        return;
    }
    if (x1 == x2) {
        int lo = Trunc(std::min(y1, y2)), hi = Trunc(std::max(y1, y2));
        FillRect(Rect(Trunc(x1), lo, 1, hi - lo + 1), color, mode);
        return;
    }
    uint32_t* px = GetPixels();
    const int w = mWidth, h = mHeight;
    auto at = [&](int x, int y) -> uint32_t* {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return nullptr;
        return px + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
    };
    uint32_t a = Chan(color.alpha);
    uint32_t c[3] = {Chan(color.red), Chan(color.green), Chan(color.blue)};
    if (mode == DrawMode::Normal) {
        if (a == 255) {
            // Opaque lines come out one step darker: c 255 / 256, rounded.
            uint32_t v = 0xFF000000u | PackRGB((c[0] * 255 + 127) >> 8, (c[1] * 255 + 127) >> 8,
                                               (c[2] * 255 + 127) >> 8);
            WalkLine(x1, y1, x2, y2, true, w, h, [&](int x, int y) {
                if (uint32_t* p = at(x, y))
                    *p = v;
            });
        } else {
            uint32_t add[3];
            for (int k = 0; k < 3; ++k)
                add[k] = ((((a * c[k] + 128) >> 8) * 255) + 127) >> 8;
            uint32_t keep = 256 - a;
            WalkLine(x1, y1, x2, y2, true, w, h, [&](int x, int y) {
                if (uint32_t* p = at(x, y)) {
                    uint32_t d = *p;
                    uint32_t r = (((d >> 16 & 0xFF) * keep + 127) >> 8) + add[0];
                    uint32_t g = (((d >> 8 & 0xFF) * keep + 127) >> 8) + add[1];
                    uint32_t b = (((d & 0xFF) * keep + 127) >> 8) + add[2];
                    *p = 0xFF000000u | ((r << 16) + (g << 8) + b);
                }
            });
        }
    } else if (mode == DrawMode::Additive) {
        const uint8_t* table = mApp->GetAdditiveTable();
        uint32_t s[3];
        for (int k = 0; k < 3; ++k)
            s[k] = c[k] * a / 255;
        WalkLine(x1, y1, x2, y2, false, w, h, [&](int x, int y) {
            if (uint32_t* p = at(x, y)) {
                uint32_t d = *p;
                *p = 0xFF000000u | PackRGB(table[(d >> 16 & 0xFF) + s[0]], table[(d >> 8 & 0xFF) + s[1]],
                                           table[(d & 0xFF) + s[2]]);
            }
        });
    }
    PixelsChanged();
}

void MemoryImage::DrawLineAntialiased(double x1, double y1, double x2, double y2, const Color& color,
                                      DrawMode mode)
{
    if (!SaneLine(x1, y1, x2, y2)) {
        PixelsChanged();
        return;
    }
    if (y1 == y2 || x1 == x2) {
        DrawLine(x1, y1, x2, y2, color, mode);
        return;
    }
    if (mode != DrawMode::Normal) {
        PixelsChanged();
        return;
    }
    uint32_t* px = GetPixels();
    const int w = mWidth, h = mHeight;
    uint32_t ca = Chan(color.alpha);
    uint32_t rgb = PackRGB(Chan(color.red), Chan(color.green), Chan(color.blue));
    auto plot = [&](int x, int y, uint32_t opacity) {
        if (x < 0 || y < 0 || x >= w || y >= h || opacity == 0)
            return;
        uint32_t A = ca == 255 ? opacity : ((ca + 1) * opacity) >> 8;
        uint32_t* p = px + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
        *p = Blend::OverFill(*p, rgb, A);
    };

    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int sx = Trunc(x1), sy = Trunc(y1), ex = Trunc(x2), ey = Trunc(y2);
    int dx = ex - sx, dy = ey - sy;
    int dir = dx < 0 ? -1 : 1;
    double rf = std::fabs(y1 - std::trunc(y1)) * std::fabs(x1 - std::trunc(x1)) * 65536.0;
    uint32_t r = static_cast<uint32_t>(rf);
    plot(sx, sy, 255 - ((r >> 8) & 255));

    uint32_t B = r;
    int x = sx, y = sy;
    if (std::abs(dx) < dy) {
        uint32_t step = FixedStep(std::fabs(x2 - x1) / (y2 - y1));
        // Rows only grow: once past the image nothing further (the end pixel
        // included) can land on it.
        for (int i = 0; i < dy - 1 && y < h; ++i) {
            ++y;
            B += step;
            if (B >= 65536) {
                x += dir;
                B &= 0xFFFF;
            }
            plot(x, y, 255 - (B >> 8));
            if (x < w - 1)
                plot(x + dir, y, (B >> 8) & 255);
        }
    } else {
        uint32_t step = FixedStep((y2 - y1) / std::fabs(x2 - x1));
        for (int i = 0; i < std::abs(dx) - 1 && (dir > 0 ? x < w : x >= 0); ++i) {
            x += dir;
            B += step;
            if (B >= 65536) {
                ++y;
                B &= 0xFFFF;
            }
            plot(x, y, 255 - (B >> 8));
            if (y < h - 1)
                plot(x, y + 1, (B >> 8) & 255);
        }
    }
    plot(ex, ey, 255 - (B >> 8));
    PixelsChanged();
}

void MemoryImage::FillSpansWithCoverage(const Span* spans, int count, const Color& color, DrawMode,
                                        const uint8_t* coverage, int mapX, int mapY, int mapWidth, int mapHeight)
{
    uint32_t* px = GetPixels();
    uint32_t ca = Chan(color.alpha);
    uint32_t rgb = PackRGB(Chan(color.red), Chan(color.green), Chan(color.blue));
    for (int n = 0; n < count && coverage != nullptr; ++n) {
        const Span& sp = spans[n];
        int my = sp.y - mapY;
        if (sp.y < 0 || sp.y >= mHeight || my < 0 || my >= mapHeight)
            continue;
        const uint8_t* covRow = coverage + static_cast<std::size_t>(my) * static_cast<std::size_t>(mapWidth);
        uint32_t* row = px + static_cast<std::size_t>(sp.y) * static_cast<std::size_t>(mWidth);
        for (int i = 0; i < sp.width; ++i) {
            int x = sp.x + i;
            int mx = x - mapX;
            // Pixels off the image or off the coverage map are passed over.
            if (x < 0 || x >= mWidth || mx < 0 || mx >= mapWidth)
                continue;
            uint32_t A = (ca * (covRow[mx] + 1u)) >> 8;
            if (A > 0)
                row[x] = Blend::OverFill(row[x], rgb, A);
        }
    }
    PixelsChanged();
}

void MemoryImage::Blit(Image* srcImage, int x, int y, const Rect& srcRect, const Color& color, DrawMode mode)
{
    if (srcImage == nullptr)
        return;
    srcImage->mDrawnFrom = true;
    if (mode != DrawMode::Normal && mode != DrawMode::Additive)
        return;
    auto* src = dynamic_cast<MemoryImage*>(srcImage);
    if (src == nullptr)
        return;
    // Rectangles reaching outside either image draw nothing rather than read
    // or write past the pixels.
    const Rect destRect(x, y, srcRect.width, srcRect.height);
    if (!RectInsideImage(srcRect, *src) || !RectInsideImage(destRect, *this))
        return;

    uint32_t* dst = GetPixels();  // first: a self-blit leaves the palette form here
    const int w = srcRect.width, h = srcRect.height;
    const std::size_t dstPitch = static_cast<std::size_t>(mWidth);
    auto dstRow = [&](int j) { return dst + static_cast<std::size_t>(y + j) * dstPitch + static_cast<std::size_t>(x); };
    // Runs kernel(dst, src) over every row. Destination rows are a whole
    // pitch apart; asking for the next rows early keeps the blend from
    // waiting on each row's first touch.
    auto eachRow = [&](auto kernel) {
        auto prefetchRow = [&](int j) {
            if (j < h) {
                const char* p = reinterpret_cast<const char*>(dstRow(j));
                for (int k = 0; k < w * 4; k += 64)
                    __builtin_prefetch(p + k, 1);
            }
        };
        SourceRows rows(src);
        prefetchRow(0);
        prefetchRow(1);
        for (int j = 0; j < h; ++j) {
            prefetchRow(j + 2);
            kernel(dstRow(j), rows.Row(srcRect.x, srcRect.y + j, w));
        }
    };
    const bool white = color.EqualsWhite();

    if (mode == DrawMode::Normal) {
        if (white && !mHasAlpha && !mHasTransparency) {
            // Opaque destination: opaque source pixels are copied, clear ones
            // skipped and the rest mixed, which is what walking the source's
            // alpha runs gives; the vector kernel tests whole blocks instead.
            eachRow([w](uint32_t* d, const uint32_t* s) { BlitKernels::RunPathRow(d, s, w); });
        } else if (white) {
            eachRow([w](uint32_t* d, const uint32_t* s) { BlitKernels::OverRow(d, s, w); });
        } else {
            BlitKernels::Tint tint;
            tint.r = Chan(color.red);
            tint.g = Chan(color.green);
            tint.b = Chan(color.blue);
            tint.a = Chan(color.alpha);
            eachRow([w, &tint](uint32_t* d, const uint32_t* s) { BlitKernels::TintedRow(d, s, w, tint); });
        }
    } else {
        // Saturating byte adds give exactly the add table's min(d + a, 255).
        BlitKernels::AddParams params;
        params.useAlpha = src->HasAlpha();
        if (!white) {
            const uint32_t ta = Chan(color.alpha);
            params.m[0] = ta * Chan(color.red) / 255;
            params.m[1] = ta * Chan(color.green) / 255;
            params.m[2] = ta * Chan(color.blue) / 255;
        }
        params.shift = (white ? 0 : 8) + (params.useAlpha ? 8 : 0);
        eachRow([w, &params](uint32_t* d, const uint32_t* s) { BlitKernels::AddRow(d, s, w, params); });
    }
    PixelsChanged();
}

}  // namespace Vorn
