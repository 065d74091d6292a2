#include "game/boards/PairCellManager.h"

#include <algorithm>
#include <tuple>

#include "util/MersenneRandom.h"
#include "util/StringUtils.h"
#include "display/DDImage.h"
#include "game/app/GameApp.h"
#include "game/services/SoundPlayer.h"
#include "game/services/WeightedPicker.h"
#include "game/services/XmlNode.h"
#include "game/rules/CellConfig.h"
#include "game/rules/LevelNumbers.h"
#include "game/boards/CPairBoard.h"
#include "game/boards/LevelAttributes.h"

namespace Vorn {

namespace {

// Both dealing searches give up avoiding a neighbour of the same kind
// after this many tries.
constexpr int kMaxTries = 100;
// The longest side of a grid, as for the match grid: a level file asking
// for more gets this many columns or rows.
constexpr int kMaxGridSide = 256;

// No kind can have more cards than the largest grid has cells.
constexpr int kMaxCap = kMaxGridSide * kMaxGridSide;
// A kind's weight among the others.
constexpr double kMaxWeight = 10000;

// A set of places 0..size - 1 that finds its k-th member (a Fenwick tree).
class EmptyCells {
public:
    explicit EmptyCells(int size) : mTree(static_cast<size_t>(size) + 1, 0), mIn(static_cast<size_t>(size), 0)
    {
        while (mTop * 2 <= size)
            mTop *= 2;
    }
    bool Has(int place) const { return mIn[static_cast<size_t>(place)] != 0; }
    int Count() const { return mCount; }
    void Set(int place, bool in)
    {
        if (Has(place) == in)
            return;
        mIn[static_cast<size_t>(place)] = in ? 1 : 0;
        const int step = in ? 1 : -1;
        mCount += step;
        for (size_t i = static_cast<size_t>(place) + 1; i < mTree.size(); i += i & (~i + 1))
            mTree[i] += step;
    }
    // The member with k members before it; 0 <= k < Count(). A deal asks
    // this up to a hundred times a card: plain pointers, no bounds calls.
    int Select(int k) const
    {
        const int* tree = mTree.data();
        const size_t size = mTree.size();
        size_t at = 0;
        for (size_t bit = static_cast<size_t>(mTop); bit != 0; bit /= 2) {
            if (at + bit < size && tree[at + bit] <= k) {
                at += bit;
                k -= tree[at];
            }
        }
        return static_cast<int>(at);
    }

private:
    std::vector<int> mTree;
    std::vector<char> mIn;
    int mTop = 1;
    int mCount = 0;
};

}  // namespace

PairCellManager::PairCellManager(GameApp& app, const std::string& levelPath)
    : mApp(app),
      mLevelPath(levelPath),
      mPicker(std::make_unique<WeightedPicker>()),
      mKindDraw(std::make_unique<WeightedPicker>())
{
    LoadSettings();
    CreateGrid();
}

PairCellManager::~PairCellManager() = default;

// ------------------------------------------------------------ settings

void PairCellManager::LoadSettings()
{
    const std::unique_ptr<XmlNode> root = LoadXmlTree(mLevelPath);
    if (!root || root->GetName() != "Root_Element")
        return;
    // A number out of its range refuses the level (the first one is the
    // reason); the setting keeps its default.
    std::string& problem = mRefusal;
    const int maxCount = static_cast<int>(kLevelMaxCount);
    const int reach = static_cast<int>(kLevelReach);
    for (unsigned int i = 0; i < root->GetChildCount(); ++i) {
        const XmlNode& settings = *root->GetChild(static_cast<int>(i));
        if (settings.GetName() != "CellManagerSettings")
            continue;
        ReadWholeIn(settings, "x_cells_count", 1, maxCount, mWidth, problem);
        ReadWholeIn(settings, "y_cells_count", 1, maxCount, mHeight, problem);
        ReadWholeIn(settings, "cell_size", 1, reach, mCellSize, problem);
        ReadWholeIn(settings, "game_arey_x_start", -reach, reach, mLeft, problem);
        ReadWholeIn(settings, "game_arey_y_start", -reach, reach, mTop, problem);
        for (unsigned int j = 0; j < settings.GetChildCount(); ++j) {
            const XmlNode& child = *settings.GetChild(static_cast<int>(j));
            if (child.GetName() == "MaxEquals") {
                for (unsigned int a = 0; a < child.GetAttributeCount(); ++a) {
                    const XmlAttribute& cap = *child.GetAttribute(static_cast<int>(a));
                    const std::string name = "MaxEquals " + cap.name;
                    int count = 0;
                    if (LevelWholeIn(name.c_str(), cap.value, 0, kMaxCap, count, problem))
                        mCaps["data/cells/" + cap.name + ".xml"] = count;
                }
                continue;
            }
            const bool freeCells = child.GetName() == "FreeCells";
            if (!freeCells && child.GetName() != "CellsConfigs")
                continue;
            for (unsigned int k = 0; k < child.GetChildCount(); ++k) {
                const XmlNode& cell = *child.GetChild(static_cast<int>(k));
                if (cell.GetName() != "Cell")
                    continue;
                if (freeCells) {
                    int column = 0;
                    int row = 0;
                    ReadWholeIn(cell, "x", -maxCount, maxCount, column, problem);
                    ReadWholeIn(cell, "y", -maxCount, maxCount, row, problem);
                    mFreeCells.emplace_back(column, row);
                } else {
                    const char* config = AttributeValue(cell, "config");
                    double weight = 1.0;
                    ReadNumberIn(cell, "prob", 0, kMaxWeight, weight, problem);
                    mPicker->Add(config ? config : std::string(), static_cast<float>(weight));
                }
            }
        }
    }
}

PairCardKind PairCellManager::LoadCellType(const std::string& kindPath, std::string* problem) const
{
    // Read as the match grid reads its kinds, with the same ranges. A kind
    // file that is missing or names no kind still deals cards (of no name).
    std::string why;
    const CellConfig config = ReadCellConfigFile(kindPath, &why);
    PairCardKind kind;
    kind.path = kindPath;
    kind.name = config.name;
    kind.scores = config.scores;
    kind.oxygen = config.oxygen;
    if (problem != nullptr && problem->empty() && why.starts_with(kCellFileDamaged))
        *problem = "the cell file " + kindPath + " " + why;
    return kind;
}

const PairCardKind& PairCellManager::GetCardKind(const std::string& kindPath)
{
    auto it = mKinds.find(kindPath);
    if (it == mKinds.end())
        it = mKinds.emplace(kindPath, LoadCellType(kindPath, &mRefusal)).first;
    return it->second;
}

// ------------------------------------------------------------ the grid

void PairCellManager::CreateGrid()
{
    const int width = std::clamp(mWidth, 0, kMaxGridSide);
    const int height = std::clamp(mHeight, 0, kMaxGridSide);
    if (width != mWidth || height != mHeight) {
        mApp.DebugOutput(FormatString("%s: a grid of %d x %d cells is cut to %d x %d\n", mLevelPath.c_str(), mWidth,
                                      mHeight, width, height));
        mWidth = width;
        mHeight = height;
    }
    mCards.clear();
    for (KindTally& tally : mTallies)
        tally.cards = 0;
    mCards.resize(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight));
    mCellKinds.assign(mCards.size(), -1);
    // A level refused for its settings is never played: nothing is dealt.
    if (!mRefusal.empty())
        return;
    mCardBack.reset(mApp.CopyImage(mApp.GetResourceImage("IMAGE_CELL_BACK", false)));
    Generate();
}

Image* PairCellManager::GetCardBack() const
{
    return mCardBack.get();
}

PairCard* PairCellManager::GetCard(int column, int row) const
{
    if (column < 0 || row < 0 || column >= mWidth || row >= mHeight)
        return nullptr;
    return mCards[static_cast<size_t>(column + row * mWidth)].get();
}

void PairCellManager::SetCard(int column, int row, PairCard* card)
{
    std::unique_ptr<PairCard> owned(card);
    if (column < 0 || row < 0 || column >= mWidth || row >= mHeight)
        return;
    const size_t index = static_cast<size_t>(column + row * mWidth);
    // A kind that reaches its cap or falls below it changes the draw.
    auto count = [this](int kind, int step) {
        KindTally& tally = mTallies[static_cast<size_t>(kind)];
        if (tally.capped && (tally.cards >= tally.cap) != (tally.cards + step >= tally.cap))
            mKindDrawValid = false;
        tally.cards += step;
    };
    if (mCellKinds[index] >= 0)
        count(mCellKinds[index], -1);
    mCellKinds[index] = owned ? KindNumber(owned->GetKind().path) : -1;
    if (mCellKinds[index] >= 0)
        count(mCellKinds[index], 1);
    mCards[index] = std::move(owned);
}

int PairCellManager::KindNumber(const std::string& kindPath)
{
    const auto [it, fresh] = mKindNumbers.emplace(kindPath, static_cast<int>(mTallies.size()));
    if (fresh) {
        KindTally tally;
        tally.path = kindPath;
        const auto cap = mCaps.find(kindPath);
        if (cap != mCaps.end()) {
            tally.capped = true;
            tally.cap = cap->second;
        }
        mTallies.push_back(std::move(tally));
    }
    return it->second;
}

bool PairCellManager::IsFreeCell(int column, int row) const
{
    return std::find(mFreeCells.begin(), mFreeCells.end(), std::make_pair(column, row)) != mFreeCells.end();
}

int PairCellManager::CountCardsOfKind(const std::string& kindPath) const
{
    const auto it = mKindNumbers.find(kindPath);
    return it != mKindNumbers.end() ? mTallies[static_cast<size_t>(it->second)].cards : 0;
}

bool PairCellManager::AreAllKindsUnique() const
{
    return std::none_of(mTallies.begin(), mTallies.end(), [](const KindTally& tally) { return tally.cards >= 2; });
}

std::vector<PairCard*> PairCellManager::CollectNeighbours(int column, int row) const
{
    std::vector<PairCard*> cards;
    for (int c = column - 1; c <= column + 1; ++c) {
        for (int r = row - 1; r <= row + 1; ++r) {
            if (c == column && r == row)
                continue;
            if (PairCard* card = GetCard(c, r))
                cards.push_back(card);
        }
    }
    return cards;
}

// The dealing asks this up to a hundred times a card: no list is made, and
// kinds are compared by number.
bool PairCellManager::HasNeighbourOfKind(int column, int row, int kind) const
{
    for (int c = std::max(column - 1, 0); c <= std::min(column + 1, mWidth - 1); ++c) {
        for (int r = std::max(row - 1, 0); r <= std::min(row + 1, mHeight - 1); ++r) {
            if ((c != column || r != row) && mCellKinds[static_cast<size_t>(c + r * mWidth)] == kind)
                return true;
        }
    }
    return false;
}

int PairCellManager::CountEmptyCells() const
{
    int count = 0;
    for (int c = 0; c < mWidth; ++c) {
        for (int r = 0; r < mHeight; ++r)
            count += !IsFreeCell(c, r) && GetCard(c, r) == nullptr ? 1 : 0;
    }
    return count;
}

// ------------------------------------------------------------ dealing

// The picker's draw among the entries under their cap. Redrawing until an
// uncapped kind came up would never end once every kind is capped, and
// building the draw for every pick made a card's work grow with its tries
// times the kinds.
bool PairCellManager::PickCardKind(std::string& kindPath)
{
    int kind = -1;
    if (!PickKindNumber(kind))
        return false;
    kindPath = mTallies[static_cast<size_t>(kind)].path;
    return true;
}

bool PairCellManager::PickKindNumber(int& kind)
{
    if (mPicker->Entries().empty()) {
        kind = KindNumber(std::string());
        return true;
    }
    if (!mKindDrawValid)
        BuildKindDraw();
    if (mKindDraw->Entries().empty())
        return false;
    kind = mKindDrawNumbers[static_cast<size_t>(mKindDraw->PickIndex())];
    return true;
}

void PairCellManager::BuildKindDraw()
{
    ++mKindDrawBuilds;
    mKindDraw->Clear();
    mKindDrawNumbers.clear();
    for (const WeightedEntry& entry : mPicker->Entries()) {
        const int kind = KindNumber(entry.name);
        const KindTally& tally = mTallies[static_cast<size_t>(kind)];
        if (!tally.capped || tally.cards < tally.cap) {
            mKindDraw->Add(entry.name, entry.weight);
            mKindDrawNumbers.push_back(kind);
        }
    }
    mKindDrawValid = true;
}

void PairCellManager::PutCard(int column, int row, const std::string& kindPath)
{
    auto* card = new PairCard(mApp, GetCardKind(kindPath), mCardBack.get());
    card->SetColRow(column, row);
    card->SetSize(mCellSize);
    card->SetOrigin(static_cast<float>(mLeft), static_cast<float>(mTop));
    SetCard(column, row, card);
}

// The deal walks the cells in the scan order of the partner search below,
// which repeated scans of the whole grid would give: columns from 0, in each
// the rows from the bottom up. Those scans draw RandomBelow(10) for each
// empty cell and take the cell of the first 9, starting over from the first
// cell when none came; the place they take is found here by counting the
// draws up to the 9 and walking the tree of empty cells, so a search costs
// its draws and not a walk over the grid (a 256 x 256 deal took seconds).
void PairCellManager::Generate()
{
    mUndealt = 0;
    const int places = mWidth * mHeight;
    std::vector<char> blocked(static_cast<size_t>(places), 0);
    for (const auto& [column, row] : mFreeCells) {
        if (column >= 0 && row >= 0 && column < mWidth && row < mHeight)
            blocked[static_cast<size_t>(column + row * mWidth)] = 1;
    }
    // The cell at a place in the scan order, and the place of a cell.
    auto cellAt = [this](int place) { return std::make_pair(place / mHeight, mHeight - 1 - place % mHeight); };
    auto placeOf = [this](int column, int row) { return column * mHeight + (mHeight - 1 - row); };
    EmptyCells empty(places);
    for (int place = 0; place < places; ++place) {
        const auto [column, row] = cellAt(place);
        if (!blocked[static_cast<size_t>(column + row * mWidth)] && GetCard(column, row) == nullptr)
            empty.Set(place, true);
    }
    auto find = [&] {
        int draws = 1;
        while (RandomBelow(10) != 9)
            ++draws;
        return cellAt(empty.Select((draws - 1) % empty.Count()));
    };
    auto put = [&](int column, int row, int kind) {
        empty.Set(placeOf(column, row), false);
        PutCard(column, row, mTallies[static_cast<size_t>(kind)].path);
    };

    for (int place = 0; place < places; ++place) {
        const auto [c, r] = cellAt(place);
        if (!empty.Has(place))
            continue;
        int kind = -1;
        if (!PickKindNumber(kind)) {
            ++mUndealt;
            mApp.DebugOutput(FormatString("%s: every card kind is at its cap; cell (%d, %d) stays empty\n",
                                          mLevelPath.c_str(), c, r));
            continue;
        }
        for (int tries = 0; tries < kMaxTries && HasNeighbourOfKind(c, r, kind); ++tries)
            PickKindNumber(kind);
        put(c, r, kind);

        if (empty.Count() < 1)
            continue;
        auto [pc, pr] = find();
        for (int tries = 0; tries < kMaxTries && HasNeighbourOfKind(pc, pr, kind); ++tries)
            std::tie(pc, pr) = find();
        put(pc, pr, kind);
    }
}

// ------------------------------------------------------------ turning and matching

PairCard* PairCellManager::CardAt(float x, float y) const
{
    for (int c = 0; c < mWidth; ++c) {
        for (int r = 0; r < mHeight; ++r) {
            PairCard* card = GetCard(c, r);
            if (card != nullptr && card->HitTest(x, y))
                return card;
        }
    }
    return nullptr;
}

bool PairCellManager::IsSelected(const PairCard* card) const
{
    return std::find(mSelection.begin(), mSelection.end(), card) != mSelection.end();
}

void PairCellManager::ToggleSelect(PairCard* card)
{
    SoundPlayer::Instance()->Play("SOUND_SELECTION", 0);
    const auto it = std::find(mSelection.begin(), mSelection.end(), card);
    if (it != mSelection.end())
        mSelection.erase(it);
    else
        mSelection.push_back(card);
}

void PairCellManager::ClearSelection()
{
    mSelection.clear();
}

void PairCellManager::UpdateCards()
{
    for (const auto& card : mCards) {
        if (card)
            card->UpdateFlip(IsSelected(card.get()));
    }
}

void PairCellManager::Update()
{
    UpdateCards();
    CheckSelection(true);
}

void PairCellManager::CheckSelection(bool requireOpen)
{
    if (static_cast<int>(mSelection.size()) != mGroupSize)
        return;
    if (requireOpen) {
        for (size_t i = 1; i < mSelection.size(); ++i) {
            if (!mSelection[i]->IsFaceShown())
                return;
        }
    }
    for (size_t i = 1; i < mSelection.size(); ++i) {
        if (mSelection[i]->GetKind().name != mSelection[i - 1]->GetKind().name)
            return;
    }
    CollectSelection();
}

void PairCellManager::CollectSelection()
{
    auto* board = dynamic_cast<CPairBoard*>(mApp.GetBoard());
    const std::vector<PairCard*> selection = std::move(mSelection);
    mSelection.clear();
    for (PairCard* card : selection) {
        if (board != nullptr)
            board->OnPairCollected(*card);
        const Point cell = card->GetColRow();
        SetCard(cell.x, cell.y, nullptr);
    }
}

void PairCellManager::OnClick(int x, int y, ClickCode code)
{
    if (code != 1)
        return;
    PairCard* card = CardAt(static_cast<float>(x), static_cast<float>(y));
    if (card == nullptr)
        return;
    if (static_cast<int>(mSelection.size()) < mGroupSize) {
        ToggleSelect(card);
        return;
    }
    const std::vector<PairCard*> before = mSelection;
    CheckSelection(false);
    const bool collected = mSelection.empty() && std::find(before.begin(), before.end(), card) != before.end();
    ClearSelection();
    if (!collected)
        ToggleSelect(card);
}

// ------------------------------------------------------------ drawing

void PairCellManager::Draw(Graphics& g)
{
    FloatPoint offset;
    if (CBaseBoard* board = mApp.GetBoard())
        offset = board->GetSlideOffset(FloatPoint(static_cast<float>(mLeft), static_cast<float>(mTop)));
    for (int c = 0; c < mWidth; ++c) {
        for (int r = 0; r < mHeight; ++r) {
            if (PairCard* card = GetCard(c, r))
                card->Draw(g, offset);
        }
    }
}

}  // namespace Vorn
