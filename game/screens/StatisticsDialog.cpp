/*
 * A result dialog that counts up the level's time and score and then fades in a medal. SetResult
 * stores the totals. After the opening, Tick splits each total into 200 equal steps and moves them
 * from the remaining value to the shown value, with a counting sound: time first, then score, then
 * the medal's fade. A click finishes the count at once. The OK button closes the dialog with the
 * rows as they stand; once closing has run, Tick removes the dialog and sends the board to level
 * select. DrawFace shows each row only after its phase has begun.
 */
#include "game/screens/StatisticsDialog.h"

#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/SoundPlayer.h"
#include "game/services/UIScale.h"
#include "game/boards/BoardDraw.h"
#include "game/boards/CBaseBoard.h"
#include "game/screens/GameDialogId.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "widgets/DialogButton.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

// A count takes this many updates, whatever the value.
constexpr float kCountSteps = 200;

GameDialog::FrameOptions StatsOptions()
{
    GameDialog::FrameOptions options;
    options.layout = GameDialog::ButtonLayout::OneButton;
    options.choices = GameDialog::ChoiceForm::Own;
    options.keys = GameDialog::KeyRule::None;
    options.tipWidth = GameDialog::TipWidth::Plus20Scaled;
    // The face changes while open: the closing picture shows the rows.
    options.snapshotOnClose = true;
    options.pausesWhenInactive = true;
    return options;
}

int Trunc(float value)
{
    return static_cast<int>(value);
}

}  // namespace

CStatsDialog::CStatsDialog(GameApp& app, Image* background) : GameDialog(app, background, DialogIdStats, StatsOptions())
{
    mRowFont = app.GetScaledFont("FONT_TEXT_STATS");
    mHeaderFont = app.GetScaledFont("FONT_TEXT_STATS_HEADER");
    DialogButton* ok = AddOkButton();
    // Without the row font, the button keeps its own label font.
    if (mRowFont != nullptr)
        ok->SetLabelFont(mRowFont);
    ok->handCursorOnHover = true;
    AddTip(ok, ok->buttonImage, 1120, 40, 55);
}

void CStatsDialog::SetResult(float timeSeconds, float score, const std::u16string& medal)
{
    mTimeLeft = timeSeconds;
    mScoreLeft = score;
    mMedal = medal;
}

std::string CStatsDialog::MedalImageId() const
{
    if (mMedal == u"gold")
        return "IMAGE_GOLD_MEDAL";
    if (mMedal == u"silver")
        return "IMAGE_SILVER_MEDAL";
    // Any other medal text gives an empty id, and DrawFace then draws no medal.
    return std::string();
}

// ------------------------------------------------------------ the count

bool CStatsDialog::CountStep(float& left, float step, float& shown)
{
    // A zero step, which comes from a zero total, finishes at once; otherwise the test below would
    // succeed forever.
    if (step == 0)
        return true;
    // Float steps can leave a remainder smaller than one step, so the last call adds exactly what
    // is left and shown ends at the total. For example, total 90 gives a step of 0.45 per update.
    if (left - step >= 0) {
        left -= step;
        shown += step;
        return false;
    }
    shown += left;
    left = 0;
    return true;
}

void CStatsDialog::Tick()
{
    Widget::Tick();
    // Without focus the dialog is frozen, its timer included.
    if (!mApp.HasFocus())
        return;
    mTimer += 0.01f;
    // Once closing, the dialog is removed when the timer passes mDuration, and the board then
    // leaves to level select.
    if (mTimer > mDuration && mClosing) {
        mApp.RemoveDialog(this);
        if (CBaseBoard* board = mApp.GetBoard())
            board->LeaveToLevelSelect();
        return;
    }
    // The count begins half a second after the dialog has fully opened.
    if (mTimer < 2 * mDuration)
        return;
    // The manager's update count paces the sound: every 10th update while time counts, and every
    // 20th while score counts.
    const int frame = manager != nullptr ? manager->updateCount : 0;
    if (mPhase == NotStarted) {
        mPhase = CountingTime;
        // The steps are taken once, from the totals, so each row takes kCountSteps updates
        // whatever its value.
        mTimeStep = mTimeLeft / kCountSteps;
        mScoreStep = mScoreLeft / kCountSteps;
    }
    if (mPhase == CountingTime) {
        if (CountStep(mTimeLeft, mTimeStep, mShownTime))
            mPhase = TimeDone;
        if (frame % 10 == 0)
            SoundPlayer::Instance()->Play("SOUND_STATS_SCORES", 0);
    }
    // The Done phases pass straight on in the same update, so the score count, and later the medal
    // fade, starts in the update where the previous row ends.
    if (mPhase == TimeDone)
        mPhase = CountingScore;
    if (mPhase == CountingScore) {
        if (CountStep(mScoreLeft, mScoreStep, mShownScore))
            mPhase = ScoreDone;
        if (frame % 20 == 0)
            SoundPlayer::Instance()->Play("SOUND_STATS_SCORES", 0);
    }
    if (mPhase == ScoreDone)
        mPhase = MedalShown;
    if (mPhase == MedalShown)
        mMedalAlpha = Clamp(mMedalAlpha + 2.55f, 0, 255);
    if (mClosing)
        return;
    // Tips are not updated while the dialog is closing.
    UpdateTips();
}

void CStatsDialog::PointerDown(int, int, ClickCode)
{
    // Each remainder is added to its shown value, so the rows jump to the full totals; for
    // example, 40 of 90 shown becomes 90.
    mPhase = MedalShown;
    mShownTime += mTimeLeft;
    mShownScore += mScoreLeft;
    mTimeLeft = 0;
    mScoreLeft = 0;
    mMedalAlpha = 255;
}

void CStatsDialog::PointerButtonDown(int px, int py, int button, int clicks)
{
    Dialog::PointerButtonDown(px, py, button, clicks);
}

void CStatsDialog::Released(int)
{
    if (mClosing)
        return;
    // The rows as far as they were counted; the rest is not added.
    mPhase = MedalShown;
    mOkChosen = true;
    StartClosing();
}

// ------------------------------------------------------------ face

void CStatsDialog::RenderSnapshot()
{
    // The flag tells DrawFace it is drawing the snapshot. Before closing, it stops after the
    // header; while closing, it draws the medal fully opaque.
    mInSnapshot = true;
    GameDialog::RenderSnapshot();
    mInSnapshot = false;
}

void CStatsDialog::DrawFace(Graphics& g)
{
    const float s = GetUIScale();
    const std::u16string header = mApp.GetText(1014);
    g.SetFont(mHeaderFont);
    g.SetColor(Color(45, 25, 230));
    const int headerWidth = mHeaderFont ? mHeaderFont->StringWidth(header) : 0;
    g.DrawString(header, (width - headerWidth) / 2, Trunc(110 * s));
    // The first picture of the opening shows the header and the button only.
    if (mInSnapshot && !mClosing)
        return;
    g.SetFont(mRowFont);
    g.SetColor(Color(0, 0, 0));
    if (mPhase > NotStarted) {
        g.DrawString(mApp.GetText(1010), Trunc(60 * s), Trunc(167 * s));
        g.DrawString(FormatClockTime(mShownTime), Trunc(450 * s), Trunc(167 * s));
    }
    if (mPhase > TimeDone) {
        g.DrawString(mApp.GetText(1011), Trunc(60 * s), Trunc(217 * s));
        g.DrawString(FormatWideString(u"%d", static_cast<int>(mShownScore)), Trunc(450 * s), Trunc(217 * s));
    }
    if (mPhase > ScoreDone) {
        const std::string id = MedalImageId();
        Image* medal = id.empty() ? nullptr : mApp.GetResourceImage(id, false);
        if (medal != nullptr) {
            const int alpha = mInSnapshot ? 255 : Trunc(mMedalAlpha);
            g.SetTintImages(true);
            g.SetColor(Color(255, 255, 255, alpha));
            // The scaled medal is centred horizontally and on design height 284. For example, a
            // medal 100 pixels wide at scale 1 starts 50 pixels left of the centre.
            g.DrawImageStretched(medal, Trunc(width / 2 - 0.5f * s * medal->GetWidth()),
                                 Trunc(284 * s - 0.5f * s * medal->GetHeight()), Trunc(medal->GetWidth() * s),
                                 Trunc(medal->GetHeight() * s));
            g.SetTintImages(false);
        }
    }
}

}  // namespace Vorn
