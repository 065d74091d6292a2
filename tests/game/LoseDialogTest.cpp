// The lose and no-moves dialogs over a board: their messages, their sound,
// dismissal by OK, Space or Escape, and what the board does afterwards.
#include <gtest/gtest.h>

#include "game/services/UIScale.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/LoseDialogs.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/BoardTestSupport.h"
#include "widgets/WidgetManager.h"

using namespace Vorn;
using VornTest::BoardFixture;
using VornTest::SoundLookupLog;

namespace {

// Opened as the boards open it: sized to its picture, centred, kept by id.
template <class D>
D* Open(GameApp& app, int id)
{
    auto* dialog = new D(app);
    const int w = dialog->Background() ? dialog->Background()->GetWidth() : 300;
    const int h = dialog->Background() ? dialog->Background()->GetHeight() : 130;
    dialog->SetBounds(512 - w / 2, 384 - h / 2, w, h);
    app.AddDialogAs(id, dialog);
    app.mWidgetManager->FocusWidget(dialog);
    return dialog;
}

}  // namespace

TEST(LoseDialogTest, MessagesSoundsAndWhatTheBoardDoesAfter)
{
    BoardFixture b;
    std::unique_ptr<SoundLookupLog> sounds;
    b.WhenBoardUp([&] {
        sounds = std::make_unique<SoundLookupLog>(&b.app->Services());
        b.Board()->log.clear();
        BoardState(*b.Board()).oxygen = 0;
        b.Board()->SetPaused(true);
        auto* lose = Open<CLoseDialog>(*b.app, DialogIdLose);
        EXPECT_EQ(sounds->Count("SOUND_LEVEL_LOSE"), 1);  // at construction
        EXPECT_EQ(lose->GetMessage(), b.app->GetText(1030));
        EXPECT_FALSE(lose->GetMessage().empty());
        for (int text : {1031, 1032}) {
            lose->SetMessage(b.app->GetText(text));
            EXPECT_EQ(lose->GetMessage(), b.app->GetText(text));
            EXPECT_FALSE(lose->GetMessage().empty());
        }
        // A longer message keeps its block centred: half a step up per line.
        const int oneLine = (lose->SetMessage(u"Out."), lose->MessageTop());
        ASSERT_EQ(lose->GetMessageLineCount(), 1);
        lose->SetMessage(std::u16string(40, u'w') + u" " + std::u16string(40, u'w') + u" " +
                         std::u16string(40, u'w'));
        const int lines = lose->GetMessageLineCount();
        ASSERT_GT(lines, 1);
        EXPECT_NEAR(oneLine - lose->MessageTop(), (lines - 1) * 20 / 2, 1);
        lose->KeyPressed(27);
        EXPECT_TRUE(lose->IsClosing());
        EXPECT_EQ(sounds->Count("SOUND_BUTTON_CLICK"), 1);
        lose->KeyPressed(32);  // ignored while closing
        lose->Released(kGameDialogOk);
        EXPECT_EQ(sounds->Count("SOUND_BUTTON_CLICK"), 1);
    });
    b.f.ThenAfter(50, [&] {
        EXPECT_NE(b.app->FindDialog(DialogIdLose), nullptr);
        EXPECT_EQ(b.Board()->log, std::vector<std::string>{"pause"});
    });
    b.f.ThenAfter(1, [&] {
        // Removed in the 51st update, then the level restarts.
        EXPECT_EQ(b.app->FindDialog(DialogIdLose), nullptr);
        EXPECT_EQ(b.Board()->log, (std::vector<std::string>{"pause", "restart", "unpause"}));
        EXPECT_EQ(BoardState(*b.Board()).oxygen, BoardState(*b.Board()).maxOxygen);
        b.Board()->log.clear();
        auto* noTurns = Open<CNoTurnsDialog>(*b.app, DialogIdNoTurns);
        EXPECT_EQ(noTurns->GetMessage(), b.app->GetText(1033));
        EXPECT_EQ(sounds->Count("SOUND_LEVEL_LOSE"), 1);  // no sound of its own
        noTurns->KeyPressed(32);
    });
    b.f.ThenAfter(51, [&] {
        EXPECT_EQ(b.app->FindDialog(DialogIdNoTurns), nullptr);
        // Shuffled first, unpaused second, in the same update.
        EXPECT_EQ(b.Board()->log, (std::vector<std::string>{"shuffle", "unpause"}));
        sounds.reset();
        b.app->Shutdown();
    });
    ASSERT_TRUE(b.Run());
}
