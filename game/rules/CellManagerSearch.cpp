// Searches of the grid for swaps that would make a line, and for lines that
// are already there. They never change the grid.
//
// A place is present when it holds a cell that is neither a stone nor a
// collect part. Windows are visited column by column from the left and, in
// each column, from the top; the first acceptable swap ends a search.
#include <algorithm>

#include "game/rules/CellManager.h"

namespace Vorn {

namespace {

constexpr int kAnyKind = -2;
constexpr int kUnknownKind = -3;  // a name no cell has: matches nothing

}  // namespace

int CellManager::TargetNumber(const std::string& target) const
{
    if (target == "any")
        return kAnyKind;
    const auto it = mKindNumbers.find(target);
    return it != mKindNumbers.end() ? it->second : kUnknownKind;
}

// The search keys of the grid (Cell::SearchKey: kind x 2 + locked, -1 for an
// absent place) with a border of absent places one wide, so that the
// neighbours of every window can be read without bounds tests.
const int* CellManager::BuildSearchMap() const
{
    const int stride = mColumns + 2;
    const std::size_t size = static_cast<std::size_t>(stride) * (mRows + 2);
    if (mSearchMap.size() != size || mGrid.empty())
        mSearchMap.assign(size, -1);  // the border stays absent from then on
    if (mGrid.empty())
        return mSearchMap.data();
    for (int row = 0; row < mRows; ++row) {
        const Cell* const* cells = mGrid.data() + static_cast<std::size_t>(row) * mColumns;
        int* keys = mSearchMap.data() + static_cast<std::size_t>(row + 1) * stride + 1;
        for (int col = 0; col < mColumns; ++col)
            keys[col] = cells[col] != nullptr ? cells[col]->SearchKey() : -1;
    }
    return mSearchMap.data();
}

// Windows of three (or four) present places along a line: all alike but one
// odd cell, whose place a neighbour alike to the others can move into. The
// odd cell is tried last, first, then in the order of the window; only one
// can hold. A locked gap or partner gives no move. Along a horizontal line
// the upper neighbour is tried before the lower, along a vertical one the
// right before the left; a gap at an end also tries the cell beyond it.
template <int Length>
bool CellManager::FindMoveIn(const int* map, CellPair& move, int target, bool vertical) const
{
    constexpr int length = Length;
    const int stride = mColumns + 2;
    const int along = vertical ? stride : 1;
    const int firstSide = vertical ? 1 : -stride;
    static constexpr int kOrderThree[] = {2, 0, 1};
    static constexpr int kOrderFour[] = {3, 0, 1, 2};
    const int* order = length == 3 ? kOrderThree : kOrderFour;
    // Windows that reach past the grid hold an absent place and are skipped.
    const int columns = vertical ? mColumns : mColumns - length + 1;
    const int rows = vertical ? mRows - length + 1 : mRows;
    for (int col = 0; col < columns; ++col) {
        for (int row = 0; row < rows; ++row) {
            const int base = (row + 1) * stride + col + 1;
            int kinds[length];
            bool present = true;
            for (int i = 0; i < length; ++i) {
                const int key = map[base + i * along];
                present = present && key >= 0;
                kinds[i] = key >> 1;
            }
            if (!present)
                continue;
            for (int k = 0; k < length; ++k) {
                const int odd = order[k];
                const int kind = kinds[(odd + 1) % length];
                bool alike = kinds[odd] != kind;
                for (int i = 0; i < length && alike; ++i)
                    alike = i == odd || kinds[i] == kind;
                if (!alike)
                    continue;
                // This is the window's one case: it gives the move or none.
                if (target != kAnyKind && target != kind)
                    break;
                const int gap = base + odd * along;
                if (map[gap] & 1)
                    break;
                int candidates[3] = {gap + firstSide, gap - firstSide, 0};
                int count = 2;
                if (odd == length - 1)
                    candidates[count++] = gap + along;
                else if (odd == 0)
                    candidates[count++] = gap - along;
                for (int c = 0; c < count; ++c) {
                    const int key = map[candidates[c]];
                    if (key >= 0 && (key >> 1) == kind && (key & 1) == 0) {
                        move.first = GetCell(gap % stride - 1, gap / stride - 1);
                        move.second = GetCell(candidates[c] % stride - 1, candidates[c] / stride - 1);
                        return true;
                    }
                }
                break;
            }
        }
    }
    return false;
}

bool CellManager::FindMoveOut(Cell*& first, Cell*& second, const std::string& target, bool vertical,
                              int length) const
{
    CellPair move;
    const int* map = BuildSearchMap();
    const bool found = length == 3 ? FindMoveIn<3>(map, move, TargetNumber(target), vertical)
                                   : FindMoveIn<4>(map, move, TargetNumber(target), vertical);
    if (!found)
        return false;
    first = move.first;
    second = move.second;
    return true;
}

bool CellManager::FindMoveHorizontal(Cell*& first, Cell*& second, const std::string& target) const
{
    return FindMoveOut(first, second, target, false, 3);
}

bool CellManager::FindMoveVertical(Cell*& first, Cell*& second, const std::string& target) const
{
    return FindMoveOut(first, second, target, true, 3);
}

bool CellManager::FindMoveFourHorizontal(Cell*& first, Cell*& second, const std::string& target) const
{
    return FindMoveOut(first, second, target, false, 4);
}

bool CellManager::FindMoveFourVertical(Cell*& first, Cell*& second, const std::string& target) const
{
    return FindMoveOut(first, second, target, true, 4);
}

// The windows of FindMatches: a line of three alike present cells, with the
// cells that absent() names counted as absent too.
template <typename Absent>
bool CellManager::HasLine(Absent absent) const
{
    auto kindAt = [&](int col, int row) {
        const Cell* cell = GetCell(col, row);
        if (cell == nullptr || cell->Config().IsInert() || absent(cell))
            return -1;
        return cell->Config().nameNumber;
    };
    for (int col = 0; col < mColumns; ++col) {
        for (int row = 0; row < mRows; ++row) {
            const int kind = kindAt(col, row);
            if (kind < 0)
                continue;
            if (kindAt(col + 1, row) == kind && kindAt(col + 2, row) == kind)
                return true;
            if (kindAt(col, row + 1) == kind && kindAt(col, row + 2) == kind)
                return true;
        }
    }
    return false;
}

bool CellManager::HasLineOfLiveCells() const
{
    return HasLine([](const Cell* cell) { return cell->Config().popped || cell->IsExpiredCoin(); });
}

bool CellManager::HasLineOfMovingCells() const
{
    return HasLine([](const Cell* cell) { return cell->IsAtRest(); });
}

void CellManager::ListKinds(std::vector<std::string>& names) const
{
    const std::size_t start = names.size();
    ForEachCell([&](const Cell* cell) {
        const std::string& name = cell->Config().name;
        if (std::find(names.begin() + static_cast<std::ptrdiff_t>(start), names.end(), name) == names.end())
            names.push_back(name);
    });
}

// Kinds are taken by number from the search map, in scan order; stones and
// collect parts, which never have moves, are left out of the walk.
int CellManager::CountKindsWithMoves() const
{
    const int* map = BuildSearchMap();
    const int stride = mColumns + 2;
    std::vector<int> kinds;
    for (int col = 0; col < mColumns; ++col) {
        for (int row = 0; row < mRows; ++row) {
            const int key = map[(row + 1) * stride + col + 1];
            if (key >= 0 && std::find(kinds.begin(), kinds.end(), key >> 1) == kinds.end())
                kinds.push_back(key >> 1);
        }
    }
    int count = 0;
    for (const int kind : kinds) {
        CellPair move;
        count += FindMoveIn<3>(map, move, kind, false) ? 1 : 0;
        count += FindMoveIn<3>(map, move, kind, true) ? 1 : 0;
    }
    return count;
}

}  // namespace Vorn
