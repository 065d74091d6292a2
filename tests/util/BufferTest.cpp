/*
 * Checks the bit stream Buffer: values are packed least significant bit first from bit 0 of each
 * byte, with no alignment between values, and read back through a separate read position. Tests
 * write with the Write calls, compare raw bytes through Bytes, then read back. They also cover
 * reads past the end, cut and refused strings, SetData and Clear.
 */
#include "util/Buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vorn::Buffer;

namespace {

// An empty buffer has no data pointer, so this yields an empty vector.
std::vector<uint8_t> Bytes(const Buffer& b) {
    const uint8_t* p = b.DataPointer();
    return p ? std::vector<uint8_t>(p, p + b.ByteLength()) : std::vector<uint8_t>();
}

}  // namespace

TEST(Buffer, NewBufferIsEmpty) {
    Buffer b;
    EXPECT_EQ(b.DataPointer(), nullptr);
    EXPECT_EQ(b.ByteLength(), 0);
    EXPECT_TRUE(b.AtEnd());
    EXPECT_EQ(b.ReadByte(), 0);
    EXPECT_EQ(b.ReadBits(5), 0);
}

TEST(Buffer, BitLayouts) {
    struct Case {
        const char* name;
        void (*write)(Buffer&);
        std::vector<uint8_t> bytes;
        int bitSize;
    };
    // First case traced: 5 in 3 bits is 101, then 0xFF starts at bit 3, giving 11111101 = 0xFD and
    // five more 1 bits = 0x07, 11 bits in all; the straddling short likewise becomes D1 BC 0A.
    const Case cases[] = {
        {"3 bits of 5 then 0xFF", [](Buffer& b) { b.WriteBits(5, 3); b.WriteByte(0xFF); },
         {0xFD, 0x07}, 11},
        {"first bit is bit 0, ninth is bit 0 of byte 1",
         [](Buffer& b) { b.WriteBits(1, 1); b.WriteBits(0, 7); b.WriteBits(1, 1); }, {0x01, 0x01}, 9},
        {"short low byte first", [](Buffer& b) { b.WriteShort(0x1234); }, {0x34, 0x12}, 16},
        {"long least significant first", [](Buffer& b) { b.WriteLong(0xA1B2C3D4u); },
         {0xD4, 0xC3, 0xB2, 0xA1}, 32},
        {"bool takes a whole byte", [](Buffer& b) { b.WriteBoolean(true); b.WriteBoolean(false); },
         {0x01, 0x00}, 16},
        {"string is length then bytes", [](Buffer& b) { b.WriteString("ab"); },
         {0x02, 0x00, 'a', 'b'}, 32},
        {"short straddling bytes", [](Buffer& b) { b.WriteBits(1, 4); b.WriteShort(0xABCD); },
         {0xD1, 0xBC, 0x0A}, 20},
        {"only the low count bits", [](Buffer& b) { b.WriteBits(0xFFFFFFFFu, 3); }, {0x07}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer b;
        c.write(b);
        EXPECT_EQ(Bytes(b), c.bytes);
        EXPECT_EQ(b.BitSize(), c.bitSize);
        EXPECT_EQ(b.ByteLength(), (c.bitSize + 7) / 8);
    }
}

TEST(Buffer, ValuesReadBackAtUnalignedPositions) {
    Buffer b;
    b.WriteBits(3, 3);
    b.WriteByte(0x9C);
    b.WriteBoolean(true);
    b.WriteShort(0xFEDC);
    b.WriteLong(0x80000001u);
    b.WriteString("hello");
    b.WriteBits(0x15, 5);

    EXPECT_EQ(b.ReadBits(3), 3);
    EXPECT_EQ(b.ReadByte(), 0x9C);
    EXPECT_TRUE(b.ReadBoolean());
    EXPECT_EQ(b.ReadShort(), static_cast<int16_t>(0xFEDC));
    EXPECT_EQ(b.ReadLong(), static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(b.ReadString(), "hello");
    EXPECT_EQ(b.ReadBits(5), 0x15);
    EXPECT_TRUE(b.AtEnd());
}

TEST(Buffer, SignedReads) {
    struct Case {
        uint32_t stored;
        int count;
        int expected;
    };
    // With true, ReadBits sign-extends from the top bit of count: 63 in 6 bits is 111111 = -1, 32
    // is 100000 = -32, and 31 stays 31.
    const Case cases[] = {
        {63, 6, -1}, {32, 6, -32}, {31, 6, 31}, {0, 6, 0},
        {1, 1, -1}, {0x80000000u, 32, INT32_MIN}, {0x7FFFFFFF, 32, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " in " << c.count << " bits");
        Buffer b;
        b.WriteBits(c.stored, c.count);
        EXPECT_EQ(b.ReadBits(c.count, true), c.expected);
        b.RewindRead();
        EXPECT_EQ(static_cast<uint32_t>(b.ReadBits(c.count, false)), c.stored);
    }
}

TEST(Buffer, ReadsPastTheEnd) {
    Buffer b;
    b.WriteBits(0x5, 3);
    // ReadBits returns what it got.
    EXPECT_EQ(b.ReadBits(8), 5);
    EXPECT_EQ(b.ReadBitPosition(), 8);  // the bits of the partly used byte
    EXPECT_EQ(b.ReadBits(8), 0);

    // ReadByte with fewer than 8 bits left: 0 and no move.
    Buffer c;
    c.WriteBits(0x1FF, 9);
    c.ReadBits(2);
    // ReadByte's limit is whole bytes, not bits written: 9 bits fill two bytes, so from bit 2 it
    // reads bits 2 to 9, seven 1s and one 0 pad, giving 0x7F; at bit 10 only six bits of the two
    // bytes remain.
    EXPECT_EQ(c.ReadByte(), 0x7F);
    const int pos = c.ReadBitPosition();
    EXPECT_EQ(c.ReadByte(), 0);
    EXPECT_EQ(c.ReadBitPosition(), pos);
}

TEST(Buffer, NineBitsTakeTwoBytes) {
    Buffer b;
    b.WriteBits(0, 9);
    EXPECT_EQ(b.ByteLength(), 2);
}

TEST(Buffer, LongStringsAreCutSoTheStreamStaysInStep) {
    // 32767 is the longest string kept whole; longer ones keep their first 32767 characters, so
    // the written length matches the bytes and the long after them still reads back.
    for (size_t length : {size_t{32767}, size_t{32768}, size_t{40000}, size_t{70000}}) {
        SCOPED_TRACE(length);
        std::string text(length, 'q');
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
        Buffer b;
        b.WriteString(text);
        b.WriteLong(0xCAFEF00Du);
        const std::string back = b.ReadString();
        EXPECT_EQ(back, text.substr(0, 32767));
        EXPECT_EQ(b.ReadLong(), static_cast<int32_t>(0xCAFEF00Du));
        EXPECT_TRUE(b.AtEnd());
    }
}

TEST(Buffer, NegativeLengthGivesEmptyString) {
    Buffer b;
    // 40000 is above 32767, so as a signed 16-bit length it reads as -25536; only the length is
    // consumed.
    b.WriteShort(40000);  // read back as a negative length
    b.WriteByte('x');
    EXPECT_EQ(b.ReadString(), "");
    EXPECT_EQ(b.ReadByte(), 'x');
}

TEST(Buffer, TruncatedStringIsRefused) {
    Buffer b;
    b.WriteByte(0xAA);
    b.WriteShort(10);
    // The length says 10 but only 3 bytes follow.
    b.WriteBytes(reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_EQ(b.ReadByte(), 0xAA);
    EXPECT_EQ(b.ReadString(), "");
    // Nothing of the string was taken.
    EXPECT_EQ(b.ReadBitPosition(), 8);
    EXPECT_EQ(b.ReadShort(), 10);
}

TEST(Buffer, ReadBytesPastTheEndFillsZeros) {
    Buffer b;
    const uint8_t src[] = {1, 2, 3};
    b.WriteBytes(src, 3);
    uint8_t out[6] = {9, 9, 9, 9, 9, 9};
    // A short read returns false, fills the missing bytes with 0 and leaves the read position at
    // the end.
    EXPECT_FALSE(b.ReadBytes(out, 6));
    const uint8_t expected[6] = {1, 2, 3, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(expected, expected + 6));
    EXPECT_TRUE(b.AtEnd());

    b.RewindRead();
    uint8_t two[2] = {};
    EXPECT_TRUE(b.ReadBytes(two, 2));
    EXPECT_EQ(two[1], 2);
}

TEST(Buffer, SetDataKeepsPositions) {
    Buffer b;
    b.WriteLong(0);
    EXPECT_EQ(b.ReadShort(), 0);
    const uint8_t data[] = {0x11, 0x22, 0x33, 0x44};
    // SetData replaces the bytes but keeps the read position: after 16 bits were read, the next
    // short is bytes 2 and 3, 0x4433.
    b.SetData(data, 4);
    EXPECT_EQ(b.BitSize(), 32);
    EXPECT_EQ(b.ReadShort(), 0x4433);  // still at bit 16
    b.RewindRead();
    EXPECT_EQ(b.ReadLong(), 0x44332211);

    // Its own bytes, cut short.
    b.SetData(b.DataPointer() + 1, 2);
    b.RewindRead();
    // 0x22 and 0x33 are old bytes 1 and 2, so a source inside the buffer's own data is read
    // correctly.
    EXPECT_EQ(b.ReadShort(), 0x3322);
    EXPECT_TRUE(b.AtEnd());
}

TEST(Buffer, ClearEmptiesEverything) {
    Buffer b;
    b.WriteLong(7);
    b.ReadByte();
    // Clear drops the data and both positions; later writes start again from bit 0.
    b.Clear();
    EXPECT_EQ(b.DataPointer(), nullptr);
    EXPECT_EQ(b.BitSize(), 0);
    EXPECT_EQ(b.ReadBitPosition(), 0);
    EXPECT_EQ(b.WriteBitPosition(), 0);
    b.WriteByte(3);
    EXPECT_EQ(b.ReadByte(), 3);
}
