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

struct Step {
    int dc;
    int dr;
};

// Along a horizontal line the upper neighbour is tried before the lower; along
// a vertical one the right before the left.
struct Direction {
    Step along;
    Step firstSide;
    Step secondSide;
};

constexpr Direction kHorizontal{{1, 0}, {0, -1}, {0, 1}};
constexpr Direction kVertical{{0, 1}, {1, 0}, {-1, 0}};

}  // namespace

int CellManager::TargetNumber(const std::string& target) const
{
    if (target == "any")
        return kAnyKind;
    const auto it = mKindNumbers.find(target);
    return it != mKindNumbers.end() ? it->second : kUnknownKind;
}

// The kind by name of a present place, -1 for an absent one.
int CellManager::LineKind(int col, int row) const
{
    const Cell* cell = GetCell(col, row);
    if (cell == nullptr)
        return -1;
    const CellConfig& config = cell->Config();
    return config.IsInert() ? -1 : config.nameNumber;
}

bool CellManager::Swappable(int col, int row) const
{
    const Cell* cell = GetCell(col, row);
    return cell != nullptr && !cell->Config().locked;
}

// Windows of three: two alike cells and an odd one whose place a neighbour
// alike to them can move into. The odd cell is tried last, first, then in
// the middle of the window (only one of these can hold).
bool CellManager::FindMoveThree(CellPair& move, int target, bool vertical) const
{
    const Direction& d = vertical ? kVertical : kHorizontal;
    constexpr int kOddOrder[] = {2, 0, 1};
    for (int col = 0; col < mColumns; ++col) {
        for (int row = 0; row < mRows; ++row) {
            int kinds[3];
            bool present = true;
            for (int i = 0; i < 3 && present; ++i) {
                kinds[i] = LineKind(col + d.along.dc * i, row + d.along.dr * i);
                present = kinds[i] >= 0;
            }
            if (!present)
                continue;
            for (int odd : kOddOrder) {
                const int a = kinds[(odd + 1) % 3];
                const int b = kinds[(odd + 2) % 3];
                if (a != b || kinds[odd] == a)
                    continue;
                // This is the window's one case; it is used or skipped.
                if (target != kAnyKind && target != a)
                    break;
                const int gapCol = col + d.along.dc * odd;
                const int gapRow = row + d.along.dr * odd;
                if (!Swappable(gapCol, gapRow))
                    break;
                Step candidates[3] = {d.firstSide, d.secondSide, {0, 0}};
                int count = 2;
                if (odd == 2)
                    candidates[count++] = d.along;
                else if (odd == 0)
                    candidates[count++] = Step{-d.along.dc, -d.along.dr};
                for (int k = 0; k < count; ++k) {
                    const int pc = gapCol + candidates[k].dc;
                    const int pr = gapRow + candidates[k].dr;
                    if (LineKind(pc, pr) == a && Swappable(pc, pr)) {
                        move.first = GetCell(gapCol, gapRow);
                        move.second = GetCell(pc, pr);
                        return true;
                    }
                }
                break;
            }
        }
    }
    return false;
}

// Windows of four: three alike and one odd, tried with the odd cell fourth,
// first, second, then third.
bool CellManager::FindMoveFour(CellPair& move, int target, bool vertical) const
{
    const Direction& d = vertical ? kVertical : kHorizontal;
    constexpr int kOddOrder[] = {3, 0, 1, 2};
    for (int col = 0; col < mColumns; ++col) {
        for (int row = 0; row < mRows; ++row) {
            int kinds[4];
            bool present = true;
            for (int i = 0; i < 4 && present; ++i) {
                kinds[i] = LineKind(col + d.along.dc * i, row + d.along.dr * i);
                present = kinds[i] >= 0;
            }
            if (!present)
                continue;
            for (int odd : kOddOrder) {
                const int a = kinds[(odd + 1) % 4];
                if (kinds[(odd + 2) % 4] != a || kinds[(odd + 3) % 4] != a || kinds[odd] == a)
                    continue;
                if (target != kAnyKind && target != a)
                    break;
                const int gapCol = col + d.along.dc * odd;
                const int gapRow = row + d.along.dr * odd;
                if (!Swappable(gapCol, gapRow))
                    break;
                Step candidates[3] = {d.firstSide, d.secondSide, {0, 0}};
                int count = 2;
                if (odd == 3)
                    candidates[count++] = d.along;
                else if (odd == 0)
                    candidates[count++] = Step{-d.along.dc, -d.along.dr};
                for (int k = 0; k < count; ++k) {
                    const int pc = gapCol + candidates[k].dc;
                    const int pr = gapRow + candidates[k].dr;
                    if (LineKind(pc, pr) == a && Swappable(pc, pr)) {
                        move.first = GetCell(gapCol, gapRow);
                        move.second = GetCell(pc, pr);
                        return true;
                    }
                }
                break;
            }
        }
    }
    return false;
}

bool CellManager::FindMoveHorizontal(Cell*& first, Cell*& second, const std::string& target) const
{
    CellPair move;
    if (!FindMoveThree(move, TargetNumber(target), false))
        return false;
    first = move.first;
    second = move.second;
    return true;
}

bool CellManager::FindMoveVertical(Cell*& first, Cell*& second, const std::string& target) const
{
    CellPair move;
    if (!FindMoveThree(move, TargetNumber(target), true))
        return false;
    first = move.first;
    second = move.second;
    return true;
}

bool CellManager::FindMoveFourHorizontal(Cell*& first, Cell*& second, const std::string& target) const
{
    CellPair move;
    if (!FindMoveFour(move, TargetNumber(target), false))
        return false;
    first = move.first;
    second = move.second;
    return true;
}

bool CellManager::FindMoveFourVertical(Cell*& first, Cell*& second, const std::string& target) const
{
    CellPair move;
    if (!FindMoveFour(move, TargetNumber(target), true))
        return false;
    first = move.first;
    second = move.second;
    return true;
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
    for (int col = 0; col < mColumns; ++col) {
        for (int row = 0; row < mRows; ++row) {
            const Cell* cell = GetCell(col, row);
            if (cell == nullptr)
                continue;
            const std::string& name = cell->Config().name;
            if (std::find(names.begin() + static_cast<std::ptrdiff_t>(start), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
}

int CellManager::CountKindsWithMoves() const
{
    std::vector<std::string> kinds;
    ListKinds(kinds);
    int count = 0;
    for (const std::string& kind : kinds) {
        const int target = TargetNumber(kind);
        CellPair move;
        count += FindMoveThree(move, target, false) ? 1 : 0;
        count += FindMoveThree(move, target, true) ? 1 : 0;
    }
    return count;
}

}  // namespace Vorn
