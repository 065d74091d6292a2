#pragma once
// The pieces of a picture puzzle, read from the level file's "PuzzleConfig",
// and the rules of the hand: a click picks up the topmost piece seen under
// the pointer, the piece follows the pointer, and the next click puts it
// down (where it snaps when it is near its place). Design pixels.
#include <memory>
#include <string>
#include <vector>

#include "game/boards/PuzzlePiece.h"

namespace Vorn {

class GameApp;
class Graphics;

class PuzzleSet {
public:
    PuzzleSet(GameApp& app, const std::string& levelPath);
    ~PuzzleSet();
    PuzzleSet(const PuzzleSet&) = delete;
    PuzzleSet& operator=(const PuzzleSet&) = delete;

    // Every click of play: puts down the piece in hand, or picks one up.
    void OnPointerDown(int x, int y);
    // The piece in hand follows the pointer.
    void DragTo(int x, int y);
    void StartDrag(PuzzlePiece* piece, int x, int y);
    // Puts down the piece in hand, if any; it then lies above the others.
    void Drop();
    void Draw(Graphics& g);
    // No piece in hand and every piece placed (true for no pieces).
    bool IsComplete() const;

    const std::vector<std::unique_ptr<PuzzlePiece>>& GetPieces() const { return mPieces; }
    PuzzlePiece* GetPieceInHand() const { return mPieceInHand; }
    int GetDeviation() const { return mDeviation; }
    // What the level file got wrong, one line each (also reported).
    const std::vector<std::string>& GetProblems() const { return mProblems; }
    // Why the level cannot be played: the first number out of its range (a
    // deviation above the reach, a position beyond it). Empty when there is
    // none.
    const std::string& GetRefusal() const { return mRefusal; }

private:
    void Load();
    void Report(const std::string& problem);

    GameApp& mApp;
    std::vector<std::unique_ptr<PuzzlePiece>> mPieces;
    std::string mLevelPath;
    PuzzlePiece* mPieceInHand = nullptr;
    int mLastPointerX = 0;
    int mLastPointerY = 0;
    int mDeviation = PuzzlePiece::kDefaultSnapDistance;
    std::vector<std::string> mProblems;
    std::string mRefusal;
};

}  // namespace Vorn
