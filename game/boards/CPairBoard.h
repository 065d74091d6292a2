#pragma once
// The board of a pairs level: a memory game under water. Cards lie face
// down on a grid (PairCellManager); the player turns two at a time, and two
// of one kind are collected for scores and oxygen while the oxygen runs
// down. The level is won when no kind has two cards left, lost when the
// oxygen is used up. The eye button slides the board parts out to show the
// background; the menu button asks whether to leave.
//
// CPairBoard.cpp:       construction, the update, the oxygen, the end of the
//                       level and the win flow, the buttons and input.
// CPairBoardDraw.cpp:   painting.
// CPairBoardLevel.cpp:  reading the level file. A level whose numbers are out
//                       of their range is refused: the player is told, and
//                       its OK leads back to the map.
#include <memory>
#include <string>

#include "game/boards/CBaseBoard.h"
#include "widgets/ButtonListener.h"

namespace Vorn {

class ButtonWidget;
class FloatingTextList;
class PairCard;
class PairCellManager;
class WinCaption;
class XmlNode;

class CPairBoard : public CBaseBoard, public ButtonListener {
public:
    // Where the board is in the level and after it.
    enum State : int {
        StatePlay = 0,
        StateEndComics = 1,
        StateEyeView = 2,
        StateWon = 3,
        StateFoundPicture = 4,
        StateNameChange = 5,
        StateLost = 6,
    };
    static constexpr int kEyeButtonId = 5;
    static constexpr int kMenuButtonId = 6;

    CPairBoard(GameApp& app, const std::string& levelPath);
    ~CPairBoard() override;

    // ------------------------------------------------ widget
    void OnAttached(WidgetManager* mgr) override;
    void OnDetached(WidgetManager* mgr) override;
    void Tick() override;
    void Paint(Graphics& g) override;
    void KeyPressed(int code) override;
    void PointerDown(int px, int py, ClickCode code) override;

    // ------------------------------------------------ board
    void RestartLevel() override;
    void CloseBoard() override;
    bool IsLevelWon() override { return false; }
    CellManager* GetCellManager() override { return nullptr; }
    void LeaveToLevelSelect() override;
    // The buttons' hover plays the game's button sound, as on the other boards.
    void HoverEntered(int buttonId) override;
    void Released(int buttonId) override;

    // ------------------------------------------------ pairs
    // For each card of a collected pair, before the grid deletes it.
    void OnPairCollected(PairCard& card);
    bool AreAllKindsUnique() const;
    void UpdateOxygen();
    void CheckLevelEnd();
    std::u16string GetMedal() const;
    void ContinueWinFlow();
    void ShowLoseDialog();
    void ShowExitDialog();

    // Null for a level refused for its own settings.
    PairCellManager* GetGrid() const { return mGrid.get(); }
    ButtonWidget* GetEyeButton() const { return mEyeButton.get(); }
    ButtonWidget* GetMenuButton() const { return mMenuButton.get(); }
    WinCaption* GetWinCaption() const { return mWinCaption.get(); }
    int GetState() const { return mState; }

private:
    float mPendingOxygen = 0;
    float mOxygenDecreaseSpeed = 1.0f;
    bool mOxygenBarShown = true;
    std::string mIncludeLevel;
    int mState = StatePlay;
    Image* mFoundPicture = nullptr;  // of the image cache
    std::u16string mFoundPictureText;
    float mFoundPictureTimer = 0;

    // The tests' view of the state (tests/game/BoardTestAccess.h).
    friend struct BoardTestAccess;

    void LoadLevelConfig();
    void ReadBackgroundObject(const XmlNode& node);
    void PlaceMenuButton();
    void LeaveBoard();
    void DrawHud(Graphics& g);

    std::unique_ptr<ButtonWidget> mEyeButton;
    std::unique_ptr<ButtonWidget> mMenuButton;
    std::unique_ptr<FloatingTextList> mFloatingTexts;
    std::unique_ptr<PairCellManager> mGrid;
    std::unique_ptr<WinCaption> mWinCaption;
};

}  // namespace Vorn
