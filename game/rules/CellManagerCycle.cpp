// The update step of the grid: cells move, lines are found and removed, cells
// fall and the grid refills until the cascade ends with a move on the grid.
#include <limits>
#include <map>

#include "game/services/ParticleManager.h"
#include "game/services/SoundPlayer.h"
#include "game/rules/CellManager.h"
#include "game/rules/GridBoard.h"
#include "game/rules/GridServices.h"

namespace Vorn {

namespace {

// Re-rolls of new cells while they would land in a line, per refill. Replaces
// a wall-clock limit, so the same game replays the same grid on any machine.
constexpr int kMaxMovingLineRerolls = 100;
// Attempts of the move check before the board is asked for its dialog.
constexpr int kMoveCheckAttempts = 50;

void PlaySound(const char* id, float cooldown = 0) { SoundPlayer::Instance()->Play(id, cooldown); }

}  // namespace

void CellManager::Update()
{
    if (!mLoadError.empty())
        return;
    if (mBoard.IsEyeViewOpen()) {
        if (mSelectionSound != nullptr && mSelectionSound->IsPlaying())
            mSelectionSound->Stop();
        return;
    }
    if (mSelectionSound != nullptr) {
        if (mSelected != nullptr && mSelected->Config().explosion) {
            if (!mSelectionSound->IsPlaying())
                mSelectionSound->Play(true);
        } else if (mSelectionSound->IsPlaying()) {
            mSelectionSound->Stop();
        }
    }
    if (mAiShoots) {
        for (Cell* cell : mAiShot)
            cell->Shake();
    }
    UpdateCells();

    if (mPhase != GridPhase::Waiting) {
        mHintTimer = 0;
    } else {
        if (mBoard.ArePlayerGoalsComplete() || (mAiEnabled && mBoard.AreOpponentGoalsComplete()))
            return;
        if (mAiTurn) {
            AdvanceAiCursor();
            if (AllCellsAtRest()) {
                AiTurn();
                if (!mAiShoots)
                    mMoveMade = true;
                mPhase = GridPhase::OpponentMove;
            }
        } else {
            mHintTimer += 0.01f;
            const Point pointer = mServices.GetPointerPosition();
            const Point design = DesignPoint(pointer.x, pointer.y);
            mShotPreview = GetShotTargets(static_cast<float>(design.x), static_cast<float>(design.y),
                                          mBoard.GetShotType());
            for (Cell* cell : mShotPreview)
                cell->Shake();
        }
    }
    if (mPhase == GridPhase::OpponentMove)
        StepOpponentMove();
    if (mPhase == GridPhase::Refill)
        Refill();
    if (mPhase == GridPhase::Collapse && !CollapseColumns())
        mPhase = HasLineOfLiveCells() ? GridPhase::Settle : GridPhase::Refill;
    if (mPhase == GridPhase::Settle && AllCellsAtRest())
        Settle();
}

void CellManager::UpdateCells()
{
    if (mSelected != nullptr)
        mSelected->Highlight();
    if (mAiMove.first != nullptr)
        mAiMove.first->Highlight();
    for (std::size_t i = 0; i < mLeavingCells.size();) {
        Cell* cell = mLeavingCells[i];
        cell->Update();
        if (cell->IsMoving()) {
            ++i;
            continue;
        }
        mLeavingCells.erase(mLeavingCells.begin() + static_cast<std::ptrdiff_t>(i));
        delete cell;
    }
    bool coinExpired = false;
    for (Cell* cell : mGrid) {
        if (cell == nullptr)
            continue;
        cell->Update();
        coinExpired = coinExpired || cell->IsExpiredCoin();
    }
    // An expired coin is removed by the next settle; the opponent's move in
    // progress is finished first (its settle removes the coin).
    if (coinExpired && mPhase != GridPhase::OpponentMove)
        mPhase = GridPhase::Settle;
}

void CellManager::Settle()
{
    std::vector<Cell*> matched;
    if (!FindMatches(matched)) {
        if (mLastSwap.IsSet())
            Swap(mLastSwap.first, mLastSwap.second, 500);
        mLastSwap.Clear();
        mPhase = GridPhase::Collapse;
        return;
    }
    const int longest = ReportRuns(matched);
    KillCells(matched);
    std::vector<Point> explosions;
    for (Cell* cell : {mLastSwap.first, mLastSwap.second}) {
        if (cell != nullptr && cell->Config().explosion) {
            explosions.push_back(cell->GetGridPos());
            PlaySound("SOUND_SCAT_KILLED");
        }
    }
    RemoveCells(matched, true);
    for (const Point& place : explosions)
        Explode(place.x, place.y);
    if (!mAiTurn)
        mLinesCount = mLinesCount + static_cast<int>(matched.size()) / 3;
    if (mAiEnabled)
        SwitchTurns(longest);
    mLastSwap.Clear();
    mPhase = GridPhase::Collapse;
}

// A move whose longest line is 3 passes the turn; a line of 4 or a cross
// keeps it for the side that moved last (also when a cascade made it).
void CellManager::SwitchTurns(int longest)
{
    if (mMoveMade) {
        if (longest <= 3)
            mAiTurn = !mAiTurn;
        mMoveMade = false;
        if (!mAiTurn)
            ShowPointer();
    }
    if (!mMoveMade && longest > 3) {
        if (mLastMoveByAi) {
            mAiTurn = true;
            ShowAiCursor();
        } else {
            mAiTurn = false;
            mAiCursorFrame = 0;
            ShowPointer();
        }
    }
}

bool CellManager::FindMatches(std::vector<Cell*>& matched) const
{
    matched.clear();
    if (mGrid.empty())
        return false;
    // Each place is read once into maps with a border of absent places two
    // wide on the right and at the bottom: its kind by name, or kAbsent for
    // an empty place, a stone or a collect part; and whether its cell is
    // popped or an expired coin. A new grid asks this up to 50 times over.
    constexpr int kAbsent = std::numeric_limits<int>::min();
    const int stride = mColumns + 2;
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(mRows + 2);
    std::vector<int> kinds(size, kAbsent);
    std::vector<char> gone(size, 0);
    std::vector<char> listed(size, 0);
    // Column by column from the bottom, the order in which a fill makes the
    // cells, each asked for from memory a few places early.
    constexpr int kAhead = 8;
    for (int col = 0; col < mColumns; ++col) {
        for (int row = mRows - 1; row >= 0; --row) {
            if (row >= kAhead)
                __builtin_prefetch(mGrid[static_cast<std::size_t>(col) + static_cast<std::size_t>(row - kAhead) * mColumns]);
            const Cell* cell = mGrid[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * mColumns];
            if (cell == nullptr || cell->Config().IsInert())
                continue;
            const std::size_t at = static_cast<std::size_t>(row) * stride + col;
            kinds[at] = cell->Config().nameNumber;
            gone[at] = cell->Config().popped || cell->IsExpiredCoin() ? 1 : 0;
        }
    }
    auto add = [&](std::size_t at) {
        if (!listed[at]) {
            listed[at] = 1;
            const std::size_t col = at % static_cast<std::size_t>(stride);
            const std::size_t row = at / static_cast<std::size_t>(stride);
            matched.push_back(mGrid[col + row * static_cast<std::size_t>(mColumns)]);
        }
    };
    for (int col = 0; col < mColumns; ++col) {
        for (int row = 0; row < mRows; ++row) {
            const std::size_t first = static_cast<std::size_t>(row) * stride + col;
            for (const std::size_t step : {std::size_t{1}, static_cast<std::size_t>(stride)}) {
                bool present = true;
                for (std::size_t i = 0; i < 3; ++i) {
                    const std::size_t at = first + i * step;
                    if (kinds[at] == kAbsent)
                        present = false;
                    else if (gone[at])
                        add(at);
                }
                if (!present || kinds[first + step] != kinds[first] || kinds[first + 2 * step] != kinds[first])
                    continue;
                for (std::size_t i = 0; i < 3; ++i)
                    add(first + i * step);
            }
        }
    }
    return !matched.empty();
}

// Runs are measured among the matched cells only: cells that merely lie in a
// row (stones, collect parts, pairs left on the grid) earn nothing.
int CellManager::ReportRuns(const std::vector<Cell*>& matched)
{
    std::vector<char> isMatched(mGrid.size(), 0);
    for (Cell* cell : matched) {
        const Point p = cell->GetGridPos();
        if (IsInside(p.x, p.y) && GetCell(p.x, p.y) == cell)
            isMatched[static_cast<std::size_t>(p.x) + static_cast<std::size_t>(p.y) * mColumns] = 1;
    }
    auto at = [&](int col, int row) -> Cell* {
        if (!IsInside(col, row) || !isMatched[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * mColumns])
            return nullptr;
        return GetCell(col, row);
    };
    auto alike = [](const Cell* a, const Cell* b) {
        return a != nullptr && b != nullptr && a->Config().nameNumber == b->Config().nameNumber;
    };
    int best = 1;
    auto report = [&](int length, const Cell* last) {
        if (length < 2 || last == nullptr)
            return;
        best = std::max(best, length);
        ShowMatchEffect(length, last->Config().name, last->GetCol(), last->GetRow());
    };

    // One place of a walk along a line: the run goes on or is reported at
    // its last cell.
    int length = 0;
    Cell* previous = nullptr;
    auto walk = [&](Cell* cell) {
        if (alike(cell, previous)) {
            ++length;
        } else {
            report(length, previous);
            length = cell != nullptr ? 1 : 0;
        }
        previous = cell;
    };
    auto endWalk = [&]() {
        report(length, previous);
        length = 0;
        previous = nullptr;
    };

    for (int col = 0; col < mColumns; ++col) {
        for (int row = 0; row < mRows; ++row)
            walk(at(col, row));
        endWalk();
    }

    auto runThrough = [&](int col, int row, int dc, int dr) {
        const Cell* centre = at(col, row);
        int length = 1;
        for (int step = 1; alike(at(col - dc * step, row - dr * step), centre); ++step)
            ++length;
        for (int step = 1; alike(at(col + dc * step, row + dr * step), centre); ++step)
            ++length;
        return length;
    };
    for (int row = 0; row < mRows; ++row) {
        for (int col = 0; col < mColumns; ++col) {
            Cell* cell = at(col, row);
            if (cell != nullptr) {
                const int across = runThrough(col, row, 1, 0);
                const int down = across >= 3 ? runThrough(col, row, 0, 1) : 0;
                if (down >= 3) {
                    // A cross counts once, at the crossing cell; the rest of
                    // its row run is passed over.
                    report(across + down - 1, cell);
                    while (alike(at(col + 1, row), cell))
                        ++col;
                    continue;
                }
            }
            walk(cell);
        }
        endWalk();
    }
    return best;
}

void CellManager::ShowMatchEffect(int length, const std::string& kindName, int col, int row)
{
    if (length < 2)
        return;
    const float x = static_cast<float>(mOriginX + col * mCellSize);
    const float y = static_cast<float>(mOriginY + row * mCellSize);
    if (length == 4)
        StartEffect("particles/four.psi", mServices.GetImage("IMAGE_PARTICLE_FOUR"), x, y);
    else if (length == 5)
        StartEffect("particles/five.psi", mServices.GetImage("IMAGE_PARTICLE_FIVE"), x, y);
    else if (length > 5)
        StartEffect("particles/six.psi", mServices.GetImage("IMAGE_PARTICLE_SIX"), x, y);
    if (mLastMoveByAi)
        mBoard.OnOpponentMatch(length);
    else
        mBoard.OnPlayerMatch(length);
    for (const BonusRule& rule : mBonusRules) {
        if (rule.count == length && (rule.collectName == kindName || rule.collectName == "any"))
            mBonusQueue.push_back(rule.bonusConfig);
    }
}

// An effect that cannot be made (no particle manager, no definition, all
// emitters in use) is skipped.
void CellManager::StartEffect(const std::string& definition, Image* image, float x, float y)
{
    ParticleManager* particles = mBoard.GetParticleManager();
    if (particles == nullptr)
        return;
    const ParticleDef* def = mServices.GetParticleDef(definition);
    if (def == nullptr)
        return;
    ParticleEmitter* emitter = particles->AddEmitter(def->header, image, x, y);
    if (emitter == nullptr)
        return;
    emitter->mAdditive = def->additive;
    emitter->Restart();
}

void CellManager::KillCells(const std::vector<Cell*>& matched)
{
    std::map<std::string, int> counts;
    for (const Cell* cell : matched)
        ++counts[cell->Config().name];
    for (const auto& [name, count] : counts) {
        if (count > 3) {
            if (name == "oxygen")
                PlaySound("SOUND_KILL_OXYGEN");
            PlaySound(count == 4 ? "SOUND_KILL_FOUR" : count == 5 ? "SOUND_KILL_FIVE" : "SOUND_KILL_SIX");
        } else if (name == "oxygen") {
            PlaySound("SOUND_KILL_OXYGEN");
        } else {
            const bool needed = mAiTurn ? mBoard.IsOpponentGoalOpen(name) : mBoard.IsPlayerGoalOpen(name);
            if (needed)
                PlaySound("SOUND_KILL_NEED", 0.2f);
            else
                PlaySound("SOUND_KILL_ANY");
        }
    }
}

void CellManager::Swap(Cell* a, Cell* b, float speed)
{
    const Point pa = a->GetGridPos();
    const Point pb = b->GetGridPos();
    a->MoveTo(pb.x, pb.y, speed);
    b->MoveTo(pa.x, pa.y, speed);
    SetCell(pb.x, pb.y, a);
    SetCell(pa.x, pa.y, b);
    PlaySound("SOUND_MOVE");
}

void CellManager::Explode(int col, int row)
{
    const Point block[] = {{col + 1, row},     {col - 1, row},     {col + 1, row - 1},
                           {col - 1, row - 1}, {col + 1, row + 1}, {col - 1, row + 1},
                           {col, row + 1},     {col, row - 1},     {col, row}};
    for (const Point& p : block) {
        Cell* cell = GetCell(p.x, p.y);
        if (cell == nullptr || cell->Config().IsInert())
            continue;
        if (!mBoard.OnCellRemoved(cell, false))
            continue;
        const FloatPoint centre = cell->GetCenter();
        mBoard.AddVanishEffect(cell->GetImage(), centre.x, centre.y, cell->GetFrameRect());
        mBoard.ShowScatEffect(cell);
        SetCell(p.x, p.y, nullptr);
        DestroyCell(cell);
    }
}

int CellManager::LandingRow(int col, int row) const
{
    int landing = row;
    while (landing + 1 < mRows && !IsFreeCell(col, landing + 1) && GetCell(col, landing + 1) == nullptr)
        ++landing;
    return landing;
}

bool CellManager::CollapseColumns()
{
    bool moved = false;
    const int bottom = mRows - 1;
    for (int col = 0; col < mColumns; ++col) {
        Cell* cell = GetCell(col, bottom);
        if (cell != nullptr && cell->Config().IsInert()) {
            Leave(cell);
            moved = true;
        }
    }
    for (int col = 0; col < mColumns; ++col) {
        for (int row = mRows - 2; row >= 0; --row) {
            Cell* cell = GetCell(col, row);
            if (cell == nullptr || IsFreeCell(col, row + 1) || GetCell(col, row + 1) != nullptr)
                continue;
            moved = true;
            if (cell->Config().IsInert() && row + 1 == bottom) {
                Leave(cell);
                continue;
            }
            const int landing = LandingRow(col, row);
            cell->FallTo(col, landing, 500, false, true);
            SetCell(col, row, nullptr);
            SetCell(col, landing, cell);
        }
    }
    return moved;
}

bool CellManager::FindAnyMove(CellPair& move) const
{
    return FindMoveHorizontal(move.first, move.second, "any") || FindMoveVertical(move.first, move.second, "any");
}

bool CellManager::FindOxygenMove(CellPair& move) const
{
    return FindMoveHorizontal(move.first, move.second, "oxygen") ||
           FindMoveVertical(move.first, move.second, "oxygen");
}

// Looks for a move, re-rolling the cells still falling in when there is
// none, for at most about 50 attempts; then the board is asked for its
// no-moves dialog. False when it was asked.
bool CellManager::CheckForMove(int firstAttempt, bool oxygenFirst)
{
    for (int attempt = firstAttempt;; ++attempt) {
        if (oxygenFirst)
            FindOxygenMove(mOxygenHintMove);
        if (FindAnyMove(mHintMove))
            return true;
        RerollNewCells();
        mPhase = GridPhase::Settle;
        if (attempt > kMoveCheckAttempts) {
            mBoard.ShowNoTurnsDialog();
            return false;
        }
    }
}

void CellManager::Refill()
{
    FillGrid(false);
    if (HasLineOfLiveCells()) {
        // The cascade goes on.
        for (int pass = 0; pass < kMaxMovingLineRerolls && HasLineOfMovingCells(); ++pass)
            RerollNewCells();
        if (!CheckForMove(0, false))
            return;
        FindOxygenMove(mOxygenHintMove);
        mPhase = GridPhase::Settle;
        return;
    }
    PlayCombo();
    mLinesCount = 0;
    mPhase = GridPhase::Waiting;
    mHintMove.Clear();
    mOxygenHintMove.Clear();
    CheckForMove(1, true);
}

void CellManager::PlayCombo()
{
    const ComboThresholds cool = mServices.GetComboThresholds();
    const float v = static_cast<float>(mLinesCount);
    int combo = 0;
    if (v >= cool.cool3)
        combo = 3;
    else if (v >= cool.cool2)
        combo = 2;
    else if (v > cool.cool1)
        combo = 1;
    if (combo == 0)
        return;
    const std::string n = std::to_string(combo);
    StartEffect("particles/cool_" + n + ".psi", mServices.GetCachedImage("images/particles/cool_" + n),
                mLastKillPoint.x, mLastKillPoint.y);
    SoundPlayer::Instance()->Play("SOUND_COOL_" + n, 0);
}

}  // namespace Vorn
