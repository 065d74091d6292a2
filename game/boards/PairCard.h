#pragma once
// One card of a pairs level: its kind's face under a back whose opacity
// animates the turning (255 face down, 0 face fully shown). A card lies in
// one cell of the pairs grid; positions are design pixels.
#include <string>

#include "graphics/Point.h"
#include "graphics/Rect.h"

namespace Vorn {

class GameApp;
class Graphics;
class Image;

// A kind of card, read from a cell file; every card keeps its own copy.
struct PairCardKind {
    std::string path;  // as the level lists it: the kind for dealing, caps and the end of the level
    std::string name;  // cards match when their names are equal
    int scores = 0;    // for each collected card
    float oxygen = 0;  // percent of the board's max oxygen, for each collected card
};

class PairCard {
public:
    // back: the picture drawn over the face while it turns, shared by the
    // cards of a grid (not owned); without one only the face is drawn.
    PairCard(GameApp& app, const PairCardKind& kind, Image* back);
    ~PairCard();
    PairCard(const PairCard&) = delete;
    PairCard& operator=(const PairCard&) = delete;

    void SetColRow(int column, int row);
    void SetOrigin(float x, float y);
    void SetSize(int size);
    Point GetColRow() const { return Point(mColumn, mRow); }
    FloatPoint GetPosition() const { return FloatPoint(mX, mY); }
    int GetSize() const { return mSize; }
    FloatPoint GetCenter() const;
    // Strictly inside the card on all four edges.
    bool HitTest(float px, float py) const;

    const PairCardKind& GetKind() const { return mKind; }
    float GetBackAlpha() const { return mBackAlpha; }
    void SetBackAlpha(float alpha) { mBackAlpha = alpha; }
    bool IsFaceShown() const { return mBackAlpha == 0; }
    // Face up while selected (0.43 s), face down while not (0.17 s).
    void UpdateFlip(bool selected);

    Image* GetFaceImage() const { return mFace; }
    Image* GetBackImage() const { return mBack; }
    // The face's current animation frame; the whole image for a single frame.
    Rect GetFaceSourceRect() const;
    void Draw(Graphics& g, FloatPoint offset);

private:
    void Place();
    int FaceFrame() const;

    GameApp& mApp;
    int mColumn = 0;
    int mRow = 0;
    float mOriginX = 0;
    float mOriginY = 0;
    int mSize = 60;
    float mX = 0;
    float mY = 0;
    float mBackAlpha = 255;
    PairCardKind mKind;
    Image* mFace = nullptr;  // of the resource group, not owned
    Image* mBack = nullptr;  // the grid's, not owned
};

}  // namespace Vorn
