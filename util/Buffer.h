#pragma once
// A growable byte array addressed in bits, with separate read and write
// positions. Bit fields go least significant bit first: the first bit written
// is bit 0 of byte 0, the ninth is bit 0 of byte 1. Multi-byte values are
// little-endian; strings are a 16-bit length followed by the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vorn {

class Buffer {
public:
    // The longest string a reader takes back (its length is read as a signed
    // 16-bit value); longer strings are cut to this on write.
    static constexpr int MaxStringLength = 32767;

    Buffer() = default;
    virtual ~Buffer() = default;

    void WriteBits(uint32_t value, int count);
    void WriteByte(uint8_t byte);
    void WriteBoolean(bool flag);
    void WriteShort(uint16_t value);
    void WriteLong(uint32_t value);
    // Writes at most MaxStringLength bytes, so that what is read back is
    // exactly what the length says and the stream stays in step.
    void WriteString(std::string_view text);
    void WriteBytes(const uint8_t* bytes, int count);
    // Replaces the data with a copy; the positions are left alone.
    void SetData(const uint8_t* bytes, int count);

    // Reads count (at most 32) bits; with isSigned, a last bit of 1 is
    // extended up to bit 31. Stops at the end of the data.
    int ReadBits(int count, bool isSigned = false);
    // 0 without moving when no whole byte is left.
    uint8_t ReadByte();
    bool ReadBoolean();
    int16_t ReadShort();
    int32_t ReadLong();
    // "" for a length of 0 or less. A length larger than the bytes left is
    // refused: "" and the read position stays where it was before the string.
    std::string ReadString();
    // Fills count bytes; those past the end of the data become 0.
    // False when the data ran out (the read position stops after the last
    // whole byte).
    bool ReadBytes(uint8_t* out, int count);

    void RewindRead() { mReadBitPos = 0; }
    void Clear();

    const uint8_t* DataPointer() const { return mData.empty() ? nullptr : mData.data(); }
    int ByteLength() const { return (mBitSize + 7) / 8; }
    bool AtEnd() const { return mReadBitPos >= mBitSize; }

    int BitSize() const { return mBitSize; }
    int ReadBitPosition() const { return mReadBitPos; }
    int WriteBitPosition() const { return mWriteBitPos; }
    // Puts the read position back (or forward) to a position taken earlier.
    void SetReadBitPosition(int bit) { mReadBitPos = bit < 0 ? 0 : bit; }

private:
    // Whole bytes ReadByte can still deliver.
    int BytesLeftToRead() const;
    void RaiseBitSize();

    std::vector<uint8_t> mData;
    int mBitSize = 0;
    int mReadBitPos = 0;
    int mWriteBitPos = 0;
};

}  // namespace Vorn
