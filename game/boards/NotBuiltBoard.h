#pragma once
// Stands for the three boards until they are built: made by the application
// for a level like a board, it shows which level and kind it stands for and
// that its board is not built yet; a click or a key closes it like a board
// and returns to the main menu.
#include "game/app/GameApp.h"
#include "game/boards/CBaseBoard.h"

namespace Vorn {

class NotBuiltBoard : public CBaseBoard {
public:
    NotBuiltBoard(GameApp& app, LevelKind kind, const std::string& levelPath);

    LevelKind GetKind() const { return mKind; }
    bool IsLevelWon() override { return false; }
    CellManager* GetCellManager() override { return nullptr; }

    void Tick() override;
    void Paint(Graphics& g) override;
    void PaintOverlay(Graphics& g) override;
    void PointerUp(int px, int py, ClickCode code) override;
    void KeyPressed(int code) override;

private:
    void Leave();

    LevelKind mKind;
};

}  // namespace Vorn
