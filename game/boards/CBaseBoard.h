#pragma once
// The base of the boards: the widget that shows one level while it is
// played. The game application makes the board of the level's kind, sizes it
// to the window, attaches it and hands it the return level and the
// carry-over of a chain of levels; the board leaves with CloseBoard.
//
// The base keeps what the three boards share: the level time and the medal
// target times, the pause flag, both sides' shot charges, oxygen, the slide
// of the board parts, particles, the background fish and objects, the help
// bubbles and the guided first move, and the short-lived effects. It does
// not decide when a level is won or lost; the boards do.
//
// CBaseBoard.cpp:  construction, the update, slide, charges, restart.
// BoardDraw.cpp:   painting and the effects (vanishing cells, flying goal
//                  icons, oxygen bubbles), the statistics dialog.
// BoardHelp.cpp:   the timed and waiting help, the guided first move.
//
// Coordinates are 1024x768 design pixels (drawing multiplies them by the UI
// scale); times are seconds counted 0.01 per update.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "game/boards/BoardDraw.h"
#include "game/boards/BoardHelp.h"
#include "game/rules/GridBoard.h"
#include "game/screens/BackdropItem.h"
#include "widgets/Widget.h"

namespace Vorn {

class CHelpDialog;
class CStatsDialog;
class Dialog;
class Cell;
class CellManager;
class ComicsScene;
class Font;
class GameApp;
class Image;
class ParticleManager;
class SwimmingObject;

class CBaseBoard : public Widget, public GridBoard {
public:
    CBaseBoard(GameApp& app, const std::string& levelPath);
    ~CBaseBoard() override;

    // ------------------------------------------------ widget
    void Tick() override;
    void Paint(Graphics& g) override;
    // The screen fades in from black whenever the board is laid out.
    void SetBounds(int nx, int ny, int nw, int nh) override;
    void PaintOverlay(Graphics& g) override;
    // Bubbles follow the pointer while the board parts are out.
    void PointerMove(int px, int py) override;

    // ------------------------------------------------ what the boards answer
    // Plays the hover sound of the game's buttons.
    virtual void HoverEntered(int buttonId);
    bool OnCellRemoved(Cell* cell, bool counts) override;
    virtual void RestartLevel();
    // Detaches the board and hands it to the deferred deletion (it stays
    // valid to the end of the running update); the application forgets it.
    virtual void CloseBoard();
    virtual void SetPaused(bool paused);
    // A line of more than three adds 1 to the side's charge; the charge is
    // then kept at its cap.
    void OnPlayerMatch(int runLength) override;
    void OnOpponentMatch(int runLength) override;
    virtual bool IsLevelWon() = 0;
    bool ArePlayerGoalsComplete() override { return false; }
    bool AreOpponentGoalsComplete() override { return false; }
    // Waiting help shows only while the board is idle.
    virtual bool IsBoardIdle() { return true; }
    // One step of the guided help (BoardHelp.cpp).
    virtual void StartHelp(const std::string& name);
    virtual Cell* FindCellByName(const std::string& kindName);
    virtual CellManager* GetCellManager() = 0;
    virtual void LeaveToLevelSelect() {}
    virtual void ShuffleCells() {}
    virtual void OnGoalIconArrived(const std::string& kindName, bool opponentSide);
    // The level time and, with showTargets, the gold and silver times.
    virtual void DrawTime(Graphics& g, bool showTargets);
    // The images the board makes for itself (copies, frames cut from a
    // sheet), one fixed share a call, so that the updates behind the load
    // screen can make them a share each; true once all are made. A board
    // has them all by the time it is attached.
    virtual bool MakeSomeBoardImages() { return true; }

    // ------------------------------------------------ shared operations
    bool IsPaused() const { return mPaused; }
    // The push that moves a board part at (x, y) out of the screen by the
    // slide distance, toward its nearer edge.
    FloatPoint GetSlideOffset(FloatPoint point) override;
    bool CanOpponentShoot() override;
    int GetOpponentShotType() override;
    int GetShotType() override { return mShotType; }
    void SetShotType(int type) override { mShotType = type; }
    void ClearPlayerShootCharge() override { mPlayerShootCharge = 0; }
    void ClearOpponentShootCharge() override { mOpponentShootCharge = 0; }
    ParticleManager* GetParticleManager() override { return mParticles.get(); }
    int GetUpdateCount() override { return updateCount; }

    std::string GetLevelPath() const { return mLevelPath; }
    void MarkHasReturnLevel() { mHasReturnLevel = true; }
    // A return level is kept only when it has a name: a level started with
    // none stores its rank under its own path.
    bool HasReturnLevel() const { return mHasReturnLevel && !mReturnLevelPath.empty(); }
    void SetReturnLevel(const std::string& levelPath) { mReturnLevelPath = levelPath; }
    const std::string& GetReturnLevel() const { return mReturnLevelPath; }
    void SetCarryOverMessage(float time, float scores, const std::u16string& medal);
    float GetCarryOverTime() const { return mCarryOverTime; }
    float GetCarryOverScores() const { return mCarryOverScores; }
    // A won level's scores go into the active profile's total once; the HUD
    // shows that total with what the profile has not been given yet, so the
    // number stays the same at the win and on the next level.
    void AddScoresToProfile();
    int GetShownScore();
    const std::u16string& GetCarryOverMedal() const { return mCarryOverMedal; }
    // The start comics' section for this board: the one for a second try
    // after a lost competition when the previous level holds "not_win".
    std::string GetStartComicsSection();

    // Starts a ".psi" effect at (x, y); null when it could not start.
    ParticleEmitter* StartEffect(const std::string& definition, const std::string& imageId, float x, float y);

    // Help (BoardHelp.cpp).
    void LoadDynamicHelp();
    CHelpDialog* ShowHelpDialog(Image* image, const std::u16string& text,
                                const std::vector<BackdropItem>& backgroundObjects);
    void DropPendingHelp();

    // Effects and drawing (BoardDraw.cpp).
    void DrawFish(Graphics& g, bool small);
    void AddVanishEffect(Image* image, float x, float y, const Rect& sourceRect) override;
    void UpdateVanishEffects();
    void DrawVanishEffects(Graphics& g);
    FlyingGoalIcon* AddFlyingIcon(FloatPoint start, FloatPoint target, const std::string& kindName);
    void UpdateFlyingIcons();
    void DrawFlyingIcons(Graphics& g);
    // The start of each board's paint: the overlay pass is asked for, and the
    // first paint prepares the images for drawing.
    void BeginBoardPaint(Graphics& g);
    void UpdateOxygenBubbles();
    // The gauges' bubble timer is one for the whole program; a run of the
    // game starts it again, so that a demo replays it from where it began.
    static void ResetOxygenBubbleTimer();
    void DrawOxygenBubbles(Graphics& g, int x0, int y0, const Rect& filledPart);
    CStatsDialog* ShowStatsDialog();
    // Hint 1171 swings in and out while pulsing, else fades away.
    void UpdateHintPulse(bool pulsing);
    // Sizes a dialog to its background picture at the UI scale, centres it on
    // the board, adds it as dialog id and gives it the focus.
    void PresentDialog(Dialog* dialog, int id, const char* backgroundId);
    // The question whether to leave the level; the board is paused first.
    // OK leads to the competition map for a competition level.
    void OpenExitDialog(bool competition);

    // The first paint has not yet prepared the images for drawing.
    bool IsPrewarmPending() const { return mPrewarmPending; }
    // Why the level cannot be played; empty when it can.
    const std::string& GetRefusal() const { return mRefusal; }

protected:
    // ------------------------------------------------ a level that cannot be played
    // Takes the reason unless the level is refused already. A refused level
    // runs nothing of itself: the log says why, its comics and help go. Does
    // nothing while neither the reason nor mRefusal holds one.
    void RefuseLevel(const std::string& reason);
    // Tells the player in the lose dialog that the level cannot be played;
    // its OK restarts the level, which a refused board answers by leaving for
    // the map.
    void ShowRefusal();

    // ------------------------------------------------ state the boards share
    GameApp& mApp;
    std::string mLevelPath;
    bool mPaused = false;
    float mLevelTime = 0;
    std::list<HelpDialogEntry> mHelpDialogs;
    std::list<DynamicHelpEntry> mHelpQueue;
    // The level's start comics; null when its section has no phrases.
    std::unique_ptr<ComicsScene> mComics;
    std::unique_ptr<ParticleManager> mParticles;
    std::unique_ptr<Widget> mSkipButton;
    int mShotType = 0;
    int mPlayerShootSwaps = 0;
    float mPlayerShootCharge = 0;
    float mPlayerMaxShootSwaps = 100;
    Font* mDialogFont = nullptr;
    Font* mHudFont = nullptr;
    int mOpponentShootSwaps = 0;
    float mOpponentShootCharge = 0;
    float mOpponentMaxShootSwaps = 100;
    float mSlideDistance = 1023;
    float mSlideSpeed = 0;
    float mOxygen = 100;
    int mMaxOxygen = 100;
    float mStateTimer = 0;
    std::vector<std::unique_ptr<FlyingGoalIcon>> mFlyingIcons;
    std::vector<std::unique_ptr<VanishEffect>> mVanishEffects;
    std::vector<BackdropItem> mBackgroundObjects;
    std::vector<std::unique_ptr<SwimmingObject>> mFish;
    bool mFishSwim = false;
    int mSlideDirection = -1;
    int mScores = 0;
    int mScoresInProfile = 0;  // the part of mScores the profile's total holds
    bool mPrewarmPending = true;
    float mGoldTimeAlpha = 255;
    float mSilverTimeAlpha = 0;
    float mGoldTime = 60;
    float mSilverTime = 20;
    std::vector<OxygenBubble> mOxygenBubbles;
    bool mMouseInputLocked = false;
    Cell* mSampleMoveFirst = nullptr;
    Cell* mSampleMoveSecond = nullptr;
    bool mFishSettingsPresent = false;
    float mSmallFishFrom = 0.5f;
    float mSmallFishTo = 0.7f;
    float mBigFishFrom = 0.8f;
    float mBigFishTo = 1.0f;
    float mHint1170Alpha = 0;
    float mHint1171Pulse = 0;
    int mHint1171PulseDirection = 1;
    Font* mHintsFont = nullptr;
    float mHint1172Alpha = 0;
    bool mNameChangePresent = false;
    bool mNameChangeShown = false;
    float mNameChangeTime = 0;
    float mDynamicHelpWait = 5.0f;
    bool mHasReturnLevel = false;
    std::string mReturnLevelPath;
    float mCarryOverScores = 0;
    float mCarryOverTime = 0;
    std::u16string mCarryOverMedal;
    // The level readers keep the first number out of its range here.
    std::string mRefusal;

private:
    // The tests' view of the state (tests/game/BoardTestAccess.h).
    friend struct BoardTestAccess;

    void ReadBoardLevelSettings();
    void UpdateHelp();
    bool ShowTimedHelp();
    bool TryShowQueuedHelp(const DynamicHelpEntry& entry);
    // Clicks the centre of a sample cell for the player.
    void ClickSampleCell(Cell* cell);
    bool HasLiveEffect(const ParticleEmitter* emitter) const;
    void DrawHint(Graphics& g, float alpha, int textNumber, int backWidth, int backX, int backY, int textX,
                  int textY);
};

}  // namespace Vorn
