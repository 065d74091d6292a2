// The options dialog opened from the main menu on the generated data: what
// closing applies (by OK or Escape), the sliders changing the volumes at
// once, the test click of the sound slider, the check boxes, the
// full-screen box without a windowed mode, volumes that are not numbers, and
// the 3D choice closing makes on the program's display.
#include <gtest/gtest.h>

#include <cmath>

#include "display/D3DTester.h"
#include "display/DDAppDisplay.h"
#include "game/services/GameServicesHost.h"
#include "game/services/UserManager.h"
#include "game/screens/CButton.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/CMySlider.h"
#include "game/screens/COptionsDialog.h"
#include "tests/game/support/DialogsTestSupport.h"
#include "platform/DrawDevice.h"
#include "platform/Presenter.h"
#include "platform/Settings.h"
#include "widgets/Checkbox.h"
#include "widgets/DialogButton.h"

namespace {

using namespace Vorn;
using namespace VornTest;

constexpr uint8_t kEscape = 27;

UserRecord StoredProfile()
{
    GameServicesHost standalone;
    UserManager users(standalone);
    users.LoadUsers();
    return users.GetActiveUser() ? *users.GetActiveUser() : UserRecord();
}

// A number the game's settings file in the temporary home holds; -1 when
// it holds no four-byte value of that name.
int64_t StoredSetting(const GameFixture& f, const char* name)
{
    Plat::Settings settings(f.home.Sub("settings.ini"));
    Plat::RegType type = 0;
    std::vector<uint8_t> value;
    if (!settings.QueryValue("SOFTWARE\\Orlavent\\Tessmere", name, type, value) || value.size() != 4)
        return -1;
    return int64_t{value[0]} | int64_t{value[1]} << 8 | int64_t{value[2]} << 16 | int64_t{value[3]} << 24;
}

// The active profile holds these volumes (the profile file made as the game
// makes it).
void StoreProfileVolumes(double music, double sound)
{
    GameServicesHost standalone;
    UserManager users(standalone);
    users.LoadUsers();
    users.SetMusicVolume(music);
    users.SetSoundVolume(sound);
}

// On a desktop larger than the window, so that it can also run windowed.
struct OptionsRun {
    GameFixture f{GeneratedData(), 1600, 1200};
    std::unique_ptr<SoundLog> sounds;
    COptionsDialog* dialog = nullptr;

    // beforeInit may put another application in place or stage the profile.
    explicit OptionsRun(const std::function<void(GameFixture&)>& beforeInit = {})
    {
        WriteProfiles(f, {{u"Ann", {}, {}}});
        if (beforeInit)
            beforeInit(f);
        f.app->Init();
        f.app->paintFrames = true;
        sounds = std::make_unique<SoundLog>();
    }

    // Clicks the main menu's options button and waits for the dialog.
    void Open()
    {
        f.Then([this] { ClickWidget(f, f.app->mMainMenuScreen->GetButton(CMainMenuScreen::kOptions)); },
               [this] { return f.Settled() && f.app->mMainMenuScreen != nullptr; });
        f.Then(
            [this] {
                dialog = dynamic_cast<COptionsDialog*>(f.app->FindDialog(DialogIdOptions));
                sounds->Clear();
            },
            [this] {
                auto* d = dynamic_cast<GameDialog*>(f.app->FindDialog(DialogIdOptions));
                return d && d->IsFullyOpen();
            });
    }

    void WaitClosed()
    {
        f.Then([] {}, [this] { return f.app->FindDialog(DialogIdOptions) == nullptr; });
    }

    // Drags a slider's thumb to a value through the pointer.
    void Drag(CMySlider* slider, double to)
    {
        const int travel = slider->width - slider->ThumbLength();
        const int y = slider->y + slider->height / 2;
        const int from = slider->x + slider->ThumbPosition() + slider->ThumbLength() / 2;
        const int target = from + static_cast<int>((to - slider->value) * travel);
        f.host->Inject(Plat::ScriptedInput::Move(from, y));
        f.host->Inject(Plat::ScriptedInput::Press(Plat::MouseButton::Left, from, y));
        f.host->Inject(Plat::ScriptedInput::Move(target, y));
        f.host->Inject(Plat::ScriptedInput::Release(Plat::MouseButton::Left, target, y));
    }

    void Finish()
    {
        f.Then([this] { f.app->Shutdown(); });
        ASSERT_TRUE(f.Run());
    }
};

TEST(OptionsDialogTest, ClosingByOkOrEscapeAppliesEverySetting)
{
    struct Case {
        bool byEscape;
        bool toggleFullScreen;
        bool toggleTips;
    };
    const Case cases[] = {{false, false, false}, {true, true, true}, {false, true, false}, {true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.byEscape << c.toggleFullScreen << c.toggleTips);
        OptionsRun run;
        auto& f = run.f;
        bool wasWindowed = false;
        double music = 0;
        run.Open();
        f.Then([&] {
            ASSERT_NE(run.dialog, nullptr);
            wasWindowed = f.app->mIsWindowed;
            EXPECT_EQ(run.dialog->FullScreenBox()->IsTicked(), !wasWindowed);
            EXPECT_TRUE(run.dialog->TipsBox()->IsTicked());  // no flag yet: tips on
            EXPECT_EQ(f.app->GetUserManager()->GetFlag("disable_tips"), 0);
            if (c.toggleFullScreen)
                ClickWidget(f, run.dialog->FullScreenBox());
            if (c.toggleTips)
                ClickWidget(f, run.dialog->TipsBox());
        });
        f.ThenAfter(2, [&] {
            EXPECT_EQ(run.sounds->Count("SOUND_BUTTON_CLICK"), int(c.toggleFullScreen) + int(c.toggleTips));
            // Nothing is applied before the dialog has closed.
            EXPECT_EQ(f.app->mIsWindowed, wasWindowed);
            EXPECT_EQ(f.app->GetUserManager()->GetFlag("disable_tips"), 0);
            run.Drag(run.dialog->MusicSlider(), 0.25);
        });
        f.ThenAfter(2, [&] {
            music = f.app->GetMusicVolume();
            EXPECT_NEAR(music, 0.25, 0.02);
            EXPECT_NE(StoredProfile().mMusicVolume, music);
            run.sounds->Clear();
            if (c.byEscape)
                PressKey(f, kEscape);
            else
                ClickWidget(f, run.dialog->OkButton());
        });
        run.WaitClosed();
        f.ThenAfter(2, [&] {
            EXPECT_EQ(f.app->mIsWindowed, c.toggleFullScreen ? !wasWindowed : wasWindowed);
            EXPECT_EQ(f.app->mWantWindowed, f.app->mIsWindowed);
        });
        run.Finish();
        EXPECT_EQ(run.sounds->Count("SOUND_BUTTON_CLICK"), c.byEscape ? 0 : 1);
        const UserRecord stored = StoredProfile();
        EXPECT_EQ(stored.mMusicVolume, music);
        EXPECT_EQ(stored.mSoundVolume, f.app->GetSfxVolume());
        EXPECT_EQ(stored.GetFlag(u"disable_tips"), c.toggleTips ? 1 : 0);
    }
}

TEST(OptionsDialogTest, TheSoundSliderSetsTheVolumeAtOnceAndClicksAtItSoon)
{
    OptionsRun run;
    auto& f = run.f;
    run.Open();
    f.Then([&] { run.Drag(run.dialog->SoundSlider(), 0.5); });
    f.ThenAfter(2, [&] {
        EXPECT_NEAR(f.app->GetSfxVolume(), 0.5, 0.02);
        EXPECT_TRUE(run.dialog->SoundTestPending());
        EXPECT_EQ(run.sounds->Count("SOUND_BUTTON_CLICK"), 0);
    });
    f.ThenAfter(10, [&] { EXPECT_EQ(run.sounds->Count("SOUND_BUTTON_CLICK"), 0); });
    f.ThenAfter(8, [&] {
        EXPECT_EQ(run.sounds->Count("SOUND_BUTTON_CLICK"), 1);
        EXPECT_FALSE(run.dialog->SoundTestPending());
        // A change of screen mode while the dialog is up re-ticks its box.
        f.app->SwitchScreenMode(!f.app->mIsWindowed, false, false);
        EXPECT_EQ(run.dialog->FullScreenBox()->IsTicked(), !f.app->mIsWindowed);
        f.app->SwitchScreenMode(!f.app->mIsWindowed, false, false);
        EXPECT_EQ(run.dialog->FullScreenBox()->IsTicked(), !f.app->mIsWindowed);
    });
    run.Finish();
}

TEST(OptionsDialogTest, VolumesThatAreNotNumbersNeverReachTheSlidersOrTheProfile)
{
    OptionsRun run;
    auto& f = run.f;
    f.Then([&] { f.app->SetMusicVolume(std::nan("")); }, [&] { return f.Settled() && f.app->mMainMenuScreen; });
    run.Open();
    f.Then([&] {
        ASSERT_NE(run.dialog, nullptr);
        EXPECT_EQ(run.dialog->MusicSlider()->value, 0.0);
        const double sound = f.app->GetSfxVolume();
        run.dialog->SliderMoved(COptionsDialog::kSoundSlider, std::nan(""));
        EXPECT_EQ(f.app->GetSfxVolume(), sound);
        ClickWidget(f, run.dialog->OkButton());
    });
    run.WaitClosed();
    run.Finish();
    EXPECT_FALSE(std::isnan(f.app->GetMusicVolume()));
    EXPECT_EQ(StoredProfile().mMusicVolume, 0.0);
}

// Settings without volumes (a first run killed before it saved them): the
// volumes heard, shown and saved again are the profile's, never lost to 0.
TEST(OptionsDialogTest, TheProfilesVolumesAreShownAndKeptWhenTheSettingsHoldNone)
{
    OptionsRun run([](GameFixture&) { StoreProfileVolumes(0.8, 0.6); });
    auto& f = run.f;
    run.Open();
    f.Then([&] {
        ASSERT_NE(run.dialog, nullptr);
        EXPECT_EQ(run.dialog->MusicSlider()->value, 0.8);
        EXPECT_EQ(run.dialog->SoundSlider()->value, 0.6);
        ClickWidget(f, run.dialog->OkButton());
    });
    run.WaitClosed();
    run.Finish();
    EXPECT_EQ(StoredProfile().mMusicVolume, 0.8);
    EXPECT_EQ(StoredProfile().mSoundVolume, 0.6);
    f.app.reset();
    EXPECT_EQ(StoredSetting(f, "MusicVolume"), 80);
}

TEST(OptionsDialogTest, WithoutAWindowedModeTheFullScreenBoxIsNotOffered)
{
    OptionsRun run;
    auto& f = run.f;
    f.Then([&] { f.app->mForceFullScreen = true; }, [&] { return f.Settled() && f.app->mMainMenuScreen; });
    run.Open();
    f.Then([&] {
        ASSERT_NE(run.dialog, nullptr);
        EXPECT_FALSE(run.dialog->FullScreenBoxShown());
        EXPECT_EQ(run.dialog->FullScreenBox()->parent, nullptr);
        EXPECT_TRUE(run.dialog->TipsBox()->shown);
    });
    run.Finish();
}

// The game with the program's own display, its 3D capability test included.
class ProgramDisplayApp : public GameTestApp {
protected:
    std::unique_ptr<AppDisplay> CreateDisplay() override
    {
        return std::make_unique<DDAppDisplay>(this, *GetHost(), ProgramDisplaySettings());
    }
};

// Closing asks for 3D where the capability test recommends it, and keeps a
// choice already made; the software device, supported but not recommended,
// stays in 2D, and nothing at exit stores 3D for it.
TEST(OptionsDialogTest, ClosingSwitchesThreeDOnOnlyWhereRecommendedOrAlreadyChosen)
{
    struct Case {
        const char* what;
        bool videoCard;     // a recent card instead of the software device
        bool setByHand;     // "Is3D" = 1 stored after an earlier start's verdict
        bool threeDAfter;
        int storedAtExit;   // -1: absent
    };
    const Case cases[] = {
        {"software device, first start", false, false, false, -1},
        {"software device, Is3D set by hand", false, true, true, 1},
        {"a recommended card", true, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<Plat::DrawDriver> previous;
        OptionsRun run([&](GameFixture& f) {
            Plat::DrawDriverSetup setup = Plat::DrawDriver::DefaultSetup(Plat::DisplayMode{1600, 1200, 32, 60});
            setup.presenter = std::make_shared<Plat::MemoryPresenter>();
            setup.waitForVerticalBlank = false;
            if (c.videoCard) {
                // A driver file written now: a recent driver.
                const std::string driverFile = f.home.Sub("card.sys");
                WriteFile(driverFile, "x");
                setup.device3D.identity = {driverFile, "Plain Card", {7}};
            }
            previous = Plat::SetDrawDriver(std::make_shared<Plat::DrawDriver>(setup));
            f.app = std::make_unique<ProgramDisplayApp>();
            f.app->SetHost(f.host.get());
            f.app->SetSettingsPath(f.home.Sub("settings.ini"));
            if (c.setByHand) {
                // The verdict an earlier start cached, then the player's choice.
                std::shared_ptr<Plat::DrawDevice> device;
                ASSERT_EQ(Plat::GetDrawDriver()->CreateDevice(device), Plat::DD_OK);
                D3DTester earlier(f.app.get());
                const DisplaySettings s = f.app->ProgramDisplaySettings();
                earlier.SetVidMemoryThresholds(unsigned(s.minVidMemoryMB), unsigned(s.recVidMemoryMB));
                earlier.Run(device, 0);
                ASSERT_TRUE(f.app->WriteRegistryBool("Is3D", true));
            }
        });
        auto& f = run.f;
        // Nothing here looks at the pictures, which 3D draws slowly under
        // the sanitizers.
        f.app->paintFrames = false;
        EXPECT_EQ(f.app->Is3DOn(), c.setByHand);
        EXPECT_EQ(f.app->Is3DRecommended(), c.videoCard);
        EXPECT_TRUE(f.app->GetDisplay()->m3DSupported);
        run.Open();
        f.Then([&] {
            ASSERT_NE(run.dialog, nullptr);
            PressKey(f, kEscape);
        });
        run.WaitClosed();
        f.ThenAfter(2, [&] { EXPECT_EQ(f.app->Is3DOn(), c.threeDAfter); });
        run.Finish();
        f.app->WaitForLoadingThread();
        f.app.reset();
        Plat::SetDrawDriver(previous);

        // No question at exit, and 3D stored only where it was chosen.
        EXPECT_TRUE(f.host->MessageBoxLog().empty());
        EXPECT_EQ(StoredSetting(f, "Is3D"), c.storedAtExit);
    }
}

}  // namespace
