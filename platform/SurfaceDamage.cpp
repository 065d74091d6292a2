/*
 * Finds the byte span where two pixel rows differ, folds row spans into rectangles of 16-row
 * bands, logs numbered writes, marks rectangles on a tile grid, and keys draws per tile to spot
 * tiles that repeat an earlier frame. DifferingBytes picks a scan by GetSimdLevel, searching
 * forward for the first difference and then backward for the last. WriteLog::MarkSince feeds an
 * AreaGrid, whose Rects gives the marked area back as rectangles. DrawRecord takes draws through
 * Add and closes each frame with End; Stamp then numbers the frame End just stored, which a later
 * End finds by that number.
 */
#include "platform/SurfaceDamage.h"

#include "platform/SimdLevel.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace Vorn::Plat {

namespace {

// True when inner lies within outer, shared edges included.
bool Contains(const DrawRect& outer, const DrawRect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

namespace {

// The first byte in [0, n) where a and b differ (n when none), and one past
// the last in [first, n) (first when none): plain code, then vectors of 16
// and of 32 bytes.
size_t FirstPlain(const uint8_t* a, const uint8_t* b, size_t i, size_t n)
{
    // Whole 8-byte words first, loaded through memcpy so no alignment is needed; the word holding
    // a difference ends the loop and the byte loop finds the byte. Example: with n = 20 and a
    // difference at byte 11, the words stop at i = 8, bytes 8 to 10 match, and 11 is returned.
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            break;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Called only with a[first] != b[first], so the result is at least first + 1; words are taken
// backward from end and never reach below first.
size_t EndPlain(const uint8_t* a, const uint8_t* b, size_t first, size_t end)
{
    for (; end >= first + 8; end -= 8) {
        uint64_t x, y;
        std::memcpy(&x, a + end - 8, 8);
        std::memcpy(&y, b + end - 8, 8);
        if (x != y)
            break;
    }
    while (end > first && a[end - 1] == b[end - 1])
        --end;
    return end;
}

#if defined(__SSE2__)
// cmpeq sets 0xFF in each equal byte and movemask packs one bit per byte, so the lowest zero bit
// of same is the first difference: bytes 0 to 2 equal and byte 3 different give same = 0xFFF7 and
// ctz(~same) = 3.
size_t FirstSse2(const uint8_t* a, const uint8_t* b, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        if (same != 0xFFFFu)
            return i + size_t(__builtin_ctz(~same));
    }
    return FirstPlain(a, b, i, n);
}

size_t EndSse2(const uint8_t* a, const uint8_t* b, size_t first, size_t end)
{
    for (; end >= first + 16; end -= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + end - 16));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + end - 16));
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        // Shifting the 16-bit mask to the top of the word makes clz count the equal bytes at the
        // block's end: only byte 5 of the block at end - 16 differing leaves bit 21 highest, clz =
        // 10, and end - 10 is one past that byte.
        if (same != 0xFFFFu)
            return end - size_t(__builtin_clz(~same << 16));
    }
    return EndPlain(a, b, first, end);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) inline __m256i XorAt(const uint8_t* a, const uint8_t* b, size_t at)
{
    return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at)));
}

// Each XOR is zero only where the bytes match, so one testz on the OR of all four tells whether
// the 128 bytes are equal.
__attribute__((target("avx2"))) inline bool Equal128(const uint8_t* a, const uint8_t* b)
{
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(XorAt(a, b, 0), XorAt(a, b, 32)), _mm256_or_si256(XorAt(a, b, 64), XorAt(a, b, 96)));
    return _mm256_testz_si256(any, any) != 0;
}

__attribute__((target("avx2"))) size_t FirstAvx2(const uint8_t* a, const uint8_t* b, size_t n)
{
    size_t i = 0;
    // Four vectors a step while they are equal: one test for 128 bytes.
    for (; i + 128 <= n && Equal128(a + i, b + i); i += 128) {
    }
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const uint32_t same = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
        if (same != 0xFFFFFFFFu)
            return i + size_t(__builtin_ctz(~same));
    }
    return FirstPlain(a, b, i, n);
}

__attribute__((target("avx2"))) size_t EndAvx2(const uint8_t* a, const uint8_t* b, size_t first, size_t end)
{
    // The 32-bit mask fills the whole word here, so clz(~same) counts the equal bytes at the
    // block's end without the shift EndSse2 needs.
    for (; end >= first + 128 && Equal128(a + end - 128, b + end - 128); end -= 128) {
    }
    for (; end >= first + 32; end -= 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + end - 32));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + end - 32));
        const uint32_t same = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
        if (same != 0xFFFFFFFFu)
            return end - size_t(__builtin_clz(~same));
    }
    return EndPlain(a, b, first, end);
}
#endif

}  // namespace

// Avx512 takes the AVX2 path; levels without a compiled path use the plain scan. When all n bytes
// match, first == n and the result is the empty span {0, 0}.
ByteSpan DifferingBytes(const uint8_t* a, const uint8_t* b, size_t n)
{
    size_t first = 0, end = 0;
    switch (GetSimdLevel()) {
#if defined(__x86_64__) && defined(__GNUC__)
    case SimdLevel::Avx512:
    case SimdLevel::Avx2:
        first = FirstAvx2(a, b, n);
        end = first == n ? n : EndAvx2(a, b, first, n);
        break;
#endif
#if defined(__SSE2__)
    case SimdLevel::Sse2:
        first = FirstSse2(a, b, n);
        end = first == n ? n : EndSse2(a, b, first, n);
        break;
#endif
    default:
        first = FirstPlain(a, b, 0, n);
        end = first == n ? n : EndPlain(a, b, first, n);
        break;
    }
    return first == n ? ByteSpan{} : ByteSpan{first, end};
}

// Rows share a band while y / 16 stays the same: rows 3 and 12 share band 0, and row 17 closes it
// and opens band 1. The band is the bounding box of its spans, so it may cover pixels no span had.
void SpanBands::Add(int32_t y, int32_t left, int32_t right)
{
    constexpr int32_t kBandRows = 16;
    if (mOpen && y / kBandRows != mBand.top / kBandRows)
        Close();
    if (!mOpen)
        mBand = {left, y, right, y + 1};
    else
        mBand = {std::min(mBand.left, left), std::min(mBand.top, y), std::max(mBand.right, right),
                 std::max(mBand.bottom, y + 1)};
    mOpen = true;
}

// Pushes the open band once; a second call, such as the destructor's after an explicit one, adds
// nothing.
void SpanBands::Close()
{
    if (mOpen)
        mOut.push_back(mBand);
    mOpen = false;
}

// ------------------------------------------------------------------ WriteLog

void WriteLog::Add(uint64_t n, const DrawRect& rect)
{
    if (rect.IsEmpty())
        return;
    // The same area drawn again (a sprite over its own place, a whole-screen
    // copy): the earlier entries it holds say nothing the new one does not.
    // (An earlier, larger entry stays as it is: numbered anew it would make
    // a question about the time between see all of it.)
    while (!mEntries.empty() && Contains(rect, mEntries.back().rect))
        mEntries.pop_back();
    mEntries.push_back({n, rect});
    if (mEntries.size() > kMaxEntries) {
        // The older half becomes one rectangle holding it all: a question
        // about that time gets more than was written, never less.
        const size_t half = mEntries.size() / 2;
        // The folded entry keeps the number of the newest entry it takes in, so numbers stay
        // ascending. Example: at 4097 entries, half = 2048; entries 0 to 2046 join entry 2047,
        // those 2047 are erased, and 2050 remain.
        Entry folded = mEntries[half - 1];
        for (size_t i = 0; i + 1 < half; ++i)
            folded.rect = UnionRects(folded.rect, mEntries[i].rect);
        mEntries.erase(mEntries.begin(), mEntries.begin() + static_cast<std::ptrdiff_t>(half - 1));
        mEntries.front() = folded;
    }
}

// The index of the first entry numbered above since, or the size when there is none: numbers 3, 5,
// 9 and since 5 give 2.
size_t WriteLog::FirstAfter(uint64_t since) const
{
    auto it = std::upper_bound(mEntries.begin(), mEntries.end(), since,
                               [](uint64_t n, const Entry& e) { return n < e.number; });
    return static_cast<size_t>(it - mEntries.begin());
}

void WriteLog::MarkSince(uint64_t since, AreaGrid& grid, int32_t dx, int32_t dy) const
{
    for (size_t i = FirstAfter(since); i < mEntries.size(); ++i) {
        const DrawRect& r = mEntries[i].rect;
        grid.Mark({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
    }
}

void WriteLog::AppendSince(uint64_t since, std::vector<DrawRect>& out) const
{
    for (size_t i = FirstAfter(since); i < mEntries.size(); ++i)
        out.push_back(mEntries[i].rect);
}

// ------------------------------------------------------------------ AreaGrid

void AreaGrid::Reset(int32_t width, int32_t height, int32_t tileHeight)
{
    mWidth = std::max(width, 0);
    mHeight = std::max(height, 0);
    // Tiles at least 16 wide and at least width / 64 rounded up, so every column fits one bit of a
    // row: width 1920 gives tiles 30 wide and 64 columns, width 800 gives 16 wide and 50 columns.
    mTileWidth = std::max<int32_t>(16, (mWidth + 63) / 64);
    mTileHeight = std::max(tileHeight, 1);
    mRows.assign(static_cast<size_t>((mHeight + mTileHeight - 1) / mTileHeight), 0);
}

void AreaGrid::Mark(const DrawRect& rect)
{
    const DrawRect r = IntersectRects(rect, DrawRect{0, 0, mWidth, mHeight});
    if (r.IsEmpty())
        return;
    // Every column the rectangle touches, right being exclusive; the mask is c1 - c0 + 1 ones
    // moved up to c0, with 64 columns set apart because shifting by 64 is undefined. Example: c0 =
    // 2, c1 = 4 gives 0b11100.
    const int32_t c0 = r.left / mTileWidth, c1 = (r.right - 1) / mTileWidth;
    const uint64_t columns = (c1 - c0 == 63 ? ~uint64_t{0} : ((uint64_t{1} << (c1 - c0 + 1)) - 1)) << c0;
    for (int32_t row = r.top / mTileHeight; row <= (r.bottom - 1) / mTileHeight; ++row)
        mRows[static_cast<size_t>(row)] |= columns;
}

void AreaGrid::Clear(const DrawRect& rect)
{
    const DrawRect r = IntersectRects(rect, DrawRect{0, 0, mWidth, mHeight});
    if (r.IsEmpty())
        return;
    // Tiles wholly inside: the last tile of a row or column may end at the
    // area's edge.
    auto firstInside = [](int32_t from, int32_t size) { return (from + size - 1) / size; };
    auto endInside = [](int32_t to, int32_t size, int32_t whole) { return to == whole ? (whole + size - 1) / size : to / size; };
    const int32_t c0 = firstInside(r.left, mTileWidth), c1 = endInside(r.right, mTileWidth, mWidth);
    const int32_t r0 = firstInside(r.top, mTileHeight), r1 = endInside(r.bottom, mTileHeight, mHeight);
    if (c0 >= c1 || r0 >= r1)
        return;
    const uint64_t columns = (c1 - c0 == 64 ? ~uint64_t{0} : ((uint64_t{1} << (c1 - c0)) - 1)) << c0;
    for (int32_t row = r0; row < r1; ++row)
        mRows[static_cast<size_t>(row)] &= ~columns;
}

bool AreaGrid::Any() const
{
    return std::any_of(mRows.begin(), mRows.end(), [](uint64_t m) { return m != 0; });
}

void AreaGrid::Rects(std::vector<DrawRect>& out) const
{
    const size_t rows = mRows.size();
    // Consecutive rows with equal masks become one band, and each run of set bits in the mask one
    // rectangle; unmarked rows group too but give nothing.
    for (size_t i = 0; i < rows;) {
        const uint64_t m = mRows[i];
        size_t end = i + 1;
        while (end < rows && mRows[end] == m)
            ++end;
        const int32_t top = static_cast<int32_t>(i) * mTileHeight;
        const int32_t bottom = std::min(mHeight, static_cast<int32_t>(end) * mTileHeight);
        for (uint64_t rest = m; rest != 0;) {
            const int c0 = __builtin_ctzll(rest);
            const uint64_t fromC0 = rest >> c0;
            // fromC0 is all ones only when every bit from bit 0 is set, set apart because ctz of
            // zero is undefined. Example: mask 0b01100110 with tiles 16 wide gives [16, 48), then
            // [80, 112).
            const int run = fromC0 == ~uint64_t{0} ? 64 - c0 : __builtin_ctzll(~fromC0);
            out.push_back({c0 * mTileWidth, top, std::min(mWidth, (c0 + run) * mTileWidth), bottom});
            rest = c0 + run >= 64 ? 0 : rest & (~uint64_t{0} << (c0 + run));
        }
        i = end;
    }
}

// ------------------------------------------------------------------ DrawRecord

uint64_t MixDrawKey(uint64_t key, uint64_t value)
{
    // Adds shifted copies of key to value, then two xor-shift-multiply rounds spread every input
    // bit over the result; the expression is not symmetric, so draws folded in another order
    // generally give another number.
    uint64_t z = key ^ (value + 0x9E3779B97F4A7C15ull + (key << 6) + (key >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {

uint64_t RectKey(const DrawRect& r)
{
    // All four edges enter the key, so the same draw at another place or size gets another number;
    // negative coordinates keep their bits through uint32_t.
    return (uint64_t(uint32_t(r.left)) << 32 | uint32_t(r.top)) ^
           MixDrawKey(uint64_t(uint32_t(r.right)) << 32 | uint32_t(r.bottom), 0);
}

}  // namespace

void DrawRecord::Add(const DrawRect& rect, uint64_t key, bool covers)
{
    // Nothing is kept before the first End, after the limit was passed, for kDrawnInside keys or
    // for empty rectangles; rectangles stay unclipped until End.
    if (!mKeeping || mTooMany || key == kDrawnInside || rect.IsEmpty())
        return;
    // At kMaxDraws the frame's draws are dropped and End stores it with no tiles, so nothing
    // matches it.
    if (mDraws.size() >= kMaxDraws) {
        mTooMany = true;
        mDraws.clear();
        return;
    }
    mDraws.push_back({rect, key, covers});
}

void DrawRecord::End(int32_t width, int32_t height, uint64_t before, std::vector<DrawRect>& repeated)
{
    // 32-pixel tiles, rounded up: 1024 x 768 gives 32 across and 24 down.
    const int32_t across = (width + kTileSize - 1) / kTileSize, down = (height + kTileSize - 1) / kTileSize;
    Frame frame{0, width, height, {}};
    if (mKeeping && !mTooMany && across > 0 && down > 0) {
        // Per tile: 0 no covering draw yet, 1 known since one, 2 an unknown
        // draw after it.
        enum : uint8_t { kNone, kKnown, kLost };
        std::vector<uint8_t> state(size_t(across) * size_t(down), kNone);
        frame.tiles.assign(state.size(), 0);
        const DrawRect whole{0, 0, width, height};
        for (const Draw& d : mDraws) {
            const DrawRect r = IntersectRects(d.rect, whole);
            if (r.IsEmpty())
                continue;
            const uint64_t drawn = MixDrawKey(d.key, RectKey(d.rect));
            const bool covering = d.covers && d.key != kUnknownDraw;
            for (int32_t ty = r.top / kTileSize; ty <= (r.bottom - 1) / kTileSize; ++ty) {
                // The draw spans the tile's rows when it reaches from the tile's top to its
                // bottom, that bottom clipped to height for a partial last row.
                const bool rowsCovered = r.top <= ty * kTileSize && r.bottom >= std::min(height, (ty + 1) * kTileSize);
                for (int32_t tx = r.left / kTileSize; tx <= (r.right - 1) / kTileSize; ++tx) {
                    const size_t t = size_t(ty) * size_t(across) + size_t(tx);
                    // A known draw covering the whole tile restarts its chain at this draw's
                    // number, making earlier draws there irrelevant; otherwise a known tile folds
                    // the draw in, or is lost for the frame on an unknown draw, and tiles not yet
                    // covered ignore it.
                    if (covering && rowsCovered && r.left <= tx * kTileSize &&
                        r.right >= std::min(width, (tx + 1) * kTileSize)) {
                        state[t] = kKnown;
                        frame.tiles[t] = drawn;
                    } else if (state[t] == kKnown) {
                        if (d.key == kUnknownDraw)
                            state[t] = kLost;
                        else
                            frame.tiles[t] = MixDrawKey(frame.tiles[t], drawn);
                    }
                }
            }
        }
        // The low bit keeps every known tile nonzero, since 0 means not known, even when the mixed
        // number is 0.
        for (size_t t = 0; t < state.size(); ++t)
            frame.tiles[t] = state[t] == kKnown ? frame.tiles[t] | 1 : 0;
        // Only a kept frame stamped with before and of the same size is compared; unstamped frames
        // have at 0 and never match.
        for (const Frame& earlier : mFrames) {
            if (earlier.at == 0 || earlier.at != before || earlier.tiles.size() != frame.tiles.size() ||
                earlier.width != width || earlier.height != height)
                continue;
            for (int32_t ty = 0; ty < down; ++ty)
                for (int32_t tx = 0; tx < across; ++tx) {
                    const size_t t = size_t(ty) * size_t(across) + size_t(tx);
                    if (frame.tiles[t] == 0 || frame.tiles[t] != earlier.tiles[t])
                        continue;
                    const DrawRect tile{tx * kTileSize, ty * kTileSize, std::min(width, (tx + 1) * kTileSize),
                                        std::min(height, (ty + 1) * kTileSize)};
                    // Tiles side by side in a row as one rectangle.
                    if (!repeated.empty() && repeated.back().top == tile.top && repeated.back().right == tile.left)
                        repeated.back().right = tile.right;
                    else
                        repeated.push_back(tile);
                }
            break;
        }
    }
    // The older kept frame is dropped; the new one goes first with at 0 until Stamp.
    mFrames[1] = std::move(mFrames[0]);
    mFrames[0] = std::move(frame);
    mDraws.clear();
    mTooMany = false;
    mKeeping = true;
}

// A later End finds this frame through before only once it is stamped.
void DrawRecord::Stamp(uint64_t at) { mFrames[0].at = at; }

void DrawRecord::Forget()
{
    // No End finds a repeat until a frame ended after this is stamped; mKeeping and mTooMany stay
    // as they were.
    mDraws.clear();
    mFrames[0] = Frame{};
    mFrames[1] = Frame{};
}

}  // namespace Vorn::Plat
