#include "game/services/ParticleFile.h"

#include <bit>
#include <cstring>

namespace Vorn {

namespace {

// Where each float of the header lies in the file. The rate (offset 4), the
// relative flag (28) and the image slot (0) are handled apart.
struct FloatField {
    size_t offset;
    float ParticleHeader::*field;
};

struct ColorField {
    size_t offset;
    float ParticleColor::*field;
};

constexpr FloatField kFloatFields[] = {
    {8, &ParticleHeader::duration},       {12, &ParticleHeader::lifeMin},
    {16, &ParticleHeader::lifeMax},       {20, &ParticleHeader::direction},
    {24, &ParticleHeader::spread},        {32, &ParticleHeader::speedMin},
    {36, &ParticleHeader::speedMax},      {40, &ParticleHeader::gravityMin},
    {44, &ParticleHeader::gravityMax},    {48, &ParticleHeader::radialMin},
    {52, &ParticleHeader::radialMax},     {56, &ParticleHeader::tangentialMin},
    {60, &ParticleHeader::tangentialMax}, {64, &ParticleHeader::sizeStart},
    {68, &ParticleHeader::sizeEnd},       {72, &ParticleHeader::sizeVariance},
    {76, &ParticleHeader::spinStart},     {80, &ParticleHeader::spinEnd},
    {84, &ParticleHeader::spinVariance},  {120, &ParticleHeader::colorVariance},
    {124, &ParticleHeader::alphaVariance},
};

constexpr ColorField kColorFields[] = {
    {0, &ParticleColor::red},
    {4, &ParticleColor::green},
    {8, &ParticleColor::blue},
    {12, &ParticleColor::alpha},
};

constexpr size_t kRateOffset = 4;
constexpr size_t kRelativeOffset = 28;
constexpr size_t kStartColorOffset = 88;
constexpr size_t kEndColorOffset = 104;

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(uint8_t* p, uint32_t v)
{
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
        out = static_cast<int32_t>(v);
        return true;
    }
    bool Float(float& out)
    {
        uint32_t v = 0;
        if (!U32(v))
            return false;
        out = std::bit_cast<float>(v);
        return true;
    }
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
    return count >= 0 && static_cast<uint64_t>(count) * itemSize <= in.Left();
}

bool ReadPoints(RecordReader& in, std::vector<ParticlePoint>& points)
{
    int32_t count = 0;
    if (!in.Int(count) || !Fits(in, count, 8))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        ParticlePoint p;
        in.Int(p.x);
        in.Int(p.y);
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

    header.emissionRate = static_cast<int32_t>(ReadU32(bytes + kRateOffset));
    header.relative = bytes[kRelativeOffset];
    for (const FloatField& f : kFloatFields)
        header.*f.field = std::bit_cast<float>(ReadU32(bytes + f.offset));
    for (const ColorField& f : kColorFields) {
        header.startColor.*f.field = std::bit_cast<float>(ReadU32(bytes + kStartColorOffset + f.offset));
        header.endColor.*f.field = std::bit_cast<float>(ReadU32(bytes + kEndColorOffset + f.offset));
    }
    if (!readRecords)
        return true;

    RecordReader in(bytes + HeaderSize, size - HeaderSize);
    uint8_t tag = 0;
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
                hasPosition = true;
                x = px;
                y = py;
            }
            break;
        }
        case TagUnused: {
            int32_t count = 0;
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
        if (!ok)
            break;
    }
    return true;
}

std::string ParticleFile::Encode() const
{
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
    out += static_cast<char>(TagAdditive);
    out += static_cast<char>(static_cast<uint8_t>(additive));
    if (hasPosition) {
        out += static_cast<char>(TagPosition);
        AppendU32(out, std::bit_cast<uint32_t>(x));
        AppendU32(out, std::bit_cast<uint32_t>(y));
    }
    return out;
}

}  // namespace Vorn
