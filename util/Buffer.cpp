/*
 * Writes and reads a little-endian bit stream held in a byte vector; bits fill each byte from its
 * lowest bit upward. Byte, short, long and string values all go through WriteByte, which splits a
 * byte across two when the write position is not on a byte boundary. Reading keeps its own bit
 * position, separate from writing, and reads past the end give zeros rather than errors. SetData
 * replaces the bytes and size but leaves both positions as they were.
 */
#include "util/Buffer.h"

#include <algorithm>

namespace Vorn {

void Buffer::RaiseBitSize() {
    if (mWriteBitPos > mBitSize) mBitSize = mWriteBitPos;
}

void Buffer::WriteBits(uint32_t value, int count) {
    if (count > 32) count = 32;
    for (int i = 0; i < count; ++i) {
        // A new zero byte is appended at each byte boundary, so mData holds exactly the bytes that
        // writing has reached.
        if (mWriteBitPos % 8 == 0) mData.push_back(0);
        if ((value >> i) & 1u)
            mData[mWriteBitPos / 8] |= static_cast<uint8_t>(1u << (mWriteBitPos % 8));
        ++mWriteBitPos;
    }
    RaiseBitSize();
}

void Buffer::WriteByte(uint8_t byte) {
    const int shift = mWriteBitPos % 8;
    if (shift == 0) {
        mData.push_back(byte);
    } else {
        mData[mWriteBitPos / 8] |= static_cast<uint8_t>(byte << shift);
        // An unaligned byte puts its low bits into the current last byte and its high bits into a
        // new one.
        mData.push_back(static_cast<uint8_t>(byte >> (8 - shift)));
    }
    mWriteBitPos += 8;
    RaiseBitSize();
}

void Buffer::WriteBoolean(bool flag) { WriteByte(flag ? 1 : 0); }

void Buffer::WriteShort(uint16_t value) {
    WriteByte(static_cast<uint8_t>(value & 0xFF));
    WriteByte(static_cast<uint8_t>(value >> 8));
}

void Buffer::WriteLong(uint32_t value) {
    for (int i = 0; i < 4; ++i) WriteByte(static_cast<uint8_t>(value >> (8 * i)));
}

void Buffer::WriteString(std::string_view text) {
    // The length goes out as a 16-bit prefix, and text longer than MaxStringLength is cut to that
    // length.
    const size_t length = std::min<size_t>(text.size(), MaxStringLength);
    WriteShort(static_cast<uint16_t>(length));
    WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(length));
}

void Buffer::WriteBytes(const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) WriteByte(bytes[i]);
}

void Buffer::SetData(const uint8_t* bytes, int count) {
    if (count < 0 || bytes == nullptr) count = 0;
    // Through a copy: the bytes may be our own.
    std::vector<uint8_t> copy(bytes, bytes + count);
    mData.swap(copy);
    mBitSize = count * 8;
}

int Buffer::ReadBits(int count, bool isSigned) {
    if (count > 32) count = 32;
    uint32_t result = 0;
    uint32_t lastBit = 0;
    for (int i = 0; i < count; ++i) {
        const size_t index = static_cast<size_t>(mReadBitPos / 8);
        if (index >= mData.size()) break;
        lastBit = (mData[index] >> (mReadBitPos % 8)) & 1u;
        ++mReadBitPos;
        result |= lastBit << i;
    }
    // Sign extension: reading 3 bits as 0b110 ends on a 1, so the upper bits are filled and the
    // result is -2.
    if (isSigned && lastBit && count < 32) result |= ~0u << count;
    return static_cast<int>(result);
}

int Buffer::BytesLeftToRead() const {
    // A partly read byte counts as used, so the read position is rounded up.
    const int left = static_cast<int>(mData.size()) - (mReadBitPos + 7) / 8;
    return left > 0 ? left : 0;
}

uint8_t Buffer::ReadByte() {
    if (BytesLeftToRead() <= 0) return 0;
    const int index = mReadBitPos / 8;
    const int shift = mReadBitPos % 8;
    uint8_t byte;
    if (shift == 0)
        byte = mData[index];
    else
        byte = static_cast<uint8_t>((mData[index] >> shift) | (mData[index + 1] << (8 - shift)));
    mReadBitPos += 8;
    return byte;
}

bool Buffer::ReadBoolean() { return ReadByte() != 0; }

int16_t Buffer::ReadShort() {
    const uint16_t low = ReadByte();
    const uint16_t high = ReadByte();
    return static_cast<int16_t>(low | (high << 8));
}

int32_t Buffer::ReadLong() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(ReadByte()) << (8 * i);
    return static_cast<int32_t>(value);
}

std::string Buffer::ReadString() {
    const int start = mReadBitPos;
    const int length = ReadShort();
    if (length <= 0) return std::string();
    if (length > BytesLeftToRead()) {
        // When the data is too short, the read position returns to before the length, leaving the
        // buffer as it was.
        mReadBitPos = start;
        return std::string();
    }
    std::string text(static_cast<size_t>(length), '\0');
    for (int i = 0; i < length; ++i) text[i] = static_cast<char>(ReadByte());
    return text;
}

bool Buffer::ReadBytes(uint8_t* out, int count) {
    if (count <= 0) return true;
    const int available = std::min(count, BytesLeftToRead());
    for (int i = 0; i < available; ++i) out[i] = ReadByte();
    // Missing bytes are written as zeros, and the call then returns false.
    std::fill(out + available, out + count, uint8_t{0});
    return available == count;
}

void Buffer::Clear() {
    mData.clear();
    mBitSize = 0;
    mReadBitPos = 0;
    mWriteBitPos = 0;
}

}  // namespace Vorn
