// GIF: the first image of the file, decoded by our own LZW decoder.
#include <array>
#include <cstring>

#include "resources/ImageReaders.h"

namespace Vorn::ImageLib {

namespace {

constexpr int kLzwTableSize = 4096;
// Larger minimum code sizes would put the clear code past the code table.
constexpr int kMaxMinCodeSize = 11;

// Buffered byte reading over the input.
class ByteReader {
public:
    explicit ByteReader(ImageInput& in) : mIn(in) {}

    // The next byte, or -1 at the end.
    int Get() {
        if (mPos == mLen) {
            if (mEnd)
                return -1;
            mLen = mIn.Read(mBuf, sizeof mBuf);
            mPos = 0;
            if (mLen == 0) {
                mEnd = true;
                return -1;
            }
        }
        return mBuf[mPos++];
    }

    bool Read(uint8_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            int c = Get();
            if (c < 0)
                return false;
            out[i] = static_cast<uint8_t>(c);
        }
        return true;
    }

    // Data sub-blocks until the empty one; false at the end of the input.
    bool SkipSubBlocks() {
        for (;;) {
            int count = Get();
            if (count < 0)
                return false;
            if (count == 0)
                return true;
            for (int i = 0; i < count; ++i)
                if (Get() < 0)
                    return false;
        }
    }

private:
    ImageInput& mIn;
    uint8_t mBuf[4096];
    size_t mPos = 0;
    size_t mLen = 0;
    bool mEnd = false;
};

// A colour table as opaque pixels.
struct ColourTable {
    std::array<uint32_t, 256> colours{};
    int size = 0;

    bool Read(ByteReader& r, int flags) {
        size = 1 << ((flags & 7) + 1);
        uint8_t rgb[256 * 3];
        if (!r.Read(rgb, static_cast<size_t>(size) * 3))
            return false;
        for (int i = 0; i < size; ++i)
            colours[i] = 0xFF000000u | (static_cast<uint32_t>(rgb[i * 3]) << 16) |
                         (static_cast<uint32_t>(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
        return true;
    }
};

// LZW codes, least significant bit first, across the image's data sub-blocks.
class CodeReader {
public:
    explicit CodeReader(ByteReader& r) : mReader(r) {}

    // The next code of `width` bits, or -1 when the data has run out.
    int Next(int width) {
        while (mBitCount < width) {
            if (mBlockLeft == 0) {
                if (mDone)
                    return -1;
                int count = mReader.Get();
                if (count <= 0) {
                    mDone = true;
                    return -1;
                }
                mBlockLeft = count;
            }
            int b = mReader.Get();
            if (b < 0) {
                mDone = true;
                return -1;
            }
            --mBlockLeft;
            mBits |= static_cast<uint32_t>(b) << mBitCount;
            mBitCount += 8;
        }
        int code = static_cast<int>(mBits & ((1u << width) - 1));
        mBits >>= width;
        mBitCount -= width;
        return code;
    }

private:
    ByteReader& mReader;
    uint32_t mBits = 0;
    int mBitCount = 0;
    int mBlockLeft = 0;
    bool mDone = false;
};

// Places pixels in display order, in four passes for interlaced images, and
// never past the last row.
class PixelWriter {
public:
    PixelWriter(uint32_t* bits, int width, int height, bool interlaced)
        : mBits(bits), mWidth(width), mHeight(height), mInterlaced(interlaced) {}

    bool Done() const { return mDone; }

    void Put(uint32_t colour) {
        if (mDone)
            return;
        mBits[static_cast<size_t>(mY) * mWidth + mX] = colour;
        if (++mX < mWidth)
            return;
        mX = 0;
        if (!mInterlaced) {
            if (++mY >= mHeight)
                mDone = true;
            return;
        }
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        mY += kStep[mPass];
        // A pass whose first row lies below the image is skipped.
        while (mY >= mHeight) {
            if (++mPass >= 4) {
                mDone = true;
                return;
            }
            mY = kStart[mPass];
        }
    }

private:
    uint32_t* mBits;
    int mWidth;
    int mHeight;
    bool mInterlaced;
    int mX = 0;
    int mY = 0;
    int mPass = 0;
    bool mDone = false;
};

struct LzwTables {
    uint16_t prefix[kLzwTableSize];
    uint8_t suffix[kLzwTableSize];
    uint8_t stack[kLzwTableSize + 1];
};

// Decodes until the end code, a bad code, a full table or the end of the
// data; pixels not reached keep their value (0).
void DecodeLzw(ByteReader& reader, int minCodeSize, const ColourTable& table, int transparent,
               PixelWriter& out) {
    auto tables = std::make_unique<LzwTables>();
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    for (int i = 0; i < clear && i < kLzwTableSize; ++i) {
        tables->prefix[i] = 0;
        tables->suffix[i] = static_cast<uint8_t>(i);
    }
    auto colourOf = [&](int index) -> uint32_t {
        if (index == transparent)
            return 0;
        if (table.size == 0)
            return 0xFF000000u;
        // Indices past the colour table take its last entry.
        return table.colours[index < table.size ? index : table.size - 1];
    };

    CodeReader codes(reader);
    int width = minCodeSize + 1;
    int next = clear + 2;
    int prev = -1;
    int first = 0;
    while (!out.Done()) {
        int code = codes.Next(width);
        if (code < 0 || code == end)
            return;
        if (code == clear) {
            width = minCodeSize + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (prev < 0) {
            // The first code after a clear must be a literal.
            if (code > clear)
                return;
            first = code;
            prev = code;
            out.Put(colourOf(code));
            continue;
        }
        if (code > next)
            return;
        int sp = 0;
        int cur = code;
        if (code == next) {
            tables->stack[sp++] = static_cast<uint8_t>(first);
            cur = prev;
        }
        while (cur > clear) {
            if (sp >= kLzwTableSize)
                return;
            tables->stack[sp++] = tables->suffix[cur];
            cur = tables->prefix[cur];
        }
        first = tables->suffix[cur];
        tables->stack[sp++] = static_cast<uint8_t>(first);

        while (sp > 0)
            out.Put(colourOf(tables->stack[--sp]));
        // With the table full and no clear code, decoding ends here.
        if (next >= kLzwTableSize)
            return;
        tables->prefix[next] = static_cast<uint16_t>(prev);
        tables->suffix[next] = static_cast<uint8_t>(first);
        ++next;
        if (next == (1 << width) && width < 12)
            ++width;
        prev = code;
    }
}

}  // namespace

std::unique_ptr<Image> DecodeGif(ImageInput& in) {
    ByteReader r(in);
    uint8_t header[13];
    if (!r.Read(header, sizeof header))
        return nullptr;
    if (std::memcmp(header, "GIF87", 5) != 0 && std::memcmp(header, "GIF89", 5) != 0)
        return nullptr;
    ColourTable globalTable;
    if ((header[10] & 0x80) && !globalTable.Read(r, header[10]))
        return nullptr;

    int transparent = -1;
    for (;;) {
        int block = r.Get();
        if (block < 0 || block == 0x3B)
            return nullptr;
        if (block == 0x2C)
            break;
        if (block != 0x21)
            continue;   // stray bytes between blocks are passed over
        int label = r.Get();
        if (label < 0)
            return nullptr;
        if (label == 0xF9) {
            int count = r.Get();
            if (count < 0)
                return nullptr;
            if (count > 0) {
                uint8_t data[255];
                if (!r.Read(data, static_cast<size_t>(count)))
                    return nullptr;
                // The latest control block decides for the image that follows.
                transparent = (count >= 4 && (data[0] & 1)) ? data[3] : -1;
                if (!r.SkipSubBlocks())
                    return nullptr;
            }
        } else if (!r.SkipSubBlocks()) {
            return nullptr;
        }
    }

    uint8_t desc[9];
    if (!r.Read(desc, sizeof desc))
        return nullptr;
    const int width = desc[4] | (desc[5] << 8);
    const int height = desc[6] | (desc[7] << 8);
    const int flags = desc[8];
    if (!ImageSizeAllowed(width, height))
        return nullptr;
    ColourTable localTable;
    if ((flags & 0x80) && !localTable.Read(r, flags))
        return nullptr;
    const ColourTable& table = (flags & 0x80) ? localTable : globalTable;
    const int minCodeSize = r.Get();
    if (minCodeSize < 0 || minCodeSize > kMaxMinCodeSize)
        return nullptr;

    auto image = std::make_unique<Image>();
    if (!image->Create(width, height))
        return nullptr;
    PixelWriter out(image->GetBits(), width, height, (flags & 0x40) != 0);
    DecodeLzw(r, minCodeSize, table, transparent, out);
    return image;
}

}  // namespace Vorn::ImageLib
