#include "SoundTestSupport.h"

#include "sound/AudiereMusicInterface.h"
#include "sound/SoundDevice.h"
#include "platform/ByteSource.h"

#include <cmath>
#include <fstream>

namespace {

using namespace SoundTest;

class MusicTest : public SoundFixture {
protected:
    MusicTest()
    {
        std::ifstream in(Fixture("mono.ogg"), std::ios::binary);
        VornTest::WriteFile(home.Sub("music/a.ogg"), std::string(std::istreambuf_iterator<char>(in), {}));
        std::ifstream in2(Fixture("stereo.ogg"), std::ios::binary);
        VornTest::WriteFile(home.Sub("music/b.ogg"), std::string(std::istreambuf_iterator<char>(in2), {}));
    }

    float Volume(TrackId id) { return music.FindTrack(id)->stream->GetVolume(); }

    Plat::CaptureAudioOutput* Output() { return dynamic_cast<Plat::CaptureAudioOutput*>(device->Output()); }

    std::shared_ptr<Plat::Mixer> device = OpenSoundDevice();
    AudiereMusicInterface music{device};
};

TEST_F(MusicTest, FadeInClimbsToTheCapAndStays)
{
    ASSERT_TRUE(music.LoadTrack(1, "music/a.ogg"));
    music.SetMusicLevel(0.5);
    music.FadeTrackIn(1, 0, 0.004, false);
    EXPECT_TRUE(music.IsTrackPlaying(1));
    EXPECT_EQ(Volume(1), 0.0f);   // starts silent
    for (int tick = 1; tick <= 250; ++tick) {
        music.TickMusic();
        if (tick == 100) {
            EXPECT_NEAR(music.FindTrack(1)->level, 0.4, 1e-9);
            EXPECT_NEAR(Volume(1), 0.2f, 1e-6);
        }
    }
    // 250 steps of 0.004 reach 1 (give or take the last rounding), the next
    // one ends the fade at the cap.
    EXPECT_NEAR(music.FindTrack(1)->level, 1.0, 1e-9);
    music.TickMusic();
    EXPECT_EQ(music.FindTrack(1)->fadeState, 0);
    EXPECT_EQ(music.FindTrack(1)->level, 1.0);
    music.TickMusic();
    EXPECT_EQ(music.FindTrack(1)->level, 1.0);
    EXPECT_FLOAT_EQ(Volume(1), 0.5f);
}

TEST_F(MusicTest, FadeOutWithAndWithoutStop)
{
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        ASSERT_TRUE(music.LoadTrack(2, "music/b.ogg"));
        music.SetMusicLevel(1);
        music.StartTrack(2, 0, false);
        music.SetTrackLevel(2, 1.0);
        music.FadeTrackOut(2, stop, 0.008);
        for (int tick = 0; tick < 124; ++tick)
            music.TickMusic();
        EXPECT_TRUE(music.IsTrackPlaying(2));
        EXPECT_NEAR(music.FindTrack(2)->level, 0.008, 1e-9);
        // 125 steps bring it to 0 (the rounding decides whether the 125th or
        // the 126th step goes below).
        for (int tick = 0; tick < 2; ++tick)
            music.TickMusic();
        EXPECT_EQ(music.FindTrack(2)->level, 0.0);
        EXPECT_EQ(music.FindTrack(2)->fadeState, 0);
        EXPECT_EQ(Volume(2), 0.0f);
        EXPECT_EQ(music.IsTrackPlaying(2), !stop);
    }
}

TEST_F(MusicTest, LevelsCapsAndTheMusicLevel)
{
    ASSERT_TRUE(music.LoadTrack(1, "music/a.ogg"));
    ASSERT_TRUE(music.LoadTrack(2, "music/b.ogg"));
    music.StartTrack(1, 0, false);
    EXPECT_EQ(Volume(1), 0.0f);   // a fresh track's level is 0
    music.SetTrackLevel(1, 2.0);
    EXPECT_EQ(music.FindTrack(1)->level, 1.0);
    music.SetTrackLevelCap(1, 0.3);
    music.SetTrackLevel(1, 0.8);
    EXPECT_EQ(music.FindTrack(1)->level, 0.3);
    music.SetTrackLevel(2, 1.0);
    music.StopTrack(2);
    music.SetMusicLevel(0.25);
    EXPECT_FLOAT_EQ(Volume(1), 0.075f);   // playing: at once
    EXPECT_FLOAT_EQ(Volume(2), 0.5f);     // stopped: when it starts again
    music.StartTrack(2, 0, false);
    EXPECT_FLOAT_EQ(Volume(2), 0.25f);
    music.SetTrackLevel(1, -1);   // below 0 plays as silence
    EXPECT_EQ(Volume(1), 0.0f);
}

TEST_F(MusicTest, PauseResumeAndWhatTheClockDecides)
{
    ASSERT_TRUE(music.LoadTrack(1, "music/a.ogg"));   // 0.5 s at 22050 Hz
    music.ResumeTrack(1);   // not paused: nothing
    EXPECT_FALSE(music.IsTrackPlaying(1));
    music.StartTrack(1, 0, true);
    clock.AdvanceMs(200);
    music.PauseTrack(1);
    EXPECT_EQ(music.FindTrack(1)->savedPosition, 4410);
    EXPECT_FALSE(music.IsTrackPlaying(1));
    clock.AdvanceMs(5000);
    music.ResumeTrack(1);
    EXPECT_TRUE(music.IsTrackPlaying(1));
    clock.AdvanceMs(299);
    EXPECT_TRUE(music.IsTrackPlaying(1));
    clock.AdvanceMs(1);
    EXPECT_FALSE(music.IsTrackPlaying(1));   // a single play ran out by the clock
    music.StartTrack(1, 0, false);           // looping never runs out
    clock.AdvanceMs(60000);
    EXPECT_TRUE(music.IsTrackPlaying(1));
}

TEST_F(MusicTest, TheTrackIsHeard)
{
    ASSERT_TRUE(music.LoadTrack(1, "music/b.ogg"));
    music.SetMusicLevel(1);
    music.StartTrack(1, 0, false);
    music.SetTrackLevel(1, 1.0);
    int peak = 0;
    for (int16_t s : Output()->Pull(4410))
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 5000);
    music.SetMusicLevel(0);
    for (int16_t s : Output()->Pull(4410))
        ASSERT_EQ(s, 0);
    // A loop goes on past the end of the file.
    music.SetMusicLevel(1);
    Output()->Pull(44100);
    peak = 0;
    for (int16_t s : Output()->Pull(441))
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 1000);
}

TEST_F(MusicTest, ReplaceMissingFileAndUnload)
{
    ASSERT_TRUE(music.LoadTrack(1, "music/a.ogg"));
    music.SetTrackLevel(1, 0.7);
    ASSERT_TRUE(music.LoadTrack(1, "music/b.ogg"));   // replaces, with fresh values
    EXPECT_EQ(music.FindTrack(1)->fileName, "music/b.ogg");
    EXPECT_EQ(music.FindTrack(1)->level, 0.0);
    EXPECT_FALSE(music.LoadTrack(1, "music/none.ogg"));
    EXPECT_FALSE(music.LoadTrack(3, "music"));   // a folder, no sound
    EXPECT_EQ(music.FindTrack(1)->fileName, "music/b.ogg");
    EXPECT_FALSE(music.IsTrackLoaded(3));
    // Calls on a missing track do nothing.
    music.FadeTrackIn(3, 0, 0.004, false);
    music.SetTrackLevel(3, 1);
    EXPECT_FALSE(music.IsTrackPlaying(3));
    music.UnloadTrack(1);
    EXPECT_FALSE(music.IsTrackLoaded(1));
    ASSERT_TRUE(music.LoadTrack(4, "music/a.ogg"));
    music.UnloadAllTracks();
    EXPECT_FALSE(music.IsTrackLoaded(4));
}

// A file cut short would play its first part and loop as if whole: it is
// refused, with the reason, whether it ends inside a page or right after
// one that does not end the stream.
TEST_F(MusicTest, ADamagedFileIsRefusedWithItsReason)
{
    const std::string whole = VornTest::ReadFile(home.Sub("music/b.ogg"));
    const size_t lastPage = whole.rfind("OggS");
    ASSERT_NE(lastPage, std::string::npos);
    ASSERT_GT(lastPage, 0u);
    struct Case {
        const char* name;
        std::string bytes;
        const char* problem;
    };
    const Case cases[] = {
        {"whole", whole, ""},
        {"halved", whole.substr(0, whole.size() / 2), "is cut short"},
        {"one byte short", whole.substr(0, whole.size() - 1), "is cut short"},
        {"without its last page", whole.substr(0, lastPage), "is cut short"},
        {"empty", "", "is empty"},
        {"no Ogg", std::string(4096, 'x'), "is not an Ogg stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornTest::WriteFile(home.Sub("music/c.ogg"), c.bytes);
        EXPECT_EQ(MusicFileProblem("music/c.ogg"), c.problem);
        // An open source is checked where it is and, when sound, given back at its start.
        Plat::MemoryByteSource open(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(MusicFileProblem(&open), c.problem);
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(open.Tell(), 0);
        }
        EXPECT_EQ(music.LoadTrack(5, "music/c.ogg"), std::string(c.problem).empty());
        EXPECT_EQ(music.LoadProblem(), c.problem);
        music.UnloadTrack(5);
    }
    EXPECT_FALSE(music.LoadTrack(5, "music/none.ogg"));
    EXPECT_EQ(music.LoadProblem(), "cannot be read");
}

TEST_F(MusicTest, NoDeviceAndMusicSwitchedOff)
{
    AudiereMusicInterface without(nullptr);
    EXPECT_FALSE(without.LoadTrack(1, "music/a.ogg"));
    EXPECT_FALSE(without.IsTrackLoaded(1));
    MusicInterface off;
    EXPECT_FALSE(off.LoadTrack(1, "music/a.ogg"));
    off.FadeTrackIn(1, 0, 0.004, false);
    off.TickMusic();
    EXPECT_FALSE(off.IsTrackPlaying(1));
}

}  // namespace
