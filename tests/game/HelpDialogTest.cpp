// The help bubble's anchoring (speech-bubble corner, placement at a point
// and at a cell), its marker and its keys.
#include <gtest/gtest.h>

#include "game/rules/Cell.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/HelpDialog.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/BoardTestSupport.h"
#include "widgets/Checkbox.h"

using namespace Vorn;
using VornTest::BoardFixture;

// CornerOf names the corner from the side of the centre (512, 384) on which the anchor lies; the
// centre itself counts as right and down.
TEST(HelpDialogTest, TheBubbleOpensTowardTheCentreFromItsAnchor)
{
    EXPECT_EQ(CHelpDialog::CornerOf(100, 100), "LEFT_UP");
    EXPECT_EQ(CHelpDialog::CornerOf(100, 700), "LEFT_DOWN");
    EXPECT_EQ(CHelpDialog::CornerOf(900, 100), "RIGHT_UP");
    EXPECT_EQ(CHelpDialog::CornerOf(512, 384), "RIGHT_DOWN");  // the centre itself

    BoardFixture b("data/configs/level_0.xml");
    b.WhenBoardUp([&] {
        BoardState(*b.Board()).helpQueue.clear();
        Image* help = b.app->GetCachedImage("images/help/help");
        ASSERT_NE(help, nullptr);
        CHelpDialog* dialog = b.Board()->ShowHelpDialog(help, u"Hello", {});
        dialog->SetImageName("images/help/help");
        const int w = help->GetWidth();
        const int h = help->GetHeight();
        // (-1, -1) leaves it where and as it was.
        const Rect before(dialog->x, dialog->y, dialog->width, dialog->height);
        dialog->AnchorAtPoint(-1, -1);
        EXPECT_EQ(Rect(dialog->x, dialog->y, dialog->width, dialog->height), before);
        EXPECT_EQ(dialog->Background(), help);
        EXPECT_FALSE(dialog->IsAnchored());
        struct Case {
            float x, y;
            const char* corner;
            int left, top;
        };
        // Each corner puts that corner of the bubble on the point: (900, 700) gives RIGHT_DOWN
        // with left 900 - w and top 700 - h, w and h taken from the help image.
        const Case cases[] = {
            {100, 100, "LEFT_UP", 100, 100},
            {100, 700, "LEFT_DOWN", 100, 700 - h},
            {900, 100, "RIGHT_UP", 900 - w, 100},
            {900, 700, "RIGHT_DOWN", 900 - w, 700 - h},
        };
        for (const Case& c : cases) {
            dialog->AnchorAtPoint(c.x, c.y);
            // Anchoring also swaps the background for the corner's own image.
            EXPECT_EQ(dialog->Background(), b.app->GetCachedImage(std::string("images/help/help_") + c.corner));
            EXPECT_EQ(dialog->x, c.left) << c.corner;
            EXPECT_EQ(dialog->y, c.top) << c.corner;
        }
        // Only a real point anchors it; the earlier (-1, -1) call left IsAnchored false.
        EXPECT_TRUE(dialog->IsAnchored());

        // At a cell: the bubble's corner at the cell's corner facing the centre.
        b.Board()->MakeGrid();
        Cell* cell = b.Board()->cells->FindCell("blue");
        ASSERT_NE(cell, nullptr);
        dialog->SetMarkedCell(cell);
        dialog->AnchorAtMarkedCell();
        const FloatPoint centre = cell->GetCenter();
        const float half = cell->GetSize() / 2.0f;
        // Which branch runs depends on where the blue cell lies in level_0, so one run checks only
        // one corner's offsets.
        const std::string corner = CHelpDialog::CornerOf(centre.x, centre.y);
        if (corner == "LEFT_UP") {
            EXPECT_EQ(dialog->x, static_cast<int>(centre.x + half));
            EXPECT_EQ(dialog->y, static_cast<int>(centre.y + half - 4));
        } else if (corner == "RIGHT_DOWN") {
            EXPECT_EQ(dialog->x, static_cast<int>(centre.x - w - half + 1));
            EXPECT_EQ(dialog->y, static_cast<int>(centre.y - h - half + 6));
        } else if (corner == "LEFT_DOWN") {
            EXPECT_EQ(dialog->x, static_cast<int>(centre.x + half));
            EXPECT_EQ(dialog->y, static_cast<int>(centre.y - h - half + 7));
        } else {
            EXPECT_EQ(dialog->x, static_cast<int>(centre.x - w - half + 2));
            EXPECT_EQ(dialog->y, static_cast<int>(centre.y + half));
        }
        // The check box sits lower in an anchored bubble.
        EXPECT_EQ(dialog->GetCheckbox()->y - dialog->y, 43);
        b.app->Shutdown();
    });
    ASSERT_TRUE(b.Run());
}

TEST(HelpDialogTest, OnlyTheMoveStepsTurnTheMarkerAndKeysCloseOtherBubbles)
{
    BoardFixture b("data/configs/level_0.xml");
    CHelpDialog* dialog = nullptr;
    b.WhenBoardUp([&] {
        BoardState(*b.Board()).helpQueue.clear();
        b.Board()->MakeGrid();
        dialog = b.Board()->ShowHelpDialog(nullptr, u"Look", {});
        dialog->SetMarkedCell(b.Board()->cells->FindCell("blue"));
        dialog->SetLinkTo("start_oxygen_help");
    });
    // After 60 updates the marker has turned past 1.0, and its wobble stays within plus or minus
    // 0.1, with 0.005 of slack.
    b.f.ThenAfter(60, [&] {
        // The marker's alpha and angle run for every bubble; it is drawn
        // only for the two move steps (the overlay checks the link).
        EXPECT_GT(dialog->GetMarkerAngle(), 1.0f);
        EXPECT_LE(dialog->GetMarkerWobble(), 0.1f + 0.005f);
        EXPECT_GE(dialog->GetMarkerWobble(), -0.1f - 0.005f);
        // Key 32, the space bar, starts the close.
        dialog->KeyPressed(32);
        EXPECT_TRUE(dialog->IsClosing());
    });
    // Another 51 updates let the closing finish, after which no help dialog is found.
    b.f.ThenAfter(51, [&] {
        EXPECT_EQ(b.app->FindDialog(DialogIdHelp), nullptr);
        // Closing started the link: the oxygen bubble waits in the queue.
        ASSERT_EQ(BoardState(*b.Board()).helpQueue.size(), 1u);
        // The link start_oxygen_help queued the bubble named oxygen, whose own link is
        // start_sample_move.
        EXPECT_EQ(BoardState(*b.Board()).helpQueue.front().name, "oxygen");
        EXPECT_EQ(BoardState(*b.Board()).helpQueue.front().link, "start_sample_move");
        b.app->Shutdown();
    });
    ASSERT_TRUE(b.Run());
}
