#pragma once
// The brute-force answer to "is there a move": try every swap of two
// neighbouring places and look for a line through the places swapped. The
// search tests and the match benchmark hold the cell manager's scans
// against it.
#include <vector>

#include "game/rules/CellManager.h"

namespace Vorn::MoveOracle {

constexpr int kAny = -2;

struct Grid {
    int columns = 0;
    int rows = 0;
    std::vector<int> kind;     // kind number by name, -1 absent (empty, hole, stone, collect part)
    std::vector<char> locked;

    int& Slot(int col, int row) { return kind[static_cast<std::size_t>(col + row * columns)]; }
    int KindAt(int col, int row) const
    {
        if (col < 0 || row < 0 || col >= columns || row >= rows)
            return -1;
        return kind[static_cast<std::size_t>(col + row * columns)];
    }
    bool LockedAt(int col, int row) const { return locked[static_cast<std::size_t>(col + row * columns)] != 0; }
};

inline Grid Snapshot(const CellManager& manager)
{
    Grid grid;
    grid.columns = manager.GetColumns();
    grid.rows = manager.GetRows();
    grid.kind.assign(static_cast<std::size_t>(grid.columns * grid.rows), -1);
    grid.locked.assign(grid.kind.size(), 0);
    for (int col = 0; col < grid.columns; ++col) {
        for (int row = 0; row < grid.rows; ++row) {
            const Cell* cell = manager.GetCell(col, row);
            if (cell == nullptr || cell->Config().IsInert())
                continue;
            grid.Slot(col, row) = cell->Config().nameNumber;
            grid.locked[static_cast<std::size_t>(col + row * grid.columns)] = cell->Config().locked ? 1 : 0;
        }
    }
    return grid;
}

// The length of the line of alike present cells through a place.
inline int LineThrough(const Grid& grid, int col, int row, bool vertical)
{
    const int kind = grid.KindAt(col, row);
    if (kind < 0)
        return 0;
    const int dc = vertical ? 0 : 1;
    const int dr = vertical ? 1 : 0;
    int length = 1;
    for (int s = 1; grid.KindAt(col - dc * s, row - dr * s) == kind; ++s)
        ++length;
    for (int s = 1; grid.KindAt(col + dc * s, row + dr * s) == kind; ++s)
        ++length;
    return length;
}

// True when swapping the two places (present, unlocked, of different kinds)
// makes a line of at least length cells of the target kind through one of them.
inline bool SwapMakesLine(Grid& grid, int c1, int r1, int c2, int r2, bool vertical, int length, int target)
{
    const Grid& view = grid;
    const int k1 = view.KindAt(c1, r1);
    const int k2 = view.KindAt(c2, r2);
    if (k1 < 0 || k2 < 0 || k1 == k2 || grid.LockedAt(c1, r1) || grid.LockedAt(c2, r2))
        return false;
    grid.Slot(c1, r1) = k2;
    grid.Slot(c2, r2) = k1;
    const bool made = ((target == kAny || target == k2) && LineThrough(grid, c1, r1, vertical) >= length) ||
                      ((target == kAny || target == k1) && LineThrough(grid, c2, r2, vertical) >= length);
    grid.Slot(c1, r1) = k1;
    grid.Slot(c2, r2) = k2;
    return made;
}

// The grid is changed while it is searched and put back before the answer.
inline bool HasMove(Grid& grid, bool vertical, int length, int target)
{
    for (int col = 0; col < grid.columns; ++col) {
        for (int row = 0; row < grid.rows; ++row) {
            if (SwapMakesLine(grid, col, row, col + 1, row, vertical, length, target))
                return true;
            if (row + 1 < grid.rows && SwapMakesLine(grid, col, row, col, row + 1, vertical, length, target))
                return true;
        }
    }
    return false;
}

}  // namespace Vorn::MoveOracle
