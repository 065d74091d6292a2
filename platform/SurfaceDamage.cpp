#include "platform/SurfaceDamage.h"

#include <algorithm>

namespace Vorn::Plat {

namespace {

bool Contains(const DrawRect& outer, const DrawRect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

// ------------------------------------------------------------------ WriteLog

void WriteLog::Add(uint64_t n, const DrawRect& rect)
{
    if (rect.IsEmpty())
        return;
    // The same area drawn again (a sprite over its own place, a whole-screen
    // copy): the earlier entries it holds say nothing the new one does not.
    while (!mEntries.empty() && Contains(rect, mEntries.back().rect))
        mEntries.pop_back();
    if (!mEntries.empty() && Contains(mEntries.back().rect, rect)) {
        mEntries.back().number = n;
        return;
    }
    mEntries.push_back({n, rect});
    if (mEntries.size() > kMaxEntries) {
        // The older half becomes one rectangle holding it all: a question
        // about that time gets more than was written, never less.
        const size_t half = mEntries.size() / 2;
        Entry folded = mEntries[half - 1];
        for (size_t i = 0; i + 1 < half; ++i)
            folded.rect = UnionRects(folded.rect, mEntries[i].rect);
        mEntries.erase(mEntries.begin(), mEntries.begin() + static_cast<std::ptrdiff_t>(half - 1));
        mEntries.front() = folded;
    }
}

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

void AreaGrid::Reset(int32_t width, int32_t height)
{
    mWidth = std::max(width, 0);
    mHeight = std::max(height, 0);
    mTileWidth = std::max<int32_t>(16, (mWidth + 63) / 64);
    mRows.assign(static_cast<size_t>((mHeight + kTileHeight - 1) / kTileHeight), 0);
}

void AreaGrid::Mark(const DrawRect& rect)
{
    const DrawRect r = IntersectRects(rect, DrawRect{0, 0, mWidth, mHeight});
    if (r.IsEmpty())
        return;
    const int32_t c0 = r.left / mTileWidth, c1 = (r.right - 1) / mTileWidth;
    const uint64_t columns = (c1 - c0 == 63 ? ~uint64_t{0} : ((uint64_t{1} << (c1 - c0 + 1)) - 1)) << c0;
    for (int32_t row = r.top / kTileHeight; row <= (r.bottom - 1) / kTileHeight; ++row)
        mRows[static_cast<size_t>(row)] |= columns;
}

bool AreaGrid::Any() const
{
    return std::any_of(mRows.begin(), mRows.end(), [](uint64_t m) { return m != 0; });
}

void AreaGrid::Rects(std::vector<DrawRect>& out) const
{
    const size_t rows = mRows.size();
    for (size_t i = 0; i < rows;) {
        const uint64_t m = mRows[i];
        size_t end = i + 1;
        while (end < rows && mRows[end] == m)
            ++end;
        const int32_t top = static_cast<int32_t>(i) * kTileHeight;
        const int32_t bottom = std::min(mHeight, static_cast<int32_t>(end) * kTileHeight);
        for (uint64_t rest = m; rest != 0;) {
            const int c0 = __builtin_ctzll(rest);
            const uint64_t fromC0 = rest >> c0;
            const int run = fromC0 == ~uint64_t{0} ? 64 - c0 : __builtin_ctzll(~fromC0);
            out.push_back({c0 * mTileWidth, top, std::min(mWidth, (c0 + run) * mTileWidth), bottom});
            rest = c0 + run >= 64 ? 0 : rest & (~uint64_t{0} << (c0 + run));
        }
        i = end;
    }
}

}  // namespace Vorn::Plat
