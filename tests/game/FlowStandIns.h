#pragma once
// Stand-ins for the boards and the maps in tests of the game's state flow:
// they leave the way the real ones leave, so the flow around them is the
// real one, without what a real level or map needs of the data.
#include <string>

#include "game/app/GameApp.h"
#include "game/boards/CBaseBoard.h"
#include "widgets/Widget.h"

namespace VornTest {

// Made by the application for a level like a board; a click or a key
// closes it like a board and returns to the main menu.
class StandInBoard : public Vorn::CBaseBoard {
public:
    StandInBoard(Vorn::GameApp& app, const std::string& levelPath) : CBaseBoard(app, levelPath) {}

    bool IsLevelWon() override { return false; }
    Vorn::CellManager* GetCellManager() override { return nullptr; }
    void Paint(Vorn::Graphics& g) override;
    void PointerUp(int px, int py, Vorn::ClickCode code) override;
    void KeyPressed(int code) override;

private:
    void Leave();
};

// A map: a click starts the map's first level, Escape returns to the main
// menu; either way it is dismissed first, as the maps are.
class StandInMap : public Vorn::Widget {
public:
    enum class Place { LevelMap, CompetitionMap };

    StandInMap(Vorn::GameApp& app, Place place) : mApp(app), mPlace(place) {}

    Place GetPlace() const { return mPlace; }
    // The level a click starts.
    std::string FirstLevel() const;
    void PointerUp(int px, int py, Vorn::ClickCode code) override;
    void KeyPressed(int code) override;

private:
    void Dismiss();

    Vorn::GameApp& mApp;
    Place mPlace;
};

}  // namespace VornTest
