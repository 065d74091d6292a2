#pragma once
// One piece of a picture puzzle: its picture, where it lies now, where it
// belongs, and a mask of its opaque pixels so that a click takes the piece
// only where something of it is seen. A piece put down close enough to its
// place snaps there and stays. Design pixels (1024x768).
#include <cstdint>
#include <vector>

namespace Vorn {

class Graphics;
class MemoryImage;

class PuzzlePiece {
public:
    static constexpr int kDefaultSnapDistance = 6;

    // image: not owned (the image cache); null is a piece without pixels.
    PuzzlePiece(MemoryImage* image, float x, float y, float rightX, float rightY);

    // Whether (px, py) lies on an opaque pixel of the piece; the right and
    // bottom edges of its rectangle lie outside it.
    bool HitTest(float px, float py) const;
    void MoveBy(float dx, float dy);
    // Snaps into place when nearer to it than the snap distance.
    void TrySnap();
    bool IsPlaced() const { return mPlaced; }
    void SetSnapDistance(int distance) { mSnapDistance = distance; }
    int GetSnapDistance() const { return mSnapDistance; }
    // False when no pixel of the picture can be seen (or there is none).
    bool HasPixels() const;
    void Draw(Graphics& g);

    float GetX() const { return mX; }
    float GetY() const { return mY; }
    float GetRightX() const { return mRightX; }
    float GetRightY() const { return mRightY; }
    MemoryImage* GetImage() const { return mImage; }

private:
    void BuildMask();

    float mRightX;
    float mRightY;
    MemoryImage* mImage;
    float mX;
    float mY;
    bool mPlaced = false;
    int mWidth = 0;
    int mHeight = 0;
    std::vector<std::uint8_t> mMask;
    int mSnapDistance = kDefaultSnapDistance;
};

}  // namespace Vorn
