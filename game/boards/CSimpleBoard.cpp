// The match board: construction, its buttons, the update, input, the end of
// the level, the win flow, the restart and the dialogs it opens.
#include "game/boards/CSimpleBoard.h"

#include <iterator>

#include "util/StringUtils.h"
#include "display/DDImage.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/ParticleManager.h"
#include "game/services/SoundPlayer.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/services/UserRecord.h"
#include "game/boards/FloatingTextList.h"
#include "game/boards/WinCaption.h"
#include "game/rules/CellManager.h"
#include "game/screens/ComicsScene.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/LoseDialogs.h"
#include "game/screens/PictureStory.h"
#include "game/screens/ScreenFader.h"
#include "game/screens/StatisticsDialog.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "widgets/ButtonWidget.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

constexpr float kTimeStep = 0.01f;
constexpr float kWonWait = 8.5f;
// Wait in the found-picture state, counted only while no statistics dialog is open: 300 updates.
constexpr float kFoundPictureWait = 3.0f;
// The shot buttons' images while they cannot be used.
const char* const kInactive[4] = {"IMAGE_SHOOT_BUTTON_UNACTIVE", "IMAGE_BIGSHOOT_BUTTON_UNACTIVE",
                                  "IMAGE_LINESHOOT_BUTTON_UNACTIVE", "IMAGE_BOMBSHOOT_BUTTON_UNACTIVE"};

// Hit test in window pixels against the button's position and its unscaled image size; a button
// without an image is never hit.
bool PointIn(const ButtonWidget* button, int px, int py)
{
    if (button == nullptr || button->buttonImage == nullptr)
        return false;
    const Image* image = button->buttonImage;
    return px >= button->x && py >= button->y && px <= button->x + image->GetWidth() &&
           py <= button->y + image->GetHeight();
}

}  // namespace

CSimpleBoard::CSimpleBoard(GameApp& app, const std::string& levelPath) : CBaseBoard(app, levelPath)
{
    // A level counts as a competition when its path contains "competition"; this changes the loss
    // message, the restart and where the board leaves to.
    mCompetition = levelPath.find("competition") != std::string::npos;
    LoadLevelConfig();
    mDialogFont = app.GetScaledFont("FONT_TEXT_DIALOGS");
    // Both sides start with the level's maximum oxygen.
    mOxygen = static_cast<float>(mMaxOxygen);
    mOpponentOxygen = static_cast<float>(mMaxOxygen);
    mCells = std::make_unique<CellManager>(app, *this, levelPath);
    mFloatingTexts = std::make_unique<FloatingTextList>(&app);
    UserManager* users = app.GetUserManager();
    if (users != nullptr && users->GetFlag("disable_tips") == 1)
        mHelpDialogs.clear();

    // A level that cannot be played is refused before anything of it runs:
    // no story, no comics, no help. A readable level without goals plays,
    // and is won at its first update of play.
    RefuseLevel(!mLevelFileRead ? std::string("the level file cannot be read") : mCells->GetLoadError());
    // A refused level drops its story, so the refusal shows without it.
    if (!mRefusal.empty())
        mPictureStory.reset();

    app.PlayMusic(mCells->HasAi() ? 2 : 1);
}

// Does one share of work per call: share 0 cuts the AI cursor frames, and shares 1 to 4 build the
// glint frames of kActive[0] to kActive[3] into mGlintFrames[0] to [3]. It returns true once all
// five are done, and every later call returns true at once.
bool CSimpleBoard::MakeSomeBoardImages()
{
    static const char* const kActive[4] = {"IMAGE_SHOOT_BUTTON_ACTIVE", "IMAGE_BIGSHOOT_BUTTON_ACTIVE",
                                           "IMAGE_LINESHOOT_BUTTON_ACTIVE", "IMAGE_BOMBSHOOT_BUTTON_ACTIVE"};
    // The cursor frames, then one button's glints a share.
    constexpr int kShares = 1 + static_cast<int>(std::size(kActive));
    if (mBoardImageShares >= kShares)
        return true;
    const int share = mBoardImageShares++;
    if (share == 0)
        CutAiCursorFrames();
    else
        BuildGlintFrames(mApp.GetResourceImage(kActive[share - 1], false), mGlintFrames[static_cast<size_t>(share - 1)]);
    return mBoardImageShares >= kShares;
}

void CSimpleBoard::CutAiCursorFrames()
{
    // If frame 0 is already cached, the frames were cut before and nothing is redone.
    if (mApp.TryCacheImage("image_ai_cursor_0"))
        return;
    MemoryImage* sheet = mApp.GetCachedImage("images/cursors/ai_turn.png");
    if (sheet == nullptr)
        return;
    const int fw = sheet->GetWidth() / 6;
    const int fh = sheet->GetHeight() / 6;
    // The sheet is a 6 by 6 grid read row by row: frame k = 13 is column 1, row 2. A sheet
    // narrower or shorter than 6 pixels gives a zero frame size and no frames.
    for (int k = 0; k < 36 && fw > 0 && fh > 0; ++k) {
        auto frame = std::make_unique<DDImage>();
        frame->CreateEmpty(fw, fh);
        {
            // The Graphics object is closed at the end of this block, before the frame is moved
            // into the image cache.
            Graphics g(frame.get());
            g.DrawImageStretchedPart(sheet, Rect(0, 0, fw, fh), Rect((k % 6) * fw, (k / 6) * fh, fw, fh));
        }
        mApp.AddCachedImage(FormatString("image_ai_cursor_%i", k), std::move(frame));
    }
}

CSimpleBoard::~CSimpleBoard()
{
    mWinCaption.reset();
    mCells.reset();
    mPictureStory.reset();
    mFloatingTexts.reset();
    for (auto& frames : mGlintFrames)
        frames.clear();
}

// An id not listed here gives null.
ButtonWidget* CSimpleBoard::GetButton(int id) const
{
    switch (id) {
    case ButtonShoot:
        return mShootButton.get();
    case ButtonBigShot:
        return mBigShotButton.get();
    case ButtonLineShot:
        return mLineShotButton.get();
    case ButtonBombShot:
        return mBombShotButton.get();
    case ButtonEye:
        return mEyeButton.get();
    case ButtonMenu:
        return mMenuButton.get();
    case ButtonSkip:
        return static_cast<ButtonWidget*>(mSkipButton.get());
    default:
        return nullptr;
    }
}

// ------------------------------------------------------------ buttons

void CSimpleBoard::OnAttached(WidgetManager* manager)
{
    CBaseBoard::OnAttached(manager);
    // Runs the board image shares to completion before any button is placed.
    while (!MakeSomeBoardImages()) {
    }
    // The eye button stands for all buttons: they are created together, only once.
    if (!mEyeButton)
        CreateButtons(manager);
    const float s = GetUIScale();
    // Places a button at a design position, scaled; a button without an image is given 40 by 40.
    const auto place = [&](ButtonWidget* button, float x, float y) {
        const Image* image = button->buttonImage;
        const int w = image ? image->GetWidth() : 40;
        const int h = image ? image->GetHeight() : 40;
        button->SetBounds(Whole(x * s), Whole(y * s), Whole(w * s), Whole(h * s));
        button->SetLabelFont(mDialogFont);
        manager->AttachChild(button);
    };
    place(mEyeButton.get(), 165, 50);
    for (int k = 1; k <= 4; ++k)
        place(GetButton(k), 23, static_cast<float>(553 + 50 * (k - 1)));
    {
        const Image* image = mMenuButton->buttonImage;
        const int w = image ? image->GetWidth() : 120;
        // The menu button sits at the right edge, raised by the slide distance, so it slides out
        // with the eye view.
        place(mMenuButton.get(), static_cast<float>(1024 - w), -mSlideDistance);
        mMenuButton->SetLabelFont(mApp.GetScaledFont("FONT_TEXT_MAIN_MENU_SMALL"));
    }
    place(GetButton(ButtonSkip), 940, 10);
    // The loops pair ids 1 to 4 with kInactive[0] to [3], so those ids are taken as the four shot
    // buttons; they start disabled.
    for (int k = 1; k <= 4; ++k)
        GetButton(k)->SetDisabled(true);
    // Everything starts hidden; Tick and UpdateSlide show what the current state allows.
    for (int id : {1, 2, 3, 4, 5, 7})
        GetButton(id)->SetShown(false);
    // Comics running at attach keep the menu hidden and offer the skip button instead.
    if (mComics) {
        mMenuButton->SetShown(false);
        GetButton(ButtonSkip)->SetShown(true);
    }
}

void CSimpleBoard::CreateButtons(WidgetManager*)
{
    const auto make = [this](int id, const char* normal, const char* over, const char* down) {
        auto button = std::make_unique<ButtonWidget>(id, this);
        button->buttonImage = mApp.GetResourceImage(normal, false);
        button->overImage = over ? mApp.GetResourceImage(over, false) : nullptr;
        button->downImage = down ? mApp.GetResourceImage(down, false) : nullptr;
        return button;
    };
    mEyeButton = make(ButtonEye, "IMAGE_AYE", "IMAGE_AYE_OVER", nullptr);
    mShootButton = make(ButtonShoot, "IMAGE_SHOOT_BUTTON_ACTIVE", "IMAGE_SHOOT_BUTTON_OVER", nullptr);
    mBigShotButton = make(ButtonBigShot, "IMAGE_BIGSHOOT_BUTTON_ACTIVE", "IMAGE_BIGSHOOT_BUTTON_OVER", nullptr);
    mLineShotButton = make(ButtonLineShot, "IMAGE_LINESHOOT_BUTTON_ACTIVE", "IMAGE_LINESHOOT_BUTTON_OVER", nullptr);
    mBombShotButton = make(ButtonBombShot, "IMAGE_BOMBSHOOT_BUTTON_ACTIVE", "IMAGE_BOMBSHOOT_BUTTON_OVER", nullptr);
    for (int k = 1; k <= 4; ++k)
        GetButton(k)->disabledImage = mApp.GetResourceImage(kInactive[k - 1], false);
    mMenuButton = make(ButtonMenu, "IMAGE_BACK_TO_MENU_BUTTON", "IMAGE_BACK_TO_MENU_BUTTON_OVER",
                       "IMAGE_BACK_TO_MENU_BUTTON_CLICKED");
    mMenuButton->label = mApp.GetText(1041);
    mMenuButton->SetPaletteEntry(0, Color(0, 0, 0));
    mMenuButton->SetPaletteEntry(1, Color(0, 50, 255));
    mSkipButton = make(ButtonSkip, "IMAGE_SKIP_DIALOG_BUTTON", "IMAGE_SKIP_DIALOG_BUTTON_OVER",
                       "IMAGE_SKIP_DIALOG_BUTTON_CLICKED");
}

void CSimpleBoard::OnDetached(WidgetManager* manager)
{
    CBaseBoard::OnDetached(manager);
    for (int id : {ButtonEye, ButtonShoot, ButtonBigShot, ButtonLineShot, ButtonBombShot, ButtonMenu, ButtonSkip}) {
        ButtonWidget* button = GetButton(id);
        // Only buttons held by this manager are detached.
        if (button != nullptr && button->parent == manager)
            manager->DetachChild(button);
    }
}

void CSimpleBoard::CloseBoard()
{
    CBaseBoard::CloseBoard();
    // Each button is detached first, so no parent keeps it while it waits for deferred deletion; a
    // button already released is skipped.
    const auto defer = [this](auto& held) {
        if (!held)
            return;
        if (held->parent != nullptr)
            held->parent->DetachChild(held.get());
        mApp.DeferDelete(held.release());
    };
    defer(mShootButton);
    defer(mBigShotButton);
    defer(mLineShotButton);
    defer(mBombShotButton);
    defer(mEyeButton);
    defer(mSkipButton);
    defer(mMenuButton);
}

// ------------------------------------------------------------ update

void CSimpleBoard::Tick()
{
    CBaseBoard::Tick();
    if (!mApp.HasFocus() || mApp.FindDialog(DialogIdCloseApp) != nullptr)
        return;
    if (mWinCaption)
        mWinCaption->Update();
    // The eye button exists only after the first attach, so an unattached board does not update.
    if (!mEyeButton)
        return;  // not attached yet
    // The slide and the hover hints update even while paused or in the eye view.
    UpdateSlide();
    UpdateHints();
    if (mPaused || mState == StateEyeView)
        return;
    if (mPictureStory) {
        if (mPictureStory->Update()) {
            ScreenFader::Instance()->Reset();
            mPictureStory.reset();
        }
        return;
    }
    if (mComics) {
        if (mComics->Update()) {
            mEyeButton->SetShown(true);
            mMenuButton->SetShown(true);
            mSkipButton->SetShown(false);
            ScreenFader::Instance()->Reset();
            mComics.reset();
            for (int k = 1; k <= 4; ++k)
                GetButton(k)->SetShown(IsShotOffered(k));
            if (mState == StateEndComics)
                ContinueWinFlow();
        }
        return;
    }
    AnimateShotButtons();
    // Play waits until the slide has fully returned.
    if (mSlideDistance != 0)
        return;
    UpdatePlay();
}

void CSimpleBoard::UpdatePlay()
{
    UpdateShotCursor();
    mFloatingTexts->Update();
    mCells->Update();
    CheckLevelEnd();
    if (parent == nullptr)
        return;  // the level ended and the board closed
    if (mState == StateWon) {
        mStateTimer += kTimeStep;
        // The won state moves on by itself after 850 updates unless a click comes first.
        if (mStateTimer > kWonWait)
            ContinueWinFlow();
    } else if (mState == StateFoundPicture && !mPaused) {
        // The hint timer is reset on every update of the found-picture state.
        mCells->ResetHintTimer(true);
        if (mApp.FindDialog(DialogIdStats) == nullptr) {
            mFoundPictureTimer += kTimeStep;
            if (mFoundPictureTimer > kFoundPictureWait)
                ContinueWinFlow();
        }
    } else if (mState == StatePlay) {
        mLevelTime += kTimeStep;
        UpdateMedalAlphas();
        // Once the goals are collected the level is as good as won: the air
        // no longer runs out while the last goal icons fly to their panel.
        if (!ArePlayerGoalsComplete())
            UpdateOxygen();
    }
}

void CSimpleBoard::UpdateSlide()
{
    if (!mComics) {
        if (mState == StateEyeView) {
            mSlideDirection = 1;
            mSlideDistance += mSlideSpeed / 100;
        } else {
            mSlideDirection = -1;
            mSlideDistance -= mSlideSpeed / 100;
        }
        if (mSlideDistance == 0)
            mEyeButton->SetShown(true);
    }
    mSlideDistance = Clamp(mSlideDistance, 0, 1024);
    // The hint pulse runs only when the slide is fully out (1024) and no comics run.
    UpdateHintPulse(mSlideDistance == 1024 && !mComics);

    const float s = GetUIScale();
    if (const Image* image = mMenuButton->buttonImage) {
        const int w = image->GetWidth();
        mMenuButton->SetBounds(Whole((1024 - w) * s), Whole(-mSlideDistance * s), Whole(w * s),
                               Whole(image->GetHeight() * s));
    }
    // Back at rest and out of the eye view, the speed drops to 0; otherwise StepToward moves it
    // toward 500 in steps of 10, and the distance changes by a hundredth of the speed per update.
    if (mSlideDistance == 0 && mState != StateEyeView) {
        mSlideSpeed = 0;
    } else {
        mSlideSpeed = StepToward(mSlideSpeed, 500, 10);
        for (int id : {1, 2, 3, 4, 5})
            GetButton(id)->SetShown(false);
    }
    // The shot buttons are refreshed only at rest with no comics; while sliding, ids 1 to 5 stay
    // hidden.
    if (mSlideDistance == 0 && !mComics)
        UpdateShotButtons();
}

void CSimpleBoard::UpdateHints()
{
    const int px = mApp.mWidgetManager->lastPointerX;
    const int py = mApp.mWidgetManager->lastPointerY;
    // The skip hint rises while the shown skip button is under the pointer and the board is not
    // paused; the eye hint rises only in play, at rest, over the eye button.
    const bool overSkip = mSkipButton->shown && !mPaused && PointIn(GetButton(ButtonSkip), px, py);
    mHint1172Alpha = Clamp(mHint1172Alpha + (overSkip ? 4.5f : -4.5f), 0, 255);
    const bool overEye = !mPaused && mState == StatePlay && mSlideDistance == 0 && PointIn(mEyeButton.get(), px, py);
    mHint1170Alpha = Clamp(mHint1170Alpha + (overEye ? 4.5f : -4.5f), 0, 255);
}

void CSimpleBoard::UpdateMedalAlphas()
{
    const float t = mLevelTime;
    // Past the silver time both medal alphas fade by 1 per update. Between the two times, gold
    // fades and silver rises: with gold 60, silver 90 and time 75, silver rises. At exactly either
    // time neither alpha changes.
    if (mSilverTime < t) {
        mGoldTimeAlpha = Clamp(mGoldTimeAlpha - 1, 0, 255);
        mSilverTimeAlpha = Clamp(mSilverTimeAlpha - 1, 0, 255);
    } else if (mGoldTime < t && t < mSilverTime) {
        mGoldTimeAlpha = Clamp(mGoldTimeAlpha - 1, 0, 255);
        mSilverTimeAlpha = Clamp(mSilverTimeAlpha + 1, 0, 255);
    }
}

// ------------------------------------------------------------ input

void CSimpleBoard::PointerDown(int px, int py, ClickCode code)
{
    CBaseBoard::PointerDown(px, py, code);
    if (mPictureStory) {
        mPictureStory->CompleteCurrentFrame();
        return;
    }
    if (mComics) {
        mComics->SkipPhrase();
        return;
    }
    switch (mState) {
    case StatePlay:
        // Locked input ignores clicks; with a shot chosen, a click of code -1 drops the shot
        // instead of reaching the cells.
        if (mMouseInputLocked)
            break;
        if (mShotType != 0 && code == -1)
            mShotType = 0;
        else
            mCells->OnMouseDown(px, py, code);
        break;
    // Any click in the eye view returns to play, which slides the board back.
    case StateEyeView:
        mState = StatePlay;
        break;
    case StateWon:
    case StateFoundPicture:
        ContinueWinFlow();
        break;
    default:
        break;
    }
}

void CSimpleBoard::PointerUp(int px, int py, ClickCode code)
{
    CBaseBoard::PointerUp(px, py, code);
    // A release reaches the cells in play without story or comics, even while input is locked; a
    // drag also needs the lock off.
    if (mState == StatePlay && !mPictureStory && !mComics)
        mCells->OnMouseUp(px, py, code);
}

void CSimpleBoard::PointerDrag(int px, int py)
{
    CBaseBoard::PointerDrag(px, py);
    if (mState == StatePlay && !mMouseInputLocked && !mPictureStory && !mComics)
        mCells->OnMouseDrag(px, py);
}

void CSimpleBoard::KeyPressed(int code)
{
    if (code == 27 && !mPaused)
        ShowExitDialog();
}

void CSimpleBoard::Released(int buttonId)
{
    SoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    switch (buttonId) {
    case ButtonShoot:
    case ButtonBigShot:
    case ButtonLineShot:
    case ButtonBombShot:
        // Pressing the chosen shot again clears it: with shot 2 chosen, pressing 2 gives 0 and
        // pressing 3 gives 3.
        mShotType = mShotType == buttonId ? 0 : buttonId;
        break;
    case ButtonEye:
        // The eye view opens only from play.
        if (mState == StatePlay) {
            mState = StateEyeView;
            mFishSwim = true;
        }
        break;
    case ButtonMenu:
        ShowExitDialog();
        break;
    case ButtonSkip:
        // The skip goes to the story first, then to the comics.
        if (mPictureStory)
            mPictureStory->RequestSkip();
        else if (mComics)
            mComics->SkipAll();
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------ the end of the level

void CSimpleBoard::StoreRank(const std::u16string& rank)
{
    if (UserManager* users = mApp.GetUserManager())
        users->SetLevelRank(HasReturnLevel() ? mReturnLevelPath : mLevelPath, rank);
}

void CSimpleBoard::CheckLevelEnd()
{
    if (mState != StatePlay)
        return;
    // A refusal ends the level as lost before any goal is checked, with the plain pointer and no
    // shot chosen.
    if (!mRefusal.empty()) {
        mState = StateLost;
        PointerCursor();
        mShotType = 0;
        UpdateShotCursor();
        ShowRefusal();
        return;
    }
    if (ArePlayerShownGoalsComplete()) {
        mWinCaption = std::make_unique<WinCaption>(mApp);
        mState = StateWon;
        mStateTimer = 0;
        UserManager* users = mApp.GetUserManager();
        AddScoresToProfile();
        // Inside a chain that goes on to another level, the scores are saved but no rank is stored
        // yet.
        if (!mIncludeLevel.empty()) {
            if (users != nullptr)
                users->SaveUsers();
            return;
        }
        // A chain whose level only tracks the opponent's oxygen carries the earlier medal when one
        // was set; otherwise the medal comes from the time.
        const std::u16string medal =
            HasReturnLevel() && IsOpponentOxygenOnly() && !mCarryOverMedal.empty() ? mCarryOverMedal : GetMedal();
        if (users != nullptr) {
            StoreRank(medal);
            // A rank that is not stored (one already there) still keeps the
            // score: the profile is written in any case.
            users->SaveUsers();
        }
        return;
    }
    // The goals are collected and their icons still fly: no loss now.
    if (ArePlayerGoalsComplete())
        return;
    // Text number 0 keeps the lose dialog's own message.
    const auto lose = [this](int textNumber) {
        mState = StateLost;
        CLoseDialog* dialog = ShowLoseDialog();
        if (dialog != nullptr && textNumber != 0)
            dialog->SetMessage(mApp.GetText(textNumber));
    };
    // Without an AI, or when only the opponent's oxygen counts, running out of oxygen loses, with
    // text 1031 only in a competition. Against an AI, the opponent's completed goals lose first,
    // then running out of oxygen does.
    if (!mCells->HasAi() || IsOpponentOxygenOnly()) {
        if (mOxygen <= 0)
            lose(mCompetition ? 1031 : 0);
    } else if (AreOpponentShownGoalsComplete()) {
        lose(1032);
    } else if (mOxygen <= 0) {
        lose(1031);
    }
}

std::u16string CSimpleBoard::GetMedal() const
{
    std::u16string medal = u"none";
    // Checked so that the best one met wins: with gold 60, silver 90 and time 75 the medal is
    // silver; at 90 or later it is none.
    if (mSilverTime > mLevelTime)
        medal = u"silver";
    if (mGoldTime > mLevelTime)
        medal = u"gold";
    // Beating an AI, unless only the opponent's oxygen counts, always gives gold.
    if (mCells && mCells->HasAi() && !IsOpponentOxygenOnly())
        medal = u"gold";
    return medal;
}

void CSimpleBoard::ContinueWinFlow()
{
    // Each step first clears the hint timer, the particles, the chosen shot and the win caption.
    mCells->ResetHintTimer(true);
    mParticles->Clear();
    mShotType = 0;
    UpdateShotCursor();
    mWinCaption.reset();

    // The found-picture text is shown once, centred horizontally with its top at mid height.
    // Setting the timer to the full wait makes the next counted update (3.0 + 0.01 > 3.0) move on.
    if (mState == StateFoundPicture && !mFoundPictureText.empty()) {
        const float s = GetUIScale();
        Image* image = mApp.GetCachedImage("images/help/help_big");
        if (CHelpDialog* dialog = ShowHelpDialog(image, mFoundPictureText, {})) {
            const int w = image ? Whole(image->GetWidth() * s) : dialog->width;
            const int h = image ? Whole(image->GetHeight() * s) : dialog->height;
            dialog->SetBounds(width / 2 - w / 2, height / 2, w, h);
        }
        mFoundPictureText.clear();
        mFoundPictureTimer = kFoundPictureWait;
        return;
    }
    if (mState == StateWon) {
        mComics.reset();
        mSkipButton->SetShown(false);
        mComics = std::make_unique<ComicsScene>(mApp, mLevelPath, u"EndComics");
        // End comics with phrases hide buttons 1 to 6 and show only the skip button; when they
        // end, Tick calls back here from the end comics state.
        if (mComics->GetPhraseCount() > 0) {
            ScreenFader::Instance()->Reset();
            for (int id : {1, 2, 3, 4, 5, 6})
                GetButton(id)->SetShown(false);
            mSkipButton->SetShown(true);
            mState = StateEndComics;
            return;
        }
        mComics.reset();
        mSkipButton->SetShown(false);
        // A level with a found picture passes through the found-picture state before leaving.
        if (mFoundPicture != nullptr) {
            mState = StateFoundPicture;
            mCells->StartCellTimers();
            return;
        }
    }
    // This is reached from the end comics, from a won level without a found picture, or after the
    // found-picture text. The next level and the path to return to are kept in locals, so nothing
    // after CloseBoard reads the board. The path to return to stays the first level of the chain.
    if (!mIncludeLevel.empty()) {
        const std::string returnPath = HasReturnLevel() ? mReturnLevelPath : mLevelPath;
        mApp.SetCarryOverMessage(mLevelTime, static_cast<float>(mScores), GetMedal());
        const std::string next = mIncludeLevel;
        CloseBoard();
        mApp.StartLevelWithReturn(next, false, returnPath);
    } else if (!mCells->HasAi()) {
        if (CStatsDialog* dialog = ShowStatsDialog())
            dialog->SetResult(mLevelTime, static_cast<float>(mScores), GetMedal());
        mState = StateStatistics;
    } else {
        LeaveToMap();
    }
}

void CSimpleBoard::LeaveToLevelSelect()
{
    CloseBoard();
    mApp.GoToSelectLevel();
}

void CSimpleBoard::LeaveToMap()
{
    // Read before CloseBoard, so the choice of screen does not read the closed board.
    const bool competition = mCompetition;
    CloseBoard();
    if (competition)
        mApp.GoToCompetition();
    else
        mApp.GoToSelectLevel();
}

void CSimpleBoard::RestartLevel()
{
    PointerCursor();
    // A refused level or a competition is never replayed in place.
    if (!mRefusal.empty() || mCompetition) {
        LeaveToMap();
        return;
    }
    // A lost duel against an AI stores the rank not_win and goes back to the level map.
    if (mCells->HasAi() && !IsOpponentOxygenOnly()) {
        StoreRank(u"not_win");
        CloseBoard();
        mApp.GoToSelectLevel();
        return;
    }
    // Inside a chain where only the opponent's oxygen counts, the chain starts again from its
    // first level, which is also its own level to return to.
    if (IsOpponentOxygenOnly() && HasReturnLevel()) {
        const std::string first = mReturnLevelPath;
        CloseBoard();
        mApp.StartLevelWithReturn(first, false, first);
        return;
    }
    CBaseBoard::RestartLevel();
    mPlayerCollected.clear();
    mPlayerShown.clear();
    mOpponentCollected.clear();
    mOpponentShown.clear();
    // Otherwise the level is rebuilt in place: the goals are cleared and a new cell manager is
    // made. The first restart passes a count of 1 to the dynamic difficulty, the second 2, and so
    // on.
    mCells = std::make_unique<CellManager>(mApp, *this, mLevelPath);
    ++mRestartCount;
    mCells->ApplyDynamicDifficulty(mRestartCount);
    mLevelTime = 0;
    mPlayerShootCharge = 0;
    mScores = 0;
    mState = StatePlay;
    mShotType = 0;
    // The shot buttons go back to disabled, with their inactive images.
    for (int k = 1; k <= 4; ++k) {
        if (ButtonWidget* button = GetButton(k)) {
            button->disabledImage = mApp.GetResourceImage(kInactive[k - 1], false);
            button->SetDisabled(true);
        }
    }
}

void CSimpleBoard::ShuffleCells()
{
    mCells->RerollAllCells();
}

bool CSimpleBoard::IsBoardIdle()
{
    return mCells->AllCellsAtRest();
}

Cell* CSimpleBoard::FindCellByName(const std::string& kindName)
{
    return mCells->FindCell(kindName);
}

// ------------------------------------------------------------ dialogs

void CSimpleBoard::PointerCursor()
{
    mApp.SetCursorImage(CursorKind::Arrow, mApp.GetCachedImage("images/cursors/pointer.png"));
    mApp.SetCursorKind(CursorKind::Arrow);
}

CLoseDialog* CSimpleBoard::ShowLoseDialog()
{
    PointerCursor();
    // The board is paused and the shot cleared before the dialog opens, so play stops behind it.
    SetPaused(true);
    mShotType = 0;
    UpdateShotCursor();
    auto* dialog = new CLoseDialog(mApp);
    PresentDialog(dialog, DialogIdLose, "IMAGE_LOSE_DIALOG");
    return dialog;
}

void CSimpleBoard::ShowNoTurnsDialog()
{
    PointerCursor();
    SetPaused(true);
    mShotType = 0;
    UpdateShotCursor();
    PresentDialog(new CNoTurnsDialog(mApp), DialogIdNoTurns, "IMAGE_LOSE_DIALOG");
}

void CSimpleBoard::ShowExitDialog()
{
    PointerCursor();
    // The chosen shot stays.
    OpenExitDialog(mCompetition);
}

}  // namespace Vorn
