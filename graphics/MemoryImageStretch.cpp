// Stretched blits of software images: a nearest-sample stretch and a filtered
// two-pass resample (interpolating when enlarging, averaging when reducing).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/MemoryImage.h"
#include "graphics/PixelBlend.h"

namespace Vorn {

namespace {

// Inside the image, with no negative position or size; computed in 64 bits so
// huge values cannot wrap around into a valid-looking rectangle.
bool RectInsideImage(const Rect& r, const Image& image)
{
    return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 &&
           std::int64_t{r.x} + r.width <= image.mWidth && std::int64_t{r.y} + r.height <= image.mHeight;
}

// 32-bit source pixels, rows `stride` words apart.
struct DirectSource {
    const std::uint32_t* pixels;
    int stride;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * stride + x]; }
};

// Palette form: each pixel read through the colour table.
struct PaletteSource {
    const std::uint32_t* table;
    const std::uint8_t* indices;
    int stride;
    std::uint32_t At(int x, int y) const { return table[indices[static_cast<std::size_t>(y) * stride + x]]; }
};

// One accumulator cell of the filtered stretch. Signed: a clipped source
// narrower than one pixel makes the enlarging weights step past their ends
// (one weight above 257, the other negative); results are clamped at output.
struct Cell {
    std::int32_t b, g, r, a;
};

inline void AddWeighted(Cell& c, std::uint32_t p, std::int32_t w)
{
    c.b += static_cast<std::int32_t>(p & 0xFF) * w;
    c.g += static_cast<std::int32_t>((p >> 8) & 0xFF) * w;
    c.r += static_cast<std::int32_t>((p >> 16) & 0xFF) * w;
    c.a += static_cast<std::int32_t>(p >> 24) * w;
}

inline std::uint32_t ClampChannel(std::int32_t sum)
{
    return static_cast<std::uint32_t>(std::clamp(sum >> 16, 0, 255));
}

// Horizontal pass: sh rows of cellsPerRow cells; cell j stands for column j - 1.
template <class Src>
void FilterRows(const Src& src, int imageWidth, const DoubleRect& s, int sx0, int sy0, int sw, int sh, int dw,
                std::vector<Cell>& rows, int cellsPerRow)
{
    const int lastCol = sx0 + sw - 1;
    if (dw > s.width) {
        // Enlarging: each cell interpolates two neighbouring source columns.
        const double step = dw == 1 ? s.width / dw : (s.width - 1) / (dw - 1);
        std::vector<int> left(static_cast<std::size_t>(dw)), right(static_cast<std::size_t>(dw));
        std::vector<std::int32_t> wl(static_cast<std::size_t>(dw));
        for (int j = 1; j <= dw; ++j) {
            const double pos = s.x + (j - 1) * step;
            const int i = static_cast<int>(pos);
            const auto k = static_cast<std::size_t>(j - 1);
            wl[k] = static_cast<std::int32_t>((1 - (pos - i)) * 257);
            left[k] = std::clamp(i, 0, imageWidth - 1);
            right[k] = std::clamp(i + 1 > lastCol ? lastCol : i + 1, 0, imageWidth - 1);
        }
        for (int y = 0; y < sh; ++y) {
            Cell* row = &rows[static_cast<std::size_t>(y) * cellsPerRow];
            for (int j = 1; j <= dw; ++j) {
                const auto k = static_cast<std::size_t>(j - 1);
                AddWeighted(row[j], src.At(left[k], sy0 + y), wl[k]);
                AddWeighted(row[j], src.At(right[k], sy0 + y), 257 - wl[k]);
            }
        }
        return;
    }
    // Reducing or equal: each source column spreads over the one or two
    // destination cells that its span touches.
    const double r = dw / s.width;
    const double base = (sx0 - s.x) * r + 1;
    const std::int32_t whole = static_cast<std::int32_t>(r * 257);
    struct Spread {
        int cl, cr;
        std::int32_t wl, wr;
    };
    std::vector<Spread> spread(static_cast<std::size_t>(sw));
    for (int c = 0; c < sw; ++c) {
        const double lft = c * r + base;
        const double rgt = lft + r;
        Spread& sp = spread[static_cast<std::size_t>(c)];
        sp.cl = std::clamp(static_cast<int>(lft), 0, cellsPerRow - 1);
        sp.cr = std::clamp(static_cast<int>(rgt), 0, cellsPerRow - 1);
        if (static_cast<int>(lft) == static_cast<int>(rgt)) {
            sp.wl = whole;
            sp.wr = 0;
        } else {
            sp.wl = static_cast<std::int32_t>((static_cast<int>(rgt) - lft) * 257);
            sp.wr = static_cast<std::int32_t>((rgt - static_cast<int>(rgt)) * 257);
        }
    }
    for (int y = 0; y < sh; ++y) {
        Cell* row = &rows[static_cast<std::size_t>(y) * cellsPerRow];
        for (int c = 0; c < sw; ++c) {
            const Spread& sp = spread[static_cast<std::size_t>(c)];
            const std::uint32_t p = src.At(sx0 + c, sy0 + y);
            AddWeighted(row[sp.cl], p, sp.wl);
            if (sp.wr != 0)
                AddWeighted(row[sp.cr], p, sp.wr);
        }
    }
}

// One weighted first-pass row feeding one destination row of the vertical pass.
struct RowTap {
    int row;
    std::int32_t weight;
};

// Vertical pass and output. Each destination row sums its taps directly
// instead of filling a second full buffer first; the sums are the same.
void FilterColumnsAndBlend(const std::vector<Cell>& rows, int cellsPerRow, const DoubleRect& s, int sy0, int sh,
                           const Rect& d, std::uint32_t* dst, int dstStride)
{
    const int dh = d.height;
    std::vector<std::vector<RowTap>> taps(static_cast<std::size_t>(dh + 4));
    if (dh > s.height) {
        const double step = dh == 1 ? s.height / dh : (s.height - 1) / (dh - 1);
        const double frac = s.y - std::trunc(s.y);
        for (int k = 1; k <= dh; ++k) {
            const double pos = frac + (k - 1) * step;
            const int i = static_cast<int>(pos);
            const auto wt = static_cast<std::int32_t>((1 - (pos - i)) * 256);
            const int top = std::clamp(i, 0, sh - 1);
            const int below = std::clamp(i == sh - 1 ? i : i + 1, 0, sh - 1);
            auto& t = taps[static_cast<std::size_t>(k)];
            t.push_back({top, wt});
            t.push_back({below, 256 - wt});
        }
    } else {
        const double r = dh / s.height;
        const double base = (sy0 - s.y) * r + 1;
        const auto whole = static_cast<std::int32_t>(r * 256);
        for (int c = 0; c < sh; ++c) {
            const double top = c * r + base;
            const double bottom = top + r;
            const int rt = std::clamp(static_cast<int>(std::floor(top)), 0, dh + 3);
            const int rb = std::clamp(static_cast<int>(std::floor(bottom)), 0, dh + 3);
            if (std::floor(top) == std::floor(bottom)) {
                taps[static_cast<std::size_t>(rt)].push_back({c, whole});
            } else {
                taps[static_cast<std::size_t>(rt)].push_back(
                    {c, static_cast<std::int32_t>((std::floor(bottom) - top) * 256)});
                taps[static_cast<std::size_t>(rb)].push_back(
                    {c, static_cast<std::int32_t>((bottom - std::floor(bottom)) * 256)});
            }
        }
    }

    std::vector<Cell> line(static_cast<std::size_t>(d.width));
    for (int y = 0; y < dh; ++y) {
        std::fill(line.begin(), line.end(), Cell{0, 0, 0, 0});
        for (const RowTap& tap : taps[static_cast<std::size_t>(y + 1)]) {
            const Cell* src = &rows[static_cast<std::size_t>(tap.row) * cellsPerRow + 1];
            const std::int32_t w = tap.weight;
            for (int x = 0; x < d.width; ++x) {
                Cell& c = line[static_cast<std::size_t>(x)];
                c.b += src[x].b * w;
                c.g += src[x].g * w;
                c.r += src[x].r * w;
                c.a += src[x].a * w;
            }
        }
        std::uint32_t* out = dst + static_cast<std::size_t>(d.y + y) * dstStride + d.x;
        for (int x = 0; x < d.width; ++x) {
            const Cell& c = line[static_cast<std::size_t>(x)];
            const std::uint32_t a = ClampChannel(c.a);
            if (a == 0)
                continue;
            const std::uint32_t p = out[x];
            const std::uint32_t da = p >> 24;
            const std::uint32_t ia = 256 - a;
            const std::uint32_t rr = ((ClampChannel(c.r) * a) >> 8) + ((((p >> 16) & 0xFF) * ia) >> 8);
            const std::uint32_t gg = ((ClampChannel(c.g) * a) >> 8) + ((((p >> 8) & 0xFF) * ia) >> 8);
            const std::uint32_t bb = ((ClampChannel(c.b) * a) >> 8) + (((p & 0xFF) * ia) >> 8);
            const std::uint32_t fa = da + (255 - da) * a / 255;
            out[x] = (fa << 24) | (rr << 16) | (gg << 8) | bb;
        }
    }
}

template <class Src>
void FilteredStretch(const Src& src, int imageWidth, int imageHeight, const Rect& d, const DoubleRect& s,
                     std::uint32_t* dst, int dstStride)
{
    int sx0 = static_cast<int>(std::floor(s.x));
    int sy0 = static_cast<int>(std::floor(s.y));
    int sw = static_cast<int>(std::ceil(s.x - sx0 + s.width));
    int sh = static_cast<int>(std::ceil(s.y - sy0 + s.height));
    sx0 = std::max(sx0, 0);
    sy0 = std::max(sy0, 0);
    sw = std::min(sw, imageWidth - sx0);
    sh = std::min(sh, imageHeight - sy0);
    if (sw < 1 || sh < 1)
        return;
    const int cellsPerRow = d.width + 4;
    std::vector<Cell> rows(static_cast<std::size_t>(sh) * cellsPerRow, Cell{0, 0, 0, 0});
    FilterRows(src, imageWidth, s, sx0, sy0, sw, sh, d.width, rows, cellsPerRow);
    FilterColumnsAndBlend(rows, cellsPerRow, s, sy0, sh, d, dst, dstStride);
}

// Nearest-sample stretch; positions accumulate one step per row and column.
// A colour other than white tints as the plain blit's tinted path does:
// opacity colour alpha x source alpha / 255, and the over rule with each
// source channel scaled by the colour's, c := (w s t / 256 + (256 - w) d) / 256.
void NearestStretch(const std::uint32_t* src, const Image& source, const Rect& srcRect, const Rect& d,
                    const DoubleRect& s, const Color& color, std::uint32_t* dst, int dstStride)
{
    const double xStep = s.width / d.width;
    const double yStep = s.height / d.height;
    const int lastCol = srcRect.x + srcRect.width - 1;
    const int lastRow = srcRect.y + srcRect.height - 1;
    const bool tinted = color.NotEqual(Color::White);
    const std::uint32_t ca = static_cast<std::uint32_t>(color.alpha);
    const std::uint32_t tr = static_cast<std::uint32_t>(color.red), tg = static_cast<std::uint32_t>(color.green),
                        tb = static_cast<std::uint32_t>(color.blue);
    double sy = s.y;
    for (int i = 0; i < d.height; ++i, sy += yStep) {
        // The clamps only guard against rounding in the accumulated position.
        const int row = std::min(static_cast<int>(sy), lastRow);
        const std::uint32_t* srow = src + static_cast<std::size_t>(row) * source.mWidth;
        std::uint32_t* out = dst + static_cast<std::size_t>(d.y + i) * dstStride + d.x;
        double sx = s.x;
        for (int j = 0; j < d.width; ++j, sx += xStep) {
            const std::uint32_t p = srow[std::min(static_cast<int>(sx), lastCol)];
            if (!tinted) {
                out[j] = Blend::OverBlit(out[j], p, p >> 24);
                continue;
            }
            const std::uint32_t a = ca * (p >> 24) / 255;
            if (a == 0)
                continue;
            const std::uint32_t d = out[j];
            const std::uint32_t da = d >> 24;
            const std::uint32_t fa = da + (255 - da) * a / 255;
            const std::uint32_t w = a * 255 / fa;
            const std::uint32_t iw = 256 - w;
            const std::uint32_t r = (w * ((p >> 16) & 0xFF) * tr / 256 + iw * ((d >> 16) & 0xFF)) / 256;
            const std::uint32_t g = (w * ((p >> 8) & 0xFF) * tg / 256 + iw * ((d >> 8) & 0xFF)) / 256;
            const std::uint32_t b = (w * (p & 0xFF) * tb / 256 + iw * (d & 0xFF)) / 256;
            out[j] = (fa << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

}  // namespace

bool ClipStretchRects(const Rect& destRect, const Rect& clip, const Rect& srcRect, Rect& clippedDest,
                      DoubleRect& clippedSrc)
{
    clippedDest = Rect::Intersection(destRect, clip);
    clippedSrc = DoubleRect();
    // A destination without area has no scale; it draws nothing.
    if (destRect.width <= 0 || destRect.height <= 0)
        return false;
    const double sx = static_cast<double>(srcRect.width) / destRect.width;
    const double sy = static_cast<double>(srcRect.height) / destRect.height;
    clippedSrc.x = srcRect.x + sx * (clippedDest.x - destRect.x);
    clippedSrc.y = srcRect.y + sy * (clippedDest.y - destRect.y);
    clippedSrc.width = srcRect.width + sx * (clippedDest.width - destRect.width);
    clippedSrc.height = srcRect.height + sy * (clippedDest.height - destRect.height);
    return clippedSrc.width > 0 && clippedSrc.height > 0;
}

bool ClipStretchRectsMirrored(const Rect& destRect, const Rect& clip, const Rect& srcRect, Rect& clippedDest,
                              DoubleRect& clippedSrc)
{
    if (!ClipStretchRects(destRect, clip, srcRect, clippedDest, clippedSrc))
        return false;
    // Cutting the right side of the destination cuts the left side of the source.
    const double sx = static_cast<double>(srcRect.width) / destRect.width;
    clippedSrc.x = srcRect.x + sx * (destRect.x + destRect.width - clippedDest.x - clippedDest.width);
    return true;
}

void MemoryImage::BlitStretched(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                const Color& color, DrawMode /*mode*/, bool fast)
{
    if (src == nullptr)
        return;
    // A source rectangle reaching outside the source would be read out of
    // bounds, and a clip reaching outside this image written out of bounds.
    if (!RectInsideImage(srcRect, *src))
        return;
    Rect d;
    DoubleRect s;
    if (!ClipStretchRects(destRect, Rect::Intersection(clip, Rect(0, 0, mWidth, mHeight)), srcRect, d, s))
        return;
    if (d.width <= 0 || d.height <= 0)
        return;
    src->mDrawnFrom = true;
    auto* source = dynamic_cast<MemoryImage*>(src);

    if (fast) {
        if (source != nullptr && srcRect.width > 0 && srcRect.height > 0) {
            const std::uint32_t* sp = source->GetPixels();
            NearestStretch(sp, *source, srcRect, d, s, color, GetPixels(), mWidth);
        }
        PixelsChanged();
        return;
    }

    if (source == nullptr)
        return;
    std::uint32_t* dst = GetPixels();
    if (source->HasPalette() && source->GetColorIndices() != nullptr) {
        const PaletteSource ps{source->GetColorTable(), source->GetColorIndices(), source->mWidth};
        FilteredStretch(ps, source->mWidth, source->mHeight, d, s, dst, mWidth);
    } else {
        const DirectSource ds{source->GetPixels(), source->mWidth};
        FilteredStretch(ds, source->mWidth, source->mHeight, d, s, dst, mWidth);
    }
    PixelsChanged();
}

}  // namespace Vorn
