#pragma once
// The grid of a pairs level: cards dealt from the level file in pairs, none
// next to a card of its own kind where another kind can be had; the player
// turns two at a time and two of one kind are collected. Coordinates are
// design pixels; a cell (column, row) is at index column + row x width.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/boards/PairCard.h"
#include "widgets/Widget.h"

namespace Vorn {

class DDImage;
class GameApp;
class Graphics;
class Image;
class WeightedPicker;

class PairCellManager {
public:
    // Reads the grid settings and deals the cards.
    PairCellManager(GameApp& app, const std::string& levelPath);
    ~PairCellManager();
    PairCellManager(const PairCellManager&) = delete;
    PairCellManager& operator=(const PairCellManager&) = delete;

    // Once per update of play: the cards turn, a matched pair whose second
    // card is face up is collected.
    void Update();
    // A click in design pixels; only a single left click counts.
    void OnClick(int x, int y, ClickCode code);
    void Draw(Graphics& g);
    // No kind has two or more cards left.
    bool AreAllKindsUnique() const;

    // Null outside the grid; SetCard there is ignored.
    PairCard* GetCard(int column, int row) const;
    void SetCard(int column, int row, PairCard* card);
    bool IsFreeCell(int column, int row) const;
    int CountCardsOfKind(const std::string& kindPath) const;
    PairCard* CardAt(float x, float y) const;
    bool IsSelected(const PairCard* card) const;
    void ToggleSelect(PairCard* card);
    void ClearSelection();
    void CheckSelection(bool requireOpen);
    void CollectSelection();
    void UpdateCards();
    const PairCardKind& GetCardKind(const std::string& kindPath);
    // A kind's number out of its range keeps its default. problem (when
    // given and still empty) says why, and that a damaged file is damaged.
    PairCardKind LoadCellType(const std::string& kindPath, std::string* problem = nullptr) const;
    // A kind among those still under their cap, by weight. False when every
    // kind the level lists has reached its cap (a level without kinds gives
    // the empty path and true).
    bool PickCardKind(std::string& kindPath);
    std::vector<PairCard*> CollectNeighbours(int column, int row) const;
    int CountEmptyCells() const;

    // The back every card of the grid draws.
    Image* GetCardBack() const;
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetCellSize() const { return mCellSize; }
    int GetLeft() const { return mLeft; }
    int GetTop() const { return mTop; }
    const std::vector<PairCard*>& GetSelection() const { return mSelection; }
    const std::map<std::string, int>& GetCaps() const { return mCaps; }
    // Cells left empty at the deal because every kind was at its cap.
    int GetUndealtCount() const { return mUndealt; }
    // How often the draw among the kinds under their cap was made anew:
    // once, and again each time a kind reaches its cap or falls below it.
    int GetKindDrawBuilds() const { return mKindDrawBuilds; }
    // Why the level cannot be played: the first number of its grid settings
    // or of a dealt kind's file that is out of its range (the setting keeps
    // its default). Empty when there is none.
    const std::string& GetRefusal() const { return mRefusal; }

private:
    void LoadSettings();
    void CreateGrid();
    void Generate();
    // A new card of the kind on (column, row).
    void PutCard(int column, int row, const std::string& kindPath);
    // The number of a kind path, given on first sight.
    int KindNumber(const std::string& kindPath);
    // As PickCardKind, answering the kind's number.
    bool PickKindNumber(int& kind);
    bool HasNeighbourOfKind(int column, int row, int kind) const;
    void BuildKindDraw();

    GameApp& mApp;
    std::string mLevelPath;
    // One copy of the back for all the cards, made before them: a copy
    // each took most of a second per thousand cards, and memory.
    std::unique_ptr<DDImage> mCardBack;
    std::vector<std::unique_ptr<PairCard>> mCards;
    std::unique_ptr<WeightedPicker> mPicker;
    std::vector<std::pair<int, int>> mFreeCells;
    std::map<std::string, PairCardKind> mKinds;
    int mWidth = 10;
    int mHeight = 10;
    int mTop = 100;
    int mLeft = 100;
    int mCellSize = 60;
    int mGroupSize = 2;
    std::vector<PairCard*> mSelection;
    std::map<std::string, int> mCaps;
    // Every kind path met, by its number: its cards on the grid (kept by
    // SetCard) and its cap. The deal compares kinds by number.
    struct KindTally {
        std::string path;
        int cards = 0;
        bool capped = false;
        int cap = 0;
    };
    std::vector<KindTally> mTallies;
    std::map<std::string, int> mKindNumbers;
    // The kind number of each cell's card, -1 for none.
    std::vector<int> mCellKinds;
    int mUndealt = 0;
    std::string mRefusal;

    // The picker's entries whose kind is under its cap, in their order, and
    // their kind numbers; made anew only when a kind crosses its cap.
    std::unique_ptr<WeightedPicker> mKindDraw;
    std::vector<int> mKindDrawNumbers;
    bool mKindDrawValid = false;
    int mKindDrawBuilds = 0;
};

}  // namespace Vorn
