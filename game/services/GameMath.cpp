#include "game/services/GameMath.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "graphics/MemoryImage.h"

namespace Vorn {

float Clamp(float value, float low, float high)
{
    if (value > high)
        return high;
    if (value < low)
        return low;
    return value;
}

float StepToward(float current, float target, float step)
{
    if (std::fabs(current - target) < step)
        return target;
    return current > target ? current - step : current + step;
}

float PopScale(float t, float duration)
{
    if (!(duration > 0))
        return 1.0f;
    const float k = 0.8f * duration;
    if (t < k)
        return 1.1f * t / k;
    // 0.100000024 is 1.1f - 1.0f, so the curve lands on exactly 1.0 at the end.
    return 1.1f - (t - k) * 0.100000024f / (duration - k);
}

FloatPoint Normalize2D(FloatPoint v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length == 0)
        return v;
    return FloatPoint(v.x / length, v.y / length);
}

void FillImage(MemoryImage* image, std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    std::uint32_t* pixels = image->GetPixels();
    const std::uint32_t word = (std::uint32_t{alpha} << 24) | (std::uint32_t{red} << 16) |
                               (std::uint32_t{green} << 8) | blue;
    std::fill_n(pixels, static_cast<std::size_t>(image->mWidth) * image->mHeight, word);
    image->PixelsChanged();
}

void SetImageAlpha(MemoryImage* image, std::uint8_t alpha, bool keepFaint)
{
    if (keepFaint && alpha < 10)
        return;
    std::uint32_t* pixels = image->GetPixels();
    const std::size_t count = static_cast<std::size_t>(image->mWidth) * image->mHeight;
    const std::uint32_t newAlpha = std::uint32_t{alpha} << 24;
    for (std::size_t i = 0; i < count; ++i) {
        if (keepFaint && (pixels[i] >> 24) <= 10)
            continue;
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | newAlpha;
    }
    image->PixelsChanged();
}

bool GetImagePixel(MemoryImage* image, int x, int y, std::uint32_t& pixel)
{
    if (x < 0 || y < 0 || x >= image->mWidth || y >= image->mHeight)
        return false;
    pixel = image->GetPixels()[static_cast<std::size_t>(y) * image->mWidth + x];
    return (pixel >> 24) != 0;
}

void SetImagePixel(MemoryImage* image, int x, int y, std::uint32_t pixel, bool notify)
{
    if (x < 0 || y < 0 || x >= image->mWidth || y >= image->mHeight)
        return;
    image->GetPixels()[static_cast<std::size_t>(y) * image->mWidth + x] = pixel;
    if (notify)
        image->PixelsChanged();
}

namespace {

// Per-column (or prefix) counts and channel sums of non-transparent pixels,
// one array per channel so the column updates vectorise.
template <typename Sum>
struct ChannelArrays {
    std::vector<Sum> count, a, r, g, b;

    explicit ChannelArrays(std::size_t size) : count(size), a(size), r(size), g(size), b(size) {}
};

// Adds or removes one source row in the column sums; transparent pixels are
// masked out instead of branched over. Removal wraps, and the sums come out
// right all the same.
template <typename Sum, bool Add>
void ChangeColumns(ChannelArrays<Sum>& columns, const std::uint32_t* __restrict row, int width)
{
    Sum* __restrict count = columns.count.data();
    Sum* __restrict a = columns.a.data();
    Sum* __restrict r = columns.r.data();
    Sum* __restrict g = columns.g.data();
    Sum* __restrict b = columns.b.data();
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = row[x];
        const std::uint32_t keep = (p >> 24) != 0 ? 0xFFFFFFFFu : 0u;
        const std::uint32_t q = p & keep;
        if constexpr (Add) {
            count[x] += keep & 1;
            a[x] += q >> 24;
            r[x] += (q >> 16) & 0xFF;
            g[x] += (q >> 8) & 0xFF;
            b[x] += q & 0xFF;
        } else {
            count[x] -= keep & 1;
            a[x] -= q >> 24;
            r[x] -= (q >> 16) & 0xFF;
            g[x] -= (q >> 8) & 0xFF;
            b[x] -= q & 0xFF;
        }
    }
}

// Exact quotients for the small counts of ordinary radii: for a dividend
// below 2^24 and a divisor n up to 2^16, (x * ceil(2^40 / n)) >> 40 is
// exactly x / n rounded down (the rounding error of the factor stays below
// 2^-40 * x * n < 1 / n). Channel sums never exceed 255 n < 2^24.
constexpr std::size_t kMaxTableCount = 65536;

template <typename Sum>
void BlurRows(std::uint32_t* targetPixels, int tw, int th, const std::uint32_t* sourcePixels, int sw, int sh,
              int radius)
{
    ChannelArrays<Sum> columns(static_cast<std::size_t>(sw));
    ChannelArrays<Sum> prefix(static_cast<std::size_t>(sw) + 1);
    const long long side = std::min<long long>(2LL * radius + 1, std::max(sw, sh));
    const long long maxCount = std::min<long long>(side * side, static_cast<long long>(sw) * sh);
    std::vector<std::uint64_t> factors(maxCount <= static_cast<long long>(kMaxTableCount)
                                           ? static_cast<std::size_t>(maxCount) + 1
                                           : 0);
    for (std::size_t n = 1; n < factors.size(); ++n)
        factors[n] = ((std::uint64_t{1} << 40) + n - 1) / n;

    auto rowAt = [&](long long y) { return sourcePixels + static_cast<std::size_t>(y) * sw; };
    // Rows 0 to radius - 1 are in the window of target row -1.
    for (int y = 0; y < std::min(radius, sh); ++y)
        ChangeColumns<Sum, true>(columns, rowAt(y), sw);
    const int xEnd = static_cast<int>(std::min<long long>(tw - 1, static_cast<long long>(sw) + radius));
    for (int y = 0; y < th - 1; ++y) {
        const long long enter = static_cast<long long>(y) + radius;
        const long long leave = static_cast<long long>(y) - radius - 1;
        if (enter < sh)
            ChangeColumns<Sum, true>(columns, rowAt(enter), sw);
        if (leave >= 0 && leave < sh)
            ChangeColumns<Sum, false>(columns, rowAt(leave), sw);
        if (y - static_cast<long long>(radius) >= sh)
            break;  // the window has left the source: nothing more changes
        for (int x = 0; x < sw; ++x) {
            prefix.count[x + 1] = prefix.count[x] + columns.count[x];
            prefix.a[x + 1] = prefix.a[x] + columns.a[x];
            prefix.r[x + 1] = prefix.r[x] + columns.r[x];
            prefix.g[x + 1] = prefix.g[x] + columns.g[x];
            prefix.b[x + 1] = prefix.b[x] + columns.b[x];
        }
        std::uint32_t* out = targetPixels + static_cast<std::size_t>(y) * tw;
        const Sum* __restrict pc = prefix.count.data();
        const Sum* __restrict pa = prefix.a.data();
        const Sum* __restrict pr = prefix.r.data();
        const Sum* __restrict pg = prefix.g.data();
        const Sum* __restrict pb = prefix.b.data();
        for (int x = 0; x < xEnd; ++x) {
            const int lo = static_cast<int>(std::max(0LL, static_cast<long long>(x) - radius));
            const int hi = static_cast<int>(std::min<long long>(sw - 1, static_cast<long long>(x) + radius)) + 1;
            const Sum n = pc[hi] - pc[lo];
            if (n == 0)
                continue;
            const Sum sa = pa[hi] - pa[lo];
            const Sum sr = pr[hi] - pr[lo];
            const Sum sg = pg[hi] - pg[lo];
            const Sum sb = pb[hi] - pb[lo];
            std::uint32_t a, r, g, b;
            if (n < factors.size()) {
                const std::uint64_t f = factors[n];
                a = static_cast<std::uint32_t>((sa * f) >> 40);
                r = static_cast<std::uint32_t>((sr * f) >> 40);
                g = static_cast<std::uint32_t>((sg * f) >> 40);
                b = static_cast<std::uint32_t>((sb * f) >> 40);
            } else {
                a = static_cast<std::uint32_t>(sa / n);
                r = static_cast<std::uint32_t>(sr / n);
                g = static_cast<std::uint32_t>(sg / n);
                b = static_cast<std::uint32_t>(sb / n);
            }
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

// The same for radii up to 7, with the four channels of a sum packed into
// 16-bit lanes of one word: a window then holds at most 15 x 15 x 255 =
// 57375 per channel, so no lane ever carries into the next, and one add
// moves all four channels.
constexpr int kMaxPackedRadius = 7;

inline std::uint64_t Spread(std::uint32_t p)
{
    return (p & 0xFFu) | (std::uint64_t{p & 0xFF00u} << 8) | (std::uint64_t{p & 0xFF0000u} << 16) |
           (std::uint64_t{p & 0xFF000000u} << 24);
}

void BlurRowsPacked(std::uint32_t* targetPixels, int tw, int th, const std::uint32_t* sourcePixels, int sw, int sh,
                    int radius)
{
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(sw));
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(sw));
    const int side = 2 * radius + 1;
    std::vector<std::uint64_t> factors(static_cast<std::size_t>(side * side) + 1);
    for (std::size_t n = 1; n < factors.size(); ++n)
        factors[n] = ((std::uint64_t{1} << 40) + n - 1) / n;

    auto change = [&](int y, auto add) {
        const std::uint32_t* __restrict row = sourcePixels + static_cast<std::size_t>(y) * sw;
        std::uint64_t* __restrict s = sums.data();
        std::uint32_t* __restrict c = counts.data();
        for (int x = 0; x < sw; ++x) {
            const std::uint32_t keep = (row[x] >> 24) != 0 ? 0xFFFFFFFFu : 0u;
            const std::uint64_t v = Spread(row[x] & keep);
            if constexpr (decltype(add)::value) {
                s[x] += v;
                c[x] += keep & 1;
            } else {
                s[x] -= v;
                c[x] -= keep & 1;
            }
        }
    };
    for (int y = 0; y < std::min(radius, sh); ++y)
        change(y, std::true_type());
    const int xEnd = std::min(tw - 1, sw + radius);
    for (int y = 0; y < th - 1; ++y) {
        if (y + radius < sh)
            change(y + radius, std::true_type());
        if (y - radius - 1 >= 0 && y - radius - 1 < sh)
            change(y - radius - 1, std::false_type());
        if (y - radius >= sh)
            break;
        std::uint64_t window = 0;
        std::uint32_t count = 0;
        for (int x = 0; x < std::min(radius, sw); ++x) {
            window += sums[x];
            count += counts[x];
        }
        std::uint32_t* out = targetPixels + static_cast<std::size_t>(y) * tw;
        auto emit = [&](int x) {
            if (count == 0)
                return;
            const std::uint64_t f = factors[count];
            const auto a = static_cast<std::uint32_t>(((window >> 48) * f) >> 40);
            const auto r = static_cast<std::uint32_t>((((window >> 32) & 0xFFFF) * f) >> 40);
            const auto g = static_cast<std::uint32_t>((((window >> 16) & 0xFFFF) * f) >> 40);
            const auto b = static_cast<std::uint32_t>(((window & 0xFFFF) * f) >> 40);
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        };
        // Column x + radius enters the window at x and column x - radius - 1
        // leaves it; the edges of the row lack one or the other. The leaving
        // column goes first, so the window never holds more than its size.
        int x = 0;
        for (; x < xEnd && (x - radius - 1 < 0 || x + radius >= sw); ++x) {
            if (x - radius - 1 >= 0) {
                window -= sums[x - radius - 1];
                count -= counts[x - radius - 1];
            }
            if (x + radius < sw) {
                window += sums[x + radius];
                count += counts[x + radius];
            }
            emit(x);
        }
        for (; x < xEnd && x + radius < sw; ++x) {
            window = window - sums[x - radius - 1] + sums[x + radius];
            count = count - counts[x - radius - 1] + counts[x + radius];
            emit(x);
        }
        for (; x < xEnd; ++x) {
            window -= sums[x - radius - 1];
            count -= counts[x - radius - 1];
            emit(x);
        }
    }
}

}  // namespace

// Sliding sums instead of visiting the whole square for every pixel: the
// column sums follow the window down the rows, and prefix sums over them give
// any row span in one subtraction. The sums are exact, so the averages are
// those of the plain square walk.
void BlurImage(MemoryImage* target, MemoryImage* source, int radius)
{
    const int sw = source->mWidth;
    const int sh = source->mHeight;
    const int tw = target->mWidth;
    const int th = target->mHeight;
    const std::uint32_t* sourcePixels = source->GetPixels();
    std::vector<std::uint32_t> sourceCopy;
    if (target == source) {
        sourceCopy.assign(sourcePixels, sourcePixels + static_cast<std::size_t>(sw) * sh);
        sourcePixels = sourceCopy.data();
    }
    std::uint32_t* targetPixels = target->GetPixels();
    if (radius >= 0 && tw > 1 && th > 1 && sw > 0 && sh > 0) {
        if (radius <= kMaxPackedRadius)
            BlurRowsPacked(targetPixels, tw, th, sourcePixels, sw, sh, radius);
        else
            BlurRows<std::uint64_t>(targetPixels, tw, th, sourcePixels, sw, sh, radius);
    }
    target->PixelsChanged();
}

void AddImageSaturated(MemoryImage* destination, MemoryImage* added, int x, int y)
{
    const int dw = destination->mWidth;
    const int dh = destination->mHeight;
    const int aw = added->mWidth;
    const int ah = added->mHeight;
    std::uint32_t* dst = destination->GetPixels();
    const std::uint32_t* src = added->GetPixels();
    const int x0 = std::max(0, -x);
    const int y0 = std::max(0, -y);
    const int x1 = static_cast<int>(std::min<long long>(aw, static_cast<long long>(dw) - x));
    const int y1 = static_cast<int>(std::min<long long>(ah, static_cast<long long>(dh) - y));
    for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
            const std::uint32_t s = src[static_cast<std::size_t>(sy) * aw + sx];
            std::uint32_t& d = dst[static_cast<std::size_t>(sy + y) * dw + (sx + x)];
            if ((s >> 24) < 125 || (d >> 24) < 125)
                continue;
            const std::uint32_t r = std::min(((d >> 16) & 0xFF) + ((s >> 16) & 0xFF), 255u);
            const std::uint32_t g = std::min(((d >> 8) & 0xFF) + ((s >> 8) & 0xFF), 255u);
            const std::uint32_t b = std::min((d & 0xFF) + (s & 0xFF), 255u);
            d = (d & 0xFF000000u) | (r << 16) | (g << 8) | b;
        }
    }
    destination->PixelsChanged();
}

}  // namespace Vorn
