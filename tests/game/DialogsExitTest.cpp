// The exit and close-game dialogs on the generated data, driven through the
// host's input: the choices and what follows them, Space, clicks during the
// closing, the zoom and fade of the transitions, the tool tips, and the
// close-game dialog over another dialog of the level.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>

#include "util/StringUtils.h"
#include "game/services/GameMath.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/boards/CBaseBoard.h"
#include "game/screens/CCloseAppDialog.h"
#include "game/screens/CExitDialog.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/GameDialogId.h"
#include "platform/Files.h"
#include "platform/HostSignals.h"
#include "tests/game/TextRecorder.h"
#include "tests/game/support/DialogsTestSupport.h"
#include "widgets/DialogButton.h"
#include "widgets/WidgetManager.h"

namespace {

using namespace Vorn;
using namespace VornTest;

constexpr uint8_t kSpace = 32;

// The game on the generated data with one profile that has seen the
// tutorial, and the sounds it plays.
struct LevelRun {
    GameFixture f{GeneratedData()};
    SoundLog* sounds = nullptr;
    std::unique_ptr<SoundLog> soundLog;

    LevelRun() { WriteProfiles(f, {{u"Ann", {}, {{u"tutorial", 1}}}}); }

    // Init, then a level on the screen with its board.
    void StartInLevel(const char* level = "data/configs/level_1.xml")
    {
        f.app->Init();
        soundLog = std::make_unique<SoundLog>();
        sounds = soundLog.get();
        // By the level map, as the player goes: nothing of the menu swims on
        // while the level's group loads.
        f.Then([this, level] {
            f.app->mMainMenuScreen->Released(CMainMenuScreen::kLevelMap);
            f.app->StartLevel(level, true);
        });
        f.Then([] {}, [this] { return f.Settled() && f.app->GetBoard() && f.app->GetBoard()->parent; });
    }
};

TEST(ExitDialogTest, TheChoicesOfTheExitDialogAndWhatFollowsThem)
{
    struct Case {
        const char* how;  // "ok", "cancel" or "space"
        bool competition;
        int state;        // the screen state afterwards
        bool boardKept;   // the board is still up, unpaused
    };
    const Case cases[] = {
        {"ok", false, ScreenStateSelectLevel, false},
        {"ok", true, ScreenStateCompetition, false},
        {"cancel", false, ScreenStateLevel, true},
        {"space", true, ScreenStateLevel, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.competition ? " competition" : ""));
        LevelRun t;
        t.StartInLevel();
        CExitDialog* dialog = nullptr;
        CBaseBoard* board = nullptr;
        int chosenAt = 0;
        bool seenAfterChoice = false;
        t.f.Then([&] {
            board = t.f.app->GetBoard();
            board->SetPaused(true);
            dialog = new CExitDialog(*t.f.app);
            dialog->SetCompetition(c.competition);
            Present(*t.f.app, dialog, DialogIdExit);
        });
        t.f.ThenAfter(60, [&] {
            ASSERT_TRUE(dialog->IsFullyOpen());
            t.sounds->Clear();
            chosenAt = t.f.app->GetUpdateCount();
            if (std::string(c.how) == "space")
                PressKey(t.f, kSpace);
            else
                ClickWidget(t.f, std::string(c.how) == "ok" ? dialog->OkButton() : dialog->CancelButton());
        });
        // A second click while it closes changes nothing.
        t.f.ThenAfter(10, [&] { ClickWidget(t.f, dialog->OkButton()); });
        t.f.Then(
            [&] {
                // The action runs in the 51st update after the choice.
                EXPECT_EQ(t.f.app->GetUpdateCount() - chosenAt, 51);
            },
            [&] {
                seenAfterChoice = seenAfterChoice || t.f.app->FindDialog(DialogIdExit) != nullptr;
                return t.f.app->FindDialog(DialogIdExit) == nullptr;
            });
        t.f.Then([&] { t.f.app->Shutdown(); }, [&] { return t.f.Settled(); });
        ASSERT_TRUE(t.f.Run());
        EXPECT_TRUE(seenAfterChoice);
        EXPECT_EQ(t.f.app->mScreenState, c.state);
        EXPECT_EQ(t.f.app->GetBoard() != nullptr, c.boardKept);
        if (c.boardKept) {
            EXPECT_FALSE(t.f.app->GetBoard()->IsPaused());
        }
        EXPECT_EQ(t.sounds->Count("SOUND_BUTTON_CLICK"), 1);
    }
}

TEST(ExitDialogTest, ClosingTheWindowDuringPlayAsksAndOkEndsTheGame)
{
    struct Case {
        const char* how;
        bool ends;
    };
    for (const Case& c : {Case{"ok", true}, Case{"cancel", false}, Case{"space", false}}) {
        SCOPED_TRACE(c.how);
        LevelRun t;
        t.StartInLevel();
        CCloseAppDialog* dialog = nullptr;
        bool ended = true;
        t.f.Then([&] { t.f.host->Inject(Plat::ScriptedInput::Of(Plat::ScriptedInput::Kind::Close)); });
        t.f.ThenAfter(60, [&] {
            dialog = dynamic_cast<CCloseAppDialog*>(t.f.app->FindDialog(DialogIdCloseApp));
            ASSERT_NE(dialog, nullptr);
            if (std::string(c.how) == "space")
                PressKey(t.f, kSpace);
            else
                ClickWidget(t.f, std::string(c.how) == "ok" ? dialog->OkButton() : dialog->CancelButton());
        });
        t.f.ThenAfter(80, [&] {
            ended = false;
            EXPECT_EQ(t.f.app->FindDialog(DialogIdCloseApp), nullptr);
            EXPECT_NE(t.f.app->GetBoard(), nullptr);
            t.f.app->Shutdown();
        });
        ASSERT_TRUE(t.f.Run());
        EXPECT_EQ(ended, c.ends);
    }
}

// A termination signal during play is a close nobody is asked about: the
// game ends within an update, its settings saved, and no question opens.
TEST(ExitDialogTest, ATerminationSignalDuringPlayEndsTheGameWithoutAsking)
{
    LevelRun t;
    t.StartInLevel();
    int signalledAt = 0;
    bool asked = false;
    bool ranOn = false;
    t.f.Then([&] {
        signalledAt = t.f.app->GetUpdateCount();
        Plat::RequestStop(SIGTERM);
    });
    t.f.ThenAfter(60, [&] {
        ranOn = true;
        t.f.app->Shutdown();
    });
    t.f.app->onUpdate = [&] { asked = asked || t.f.app->FindDialog(DialogIdCloseApp) != nullptr; };
    ASSERT_TRUE(t.f.Run());
    EXPECT_FALSE(ranOn);
    EXPECT_FALSE(asked);
    EXPECT_LE(t.f.app->GetUpdateCount(), signalledAt + 1);
    int inProgress = -1;
    ASSERT_TRUE(t.f.app->ReadRegistryInt("InProgress", inProgress));
    EXPECT_EQ(inProgress, 0);
}

// Saving fails (a folder where the save's temporary file goes): the player is
// told once, and the close-game question no longer says the progress is
// saved.
TEST(ExitDialogTest, AFailedSaveIsToldOnceAndTheCloseQuestionDoesNotCallTheProgressSaved)
{
    LevelRun t;
    t.StartInLevel();
    const std::string blocker = Plat::AtomicWriteTempPath(Plat::ResolvePath(UserManager::FilePath()));
    const std::string before = VornTest::ReadFile(Plat::ResolvePath(UserManager::FilePath()));
    TextRecorder drawn;
    t.f.Then([&] {
        std::filesystem::create_directory(blocker);
        UserManager* users = t.f.app->GetUserManager();
        users->SetLevelRank("data/configs/level_1.xml", u"gold");
        users->SetFlag("disable_tips", 1);
        EXPECT_FALSE(users->ProgressSaved());
        t.f.app->paintFrames = true;
        t.f.host->Inject(Plat::ScriptedInput::Of(Plat::ScriptedInput::Kind::Close));
    });
    t.f.ThenAfter(60, [&] {
        ASSERT_NE(t.f.app->FindDialog(DialogIdCloseApp), nullptr);
        std::u16string text;
        for (const DrawnText& d : drawn.texts)
            text += d.text + u" ";
        EXPECT_NE(text.find(u"could not be saved"), std::u16string::npos) << WideToNarrow(text);
        EXPECT_EQ(text.find(u"is saved"), std::u16string::npos) << WideToNarrow(text);
        t.f.app->Shutdown();
    });
    ASSERT_TRUE(t.f.Run());
    std::filesystem::remove(blocker);
    EXPECT_EQ(VornTest::ReadFile(Plat::ResolvePath(UserManager::FilePath())), before);
    int told = 0;
    for (const std::string& box : t.f.BoxTexts())
        told += box.find("could not be saved") != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 1);
}

TEST(ExitDialogTest, TheTransitionZoomsFromTheCentreAndFades)
{
    LevelRun run;
    GameFixture& f = run.f;
    run.StartInLevel();
    CExitDialog* dialog = nullptr;
    struct Seen {
        int updates;
        TransitionPicture picture;
        float timer;
        bool closing;
        bool childrenShown;
    };
    std::vector<Seen> seen;
    auto look = [&](int updates) {
        f.ThenAfter(updates, [&, updates] {
            seen.push_back({updates, DrawnTransition(*f.app, *dialog), dialog->GetTimer(), dialog->IsClosing(),
                            dialog->OkButton()->shown});
        });
    };
    f.Then([&] {
        dialog = new CExitDialog(*f.app);
        Present(*f.app, dialog, DialogIdExit);
        f.app->paintFrames = true;
    });
    look(20);
    look(20);
    look(15);
    f.Then([&] {
        PressKey(f, kSpace);
    });
    look(21);
    f.Then([&] { f.app->Shutdown(); });
    ASSERT_TRUE(f.Run());
    ASSERT_EQ(seen.size(), 4u);
    ASSERT_NE(dialog->Snapshot(), nullptr);
    const int full = Brightness(*dialog->Snapshot());
    ASSERT_GT(full, 100);
    // The panel's faint rim drawn over black at part opacity stays black:
    // the widths hold to a few per cent.
    const int contentWidth = dialog->width;
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.updates);
        if (!s.closing && s.timer >= 0.5f) {
            // Open: the dialog paints itself and its buttons; no transition.
            EXPECT_EQ(s.picture.bounds.width, 0);
            EXPECT_TRUE(s.childrenShown);
            continue;
        }
        EXPECT_FALSE(s.childrenShown);
        const float t = s.closing ? 0.5f - s.timer : s.timer;
        const float zoom = PopScale(t, 0.5f);
        const float alpha = s.closing ? 1 - s.timer / 0.5f : s.timer / 0.5f;
        const Rect& r = s.picture.bounds;
        EXPECT_NEAR(r.width, zoom * contentWidth, 0.04 * zoom * contentWidth);
        // Grown or shrunk about the dialog's centre.
        EXPECT_NEAR(r.x + r.width / 2.0, f.app->mWidth / 2.0, 2);
        EXPECT_NEAR(s.picture.brightness, alpha * full, full * 0.04);
    }
    // At 0.2 s: 0.55 of the size at 0.4 of the opacity; at 0.4 s 1.1 at 0.8.
    EXPECT_NEAR(seen[0].picture.bounds.width, 0.55 * contentWidth, 0.04 * 0.55 * contentWidth);
    EXPECT_NEAR(seen[0].picture.brightness, 0.4 * full, full * 0.04);
    EXPECT_NEAR(seen[1].picture.bounds.width, 1.1 * contentWidth, 0.04 * 1.1 * contentWidth);
    EXPECT_NEAR(seen[1].picture.brightness, 0.8 * full, full * 0.04);
}

TEST(ExitDialogTest, ToolTipsFadeInOverTheirButtonAndStandStillWhileClosing)
{
    LevelRun run;
    GameFixture& f = run.f;
    run.StartInLevel();
    CExitDialog* dialog = nullptr;
    std::vector<float> ok, cancel;
    f.Then([&] {
        dialog = new CExitDialog(*f.app);
        Present(*f.app, dialog, DialogIdExit);
    });
    f.ThenAfter(55, [&] {
        const DialogButton* b = dialog->OkButton();
        f.host->Inject(Plat::ScriptedInput::Move(b->x + 2, b->y + 2));
    });
    f.ThenAfter(10, [&] {
        ok.push_back(dialog->TipAlpha(0));
        cancel.push_back(dialog->TipAlpha(1));
    });
    f.ThenAfter(60, [&] {
        ok.push_back(dialog->TipAlpha(0));
        const DialogButton* b = dialog->CancelButton();
        f.host->Inject(Plat::ScriptedInput::Move(b->x + 1, b->y + 1));
    });
    f.ThenAfter(10, [&] {
        ok.push_back(dialog->TipAlpha(0));
        cancel.push_back(dialog->TipAlpha(1));
        PressKey(f, kSpace);
    });
    f.ThenAfter(20, [&] {
        cancel.push_back(dialog->TipAlpha(1));
        f.app->Shutdown();
    });
    ASSERT_TRUE(f.Run());
    ASSERT_EQ(ok.size(), 3u);
    ASSERT_EQ(cancel.size(), 3u);
    EXPECT_NEAR(ok[0], 10 * 4.5f, 9.1f);
    EXPECT_EQ(cancel[0], 0.0f);
    EXPECT_EQ(ok[1], 255.0f);
    EXPECT_NEAR(ok[2], 255 - 10 * 4.5f, 9.1f);
    EXPECT_NEAR(cancel[1], 10 * 4.5f, 9.1f);
    // Closing: the tips stand still.
    EXPECT_NEAR(cancel[2], cancel[1] + 4.5f, 9.1f);
}

TEST(ExitDialogTest, TheCloseGameDialogOverAnotherDialogOfTheLevelComesAndGoesAtOnce)
{
    LevelRun run;
    GameFixture& f = run.f;
    run.StartInLevel();
    GameDialog* lose = nullptr;
    CCloseAppDialog* close = nullptr;
    TransitionPicture opening;
    f.Then([&] {
        lose = new GameDialog(*f.app, f.app->GetResourceImage("IMAGE_EXIT_DIALOG", true), DialogIdLose,
                              GameDialog::FrameOptions());
        Present(*f.app, lose, DialogIdLose);
        f.host->Inject(Plat::ScriptedInput::Of(Plat::ScriptedInput::Kind::Close));
    });
    f.ThenAfter(2, [&] {
        close = dynamic_cast<CCloseAppDialog*>(f.app->FindDialog(DialogIdCloseApp));
        ASSERT_NE(close, nullptr);
        opening = DrawnTransition(*f.app, *close);
        EXPECT_TRUE(close->IsFullyOpen());
    });
    f.ThenAfter(1, [&] {
        ClickWidget(f, close->CancelButton());
    });
    f.ThenAfter(1, [&] {
        // The dialog below is still there: the closing is skipped too.
        DrawnTransition(*f.app, *close);
    });
    f.ThenAfter(1, [&] {
        EXPECT_EQ(f.app->FindDialog(DialogIdCloseApp), nullptr);
        EXPECT_EQ(f.app->FindDialog(DialogIdLose), lose);
        f.app->Shutdown();
    });
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(opening.bounds.width, 0);
}

}  // namespace
