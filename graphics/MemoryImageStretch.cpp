// Stretched blits of software images: a nearest-sample stretch and a filtered
// two-pass resample (interpolating when enlarging, averaging when reducing).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VORN_STRETCH_AVX2 1
#endif

#include "graphics/BlitSources.h"
#include "graphics/MemoryImage.h"
#include "graphics/PixelBlend.h"
#include "platform/SimdLevel.h"

namespace Vorn {

namespace {

using BlitSources::DirectSource;
using BlitSources::PaletteSource;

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

// How the horizontal pass builds one row of cells from one source row.
// Enlarging: each cell interpolates two neighbouring source columns.
// Reducing or equal: each source column spreads over the one or two cells
// that its span touches.
struct HorizontalPlan {
    bool enlarging = false;
    std::vector<int> left, right;     // enlarging, per cell 1..dw
    std::vector<std::int32_t> wl;     // enlarging, weight of left (right gets 257 - wl)
    std::vector<int> cl, cr;          // reducing, per area column
    std::vector<std::int32_t> wcl, wcr;
};

// Fills plan (its vectors keep their room from earlier stretches).
void PlanRows(int imageWidth, const DoubleRect& s, int sx0, int sw, int dw, int cellsPerRow, HorizontalPlan& plan)
{
    plan.enlarging = false;
    for (auto* v : {&plan.left, &plan.right, &plan.cl, &plan.cr})
        v->clear();
    for (auto* v : {&plan.wl, &plan.wcl, &plan.wcr})
        v->clear();
    const int lastCol = sx0 + sw - 1;
    if (dw > s.width) {
        plan.enlarging = true;
        const double step = dw == 1 ? s.width / dw : (s.width - 1) / (dw - 1);
        plan.left.resize(static_cast<std::size_t>(dw));
        plan.right.resize(static_cast<std::size_t>(dw));
        plan.wl.resize(static_cast<std::size_t>(dw));
        for (int j = 1; j <= dw; ++j) {
            const double pos = s.x + (j - 1) * step;
            const int i = static_cast<int>(pos);
            const auto k = static_cast<std::size_t>(j - 1);
            plan.wl[k] = static_cast<std::int32_t>((1 - (pos - i)) * 257);
            // The clamps only matter where a sub-pixel source steps backwards.
            plan.left[k] = std::clamp(i, 0, imageWidth - 1);
            plan.right[k] = std::clamp(i + 1 > lastCol ? lastCol : i + 1, 0, imageWidth - 1);
        }
        return;
    }
    const double r = dw / s.width;
    const double base = (sx0 - s.x) * r + 1;
    const auto whole = static_cast<std::int32_t>(r * 257);
    for (int c = 0; c < sw; ++c) {
        const double lft = c * r + base;
        const double rgt = lft + r;
        const int l = static_cast<int>(lft), rr = static_cast<int>(rgt);
        plan.cl.push_back(std::clamp(l, 0, cellsPerRow - 1));
        plan.cr.push_back(std::clamp(rr, 0, cellsPerRow - 1));
        if (l == rr) {
            plan.wcl.push_back(whole);
            plan.wcr.push_back(0);
        } else {
            plan.wcl.push_back(static_cast<std::int32_t>((rr - lft) * 257));
            plan.wcr.push_back(static_cast<std::int32_t>((rgt - rr) * 257));
        }
    }
}

template <class Src>
void FilterRow(const Src& src, const HorizontalPlan& plan, int sx0, int srcRow, Cell* row, int cellsPerRow)
{
    if (plan.enlarging) {
        // Every cell shown (1..dw) is assigned below; the others are never read.
        const int dw = static_cast<int>(plan.wl.size());
        for (int k = 0; k < dw; ++k) {
            const auto uk = static_cast<std::size_t>(k);
            const std::uint32_t p = src.At(plan.left[uk], srcRow);
            const std::uint32_t q = src.At(plan.right[uk], srcRow);
            const std::int32_t w = plan.wl[uk];
            const std::int32_t v = 257 - w;
            Cell& c = row[k + 1];
            c.b = static_cast<std::int32_t>(p & 0xFF) * w + static_cast<std::int32_t>(q & 0xFF) * v;
            c.g = static_cast<std::int32_t>((p >> 8) & 0xFF) * w + static_cast<std::int32_t>((q >> 8) & 0xFF) * v;
            c.r = static_cast<std::int32_t>((p >> 16) & 0xFF) * w + static_cast<std::int32_t>((q >> 16) & 0xFF) * v;
            c.a = static_cast<std::int32_t>(p >> 24) * w + static_cast<std::int32_t>(q >> 24) * v;
        }
        return;
    }
    std::fill(row, row + cellsPerRow, Cell{0, 0, 0, 0});
    const int sw = static_cast<int>(plan.cl.size());
    for (int c = 0; c < sw; ++c) {
        const auto uc = static_cast<std::size_t>(c);
        const std::uint32_t p = src.At(sx0 + c, srcRow);
        AddWeighted(row[plan.cl[uc]], p, plan.wcl[uc]);
        if (plan.wcr[uc] != 0)
            AddWeighted(row[plan.cr[uc]], p, plan.wcr[uc]);
    }
}

// One weighted first-pass row feeding one destination row of the vertical pass.
struct RowTap {
    int row;
    std::int32_t weight;
};

// Vertical taps of destination rows 1..dh (rows 0 and dh + 1.. are never
// shown), as one flat list with a start offset per row. The taps come in
// order of their destination rows (the rows never step back), so the list
// is the taps as they come, those of rows outside 1..dh left out.
void PlanColumns(const DoubleRect& s, int sy0, int sh, int dh, std::vector<RowTap>& taps, std::vector<int>& start)
{
    taps.clear();
    start.assign(static_cast<std::size_t>(dh + 2), 0);
    auto add = [&](int k, RowTap tap) {
        if (k < 1 || k > dh)
            return;
        taps.push_back(tap);
        ++start[static_cast<std::size_t>(k + 1)];
    };
    if (dh > s.height) {
        const double step = dh == 1 ? s.height / dh : (s.height - 1) / (dh - 1);
        const double frac = s.y - std::trunc(s.y);
        for (int k = 1; k <= dh; ++k) {
            const double pos = frac + (k - 1) * step;
            const int i = static_cast<int>(pos);
            const auto wt = static_cast<std::int32_t>((1 - (pos - i)) * 256);
            add(k, {std::clamp(i, 0, sh - 1), wt});
            add(k, {std::clamp(i == sh - 1 ? i : i + 1, 0, sh - 1), 256 - wt});
        }
    } else {
        const double r = dh / s.height;
        const double base = (sy0 - s.y) * r + 1;
        const auto whole = static_cast<std::int32_t>(r * 256);
        for (int c = 0; c < sh; ++c) {
            const double top = c * r + base;
            const double bottom = top + r;
            const double ft = std::floor(top), fb = std::floor(bottom);
            if (ft == fb) {
                add(static_cast<int>(ft), {c, whole});
            } else {
                add(static_cast<int>(ft), {c, static_cast<std::int32_t>((fb - top) * 256)});
                add(static_cast<int>(fb), {c, static_cast<std::int32_t>((bottom - fb) * 256)});
            }
        }
    }
    for (int k = 1; k <= dh; ++k)
        start[static_cast<std::size_t>(k + 1)] += start[static_cast<std::size_t>(k)];
}

// The weights as they normally are: horizontal ones 0..257 adding up to at
// most 257 per cell, vertical ones 0..256 adding up to at most 256 per row.
// Then every first-pass sum fits 16 bits (257 x 255 = 65535) and every
// vertical sum 32 bits unsigned, and the sums are those of the signed path.
bool WeightsInRange(const HorizontalPlan& plan, const std::vector<RowTap>& taps, const std::vector<int>& start,
                    int dh, int cellsPerRow)
{
    if (plan.enlarging) {
        for (std::int32_t w : plan.wl)
            if (w < 0 || w > 257)
                return false;
    } else {
        std::vector<std::int32_t> total(static_cast<std::size_t>(cellsPerRow), 0);
        for (std::size_t c = 0; c < plan.cl.size(); ++c) {
            if (plan.wcl[c] < 0 || plan.wcr[c] < 0)
                return false;
            total[static_cast<std::size_t>(plan.cl[c])] += plan.wcl[c];
            total[static_cast<std::size_t>(plan.cr[c])] += plan.wcr[c];
        }
        for (std::int32_t t : total)
            if (t > 257)
                return false;
    }
    for (int k = 1; k <= dh; ++k) {
        std::int32_t total = 0;
        for (int t = start[static_cast<std::size_t>(k)]; t < start[static_cast<std::size_t>(k + 1)]; ++t) {
            const std::int32_t w = taps[static_cast<std::size_t>(t)].weight;
            if (w < 0 || w > 256)
                return false;
            total += w;
        }
        if (total > 256)
            return false;
    }
    return true;
}

// What a filtered stretch works out from its sizes and source area alone,
// before it reads a pixel. Particles and icons stretch the same image to the
// same few sizes over and over, so the last ones are kept (KeptPlans).
struct StretchPlan {
    // What the plan was made for: the source image's size, the source area
    // (compared bit for bit) and the destination's size.
    int imageWidth = -1, imageHeight = -1, dw = 0, dh = 0;
    std::array<std::uint64_t, 4> area{};
    std::uint64_t lastUse = 0;

    int sx0 = 0, sy0 = 0, sw = 0, sh = 0;
    HorizontalPlan rows;
    std::vector<RowTap> taps;
    std::vector<int> start;
    bool narrow = false;   // WeightsInRange
    int span = 1;          // the most first-pass rows one destination row reads
    std::vector<int> slot; // per tap, where its first-pass row is kept: row % span
    // The narrow first pass cell by cell: cells 1..dw, in groups of four
    // (the last group filled up with cells of weight 0), each the sum of
    // cellTaps source columns times their weights (weight 0 where a cell has
    // fewer). Columns as [group][tap][cell], weights as [group][tap][cell][channel].
    int cellTaps = 0;
    std::vector<int> tapColumn;
    std::vector<std::uint16_t> tapWeight;
};

// The first pass in the form above. Every cell the vertical pass reads is a
// sum of the same products as the column by column pass adds up (16-bit
// sums, as the weights are in range), so the cells come out the same.
void PlanCellTaps(StretchPlan& plan)
{
    const HorizontalPlan& h = plan.rows;
    const int dw = plan.dw;
    const int groups = (dw + 3) / 4;
    std::vector<int>& column = plan.tapColumn;
    std::vector<std::uint16_t>& weight = plan.tapWeight;
    // Each cell's taps as (column, weight), cell k at k - 1.
    std::vector<int> count(static_cast<std::size_t>(dw), 0);
    auto forEachTap = [&](auto&& tap) {
        if (h.enlarging) {
            for (int k = 0; k < dw; ++k) {
                const auto uk = static_cast<std::size_t>(k);
                tap(k, h.left[uk], h.wl[uk]);
                tap(k, h.right[uk], 257 - h.wl[uk]);
            }
            return;
        }
        for (std::size_t c = 0; c < h.cl.size(); ++c) {
            const int col = plan.sx0 + static_cast<int>(c);
            if (h.cl[c] >= 1 && h.cl[c] <= dw)
                tap(h.cl[c] - 1, col, h.wcl[c]);
            if (h.wcr[c] != 0 && h.cr[c] >= 1 && h.cr[c] <= dw)
                tap(h.cr[c] - 1, col, h.wcr[c]);
        }
    };
    forEachTap([&](int k, int, std::int32_t) { ++count[static_cast<std::size_t>(k)]; });
    const int taps = std::max(1, *std::max_element(count.begin(), count.end()));
    plan.cellTaps = taps;
    const std::size_t slots = static_cast<std::size_t>(groups) * 4 * static_cast<std::size_t>(taps);
    // Unused slots read a column inside the area with weight 0.
    column.assign(slots, plan.sx0);
    weight.assign(slots * 4, 0);
    std::fill(count.begin(), count.end(), 0);
    forEachTap([&](int k, int col, std::int32_t w) {
        const auto t = static_cast<std::size_t>(count[static_cast<std::size_t>(k)]++);
        const auto g = static_cast<std::size_t>(k / 4), i = static_cast<std::size_t>(k % 4);
        const std::size_t slot = (g * static_cast<std::size_t>(taps) + t) * 4 + i;
        column[slot] = col;
        for (std::size_t c = 0; c < 4; ++c)
            weight[slot * 4 + c] = static_cast<std::uint16_t>(w);
    });
}

#if defined(VORN_STRETCH_AVX2)
// The narrow first pass of one source row, four cells at a time, into
// cells 1.. of row (the whole last group). Each product and sum wraps at
// 16 bits in its lane, as the column by column pass's do.
template <class Src>
__attribute__((target("avx2"))) void CellRowAvx2(const Src& src, const StretchPlan& plan, int srcRow,
                                                 std::uint16_t* row)
{
    const int taps = plan.cellTaps;
    const int groups = (plan.dw + 3) / 4;
    const int* col = plan.tapColumn.data();
    const std::uint16_t* w = plan.tapWeight.data();
    std::uint16_t* out = row + 4;
    for (int g = 0; g < groups; ++g, out += 16) {
        __m256i sum = _mm256_setzero_si256();
        for (int t = 0; t < taps; ++t, col += 4, w += 16) {
            const __m128i p = _mm_setr_epi32(static_cast<int>(src.At(col[0], srcRow)),
                                             static_cast<int>(src.At(col[1], srcRow)),
                                             static_cast<int>(src.At(col[2], srcRow)),
                                             static_cast<int>(src.At(col[3], srcRow)));
            const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
            sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(p), wv));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), sum);
    }
}
#endif

// First-pass row in 16-bit sums, four per cell (b, g, r, a).
template <class Src>
void FilterRow16(const Src& src, const HorizontalPlan& plan, int sx0, int srcRow, std::uint16_t* row,
                 int cellsPerRow)
{
    if (plan.enlarging) {
        const int dw = static_cast<int>(plan.wl.size());
        std::uint16_t* out = row + 4;
        int k = 0;
#if defined(__SSE2__)
        // Two cells at a time; each product is at most 255 x 257 = 65535 and
        // the two weights add up to 257, so 16-bit lanes hold them exactly.
        const __m128i zero = _mm_setzero_si128();
        const __m128i k257 = _mm_set1_epi16(257);
        for (; k + 2 <= dw; k += 2, out += 8) {
            const auto uk = static_cast<std::size_t>(k);
            const __m128i pv = _mm_unpacklo_epi8(
                _mm_set_epi32(0, 0, static_cast<int>(src.At(plan.left[uk + 1], srcRow)),
                              static_cast<int>(src.At(plan.left[uk], srcRow))),
                zero);
            const __m128i qv = _mm_unpacklo_epi8(
                _mm_set_epi32(0, 0, static_cast<int>(src.At(plan.right[uk + 1], srcRow)),
                              static_cast<int>(src.At(plan.right[uk], srcRow))),
                zero);
            const auto w0 = static_cast<short>(plan.wl[uk]), w1 = static_cast<short>(plan.wl[uk + 1]);
            const __m128i wv = _mm_set_epi16(w1, w1, w1, w1, w0, w0, w0, w0);
            const __m128i cells = _mm_add_epi16(_mm_mullo_epi16(pv, wv), _mm_mullo_epi16(qv, _mm_sub_epi16(k257, wv)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), cells);
        }
#endif
        for (; k < dw; ++k, out += 4) {
            const auto uk = static_cast<std::size_t>(k);
            const std::uint32_t p = src.At(plan.left[uk], srcRow);
            const std::uint32_t q = src.At(plan.right[uk], srcRow);
            const auto w = static_cast<std::uint32_t>(plan.wl[uk]);
            const std::uint32_t v = 257 - w;
            out[0] = static_cast<std::uint16_t>((p & 0xFF) * w + (q & 0xFF) * v);
            out[1] = static_cast<std::uint16_t>(((p >> 8) & 0xFF) * w + ((q >> 8) & 0xFF) * v);
            out[2] = static_cast<std::uint16_t>(((p >> 16) & 0xFF) * w + ((q >> 16) & 0xFF) * v);
            out[3] = static_cast<std::uint16_t>((p >> 24) * w + (q >> 24) * v);
        }
        return;
    }
    std::fill(row, row + static_cast<std::ptrdiff_t>(cellsPerRow) * 4, std::uint16_t{0});
    const int sw = static_cast<int>(plan.cl.size());
    int c = 0;
#if defined(__SSE2__)
    // A column's four channels at once: each product and sum wraps at 16
    // bits in its lane, as the single channels below do, so the order of
    // the additions does not matter. The columns move along the row: the
    // cell they start in and the next one are summed in registers, and
    // written when the columns have passed them.
    {
        const __m128i zero = _mm_setzero_si128();
        auto add = [row](int cell, __m128i v) {
            auto* at = reinterpret_cast<__m128i*>(row + static_cast<std::ptrdiff_t>(cell) * 4);
            _mm_storel_epi64(at, _mm_add_epi16(_mm_loadl_epi64(at), v));
        };
        const int* cl = plan.cl.data();
        const int* cr = plan.cr.data();
        const std::int32_t* wcl = plan.wcl.data();
        const std::int32_t* wcr = plan.wcr.data();
        int cur = -2;   // the cell summed in here (none yet), and the one after it
        __m128i here = zero, next = zero;
        auto flush = [&] {
            if (cur < 0)
                return;
            add(cur, here);
            if (cur + 1 < cellsPerRow)
                add(cur + 1, next);
        };
        for (; c < sw; ++c) {
            const auto uc = static_cast<std::size_t>(c);
            const __m128i pv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(src.At(sx0 + c, srcRow))), zero);
            const __m128i left = _mm_mullo_epi16(pv, _mm_set1_epi16(static_cast<short>(wcl[uc])));
            const int l = cl[uc];
            if (l == cur) {
                here = _mm_add_epi16(here, left);
            } else if (l == cur + 1) {
                add(cur, here);
                here = _mm_add_epi16(next, left);
                next = zero;
                cur = l;
            } else {
                flush();
                here = left;
                next = zero;
                cur = l;
            }
            if (wcr[uc] != 0) {
                const __m128i right = _mm_mullo_epi16(pv, _mm_set1_epi16(static_cast<short>(wcr[uc])));
                const int r = cr[uc];
                if (r == cur)
                    here = _mm_add_epi16(here, right);
                else if (r == cur + 1)
                    next = _mm_add_epi16(next, right);
                else
                    add(r, right);
            }
        }
        flush();
    }
#endif
    for (; c < sw; ++c) {
        const auto uc = static_cast<std::size_t>(c);
        const std::uint32_t p = src.At(sx0 + c, srcRow);
        const std::uint32_t ch[4] = {p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24};
        std::uint16_t* l = row + static_cast<std::ptrdiff_t>(plan.cl[uc]) * 4;
        std::uint16_t* r = row + static_cast<std::ptrdiff_t>(plan.cr[uc]) * 4;
        const auto wl = static_cast<std::uint32_t>(plan.wcl[uc]);
        const auto wr = static_cast<std::uint32_t>(plan.wcr[uc]);
        for (int i = 0; i < 4; ++i) {
            l[i] = static_cast<std::uint16_t>(l[i] + ch[i] * wl);
            r[i] = static_cast<std::uint16_t>(r[i] + ch[i] * wr);
        }
    }
}

// line[i] (+)= from[i] x w over n values; 16 x 16 -> 32-bit products.
inline void WeightedRow(std::uint32_t* line, const std::uint16_t* from, std::uint16_t w, int n, bool first)
{
    if (first) {
        for (int i = 0; i < n; ++i)
            line[i] = static_cast<std::uint32_t>(from[i]) * w;
    } else {
        for (int i = 0; i < n; ++i)
            line[i] += static_cast<std::uint32_t>(from[i]) * w;
    }
}

// Output of the 16-bit path: each pixel takes the sums >> 16 (at most 255
// there) as colour and alpha a: c := (s_c a >> 8) + (d_c (256 - a) >> 8),
// alpha := da + (255 - da) a / 255. With a = 0 that is the pixel itself.
inline void BlendRow(std::uint32_t* out, const std::uint32_t* sums, int n)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i k255 = _mm_set1_epi16(255);
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    for (; x + 2 <= n; x += 2) {
        const __m128i s0 = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * x)), 16);
        const __m128i s1 = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * x + 4)), 16);
        const __m128i sv = _mm_packs_epi32(s0, s1);  // b g r a of two pixels, 16 bits each
        const __m128i av = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sv, 0xFF), 0xFF);
        const __m128i dv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + x)), zero);
        const __m128i colour = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sv, av), 8),
                                             _mm_srli_epi16(_mm_mullo_epi16(dv, _mm_sub_epi16(k256, av)), 8));
        // (255 - da) a / 255, exact for products up to 65025: (p + 1 + (p >> 8)) >> 8.
        const __m128i prod = _mm_mullo_epi16(_mm_sub_epi16(k255, dv), av);
        const __m128i quot = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(prod, one), _mm_srli_epi16(prod, 8)), 8);
        const __m128i alpha = _mm_add_epi16(dv, quot);
        const __m128i result = _mm_or_si128(_mm_and_si128(alphaLanes, alpha), _mm_andnot_si128(alphaLanes, colour));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(result, zero));
    }
#endif
    for (; x < n; ++x) {
        const std::uint32_t* c = sums + 4 * x;
        const std::uint32_t a = c[3] >> 16;
        if (a == 0)
            continue;
        const std::uint32_t p = out[x];
        const std::uint32_t da = p >> 24;
        const std::uint32_t ia = 256 - a;
        const std::uint32_t rr = (((c[2] >> 16) * a) >> 8) + ((((p >> 16) & 0xFF) * ia) >> 8);
        const std::uint32_t gg = (((c[1] >> 16) * a) >> 8) + ((((p >> 8) & 0xFF) * ia) >> 8);
        const std::uint32_t bb = (((c[0] >> 16) * a) >> 8) + (((p & 0xFF) * ia) >> 8);
        const std::uint32_t fa = da + (255 - da) * a / 255;
        out[x] = (fa << 24) | (rr << 16) | (gg << 8) | bb;
    }
}

// The filtered colour as it is, alpha included, in place of the blend.
inline void ReplaceRow(std::uint32_t* out, const std::uint32_t* sums, int n)
{
    for (int x = 0; x < n; ++x) {
        const std::uint32_t* c = sums + 4 * x;
        out[x] = (c[3] >> 16) << 24 | (c[2] >> 16) << 16 | (c[1] >> 16) << 8 | (c[0] >> 16);
    }
}

#if defined(VORN_STRETCH_AVX2)
// BlendRow of the sums over taps of row_t x w_t, the weights adding up to
// at most 256 and every row value a 16-bit sum: with each value as 256 h + l,
// (sum of values x w) >> 16 is (sum h w + ((sum l w) >> 8)) >> 8, and each
// of those sums stays within 16 bits (at most 255 x 256, and their total
// at most the whole sum / 256 < 65536). Four pixels at a time; the last
// group reads row values up to the next multiple of four but writes only n
// pixels.
__attribute__((target("avx2"))) void BlendTapsRowAvx2(std::uint32_t* out, const std::uint16_t* const* rows,
                                                     const std::uint16_t* weights, int taps, int n)
{
    const __m256i low = _mm256_set1_epi16(0xFF);
    const __m256i k255 = _mm256_set1_epi16(255);
    const __m256i k256 = _mm256_set1_epi16(256);
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    for (int x = 0; x < n; x += 4) {
        __m256i hi = _mm256_setzero_si256(), lo = _mm256_setzero_si256();
        for (int t = 0; t < taps; ++t) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t] + 4 * x));
            const __m256i w = _mm256_set1_epi16(static_cast<short>(weights[t]));
            hi = _mm256_add_epi16(hi, _mm256_mullo_epi16(_mm256_srli_epi16(v, 8), w));
            lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(_mm256_and_si256(v, low), w));
        }
        const __m256i sv = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(lo, 8)), 8);   // b g r a, 0..255
        const __m256i av = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sv, 0xFF), 0xFF);
        // The pixels past n are neither read nor written.
        const __m128i keep = _mm_cmpgt_epi32(_mm_set1_epi32(n - x), _mm_setr_epi32(0, 1, 2, 3));
        auto* at = reinterpret_cast<int*>(out + x);
        const __m256i dv = _mm256_cvtepu8_epi16(_mm_maskload_epi32(at, keep));
        const __m256i colour = _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(sv, av), 8),
                                                _mm256_srli_epi16(_mm256_mullo_epi16(dv, _mm256_sub_epi16(k256, av)), 8));
        const __m256i prod = _mm256_mullo_epi16(_mm256_sub_epi16(k255, dv), av);
        const __m256i quot = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(prod, one), _mm256_srli_epi16(prod, 8)), 8);
        const __m256i alpha = _mm256_add_epi16(dv, quot);
        const __m256i result = _mm256_blendv_epi8(colour, alpha, alphaLanes);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(result, result), 0x08);
        if (n - x >= 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(packed));
        else
            _mm_maskstore_epi32(at, keep, _mm256_castsi256_si128(packed));
    }
}
#endif

// Plans are kept for this many different stretches, the least recently
// used one made over for a new one. Particles come in a few dozen sizes.
constexpr std::size_t KeptPlans = 64;

// What one filtered stretch works in, kept per thread from stretch to
// stretch (the loading thread stretches images too).
struct StretchScratch {
    std::array<StretchPlan, KeptPlans> plans;
    std::uint64_t uses = 0;
    std::vector<int> tag;
    std::vector<std::uint16_t> cache16;
    std::vector<std::uint32_t> sums;
    std::vector<const std::uint16_t*> tapRows;
    std::vector<std::uint16_t> tapWeights;
    std::vector<Cell> cache, line;
};

StretchScratch& Scratch()
{
    thread_local StretchScratch scratch;
    return scratch;
}

// The plan of a stretch of area s of an image of that size to a destination
// of dw x dh, kept or made. Null when the area covers no pixel.
const StretchPlan* PlanFor(StretchScratch& scratch, int imageWidth, int imageHeight, int dw, int dh,
                           const DoubleRect& s)
{
    const std::array<std::uint64_t, 4> area{std::bit_cast<std::uint64_t>(s.x), std::bit_cast<std::uint64_t>(s.y),
                                            std::bit_cast<std::uint64_t>(s.width),
                                            std::bit_cast<std::uint64_t>(s.height)};
    StretchPlan* oldest = &scratch.plans[0];
    for (StretchPlan& kept : scratch.plans) {
        if (kept.dw == dw && kept.dh == dh && kept.area == area && kept.imageWidth == imageWidth &&
            kept.imageHeight == imageHeight) {
            kept.lastUse = ++scratch.uses;
            return &kept;
        }
        if (kept.lastUse < oldest->lastUse)
            oldest = &kept;
    }
    int sx0 = static_cast<int>(std::floor(s.x));
    int sy0 = static_cast<int>(std::floor(s.y));
    int sw = static_cast<int>(std::ceil(s.x - sx0 + s.width));
    int sh = static_cast<int>(std::ceil(s.y - sy0 + s.height));
    sx0 = std::max(sx0, 0);
    sy0 = std::max(sy0, 0);
    sw = std::min(sw, imageWidth - sx0);
    sh = std::min(sh, imageHeight - sy0);
    if (sw < 1 || sh < 1)
        return nullptr;
    StretchPlan& plan = *oldest;
    plan.imageWidth = imageWidth;
    plan.imageHeight = imageHeight;
    plan.dw = dw;
    plan.dh = dh;
    plan.area = area;
    plan.lastUse = ++scratch.uses;
    plan.sx0 = sx0;
    plan.sy0 = sy0;
    plan.sw = sw;
    plan.sh = sh;
    const int cellsPerRow = dw + 4;
    PlanRows(imageWidth, s, sx0, sw, dw, cellsPerRow, plan.rows);
    PlanColumns(s, sy0, sh, dh, plan.taps, plan.start);
    plan.narrow = WeightsInRange(plan.rows, plan.taps, plan.start, dh, cellsPerRow);
    plan.span = 1;
    for (int k = 1; k <= dh; ++k) {
        int lo = sh, hi = -1;
        for (int t = plan.start[static_cast<std::size_t>(k)]; t < plan.start[static_cast<std::size_t>(k + 1)]; ++t) {
            lo = std::min(lo, plan.taps[static_cast<std::size_t>(t)].row);
            hi = std::max(hi, plan.taps[static_cast<std::size_t>(t)].row);
        }
        plan.span = std::max(plan.span, hi - lo + 1);
    }
    plan.slot.clear();
    for (const RowTap& tap : plan.taps)
        plan.slot.push_back(tap.row % plan.span);
    if (plan.narrow)
        PlanCellTaps(plan);
    return &plan;
}

// False when the source area is empty and nothing was drawn. With replace
// the filtered pixels are stored as they are instead of blended.
template <class Src>
bool FilteredStretch(const Src& src, int imageWidth, int imageHeight, const Rect& d, const DoubleRect& s,
                     std::uint32_t* dst, int dstStride, bool replace = false)
{
    const int dw = d.width, dh = d.height;
    const int cellsPerRow = dw + 4;
    StretchScratch& scratch = Scratch();
    const StretchPlan* kept = PlanFor(scratch, imageWidth, imageHeight, dw, dh, s);
    if (kept == nullptr)
        return false;
    const StretchPlan& whole = *kept;
    const int sx0 = whole.sx0, sy0 = whole.sy0, span = whole.span;
    const HorizontalPlan& plan = whole.rows;
    const std::vector<RowTap>& taps = whole.taps;
    const std::vector<int>& start = whole.start;

    // First-pass rows are made when a destination row first needs them and
    // kept in a small direct-mapped cache, wide enough for the taps of any one
    // destination row, instead of one buffer of every row.
    std::vector<int>& tag = scratch.tag;
    tag.assign(static_cast<std::size_t>(span), -1);
    if (whole.narrow) {
        std::vector<std::uint16_t>& cache16 = scratch.cache16;
        // Every cell read is made first (FilterRow16 or CellRowAvx2), every sum too.
        cache16.resize(static_cast<std::size_t>(span) * cellsPerRow * 4);
        std::vector<std::uint32_t>& sums = scratch.sums;
        sums.resize(static_cast<std::size_t>(dw) * 4);
#if defined(VORN_STRETCH_AVX2)
        const bool avx2 = Plat::GetSimdLevel() >= Plat::SimdLevel::Avx2;
#endif
        auto rowOf = [&](int t) {
            const RowTap tap = taps[static_cast<std::size_t>(t)];
            const auto slot = static_cast<std::size_t>(whole.slot[static_cast<std::size_t>(t)]);
            std::uint16_t* cells = &cache16[slot * static_cast<std::size_t>(cellsPerRow) * 4];
            if (tag[slot] != tap.row) {
#if defined(VORN_STRETCH_AVX2)
                if (avx2)
                    CellRowAvx2(src, whole, sy0 + tap.row, cells);
                else
#endif
                    FilterRow16(src, plan, sx0, sy0 + tap.row, cells, cellsPerRow);
                tag[slot] = tap.row;
            }
            return cells;
        };
        for (int y = 0; y < dh; ++y) {
            const int t0 = start[static_cast<std::size_t>(y + 1)], t1 = start[static_cast<std::size_t>(y + 2)];
            if (t0 == t1)
                continue;  // no source row reaches this row: every alpha is 0
            std::uint32_t* out = dst + static_cast<std::size_t>(d.y + y) * dstStride + d.x;
#if defined(VORN_STRETCH_AVX2)
            // Every tap's row and the blend in one pass.
            if (avx2 && !replace) {
                std::vector<const std::uint16_t*>& rows = scratch.tapRows;
                std::vector<std::uint16_t>& weights = scratch.tapWeights;
                rows.clear();
                weights.clear();
                for (int t = t0; t < t1; ++t) {
                    rows.push_back(rowOf(t) + 4);
                    weights.push_back(static_cast<std::uint16_t>(taps[static_cast<std::size_t>(t)].weight));
                }
                BlendTapsRowAvx2(out, rows.data(), weights.data(), t1 - t0, dw);
                continue;
            }
#endif
            for (int t = t0; t < t1; ++t) {
                const RowTap tap = taps[static_cast<std::size_t>(t)];
                WeightedRow(sums.data(), rowOf(t) + 4, static_cast<std::uint16_t>(tap.weight), dw * 4, t == t0);
            }
            if (replace)
                ReplaceRow(out, sums.data(), dw);
            else
                BlendRow(out, sums.data(), dw);
        }
        return true;
    }
    std::vector<Cell>& cache = scratch.cache;
    cache.assign(static_cast<std::size_t>(span) * cellsPerRow, Cell{0, 0, 0, 0});
    auto rowCells = [&](int row) -> const Cell* {
        const auto slot = static_cast<std::size_t>(row % span);
        Cell* cells = &cache[slot * static_cast<std::size_t>(cellsPerRow)];
        if (tag[slot] != row) {
            FilterRow(src, plan, sx0, sy0 + row, cells, cellsPerRow);
            tag[slot] = row;
        }
        return cells;
    };

    std::vector<Cell>& line = scratch.line;
    line.assign(static_cast<std::size_t>(dw), Cell{0, 0, 0, 0});
    for (int y = 0; y < dh; ++y) {
        const int t0 = start[static_cast<std::size_t>(y + 1)], t1 = start[static_cast<std::size_t>(y + 2)];
        if (t0 == t1)
            continue;  // no source row reaches this row: every alpha is 0
        for (int t = t0; t < t1; ++t) {
            const RowTap tap = taps[static_cast<std::size_t>(t)];
            const Cell* from = rowCells(tap.row) + 1;
            const std::int32_t w = tap.weight;
            Cell* to = line.data();
            if (t == t0) {
                for (int x = 0; x < dw; ++x) {
                    to[x].b = from[x].b * w;
                    to[x].g = from[x].g * w;
                    to[x].r = from[x].r * w;
                    to[x].a = from[x].a * w;
                }
            } else {
                for (int x = 0; x < dw; ++x) {
                    to[x].b += from[x].b * w;
                    to[x].g += from[x].g * w;
                    to[x].r += from[x].r * w;
                    to[x].a += from[x].a * w;
                }
            }
        }
        std::uint32_t* out = dst + static_cast<std::size_t>(d.y + y) * dstStride + d.x;
        for (int x = 0; x < dw; ++x) {
            const Cell& c = line[static_cast<std::size_t>(x)];
            const std::uint32_t a = ClampChannel(c.a);
            if (replace) {
                out[x] = a << 24 | ClampChannel(c.r) << 16 | ClampChannel(c.g) << 8 | ClampChannel(c.b);
                continue;
            }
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
    return true;
}

#if defined(VORN_STRETCH_AVX2)
// The untinted nearest stretch over opaque destination pixels, eight at a
// time: each pixel is 0xFF000000 | MixBlit(d, s, source alpha), red and
// green as (s w + d (256 - w)) >> 8, blue as the two products shifted
// apart. Stops where a destination pixel is not opaque; returns how many
// pixels it drew.
// Four pixels in 16-bit lanes (b g r a each), weighed by their own alpha.
__attribute__((target("avx2"))) inline __m256i MixBlitHalfAvx2(__m256i s, __m256i d, __m256i k256)
{
    const __m256i w = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m256i sw = _mm256_mullo_epi16(s, w);
    const __m256i dw = _mm256_mullo_epi16(d, _mm256_sub_epi16(k256, w));
    const __m256i joint = _mm256_srli_epi16(_mm256_add_epi16(sw, dw), 8);
    const __m256i split = _mm256_add_epi16(_mm256_srli_epi16(sw, 8), _mm256_srli_epi16(dw, 8));
    return _mm256_blend_epi16(joint, split, 0x11);   // blue: lane 0 of each pixel
}

__attribute__((target("avx2"))) int NearestOverOpaqueAvx2(std::uint32_t* out, const std::uint32_t* srow,
                                                          const int* cols, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k256 = _mm256_set1_epi16(256);
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        __m256i* p = reinterpret_cast<__m256i*>(out + j);
        const __m256i dv = _mm256_loadu_si256(p);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(dv, alphaBits), alphaBits)) != -1)
            break;
        // Plain loads: quicker here than a gather, whose latency the blend waits on.
        const int* c = cols + j;
        const __m256i sv = _mm256_setr_epi32(
            static_cast<int>(srow[c[0]]), static_cast<int>(srow[c[1]]), static_cast<int>(srow[c[2]]),
            static_cast<int>(srow[c[3]]), static_cast<int>(srow[c[4]]), static_cast<int>(srow[c[5]]),
            static_cast<int>(srow[c[6]]), static_cast<int>(srow[c[7]]));
        const __m256i lo = MixBlitHalfAvx2(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero), k256);
        const __m256i hi = MixBlitHalfAvx2(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero), k256);
        _mm256_storeu_si256(p, _mm256_or_si256(_mm256_packus_epi16(lo, hi), alphaBits));
    }
    return j;
}
#endif

// Nearest-sample stretch; positions accumulate one step per row and column.
// A colour other than white tints much as the plain blit's tinted path does:
// opacity colour alpha x source alpha / 255, and the over rule with each
// source channel scaled by the colour's, c := (w s t / 256 + (256 - w) d) / 256,
// except that blue too is truncated once after the sum (the plain blit
// truncates blue's two terms apart).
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
    // Every row walks the same columns: accumulate them once.
    std::vector<int> cols(static_cast<std::size_t>(d.width));
#if defined(VORN_STRETCH_AVX2)
    const bool avx2 = Plat::GetSimdLevel() >= Plat::SimdLevel::Avx2;
#endif
    double sx = s.x;
    for (int j = 0; j < d.width; ++j, sx += xStep)
        cols[static_cast<std::size_t>(j)] = std::min(static_cast<int>(sx), lastCol);  // clamp: rounding only
    double sy = s.y;
    for (int i = 0; i < d.height; ++i, sy += yStep) {
        const int row = std::min(static_cast<int>(sy), lastRow);
        const std::uint32_t* srow = src + static_cast<std::size_t>(row) * source.mWidth;
        std::uint32_t* out = dst + static_cast<std::size_t>(d.y + i) * dstStride + d.x;
        int j = 0;
#if defined(VORN_STRETCH_AVX2)
        if (!tinted && avx2)
            j = NearestOverOpaqueAvx2(out, srow, cols.data(), d.width);
#endif
#if defined(__SSE2__)
        if (!tinted && Plat::GetSimdLevel() >= Plat::SimdLevel::Sse2) {
            // Pairs of opaque destination pixels, where the weight is the
            // source alpha: r and g as (s w + d (256 - w)) >> 8 (at most
            // 65280 before the shift), blue as the two products shifted apart.
            const __m128i zero = _mm_setzero_si128();
            const __m128i k256 = _mm_set1_epi16(256);
            const __m128i blueLanes = _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
            const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
            for (; j + 2 <= d.width; j += 2) {
                const std::uint32_t d0 = out[j], d1 = out[j + 1];
                if (((d0 & d1) >> 24) != 255)
                    break;  // the rest of the row takes the general path
                const std::uint32_t p0 = srow[cols[static_cast<std::size_t>(j)]];
                const std::uint32_t p1 = srow[cols[static_cast<std::size_t>(j + 1)]];
                const __m128i sv = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(p1), static_cast<int>(p0)), zero);
                const __m128i dv = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(d1), static_cast<int>(d0)), zero);
                const __m128i wv = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sv, 0xFF), 0xFF);
                const __m128i sw = _mm_mullo_epi16(sv, wv);
                const __m128i dw = _mm_mullo_epi16(dv, _mm_sub_epi16(k256, wv));
                const __m128i joint = _mm_srli_epi16(_mm_add_epi16(sw, dw), 8);
                const __m128i split = _mm_add_epi16(_mm_srli_epi16(sw, 8), _mm_srli_epi16(dw, 8));
                const __m128i mixed = _mm_or_si128(_mm_and_si128(blueLanes, split), _mm_andnot_si128(blueLanes, joint));
                const __m128i packed = _mm_or_si128(_mm_packus_epi16(mixed, zero), alphaBits);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), packed);
            }
        }
#endif
        for (; j < d.width; ++j) {
            const std::uint32_t p = srow[cols[static_cast<std::size_t>(j)]];
            if (!tinted) {
                const std::uint32_t a = p >> 24;
                if (a == 0)
                    continue;
                const std::uint32_t dp = out[j];
                // Over an opaque pixel the over rule's alpha stays 255 and
                // its weight is the source alpha itself.
                out[j] = (dp >> 24) == 255 ? 0xFF000000u | Blend::MixBlit(dp, p, a) : Blend::OverBlit(dp, p, a);
                continue;
            }
            const std::uint32_t a = ca * (p >> 24) / 255;
            if (a == 0)
                continue;
            const std::uint32_t dp = out[j];
            const std::uint32_t da = dp >> 24;
            const std::uint32_t fa = da + (255 - da) * a / 255;
            const std::uint32_t w = a * 255 / fa;
            const std::uint32_t iw = 256 - w;
            const std::uint32_t r = (w * ((p >> 16) & 0xFF) * tr / 256 + iw * ((dp >> 16) & 0xFF)) / 256;
            const std::uint32_t g = (w * ((p >> 8) & 0xFF) * tg / 256 + iw * ((dp >> 8) & 0xFF)) / 256;
            const std::uint32_t b = (w * (p & 0xFF) * tb / 256 + iw * (dp & 0xFF)) / 256;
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
    // The differences are taken in double: a destination far off (its x at
    // INT_MIN, the clip at 0) spans more than an int holds.
    auto less = [](int a, int b) { return static_cast<double>(a) - static_cast<double>(b); };
    clippedSrc.x = srcRect.x + sx * less(clippedDest.x, destRect.x);
    clippedSrc.y = srcRect.y + sy * less(clippedDest.y, destRect.y);
    clippedSrc.width = srcRect.width + sx * less(clippedDest.width, destRect.width);
    clippedSrc.height = srcRect.height + sy * less(clippedDest.height, destRect.height);
    return clippedSrc.width > 0 && clippedSrc.height > 0;
}

bool ClipStretchRectsMirrored(const Rect& destRect, const Rect& clip, const Rect& srcRect, Rect& clippedDest,
                              DoubleRect& clippedSrc)
{
    if (!ClipStretchRects(destRect, clip, srcRect, clippedDest, clippedSrc))
        return false;
    // Cutting the right side of the destination cuts the left side of the source.
    const double sx = static_cast<double>(srcRect.width) / destRect.width;
    clippedSrc.x = srcRect.x + sx * (static_cast<double>(destRect.x) + destRect.width - clippedDest.x -
                                     clippedDest.width);
    return true;
}

void BlitStretchedSmooth(MemoryImage& dest, MemoryImage& source, const DoubleRect& srcArea)
{
    const Rect d(0, 0, dest.mWidth, dest.mHeight);
    if (d.width <= 0 || d.height <= 0)
        return;
    std::uint32_t* out = dest.GetPixels();
    bool drew;
    if (source.HasPalette() && source.GetColorIndices() != nullptr) {
        const PaletteSource ps{source.GetColorTable(), source.GetColorIndices(), source.mWidth};
        drew = FilteredStretch(ps, source.mWidth, source.mHeight, d, srcArea, out, d.width, true);
    } else {
        const DirectSource ds{source.GetPixels(), source.mWidth};
        drew = FilteredStretch(ds, source.mWidth, source.mHeight, d, srcArea, out, d.width, true);
    }
    if (drew)
        dest.PixelsChanged();
}

void MemoryImage::BlitStretched(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                const Color& color, DrawMode /*mode*/, bool fast)
{
    if (src == nullptr)
        return;
    src->mDrawnFrom = true;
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
    bool drew;
    if (source->HasPalette() && source->GetColorIndices() != nullptr) {
        const PaletteSource ps{source->GetColorTable(), source->GetColorIndices(), source->mWidth};
        drew = FilteredStretch(ps, source->mWidth, source->mHeight, d, s, dst, mWidth);
    } else {
        const DirectSource ds{source->GetPixels(), source->mWidth};
        drew = FilteredStretch(ds, source->mWidth, source->mHeight, d, s, dst, mWidth);
    }
    if (drew)
        PixelsChanged();
}

}  // namespace Vorn
