#pragma once
// The help bubble: a wrapped help text on a picture, an OK button and a box
// with which the player keeps or switches off the tips. Anchored at a point
// or at a marked cell it takes the speech-bubble picture whose corner faces
// the point. For the guided first move it hides its OK button, marks the
// cell with a turning marker and waits for a click on that cell.
//
// On closing it unpauses the board, starts its linked help and, with the
// box unticked, switches the tips off for the profile.
#include <string>
#include <vector>

#include "game/screens/BackdropItem.h"
#include "game/screens/GameDialog.h"
#include "widgets/CheckboxListener.h"

namespace Vorn {

class Cell;
class Checkbox;

class CHelpDialog : public GameDialog, public CheckboxListener {
public:
    CHelpDialog(GameApp& app, Image* background, const std::u16string& text);
    ~CHelpDialog() override;

    void SetTextFont(Font* font) { mTextFont = font; }
    void SetTop(int top) { SetBounds(x, top, width, height); }
    void HideOkButton();
    void SetMarkedCell(Cell* cell);
    void SetLinkTo(const std::string& name) { mLink = name; }
    void SetImageName(const std::string& name) { mImageName = name; }
    void SetBackgroundObjects(const std::vector<BackdropItem>& objects) { mBackgroundObjects = objects; }
    // The bubble's corner at (x, y) in design pixels; (-1, -1) leaves it.
    void AnchorAtPoint(float px, float py);
    // The bubble's corner at the marked cell's corner facing the centre.
    void AnchorAtMarkedCell();

    void Tick() override;
    void Paint(Graphics& g) override;
    void PaintOverlay(Graphics& g) override;
    void PointerButtonDown(int px, int py, int button, int clicks) override;
    Rect GetContentRect() const override;
    void Released(int buttonId) override;

    const std::string& GetLink() const { return mLink; }
    const std::u16string& GetText() const { return mText; }
    const std::string& GetImageName() const { return mImageName; }
    bool IsAnchored() const { return mAnchored; }
    bool IsWaitingForAction() const { return mWaitingForAction; }
    Checkbox* GetCheckbox() const { return mCheckbox; }
    Cell* GetMarkedCell() const { return mMarkedCell; }
    float GetMarkerAlpha() const { return mMarkerAlpha; }
    float GetMarkerAngle() const { return mMarkerAngle; }
    float GetMarkerWobble() const { return mMarkerWobble; }
    int GetLineCount() const { return mLineCount; }
    int GetTextY() const { return mAnchored ? mTextYAnchored : mTextYFree; }
    // "LEFT_UP", "LEFT_DOWN", "RIGHT_UP" or "RIGHT_DOWN" for a point in
    // window pixels: the screen quarter it lies in.
    static std::string CornerOf(float windowX, float windowY);

protected:
    void DrawFace(Graphics& g) override;
    bool TakesFrameKeys() override { return !mWaitingForAction; }
    void LayOutChildren() override;
    bool PaintsChildInSnapshot(const Widget* child) const override;

private:
    // The speech-bubble picture for the corner of the point becomes the
    // background; null when there is none.
    Image* TakeCornerImage(float windowX, float windowY);
    void DrawObjectsAndText(Graphics& g);
    // Lines of the text, and its vertically centred first line.
    void MeasureText();

    std::string mLink;
    Checkbox* mCheckbox = nullptr;
    std::string mImageName;
    std::u16string mText;
    int mLineCount = 0;
    bool mAnchored = false;
    Cell* mMarkedCell = nullptr;
    float mAnchorX = -1;
    float mAnchorY = -1;
    std::vector<BackdropItem> mBackgroundObjects;
    // The first line's y of each layout, until the text is measured.
    int mTextYAnchored = 95;
    int mTextYFree = 55;
    int mLineStep = 20;
    bool mWaitingForAction = false;
    float mMarkerAngle = 0;
    float mMarkerAlpha = 0;
    float mMarkerWobble = 0;
    int mWobbleDirection = 1;
};

}  // namespace Vorn
