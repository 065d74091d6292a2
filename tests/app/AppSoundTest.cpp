// The application's hand-overs to the sound manager and the music
// interface, which Init makes as its last steps.
#include "tests/app/AppTestSupport.h"

#include "sound/AudiereMusicInterface.h"
#include "sound/DSoundManager.h"
#include "sound/SoundInstance.h"

#include <gtest/gtest.h>

namespace {

using namespace Vorn;
using namespace Vorn::Plat;
using VornTest::AppFixture;
using VornTest::ExitingTestApp;
using VornTest::ExitRequested;

class AppSoundTest : public ::testing::Test, public AppFixture<ExitingTestApp> {
protected:
    // Init makes the sound manager and music interface. Focus is given so the Deactivate and
    // Activate inputs later change state.
    void Open()
    {
        app->Init();
        host->ShowWindow(app->mMainWindow, SW_SHOWNORMAL);
        host->SetFocus(app->mMainWindow);
        Settle();
    }
    void Settle()
    {
        Message m;
        while (host->PeekMessage(m))
            host->DispatchMessage(m);
        while (app->FlushQueuedMessages()) {
        }
    }
};

TEST_F(AppSoundTest, InitMakesTheSoundManagerAndTheMusicInterfaceAndFocusMutesThem)
{
    Open();
    ASSERT_NE(app->mSoundManager, nullptr);
    EXPECT_TRUE(app->mSoundManager->IsReady());
    auto* music = dynamic_cast<AudiereMusicInterface*>(app->mMusicInterface);
    ASSERT_NE(music, nullptr);
    // Both levels start at the default volume of 0.85.
    EXPECT_DOUBLE_EQ(app->mSoundManager->EffectsLevel(), 0.85);
    EXPECT_FLOAT_EQ(music->MusicLevel(), 0.85f);

    // Losing activation mutes effects and music, and regaining it restores the 0.85 levels.
    host->Inject(ScriptedInput::Of(ScriptedInput::Kind::Deactivate));
    Settle();
    EXPECT_EQ(app->mSoundManager->EffectsLevel(), 0);
    EXPECT_EQ(music->MusicLevel(), 0);
    host->Inject(ScriptedInput::Of(ScriptedInput::Kind::Activate));
    Settle();
    EXPECT_DOUBLE_EQ(app->mSoundManager->EffectsLevel(), 0.85);
    EXPECT_FLOAT_EQ(music->MusicLevel(), 0.85f);

    app->SetMasterVolume(0.5);
    // The master volume reads back only to within 1e-4 of what was set.
    EXPECT_NEAR(app->GetMasterVolume(), 0.5, 1e-4);
    app->SilenceAndHide();
    EXPECT_EQ(music->MusicLevel(), 0);
}

TEST_F(AppSoundTest, TheSoundClockIsTheUpdateCount)
{
    Open();
    // The sound clock ignores wall time.
    const uint32_t before = app->SoundTimeMs();
    clock.AdvanceMs(5000);   // wall time alone changes nothing
    EXPECT_EQ(app->SoundTimeMs(), before);
    // Each UpdateFrames adds 10 ms, so two updates add 20.
    app->UpdateFrames();
    app->UpdateFrames();
    EXPECT_EQ(app->SoundTimeMs(), before + 20);
    EXPECT_EQ(GetSoundServices(), app.get());
}

TEST_F(AppSoundTest, NoSoundMakesASilentManagerAndAPlainMusicInterface)
{
    // Must be set before Init, which decides the kind of manager and music interface.
    app->mNoSound = true;
    Open();
    ASSERT_NE(app->mSoundManager, nullptr);
    EXPECT_FALSE(app->mSoundManager->IsReady());
    EXPECT_EQ(dynamic_cast<AudiereMusicInterface*>(app->mMusicInterface), nullptr);
    EXPECT_FALSE(app->mMusicInterface->LoadTrack(0, "anything.ogg"));
    // With no output, a played sample still gets a voice, which is marked as discarded.
    app->PlaySample(0);   // a silent voice, started and discarded
    SoundInstance* v = app->mSoundManager->VoiceAt(0);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->IsDiscarded());
}

TEST_F(AppSoundTest, AFatalSoundErrorShowsItsBoxAndEndsWithAFailure)
{
    Open();
    try {
        // The error box shows first. The exit that follows ends in ExitHook, which throws
        // ExitRequested carrying code 1 here.
        FatalSoundError("DSERR_OUTOFMEMORY", "Hey");
        ADD_FAILURE() << "the program went on";
    } catch (const ExitRequested& e) {
        EXPECT_EQ(e.code, 1);
    }
    ASSERT_FALSE(host->MessageBoxLog().empty());
    const MessageBoxRequest& box = host->MessageBoxLog().back().request;
    EXPECT_EQ(box.text, u"DSERR_OUTOFMEMORY");
    EXPECT_EQ(box.caption, u"Hey");
}

}  // namespace
