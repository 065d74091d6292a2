#pragma once
// The base of the boards: the widget that shows one level while it is
// played. The game application makes the board of the level's kind, sizes it
// to the window, attaches it and hands it the return level and the
// carry-over of a chain of levels; the board leaves with CloseBoard.
//
// What stands here is what the application and the game dialogs ask of
// every board; the boards' play is added with them.
#include <string>

#include "widgets/Widget.h"

namespace Vorn {

class GameApp;

class CBaseBoard : public Widget {
public:
    CBaseBoard(GameApp& app, const std::string& levelPath);
    ~CBaseBoard() override;

    // The screen fades in from black whenever the board is laid out.
    void SetBounds(int nx, int ny, int nw, int nh) override;

    // Plays the hover sound of the game's buttons.
    virtual void HoverEntered(int buttonId);
    // Detaches the board and hands it to the deferred deletion (it stays
    // valid to the end of the running update); the application forgets it.
    virtual void CloseBoard();
    virtual void SetPaused(bool paused);
    bool IsPaused() const { return mPaused; }

    std::string GetLevelPath() const { return mLevelPath; }
    void MarkHasReturnLevel() { mHasReturnLevel = true; }
    bool HasReturnLevel() const { return mHasReturnLevel; }
    void SetReturnLevel(const std::string& levelPath) { mReturnLevelPath = levelPath; }
    const std::string& GetReturnLevel() const { return mReturnLevelPath; }
    void SetCarryOverMessage(float time, float scores, const std::u16string& medal);
    float GetCarryOverTime() const { return mCarryOverTime; }
    float GetCarryOverScores() const { return mCarryOverScores; }
    const std::u16string& GetCarryOverMedal() const { return mCarryOverMedal; }

protected:
    GameApp& mApp;
    std::string mLevelPath;
    bool mPaused = false;
    bool mHasReturnLevel = false;
    std::string mReturnLevelPath;
    float mCarryOverScores = 0;
    float mCarryOverTime = 0;
    std::u16string mCarryOverMedal;
};

}  // namespace Vorn
