#include "game/services/ParticleEmitter.h"

#include <cmath>
#include <cstdint>

#include "game/services/PakFileBytes.h"
#include "game/services/ParticleMath.h"
#include "game/services/UIScale.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/ImageServices.h"
#include "graphics/IntRange.h"
#include "graphics/LazyTransform2D.h"
#include "raster/RasterTypes.h"
#include "raster/TriangleRasterTable.h"

namespace Vorn {

namespace {

constexpr float kHalfPi = 1.57079632679f;
// Window pixels a particle's drawn rectangle may reach on either side; far
// beyond any screen, and far enough inside the int range that the drawing
// code's own sums (translation, edges) cannot overflow.
constexpr double kDrawReach = 1 << 28;

// Whether the particle's rectangle, in window pixels, is finite and within
// the reach: a hostile file can send particles and sizes to the extremes.
bool DrawableRect(double left, double top, double width, double height)
{
    const double edges[] = {left, top, left + width, top + height};
    for (const double v : edges) {
        if (!std::isfinite(v) || std::fabs(v) > kDrawReach)
            return false;
    }
    return true;
}

// Particles are drawn as textured, blended, tinted triangles without vertex
// colours or filtering; the entries for every target format are set to the
// table's own routines, so they are there even before the table is filled.
void RegisterParticleRasterizers()
{
    for (int format : {kRasterFormat8888, kRasterFormat888, kRasterFormat565, kRasterFormat555}) {
        const int index = TriangleRasterIndex(true, true, false, true, format, false);
        RegisterTriangleRasterizer(true, true, false, true, format, false, DefaultTriangleRasterizer(index));
    }
}

// The colour byte of a 0..1 component; outside that range it spills into the
// neighbouring byte when the four are added up.
uint32_t ColorPart(float component)
{
    return static_cast<uint32_t>(TruncToInt(component * 255.0f));
}

Color ParticleColorOf(const Particle& p)
{
    const uint32_t packed =
        (ColorPart(p.alpha) << 24) + (ColorPart(p.red) << 16) + (ColorPart(p.green) << 8) + ColorPart(p.blue);
    return Color(static_cast<int>((packed >> 16) & 0xFF), static_cast<int>((packed >> 8) & 0xFF),
                 static_cast<int>(packed & 0xFF), static_cast<int>(packed >> 24));
}

}  // namespace

void ParticleEmitter::SeedOnFirstUse()
{
    if (!IsParticleRandomSeeded())
        SeedParticleRandom(0);
}

void ParticleEmitter::LoadPrototype(const std::string& path, Image* image, float rate, bool readRecords,
                                    std::string* problem)
{
    mHeader = ParticleHeader();
    mClipPolygon.clear();
    mPath.clear();
    mAdditive = 0;
    mPathSettings[0] = mPathSettings[1] = 0;
    mStepAccumulator = 0;
    mEmissionTime = Stopped;
    mEmissionCarry = 0;
    mPrevX = mPrevY = mX = mY = 0;
    mDrawOffsetX = mDrawOffsetY = 0;
    mParticleCount = 0;
    mFixedStep = rate != 0 ? 1.0f / rate : 0.0f;

    RegisterParticleRasterizers();
    SeedOnFirstUse();

    std::string bytes;
    ParticleFile file;
    std::string why;
    if (!ReadPakFileBytes(path, bytes))
        why = "cannot be read";
    else if (bytes.empty())
        why = "is empty";
    else if (!file.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), readRecords))
        why = "is cut short";
    if (problem != nullptr) {
        const std::string numbers = why.empty() ? ParticleHeaderProblem(file.header) : std::string();
        *problem = numbers.empty() ? why : "is damaged: " + numbers;
    }
    if (!why.empty())
        return;
    mHeader = file.header;
    mHeader.image = image;
    mAdditive = file.additive;
    if (file.hasPosition) {
        mPrevX = mX = file.x;
        mPrevY = mY = file.y;
    }
    mClipPolygon = std::move(file.clipPolygon);
    mPath = std::move(file.path);
    mPathSettings[0] = file.pathSettings[0];
    mPathSettings[1] = file.pathSettings[1];
}

std::unique_ptr<ParticleEmitter> ParticleEmitter::FromDef(const ParticleHeader& header, Image* image)
{
    SeedOnFirstUse();
    auto emitter = std::make_unique<ParticleEmitter>();
    emitter->mHeader = header;
    emitter->mHeader.image = image;
    return emitter;
}

void ParticleEmitter::SetPosition(float x, float y, bool carry)
{
    if (carry) {
        const float dx = x - mX;
        const float dy = y - mY;
        for (int i = 0; i < mParticleCount; ++i) {
            mParticles[i].x += dx;
            mParticles[i].y += dy;
        }
        mPrevX += dx;
        mPrevY += dy;
    } else if (IsStopped()) {
        mPrevX = x;
        mPrevY = y;
    } else {
        mPrevX = mX;
        mPrevY = mY;
    }
    mX = x;
    mY = y;
}

void ParticleEmitter::Restart()
{
    mEmissionTime = mHeader.duration == -1.0f ? Endless : 0.0f;
    mStepAccumulator = 0;
}

void ParticleEmitter::Stop(bool clearParticles)
{
    mEmissionTime = Stopped;
    if (clearParticles)
        mParticleCount = 0;
}

void ParticleEmitter::Update(float dt)
{
    if (mFixedStep == 0) {
        Simulate(dt);
        return;
    }
    mStepAccumulator += dt;
    if (mStepAccumulator >= mFixedStep) {
        Simulate(mFixedStep);
        // Time beyond one step is dropped: what repeated subtraction leaves.
        mStepAccumulator = std::fmod(mStepAccumulator, mFixedStep);
    }
}

void ParticleEmitter::Simulate(float dt)
{
    if (mEmissionTime >= 0) {
        mEmissionTime += dt;
        if (mHeader.duration <= mEmissionTime)
            mEmissionTime = Stopped;
    }

    for (int i = 0; i < mParticleCount;) {
        Particle& p = mParticles[i];
        p.age += dt;
        if (p.life <= p.age) {
            // The last particle takes the place and is handled in this pass.
            p = mParticles[--mParticleCount];
            continue;
        }
        float ux = 0;
        float uy = 0;
        const float dx = p.x - mX;
        const float dy = p.y - mY;
        const float lengthSquared = dx * dx + dy * dy;
        if (lengthSquared != 0) {
            const float inverse = FastInvSqrt(lengthSquared);
            ux = dx * inverse;
            uy = dy * inverse;
        }
        const float ax = ux * p.radialAccel - uy * p.tangentialAccel;
        const float ay = uy * p.radialAccel + ux * p.tangentialAccel;
        p.velocityX += ax * dt;
        p.velocityY += ay * dt;
        p.velocityY += p.gravity * dt;
        p.x += p.velocityX;
        p.y += p.velocityY;
        p.spin += p.spinRate * dt;
        p.size += p.sizeRate * dt;
        p.red += p.redRate * dt;
        p.green += p.greenRate * dt;
        p.blue += p.blueRate * dt;
        p.alpha += p.alphaRate * dt;
        ++i;
    }

    if (!IsStopped()) {
        float wanted = static_cast<float>(mHeader.emissionRate) * dt + mEmissionCarry;
        float whole = std::trunc(wanted);
        if (mEmissionTime - dt == 0) {
            // The first step after a timed start always gives one particle.
            wanted = 1;
            whole = 1;
        }
        mEmissionCarry = wanted - whole;
        const int count = whole > 0 ? (whole < MaxParticles ? static_cast<int>(whole) : MaxParticles) : 0;
        for (int k = 0; k < count && mParticleCount < MaxParticles; ++k)
            Spawn();
    }

    mPrevX = mX;
    mPrevY = mY;
}

void ParticleEmitter::Spawn()
{
    const ParticleHeader& h = mHeader;
    Particle p;
    p.life = NextRandom(h.lifeMin, h.lifeMax);
    // A particle without a lifetime would never die, or divide its rates by 0.
    if (!(p.life > 0))
        return;

    const float along = NextRandom(0, 1);
    p.x = mPrevX + (mX - mPrevX) * along;
    p.y = mPrevY + (mY - mPrevY) * along;
    p.x += NextRandom(-2, 2);
    p.y += NextRandom(-2, 2);

    float angle = NextRandom(0, h.spread) + (h.direction - kHalfPi) - h.spread / 2;
    if (h.relative != 0)
        angle += AngleOf(mPrevX - mX, mPrevY - mY) + kHalfPi;
    const float speed = NextRandom(h.speedMin, h.speedMax);
    p.velocityX = std::cos(angle) * speed;
    p.velocityY = std::sin(angle) * speed;

    p.gravity = NextRandom(h.gravityMin, h.gravityMax);
    p.radialAccel = NextRandom(h.radialMin, h.radialMax);
    p.tangentialAccel = NextRandom(h.tangentialMin, h.tangentialMax);

    // A start value between the start and a share (the variance) of the way
    // to the end, and the rate that reaches the end at the end of the life.
    auto start = [&](float from, float to, float variance, float& value, float& rate) {
        value = NextRandom(from, from + (to - from) * variance);
        rate = (to - value) / p.life;
    };
    start(h.sizeStart, h.sizeEnd, h.sizeVariance, p.size, p.sizeRate);
    start(h.spinStart, h.spinEnd, h.spinVariance, p.spin, p.spinRate);
    start(h.startColor.red, h.endColor.red, h.colorVariance, p.red, p.redRate);
    start(h.startColor.green, h.endColor.green, h.colorVariance, p.green, p.greenRate);
    start(h.startColor.blue, h.endColor.blue, h.colorVariance, p.blue, p.blueRate);
    start(h.startColor.alpha, h.endColor.alpha, h.alphaVariance, p.alpha, p.alphaRate);

    mParticles[mParticleCount++] = p;
}

void ParticleEmitter::Draw(Graphics* g)
{
    Image* image = mHeader.image;
    if (!image || !g)
        return;
    const Color oldColor = g->color;
    const DrawMode oldMode = g->drawMode;
    const bool additive = mAdditive != 0;
    g->SetDrawMode(additive ? DrawMode::Additive : DrawMode::Normal);
    g->SetTintImages(true);

    const float scale = GetUIScale();
    const bool threeD = GetImageServices()->Is3DOn();
    for (int i = 0; i < mParticleCount; ++i) {
        const Particle& p = mParticles[i];
        g->SetColor(ParticleColorOf(p));
        const float px = p.x + mDrawOffsetX;
        const float py = p.y + mDrawOffsetY;
        const float w = static_cast<float>(image->mWidth) * p.size;
        const float h = static_cast<float>(image->mHeight) * p.size;
        if (!DrawableRect((static_cast<double>(px) - w / 2.0) * scale, (static_cast<double>(py) - h / 2.0) * scale,
                          static_cast<double>(w) * scale, static_cast<double>(h) * scale))
            continue;
        if (threeD || !additive) {
            LazyTransform2D transform;
            transform.RotateRadians(p.spin * p.age);
            transform.Scale(p.size * scale, p.size * scale);
            if (threeD)
                g->DrawImageTransformedFloat(image, transform, px * scale, py * scale);
            else
                g->DrawImageTransformed(image, transform, px * scale, py * scale);
        } else {
            // Additive in software: an unrotated stretch is much cheaper.
            g->DrawImageStretched(image, TruncToInt((px - w / 2) * scale), TruncToInt((py - h / 2) * scale),
                                  TruncToInt(w * scale), TruncToInt(h * scale));
        }
    }

    g->SetColor(oldColor);
    g->SetTintImages(false);
    g->SetDrawMode(oldMode);
}

}  // namespace Vorn
