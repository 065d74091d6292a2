// Reading ".psi" files: the header field by field at its byte offsets, the
// tagged records (with hostile counts), and the writer's bytes.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "game/services/ParticleFile.h"

namespace {

using namespace Vorn;

// Little-endian bytes put together by hand, independent of the writer.
struct Bytes {
    // Bytes are appended in call order; Ptr hands the string's storage to Decode as unsigned
    // bytes, so the test bytes never pass through the writer.
    std::string data;
    Bytes& U8(uint8_t v)
    {
        data += static_cast<char>(v);
        return *this;
    }
    // Low byte first, e.g. 0x01020304 becomes 04 03 02 01.
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            U8(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Stores the float's bit pattern, so each value comes back bit for bit.
    Bytes& F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }
    const uint8_t* Ptr() const { return reinterpret_cast<const uint8_t*>(data.data()); }
};

// A distinct value for the float at each offset.
float At(int offset)
{
    // Offset 8 gives 1008.0f. Every value is a whole number well within float precision, so the
    // tests can compare with EXPECT_EQ.
    return 1000.0f + static_cast<float>(offset);
}

// A header whose every slot holds something different: the image slot a
// pointer-like pattern, the rate an int, the flag byte with non-zero padding.
Bytes DistinctHeader()
{
    Bytes b;
    // The first four bytes fill the image slot and the next four the emission rate.
    b.U32(0xDEADBEEF).U32(0x01020304);
    // Offsets 8 to 124 are 30 four-byte slots, so the header is 8 + 120 = 128 bytes.
    for (int offset = 8; offset < 128; offset += 4) {
        // Slot 28 holds the one-byte flag 0x7F, then three padding bytes of 0xEE that must not
        // leak into the flag.
        if (offset == 28)
            b.U8(0x7F).U8(0xEE).U8(0xEE).U8(0xEE);
        else
            b.F32(At(offset));
    }
    return b;
}

TEST(ParticleFileTest, EveryHeaderFieldComesFromItsOwnOffset)
{
    const Bytes b = DistinctHeader();
    // Checks that the header built by hand is exactly the size the reader expects before any field
    // is compared.
    ASSERT_EQ(b.data.size(), ParticleFile::HeaderSize);
    ParticleFile file;
    ASSERT_TRUE(file.Decode(b.Ptr(), b.data.size(), true));
    const ParticleHeader& h = file.header;
    // The image pattern in the file is never taken as a pointer.
    EXPECT_EQ(h.image, nullptr);
    EXPECT_EQ(h.emissionRate, 0x01020304);
    EXPECT_EQ(h.duration, At(8));
    EXPECT_EQ(h.lifeMin, At(12));
    EXPECT_EQ(h.lifeMax, At(16));
    EXPECT_EQ(h.direction, At(20));
    EXPECT_EQ(h.spread, At(24));
    // Only the first byte of slot 28 counts, so the 0xEE padding is ignored.
    EXPECT_EQ(h.relative, 0x7F);
    EXPECT_EQ(h.speedMin, At(32));
    EXPECT_EQ(h.speedMax, At(36));
    EXPECT_EQ(h.gravityMin, At(40));
    EXPECT_EQ(h.gravityMax, At(44));
    EXPECT_EQ(h.radialMin, At(48));
    EXPECT_EQ(h.radialMax, At(52));
    EXPECT_EQ(h.tangentialMin, At(56));
    EXPECT_EQ(h.tangentialMax, At(60));
    EXPECT_EQ(h.sizeStart, At(64));
    EXPECT_EQ(h.sizeEnd, At(68));
    EXPECT_EQ(h.sizeVariance, At(72));
    EXPECT_EQ(h.spinStart, At(76));
    EXPECT_EQ(h.spinEnd, At(80));
    EXPECT_EQ(h.spinVariance, At(84));
    EXPECT_EQ(h.startColor.red, At(88));
    EXPECT_EQ(h.startColor.green, At(92));
    EXPECT_EQ(h.startColor.blue, At(96));
    EXPECT_EQ(h.startColor.alpha, At(100));
    EXPECT_EQ(h.endColor.red, At(104));
    EXPECT_EQ(h.endColor.green, At(108));
    EXPECT_EQ(h.endColor.blue, At(112));
    EXPECT_EQ(h.endColor.alpha, At(116));
    EXPECT_EQ(h.colorVariance, At(120));
    EXPECT_EQ(h.alphaVariance, At(124));
    // With no records after the header, the additive flag stays 0.
    EXPECT_EQ(file.additive, 0);

    // Written back: the same bytes, except the image slot and the padding,
    // which are written as zeros.
    Bytes expected = b;
    // Clears the image slot, offsets 0 to 3.
    expected.data.replace(0, 4, std::string(4, '\0'));
    // Clears the three padding bytes after the flag, offsets 29 to 31.
    expected.data.replace(29, 3, std::string(3, '\0'));
    file.additive = 1;
    // After the header the writer appends tag 0 with the value 1, the same additive record the
    // reader accepts.
    EXPECT_EQ(file.Encode(), expected.data + std::string("\0\1", 2));
}

TEST(ParticleFileTest, AFileShorterThanItsHeaderGivesNothing)
{
    const Bytes b = DistinctHeader();
    // Each size is below the 128-byte header; 127 is one byte short.
    for (size_t size : {size_t{0}, size_t{4}, size_t{127}}) {
        ParticleFile file;
        // Set beforehand so the test can see a failed Decode reset it to 0 and leave a default
        // header.
        file.additive = 5;
        EXPECT_FALSE(file.Decode(b.Ptr(), size, true)) << size;
        EXPECT_EQ(file.header, ParticleHeader()) << size;
        EXPECT_EQ(file.additive, 0) << size;
    }
}

TEST(ParticleFileTest, RecordsAndTheirHostileCounts)
{
    struct Case {
        const char* name;
        Bytes records;
        int additive;
        size_t clipPoints;
        size_t pathPoints;
        bool hasPosition;
    };
    // Each case's bytes follow a whole header. Tag 0 is a one-byte additive flag, tag 1 a position
    // of two floats, tag 2 a length and that many unused bytes, and tags 3 and 4 a count and that
    // many point pairs for the clip polygon and the path. A bad length or count, or data cut
    // short, ends reading but keeps what was read before it.
    const std::vector<Case> cases = {
        {"unknown tags carry no data", Bytes().U8(9).U8(0xFF).U8(0).U8(1), 1, 0, 0, false},
        {"the last additive record wins", Bytes().U8(0).U8(1).U8(0).U8(0), 0, 0, 0, false},
        {"unused bytes are skipped", Bytes().U8(2).U32(3).U8(0).U8(0).U8(0).U8(0).U8(1), 1, 0, 0, false},
        {"negative unused length ends reading", Bytes().U8(2).U32(0xFFFFFFFF).U8(0).U8(1), 0, 0, 0, false},
        {"huge unused length ends reading", Bytes().U8(2).U32(0x7FFFFFFF).U8(0).U8(1), 0, 0, 0, false},
        {"unused length one past the end", Bytes().U8(2).U32(3).U8(0).U8(1), 0, 0, 0, false},
        {"clip polygon and path", Bytes().U8(3).U32(2).U32(1).U32(2).U32(3).U32(4).U8(4).U32(1).U32(5).U32(6).U8(0).U8(1),
         1, 2, 1, false},
        // 0x20000001 points of 8 bytes are 8 bytes in 32-bit arithmetic.
        {"point count that wraps in 32 bits", Bytes().U8(3).U32(0x20000001).U32(1).U32(2).U8(0).U8(1), 0, 0, 0, false},
        {"negative point count", Bytes().U8(4).U32(0xFFFFFFFB).U8(0).U8(1), 0, 0, 0, false},
        {"points cut short append nothing", Bytes().U8(3).U32(2).U32(1).U32(2).U32(3), 0, 0, 0, false},
        {"position", Bytes().U8(1).F32(3.5f).F32(-2.0f), 0, 0, 0, true},
        {"position cut short", Bytes().U8(1).F32(3.5f).U8(0), 0, 0, 0, false},
        {"additive flag cut short", Bytes().U8(0), 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        Bytes all = DistinctHeader();
        all.data += c.records.data;
        ParticleFile file;
        // Decode still succeeds when the records are malformed, because the header is whole.
        ASSERT_TRUE(file.Decode(all.Ptr(), all.data.size(), true)) << c.name;
        EXPECT_EQ(file.additive, c.additive) << c.name;
        EXPECT_EQ(file.clipPolygon.size(), c.clipPoints) << c.name;
        EXPECT_EQ(file.path.size(), c.pathPoints) << c.name;
        EXPECT_EQ(file.hasPosition, c.hasPosition) << c.name;
    }

    Bytes all = DistinctHeader();
    // Clip polygon of two points, then tag 5 with two values, then a position.
    all.U8(3).U32(2).U32(1).U32(2).U32(3).U32(4).U8(5).U32(7).U32(0xFFFFFFFE).U8(1).F32(3.5f).F32(-2.0f);
    ParticleFile file;
    ASSERT_TRUE(file.Decode(all.Ptr(), all.data.size(), true));
    EXPECT_EQ(file.clipPolygon, (std::vector<ParticlePoint>{{1, 2}, {3, 4}}));
    EXPECT_EQ(file.pathSettings[0], 7);
    // 0xFFFFFFFE is read as a signed -2.
    EXPECT_EQ(file.pathSettings[1], -2);
    EXPECT_EQ(file.x, 3.5f);
    EXPECT_EQ(file.y, -2.0f);

    // Without records only the header is taken.
    ParticleFile headerOnly;
    // With false the records after the header are not read, even though they are present.
    ASSERT_TRUE(headerOnly.Decode(all.Ptr(), all.data.size(), false));
    EXPECT_TRUE(headerOnly.clipPolygon.empty());
    EXPECT_FALSE(headerOnly.hasPosition);
}

}  // namespace
