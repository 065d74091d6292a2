#pragma once
// The board of a picture-puzzle level: the pieces of a picture lie about the
// background; a click picks one up, it follows the pointer, the next click
// puts it down, and a piece put down near its place snaps there. The level is
// won when every piece is in place (it cannot be lost). Its end shows the win
// caption, then either the end comics or three treasure chests with a salute,
// the found-picture text and the end story; the credits roll closes the game
// and the board leaves for the level map. A level whose numbers are out of
// their range is refused: the player is told, and the OK leads to the map.
//
// CPuzzleBoard.cpp:      construction, level reading, buttons, input, the
//                        update and painting.
// CPuzzleBoardEnd.cpp:   the end of the level: the win, the chests, the
//                        salute, the end story and the credits.
#include <memory>
#include <string>
#include <vector>

#include "game/boards/CBaseBoard.h"
#include "widgets/ButtonListener.h"

namespace Vorn {

class ButtonWidget;
class CreditsRoll;
class Dialog;
class PictureStory;
class PuzzleSet;
class WinCaption;

// One treasure-chest picture of the end sequence.
struct ChestFrame {
    Image* image = nullptr;  // not owned (the image cache)
    float alpha = 0;
    int direction = 1;  // 1 fading in, -1 once fully shown
    bool active = false;
};

class CPuzzleBoard : public CBaseBoard, public ButtonListener {
public:
    enum State : int {
        StatePlay = 0,
        StateEndComics = 1,
        StateChests = 3,
        StateWon = 4,
        StateRefused = 5,  // the level cannot be played; the dialog saying so is open
    };
    enum ButtonId : int {
        MenuButtonId = 1,
        SkipButtonId = 7,
    };

    CPuzzleBoard(GameApp& app, const std::string& levelPath);
    ~CPuzzleBoard() override;

    // ------------------------------------------------ widget
    void OnAttached(WidgetManager* mgr) override;
    void OnDetached(WidgetManager* mgr) override;
    void Tick() override;
    void Paint(Graphics& g) override;
    void KeyPressed(int code) override;
    void PointerMove(int px, int py) override;
    void PointerDown(int px, int py, ClickCode code) override;
    void PointerDrag(int px, int py) override;

    // ------------------------------------------------ board
    void HoverEntered(int buttonId) override;
    // A puzzle level cannot be lost, so there is nothing to restart; the
    // dialog of a refused level leads back to the map through here.
    void RestartLevel() override;
    void CloseBoard() override;
    // Pausing puts down the piece in hand.
    void SetPaused(bool paused) override;
    bool IsLevelWon() override { return mState == StateWon; }
    CellManager* GetCellManager() override { return nullptr; }
    void LeaveToLevelSelect() override;

    // ------------------------------------------------ buttons
    void Released(int buttonId) override;

    bool AllPiecesPlaced() const;
    void CheckLevelEnd();
    // The next step of the end of the level (see the state flow above).
    void ContinueWinFlow();
    void UpdateChests();
    void DrawChests(Graphics& g);
    void ShowExitDialog();

    int GetState() const { return mState; }
    PuzzleSet& GetPieces() { return *mPieces; }
    const std::vector<ChestFrame>& GetChests() const { return mChests; }
    bool IsChestSequenceDone() const { return mChestSequenceDone; }
    bool IsSalutePlayed() const { return mSalutePlayed; }
    float GetSaluteTimer() const { return mSaluteTimer; }
    const std::u16string& GetFoundPictureText() const { return mFoundPictureText; }
    const std::string& GetEndStoryName() const { return mEndStoryName; }
    PictureStory* GetPictureStory() const { return mPictureStory.get(); }
    CreditsRoll* GetCredits() const { return mCredits.get(); }
    WinCaption* GetWinCaption() const { return mWinCaption.get(); }
    ButtonWidget* GetMenuButton() const { return mMenuButton.get(); }
    ButtonWidget* GetSkipButton() const { return mSkip; }

private:
    void LoadLevelConfig();
    void CreateButtons(WidgetManager* mgr);
    // Design pixels of a window position.
    Point ToDesign(int px, int py) const;
    void UpdatePictureStory();
    void UpdateSalute();

    int mState = StatePlay;
    std::unique_ptr<PictureStory> mPictureStory;
    std::unique_ptr<ButtonWidget> mMenuButton;
    std::unique_ptr<PuzzleSet> mPieces;
    std::vector<ChestFrame> mChests;
    bool mChestSequenceDone = false;
    std::u16string mFoundPictureText;
    std::string mEndStoryName;
    std::unique_ptr<WinCaption> mWinCaption;
    std::unique_ptr<CreditsRoll> mCredits;
    bool mSalutePlayed = false;
    float mSaluteTimer = 0;
    // The base keeps the skip button; this is its button face.
    ButtonWidget* mSkip = nullptr;
};

}  // namespace Vorn
