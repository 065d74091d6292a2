// The match board's bookkeeping: what a removed cell gives (oxygen, goal
// counts, flying icons, scores), the goal tests of both sides and the oxygen
// of both sides.
#include "game/boards/CSimpleBoard.h"

#include "game/app/GameApp.h"
#include "game/rules/Cell.h"
#include "game/rules/CellManager.h"

namespace Vorn {

namespace {

// The count of a kind, or 0 when it was never counted. find is used so a lookup adds no entry,
// unlike operator[].
int CountOf(const GoalMap& counts, const std::string& kind)
{
    const auto it = counts.find(kind);
    return it == counts.end() ? 0 : it->second;
}

// Every goal has reached its count (an empty goal list is complete).
bool Complete(const GoalMap& goals, const GoalMap& counts)
{
    for (const auto& [kind, goal] : goals) {
        if (CountOf(counts, kind) < goal)
            return false;
    }
    return true;
}

// A kind that is not among the goals is never open.
bool Open(const GoalMap& goals, const GoalMap& counts, const std::string& kind)
{
    const auto it = goals.find(kind);
    return it != goals.end() && CountOf(counts, kind) < it->second;
}

// The position of the kind in the goal map's order, which is the order the panels draw in. A kind
// not among the goals gets the goal count, for example 3 with three goals.
int IndexOf(const GoalMap& goals, const std::string& kind)
{
    int index = 0;
    for (const auto& entry : goals) {
        if (entry.first == kind)
            return index;
        ++index;
    }
    return index;
}

// Pending oxygen flows in by at most 0.1 an update.
void Flow(float& oxygen, float& pending)
{
    if (pending <= 0)
        return;
    // Pending 0.25 flows in as 0.1, 0.1, then the last 0.05.
    if (pending - 0.1f > 0) {
        oxygen += 0.1f;
        pending -= 0.1f;
    } else {
        oxygen += pending;
        pending = 0;
    }
}

}  // namespace

// Uses the collected counts, which rise at removal, ahead of the shown counts, which rise as icons
// land.
bool CSimpleBoard::IsPlayerGoalOpen(const std::string& kindName)
{
    return Open(mPlayerGoals, mPlayerCollected, kindName);
}

bool CSimpleBoard::IsOpponentGoalOpen(const std::string& kindName)
{
    return Open(mOpponentGoals, mOpponentCollected, kindName);
}

bool CSimpleBoard::ArePlayerGoalsComplete()
{
    return Complete(mPlayerGoals, mPlayerCollected);
}

bool CSimpleBoard::AreOpponentGoalsComplete()
{
    // An opponent that only breathes never finishes: the grid, which stands
    // still once a side is done, plays on after its one oxygen cell.
    return !IsOpponentOxygenOnly() && Complete(mOpponentGoals, mOpponentCollected);
}

// The shown variants turn complete only once the last flying icon has landed.
bool CSimpleBoard::ArePlayerShownGoalsComplete() const
{
    return Complete(mPlayerGoals, mPlayerShown);
}

bool CSimpleBoard::AreOpponentShownGoalsComplete() const
{
    return Complete(mOpponentGoals, mOpponentShown);
}

bool CSimpleBoard::IsOpponentOxygenOnly() const
{
    // Only when the opponent has exactly one goal and it is named "oxygen".
    return mOpponentGoals.size() == 1 && mOpponentGoals.begin()->first == "oxygen";
}

// Appends to kindNames without clearing it first.
void CSimpleBoard::GetOpenOpponentGoals(std::vector<std::string>& kindNames)
{
    for (const auto& [kind, goal] : mOpponentGoals) {
        if (CountOf(mOpponentCollected, kind) < goal)
            kindNames.push_back(kind);
    }
}

FloatPoint CSimpleBoard::GetGoalSlotPosition(int index)
{
    // Six slots in two rows of three. Index 6 or more, or a negative index, gets (24, 306).
    static const FloatPoint kSlots[6] = {{24, 285}, {83, 285}, {141, 285}, {24, 339}, {83, 339}, {141, 339}};
    if (index >= 0 && index < 6)
        return kSlots[index];
    return FloatPoint(24, 306);
}

FloatPoint CSimpleBoard::GetGoalSlotOfKind(const std::string& kindName) const
{
    return GetGoalSlotPosition(IndexOf(mPlayerGoals, kindName));
}

void CSimpleBoard::OnGoalIconArrived(const std::string& kindName, bool opponentSide)
{
    (opponentSide ? mOpponentShown : mPlayerShown)[kindName] += 1;
}

// Returns false only for a locked cell: its lock is broken and nothing is counted. The side comes
// from ShouldTrackKillPoint, where true is the player. A popped birth-coin cell and a removal with
// counts false return true without touching goals, oxygen or score.
bool CSimpleBoard::OnCellRemoved(Cell* cell, bool counts)
{
    const CellConfig config = cell->GetConfig();
    if (config.locked) {
        cell->BreakLock();
        return false;
    }
    const bool player = mCells->ShouldTrackKillPoint();
    const FloatPoint centre = cell->GetCenter();
    if (player)
        mCells->SetLastKillPoint(centre);
    // A birth-coin cell the player popped releases its coins instead.
    if (config.popped && config.birthCoins > 0) {
        mCells->TurnCellsIntoCoins(config.name, config.birthCoins);
        return true;
    }
    if (!counts)
        return true;

    const float max = static_cast<float>(mMaxOxygen);
    const auto vanish = [&] {
        Image* image = cell->IsMirrored() ? cell->GetMirroredImage() : cell->GetImage();
        AddVanishEffect(image, centre.x, centre.y, cell->GetFrameRect());
    };
    if (player) {
        if (config.oxygen > 0) {
            // Oxygen is a percent of the maximum, so 20 with a maximum of 100 adds 20 pending.
            // Pending is cut so current plus pending stays within the maximum: at oxygen 90 it
            // becomes 10. UpdateOxygen lets it flow in.
            mPendingOxygen += config.oxygen * max / 100;
            if (mOxygen + mPendingOxygen > max)
                mPendingOxygen = max - mOxygen;
            // This icon flies to the gauge with notify off.
            if (FlyingGoalIcon* icon = AddFlyingIcon(centre, FloatPoint(50, 500), config.name))
                icon->notify = false;
        }
        // Every removed kind is counted, goal or not. An icon flies to the slot only while the
        // goal still needs it: with goal 5, the fifth removal flies and is marked as completing at
        // slot plus 24, and the sixth vanishes instead.
        const int collected = ++mPlayerCollected[config.name];
        const auto goal = mPlayerGoals.find(config.name);
        if (goal != mPlayerGoals.end() && goal->second >= collected) {
            const FloatPoint slot = GetGoalSlotOfKind(config.name);
            if (FlyingGoalIcon* icon = AddFlyingIcon(centre, FloatPoint(slot.x + 25, slot.y + 25), config.name)) {
                if (config.collectPart) {
                    // Collect-part cells fly at a third of the speed and are marked slow.
                    icon->speed /= 3;
                    icon->slow = true;
                }
                if (collected == goal->second) {
                    icon->completeCollect = true;
                    icon->completeCollectX = slot.x + 24;
                    icon->completeCollectY = slot.y + 24;
                }
            }
        } else {
            vanish();
        }
        // The score is settled at the win, when the profile takes it: the
        // cascade that runs on after it scores nothing, so the HUD, the
        // profile and the next level show the same total.
        if (config.scores > 0 && mState == StatePlay)
            mScores += config.scores;
        return true;
    }

    const bool oxygenOnly = IsOpponentOxygenOnly();
    if (config.oxygen > 0) {
        mOpponentPendingOxygen += config.oxygen * max / 100;
        if (mOpponentOxygen + mOpponentPendingOxygen > max)
            mOpponentPendingOxygen = max - mOpponentOxygen;
        // An opponent that only breathes sends no flying icons, so every cell it removes vanishes.
        // Its slots and completion point are shifted 825 and 834 design pixels right.
        if (!oxygenOnly) {
            if (FlyingGoalIcon* icon = AddFlyingIcon(centre, FloatPoint(1050, 500), config.name))
                icon->notify = false;
        }
    }
    const int collected = ++mOpponentCollected[config.name];
    const auto goal = mOpponentGoals.find(config.name);
    if (!oxygenOnly && goal != mOpponentGoals.end() && goal->second >= collected) {
        const FloatPoint slot = GetGoalSlotPosition(IndexOf(mOpponentGoals, config.name));
        if (FlyingGoalIcon* icon = AddFlyingIcon(centre, FloatPoint(slot.x + 825, slot.y + 25), config.name)) {
            if (collected == goal->second) {
                icon->completeCollect = true;
                icon->completeCollectX = slot.x + 834;
                icon->completeCollectY = slot.y + 24;
            }
        }
    } else {
        vanish();
    }
    return true;
}

// Plays the scat particle effect at the cell's centre.
void CSimpleBoard::ShowScatEffect(Cell* cell)
{
    const FloatPoint centre = cell->GetCenter();
    mApp.StartBoardEffect("particles/scat.psi", mApp.GetCachedImage("images/particles/scat"), centre.x, centre.y);
}

// Runs once per update. On the player's turn oxygen drops by speed/100, so speed 5 takes 0.05 an
// update. Below 30% of the maximum the gauge toggles on every 30th update count.
void CSimpleBoard::UpdateOxygen()
{
    const float max = static_cast<float>(mMaxOxygen);
    if (mCells->IsPlayerTurn()) {
        mOxygen -= mOxygenDecreaseSpeed / 100;
        if (mOxygen > max)
            mOxygen = max;
        if (mOxygen < 0.3f * max) {
            if (GetUpdateCount() % 30 == 0)
                mOxygenBarShown = !mOxygenBarShown;
        } else {
            mOxygenBarShown = true;
        }
    } else if (mCells->HasAi()) {
        // An opponent that only breathes is refilled on each of its updates, so it never runs out.
        // Any other opponent drains 0.01 an update.
        if (IsOpponentOxygenOnly())
            mOpponentOxygen = max;
        mOpponentOxygen -= 0.01f;
        Flow(mOpponentOxygen, mOpponentPendingOxygen);
        if (mOpponentOxygen > max)
            mOpponentOxygen = max;
    }
    // The player's pending oxygen flows in on every update, whoever's turn it is.
    Flow(mOxygen, mPendingOxygen);
    if (mCells->HasAi()) {
        Flow(mOpponentOxygen, mOpponentPendingOxygen);
        if (mOpponentOxygen > max)
            mOpponentOxygen = max;
    }
}

}  // namespace Vorn
