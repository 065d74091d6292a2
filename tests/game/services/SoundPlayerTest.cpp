/*
 * Checks SoundPlayer's per-id cooldown against a host that maps two ids to sample numbers and logs
 * each sample it is asked to play. SetUp attaches the host to the shared instance and TearDown
 * destroys the instance, so each test starts without cooldowns.
 */
#include "game/services/SoundPlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace Vorn {
namespace {

class RecordingHost : public GameServicesHost {
public:
    std::vector<int> played;
    int FindSoundId(std::string_view id) override
    {
        if (id == "SOUND_A")
            return 3;
        if (id == "SOUND_B")
            return 4;
        // Any other id is unknown, and Play then plays nothing.
        return -1;
    }
    void PlaySample(int soundId) override { played.push_back(soundId); }
};

class SoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { SoundPlayer::Instance()->SetApp(&host); }
    void TearDown() override { SoundPlayer::Destroy(); }
    RecordingHost host;
};

TEST_F(SoundPlayerTest, CooldownHoldsARepeatBackForAboutTwentyUpdates)
{
    SoundPlayer& player = *SoundPlayer::Instance();
    player.Play("SOUND_A", 0.2f);
    player.Play("SOUND_A", 0.2f);
    player.Play("SOUND_B", 0.2f);  // other ids are not held back
    EXPECT_EQ(host.played, (std::vector<int>{3, 4}));
    int updates = 0;
    // Counts Update calls until SOUND_A is free again. The cap of 100 stops the loop if the
    // cooldown never ends.
    while (player.IsCoolingDown("SOUND_A") && updates < 100) {
        player.Update();
        ++updates;
        // At 19 updates SOUND_A is still held back, so this Play adds nothing.
        if (updates == 19) {
            player.Play("SOUND_A", 0.2f);
            EXPECT_EQ(host.played.size(), 2u);
        }
    }
    EXPECT_GE(updates, 20);
    EXPECT_LE(updates, 21);
    player.Play("SOUND_A", 0.2f);
    EXPECT_EQ(host.played, (std::vector<int>{3, 4, 3}));
}

TEST_F(SoundPlayerTest, NoCooldownAndUnknownIds)
{
    SoundPlayer& player = *SoundPlayer::Instance();
    for (int i = 0; i < 3; ++i)
        player.Play("SOUND_A", 0);
    EXPECT_EQ(host.played, (std::vector<int>{3, 3, 3}));
    player.Play("SOUND_MISSING", 1.0f);
    EXPECT_EQ(host.played.size(), 3u);
    EXPECT_FALSE(player.IsCoolingDown("SOUND_MISSING"));

    player.SetApp(nullptr);
    // Play still runs once the application has been cleared, and nothing reaches the host.
    player.Play("SOUND_B", 0);  // no application yet: silence, no crash
    EXPECT_EQ(host.played.size(), 3u);
}

}  // namespace
}  // namespace Vorn
