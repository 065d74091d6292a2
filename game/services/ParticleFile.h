#pragma once
// The ".psi" particle file: a 128-byte little-endian header, then tagged
// records until the end of the file.
//
//   offset  field                    offset  field
//     0     image slot (4 bytes)       56    tangential accel. min, max (60)
//     4     emission rate, int32       64    size start, end (68), variance (72)
//     8     duration (-1 endless)      76    spin start, end (80), variance (84)
//    12     life min, max (16)         88    start colour r, g, b, a
//    20     direction, spread (24)    104    end colour r, g, b, a
//    28     relative flag (byte)      120    colour variance
//    32     speed min, max (36)       124    alpha variance
//    40     gravity min, max (44)
//    48     radial accel. min, max (52)
//
// Every field but the rate and the flag is a float; angles are radians,
// colours 0..1. The image slot's stored bytes are never read: the header
// keeps a pointer of its own, whatever the width of a pointer.
//
// Records: a tag byte, then 0: one byte, the additive flag; 1: two floats,
// the emitter position; 2: int32 n and n unused bytes; 3 and 4: int32 n and
// n points of two int32 (clip polygon, path); 5: two int32 path settings;
// any other tag has no data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vorn {

class Image;

struct ParticleColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;

    bool operator==(const ParticleColor&) const = default;
};

struct ParticleHeader {
    Image* image = nullptr;  // not owned
    int32_t emissionRate = 0;
    float duration = 0;
    float lifeMin = 0;
    float lifeMax = 0;
    float direction = 0;
    float spread = 0;
    uint8_t relative = 0;
    float speedMin = 0;
    float speedMax = 0;
    float gravityMin = 0;
    float gravityMax = 0;
    float radialMin = 0;
    float radialMax = 0;
    float tangentialMin = 0;
    float tangentialMax = 0;
    float sizeStart = 0;
    float sizeEnd = 0;
    float sizeVariance = 0;
    float spinStart = 0;
    float spinEnd = 0;
    float spinVariance = 0;
    ParticleColor startColor;
    ParticleColor endColor;
    float colorVariance = 0;
    float alphaVariance = 0;

    bool operator==(const ParticleHeader&) const = default;
};

struct ParticlePoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ParticlePoint&) const = default;
};

// Everything a particle file holds.
class ParticleFile {
public:
    static constexpr size_t HeaderSize = 128;

    enum Tag : uint8_t {
        TagAdditive = 0,
        TagPosition = 1,
        TagUnused = 2,
        TagClipPolygon = 3,
        TagPath = 4,
        TagPathSettings = 5,
    };

    ParticleHeader header;
    int additive = 0;
    bool hasPosition = false;
    float x = 0;
    float y = 0;
    std::vector<ParticlePoint> clipPolygon;
    std::vector<ParticlePoint> path;
    int32_t pathSettings[2] = {0, 0};

    // False when the bytes are shorter than the header: nothing is taken
    // then, not even a part of the header. With readRecords the records are
    // read until the bytes end or a record's count is negative or runs past
    // the end, which ends the reading there.
    bool Decode(const uint8_t* bytes, size_t size, bool readRecords);
    // The header (image slot 0), a tag-0 record, and a tag-1 record when
    // there is a position. Clip polygon and path are not written.
    std::string Encode() const;
};

// Beyond these an effect is no effect but damage (random bytes give such
// numbers nearly always): emitted particles a second, and the size of any
// other number of the header.
constexpr int32_t kMaxParticleRate = 10000;
constexpr float kMaxParticleNumber = 10000;

// Why a header is unusable, empty when it is not: a number that is not
// finite or lies outside its range (a rate from 0 to kMaxParticleRate, a
// duration of -1 (endless) or from 0, lives from 0, every other number
// within kMaxParticleNumber either way).
std::string ParticleHeaderProblem(const ParticleHeader& header);

}  // namespace Vorn
