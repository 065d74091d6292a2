#pragma once
// What the cell grid asks of the board that holds it: the rules of removal
// and scoring, goals, shot charges, effects and dialogs. The match board
// implements it; every operation has a plain default, so the grid runs (and
// is tested) without a board: every removal is accepted, nothing is
// scored, no goal is ever complete and no shot is chosen.
#include <string>
#include <vector>

#include "graphics/Point.h"
#include "graphics/Rect.h"

namespace Vorn {

class Cell;
class Image;
class ParticleManager;

class GridBoard {
public:
    virtual ~GridBoard() = default;

    // A cell the grid is about to remove (matched, popped, expired or
    // collected coin, shot, exploded, or a collect part leaving below). counts
    // is false for explosions. False keeps the cell (a locked cell loses its
    // lock instead).
    virtual bool OnCellRemoved(Cell* cell, bool counts);
    // A run of that length made by the player's or the opponent's move.
    virtual void OnPlayerMatch(int runLength) { (void)runLength; }
    virtual void OnOpponentMatch(int runLength) { (void)runLength; }
    virtual bool ArePlayerGoalsComplete() { return false; }
    virtual bool AreOpponentGoalsComplete() { return false; }

    // Shots: the type chosen with the shoot buttons (0 none), and the charges.
    virtual int GetShotType() { return 0; }
    virtual void SetShotType(int type) { (void)type; }
    virtual void ClearPlayerShootCharge() {}
    virtual void ClearOpponentShootCharge() {}
    virtual bool CanOpponentShoot() { return false; }
    virtual int GetOpponentShotType() { return 0; }

    // The opponent's view of the goals.
    virtual bool IsPlayerGoalOpen(const std::string& kindName) { (void)kindName; return false; }
    virtual bool IsOpponentGoalOpen(const std::string& kindName) { (void)kindName; return false; }
    virtual float GetOpponentOxygen() { return 100; }
    // Appends the opponent's goal kinds not yet reached, in goal order.
    virtual void GetOpenOpponentGoals(std::vector<std::string>& kindNames) { (void)kindNames; }

    // Effects the board owns and draws: its particle effects (none: the grid
    // starts no effects), and the vanishing copy of an exploded cell.
    virtual ParticleManager* GetParticleManager() { return nullptr; }
    virtual void AddVanishEffect(Image* image, float x, float y, const Rect& sourceRect);
    virtual void ShowScatEffect(Cell* cell) { (void)cell; }

    virtual bool IsEyeViewOpen() { return false; }
    // Called when no move can be made; the board pauses and later shuffles.
    virtual void ShowNoTurnsDialog() {}
    // The board's slide-in shift for a point of the grid.
    virtual FloatPoint GetSlideOffset(FloatPoint point) { (void)point; return FloatPoint(); }
    // The board's update count, which steps the cells' animations.
    virtual int GetUpdateCount() { return 0; }
};

}  // namespace Vorn
