/*
 * Turns the bytes of a particle file into a ParticleFile and back, and judges whether a decoded
 * header's numbers are usable. The header floats are found through the kFloatFields and
 * kColorFields tables of member pointers. Decode, Encode and ParticleHeaderProblem all walk those
 * same tables, so a field added to a table is read, written and checked alike. Decode reads the
 * fixed header directly, then hands the remaining bytes to a RecordReader that checks every read
 * against what is left. A record that cannot be read stops the loop, but Decode still returns
 * true.
 */
#include "game/services/ParticleFile.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace Vorn {

namespace {

// Where each float of the header lies in the file. The rate (offset 4), the
// relative flag (28) and the image slot (0) are handled apart.
struct FloatField {
    // Byte offset from the start of the header; the field is four little-endian bytes there.
    size_t offset;
    // A member pointer, so one loop can read, write or check any header float.
    float ParticleHeader::*field;
    // The label used in the message from ParticleHeaderProblem.
    const char* name;
};

// The same idea for one channel of a colour; offsets are relative to the start of that colour's
// block (88 or 104).
struct ColorField {
    size_t offset;
    float ParticleColor::*field;
    const char* name;
};

// The order here is the order ParticleHeaderProblem checks in, and only the first field found out
// of range is named.
constexpr FloatField kFloatFields[] = {
    {8, &ParticleHeader::duration, "duration"},
    {12, &ParticleHeader::lifeMin, "shortest life"},
    {16, &ParticleHeader::lifeMax, "longest life"},
    {20, &ParticleHeader::direction, "direction"},
    {24, &ParticleHeader::spread, "spread"},
    {32, &ParticleHeader::speedMin, "lowest speed"},
    {36, &ParticleHeader::speedMax, "highest speed"},
    {40, &ParticleHeader::gravityMin, "lowest gravity"},
    {44, &ParticleHeader::gravityMax, "highest gravity"},
    {48, &ParticleHeader::radialMin, "lowest radial acceleration"},
    {52, &ParticleHeader::radialMax, "highest radial acceleration"},
    {56, &ParticleHeader::tangentialMin, "lowest tangential acceleration"},
    {60, &ParticleHeader::tangentialMax, "highest tangential acceleration"},
    {64, &ParticleHeader::sizeStart, "start size"},
    {68, &ParticleHeader::sizeEnd, "end size"},
    {72, &ParticleHeader::sizeVariance, "size variance"},
    {76, &ParticleHeader::spinStart, "start spin"},
    {80, &ParticleHeader::spinEnd, "end spin"},
    {84, &ParticleHeader::spinVariance, "spin variance"},
    {120, &ParticleHeader::colorVariance, "colour variance"},
    {124, &ParticleHeader::alphaVariance, "alpha variance"},
};

// Four floats per colour make each colour block 16 bytes: 88 to 103 and 104 to 119.
constexpr ColorField kColorFields[] = {
    {0, &ParticleColor::red, "red"},
    {4, &ParticleColor::green, "green"},
    {8, &ParticleColor::blue, "blue"},
    {12, &ParticleColor::alpha, "alpha"},
};

constexpr size_t kRateOffset = 4;
constexpr size_t kRelativeOffset = 28;
constexpr size_t kStartColorOffset = 88;
constexpr size_t kEndColorOffset = 104;

uint32_t ReadU32(const uint8_t* p)
{
    // Little-endian on any host: the bytes 01 02 03 04 give 0x04030201.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(uint8_t* p, uint32_t v)
{
    // Low byte first, the inverse of ReadU32.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void AppendU32(std::string& out, uint32_t v)
{
    uint8_t bytes[4];
    WriteU32(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// Reads the record bytes in order; every read checks what is left.
class RecordReader {
public:
    RecordReader(const uint8_t* bytes, size_t size) : mBytes(bytes), mLeft(size) {}

    size_t Left() const { return mLeft; }
    bool Byte(uint8_t& out)
    {
        if (mLeft < 1)
            return false;
        out = *mBytes;
        Skip(1);
        return true;
    }
    bool U32(uint32_t& out)
    {
        if (mLeft < 4)
            return false;
        out = ReadU32(mBytes);
        Skip(4);
        return true;
    }
    bool Int(int32_t& out)
    {
        uint32_t v = 0;
        if (!U32(v))
            return false;
        // The bits are reinterpreted as two's complement, so 0xFFFFFFFF becomes -1, which Fits
        // then rejects as a count.
        out = static_cast<int32_t>(v);
        return true;
    }
    bool Float(float& out)
    {
        uint32_t v = 0;
        if (!U32(v))
            return false;
        // The bit pattern is taken as it is, so NaN or infinity can come through.
        out = std::bit_cast<float>(v);
        return true;
    }
    // Unchecked: callers must first confirm that n bytes remain, through the reads above or Fits,
    // since mLeft is unsigned.
    void Skip(size_t n)
    {
        mBytes += n;
        mLeft -= n;
    }

private:
    const uint8_t* mBytes;
    size_t mLeft;
};

// A count of items of itemSize bytes: false when it is negative or the
// items would run past the end.
bool Fits(const RecordReader& in, int32_t count, size_t itemSize)
{
    // Widening to 64 bits keeps count * itemSize from wrapping. A count of 0x7FFFFFFF with 8-byte
    // items is compared as about 17 GB, not a small wrapped number. A count of 0 always fits.
    return count >= 0 && static_cast<uint64_t>(count) * itemSize <= in.Left();
}

bool ReadPoints(RecordReader& in, std::vector<ParticlePoint>& points)
{
    int32_t count = 0;
    // Fits has already confirmed that count * 8 bytes remain, so the reads in the loop cannot
    // fail. A bad count leaves points untouched.
    if (!in.Int(count) || !Fits(in, count, 8))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        ParticlePoint p;
        in.Int(p.x);
        in.Int(p.y);
        // Appends to whatever is already there, so two records with the same tag join into one
        // list.
        points.push_back(p);
    }
    return true;
}

}  // namespace

bool ParticleFile::Decode(const uint8_t* bytes, size_t size, bool readRecords)
{
    *this = ParticleFile();
    if (size < HeaderSize)
        return false;

    // The stored word is reinterpreted as signed, so a negative rate can come out; only
    // ParticleHeaderProblem range-checks it.
    header.emissionRate = static_cast<int32_t>(ReadU32(bytes + kRateOffset));
    // One byte of the flag's word is read; bytes 29 to 31 are ignored.
    header.relative = bytes[kRelativeOffset];
    for (const FloatField& f : kFloatFields)
        header.*f.field = std::bit_cast<float>(ReadU32(bytes + f.offset));
    for (const ColorField& f : kColorFields) {
        header.startColor.*f.field = std::bit_cast<float>(ReadU32(bytes + kStartColorOffset + f.offset));
        header.endColor.*f.field = std::bit_cast<float>(ReadU32(bytes + kEndColorOffset + f.offset));
    }
    if (!readRecords)
        return true;

    // Records start right after the 128-byte header. size - HeaderSize cannot wrap, because the
    // short case has already returned.
    RecordReader in(bytes + HeaderSize, size - HeaderSize);
    uint8_t tag = 0;
    // Reading ends cleanly when no byte is left for another tag.
    while (in.Byte(tag)) {
        bool ok = true;
        switch (tag) {
        case TagAdditive: {
            uint8_t flag = 0;
            ok = in.Byte(flag);
            if (ok)
                additive = flag;
            break;
        }
        case TagPosition: {
            float px = 0;
            float py = 0;
            ok = in.Float(px) && in.Float(py);
            if (ok) {
                // A position cut short leaves hasPosition, x and y as they were.
                hasPosition = true;
                x = px;
                y = py;
            }
            break;
        }
        case TagUnused: {
            int32_t count = 0;
            // Fits with items of 1 byte checks the count against the bytes left, so Skip cannot
            // run past the end.
            ok = in.Int(count) && Fits(in, count, 1);
            if (ok)
                in.Skip(static_cast<size_t>(count));
            break;
        }
        case TagClipPolygon:
            ok = ReadPoints(in, clipPolygon);
            break;
        case TagPath:
            ok = ReadPoints(in, path);
            break;
        case TagPathSettings: {
            int32_t a = 0;
            int32_t b = 0;
            ok = in.Int(a) && in.Int(b);
            if (ok) {
                pathSettings[0] = a;
                pathSettings[1] = b;
            }
            break;
        }
        default:
            break;  // no data: the next byte is the next tag
        }
        // A record cut short ends the reading. Records already taken stay, and Decode still
        // returns true.
        if (!ok)
            break;
    }
    return true;
}

std::string ParticleHeaderProblem(const ParticleHeader& header)
{
    auto outside = [](const char* name, double value, double low, double high) {
        char text[160];
        std::snprintf(text, sizeof text, "its %s %g is outside %g to %g", name, value, low, high);
        return std::string(text);
    };
    // The integer rate needs no finiteness test, only the range 0 to 10000 inclusive.
    if (header.emissionRate < 0 || header.emissionRate > kMaxParticleRate)
        return outside("emission rate", header.emissionRate, 0, kMaxParticleRate);
    for (const FloatField& f : kFloatFields) {
        const float value = header.*f.field;
        // Endless (-1) is the one duration below 0; no life is.
        const bool lowIsZero = f.field == &ParticleHeader::lifeMin || f.field == &ParticleHeader::lifeMax ||
                               (f.field == &ParticleHeader::duration && value != -1.0f);
        // Example: a duration of -5 is not -1, so lowIsZero holds and low is 0, giving "its
        // duration -5 is outside 0 to 10000".
        const double low = lowIsZero ? 0 : -kMaxParticleNumber;
        // isfinite comes first, since NaN compares false with every bound and would otherwise pass
        // both tests.
        if (!std::isfinite(value) || value < low || value > kMaxParticleNumber)
            return outside(f.name, value, low, kMaxParticleNumber);
    }
    const std::pair<const ParticleColor*, const char*> colors[] = {{&header.startColor, "start "},
                                                                    {&header.endColor, "end "}};
    for (const ColorField& f : kColorFields) {
        // Channels are the outer loop. If a header is bad in start alpha and end red, end red is
        // reported, because red is checked for both colours before alpha.
        for (const auto& [color, which] : colors) {
            const float value = color->*f.field;
            // Colours get the same symmetric range as the other numbers, not 0 to 1.
            if (!std::isfinite(value) || std::fabs(value) > kMaxParticleNumber)
                return outside((std::string(which) + f.name).c_str(), value, -kMaxParticleNumber, kMaxParticleNumber);
        }
    }
    return {};
}

std::string ParticleFile::Encode() const
{
    // Zero-initialised, so the image slot and bytes 29 to 31 are written as zeros.
    uint8_t bytes[HeaderSize] = {};
    WriteU32(bytes + kRateOffset, static_cast<uint32_t>(header.emissionRate));
    bytes[kRelativeOffset] = header.relative;
    for (const FloatField& f : kFloatFields)
        WriteU32(bytes + f.offset, std::bit_cast<uint32_t>(header.*f.field));
    for (const ColorField& f : kColorFields) {
        WriteU32(bytes + kStartColorOffset + f.offset, std::bit_cast<uint32_t>(header.startColor.*f.field));
        WriteU32(bytes + kEndColorOffset + f.offset, std::bit_cast<uint32_t>(header.endColor.*f.field));
    }
    std::string out(reinterpret_cast<const char*>(bytes), HeaderSize);
    // The additive record is always written, even when the flag is 0.
    out += static_cast<char>(TagAdditive);
    // Only the low byte of additive is kept, matching the single byte Decode reads back.
    out += static_cast<char>(static_cast<uint8_t>(additive));
    if (hasPosition) {
        out += static_cast<char>(TagPosition);
        AppendU32(out, std::bit_cast<uint32_t>(x));
        AppendU32(out, std::bit_cast<uint32_t>(y));
    }
    return out;
}

}  // namespace Vorn
