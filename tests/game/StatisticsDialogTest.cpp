// The statistics dialog over a board: the count-up of time and score with
// its tick, the medal fading in, a click that shows everything, OK during
// the count, and what its pictures show.
#include <algorithm>

#include <gtest/gtest.h>

#include "display/DDImage.h"
#include "game/services/UIScale.h"
#include "game/boards/BoardDraw.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/StatisticsDialog.h"
#include "graphics/Graphics.h"
#include "tests/game/BoardTestSupport.h"
#include "widgets/WidgetManager.h"

using namespace Vorn;
using VornTest::BoardFixture;
using VornTest::SoundLookupLog;

namespace {

CStatsDialog* Stats(GameApp& app)
{
    // Returns nullptr when no dialog has this id or it is not a statistics dialog, which the last
    // test uses to check that the dialog has closed.
    return dynamic_cast<CStatsDialog*>(app.FindDialog(DialogIdStats));
}

using Pixels = std::vector<uint32_t>;

Pixels PixelsOf(MemoryImage* image)
{
    const uint32_t* p = image->GetPixels();
    // Copies width * height pixels, so a later redraw of the snapshot does not change the copy.
    return Pixels(p, p + image->GetWidth() * image->GetHeight());
}

// Pixels that differ between two pictures of one width inside a band of rows.
int DifferingPixels(const Pixels& a, const Pixels& b, int width, int top, int bottom)
{
    int n = 0;
    // Compares the rows from top up to but not including bottom. With a width of 100, rows 0 to 12
    // cover indices 0 to 1199. The bound is a's size, so b must be at least as long.
    for (size_t i = static_cast<size_t>(top * width); i < static_cast<size_t>(bottom * width) && i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

}  // namespace

TEST(StatisticsDialogTest, TimeAndScoreCountUpWithATickThenTheMedalFadesIn)
{
    BoardFixture b;
    // The sound log is made only after the dialog is set up, so it records just the ticks played
    // during the count.
    std::unique_ptr<SoundLookupLog> sounds;
    int updates = 0;
    int countStart = -1;
    int timeDone = -1;
    int scoreDone = -1;
    int medalFull = -1;
    int ticksInTime = 0;
    int ticksInScore = 0;
    b.WhenBoardUp([&] {
        CStatsDialog* dialog = b.Board()->ShowStatsDialog();
        ASSERT_EQ(Stats(*b.app), dialog);
        ASSERT_NE(dialog->Background(), nullptr);
        EXPECT_EQ(dialog->width, dialog->Background()->GetWidth());
        // The dialog is centred across a 1024-pixel-wide window.
        EXPECT_EQ(dialog->x, 512 - dialog->width / 2);
        EXPECT_EQ(b.app->mWidgetManager->focusWidget, dialog);
        // 125.5 seconds is shown as the clock time 2:05 once the count ends.
        dialog->SetResult(125.5f, 300, u"gold");
        sounds = std::make_unique<SoundLookupLog>(&b.app->Services());
    });
    b.f.Then(
        [&] {
            CStatsDialog* dialog = Stats(*b.app);
            // The phase leaves zero on the 101st update, half a second at the rate these counts
            // imply. The time and the score then each count for about 200 updates, and the medal
            // fades in over about 100.
            EXPECT_EQ(countStart, 101);  // half a second after it has opened
            EXPECT_GE(timeDone - countStart, 199);
            EXPECT_LE(timeDone - countStart, 201);
            EXPECT_GE(scoreDone - timeDone, 199);
            EXPECT_LE(scoreDone - timeDone, 201);
            EXPECT_GE(medalFull - scoreDone, 99);
            EXPECT_LE(medalFull - scoreDone, 101);
            EXPECT_EQ(FormatClockTime(dialog->GetShownTime()), u"2:05");
            EXPECT_NEAR(dialog->GetShownScore(), 300, 1e-3);
            // A tick every tenth update while the time counts, every
            // twentieth while the score counts.
            EXPECT_NEAR(ticksInTime, 20, 1);
            EXPECT_NEAR(ticksInScore, 10, 1);
            EXPECT_EQ(dialog->MedalImageId(), "IMAGE_GOLD_MEDAL");
            sounds.reset();
            b.app->Shutdown();
        },
        [&] {
            CStatsDialog* dialog = Stats(*b.app);
            ++updates;
            // Clearing the names after counting means each update adds only the ticks played since
            // the one before.
            const int played = sounds->Count("SOUND_STATS_SCORES");
            sounds->names.clear();
            const int phase = dialog->GetPhase();
            if (countStart < 0 && phase > 0)
                countStart = updates;
            // Ticks are counted before timeDone is set, so on the update where the phase jumps
            // past CountingTime, that update's ticks still go to the time count.
            if (phase == CStatsDialog::CountingTime || (phase > 1 && timeDone < 0))
                ticksInTime += played;
            else if (phase == CStatsDialog::CountingScore || (phase > 3 && scoreDone < 0))
                ticksInScore += played;
            if (timeDone < 0 && phase >= CStatsDialog::TimeDone)
                timeDone = updates;
            if (scoreDone < 0 && phase >= CStatsDialog::ScoreDone)
                scoreDone = updates;
            if (medalFull < 0 && dialog->GetMedalAlpha() >= 255)
                medalFull = updates;
            // The cap of 1000 updates ends the run if the medal never becomes fully opaque.
            return medalFull > 0 || updates > 1000;
        });
    ASSERT_TRUE(b.Run());
}

TEST(StatisticsDialogTest, ZeroCountsEndAtOnceAndAClickShowsEverything)
{
    BoardFixture b;
    b.WhenBoardUp([&] { b.Board()->ShowStatsDialog()->SetResult(0, 0, u"none"); });
    // After 102 updates the half-second delay is over and the first update of the count has run.
    b.f.ThenAfter(102, [&] {
        // Nothing to count: the medal row is reached in the count's first update.
        CStatsDialog* dialog = Stats(*b.app);
        EXPECT_EQ(dialog->GetPhase(), CStatsDialog::MedalShown);
        EXPECT_EQ(dialog->GetShownScore(), 0);
        // A medal named "none" gives an empty image id.
        EXPECT_EQ(dialog->MedalImageId(), "");
        dialog->Released(kGameDialogOk);
        // After OK closes the first dialog, a second one opens with non-zero values, for the click
        // check.
        b.Board()->ShowStatsDialog()->SetResult(61, 250, u"silver");
    });
    // 130 updates on, the delay is over and the time is still being counted.
    b.f.ThenAfter(130, [&] {
        CStatsDialog* dialog = Stats(*b.app);
        EXPECT_EQ(dialog->GetPhase(), CStatsDialog::CountingTime);
        // A click anywhere on the dialog jumps straight to the end: both rows at full value and
        // the medal fully opaque.
        dialog->PointerDown(5, 5, 1);
        EXPECT_EQ(dialog->GetPhase(), CStatsDialog::MedalShown);
        EXPECT_FLOAT_EQ(dialog->GetShownTime(), 61);
        EXPECT_FLOAT_EQ(dialog->GetShownScore(), 250);
        EXPECT_EQ(dialog->GetMedalAlpha(), 255);
        EXPECT_EQ(dialog->MedalImageId(), "IMAGE_SILVER_MEDAL");
        b.app->Shutdown();
    });
    ASSERT_TRUE(b.Run());
}

TEST(StatisticsDialogTest, OkDuringTheCountClosesWithTheRowsAsCountedAndLeaves)
{
    BoardFixture b;
    Pixels opening;
    b.WhenBoardUp([&] {
        // The board log is cleared so that only the dialog's own effect, the leave, remains for
        // the final check.
        b.Board()->log.clear();
        b.Board()->ShowStatsDialog()->SetResult(100, 500, u"gold");
    });
    b.f.ThenAfter(1, [&] {
        // The opening picture: the header and the button only.
        CStatsDialog* dialog = Stats(*b.app);
        DDImage screen;
        screen.CreateEmpty(1024, 768);
        Graphics g(&screen);
        // Drawing the transition is what fills the snapshot, so it comes before Snapshot() is
        // read.
        dialog->DrawTransition(g);
        ASSERT_NE(dialog->Snapshot(), nullptr);
        opening = PixelsOf(dialog->Snapshot());
        // The header is written in its blue across the middle of its band.
        const int w = dialog->Snapshot()->GetWidth();
        const float s = GetUIScale();
        int blue = 0;
        int left = w;
        int right = 0;
        // The header band runs from 80 to 120 design pixels and is scaled to window pixels.
        for (int y = static_cast<int>(80 * s); y < static_cast<int>(120 * s); ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t p = opening[static_cast<size_t>(y * w + x)];
                const int r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255;
                // Counts a pixel as header blue when red is under 90, green under 80 and blue over
                // 180.
                if (r < 90 && g < 80 && bl > 180) {
                    ++blue;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        EXPECT_GT(blue, 20);
        // The middle of the blue span must lie within 12 design pixels of the snapshot's centre.
        EXPECT_NEAR((left + right) / 2, w / 2, 12 * s);
    });
    // 200 updates after the opening, about 100 fall inside the roughly 200-update time count, so
    // the shown time is partway between 0 and 100.
    b.f.ThenAfter(200, [&] {
        CStatsDialog* dialog = Stats(*b.app);
        ASSERT_EQ(dialog->GetPhase(), CStatsDialog::CountingTime);
        const float counted = dialog->GetShownTime();
        EXPECT_GT(counted, 0);
        EXPECT_LT(counted, 100);
        dialog->Released(kGameDialogOk);
        EXPECT_TRUE(dialog->IsClosing());
        EXPECT_EQ(dialog->GetPhase(), CStatsDialog::MedalShown);
        // OK jumps to the medal phase without counting on, so the time stays where the count had
        // reached.
        EXPECT_EQ(dialog->GetShownTime(), counted);  // the rest is not added
        // The closing picture shows the rows and the medal under the same
        // header: the header band is unchanged, the rows' and medal's not.
        const float s = GetUIScale();
        const int w = dialog->Snapshot()->GetWidth();
        const Pixels closing = PixelsOf(dialog->Snapshot());
        ASSERT_EQ(closing.size(), opening.size());
        // Rows 0 to 120 hold the header and must match the opening picture exactly, while each
        // band below it (time row, score row, medal) must differ.
        EXPECT_EQ(DifferingPixels(opening, closing, w, 0, static_cast<int>(120 * s)), 0);
        EXPECT_GT(DifferingPixels(opening, closing, w, static_cast<int>(145 * s), static_cast<int>(175 * s)), 0);
        EXPECT_GT(DifferingPixels(opening, closing, w, static_cast<int>(195 * s), static_cast<int>(225 * s)), 0);
        EXPECT_GT(DifferingPixels(opening, closing, w, static_cast<int>(250 * s), static_cast<int>(320 * s)), 0);
    });
    b.f.ThenAfter(51, [&] {
        // 51 updates after OK the closing has finished, so the dialog is gone and the board has
        // logged one leave.
        EXPECT_EQ(Stats(*b.app), nullptr);
        EXPECT_EQ(b.Board()->log, std::vector<std::string>{"leave"});
        b.app->Shutdown();
    });
    ASSERT_TRUE(b.Run());
}
