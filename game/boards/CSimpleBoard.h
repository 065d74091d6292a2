#pragma once
// The board of a match level: the cell grid the player swaps into lines, the
// goals of the player and of an optional computer opponent, both sides'
// oxygen, the four shot buttons, the picture story and comics, and the end
// of the level with its caption, end comics, found picture, statistics and
// chained levels.
//
// CSimpleBoard.cpp:       construction, buttons, the update, input, the end
//                         of the level, the win flow, restart and dialogs.
// MatchGoals.cpp:         removed cells, goal counts and tests, oxygen.
// MatchDraw.cpp:          painting: gauges, score, goal panels, time panel.
// ShotButtons.cpp:        the shot buttons, their glint and the shot cursor.
// MatchLevelReader.cpp:   what the board reads from the level file, and the
//                         blurred copies of background pictures.
//
// States: 0 play, 1 end comics, 2 eye view, 3 won, 4 lost, 5 found picture,
// 6 statistics.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/boards/CBaseBoard.h"
#include "widgets/ButtonListener.h"

namespace Vorn {

class ButtonWidget;
class CLoseDialog;
class Dialog;
class FloatingTextList;
class MemoryImage;
class PictureStory;
class WidgetManager;
class WinCaption;
class XmlNode;

// Cell kind name to a count; the n-th entry takes the n-th goal slot.
using GoalMap = std::map<std::string, int>;

class CSimpleBoard : public CBaseBoard, public ButtonListener {
public:
    enum State : int {
        StatePlay = 0,
        StateEndComics = 1,
        StateEyeView = 2,
        StateWon = 3,
        StateLost = 4,
        StateFoundPicture = 5,
        StateStatistics = 6,
    };
    enum ButtonId : int {
        ButtonShoot = 1,
        ButtonBigShot = 2,
        ButtonLineShot = 3,
        ButtonBombShot = 4,
        ButtonEye = 5,
        ButtonMenu = 6,
        ButtonSkip = 7,
    };

    CSimpleBoard(GameApp& app, const std::string& levelPath);
    ~CSimpleBoard() override;

    // ------------------------------------------------ widget
    void OnAttached(WidgetManager* manager) override;
    void OnDetached(WidgetManager* manager) override;
    // The opponent's cursor frames, then each shot button's glint frames.
    bool MakeSomeBoardImages() override;
    void Tick() override;
    void Paint(Graphics& g) override;
    void KeyPressed(int code) override;
    void PointerDown(int px, int py, ClickCode code) override;
    void PointerUp(int px, int py, ClickCode code) override;
    void PointerDrag(int px, int py) override;

    // ------------------------------------------------ board
    void HoverEntered(int buttonId) override { CBaseBoard::HoverEntered(buttonId); }
    void Released(int buttonId) override;
    bool OnCellRemoved(Cell* cell, bool counts) override;
    void RestartLevel() override;
    void CloseBoard() override;
    bool IsLevelWon() override { return mState == StateWon; }
    bool ArePlayerGoalsComplete() override;
    // Never for an opponent whose one goal is oxygen (its goals do not end
    // the level).
    bool AreOpponentGoalsComplete() override;
    bool IsBoardIdle() override;
    Cell* FindCellByName(const std::string& kindName) override;
    CellManager* GetCellManager() override { return mCells.get(); }
    void LeaveToLevelSelect() override;
    void ShuffleCells() override;
    void OnGoalIconArrived(const std::string& kindName, bool opponentSide) override;
    virtual void DrawTimePanel(Graphics& g);

    // ------------------------------------------------ asked by the grid
    bool IsEyeViewOpen() override { return mState == StateEyeView; }
    void ShowNoTurnsDialog() override;
    void ShowScatEffect(Cell* cell) override;
    float GetOpponentOxygen() override { return mOpponentOxygen; }
    void GetOpenOpponentGoals(std::vector<std::string>& kindNames) override;
    bool IsPlayerGoalOpen(const std::string& kindName) override;
    bool IsOpponentGoalOpen(const std::string& kindName) override;

    // ------------------------------------------------ goals (MatchGoals.cpp)
    bool ArePlayerShownGoalsComplete() const;
    bool AreOpponentShownGoalsComplete() const;
    bool IsOpponentOxygenOnly() const;
    static FloatPoint GetGoalSlotPosition(int index);
    FloatPoint GetGoalSlotOfKind(const std::string& kindName) const;
    void UpdateOxygen();

    // ------------------------------------------------ the level's course (CSimpleBoard.cpp)
    void CheckLevelEnd();
    void ContinueWinFlow();
    std::u16string GetMedal() const;
    CLoseDialog* ShowLoseDialog();
    void ShowExitDialog();

    // ------------------------------------------------ shot buttons (ShotButtons.cpp)
    void UpdateShotButtons();
    void AnimateShotButtons();
    void UpdateShotCursor();
    void BuildGlintFrames(Image* active, std::vector<std::unique_ptr<MemoryImage>>& frames);
    void CutAiCursorFrames();
    void DrawSlidingButtons(Graphics& g);
    void DrawOpponentShootButtons(Graphics& g);
    // Button k (1 to 4) under the level's shot settings and a charge.
    bool IsShotOffered(int k) const;
    static bool IsShotPaid(int k, int swaps, float charge);
    static bool IsShotHalfPaid(int k, int swaps, float charge);
    ButtonWidget* GetButton(int id) const;
    // Positions and sizes handed to drawing are cut to whole pixels.
    static int Whole(float v) { return static_cast<int>(v); }
    // An image at (x, y) window pixels, at its size times the UI scale.
    static void DrawScaledImage(Graphics& g, Image* image, int x, int y);
    // A goal panel's icon of the kind at (x, y) design pixels.
    void DrawGoalIcon(Graphics& g, const std::string& kind, int x, int y, bool opponent);

    // ------------------------------------------------ level file (MatchLevelReader.cpp)
    void LoadLevelConfig();

    int GetState() const { return mState; }

private:
    // ------------------------------------------------ state
    std::unique_ptr<ButtonWidget> mShootButton;
    std::unique_ptr<ButtonWidget> mBigShotButton;
    std::unique_ptr<ButtonWidget> mLineShotButton;
    std::unique_ptr<ButtonWidget> mBombShotButton;
    std::unique_ptr<ButtonWidget> mEyeButton;
    std::unique_ptr<ButtonWidget> mMenuButton;
    std::unique_ptr<CellManager> mCells;
    std::unique_ptr<FloatingTextList> mFloatingTexts;
    std::unique_ptr<PictureStory> mPictureStory;
    float mPendingOxygen = 0;
    float mOpponentOxygen = 100;
    float mOpponentPendingOxygen = 0;
    float mOxygenDecreaseSpeed = 1.0f;
    GoalMap mPlayerGoals;
    GoalMap mPlayerShown;
    GoalMap mPlayerCollected;
    GoalMap mOpponentGoals;
    GoalMap mOpponentShown;
    GoalMap mOpponentCollected;
    int mRestartCount = 0;
    int mState = StatePlay;
    bool mOxygenBarShown = true;
    std::string mIncludeLevel;
    Image* mFoundPicture = nullptr;
    std::u16string mFoundPictureText;
    float mFoundPictureTimer = 0;
    bool mCompetition = false;
    std::array<std::vector<std::unique_ptr<MemoryImage>>, 4> mGlintFrames;
    int mBoardImageShares = 0;  // the shares of MakeSomeBoardImages made
    float mGlintCounter = 0;
    std::unique_ptr<WinCaption> mWinCaption;
    // The file opened and parsed (the reader's own check).
    bool mLevelFileRead = false;

    // The tests' view of the state (tests/game/BoardTestAccess.h).
    friend struct BoardTestAccess;

    void CreateButtons(WidgetManager* manager);
    void PointerCursor();
    void StoreRank(const std::u16string& rank);
    void UpdateSlide();
    void UpdateHints();
    void UpdateMedalAlphas();
    void UpdatePlay();
    // Back to the competition map or the level map.
    void LeaveToMap();
    void DrawHud(Graphics& g);
    void DrawPlayerGoals(Graphics& g);
    void DrawOpponentPanel(Graphics& g);
    void DrawOpponentGoals(Graphics& g);
    void DrawFoundPicture(Graphics& g);
    void ReadRootSettings(const XmlNode& root);
    void ReadHelpDialogs(const XmlNode& root);
    void ReadBackgroundObjects(const XmlNode& root);
};

}  // namespace Vorn
