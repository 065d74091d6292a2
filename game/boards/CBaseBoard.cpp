// The board base: construction, the update, the slide of the board parts,
// the shot charges, the restart and the pointer bubbles.
#include "game/boards/CBaseBoard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "util/MersenneRandom.h"
#include "game/app/GameApp.h"
#include "game/services/ParticleDef.h"
#include "game/services/ParticleEmitter.h"
#include "game/services/ParticleManager.h"
#include "game/services/ParticleMath.h"
#include "game/services/SoundPlayer.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/services/UserRecord.h"
#include "game/services/XmlNode.h"
#include "game/rules/CellManager.h"
#include "game/screens/ComicsScene.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/LoseDialogs.h"
#include "game/screens/ScreenFader.h"
#include "game/screens/SwimmingObject.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

// Particles advance by this amount each update, the same step the board's times count in.
constexpr float kTimeStep = 0.01f;
constexpr int kFishCount = 10;
constexpr int kTextLevelCannotBePlayed = 1080;

// Leaves value unchanged when the attribute is missing. Text that atof cannot read becomes 0.
void ReadFloat(const XmlNode* node, const char* name, float& value)
{
    if (const XmlAttribute* attribute = node->FindAttribute(name))
        value = static_cast<float>(std::atof(attribute->value.c_str()));
}

}  // namespace

CBaseBoard::CBaseBoard(GameApp& app, const std::string& levelPath) : mApp(app), mLevelPath(levelPath)
{
    // Read first, because the fish scale ranges and the help wait below come from the level file.
    ReadBoardLevelSettings();

    mHintsFont = app.GetScaledFont("FONT_TEXT_HINTS");
    mHudFont = app.GetScaledFont("FONT_TEXT_HUD");

    {
        const std::string section = GetStartComicsSection();
        mComics = std::make_unique<ComicsScene>(app, levelPath, std::u16string(section.begin(), section.end()));
        // A scene without phrases is dropped, so a null mComics means there are no comics to play.
        if (mComics->GetPhraseCount() == 0)
            mComics.reset();
    }

    for (int i = 0; i < kFishCount; ++i) {
        const int r = RandomBelow(100);
        // A draw below 30 gives the first picture, 30 to 59 the second, and anything else the
        // third.
        const char* id = r < 30 ? "IMAGE_CELL_RAK" : r < 60 ? "IMAGE_CELL_YELLOW_TANG" : "IMAGE_CELL_YELLOW";
        auto fish = std::make_unique<SwimmingObject>(app, app.GetResourceImage(id, false));
        if (mFishSettingsPresent) {
            // Even indices get the small range and odd ones the big range, so five of each with
            // ten fish. Without FishSettings the fish keep their own scale.
            const bool small = i % 2 == 0;
            if (small)
                fish->SetScaleRange(mSmallFishFrom, mSmallFishTo, true);
            else
                fish->SetScaleRange(mBigFishFrom, mBigFishTo, false);
        }
        mFish.push_back(std::move(fish));
    }

    mParticles = std::make_unique<ParticleManager>(60.0f);
    // The particles of a level draw from a seed taken in the game's order, not
    // from however many bubbles the menu and load screen made before it.
    SeedParticleRandom(0);

    UserManager* users = app.GetUserManager();
    // Tips are off only when the flag is exactly 1. Without a user manager the help is loaded.
    if (users == nullptr || users->GetFlag("disable_tips") != 1)
        LoadDynamicHelp();
}

CBaseBoard::~CBaseBoard()
{
    mComics.reset();
    mSkipButton.reset();
    // The trails of the flying icons die with the particle manager.
    mParticles.reset();
    mFlyingIcons.clear();
    mFish.clear();
    mVanishEffects.clear();
    mOxygenBubbles.clear();
    mApp.BoardClosed(this);
}

void CBaseBoard::ReadBoardLevelSettings()
{
    const std::unique_ptr<XmlNode> root = LoadXmlTree(mLevelPath);
    // With no readable level file every setting keeps its default.
    if (!root)
        return;
    ReadFloat(root.get(), "dynamic_help_wait", mDynamicHelpWait);
    const XmlNode* objects = root->FindChild("BackgroundObjects");
    const XmlNode* fish = objects ? objects->FindChild("FishSettings") : nullptr;
    if (fish == nullptr)
        return;
    // The block's presence alone turns the ranges on. Any attribute it lacks keeps its default
    // bound.
    mFishSettingsPresent = true;
    ReadFloat(fish, "small_fish_start", mSmallFishFrom);
    ReadFloat(fish, "small_fish_end", mSmallFishTo);
    ReadFloat(fish, "big_fish_start", mBigFishFrom);
    ReadFloat(fish, "big_fish_end", mBigFishTo);
}

std::string CBaseBoard::GetStartComicsSection()
{
    const std::string previous = mApp.GetLevelConfigPath();
    UserManager* users = mApp.GetUserManager();
    // Picks the lose-competition comics when the app's level config path has the rank "not_win"
    // for the active user.
    if (!previous.empty() && users != nullptr && users->GetLevelRank(previous) == u"not_win")
        return "StartComicsLoseCompetition";
    return "StartComics";
}

// ------------------------------------------------------------ update

void CBaseBoard::Tick()
{
    // While the app lacks focus nothing moves: no fish, icons, particles or help.
    if (!mApp.HasFocus())
        return;
    Widget::Tick();
    Invalidate();
    UpdateOxygenBubbles();
    if (mFishSwim) {
        // The fish take the other Swim call while the board parts are sliding back in, that is
        // with distance under 1024 and direction -1.
        const bool backIn = mSlideDistance < 1024 && mSlideDirection == -1;
        for (const auto& fish : mFish) {
            if (backIn)
                fish->Swim(10, false);
            else
                fish->Swim(1, true);
        }
    }
    UpdateFlyingIcons();
    UpdateVanishEffects();
    mParticles->Update(kTimeStep);
    // Help runs last, so the idle check sees this update's icons and effects.
    UpdateHelp();
}

void CBaseBoard::SetBounds(int nx, int ny, int nw, int nh)
{
    Widget::SetBounds(nx, ny, nw, nh);
    // Every change of bounds resets the screen fader.
    ScreenFader::Instance()->Reset();
}

FloatPoint CBaseBoard::GetSlideOffset(FloatPoint point)
{
    const float s = GetUIScale();
    const float w = mApp.mWidth / s;
    const float h = mApp.mHeight / s;
    // Measures each coordinate from the nearer edge, so in a 1024 by 768 design space x 1000
    // becomes -24 and y 400 becomes -368.
    const int gx = static_cast<int>(point.x <= w / 2 ? point.x : point.x - w);
    const int gy = static_cast<int>(point.y <= h / 2 ? point.y : point.y - h);
    const float d = mSlideDistance;
    // A point farther from the top or bottom than from the sides slides sideways. For example,
    // (100, 300) gives (-d, 0) and leaves to the left. Otherwise it goes right for negative gx,
    // and up or down by gy, so (500, 10) gives (0, -d).
    if (std::abs(gy) > std::abs(gx))
        return gx > 0 ? FloatPoint(-d, 0) : FloatPoint(d, 0);
    if (gx < 0)
        return FloatPoint(d, 0);
    return gy > 0 ? FloatPoint(0, -d) : FloatPoint(0, d);
}

// ------------------------------------------------------------ charges

void CBaseBoard::OnPlayerMatch(int runLength)
{
    // Only runs longer than 3 add a charge. The charge is then capped, so a cap of 3 keeps a
    // charge of 3 at 3.
    if (runLength > 3)
        mPlayerShootCharge += 1.0f;
    if (mPlayerShootCharge > mPlayerMaxShootSwaps)
        mPlayerShootCharge = mPlayerMaxShootSwaps;
}

void CBaseBoard::OnOpponentMatch(int runLength)
{
    if (runLength > 3)
        mOpponentShootCharge += 1.0f;
    if (mOpponentShootCharge > mOpponentMaxShootSwaps)
        mOpponentShootCharge = mOpponentMaxShootSwaps;
}

bool CBaseBoard::CanOpponentShoot()
{
    // Any shot needs at least two charges, whatever shot type the charge would give.
    return mOpponentShootCharge >= 2.0f;
}

int CBaseBoard::GetOpponentShotType()
{
    // The thresholds are fractions of mOpponentShootSwaps. With 4 swaps, a charge of 4 gives
    // Block, 3 Row, 2 Three, 1 One and 0.5 None. With 0 swaps any charge gives Block.
    const float s = static_cast<float>(mOpponentShootSwaps);
    const float c = mOpponentShootCharge;
    if (c >= s)
        return ShotType_Block;
    if (c >= 0.75f * s)
        return ShotType_Row;
    if (c >= 0.5f * s)
        return ShotType_Three;
    if (c >= 0.25f * s)
        return ShotType_One;
    return ShotType_None;
}

// ------------------------------------------------------------ the boards' defaults

void CBaseBoard::HoverEntered(int)
{
    SoundPlayer::Instance()->Play("SOUND_OVER_BUTTON", 0);
}

bool CBaseBoard::OnCellRemoved(Cell*, bool)
{
    // The base board handles no removals, names no cells and ignores arriving icons. Derived
    // boards can override these.
    return false;
}

Cell* CBaseBoard::FindCellByName(const std::string&)
{
    return nullptr;
}

void CBaseBoard::OnGoalIconArrived(const std::string&, bool) {}

void CBaseBoard::RefuseLevel(const std::string& reason)
{
    // The first reason is kept and later reasons do not replace it. An empty reason with none
    // before does nothing.
    if (mRefusal.empty())
        mRefusal = reason;
    if (mRefusal.empty())
        return;
    mApp.DebugOutput("The level " + mLevelPath + " cannot be played: " + mRefusal + "\n");
    // Drops the comics and all pending help, so none of them shows with the refusal.
    mComics.reset();
    mHelpDialogs.clear();
    mHelpQueue.clear();
}

void CBaseBoard::ShowRefusal()
{
    SetPaused(true);
    auto* dialog = new CLoseDialog(mApp);
    PresentDialog(dialog, DialogIdLose, "IMAGE_LOSE_DIALOG");
    dialog->SetMessage(mApp.GetText(kTextLevelCannotBePlayed));
}

void CBaseBoard::SetPaused(bool paused)
{
    mPaused = paused;
    // Every pause change also resets the grid's hint timer.
    if (CellManager* cells = GetCellManager())
        cells->ResetHintTimer(false);
}

namespace {

// A profile file may hold any total: the sum stops at the ends of an int
// rather than wrapping round to a negative score.
int ScoreSum(int profile, int level, int levelInProfile)
{
    // Adding in 64 bits cannot overflow: a profile at INT_MAX plus a level score of 10 gives
    // INT_MAX.
    const long long sum = static_cast<long long>(profile) + level - levelInProfile;
    return static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void CBaseBoard::AddScoresToProfile()
{
    UserManager* users = mApp.GetUserManager();
    if (UserRecord* user = users != nullptr ? users->GetActiveUser() : nullptr) {
        // Adds only the part of the level score not yet added. With a profile of 1000, a score of
        // 300 and 200 already added, it becomes 1100 and the marker moves to 300, so calling again
        // adds nothing.
        user->mScores = ScoreSum(user->mScores, mScores, mScoresInProfile);
        mScoresInProfile = mScores;
    }
}

int CBaseBoard::GetShownScore()
{
    UserManager* users = mApp.GetUserManager();
    const UserRecord* user = users != nullptr ? users->GetActiveUser() : nullptr;
    // The same sum without writing it. With no active user it counts from 0.
    return ScoreSum(user != nullptr ? user->mScores : 0, mScores, mScoresInProfile);
}

void CBaseBoard::RestartLevel()
{
    SetPaused(false);
    mOxygen = static_cast<float>(mMaxOxygen);
    mSlideDirection = -1;
    mStateTimer = 0;
    mPlayerShootCharge = 0;
    // Starts fully slid out with the direction set to -1. The zeroed profile marker lets the next
    // AddScoresToProfile add the whole new score.
    mSlideDistance = 1024;
    mSlideSpeed = 0;
    mScoresInProfile = 0;
    mGoldTimeAlpha = 255;
    mSilverTimeAlpha = 0;
    ScreenFader::Instance()->Reset();
    // Nothing of the lost try flies on or vanishes into the new one, and the
    // cells of the guided move go with the old grid. The opponent's charge
    // and the help not yet shown carry over into the new try.
    mFlyingIcons.clear();
    mVanishEffects.clear();
    mParticles->Clear();
    mSampleMoveFirst = nullptr;
    mSampleMoveSecond = nullptr;
}

void CBaseBoard::CloseBoard()
{
    // Detaches the board from its parent and tells the app, then leaves the deletion to the app
    // rather than deleting here.
    if (parent != nullptr)
        parent->DetachChild(this);
    mApp.BoardClosed(this);
    mApp.DeferDelete(this);
}

void CBaseBoard::SetCarryOverMessage(float time, float scores, const std::u16string& medal)
{
    mCarryOverTime = time;
    mCarryOverScores = scores;
    mCarryOverMedal = medal;
}

// ------------------------------------------------------------ effects and pointer

ParticleEmitter* CBaseBoard::StartEffect(const std::string& definition, const std::string& imageId, float x, float y)
{
    // The emitter belongs to the board's particle manager. RestartLevel clears that manager, so
    // holders check HasLiveEffect before using the emitter.
    return mApp.StartEffect(mParticles.get(), definition, mApp.GetResourceImage(imageId, false), x, y);
}

bool CBaseBoard::HasLiveEffect(const ParticleEmitter* emitter) const
{
    return mParticles->HasEmitter(emitter);
}

void CBaseBoard::PointerMove(int px, int py)
{
    Widget::PointerMove(px, py);
    // Only while the background is shown on its own.
    if (mSlideDistance != 1024 || mComics || mNameChangeShown)
        return;
    // Bubbles come only with the slide at 1024, no comics and no name change shown.
    mApp.TrailBubble(GameApp::TrailPlace::Board, mParticles.get(), px, py);
}

}  // namespace Vorn
