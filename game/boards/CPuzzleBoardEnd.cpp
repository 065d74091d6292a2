// The end of a puzzle level: the win and its rank, the chests, the salute,
// the found-picture text, the end story and the credits.
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/ParticleDef.h"
#include "game/services/ParticleEmitter.h"
#include "game/services/ParticleManager.h"
#include "game/services/SoundPlayer.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/boards/CPuzzleBoard.h"
#include "game/boards/LevelAttributes.h"
#include "game/boards/WinCaption.h"
#include "game/screens/ComicsScene.h"
#include "game/screens/CreditsRoll.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/PictureStory.h"
#include "graphics/Graphics.h"
#include "widgets/ButtonWidget.h"

namespace Vorn {

namespace {

constexpr float kTimeStep = 0.01f;
// Alpha added or taken per update while a chest fades in or out; a chest counts as shown once its
// alpha passes 255.
constexpr float kChestFadeIn = 1.984313684351304f;
constexpr float kChestFadeOut = 1.3529411484213436f;
// How long the salute plays before the end goes on by itself.
constexpr float kSaluteTime = 3.8f;

}  // namespace

// Called on each update of play; the refusal is checked before the pieces, so a refused level
// never counts as won.
void CPuzzleBoard::CheckLevelEnd()
{
    if (mState != StatePlay)
        return;
    if (!mRefusal.empty()) {
        mState = StateRefused;
        ShowRefusal();
        return;
    }
    if (!AllPiecesPlaced())
        return;
    mWinCaption = std::make_unique<WinCaption>(mApp);
    mState = StateWon;
    UserManager* users = mApp.GetUserManager();
    // Without a user manager the level is still won, but no rank is stored.
    if (users == nullptr)
        return;
    // A puzzle gives no scores; a chain of levels keeps its medal.
    if (HasReturnLevel()) {
        if (!mCarryOverMedal.empty())
            users->SetLevelRank(GetReturnLevel(), mCarryOverMedal);
    } else {
        users->SetLevelRank(mLevelPath, u"gold");
    }
}

void CPuzzleBoard::RestartLevel()
{
    if (!mRefusal.empty())
        LeaveToLevelSelect();
}

// Each call takes one step, chosen by the state and what remains. From won it goes to the end
// comics, or else to the chests. From chests it goes to the found-picture text, then the end
// story, then the credits. Any other case starts the credits, and once they exist it leaves for
// the level map. The text and the story name are cleared when used, so the next call goes on.
void CPuzzleBoard::ContinueWinFlow()
{
    // Particles are cleared at each step, which ends the salute effects.
    mParticles->Clear();
    mWinCaption.reset();
    if (mState == StateChests) {
        if (!mFoundPictureText.empty()) {
            Image* image = mApp.GetCachedImage("images/help/help_big");
            CHelpDialog* dialog = ShowHelpDialog(image, mFoundPictureText, {});
            const float s = GetUIScale();
            const int w = image ? static_cast<int>(image->GetWidth() * s) : 0;
            const int h = image ? static_cast<int>(image->GetHeight() * s) : 0;
            // Centred horizontally with its top at mid height, sized to the scaled help image, or
            // 0 by 0 when the image is missing.
            if (dialog != nullptr)
                dialog->SetBounds(width / 2 - w / 2, height / 2, w, h);
            mFoundPictureText.clear();
            return;
        }
        if (!mEndStoryName.empty()) {
            if (mSkipButton)
                mSkipButton->SetShown(true);
            mPictureStory = std::make_unique<PictureStory>(mApp, mEndStoryName);
            mEndStoryName.clear();
            return;
        }
    } else if (mState == StateWon) {
        mComics = std::make_unique<ComicsScene>(mApp, mLevelPath, u"EndComics");
        // Comics without phrases are dropped at once.
        if (mComics->GetPhraseCount() > 0) {
            mState = StateEndComics;
            return;
        }
        mComics.reset();
        // The chests play only once; with no chests, or with the sequence done, the flow goes on
        // to the credits.
        if (!mChests.empty() && !mChestSequenceDone) {
            mState = StateChests;
            return;
        }
    }
    if (!mCredits) {
        mCredits = std::make_unique<CreditsRoll>(mApp);
        return;
    }
    // Closed first: the screen change would otherwise queue the board for
    // deletion a second time.
    CloseBoard();
    mApp.GoToSelectLevel();
}

void CPuzzleBoard::UpdateChests()
{
    // The loop stops at the first inactive chest. With three chests: chest 0 fades in; when its
    // alpha passes 255 it turns to -1 and chest 1 becomes active. Chest 0 then fades out while
    // chest 1 fades in, and so on. The last chest never fades out; once it is shown, the sequence
    // is done when the chest before it reaches 0.
    for (std::size_t i = 0; i < mChests.size() && mChests[i].active; ++i) {
        ChestFrame& chest = mChests[i];
        if (chest.direction == 1) {
            chest.alpha += kChestFadeIn;
            if (chest.alpha > 255) {
                chest.direction = -1;
                if (i + 1 < mChests.size())
                    mChests[i + 1].active = true;
            }
        } else if (i + 1 == mChests.size()) {
            if (i == 0 || mChests[i - 1].alpha == 0)
                mChestSequenceDone = true;
        } else {
            chest.alpha -= kChestFadeOut;
        }
        // Clamping stores an overshoot as 255 and stops a fading chest at 0, which the done test
        // for the last chest relies on.
        chest.alpha = Clamp(chest.alpha, 0, 255);
    }
}

void CPuzzleBoard::UpdateSalute()
{
    // The sound and the three effects start only once per board.
    if (!mSalutePlayed) {
        SoundPlayer::Instance()->Play("SOUND_SALUTE", 0);
        Image* image = mApp.GetCachedImage("images/particles/win_competition");
        for (float x : {300.0f, 800.0f, 550.0f})
            mApp.StartEffect(mParticles.get(), "particles/win_competition.psi", image, x, 768);
        mSalutePlayed = true;
    }
    mSaluteTimer += kTimeStep;
    // The timer is never reset, so after 380 updates every later salute update calls
    // ContinueWinFlow again, walking on to the found-picture text and then the end story.
    if (mSaluteTimer > kSaluteTime)
        ContinueWinFlow();
}

void CPuzzleBoard::DrawChests(Graphics& g)
{
    const float s = GetUIScale();
    g.SetTintImages(true);
    for (std::size_t i = 0; i < mChests.size() && mChests[i].active; ++i) {
        const ChestFrame& chest = mChests[i];
        if (chest.image == nullptr)
            continue;
        g.SetColor(Color(255, 255, 255, static_cast<int>(chest.alpha)));
        // The first chest grows while it fades in: k = alpha / 255 + 0.3, clamped, so it is 30% of
        // full size at alpha 0 and full size from alpha 178.5 on; every other chest is drawn full
        // size.
        const float k = i == 0 && chest.direction == 1 ? Clamp(chest.alpha / 255 + 0.3f, 0, 1) : 1.0f;
        const float w = static_cast<float>(chest.image->GetWidth()) * s * k;
        const float h = static_cast<float>(chest.image->GetHeight()) * s * k;
        // Centred on the design point (512, 384), scaled to the window.
        g.DrawImageStretched(chest.image, static_cast<int>(512 * s - w / 2), static_cast<int>(384 * s - h / 2),
                             static_cast<int>(w), static_cast<int>(h));
    }
    g.SetTintImages(false);
}

}  // namespace Vorn
