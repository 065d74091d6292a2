#include "game/boards/PairCellManager.h"

#include <algorithm>
#include <cstdlib>

#include "util/MersenneRandom.h"
#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/SoundPlayer.h"
#include "game/services/WeightedPicker.h"
#include "game/services/XmlNode.h"
#include "game/boards/CPairBoard.h"

namespace Vorn {

namespace {

// Both dealing searches give up avoiding a neighbour of the same kind
// after this many tries.
constexpr int kMaxTries = 100;
// The longest side of a grid, as for the match grid: a level file asking
// for more gets this many columns or rows.
constexpr int kMaxGridSide = 256;

int ReadInt(const XmlNode& node, const char* name, int fallback)
{
    const XmlAttribute* attribute = node.FindAttribute(name);
    return attribute != nullptr ? std::atoi(attribute->value.c_str()) : fallback;
}

// Every element of the tree in document order.
template <typename Visit>
void VisitElements(const XmlNode& node, Visit&& visit)
{
    visit(node);
    for (unsigned int i = 0; i < node.GetChildCount(); ++i)
        VisitElements(*node.GetChild(static_cast<int>(i)), visit);
}

}  // namespace

PairCellManager::PairCellManager(GameApp& app, const std::string& levelPath)
    : mApp(app), mLevelPath(levelPath), mPicker(std::make_unique<WeightedPicker>())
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
    for (unsigned int i = 0; i < root->GetChildCount(); ++i) {
        const XmlNode& settings = *root->GetChild(static_cast<int>(i));
        if (settings.GetName() != "CellManagerSettings")
            continue;
        mWidth = ReadInt(settings, "x_cells_count", mWidth);
        mHeight = ReadInt(settings, "y_cells_count", mHeight);
        mCellSize = ReadInt(settings, "cell_size", mCellSize);
        mLeft = ReadInt(settings, "game_arey_x_start", mLeft);
        mTop = ReadInt(settings, "game_arey_y_start", mTop);
        for (unsigned int j = 0; j < settings.GetChildCount(); ++j) {
            const XmlNode& child = *settings.GetChild(static_cast<int>(j));
            if (child.GetName() == "MaxEquals") {
                for (unsigned int a = 0; a < child.GetAttributeCount(); ++a) {
                    const XmlAttribute& cap = *child.GetAttribute(static_cast<int>(a));
                    mCaps["data/cells/" + cap.name + ".xml"] = std::atoi(cap.value.c_str());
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
                    mFreeCells.emplace_back(ReadInt(cell, "x", 0), ReadInt(cell, "y", 0));
                } else {
                    const XmlAttribute* config = cell.FindAttribute("config");
                    const XmlAttribute* prob = cell.FindAttribute("prob");
                    mPicker->Add(config ? config->value : std::string(),
                                 prob ? static_cast<float>(std::atof(prob->value.c_str())) : 1.0f);
                }
            }
        }
    }
}

PairCardKind PairCellManager::LoadCellType(const std::string& kindPath) const
{
    PairCardKind kind;
    kind.path = kindPath;
    const std::unique_ptr<XmlNode> root = LoadXmlTree(kindPath);
    if (!root)
        return kind;
    VisitElements(*root, [&kind](const XmlNode& node) {
        if (node.GetName() == "Root_Element") {
            if (const XmlAttribute* name = node.FindAttribute("name"))
                kind.name = name->value;
            kind.scores = ReadInt(node, "scores", kind.scores);
        } else if (node.GetName() == "oxigen") {
            kind.oxygen = static_cast<float>(ReadInt(node, "value", static_cast<int>(kind.oxygen)));
        }
    });
    return kind;
}

const PairCardKind& PairCellManager::GetCardKind(const std::string& kindPath)
{
    auto it = mKinds.find(kindPath);
    if (it == mKinds.end())
        it = mKinds.emplace(kindPath, LoadCellType(kindPath)).first;
    return it->second;
}

// ------------------------------------------------------------ the grid

void PairCellManager::CreateGrid()
{
    const int width = std::clamp(mWidth, 0, kMaxGridSide);
    const int height = std::clamp(mHeight, 0, kMaxGridSide);
    if (width != mWidth || height != mHeight) {
        mApp.DebugOutput(FormatString("%s: a grid of %d x %d cells is cut to %d x %d", mLevelPath.c_str(), mWidth,
                                      mHeight, width, height));
        mWidth = width;
        mHeight = height;
    }
    mCards.clear();
    mCardCounts.clear();
    mCards.resize(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight));
    Generate();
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
    std::unique_ptr<PairCard>& place = mCards[static_cast<size_t>(column + row * mWidth)];
    if (place)
        --mCardCounts[place->GetKind().path];
    if (owned)
        ++mCardCounts[owned->GetKind().path];
    place = std::move(owned);
}

bool PairCellManager::IsFreeCell(int column, int row) const
{
    return std::find(mFreeCells.begin(), mFreeCells.end(), std::make_pair(column, row)) != mFreeCells.end();
}

int PairCellManager::CountCardsOfKind(const std::string& kindPath) const
{
    const auto it = mCardCounts.find(kindPath);
    return it != mCardCounts.end() ? it->second : 0;
}

bool PairCellManager::AreAllKindsUnique() const
{
    std::map<std::string, int> counts;
    for (const auto& card : mCards) {
        if (card && ++counts[card->GetKind().path] >= 2)
            return false;
    }
    return true;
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

// The dealing asks this up to a hundred times a card: no list is made.
bool PairCellManager::HasNeighbourOfKind(int column, int row, const std::string& kindPath) const
{
    for (int c = column - 1; c <= column + 1; ++c) {
        for (int r = row - 1; r <= row + 1; ++r) {
            const PairCard* card = c == column && r == row ? nullptr : GetCard(c, r);
            if (card != nullptr && card->GetKind().path == kindPath)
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

bool PairCellManager::PickCardKind(std::string& kindPath)
{
    // Drawing only among the kinds still under their cap: redrawing until
    // an uncapped kind comes up would never end once every kind is capped.
    auto atCap = [this](const std::string& path) {
        const auto cap = mCaps.find(path);
        return cap != mCaps.end() && CountCardsOfKind(path) >= cap->second;
    };
    const std::vector<WeightedEntry>& entries = mPicker->Entries();
    if (mCaps.empty() || std::none_of(entries.begin(), entries.end(),
                                      [&](const WeightedEntry& entry) { return atCap(entry.name); })) {
        kindPath = mPicker->Pick();
        return true;
    }
    WeightedPicker open;
    for (const WeightedEntry& entry : entries) {
        if (!atCap(entry.name))
            open.Add(entry.name, entry.weight);
    }
    if (open.Entries().empty())
        return false;
    kindPath = open.Pick();
    return true;
}

void PairCellManager::PutCard(int column, int row, const std::string& kindPath)
{
    auto* card = new PairCard(mApp, GetCardKind(kindPath));
    card->SetColRow(column, row);
    card->SetSize(mCellSize);
    card->SetOrigin(static_cast<float>(mLeft), static_cast<float>(mTop));
    SetCard(column, row, card);
}

// The partners are drawn at random from the list of places still empty,
// each draw and each removal taking constant time, so a deal is linear in
// the number of places; rescanning the grid for every card made a large
// grid take minutes.
void PairCellManager::Generate()
{
    mUndealt = 0;
    const size_t places = mCards.size();
    std::vector<char> blocked(places, 0);
    for (const auto& [column, row] : mFreeCells) {
        if (column >= 0 && row >= 0 && column < mWidth && row < mHeight)
            blocked[static_cast<size_t>(column + row * mWidth)] = 1;
    }
    // Empty places, and where each stands in that list (-1: not in it).
    std::vector<int> empty;
    std::vector<int> slot(places, -1);
    for (size_t i = 0; i < places; ++i) {
        if (!blocked[i] && !mCards[i]) {
            slot[i] = static_cast<int>(empty.size());
            empty.push_back(static_cast<int>(i));
        }
    }
    auto take = [&](int index) {
        const int at = slot[static_cast<size_t>(index)];
        if (at < 0)
            return;
        const int last = empty.back();
        empty[static_cast<size_t>(at)] = last;
        slot[static_cast<size_t>(last)] = at;
        empty.pop_back();
        slot[static_cast<size_t>(index)] = -1;
    };

    for (int c = 0; c < mWidth; ++c) {
        for (int r = mHeight - 1; r >= 0; --r) {
            const int index = c + r * mWidth;
            if (slot[static_cast<size_t>(index)] < 0)
                continue;
            std::string kind;
            if (!PickCardKind(kind)) {
                ++mUndealt;
                mApp.DebugOutput(FormatString("%s: every card kind is at its cap; cell (%d, %d) stays empty",
                                              mLevelPath.c_str(), c, r));
                continue;
            }
            for (int tries = 0; tries < kMaxTries && HasNeighbourOfKind(c, r, kind); ++tries)
                PickCardKind(kind);
            take(index);
            PutCard(c, r, kind);

            if (empty.empty())
                continue;
            int partner = empty[static_cast<size_t>(RandomBelow(static_cast<int>(empty.size())))];
            for (int tries = 0; tries < kMaxTries && HasNeighbourOfKind(partner % mWidth, partner / mWidth, kind);
                 ++tries)
                partner = empty[static_cast<size_t>(RandomBelow(static_cast<int>(empty.size())))];
            take(partner);
            PutCard(partner % mWidth, partner / mWidth, kind);
        }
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
