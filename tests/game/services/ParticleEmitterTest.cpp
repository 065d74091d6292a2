// Live particle effects: emission over time, the 500-particle and 100-emitter
// limits, moving emitters, prototypes read from files, drawing, and the
// emitters' own random numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "game/services/ParticleDef.h"
#include "game/services/ParticleEmitter.h"
#include "game/services/ParticleManager.h"
#include "game/services/ParticleMath.h"
#include "game/services/UIScale.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "raster/TriangleRasterTable.h"
#include "tests/support/TempHome.h"

namespace {

using namespace Vorn;

// A still, long-lived, opaque red particle of size 1.
ParticleHeader StillHeader(int rate, float duration)
{
    // Fields not set here keep the header defaults; a life of 10 s keeps every particle alive
    // through these short runs unless a test lowers it.
    ParticleHeader h;
    h.emissionRate = rate;
    h.duration = duration;
    h.lifeMin = 10;
    h.lifeMax = 10;
    h.sizeStart = 1;
    h.sizeEnd = 1;
    h.startColor = {1, 0, 0, 1};
    h.endColor = {1, 0, 0, 1};
    return h;
}

class ParticleEmitterTest : public ::testing::Test {
protected:
    // Seeding before each test makes particle lives and positions repeat from run to run.
    void SetUp() override { SeedParticleRandom(12345); }
    ParticleManager manager{60};
};

TEST_F(ParticleEmitterTest, TimedEmitterSpawnsOneAtOnceThenAboutOnePerStepAndGoesWithItsLastParticle)
{
    ParticleHeader h = StillHeader(100, 0.5f);
    h.lifeMin = 0.2f;
    h.lifeMax = 0.3f;
    // At 100 a second and steps of 0.01 s, one particle is due per step; a duration of 0.5 s ends
    // emission near step 50.
    ParticleEmitter* e = manager.AddEmitter(h, nullptr, 100, 100);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->IsStopped());

    manager.Update(0.01f);
    EXPECT_EQ(e->GetParticleCount(), 1);
    for (int step = 2; step <= 15; ++step)
        manager.Update(0.01f);
    // No particle has died yet (life at least 0.2 s): one per step, the
    // fractions carried.
    EXPECT_NEAR(e->GetParticleCount(), 15, 1);

    int stoppedAt = 0;
    for (int step = 16; step <= 60 && !stoppedAt; ++step) {
        manager.Update(0.01f);
        if (e->IsStopped())
            stoppedAt = step;
    }
    EXPECT_NEAR(stoppedAt, 50, 1);
    // A stopped emitter stays in the manager while any of its particles live.
    ASSERT_EQ(manager.GetEmitterCount(), 1);

    // Removed once its last particle (at most 0.3 s old) has died.
    int removedAt = 0;
    for (int step = stoppedAt + 1; step <= stoppedAt + 40 && !removedAt; ++step) {
        manager.Update(0.01f);
        if (manager.GetEmitterCount() == 0)
            removedAt = step;
    }
    // Lives of 0.2 to 0.3 s mean the last particle dies 20 to 30 steps after the stop; the bounds
    // of 15 and 31 allow for that spread.
    EXPECT_GT(removedAt, stoppedAt + 15);
    EXPECT_LE(removedAt, stoppedAt + 31);
}

TEST_F(ParticleEmitterTest, EndlessEmitterRunsUntilStoppedAndThenDiesOut)
{
    ParticleHeader h = StillHeader(100, -1);
    h.lifeMin = 0.5f;
    h.lifeMax = 0.5f;
    ParticleEmitter* e = manager.AddEmitter(h, nullptr, 0, 0);
    for (int step = 0; step < 1000; ++step)
        manager.Update(0.01f);
    EXPECT_FALSE(e->IsStopped());
    // A duration of -1 makes the emitter endless.
    EXPECT_EQ(e->GetEmissionTime(), ParticleEmitter::Endless);
    // At the steady state, 100 a second times a life of 0.5 s gives about 50 live particles.
    EXPECT_NEAR(e->GetParticleCount(), 50, 1);

    e->Stop(false);
    // After 49 steps the newest particles, 0.5 s lives, are still alive; three more steps take the
    // last of them, and the emitter with it.
    for (int step = 0; step < 49; ++step)
        manager.Update(0.01f);
    ASSERT_EQ(manager.GetEmitterCount(), 1);
    EXPECT_GT(e->GetParticleCount(), 0);
    for (int step = 0; step < 3; ++step)
        manager.Update(0.01f);
    EXPECT_EQ(manager.GetEmitterCount(), 0);
}

TEST_F(ParticleEmitterTest, NeverMoreThanFiveHundredParticles)
{
    // 50,050 a second is 500.5 particles a step.
    ParticleEmitter* e = manager.AddEmitter(StillHeader(50050, -1), nullptr, 0, 0);
    manager.Update(0.01f);
    // With lives of 10 s nothing dies, so the count would grow past the cap without it; it stays
    // at the cap on the next step too.
    EXPECT_EQ(e->GetParticleCount(), ParticleEmitter::MaxParticles);
    manager.Update(0.01f);
    EXPECT_EQ(e->GetParticleCount(), ParticleEmitter::MaxParticles);
}

TEST_F(ParticleEmitterTest, ParticlesWithoutALifetimeAreNotSpawned)
{
    // A life of zero, a negative life and a NaN life each spawn nothing; Clear empties the manager
    // before the next round.
    for (float life : {0.0f, -1.0f, NAN}) {
        ParticleHeader h = StillHeader(1000, -1);
        h.lifeMin = life;
        h.lifeMax = life;
        ParticleEmitter* e = manager.AddEmitter(h, nullptr, 0, 0);
        for (int step = 0; step < 5; ++step)
            manager.Update(0.01f);
        EXPECT_EQ(e->GetParticleCount(), 0) << life;
        manager.Clear();
    }
}

TEST_F(ParticleEmitterTest, MovingWithCarryShiftsTheCloudWithoutSpreadsNewParticlesAlongTheWay)
{
    // 1000 a second is 10 particles per 0.01 s step.
    ParticleEmitter* e = manager.AddEmitter(StillHeader(1000, -1), nullptr, 0, 0);
    manager.Update(0.01f);
    ASSERT_EQ(e->GetParticleCount(), 10);
    std::vector<float> before;
    for (int i = 0; i < 10; ++i)
        before.push_back(e->GetParticle(i).x);
    // Passing true moves every existing particle by the same 50.
    e->SetPosition(50, 0, true);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(e->GetParticle(i).x, before[i] + 50);
    // The cloud moved with it: the next particles start at 50, not on the
    // way from 0.
    manager.Update(0.01f);
    for (int i = 10; i < 20; ++i)
        EXPECT_NEAR(e->GetParticle(i).x, 50, 2);

    ParticleEmitter* f = manager.AddEmitter(StillHeader(10000, -1), nullptr, 0, 0);
    // Passing false leaves the new particles spread along the way from 0 to 100: the lowest below
    // 20 and the highest above 80 show that both ends are covered.
    f->SetPosition(100, 0, false);
    manager.Update(0.01f);
    ASSERT_EQ(f->GetParticleCount(), 100);
    float low = 1000;
    float high = -1000;
    for (int i = 0; i < 100; ++i) {
        low = std::min(low, f->GetParticle(i).x);
        high = std::max(high, f->GetParticle(i).x);
    }
    EXPECT_GE(low, -2);
    EXPECT_LT(low, 20);
    EXPECT_LE(high, 102);
    EXPECT_GT(high, 80);
}

TEST_F(ParticleEmitterTest, TheHundredAndFirstEmitterIsRefused)
{
    const ParticleHeader h = StillHeader(10, -1);
    for (int i = 0; i < ParticleManager::MaxEmitters; ++i)
        ASSERT_NE(manager.AddEmitter(h, nullptr, 0, 0), nullptr) << i;
    EXPECT_EQ(manager.AddEmitter(h, nullptr, 0, 0), nullptr);
    manager.Update(0.01f);
    manager.RemoveEmitter(manager.GetEmitter(0));
    EXPECT_NE(manager.AddEmitter(h, nullptr, 0, 0), nullptr);
    manager.Clear();
    EXPECT_EQ(manager.GetEmitterCount(), 0);
}

TEST_F(ParticleEmitterTest, AnEmitterMovedIntoARemovedPlaceIsUpdatedInTheSamePass)
{
    // An unreadable definition: nothing emitted, stopped after one update.
    const ParticleDef missing = ParticleDef::Load("no/such/effect.psi");
    // A file that cannot be read gives the default header.
    EXPECT_EQ(missing.header, ParticleHeader());
    manager.AddEmitter(missing.header, nullptr, 0, 0);
    manager.AddEmitter(missing.header, nullptr, 0, 0);
    manager.AddEmitter(StillHeader(100, -1), nullptr, 0, 0);
    // Both default-header emitters go in this single update, and the live one, moved into a freed
    // place, is still updated in the same pass: one particle.
    manager.Update(0.01f);
    ASSERT_EQ(manager.GetEmitterCount(), 1);
    EXPECT_EQ(manager.GetEmitter(0)->GetParticleCount(), 1);
}

TEST_F(ParticleEmitterTest, PrototypeFromAFileStepsAtItsFixedRate)
{
    VornTest::TempHome home;
    ParticleFile file;
    file.header = StillHeader(100, -1);
    file.additive = 1;
    file.hasPosition = true;
    file.x = 30;
    file.y = 40;
    const std::string path = home.Sub("effect.psi");
    VornTest::WriteFile(path, file.Encode());

    const ParticleDef def = ParticleDef::Load(path);
    EXPECT_EQ(def.header, file.header);
    EXPECT_EQ(def.additive, 1);

    auto e = std::make_unique<ParticleEmitter>();
    // The prototype starts stopped at the position stored in the file, (30, 40), not at the
    // defaults.
    e->LoadPrototype(path, nullptr, 50, true);
    EXPECT_TRUE(e->IsStopped());
    EXPECT_EQ(e->GetX(), 30);
    EXPECT_EQ(e->GetY(), 40);
    EXPECT_EQ(e->mAdditive, 1);
    e->Restart();
    // Steps of 1/50 s: nothing until one has gathered, then at most one step
    // per update (2 particles each), the rest of the time dropped.
    e->Update(0.01f);
    EXPECT_EQ(e->GetParticleCount(), 0);
    e->Update(0.01f);
    // Two updates of 0.01 s gather one step of 1/50 s, and 100 a second over 0.02 s gives 2
    // particles.
    EXPECT_EQ(e->GetParticleCount(), 2);
    // 0.05 s covers two and a half steps but adds only one step's 2 particles.
    e->Update(0.05f);
    EXPECT_EQ(e->GetParticleCount(), 4);
    e->Update(0.015f);
    EXPECT_EQ(e->GetParticleCount(), 6);
}

// A definition from a damaged file is no effect (a zero header), and the
// reason follows the file's name; the emitter's own prototype still takes
// what the file holds.
TEST_F(ParticleEmitterTest, ADamagedFileGivesNoEffectAndSaysWhy)
{
    VornTest::TempHome home;
    ParticleFile good;
    good.header = StillHeader(100, -1);
    good.additive = 1;
    const std::string whole = good.Encode();
    // Each damaged file is the good one with a single header field changed, so the message can be
    // tied to that field.
    auto with = [&](void (*change)(ParticleHeader&)) {
        ParticleFile file = good;
        change(file.header);
        return file.Encode();
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* problem;
    };
    // Numbers in the messages are printed in short float form (2e+09, 3e+38, nan). Rate, life and
    // duration must lie within 0 to 10000; size and colour within -10000 to 10000.
    const Case cases[] = {
        {"whole", whole, ""},
        {"empty", "", "is empty"},
        {"cut in its header", whole.substr(0, 100), "is cut short"},
        {"rate below 0", with([](ParticleHeader& h) { h.emissionRate = -1000; }),
         "is damaged: its emission rate -1000 is outside 0 to 10000"},
        {"rate too high", with([](ParticleHeader& h) { h.emissionRate = 2000000000; }),
         "is damaged: its emission rate 2e+09 is outside 0 to 10000"},
        {"huge size", with([](ParticleHeader& h) { h.sizeStart = 3e38f; }),
         "is damaged: its start size 3e+38 is outside -10000 to 10000"},
        {"life below 0", with([](ParticleHeader& h) { h.lifeMax = -1; }), "is damaged: its longest life -1 is outside 0 to 10000"},
        {"duration below 0", with([](ParticleHeader& h) { h.duration = -2; }), "is damaged: its duration -2 is outside 0 to 10000"},
        {"colour not a number", with([](ParticleHeader& h) { h.endColor.alpha = NAN; }),
         "is damaged: its end alpha nan is outside -10000 to 10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home.Sub("effect.psi");
        VornTest::WriteFile(path, c.bytes);
        // The message is preset so that a whole file must clear it to the empty string.
        std::string problem = "not set";
        const ParticleDef def = ParticleDef::Load(path, &problem);
        EXPECT_EQ(problem, c.problem);
        const bool good = std::string(c.problem).empty();
        // A damaged file gives the default header and additive 0; a whole one gives its own header
        // and additive 1.
        EXPECT_EQ(def.header == ParticleHeader(), !good);
        EXPECT_EQ(def.additive, good ? 1 : 0);
    }
    std::string problem;
    EXPECT_EQ(ParticleDef::Load(home.Sub("none.psi"), &problem).header, ParticleHeader());
    EXPECT_EQ(problem, "cannot be read");
}

// Draws one particle of an 8x8 white image at (40, 40) into a black image.
uint32_t DrawnPixel(bool additive, float uiScale, int x, int y)
{
    // The sprite and the screen are both opaque; PixelsChanged follows each direct write to the
    // pixel memory.
    MemoryImage sprite;
    sprite.CreateEmpty(8, 8);
    std::fill_n(sprite.GetPixels(), 64, 0xFFFFFFFFu);
    sprite.PixelsChanged();
    MemoryImage screen;
    screen.CreateEmpty(64, 64);
    std::fill_n(screen.GetPixels(), 64 * 64, 0xFF000000u);
    screen.PixelsChanged();

    ParticleManager manager(60);
    ParticleEmitter* e = manager.AddEmitter(StillHeader(100, -1), &sprite, 40, 40);
    e->mAdditive = additive ? 1 : 0;
    manager.Update(0.01f);
    // The UI scale is global and is set back to 1 right after drawing so that other draws are not
    // affected.
    SetUIScale(uiScale);
    Graphics g(&screen);
    // A distinctive colour set before Draw must still be set afterwards, with tinting off and the
    // normal draw mode.
    g.SetColor(Color(1, 2, 3, 4));
    manager.Draw(&g);
    SetUIScale(1.0f);
    EXPECT_EQ(g.color.ToPacked(), Color(1, 2, 3, 4).ToPacked());
    EXPECT_FALSE(g.GetTintImages());
    EXPECT_EQ(g.drawMode, DrawMode::Normal);
    // Only the colour bits are returned; the alpha is masked off.
    return screen.GetPixels()[y * 64 + x] & 0xFFFFFFu;
}

TEST_F(ParticleEmitterTest, DrawsAtTheScaledPositionAndRestoresTheContext)
{
    // The rotated and scaled draw goes through the triangle fills.
    InitTriangleRasterTable();
    // Normal particles are tinted with their colour (255 x 255 >> 8 = 254).
    EXPECT_EQ(DrawnPixel(false, 1.0f, 40, 40), 0xFE0000u);
    EXPECT_EQ(DrawnPixel(false, 1.0f, 20, 20), 0u);
    // At UI scale 0.5 the particle at (40, 40) is drawn at (20, 20), and nothing is left at (40,
    // 40).
    EXPECT_EQ(DrawnPixel(false, 0.5f, 20, 20), 0xFE0000u);
    EXPECT_EQ(DrawnPixel(false, 0.5f, 40, 40), 0u);
    // Additive ones are stretched without rotation, which a software image
    // draws untinted.
    EXPECT_NE(DrawnPixel(true, 1.0f, 40, 40), 0u);
    EXPECT_EQ(DrawnPixel(true, 1.0f, 20, 20), 0u);
    EXPECT_NE(DrawnPixel(true, 0.5f, 20, 20), 0u);
    EXPECT_EQ(DrawnPixel(true, 0.5f, 40, 40), 0u);
}

// Particles that a hostile effect file sends to the extremes are not drawn:
// their rectangles do not fit the window's int coordinates (or are not
// numbers at all). Drawn at 1.0 and 0.8 scale, additive and not.
TEST_F(ParticleEmitterTest, ParticlesBeyondAnyWindowAreNotDrawn)
{
    InitTriangleRasterTable();
    struct Case {
        const char* name;
        float gravity;
        float size;
    };
    // Gravity of -3.6e16 with a size of 1.07e8, an infinite size and a NaN size each give a
    // rectangle outside int coordinates.
    const Case cases[] = {
        {"falling up at -3.6e16 with size 1.07e8", -3.6e16f, 1.07e8f},
        {"infinite size", 0, INFINITY},
        {"size not a number", 0, NAN},
    };
    MemoryImage sprite;
    sprite.CreateEmpty(8, 8);
    std::fill_n(sprite.GetPixels(), 64, 0xFFFFFFFFu);
    sprite.PixelsChanged();
    for (const Case& c : cases) {
        for (const bool additive : {true, false}) {
            for (const float scale : {1.0f, 0.8f}) {
                ParticleHeader h = StillHeader(100, -1);
                h.gravityMin = h.gravityMax = c.gravity;
                h.sizeStart = h.sizeEnd = c.size;
                ParticleManager local(60);
                ParticleEmitter* e = local.AddEmitter(h, &sprite, 40, 40);
                e->mAdditive = additive ? 1 : 0;
                for (int i = 0; i < 3; ++i)
                    local.Update(0.01f);
                // Particles must exist, so an empty screen comes from skipping them and not from
                // having none.
                ASSERT_GT(e->GetParticleCount(), 0) << c.name;
                MemoryImage screen;
                screen.CreateEmpty(64, 64);
                std::fill_n(screen.GetPixels(), 64 * 64, 0xFF000000u);
                screen.PixelsChanged();
                SetUIScale(scale);
                Graphics g(&screen);
                local.Draw(&g);
                SetUIScale(1.0f);
                // A pixel counts as lit when any of its colour bits is set.
                const int lit = static_cast<int>(std::count_if(screen.GetPixels(), screen.GetPixels() + 64 * 64,
                                                               [](uint32_t px) { return (px & 0xFFFFFFu) != 0; }));
                EXPECT_EQ(lit, 0) << c.name << (additive ? " additive" : "") << " at " << scale;
            }
        }
    }
}

TEST(ParticleMathTest, RandomNumbersAndVectors)
{
    // seed 1 -> 2745024; (2745024 >> 16) x 65537 / 2^32 = 41 x 65537 / 2^32.
    SeedParticleRandom(1);
    EXPECT_FLOAT_EQ(NextRandom(0, 1), static_cast<float>(41.0 * 65537.0 / 4294967296.0));
    // Every one of 10000 draws lies within the closed range from -3 to 5.
    for (int i = 0; i < 10000; ++i) {
        const float v = NextRandom(-3, 5);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 5);
    }

    // FastInvSqrt stays within 0.2% of 1/sqrt across four orders of magnitude.
    for (float v : {0.01f, 1.0f, 4.0f, 12345.0f})
        EXPECT_NEAR(FastInvSqrt(v) * std::sqrt(v), 1.0f, 0.002f) << v;

    // The two-argument form gives the angle of (0, 1), pi/2. The four-argument form gives the
    // angle between (1, 0) and (0, 2), also pi/2, whatever their lengths.
    EXPECT_FLOAT_EQ(AngleOf(0, 1), 1.5707964f);
    EXPECT_FLOAT_EQ(AngleOf(1, 0, 0, 2), 1.5707964f);
    // Parallel vectors: the approximate lengths can take the dot product
    // past 1, which must not give NaN.
    for (float v = 0.01f; v < 10; v += 0.0137f) {
        // About 730 pairs, each (v, v) against (2v, 2v), are parallel, so the angle must stay near
        // 0, below 0.1.
        const float angle = AngleOf(v, v, 2 * v, 2 * v);
        ASSERT_FALSE(std::isnan(angle)) << v;
        ASSERT_LT(angle, 0.1f) << v;
    }
}

}  // namespace
