#pragma once
// Stands for the level map or the competition map until they are built: it
// says so; a click starts the first level of that map, Escape returns to the
// main menu. It leaves the way the maps leave (dismissed, then the change of
// state), so the flow around it is the real one.
#include <string>

#include "widgets/Widget.h"

namespace Vorn {

class GameApp;

class NotBuiltScreen : public Widget {
public:
    enum class Place { LevelMap, CompetitionMap };

    NotBuiltScreen(GameApp& app, Place place);
    ~NotBuiltScreen() override;

    Place GetPlace() const { return mPlace; }
    // The level a click starts.
    std::string FirstLevel() const;

    void Tick() override;
    void Paint(Graphics& g) override;
    void PaintOverlay(Graphics& g) override;
    void PointerUp(int px, int py, ClickCode code) override;
    void KeyPressed(int code) override;

private:
    void Dismiss();

    GameApp& mApp;
    Place mPlace;
};

}  // namespace Vorn
