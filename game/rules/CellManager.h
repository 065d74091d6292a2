#pragma once
// The rules of play of one match level: the grid of cells read from the
// level file, filling and refilling, the match-kill-refill cascade, move
// searches, shots, the computer opponent's turn, pointer input and drawing.
//
// Where things live:
//   CellManager.cpp          construction, settings, kinds, filling, re-rolls
//   CellManagerCycle.cpp     the update step: settle, kill, collapse, refill
//   CellManagerSearch.cpp    move searches and line tests (never change the grid)
//   CellManagerPlay.cpp      shots, the opponent's turn and pointer input
//   CellManagerDraw.cpp      drawing of the grid and the hint
//
// The board and the application are reached only through GridBoard and
// GridServices. Every random draw comes from the process's seeded generator
// in an order fixed by the game state, and every loop that re-rolls or
// searches is bounded by a count, so a recorded game replays exactly.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/services/WeightedPicker.h"
#include "game/rules/Cell.h"
#include "game/rules/CellConfig.h"
#include "graphics/Point.h"

namespace Vorn {

class Graphics;
class GridBoard;
class GridServices;
class GridVoice;

// The tools that remove cells without a line.
enum ShotType : int {
    ShotType_None = 0,
    ShotType_One = 1,    // the cell
    ShotType_Three = 2,  // the cell, then its left and right neighbours
    ShotType_Row = 3,    // its whole row, from the left
    ShotType_Block = 4,  // the 3 by 3 block, column by column
};

// The update cycle's state.
enum class GridPhase : int {
    Waiting = 0,       // for the player's move, or for the opponent to choose
    Settle = 1,        // once every cell rests, look for lines
    Collapse = 2,      // let cells fall into empty places
    Refill = 3,        // fill empty places, then go on with the cascade or end it
    OpponentMove = 4,  // the opponent's chosen move is shown, then made
};

struct FreeCell {
    int col = 0;
    int row = 0;
};

struct CollectCell {
    int col = 0;
    int row = 0;
    std::string path;
};

struct BonusRule {
    std::string collectName;
    int count = 0;
    std::string bonusConfig;
};

// A swap: the cell that moves into the gap and its partner.
struct CellPair {
    Cell* first = nullptr;
    Cell* second = nullptr;
    bool IsSet() const { return first != nullptr && second != nullptr; }
    void Clear() { first = second = nullptr; }
};

class CellManager {
public:
    static constexpr const char* OxygenKind = "data/cells/oxygen.xml";
    static constexpr const char* CoinKind = "data/cells/coin.xml";

    // The board creates one per level attempt. A level that cannot be played
    // (no file, a broken file, fewer than two kinds that can make lines, caps
    // that leave places empty, a grid on which no move can be made) leaves
    // the manager empty and inert, with the reason in GetLoadError.
    CellManager(GridServices& services, GridBoard& board, const std::string& levelPath);
    ~CellManager();
    CellManager(const CellManager&) = delete;
    CellManager& operator=(const CellManager&) = delete;

    const std::string& GetLoadError() const { return mLoadError; }
    const std::string& GetLevelPath() const { return mLevelPath; }

    // --- Kinds and settings (CellManager.cpp)
    static CellConfig LoadCellConfig(const std::string& path) { return ReadCellConfigFile(path); }
    // The cached kind, read and numbered on first use; it lasts as long as
    // the manager.
    const CellConfig& GetCellConfig(const std::string& path);
    // The next kind for a new cell: the bonus queue first (when asked), else a
    // weighted draw that respects the caps. "" when every kind is capped out.
    std::string PickCellConfigPath(bool useQueue);
    // The grid places holding a cell of that path, counted as the grid
    // changes (SetCell, SetCellKind).
    int CountCellsOfKind(const std::string& path) const;
    // Names and paths share one numbering, in order of first use.
    int GetKindIndex(const std::string& text);

    int GetColumns() const { return mColumns; }
    int GetRows() const { return mRows; }
    int GetCellSize() const { return mCellSize; }
    Point GetGridOrigin() const { return Point(mOriginX, mOriginY); }
    const std::vector<FreeCell>& GetFreeCells() const { return mFreeCells; }
    const std::vector<CollectCell>& GetCollectCells() const { return mCollectCells; }
    const std::vector<BonusRule>& GetBonusRules() const { return mBonusRules; }
    const std::map<std::string, int>& GetCaps() const { return mCaps; }
    const std::map<std::string, float>& GetDynamicDifficulty() const { return mDynamicDifficulty; }
    const std::vector<std::string>& GetBonusQueue() const { return mBonusQueue; }
    // The next new cell takes this kind first, ahead of the draw (the bonus
    // rules queue their bonus cells this way).
    void QueueKind(const std::string& path) { mBonusQueue.push_back(path); }
    const WeightedPicker& GetPicker() const { return mPicker; }
    float GetSeeCoeff() const { return mSeeCoeff; }
    float GetSeeFourCoeff() const { return mSeeFourCoeff; }
    float GetThinkTime() const { return mThinkTime; }

    // --- The grid (CellManager.cpp)
    Cell* GetCell(int col, int row) const;
    void SetCell(int col, int row, Cell* cell);
    // Gives a cell a new kind (Cell::SetConfig). A grid cell changes its kind
    // only through here, which keeps the counts of the kinds on the grid.
    void SetCellKind(Cell* cell, const CellConfig& config);
    bool IsFreeCell(int col, int row) const;
    bool IsInside(int col, int row) const { return col >= 0 && row >= 0 && col < mColumns && row < mRows; }
    Cell* CellAt(float x, float y) const;
    // "any" takes any cell, "locked" a locked one, "birth_coin" one with
    // birth coins; otherwise the kind name. Scans columns from the left.
    Cell* FindCell(const std::string& kindName) const;
    bool AllCellsAtRest() const;
    // Clears every reference to a cell that is about to go.
    void ForgetCell(Cell* cell);
    const std::vector<Cell*>& GetLeavingCells() const { return mLeavingCells; }

    bool HasAi() const { return mAiEnabled; }
    bool IsPlayerTurn() const { return !mAiTurn; }
    bool HasCollectCells() const { return !mCollectCells.empty(); }
    bool ShouldTrackKillPoint() const { return !mLastMoveByAi; }
    void ResetHintTimer(bool force);
    float GetHintTimer() const { return mHintTimer; }
    void StartCellTimers();
    void ApplyDynamicDifficulty(int restarts);

    void FillGrid(bool initial);
    void RerollCells(const std::vector<Cell*>& cells);
    void RerollNewCells();
    // The board's shuffle after the no-moves dialog.
    void RerollAllCells();
    void TurnCellsIntoCoins(const std::string& kindName, int count);

    // --- The update cycle (CellManagerCycle.cpp)
    void Update();
    bool FindMatches(std::vector<Cell*>& matched) const;
    // Reports every run of the matched cells and answers the longest run or cross.
    int ReportRuns(const std::vector<Cell*>& matched);
    void KillCells(const std::vector<Cell*>& matched);
    void Swap(Cell* a, Cell* b, float speed);
    void Explode(int col, int row);
    bool CollapseColumns();
    int LandingRow(int col, int row) const;
    void ShowMatchEffect(int length, const std::string& kindName, int col, int row);

    GridPhase GetPhase() const { return mPhase; }
    int GetLinesCount() const { return mLinesCount; }
    const CellPair& GetLastSwap() const { return mLastSwap; }
    const CellPair& GetHintMove() const { return mHintMove; }
    const CellPair& GetOxygenHintMove() const { return mOxygenHintMove; }
    bool IsMoveMade() const { return mMoveMade; }

    // --- Move searches (CellManagerSearch.cpp); target is a kind name or "any"
    bool FindMoveHorizontal(Cell*& first, Cell*& second, const std::string& target) const;
    bool FindMoveVertical(Cell*& first, Cell*& second, const std::string& target) const;
    bool FindMoveFourHorizontal(Cell*& first, Cell*& second, const std::string& target) const;
    bool FindMoveFourVertical(Cell*& first, Cell*& second, const std::string& target) const;
    bool HasLineOfLiveCells() const;
    bool HasLineOfMovingCells() const;
    void ListKinds(std::vector<std::string>& names) const;
    int CountKindsWithMoves() const;

    // --- Shots, the opponent and input (CellManagerPlay.cpp)
    std::vector<Cell*> GetShotTargets(float x, float y, int shotType) const;
    const std::vector<Cell*>& GetShotPreview() const { return mShotPreview; }
    void AiTurn();
    const CellPair& GetAiMove() const { return mAiMove; }
    bool IsAiShooting() const { return mAiShoots; }
    const std::vector<Cell*>& GetAiShot() const { return mAiShot; }
    float GetAiCursorFrame() const { return mAiCursorFrame; }
    void OnMouseDown(int x, int y, int clickCode);
    void OnMouseDrag(int x, int y);
    void OnMouseUp(int x, int y, int clickCode);
    Cell* GetSelectedCell() const { return mSelected; }

    // --- Drawing (CellManagerDraw.cpp)
    void Draw(Graphics& g);
    float GetHintWobble() const { return mHintWobble; }

    // Where the combo effect shows; the board gives a killed cell's centre
    // while ShouldTrackKillPoint is true.
    void SetLastKillPoint(FloatPoint point) { mLastKillPoint = point; }

private:
    // The first grid cell, in scan order (columns from the left, each from
    // the top), for which found(cell) holds; null when none does.
    template <typename Found>
    Cell* FirstCell(Found found) const
    {
        for (int col = 0; col < mColumns; ++col) {
            for (int row = 0; row < mRows; ++row) {
                Cell* cell = GetCell(col, row);
                if (cell != nullptr && found(cell))
                    return cell;
            }
        }
        return nullptr;
    }
    // Every grid cell in scan order.
    template <typename Visit>
    void ForEachCell(Visit visit) const
    {
        FirstCell([&](Cell* cell) {
            visit(cell);
            return false;
        });
    }

    // CellManager.cpp
    void LoadSettings();
    void CheckKinds();
    bool MakeFirstGrid();
    struct EntryKind;
    EntryKind& GetEntryKind(int entry);
    // Whether the picker's entry may take one more cell under its cap.
    bool EntryFits(int entry);
    // A drawn entry under the caps (whose path may be empty); -1 for none.
    int PickEntry();
    const CellConfig* PickKind(bool useQueue);
    int KindCount(int pathNumber) const;
    void CountKind(int pathNumber, int step);
    Cell* CreateCell(int col, int row, const CellConfig& kind);
    void RerollCell(Cell* cell);
    void DestroyCell(Cell* cell);
    // Offers each cell still on the grid to the board and deletes those it accepts.
    void RemoveCells(std::vector<Cell*> cells, bool counts);
    void Leave(Cell* cell);
    void Fail(const std::string& reason);
    bool NoCoinsInPlay() const;
    Point DesignPoint(int x, int y) const;
    // CellManagerCycle.cpp
    void UpdateCells();
    void Settle();
    void SwitchTurns(int longest);
    void Refill();
    bool CheckForMove(int firstAttempt, bool oxygenFirst);
    bool FindAnyMove(CellPair& move) const;
    bool FindOxygenMove(CellPair& move) const;
    void PlayCombo();
    void StartEffect(const std::string& definition, Image* image, float x, float y);
    // CellManagerSearch.cpp
    int TargetNumber(const std::string& target) const;
    const int* BuildSearchMap() const;
    template <int Length>
    bool FindMoveIn(const int* map, CellPair& move, int target, bool vertical) const;
    bool FindMoveOut(Cell*& first, Cell*& second, const std::string& target, bool vertical, int length) const;
    template <typename Absent>
    bool HasLine(Absent absent) const;
    // CellManagerPlay.cpp
    void FirePlayerShot(Point point);
    void StepOpponentMove();
    void AdvanceAiCursor();
    void ShowAiCursor();
    void ShowPointer();
    void PlayerSwap(Cell* a, Cell* b);
    // CellManagerDraw.cpp
    void DrawFreeCells(Graphics& g, FloatPoint offset);
    void DrawHint(Graphics& g, FloatPoint offset);

    GridServices& mServices;
    GridBoard& mBoard;
    std::string mLevelPath;
    std::string mLoadError;
    std::vector<Cell*> mGrid;  // col + row * columns; null is an empty place; owned
    std::vector<char> mHoleMap;
    WeightedPicker mPicker;
    std::map<std::string, float> mDynamicDifficulty;
    Cell* mSelected = nullptr;
    GridPhase mPhase = GridPhase::Waiting;
    std::vector<FreeCell> mFreeCells;
    std::vector<CollectCell> mCollectCells;
    std::map<std::string, CellConfig> mKindCache;
    int mColumns = 10;
    int mRows = 10;
    int mOriginY = 100;
    int mOriginX = 100;
    int mCellSize = 60;
    std::vector<std::string> mBonusQueue;
    std::map<std::string, int> mCaps;
    // Each picker entry's cap, in the picker's order; its path's kind number
    // once the path has one (-1 before), and its kind once read.
    struct EntryKind {
        bool capped = false;
        int cap = 0;
        int pathNumber = -1;
        const CellConfig* config = nullptr;
    };
    std::vector<EntryKind> mEntryKinds;
    // Grid places by the kind number of their cell's path.
    std::vector<int> mKindCounts;
    std::vector<BonusRule> mBonusRules;
    CellPair mLastSwap;
    CellPair mHintMove;
    CellPair mOxygenHintMove;
    float mHintTimer = 0;
    std::vector<Cell*> mShotPreview;
    std::vector<Cell*> mAiShot;
    std::unique_ptr<GridVoice> mSelectionSound;
    bool mMoveMade = false;
    bool mAiTurn = false;
    bool mAiEnabled = false;
    CellPair mAiMove;
    bool mAiShoots = false;
    float mAiThinkTimer = 0;
    bool mLastMoveByAi = false;
    FloatPoint mLastKillPoint{-100, -100};  // where the combo effect shows
    float mSeeCoeff = 0;
    float mSeeFourCoeff = 0;
    float mThinkTime = 1.5f;
    Point mDragStart;
    bool mDragging = false;
    float mHintWobble = 0;
    float mWobbleDirection = 1.0f;
    int mLinesCount = 0;
    std::map<std::string, int> mKindNumbers;
    std::vector<Cell*> mLeavingCells;  // owned
    float mAiCursorFrame = 0;
    int mAiCursorShown = -1;
    // The grid's search keys with a border of absent places, rebuilt by each
    // search (kept here only to reuse its memory).
    mutable std::vector<int> mSearchMap;
};

}  // namespace Vorn
