#pragma once
// The tests' view of a board's state. The boards keep their state to
// themselves; a test reads it here, and sets it to stage a situation, through
// BoardState(board): references to the board's fields, named as the fields
// without their "m". A match or pairs board gives its own fields besides the
// shared ones. The view lives no longer than the statement that makes it.
//
// The views are in the game's namespace, where the boards name
// BoardTestAccess as a friend, so that BoardState(board) is found from any
// test.
#include <array>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "game/boards/CBaseBoard.h"
#include "game/boards/CPairBoard.h"
#include "game/boards/CSimpleBoard.h"

namespace Vorn {

struct BoardTestAccess {
    // What every board shares.
    struct Base {
        explicit Base(CBaseBoard& b)
            : levelTime(b.mLevelTime), helpDialogs(b.mHelpDialogs), helpQueue(b.mHelpQueue), comics(b.mComics),
              shotType(b.mShotType), playerShootSwaps(b.mPlayerShootSwaps), playerShootCharge(b.mPlayerShootCharge),
              playerMaxShootSwaps(b.mPlayerMaxShootSwaps), opponentShootSwaps(b.mOpponentShootSwaps),
              opponentShootCharge(b.mOpponentShootCharge), opponentMaxShootSwaps(b.mOpponentMaxShootSwaps),
              slideDistance(b.mSlideDistance), slideSpeed(b.mSlideSpeed), oxygen(b.mOxygen), maxOxygen(b.mMaxOxygen),
              stateTimer(b.mStateTimer), flyingIcons(b.mFlyingIcons), vanishEffects(b.mVanishEffects),
              backgroundObjects(b.mBackgroundObjects), fish(b.mFish), fishSwim(b.mFishSwim),
              slideDirection(b.mSlideDirection), scores(b.mScores), goldTimeAlpha(b.mGoldTimeAlpha),
              silverTimeAlpha(b.mSilverTimeAlpha), goldTime(b.mGoldTime), silverTime(b.mSilverTime),
              oxygenBubbles(b.mOxygenBubbles), mouseInputLocked(b.mMouseInputLocked),
              sampleMoveFirst(b.mSampleMoveFirst), sampleMoveSecond(b.mSampleMoveSecond),
              fishSettingsPresent(b.mFishSettingsPresent), smallFishFrom(b.mSmallFishFrom),
              smallFishTo(b.mSmallFishTo), bigFishFrom(b.mBigFishFrom), bigFishTo(b.mBigFishTo),
              nameChangePresent(b.mNameChangePresent), nameChangeShown(b.mNameChangeShown),
              nameChangeTime(b.mNameChangeTime), dynamicHelpWait(b.mDynamicHelpWait)
        {
        }

        float& levelTime;
        std::list<HelpDialogEntry>& helpDialogs;
        std::list<DynamicHelpEntry>& helpQueue;
        std::unique_ptr<ComicsScene>& comics;
        int& shotType;
        int& playerShootSwaps;
        float& playerShootCharge;
        float& playerMaxShootSwaps;
        int& opponentShootSwaps;
        float& opponentShootCharge;
        float& opponentMaxShootSwaps;
        float& slideDistance;
        float& slideSpeed;
        float& oxygen;
        int& maxOxygen;
        float& stateTimer;
        std::vector<std::unique_ptr<FlyingGoalIcon>>& flyingIcons;
        std::vector<std::unique_ptr<VanishEffect>>& vanishEffects;
        std::vector<BackdropItem>& backgroundObjects;
        std::vector<std::unique_ptr<SwimmingObject>>& fish;
        bool& fishSwim;
        int& slideDirection;
        int& scores;
        float& goldTimeAlpha;
        float& silverTimeAlpha;
        float& goldTime;
        float& silverTime;
        std::vector<OxygenBubble>& oxygenBubbles;
        bool& mouseInputLocked;
        Cell*& sampleMoveFirst;
        Cell*& sampleMoveSecond;
        bool& fishSettingsPresent;
        float& smallFishFrom;
        float& smallFishTo;
        float& bigFishFrom;
        float& bigFishTo;
        bool& nameChangePresent;
        bool& nameChangeShown;
        float& nameChangeTime;
        float& dynamicHelpWait;
    };

    // A match board: goals, both sides' oxygen, the level file's settings.
    struct Match : Base {
        explicit Match(CSimpleBoard& b)
            : Base(b), pictureStory(b.mPictureStory), pendingOxygen(b.mPendingOxygen), opponentOxygen(b.mOpponentOxygen),
              oxygenDecreaseSpeed(b.mOxygenDecreaseSpeed),
              playerGoals(b.mPlayerGoals), playerShown(b.mPlayerShown), playerCollected(b.mPlayerCollected),
              opponentGoals(b.mOpponentGoals), opponentShown(b.mOpponentShown),
              opponentCollected(b.mOpponentCollected), restartCount(b.mRestartCount),
              oxygenBarShown(b.mOxygenBarShown), includeLevel(b.mIncludeLevel), foundPicture(b.mFoundPicture),
              foundPictureText(b.mFoundPictureText), competition(b.mCompetition), winCaption(b.mWinCaption),
              glintFrames(b.mGlintFrames)
        {
        }

        std::unique_ptr<PictureStory>& pictureStory;
        float& pendingOxygen;
        float& opponentOxygen;
        float& oxygenDecreaseSpeed;
        GoalMap& playerGoals;
        GoalMap& playerShown;
        GoalMap& playerCollected;
        GoalMap& opponentGoals;
        GoalMap& opponentShown;
        GoalMap& opponentCollected;
        int& restartCount;
        bool& oxygenBarShown;
        std::string& includeLevel;
        Image*& foundPicture;
        std::u16string& foundPictureText;
        bool& competition;
        std::unique_ptr<WinCaption>& winCaption;
        std::array<std::vector<std::unique_ptr<MemoryImage>>, 4>& glintFrames;
    };

    // A pairs board: its oxygen and the level file's settings.
    struct Pairs : Base {
        explicit Pairs(CPairBoard& b)
            : Base(b), pendingOxygen(b.mPendingOxygen), oxygenDecreaseSpeed(b.mOxygenDecreaseSpeed),
              oxygenBarShown(b.mOxygenBarShown), includeLevel(b.mIncludeLevel), foundPicture(b.mFoundPicture),
              foundPictureText(b.mFoundPictureText), foundPictureTimer(b.mFoundPictureTimer)
        {
        }

        float& pendingOxygen;
        float& oxygenDecreaseSpeed;
        bool& oxygenBarShown;
        std::string& includeLevel;
        Image*& foundPicture;
        std::u16string& foundPictureText;
        float& foundPictureTimer;
    };
};

inline BoardTestAccess::Base BoardState(CBaseBoard& board) { return BoardTestAccess::Base(board); }
inline BoardTestAccess::Match BoardState(CSimpleBoard& board) { return BoardTestAccess::Match(board); }
inline BoardTestAccess::Pairs BoardState(CPairBoard& board) { return BoardTestAccess::Pairs(board); }

}  // namespace Vorn
