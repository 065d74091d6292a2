// The pairs board: construction, the update with its slide and hints, the
// oxygen supply, the end of the level with its win flow, the two buttons,
// and the player's input.
#include "game/boards/CPairBoard.h"

#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/ParticleManager.h"
#include "game/services/SoundPlayer.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/services/UserRecord.h"
#include "game/boards/FloatingTextList.h"
#include "game/boards/LevelAttributes.h"
#include "game/boards/PairCellManager.h"
#include "game/boards/WinCaption.h"
#include "game/screens/ComicsScene.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/LoseDialogs.h"
#include "game/screens/ScreenFader.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "widgets/ButtonWidget.h"
#include "widgets/Dialog.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

// At 0.01 s per update, the waits below are counted in updates: 8.5 s is 850 updates and 3.0 s is
// 300.
constexpr float kTimeStep = 0.01f;
constexpr float kWonWait = 8.5f;
constexpr float kFoundPictureWait = 3.0f;
constexpr float kNameChangeWait = 5.0f;
// The slide moves 5 design pixels per update, so a full slide across 1024 takes about 205 updates.
constexpr float kSlideStep = 5;
constexpr float kSlideOut = 1024;
// The hint alpha changes by 4.5 per update, so it fades between 0 and 255 in about 57 updates.
constexpr float kHintFade = 4.5f;
// 27 is the escape key code.
constexpr int kEscape = 27;

int Trunc(float value)
{
    // The cast truncates toward zero, so a negative position such as -0.4 becomes 0, not -1.
    return static_cast<int>(value);
}

}  // namespace

CPairBoard::CPairBoard(GameApp& app, const std::string& levelPath) : CBaseBoard(app, levelPath)
{
    // Read first: the level file sets mMaxOxygen, which the next lines copy into mOxygen, and
    // mRefusal, which decides whether a grid is made.
    LoadLevelConfig();
    mDialogFont = app.GetScaledFont("FONT_TEXT_DIALOGS");
    mOxygen = static_cast<float>(mMaxOxygen);
    mFloatingTexts = std::make_unique<FloatingTextList>(&app);
    // A level refused for its settings gets no grid: nothing is dealt.
    if (mRefusal.empty())
        mGrid = std::make_unique<PairCellManager>(app, levelPath);
    UserManager* users = app.GetUserManager();
    // With the profile's "disable_tips" flag at 1, none of the level's help dialogs are shown.
    if (users != nullptr && users->GetFlag("disable_tips") == 1)
        mHelpDialogs.clear();
    // A level that cannot be played is refused before anything of it runs.
    RefuseLevel(mGrid ? mGrid->GetRefusal() : std::string());
    app.PlayMusic(1);
}

CPairBoard::~CPairBoard()
{
    // The owned parts go in this order. Buttons already handed to deferred deletion by CloseBoard
    // are null here, so their resets do nothing.
    mWinCaption.reset();
    mFloatingTexts.reset();
    mGrid.reset();
    mEyeButton.reset();
    mMenuButton.reset();
}

// ------------------------------------------------------------ the buttons

void CPairBoard::OnAttached(WidgetManager* mgr)
{
    CBaseBoard::OnAttached(mgr);
    const float s = GetUIScale();
    // The buttons are made on the first attach only; a later attach reuses them and only hangs
    // them on the new parent again.
    if (!mEyeButton) {
        mEyeButton = std::make_unique<ButtonWidget>(kEyeButtonId, this);
        mEyeButton->SetLabelFont(mDialogFont);
        mEyeButton->buttonImage = mApp.GetResourceImage("IMAGE_AYE", true);
        mEyeButton->overImage = mApp.GetResourceImage("IMAGE_AYE_OVER", true);
        const Image* normal = mEyeButton->buttonImage;
        // The eye button sits at (165, 50) design pixels, scaled, and takes its image's size; with
        // no image it has zero size.
        mEyeButton->SetBounds(Trunc(165 * s), Trunc(50 * s), normal ? Trunc(normal->GetWidth() * s) : 0,
                              normal ? Trunc(normal->GetHeight() * s) : 0);
    }
    if (!mMenuButton) {
        mMenuButton = std::make_unique<ButtonWidget>(kMenuButtonId, this);
        mMenuButton->SetLabelFont(mApp.GetScaledFont("FONT_TEXT_MAIN_MENU_SMALL"));
        mMenuButton->label = mApp.GetText(1041);
        mMenuButton->buttonImage = mApp.GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON", true);
        mMenuButton->overImage = mApp.GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_OVER", true);
        mMenuButton->downImage = mApp.GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_CLICKED", true);
        mMenuButton->SetPaletteEntry(0, Color(0, 0, 0));
        mMenuButton->SetPaletteEntry(1, Color(0, 50, 255));
        PlaceMenuButton();
    }
    // The buttons are children of the board's parent, not of the board, so the board detaches them
    // itself in OnDetached.
    if (parent != nullptr) {
        parent->AttachChild(mEyeButton.get());
        parent->AttachChild(mMenuButton.get());
    }
    // The menu button stays hidden while start comics run, and Tick shows it when they end. Tick
    // also shows the eye button once the board has slid fully in.
    mMenuButton->SetShown(!mComics);
    mEyeButton->SetShown(false);
}

void CPairBoard::OnDetached(WidgetManager* mgr)
{
    CBaseBoard::OnDetached(mgr);
    // Only the link to the parent is cut; the buttons stay owned by the board for the next attach.
    for (ButtonWidget* button : {mEyeButton.get(), mMenuButton.get()}) {
        if (button != nullptr && button->parent != nullptr)
            button->parent->DetachChild(button);
    }
}

void CPairBoard::PlaceMenuButton()
{
    const float s = GetUIScale();
    const Image* normal = mMenuButton->buttonImage;
    const float w = normal ? static_cast<float>(normal->GetWidth()) : 0;
    const float h = normal ? static_cast<float>(normal->GetHeight()) : 0;
    // The button is right-aligned to the 1024 design width and lifted by the slide distance. For
    // example, with s = 1 and a 200-pixel image, it sits at x = 824, y = -1024 when fully out and
    // y = 0 when in.
    mMenuButton->SetBounds(Trunc((1024 - w) * s), Trunc(-mSlideDistance * s), Trunc(w * s), Trunc(h * s));
}

void CPairBoard::HoverEntered(int buttonId)
{
    CBaseBoard::HoverEntered(buttonId);
}

void CPairBoard::Released(int buttonId)
{
    SoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    // The click sound plays for both buttons. The eye view is entered only from plain play, and it
    // also sets the background fish swimming.
    if (buttonId == kEyeButtonId) {
        if (mState == StatePlay) {
            mState = StateEyeView;
            mFishSwim = true;
        }
    } else if (buttonId == kMenuButtonId) {
        ShowExitDialog();
    }
}

// ------------------------------------------------------------ update

void CPairBoard::Tick()
{
    CBaseBoard::Tick();
    // While the window has no focus or the close-app dialog is open, nothing below runs: slide,
    // timers, grid and oxygen all stand still.
    if (!mApp.HasFocus() || mApp.FindDialog(DialogIdCloseApp) != nullptr)
        return;

    // The slide moves only when no comics are playing. Eye view and name change push the board
    // parts out by 5 per update; every other state pulls them in.
    if (!mComics) {
        if (mState == StateEyeView || mState == StateNameChange) {
            mSlideDistance += kSlideStep;
            mSlideDirection = 1;
            if (mEyeButton)
                mEyeButton->SetShown(false);
        } else {
            mSlideDistance -= kSlideStep;
            mSlideDirection = -1;
        }
    }
    // mSlideDistance starts at 1023, so a new board slides in over its first updates, and the
    // value is held within 0..1024.
    mSlideDistance = Clamp(mSlideDistance, 0, kSlideOut);
    if (mMenuButton)
        PlaceMenuButton();
    if (mEyeButton)
        mEyeButton->SetShown(mSlideDistance == 0);

    // The pulse runs only while the parts are fully out with no comics.
    UpdateHintPulse(mSlideDistance == kSlideOut && !mComics);

    bool overEye = false;
    if (mEyeButton && mEyeButton->buttonImage && mApp.mWidgetManager) {
        const int px = mApp.mWidgetManager->lastPointerX;
        const int py = mApp.mWidgetManager->lastPointerY;
        const int ex = mEyeButton->x;
        const int ey = mEyeButton->y;
        // Hover is tested against the last pointer position the widget manager saw and the eye
        // button's rectangle.
        overEye = px >= ex && px <= ex + mEyeButton->buttonImage->GetWidth() && py >= ey &&
                  py <= ey + mEyeButton->buttonImage->GetHeight();
    }
    // Hint 1170 fades in only while the player hovers the eye button during unpaused play with the
    // board fully in; otherwise it fades out.
    const bool showHint = !mPaused && mState == StatePlay && mSlideDistance == 0 && overEye;
    mHint1170Alpha = Clamp(mHint1170Alpha + (showHint ? kHintFade : -kHintFade), 0, 255);

    if (mWinCaption)
        mWinCaption->Update();

    const bool statsOpen = mApp.FindDialog(DialogIdStats) != nullptr;
    // The won wait pauses while the statistics dialog is open. After 850 counted updates, the win
    // flow moves on.
    if (mState == StateWon) {
        if (!statsOpen)
            mStateTimer += kTimeStep;
        if (mStateTimer > kWonWait) {
            ContinueWinFlow();
            return;
        }
    }
    if (mState == StateFoundPicture) {
        // The found-picture timer waits for both pause and the statistics dialog. ContinueWinFlow
        // sets it back to exactly 3.0, so the next counted update (3.01) continues the flow a
        // second time.
        if (!mPaused && !statsOpen)
            mFoundPictureTimer += kTimeStep;
        if (mFoundPictureTimer > kFoundPictureWait) {
            ContinueWinFlow();
            return;
        }
    }
    if (mState == StateNameChange && mNameChangeTime > kNameChangeWait) {
        ContinueWinFlow();
        return;
    }
    // Pause and eye view stop everything below: comics, grid, level time and oxygen.
    if (mPaused || mState == StateEyeView)
        return;

    if (mComics) {
        if (mEyeButton)
            mEyeButton->SetShown(false);
        // Update returns true when the comics are over. When these were the end comics, the win
        // flow continues from StateEndComics, which leads straight to LeaveBoard.
        if (mComics->Update()) {
            ScreenFader::Instance()->Reset();
            if (mEyeButton)
                mEyeButton->SetShown(true);
            if (mMenuButton)
                mMenuButton->SetShown(true);
            mComics.reset();
            if (mState == StateEndComics)
                ContinueWinFlow();
        }
        return;
    }

    // A refused level has no grid. CheckLevelEnd still runs each update and turns the refusal into
    // the lose state.
    if (mGrid)
        mGrid->Update();
    mFloatingTexts->Update();
    CheckLevelEnd();
    // Time and oxygen advance only if this update's check left the level in play.
    if (mState == StatePlay) {
        mLevelTime += kTimeStep;
        UpdateOxygen();
    }
}

void CPairBoard::UpdateOxygen()
{
    // The default speed of 1.0 drains 0.01 per update, which is one unit per second.
    mOxygen -= mOxygenDecreaseSpeed / 100;
    if (mPendingOxygen > 0) {
        // Pending oxygen is poured in at most 0.1 per update. For example, 0.25 pending arrives as
        // 0.1, 0.1, then 0.05.
        if (mPendingOxygen - 0.1f > 0) {
            mOxygen += 0.1f;
            mPendingOxygen -= 0.1f;
        } else {
            mOxygen += mPendingOxygen;
            mPendingOxygen = 0;
        }
    }
    mOxygen = std::min(mOxygen, static_cast<float>(mMaxOxygen));
    // Below 30% of the maximum, the bar's visibility flips every 30 updates so it blinks;
    // otherwise it is always shown.
    if (mOxygen < 0.3f * static_cast<float>(mMaxOxygen)) {
        if (updateCount % 30 == 0)
            mOxygenBarShown = !mOxygenBarShown;
    } else {
        mOxygenBarShown = true;
    }
}

// ------------------------------------------------------------ the end of the level

bool CPairBoard::AreAllKindsUnique() const
{
    // Without a grid this is false, so a refused level can never be won here.
    return mGrid && mGrid->AreAllKindsUnique();
}

std::u16string CPairBoard::GetMedal() const
{
    std::u16string medal = u"none";
    // Both tests are strict, and gold is checked last so it overrides silver. For example, with
    // gold 60 and silver 20, a time of 45 gives "gold" and a time of 70 gives "none".
    if (mSilverTime > mLevelTime)
        medal = u"silver";
    if (mGoldTime > mLevelTime)
        medal = u"gold";
    return medal;
}

void CPairBoard::CheckLevelEnd()
{
    // Only a level still in play is judged, so the win or loss below happens once.
    if (mState != StatePlay)
        return;
    if (!mRefusal.empty()) {
        mState = StateLost;
        ShowRefusal();
        return;
    }
    // The win is checked before the oxygen, so a level finished on the update its oxygen runs out
    // is won.
    if (AreAllKindsUnique()) {
        mWinCaption = std::make_unique<WinCaption>(mApp);
        mState = StateWon;
        UserManager* users = mApp.GetUserManager();
        AddScoresToProfile();
        // A rank is stored only when no level follows. In a chain, the rank goes to the return
        // level, with the carried-over medal when one was handed on.
        if (mIncludeLevel.empty() && users != nullptr) {
            if (HasReturnLevel())
                users->SetLevelRank(mReturnLevelPath, mCarryOverMedal.empty() ? GetMedal() : mCarryOverMedal);
            else
                users->SetLevelRank(mLevelPath, GetMedal());
        }
    } else if (mOxygen <= 0) {
        mState = StateLost;
        ShowLoseDialog();
    }
}

void CPairBoard::OnPairCollected(PairCard& card)
{
    const FloatPoint centre = card.GetCenter();
    // The fading copy of the card face and the particles are both placed at the card's centre.
    AddVanishEffect(card.GetFaceImage(), centre.x, centre.y, card.GetFaceSourceRect());
    mApp.StartBoardEffect("particles/pair_collect.psi", mApp.GetCachedImage("images/particles/pair_collect"),
                          centre.x, centre.y);
    const PairCardKind& kind = card.GetKind();
    if (kind.oxygen > 0) {
        const float max = static_cast<float>(mMaxOxygen);
        // The kind's oxygen is a percentage of the maximum, capped so that current plus pending
        // never exceeds it. For example, with max 100, kind 20 and mOxygen 90, pending becomes 10.
        mPendingOxygen += kind.oxygen * max / 100;
        if (mOxygen + mPendingOxygen > max)
            mPendingOxygen = max - mOxygen;
    }
    if (kind.scores > 0)
        mScores += kind.scores;
}

void CPairBoard::ContinueWinFlow()
{
    // Each step of the flow starts with no particles and no win caption.
    mParticles->Clear();
    mWinCaption.reset();
    if (mState == StateFoundPicture && !mFoundPictureText.empty()) {
        Image* image = mApp.GetCachedImage("images/help/help_big");
        if (CHelpDialog* dialog = ShowHelpDialog(image, mFoundPictureText, {}); dialog != nullptr && image) {
            const float s = GetUIScale();
            const int w = Trunc(image->GetWidth() * s);
            const int h = Trunc(image->GetHeight() * s);
            // The dialog is centred horizontally at the UI scale, with its top edge at the board's
            // middle.
            dialog->SetBounds(width / 2 - w / 2, height / 2, w, h);
        }
        mFoundPictureText.clear();
        mFoundPictureTimer = kFoundPictureWait;
        return;
    }
    // From a win, the flow tries end comics, then the found picture, then the name change. Each of
    // these returns and comes back here from its own state, and any state other than StateWon
    // falls through to LeaveBoard.
    if (mState == StateWon) {
        mComics = std::make_unique<ComicsScene>(mApp, mLevelPath, u"EndComics");
        // A section without phrases plays no comics, so the scene is dropped at once.
        if (mComics->GetPhraseCount() > 0) {
            ScreenFader::Instance()->Reset();
            if (mEyeButton)
                mEyeButton->SetShown(false);
            mState = StateEndComics;
            return;
        }
        mComics.reset();
        if (mFoundPicture != nullptr) {
            mState = StateFoundPicture;
            return;
        }
        if (mNameChangePresent) {
            mState = StateNameChange;
            mNameChangeShown = true;
            return;
        }
    }
    LeaveBoard();
}

void CPairBoard::LeaveBoard()
{
    if (mIncludeLevel.empty()) {
        CloseBoard();
        mApp.GoToSelectLevel();
        return;
    }
    // Closed first: starting a level in the loaded group replaces the board
    // at once and would close this one a second time.
    const std::string include = mIncludeLevel;
    // The included level gets the chain's return level, or this level's own path when there is
    // none.
    const std::string returnLevel = HasReturnLevel() ? mReturnLevelPath : mLevelPath;
    CloseBoard();
    mApp.StartLevelWithReturn(include, false, returnLevel);
}

void CPairBoard::LeaveToLevelSelect()
{
    CloseBoard();
    mApp.GoToSelectLevel();
}

void CPairBoard::CloseBoard()
{
    // The buttons follow the board into deferred deletion. release leaves their pointers null, so
    // neither the destructor nor a second close touches them again.
    CBaseBoard::CloseBoard();
    if (mEyeButton)
        mApp.DeferDelete(mEyeButton.release());
    if (mMenuButton)
        mApp.DeferDelete(mMenuButton.release());
}

void CPairBoard::RestartLevel()
{
    // A refused board has no level to restart, so its lose dialog's OK leads to the level map
    // instead.
    if (!mRefusal.empty()) {
        LeaveToLevelSelect();
        return;
    }
    CBaseBoard::RestartLevel();
    // A fresh grid deals the level's cards again; scores, time and state start over with it.
    mGrid = std::make_unique<PairCellManager>(mApp, mLevelPath);
    mScores = 0;
    mLevelTime = 0;
    mState = StatePlay;
}

// ------------------------------------------------------------ dialogs and input

void CPairBoard::ShowExitDialog()
{
    OpenExitDialog(false);
}

void CPairBoard::ShowLoseDialog()
{
    // Pausing first stops Tick from running the grid, time and oxygen behind the dialog.
    SetPaused(true);
    PresentDialog(new CLoseDialog(mApp), DialogIdLose, "IMAGE_LOSE_DIALOG");
}

void CPairBoard::KeyPressed(int code)
{
    // Escape is ignored while paused, so it cannot open a second exit dialog over an open one.
    if (code == kEscape && !mPaused)
        ShowExitDialog();
}

void CPairBoard::PointerDown(int px, int py, ClickCode code)
{
    if (mComics) {
        // While comics play, any click only skips the current phrase.
        mComics->SkipPhrase();
        return;
    }
    const float s = GetUIScale();
    switch (mState) {
    case StatePlay:
        if (mSlideDistance == 0 && mGrid)
            mGrid->OnClick(Trunc(static_cast<float>(px) / s), Trunc(static_cast<float>(py) / s), code);
        break;
    case StateEyeView:
        // Any click leaves the eye view; Tick then slides the board back in.
        mState = StatePlay;
        break;
    case StateWon:
    case StateFoundPicture:
        // A click skips the remaining wait of the win or found-picture step.
        ContinueWinFlow();
        break;
    case StateNameChange:
        // The name change cannot be clicked away before its timer has started.
        if (mNameChangeTime > 0)
            ContinueWinFlow();
        break;
    default:
        break;
    }
}

}  // namespace Vorn
