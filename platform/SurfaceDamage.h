#pragma once
// What was written into a surface's pixels and when, for the questions the
// drawing layer asks to skip work: "what can differ since the last time this
// copy was made" and "what differs between the picture shown and the one
// flipped in". Writes are numbered by the driver's one write count.
#include "platform/DrawTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vorn::Plat {

class AreaGrid;

// Copies smaller than this are made again whole: keeping and looking up
// their records costs more than it saves.
inline constexpr uint64_t kMinRepeatPixels = 128 * 128;

// A copy made again compares before it writes only while less than this
// was written since (an eighth of a 1024x768 frame). Past it, comparing
// reads twice what it saves writing, and what was written there is mostly
// drawn over again (a backdrop under the frame's pictures), so the smaller
// record would spare later copies little.
inline constexpr uint64_t kMaxComparedRepeatPixels = 1024 * 768 / 8;

// The bytes [first, end) from the first to the last where two rows of n
// bytes differ; first == end when they are equal. Whole blocks are compared
// first: most of a row that changed at all did not.
struct ByteSpan {
    size_t first = 0;
    size_t end = 0;
};
ByteSpan DifferingBytes(const uint8_t* a, const uint8_t* b, size_t n);

// Rows of pixel spans gathered into rectangles a band of rows at a time
// (a band ends at every 16th row), for what a compare found. Rows may come
// in any order within a band.
class SpanBands {
public:
    explicit SpanBands(std::vector<DrawRect>& out) : mOut(out) {}
    ~SpanBands() { Close(); }
    void Add(int32_t y, int32_t left, int32_t right);
    void Close();

private:
    std::vector<DrawRect>& mOut;
    DrawRect mBand;
    bool mOpen = false;
};

// The writes into one pixel storage (it follows the memory through flips).
// Rectangles may overlap and may be larger than what was written; they never
// leave out a written pixel.
class WriteLog {
public:
    // The number of the latest write (0: none since the storage was made).
    uint64_t Last() const { return mEntries.empty() ? 0 : mEntries.back().number; }
    // A write of rect (inside the storage) numbered n, above every earlier number.
    void Add(uint64_t n, const DrawRect& rect);
    // Marks on grid, moved by (dx, dy), what was written after number since.
    void MarkSince(uint64_t since, AreaGrid& grid, int32_t dx = 0, int32_t dy = 0) const;
    // Appends what was written after number since.
    void AppendSince(uint64_t since, std::vector<DrawRect>& out) const;
    size_t Size() const { return mEntries.size(); }

private:
    struct Entry {
        uint64_t number;
        DrawRect rect;
    };
    size_t FirstAfter(uint64_t since) const;

    // Older writes are folded into their bounding rectangle past this many.
    static constexpr size_t kMaxEntries = 4096;
    std::vector<Entry> mEntries;   // ascending numbers
};

// A surface's area in tiles (16 rows high unless asked otherwise, at most 64
// across), on which rectangles are marked and read back as disjoint
// rectangles that cover every marked tile: what a partial copy or present
// goes over.
class AreaGrid {
public:
    static constexpr int32_t kTileHeight = 16;
    // The tiles in which copies work out what was written: the sprites
    // drawn over a background are a few dozen rows high, and every row a
    // tile adds above or below them is copied and compared again.
    static constexpr int32_t kCopyTileHeight = 2;
    void Reset(int32_t width, int32_t height, int32_t tileHeight = kTileHeight);
    void Mark(const DrawRect& rect);   // clipped to the area
    // Unmarks the tiles that lie wholly inside rect.
    void Clear(const DrawRect& rect);
    bool Any() const;
    // The marked tiles as rectangles inside the area, top to bottom; rows of
    // tiles marked alike are one rectangle.
    void Rects(std::vector<DrawRect>& out) const;

private:
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mTileWidth = 1;
    int32_t mTileHeight = kTileHeight;
    std::vector<uint64_t> mRows;   // a bit per tile column
};

// What decides a draw's pixels, folded into one number: the same number
// for two draws means the same pixels written over the same pixels.
inline constexpr uint64_t kUnknownDraw = 0;   // what the draw did is not known
inline constexpr uint64_t kDrawnInside = 1;   // the draws inside the write note themselves
uint64_t MixDrawKey(uint64_t key, uint64_t value);

// The draws into a surface that frames are copied from, by tile, between
// one frame's copy and the next. A tile whose draws began with one covering
// it (a backdrop) and then went as the draws of an earlier frame went, one
// for one and all of them known, holds the pixels it held then: where the
// frame was shown unchanged since, it need not be compared again.
class DrawRecord {
public:
    static constexpr int32_t kTileSize = 32;

    // A draw into rect (clipped to the surface), with its key; covers: every
    // pixel of rect is set by the draw alone (a plain copy).
    void Add(const DrawRect& rect, uint64_t key, bool covers);
    // Ends the frame drawn since the last End: repeated gets the tiles whose
    // draws repeat those of the frame that ended at write number `before`
    // (none when that frame is not one of the last two). Keeping the draws
    // starts at the first End; Stamp gives the frame its write number.
    void End(int32_t width, int32_t height, uint64_t before, std::vector<DrawRect>& repeated);
    void Stamp(uint64_t at);
    // The pixels changed behind the draws (the memory moved): nothing is known.
    void Forget();

private:
    struct Draw {
        DrawRect rect;
        uint64_t key;
        bool covers;
    };
    struct Frame {
        uint64_t at = 0;   // 0: not stamped
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint64_t> tiles;   // 0: not known
    };
    static constexpr size_t kMaxDraws = 1 << 14;
    bool mKeeping = false;
    bool mTooMany = false;
    std::vector<Draw> mDraws;
    Frame mFrames[2];   // the latest first
};

}  // namespace Vorn::Plat
