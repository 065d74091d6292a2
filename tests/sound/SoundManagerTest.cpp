/*
 * Checks the sound manager against a fake clock and a capture output. Slots are loaded from WAV
 * files by id and keep a name, and voices are made from a slot into a fixed table of places. Each
 * voice's level, balance and pitch end up as the volume, pan and frequency of its mixer buffer.
 * Each test builds its own DSoundManager after the fixture has set up the temporary home, clock
 * and services, and writes the sounds it needs before loading them. Finished auto-discard voices
 * are only reaped by a later NewVoice call, so the tests move the clock by hand to choose when
 * that happens.
 */
#include "SoundTestSupport.h"

#include "sound/DSoundInstance.h"

#include <cmath>
#include <limits>
#include <thread>

namespace {

using namespace SoundTest;

// Adds a sound writer and buffer readers to the shared fixture; the files go under the temporary
// home, which the fixture also makes the working folder, and there LoadSlot(id, "beep") finds
// beep.wav.
class SoundManagerTest : public SoundFixture {
protected:
    // A 16-bit mono sound of `frames` frames at the rate, as "name.wav".
    void WriteSound(const std::string& name, uint32_t rate, int frames, int16_t value = 1000)
    {
        // Every frame holds the same sample value, so a 22050 Hz sound of 2205 frames lasts 100 ms
        // and captured output is that value itself.
        VornTest::WriteFile(home.Sub(name + ".wav"), Wav(1, rate, 16, Samples16(std::vector<int16_t>(frames, value))));
    }

    // Null when the manager refuses the voice; callers assert on that before touching the buffer.
    DSoundInstance* Voice(DSoundManager& m, SoundId id) { return dynamic_cast<DSoundInstance*>(m.NewVoice(id)); }

    static int32_t Volume(DSoundInstance* v)
    {
        // Seeded with 1, a value no test expects, so a getter that leaves it unwritten fails the
        // check instead of giving a plausible reading.
        int32_t volume = 1;
        v->Buffer()->GetVolume(volume);
        return volume;
    }
    static int32_t Pan(DSoundInstance* v)
    {
        int32_t pan = 1;
        v->Buffer()->GetPan(pan);
        return pan;
    }
    static uint32_t Frequency(DSoundInstance* v)
    {
        // Seeded with 0, which no expected frequency uses, for the same reason.
        uint32_t hz = 0;
        v->Buffer()->GetFrequency(hz);
        return hz;
    }
};

// Levels map to buffer attenuation: 1 gives 0 and 0.5 gives -605; 0.0431 still gives -2000, but
// 0.04 and below, negatives and NaN all give -10000, while 1.5 gives a positive 376 with no upper
// cap.
TEST(SoundLevels, LevelToAttenuation)
{
    struct Case {
        double level;
        int32_t attenuation;
    };
    const Case cases[] = {
        {1, 0},          {0.85, -146},    {0.5, -605},     {0.25, -1138},   {0.1, -1682},
        {0.05, -1956},   {0.0431, -2000}, {0.04, -10000},  {0, -10000},     {1.5, 376},
        {-0.5, -10000},  {-1, -10000},    {std::numeric_limits<double>::quiet_NaN(), -10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelToAttenuation(c.level), c.attenuation) << c.level;
}

// The buffer volume is the attenuation of base level times voice level times effects level: base
// 0.5 alone gives -605, and a voice level of 0.5 on top makes 0.25 and -1138. The effects level
// also reaches voices that already exist.
TEST_F(SoundManagerTest, VolumeIsLevelTimesBaseTimesEffectsAndRefusedValuesChangeNothing)
{
    WriteSound("beep", 22050, 100);
    DSoundManager m(1, false);
    ASSERT_TRUE(m.LoadSlot(3, "beep"));
    ASSERT_TRUE(m.SetBaseLevel(3, 0.5));
    DSoundInstance* v = Voice(m, 3);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Volume(v), -605);
    v->SetLevel(0.5);   // 0.25
    EXPECT_EQ(Volume(v), -1138);
    m.SetEffectsLevel(0);   // every voice silent at once
    EXPECT_EQ(Volume(v), -10000);
    m.SetEffectsLevel(1);
    EXPECT_EQ(Volume(v), -1138);
    v->SetBaseLevel(3.0);   // 1.5: attenuation 376 is out of range, the buffer keeps -1138
    EXPECT_EQ(Volume(v), -1138);
    // A NaN level is stored as is, which the next check shows by NaN being unequal to itself, and
    // the buffer goes silent at -10000.
    v->SetLevel(std::nan(""));
    EXPECT_EQ(Volume(v), -10000);
    EXPECT_EQ(v->GetLevel() != v->GetLevel(), true);
}

// The cases run in order on one voice: 12 steps double 22050 to 44100, -12 gives 11024, and shifts
// far down or up stop at 100 and 100000.
TEST_F(SoundManagerTest, PitchStepsAreRelativeToTheBaseFrequency)
{
    WriteSound("low", 22050, 100);
    DSoundManager m(1, false);
    ASSERT_TRUE(m.LoadSlot(0, "low"));
    DSoundInstance* v = Voice(m, 0);
    ASSERT_NE(v, nullptr);
    struct Case {
        double steps;
        uint32_t hz;
    };
    // Each shift starts from 22050 again, never from the previous shift.
    const Case cases[] = {{12, 44100}, {-12, 11024}, {-100, 100}, {24, 88200}, {12, 44100}, {0, 22050}, {40, 100000}};
    for (const Case& c : cases) {
        v->ShiftPitch(c.steps);
        EXPECT_EQ(Frequency(v), c.hz) << c.steps;
    }
}

// Pan is the slot's base balance plus the voice's balance: 3000 + (-1000) gives 2000 and 3000 +
// 7000 reaches 10000. A sum one past either end (7001 or -13001) is refused, so the pan keeps the
// value of the case before it, which is why each such case repeats the previous expected pan.
TEST_F(SoundManagerTest, PanIsTheSumAndOutOfRangeSumsAreRefused)
{
    WriteSound("p", 22050, 100);
    DSoundManager m(1, false);
    ASSERT_TRUE(m.LoadSlot(1, "p"));
    ASSERT_TRUE(m.SetBaseBalance(1, 3000));
    DSoundInstance* v = Voice(m, 1);
    EXPECT_EQ(Pan(v), 3000);
    struct Case {
        int balance;
        int32_t pan;
    };
    const Case cases[] = {{-1000, 2000}, {7000, 10000}, {7001, 10000}, {-13000, -10000}, {-13001, -10000}, {0, 3000}};
    for (const Case& c : cases) {
        v->SetBalance(c.balance);
        EXPECT_EQ(Pan(v), c.pan) << c.balance;
    }
    // Changing the base on the voice itself, with the balance back at 0, gives -3000.
    v->SetBaseBalance(-3000);
    EXPECT_EQ(Pan(v), -3000);
}

// Fills every place, so the next request is refused until a discard frees place 7, which the next
// voice takes.
TEST_F(SoundManagerTest, ThirtyTwoVoicePlacesReuseAndTheReapTime)
{
    WriteSound("v", 22050, 2205);   // 100 ms
    DSoundManager m(1, false);
    ASSERT_TRUE(m.LoadSlot(0, "v"));
    std::vector<SoundInstance*> voices;
    for (int i = 0; i < kVoiceCount; ++i) {
        voices.push_back(m.NewVoice(0));
        ASSERT_NE(voices.back(), nullptr) << i;
    }
    EXPECT_EQ(m.NewVoice(0), nullptr);
    voices[7]->Discard();
    SoundInstance* reused = m.NewVoice(0);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(m.VoiceAt(7), reused);
    EXPECT_EQ(m.NewVoice(0), nullptr);

    // Finished auto-discard voices are reaped when a voice is asked for
    // more than a second after the last reap.
    m.FreeAllVoices();
    // Goes past one second since the last reap, so the first of the next requests reaps and
    // restarts the timer.
    clock.AdvanceMs(1001);
    for (int i = 0; i < 6; ++i)
        voices[i] = m.NewVoice(0);   // the first one reaps and notes the time
    // Started once, not looping, with auto-discard; the 100 ms sound ends during the 200 ms step
    // below.
    voices[3]->StartVoice(false, true);
    voices[5]->StartVoice(false, true);
    voices[0]->Discard();
    clock.AdvanceMs(200);   // both have ended
    SoundInstance* early = m.NewVoice(0);
    EXPECT_EQ(m.VoiceAt(0), early);   // the discarded place, no reap yet
    EXPECT_EQ(m.VoiceAt(3), voices[3]);
    EXPECT_EQ(m.VoiceAt(5), voices[5]);
    // Now 1001 ms after the reap at the first request, so this request reaps places 3 and 5 and
    // takes place 3, the lower one.
    clock.AdvanceMs(801);
    SoundInstance* late = m.NewVoice(0);
    EXPECT_EQ(m.VoiceAt(3), late);   // reaped, then the first empty place
    EXPECT_EQ(m.VoiceAt(5), nullptr);
}

// Even with no reap, a finished auto-discard voice counts as reusable: after 150 ms the 100 ms
// voice has ended and place 0 is taken again, while the looping voice keeps place 1.
TEST_F(SoundManagerTest, AFinishedAutoDiscardVoiceIsTheFirstReusablePlace)
{
    WriteSound("v", 22050, 2205);
    DSoundManager m(1, false);
    ASSERT_TRUE(m.LoadSlot(0, "v"));
    clock.AdvanceMs(2000);
    SoundInstance* first = m.NewVoice(0);
    first->StartVoice(false, true);
    SoundInstance* second = m.NewVoice(0);
    second->StartVoice(true, true);   // looping: never finishes
    clock.AdvanceMs(150);
    m.NewVoice(0);   // no reap yet (150 ms): place 0 is reusable, place 1 is not
    EXPECT_NE(m.VoiceAt(0), nullptr);
    EXPECT_EQ(m.VoiceAt(1), second);
    EXPECT_TRUE(second->IsSounding());
    // HaltAll keeps auto-discard: the halted loop is reaped later.
    m.HaltAll();
    EXPECT_TRUE(second->IsDiscarded());
}

// A manager built with 0 is not ready: loads report success but count nothing, voices are still
// handed out, and starting one fails and discards it, so the next voice takes place 0.
TEST_F(SoundManagerTest, SoundOff)
{
    WriteSound("quiet", 22050, 100);
    DSoundManager m(0, false);
    EXPECT_FALSE(m.IsReady());
    EXPECT_TRUE(m.LoadSlot(5, "quiet"));
    EXPECT_EQ(m.CountLoadedSounds(), 0);
    SoundInstance* v = m.NewVoice(5);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->StartVoice(false, true));
    EXPECT_FALSE(v->IsSounding());
    EXPECT_TRUE(v->IsDiscarded());
    EXPECT_EQ(m.GetMixerLevel(), 0);
    // A silent voice that was not started keeps its place.
    SoundInstance* w = m.NewVoice(5);
    EXPECT_FALSE(w->IsDiscarded());
    EXPECT_EQ(m.VoiceAt(0), w);
}

// Lookup by name loads a new sound into the highest free slot, searching down from 255, while
// FirstFreeSlot searches up from 0. A failed load still claims its slot and name.
TEST_F(SoundManagerTest, SlotSearchOrderAndAFullTable)
{
    WriteSound("s", 8000, 10);
    DSoundManager m(1, false);
    EXPECT_EQ(m.FirstFreeSlot(), 0);
    EXPECT_EQ(m.FindOrLoadSlot("s"), 255);   // the top end
    EXPECT_EQ(m.FindOrLoadSlot("s"), 255);   // found by name
    EXPECT_EQ(m.FindOrLoadSlot("nothing"), -1);
    // The failed load keeps its name, so the name is found (without sound).
    EXPECT_EQ(m.FindOrLoadSlot("nothing"), 254);
    EXPECT_FALSE(m.SlotLoaded(254));
    ASSERT_TRUE(m.LoadSlot(0, "s"));
    EXPECT_EQ(m.FirstFreeSlot(), 1);
    // With slots 0 and 255 already loaded this fills all 256, so neither search finds a place.
    for (SoundId id = 1; id < 255; ++id)
        ASSERT_TRUE(m.LoadSlot(id, "s"));
    EXPECT_EQ(m.CountLoadedSounds(), 256);
    EXPECT_EQ(m.FirstFreeSlot(), -1);
    EXPECT_EQ(m.FindOrLoadSlot("other"), -1);
    // Freeing one slot clears its name and makes it the first free slot again.
    m.FreeSlot(17);
    EXPECT_EQ(m.FirstFreeSlot(), 17);
    EXPECT_EQ(m.SlotName(17), "");
    // Unlike FreeSlot, FreeAllSlots unloads the sounds but keeps their names.
    m.FreeAllSlots();
    EXPECT_EQ(m.CountLoadedSounds(), 0);
    EXPECT_EQ(m.SlotName(3), "s");   // names stay
}

// Ids below 0 or above 255 are refused by every call and leave the table unchanged; FreeSlot has
// no result, so it only has to return.
TEST_F(SoundManagerTest, IdsOutsideTheTableAreRefusedEverywhere)
{
    WriteSound("s", 8000, 10);
    DSoundManager m(1, false);
    for (SoundId id : {-1, 256, -1000, 100000}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(m.LoadSlot(id, "s"));
        m.FreeSlot(id);
        EXPECT_FALSE(m.SetBaseLevel(id, 0.5));
        EXPECT_FALSE(m.SetBaseBalance(id, 100));
        EXPECT_EQ(m.NewVoice(id), nullptr);
    }
    EXPECT_EQ(m.CountLoadedSounds(), 0);
    EXPECT_EQ(m.NewVoice(4), nullptr);   // an empty slot has no voice
}

TEST_F(SoundManagerTest, AFailedLoadKeepsTheNameUntilFreed)
{
    DSoundManager m(1, false);
    EXPECT_FALSE(m.LoadSlot(9, "missing"));
    EXPECT_EQ(m.SlotName(9), "missing");
    EXPECT_EQ(m.FindOrLoadSlot("missing"), 9);
    m.FreeSlot(9);
    EXPECT_EQ(m.SlotName(9), "");
}

// When duplicating the slot's buffer for a new voice fails, the manager ends the program with code
// 1, which TestServices turns into ProgramEnded so the loop goes on. Out-of-memory and
// invalid-call errors first show a box captioned "Hey" with the error name; a generic error shows
// none.
TEST_F(SoundManagerTest, AFailedDuplicationShowsItsBoxAndEndsTheProgram)
{
    WriteSound("d", 8000, 10);
    DSoundManager m(1, false);
    ASSERT_TRUE(m.LoadSlot(0, "d"));
    struct Case {
        Plat::DSResult code;
        const char* box;
    };
    const Case cases[] = {{Plat::DSERR_OUTOFMEMORY, "Hey: DSERR_OUTOFMEMORY"},
                          {Plat::DSERR_INVALIDCALL, "Hey: DSERR_INVALIDCALL"},
                          {Plat::DSERR_GENERIC, nullptr}};
    for (const Case& c : cases) {
        // Cleared for each case because the services object lives for the whole test.
        services.boxes.clear();
        m.Device()->InjectFailure(Plat::MixerOp::DuplicateBuffer, c.code);
        try {
            m.NewVoice(0);
            ADD_FAILURE() << "the program went on";
        } catch (const ProgramEnded& e) {
            EXPECT_EQ(e.code, 1);
        }
        if (c.box)
            EXPECT_EQ(services.boxes, std::vector<std::string>{c.box});
        else
            EXPECT_TRUE(services.boxes.empty());
    }
}

// Whether a voice is sounding follows the fake clock alone: pulling two seconds of output leaves
// the one-second sound sounding until the clock moves 1000 ms.
TEST_F(SoundManagerTest, StatusFollowsTheSoundClockAndMixerLevelIsOurOwn)
{
    WriteSound("t", 22050, 22050, 8000);   // one second
    DSoundManager m(1, false);
    ASSERT_TRUE(m.LoadSlot(0, "t"));
    SoundInstance* v = m.NewVoice(0);
    ASSERT_TRUE(v->StartVoice(false, false));
    Capture(m)->Pull(44100 * 2);   // the device playing it through changes nothing
    EXPECT_TRUE(v->IsSounding());
    clock.AdvanceMs(1000);
    EXPECT_FALSE(v->IsSounding());

    // The mixer level scales captured samples: 8000 at 0.5 comes out near 4000, and level 1 gives
    // back 8000 exactly.
    m.SetMixerLevel(0.5);
    EXPECT_NEAR(m.GetMixerLevel(), 0.5, 1e-4);
    // Restarted looping so the pulls below have a sample to read.
    v->StartVoice(true, false);
    EXPECT_NEAR(Capture(m)->Pull(1)[0], 4000, 2);
    m.SetMixerLevel(1);
    EXPECT_EQ(Capture(m)->Pull(1)[0], 8000);
}

// Three threads share one manager: one pulls output, one reloads slots 1 to 8, and the main thread
// makes and starts voices and looks names up. The test passes if all of this finishes without a
// crash or hang.
TEST_F(SoundManagerTest, VoicesAndLoadingOnTwoThreads)
{
    WriteSound("x", 22050, 200);
    DSoundManager m(1, false);
    ASSERT_TRUE(m.LoadSlot(0, "x"));
    std::atomic<bool> done{false};
    std::thread output([&] {
        while (!done)
            Capture(m)->Pull(256);
    });
    std::thread loader([&] {
        for (int i = 0; i < 40; ++i)
            m.LoadSlot(1 + i % 8, "x");
    });
    for (int i = 0; i < 200; ++i) {
        if (SoundInstance* v = m.NewVoice(0))
            v->StartVoice(i % 3 == 0, true);
        m.FindOrLoadSlot("x");
    }
    loader.join();
    done = true;
    output.join();
    // Slot 0 and at least one of slots 1 to 8 stay loaded, hence at least 2.
    EXPECT_GE(m.CountLoadedSounds(), 2);
}

}  // namespace
