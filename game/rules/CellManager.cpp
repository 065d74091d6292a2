/*
 * Builds and keeps the grid of cells for one level. The constructor reads the level file, checks
 * that the grid fits the screen and that at least two line-making kinds can be drawn, then fills a
 * first grid that is re-rolled, within fixed bounds, until it holds no ready lines and offers a
 * move. Every failure goes through Fail, which keeps the first reason and empties the grid, so
 * each later step tests mLoadError. Kinds come from a weighted picker, are read once into a cache,
 * and are numbered by name and by path. SetCell and SetCellKind keep the per-path counts that
 * MaxEquals caps are checked against.
 */
#include "game/rules/CellManager.h"

#include <algorithm>
#include <set>
#include <utility>

#include "util/MersenneRandom.h"
#include "util/StringUtils.h"
#include "game/rules/GridBoard.h"
#include "game/rules/GridServices.h"
#include "game/rules/LevelNumbers.h"
#include "resources/XMLParser.h"

namespace Vorn {

namespace {

// Bounds of the loops that would otherwise run until luck or the level file
// let them stop. They are counts, not times, so replays stay exact.
constexpr int kMaxPickDraws = 100;      // weighted draws before the caps are scanned in order
constexpr int kReadyLineRerolls = 50;   // re-rolls of lines in a new grid
// Bounds both the move-seeking re-rolls of a new grid and the re-draws after preset collect cells.
constexpr int kMaxFirstMovePasses = 200;
// Whole-grid shuffles tried in RerollAllCells before the cycle is left to look again.
constexpr int kMaxShuffles = 50;
// Largest column or row count a level may ask for.
constexpr int kMaxGridSide = 256;
constexpr long long kDesignWidth = 1024;
constexpr long long kDesignHeight = 768;

}  // namespace

// Each step runs only while no earlier one failed; a failed manager keeps an empty grid with
// mLoadError set and never makes the selection sound.
CellManager::CellManager(GridServices& services, GridBoard& board, const std::string& levelPath)
    : mServices(services), mBoard(board), mLevelPath(levelPath)
{
    LoadSettings();
    if (mLoadError.empty())
        CheckKinds();
    if (mLoadError.empty() && !MakeFirstGrid())
        return;
    if (mLoadError.empty())
        mSelectionSound = mServices.NewVoice("SOUND_SCAT_SELECTED");
}

// Both the grid cells and the cells flying off are owned here; cells removed through RemoveCells
// were already deleted.
CellManager::~CellManager()
{
    for (Cell*& cell : mGrid) {
        delete cell;
        cell = nullptr;
    }
    for (Cell* cell : mLeavingCells)
        delete cell;
    mLeavingCells.clear();
}

// Later calls keep the first reason but still empty the grid, the counts, the selection and the
// stored pairs, and put the phase back to Waiting.
void CellManager::Fail(const std::string& reason)
{
    if (mLoadError.empty())
        mLoadError = "Level \"" + mLevelPath + "\": " + reason;
    for (Cell*& cell : mGrid) {
        delete cell;
        cell = nullptr;
    }
    mGrid.clear();
    mKindCounts.clear();
    mSelected = nullptr;
    mLastSwap.Clear();
    mHintMove.Clear();
    mOxygenHintMove.Clear();
    mPhase = GridPhase::Waiting;
}

void CellManager::LoadSettings()
{
    XMLParser parser;
    if (!parser.OpenFile(mLevelPath)) {
        Fail("the level file cannot be opened");
        return;
    }
    const std::u16string root = u"Root_Element";
    const std::u16string settings = root + u"/CellManagerSettings";
    XMLItem item;
    // The parser ends quietly at the end of the bytes even inside open
    // elements; a file cut short must not play as if it were whole.
    std::vector<std::u16string> open;
    while (parser.NextItem(item)) {
        // An end element pops its start, so open holds the elements still unclosed; anything left
        // after the walk means the file stopped inside one.
        if (item.type == XMLItemType::End && !open.empty())
            open.pop_back();
        if (item.type != XMLItemType::Start)
            continue;
        open.push_back(item.value);
        const std::u16string& name = item.value;
        const std::u16string& section = item.section;
        // Elements are matched by name and by section path, so a Cell is read as a collect place,
        // a hole, a drawable kind or a difficulty entry depending on its parent.
        if (name == u"CellManagerSettings" && section == root) {
            ReadLevelInt(item, u"x_cells_count", mColumns);
            ReadLevelInt(item, u"y_cells_count", mRows);
            ReadLevelInt(item, u"cell_size", mCellSize);
            ReadLevelInt(item, u"game_arey_x_start", mOriginX);
            ReadLevelInt(item, u"game_arey_y_start", mOriginY);
        } else if (name == u"Cell" && section == settings + u"/CollectCells") {
            CollectCell cell;
            ReadLevelInt(item, u"x", cell.col);
            ReadLevelInt(item, u"y", cell.row);
            cell.path = LevelText(item, u"config");
            mCollectCells.push_back(cell);
        } else if (name == u"Cell" && section == settings + u"/FreeCells") {
            FreeCell cell;
            ReadLevelInt(item, u"x", cell.col);
            ReadLevelInt(item, u"y", cell.row);
            mFreeCells.push_back(cell);
        } else if (name == u"Cell" && section == settings + u"/CellsConfigs") {
            std::u16string prob;
            // A kind without prob weighs 1.
            const float weight = LevelAttribute(item, u"prob", prob) ? static_cast<float>(LevelReal(prob)) : 1.0f;
            mPicker.Add(LevelText(item, u"config"), weight);
        } else if (name == u"MaxEquals" && section == settings) {
            // Each attribute name becomes the path data/cells/<name>.xml, and caps are looked up
            // by a picker entry's config text, so a cap applies only where that text is this same
            // path. A later cap for the same kind replaces the earlier one.
            for (const auto& [kind, value] : item.attributes)
                mCaps["data/cells/" + WideToNarrow(kind) + ".xml"] = LevelInt(value);
        } else if (name == u"Bonus" && section == root + u"/Bonuses") {
            BonusRule rule;
            ReadLevelInt(item, u"count", rule.count);
            rule.collectName = LevelText(item, u"collect_name");
            rule.bonusConfig = LevelText(item, u"bonus_config");
            // Rules with a count of 0 or less are dropped.
            if (rule.count > 0)
                mBonusRules.push_back(rule);
        } else if (name == u"AiSettings" && section == root) {
            std::u16string text;
            if (LevelAttribute(item, u"see_coeff", text))
                mSeeCoeff = static_cast<float>(LevelInt(text));
            if (LevelAttribute(item, u"see_four_coeff", text))
                mSeeFourCoeff = static_cast<float>(LevelInt(text));
            if (LevelAttribute(item, u"think_time", text))
                mThinkTime = static_cast<float>(LevelReal(text));
            // The element's presence alone turns the AI on, which stops FillGrid from giving birth
            // coins.
            mAiEnabled = true;
        } else if (name == u"Cell" && section == settings + u"/DynamicDifficulty") {
            std::u16string prob;
            // A missing prob gives 0; a config listed twice keeps the last weight.
            mDynamicDifficulty[LevelText(item, u"config")] =
                LevelAttribute(item, u"prob", prob) ? static_cast<float>(LevelReal(prob)) : 0.0f;
        }
    }
    // A broken file is told before a cut-short one.
    if (parser.HasFailed()) {
        Fail("the level file is broken: " + WideToNarrow(parser.ErrorText()) + " on line " +
             std::to_string(parser.LineNumber()));
    } else if (!open.empty()) {
        Fail("the level file is cut short: it ends inside <" + WideToNarrow(open.back()) + "> on line " +
             std::to_string(parser.LineNumber()));
    }
}

// A level whose kinds cannot make lines would re-roll forever; say so now.
void CellManager::CheckKinds()
{
    // Checked before anything else, because later steps index mGrid by columns times rows.
    if (mColumns < 1 || mRows < 1 || mColumns > kMaxGridSide || mRows > kMaxGridSide || mCellSize < 1) {
        Fail("the grid of " + std::to_string(mColumns) + " x " + std::to_string(mRows) + " cells of " +
             std::to_string(mCellSize) + " pixels cannot be played");
        return;
    }
    // Cells are placed in design pixels as ints: a grid that leaves the
    // screen would be unseen, and a far one would overflow the positions.
    const long long right = static_cast<long long>(mOriginX) + static_cast<long long>(mColumns) * mCellSize;
    const long long bottom = static_cast<long long>(mOriginY) + static_cast<long long>(mRows) * mCellSize;
    if (mOriginX < 0 || mOriginY < 0 || right > kDesignWidth || bottom > kDesignHeight) {
        Fail("the grid of " + std::to_string(mColumns) + " x " + std::to_string(mRows) + " cells of " +
             std::to_string(mCellSize) + " pixels at (" + std::to_string(mOriginX) + ", " + std::to_string(mOriginY) +
             ") does not fit the " + std::to_string(kDesignWidth) + " x " + std::to_string(kDesignHeight) +
             " screen");
        return;
    }
    if (mPicker.Entries().empty()) {
        Fail("no cell kinds are listed under CellManagerSettings/CellsConfigs");
        return;
    }
    // An entry without a config names no kind file: its cells would have no
    // name and no picture, and drawing its empty path would leave places
    // empty. The level file is at fault, not the game's data, so the level
    // is refused rather than the run ended.
    const bool kindWithoutConfig = std::any_of(mPicker.Entries().begin(), mPicker.Entries().end(),
                                               [](const WeightedEntry& entry) { return entry.name.empty(); });
    if (kindWithoutConfig || std::any_of(mCollectCells.begin(), mCollectCells.end(),
                                         [](const CollectCell& cell) { return cell.path.empty(); })) {
        Fail(std::string("a <Cell> under CellManagerSettings/") + (kindWithoutConfig ? "CellsConfigs" : "CollectCells") +
             " has no config");
        return;
    }
    // Distinct names, by nameNumber, of kinds that can be drawn: weight above 0, any cap above 0,
    // not inert and named. Two files with one name count once. Reading the kinds here also fills
    // the cache and reports damaged files early.
    std::set<int> lineKinds;
    for (const WeightedEntry& entry : mPicker.Entries()) {
        const auto cap = mCaps.find(entry.name);
        if (entry.weight <= 0 || (cap != mCaps.end() && cap->second <= 0))
            continue;
        // A kind file without a name names no kind of its own.
        const CellConfig& config = GetCellConfig(entry.name);
        if (!config.IsInert() && !config.name.empty())
            lineKinds.insert(config.nameNumber);
    }
    if (lineKinds.size() < 2)
        Fail("at least two kinds of cell that can make lines are needed, the level has " +
             std::to_string(lineKinds.size()));
}

bool CellManager::MakeFirstGrid()
{
    // Every place starts empty and the counts start from zero, so SetCell counts each new cell
    // once.
    mGrid.assign(static_cast<std::size_t>(mColumns) * mRows, nullptr);
    mKindCounts.clear();
    mHoleMap.assign(mGrid.size(), 0);
    // Holes outside the grid are ignored.
    for (const FreeCell& hole : mFreeCells) {
        if (IsInside(hole.col, hole.row))
            mHoleMap[static_cast<std::size_t>(hole.col) + static_cast<std::size_t>(hole.row) * mColumns] = 1;
    }
    // No birth coins on a first grid; a place is left empty only when PickKind finds no kind that
    // fits.
    FillGrid(true);
    for (int col = 0; col < mColumns; ++col) {
        for (int row = 0; row < mRows; ++row) {
            if (!IsFreeCell(col, row) && GetCell(col, row) == nullptr) {
                Fail("the caps (MaxEquals) leave places of the grid empty");
                return false;
            }
        }
    }
    // attempts is shared with the re-rolls inside the move loop below, so line re-rolls stay
    // bounded over the whole build.
    std::vector<Cell*> matched;
    int attempts = 0;
    while (attempts < kReadyLineRerolls && FindMatches(matched)) {
        RerollCells(matched);
        matched.clear();
        ++attempts;
    }
    int passes = 0;
    // While no move exists, every new, still-falling cell is re-rolled and lines are removed
    // again. The level fails after kMaxFirstMovePasses passes.
    while (!FindAnyMove(mHintMove)) {
        if (++passes > kMaxFirstMovePasses) {
            Fail("no move can be made on the grid after " + std::to_string(kMaxFirstMovePasses) + " re-rolls");
            return false;
        }
        RerollNewCells();
        mPhase = GridPhase::Settle;
        while (attempts <= kReadyLineRerolls && FindMatches(matched)) {
            RerollCells(matched);
            matched.clear();
            ++attempts;
        }
    }
    // A stone in the bottom row is given the OxygenKind kind, which can make a line, hence the
    // check just after.
    for (int col = 0; col < mColumns; ++col) {
        Cell* cell = GetCell(col, mRows - 1);
        if (cell != nullptr && cell->Config().stone)
            SetCellKind(cell, GetCellConfig(OxygenKind));
    }
    // A line of live cells sends the cycle to Settle to deal with it.
    if (HasLineOfLiveCells())
        mPhase = GridPhase::Settle;
    // Marks collect places so the re-draws below leave their kinds alone.
    std::vector<char> preset(mGrid.size(), 0);
    for (const CollectCell& place : mCollectCells) {
        // Places outside the grid or on a hole hold no cell and are skipped.
        if (Cell* cell = GetCell(place.col, place.row)) {
            SetCellKind(cell, GetCellConfig(place.path));
            preset[static_cast<std::size_t>(place.col) + static_cast<std::size_t>(place.row) * mColumns] = 1;
        }
    }
    // A preset kind can take away the move found above: the other cells,
    // still falling in, are drawn again until there is one. Should none come,
    // the cycle's own move check takes over (and asks for the dialog).
    for (int pass = 0; !FindAnyMove(mHintMove); ++pass) {
        // Running out of passes does not fail the level; it is left to the cycle's own move check.
        if (pass == kMaxFirstMovePasses) {
            mPhase = GridPhase::Settle;
            break;
        }
        for (std::size_t i = 0; i < mGrid.size(); ++i) {
            Cell* cell = mGrid[i];
            if (cell != nullptr && !preset[i] && cell->IsNew() && !cell->Config().bonus && !cell->Config().IsInert())
                RerollCell(cell);
        }
        if (HasLineOfLiveCells())
            mPhase = GridPhase::Settle;
    }
    return true;
}

// Names and paths share one numbering, where each new text takes the next number: the first is 0,
// the second 1, and a repeat keeps its own. An empty name gets a number too.
int CellManager::GetKindIndex(const std::string& text)
{
    const auto [it, fresh] = mKindNumbers.emplace(text, static_cast<int>(mKindNumbers.size()));
    (void)fresh;
    return it->second;
}

// Each path is read once; a damaged file is reported but its config is still cached and used.
const CellConfig& CellManager::GetCellConfig(const std::string& path)
{
    const auto it = mKindCache.find(path);
    if (it != mKindCache.end())
        return it->second;
    std::string problem;
    CellConfig config = ReadCellConfigFile(path, &problem);
    if (!problem.empty())
        mServices.DataFileDamaged("The cell file " + path + " " + problem + ".");
    config.nameNumber = GetKindIndex(config.name);
    config.pathNumber = GetKindIndex(config.path);
    return mKindCache.emplace(path, std::move(config)).first->second;
}

// Kept as the grid changes: a walk over the grid for every capped draw made
// a large capped level take minutes to fill.
int CellManager::CountCellsOfKind(const std::string& path) const
{
    // A path never read has no number and so no cells.
    const auto number = mKindNumbers.find(path);
    return number != mKindNumbers.end() ? KindCount(number->second) : 0;
}

// Numbers out of range, including -1, count 0.
int CellManager::KindCount(int pathNumber) const
{
    return pathNumber >= 0 && pathNumber < static_cast<int>(mKindCounts.size())
               ? mKindCounts[static_cast<std::size_t>(pathNumber)]
               : 0;
}

// -1 marks no kind and is ignored; the vector grows with zeros for a newly numbered kind.
void CellManager::CountKind(int pathNumber, int step)
{
    if (pathNumber < 0)
        return;
    if (pathNumber >= static_cast<int>(mKindCounts.size()))
        mKindCounts.resize(static_cast<std::size_t>(pathNumber) + 1, 0);
    mKindCounts[static_cast<std::size_t>(pathNumber)] += step;
}

// Rebuilt whenever the picker's entry count changes, which drops cached configs and path numbers;
// caps are found by the entry's path.
CellManager::EntryKind& CellManager::GetEntryKind(int entry)
{
    const std::vector<WeightedEntry>& entries = mPicker.Entries();
    if (mEntryKinds.size() != entries.size()) {
        mEntryKinds.assign(entries.size(), EntryKind());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto cap = mCaps.find(entries[i].name);
            if (cap != mCaps.end()) {
                mEntryKinds[i].capped = true;
                mEntryKinds[i].cap = cap->second;
            }
        }
    }
    return mEntryKinds[static_cast<std::size_t>(entry)];
}

// A capped kind fits while its count stays below the cap: with a cap of 3 and 3 cells counted, it
// does not fit.
bool CellManager::EntryFits(int entry)
{
    EntryKind& kind = GetEntryKind(entry);
    if (!kind.capped)
        return true;
    // A path gets its number when its kind is first read; no cell has it before.
    if (kind.pathNumber < 0) {
        const auto number = mKindNumbers.find(mPicker.Entries()[static_cast<std::size_t>(entry)].name);
        if (number == mKindNumbers.end())
            return 0 < kind.cap;
        kind.pathNumber = number->second;
    }
    return KindCount(kind.pathNumber) < kind.cap;
}

// Up to kMaxPickDraws weighted draws. A draw of -1 or of an entry without a path is returned as it
// is, and the caller treats it as no kind. After that, the first fitting entry with a weight above
// 0 is taken in file order; -1 means every kind is capped out.
int CellManager::PickEntry()
{
    const std::vector<WeightedEntry>& entries = mPicker.Entries();
    for (int draw = 0; draw < kMaxPickDraws; ++draw) {
        const int entry = mPicker.PickIndex();
        if (entry < 0 || entries[static_cast<std::size_t>(entry)].name.empty() || EntryFits(entry))
            return entry;
    }
    // The draws kept landing on capped kinds: the first kind in file order
    // that still fits, or none.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].weight > 0 && EntryFits(static_cast<int>(i)))
            return static_cast<int>(i);
    }
    return -1;
}

std::string CellManager::PickCellConfigPath(bool useQueue)
{
    // Queued bonus paths come first, oldest first, and pass no cap.
    if (useQueue && !mBonusQueue.empty()) {
        std::string path = mBonusQueue.front();
        mBonusQueue.erase(mBonusQueue.begin());
        return path;
    }
    const int entry = PickEntry();
    return entry >= 0 ? mPicker.Entries()[static_cast<std::size_t>(entry)].name : std::string();
}

// As PickCellConfigPath, with the kind read; a new grid asks this for every
// cell and every re-roll.
const CellConfig* CellManager::PickKind(bool useQueue)
{
    // The entry keeps a pointer to its cached config, so repeated picks skip the cache lookup.
    if (useQueue && !mBonusQueue.empty()) {
        const std::string path = PickCellConfigPath(true);
        return path.empty() ? nullptr : &GetCellConfig(path);
    }
    const int entry = PickEntry();
    if (entry < 0)
        return nullptr;
    EntryKind& kind = GetEntryKind(entry);
    if (kind.config == nullptr) {
        const std::string& path = mPicker.Entries()[static_cast<std::size_t>(entry)].name;
        if (path.empty())
            return nullptr;
        kind.config = &GetCellConfig(path);
    }
    return kind.config;
}

Cell* CellManager::GetCell(int col, int row) const
{
    // Null outside the grid, and before the grid is built or after Fail has emptied it.
    if (!IsInside(col, row) || mGrid.empty())
        return nullptr;
    return mGrid[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * mColumns];
}

// Keeps the counts in step: the old cell's path number goes down one and the new one's up one.
// Setting the same cell again nets zero.
void CellManager::SetCell(int col, int row, Cell* cell)
{
    if (!IsInside(col, row) || mGrid.empty())
        return;
    Cell*& place = mGrid[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * mColumns];
    if (place != nullptr)
        CountKind(place->Config().pathNumber, -1);
    if (cell != nullptr)
        CountKind(cell->Config().pathNumber, 1);
    place = cell;
}

void CellManager::SetCellKind(Cell* cell, const CellConfig& config)
{
    // Counted where the grid holds it: a cell leaving the grid, or not yet
    // on it, counts for nothing.
    const bool onGrid = GetCell(cell->GetCol(), cell->GetRow()) == cell;
    if (onGrid)
        CountKind(cell->Config().pathNumber, -1);
    cell->SetConfig(config);
    if (onGrid)
        CountKind(cell->Config().pathNumber, 1);
}

// False before MakeFirstGrid builds the hole map, and outside the grid.
bool CellManager::IsFreeCell(int col, int row) const
{
    if (!IsInside(col, row) || mHoleMap.empty())
        return false;
    return mHoleMap[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * mColumns] != 0;
}

Cell* CellManager::CellAt(float x, float y) const
{
    return FirstCell([&](const Cell* cell) { return cell->HitTest(x, y); });
}

// "any" matches every cell, "locked" and "birth_coin" match by flag, and any other text matches by
// kind name.
Cell* CellManager::FindCell(const std::string& kindName) const
{
    return FirstCell([&](const Cell* cell) {
        const CellConfig& config = cell->Config();
        return kindName == "any" || (kindName == "locked" && config.locked) ||
               (kindName == "birth_coin" && config.birthCoins > 0) || config.name == kindName;
    });
}

// Empty places count as at rest.
bool CellManager::AllCellsAtRest() const
{
    return std::all_of(mGrid.begin(), mGrid.end(), [](const Cell* c) { return c == nullptr || c->IsAtRest(); });
}

// Must run before a cell is deleted or leaves the grid, so no selection, stored pair or preview
// list still points at it.
void CellManager::ForgetCell(Cell* cell)
{
    if (mSelected == cell)
        mSelected = nullptr;
    for (CellPair* pair : {&mLastSwap, &mHintMove, &mOxygenHintMove, &mAiMove}) {
        if (pair->first == cell || pair->second == cell)
            pair->Clear();
    }
    for (std::vector<Cell*>* list : {&mShotPreview, &mAiShot})
        list->erase(std::remove(list->begin(), list->end(), cell), list->end());
}

void CellManager::DestroyCell(Cell* cell)
{
    ForgetCell(cell);
    delete cell;
}

// A cell is skipped when it no longer sits at its own place or when the board refuses it. Only an
// accepted cell is taken off the grid and deleted; with {A, B, A}, A is offered once.
void CellManager::RemoveCells(std::vector<Cell*> cells, bool counts)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Cell* cell = cells[i];
        if (std::find(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(i), cell) !=
            cells.begin() + static_cast<std::ptrdiff_t>(i))
            continue;  // listed twice: offered once
        const Point place = cell->GetGridPos();
        if (GetCell(place.x, place.y) != cell)
            continue;
        if (!mBoard.OnCellRemoved(cell, counts))
            continue;
        SetCell(place.x, place.y, nullptr);
        DestroyCell(cell);
    }
}

void CellManager::Leave(Cell* cell)
{
    // The place is read before FlyOff sets it to (-1, -1), and SetCell then lowers the kind's
    // count.
    const Point place = cell->GetGridPos();
    ForgetCell(cell);
    cell->FlyOff();
    mLeavingCells.push_back(cell);
    SetCell(place.x, place.y, nullptr);
}

bool CellManager::NoCoinsInPlay() const
{
    // Coins here are timed cells and cells still holding birth coins.
    return std::none_of(mGrid.begin(), mGrid.end(), [](const Cell* c) {
        return c != nullptr && (c->Config().timed || c->Config().birthCoins > 0);
    });
}

Cell* CellManager::CreateCell(int col, int row, const CellConfig& kind)
{
    Cell* cell = new Cell();
    cell->Init(&mServices, &mBoard, kind);
    // Size and origin come before the place, since each setter snaps the cell to where it is
    // drawn. The fall then starts one cell above the grid.
    cell->SetSize(mCellSize);
    cell->SetGridOrigin(mOriginX, mOriginY);
    cell->SetGridPos(col, row);
    cell->FallTo(col, row, 500, true, true);
    SetCell(col, row, cell);
    return cell;
}

void CellManager::FillGrid(bool initial)
{
    // Each column fills from the bottom up; its new cells get birth delays of 0, 0.1 and 0.2 s in
    // order of creation, so they drop in one after another.
    for (int col = 0; col < mColumns; ++col) {
        int created = 0;
        for (int row = mRows - 1; row >= 0; --row) {
            if (IsFreeCell(col, row) || GetCell(col, row) != nullptr)
                continue;
            const CellConfig* picked = PickKind(true);
            if (picked == nullptr)
                continue;
            Cell* cell = CreateCell(col, row, *picked);
            cell->SetBirthDelay(static_cast<float>(created) * 0.1f);
            ++created;
            if (initial || mAiEnabled)
                continue;
            // A grid running short of moves offers coins. The cheap tests go
            // first; none of them draws a random number.
            const CellConfig& kind = cell->Config();
            if (kind.oxygen == 0 && !kind.bonus && !kind.locked && KindCount(kind.pathNumber) > 4 && NoCoinsInPlay() &&
                CountKindsWithMoves() <= 2)
                cell->GiveBirthCoins();
        }
    }
}

// Draws without the bonus queue; when no kind fits, the cell keeps the kind it has.
void CellManager::RerollCell(Cell* cell)
{
    if (const CellConfig* kind = PickKind(false))
        SetCellKind(cell, *kind);
}

void CellManager::RerollCells(const std::vector<Cell*>& cells)
{
    // A new grid re-rolls tens of thousands of cells at a time, each a
    // wait for memory: the cells a few places on are asked for early.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Prefetches for writing eight cells ahead; the last eight cells are not prefetched.
        if (i + kAhead < cells.size())
            __builtin_prefetch(cells[i + kAhead], 1);
        RerollCell(cells[i]);
    }
}

void CellManager::RerollNewCells()
{
    // Only new cells still falling are re-rolled, and never bonuses.
    ForEachCell([this](Cell* cell) {
        if (!cell->IsAtRest() && cell->IsNew() && !cell->Config().bonus)
            RerollCell(cell);
    });
}

void CellManager::RerollAllCells()
{
    // Each pass re-rolls and fades in every cell except stones, bonuses and collect parts, and
    // stops at the first pass that leaves a move in mHintMove.
    for (int pass = 0; pass < kMaxShuffles; ++pass) {
        ForEachCell([this](Cell* cell) {
            const CellConfig& kind = cell->Config();
            if (kind.stone || kind.bonus || kind.collectPart)
                return;
            RerollCell(cell);
            cell->StartFadeIn();
        });
        if (FindAnyMove(mHintMove))
            return;
    }
    // No shuffle made a move: the cycle looks again and, finding none, asks
    // the board for its dialog once more instead of shuffling forever.
    mPhase = GridPhase::Settle;
}

void CellManager::TurnCellsIntoCoins(const std::string& kindName, int count)
{
    if (count < 1 || mGrid.empty())
        return;
    // A copy, because timed is a run-time flag and the cached kind must stay untouched.
    CellConfig coin = GetCellConfig(CoinKind);
    coin.timed = true;
    int made = 0;
    // Limited to 501 random tries, so fewer than count coins may be made. Only cells of the named
    // kind without birth coins that are not locked are turned.
    for (int attempt = 0; attempt < 501; ++attempt) {
        const int col = RandomBelow(mColumns);
        const int row = RandomBelow(mRows);
        Cell* cell = GetCell(col, row);
        if (cell == nullptr)
            continue;
        const CellConfig& kind = cell->Config();
        if (kind.name != kindName || kind.birthCoins != 0 || kind.locked)
            continue;
        SetCellKind(cell, coin);
        if (++made >= count)
            return;
    }
}

void CellManager::ResetHintTimer(bool force)
{
    // Unless forced, a timer already at 5 or more keeps running.
    if (force || mHintTimer < 5)
        mHintTimer = 0;
}

void CellManager::StartCellTimers()
{
    ForEachCell([](Cell* cell) { cell->StartFadeOut(); });
}

// Each entry passes its weight times restarts to AddWeight: a prob of 0.5 with 2 restarts gives
// 1.0.
void CellManager::ApplyDynamicDifficulty(int restarts)
{
    for (const auto& [path, weight] : mDynamicDifficulty)
        mPicker.AddWeight(path, weight * static_cast<float>(restarts));
}

Point CellManager::DesignPoint(int x, int y) const
{
    // A scale that is zero, negative or NaN is taken as 1. At scale 2, (800, 600) gives (400,
    // 300), truncated toward zero.
    float scale = mServices.GetUiScale();
    if (!(scale > 0))
        scale = 1;
    return Point(static_cast<int>(static_cast<float>(x) / scale), static_cast<int>(static_cast<float>(y) / scale));
}

}  // namespace Vorn
