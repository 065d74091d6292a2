#pragma once
// The drawing context: destination image, translation, scale about an origin,
// clip rectangle, colour, font, draw mode and flags, with a stack of saved
// states. Every call translates and clips its geometry and hands it to one
// primitive of the destination image, so the same calls draw into software
// images and display surfaces alike.
#include <memory>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/Image.h"
#include "graphics/Matrix3x3.h"
#include "graphics/Rect.h"
#include "graphics/TriVertex.h"

namespace Vorn {

class Font;
class LazyTransform2D;

// The part of the context that is saved and restored whole.
class GraphicsState {
public:
    Image* destination = nullptr;  // never null in a Graphics: the empty image stands in
    float translateX = 0;          // added to every position
    float translateY = 0;
    float scaleX = 1;  // applied by DrawImagePart (and so DrawImage) only
    float scaleY = 1;
    float scaleOriginX = 0;  // fixed point of the scale
    float scaleOriginY = 0;
    Rect clip;                       // destination pixels, translation already applied
    Color color{0, 0, 0, 255};       // fills, lines, text; image tint when tintImages is set
    Font* font = nullptr;            // not owned
    DrawMode drawMode = DrawMode::Normal;
    bool tintImages = false;         // image draws pass the colour instead of Color::White
    bool fastStretch = false;        // nearest-sample stretches
    bool taggedText = true;          // colour tags are interpreted in text
    bool bilinear = false;           // passed to matrix and triangle blits
    bool destinationIs3D = false;    // the destination is the 3D screen, asked at construction

    void CopyFrom(const GraphicsState& other) { *this = other; }
};

class Graphics : public GraphicsState {
public:
    // Whether an image is the 3D screen. The display back end installs its
    // test; until then no image is. Null restores the default.
    using On3DScreenTest = bool (*)(Image* image);
    static void SetOn3DScreenTest(On3DScreenTest test);
    static bool IsOn3DScreen(Image* image);

    // Null draws into the empty image, which is how text is measured.
    explicit Graphics(Image* destination = nullptr);
    // The other's state; the saved states are not copied.
    Graphics(const Graphics& other);
    Graphics& operator=(const Graphics&) = delete;
    virtual ~Graphics();

    void PushState();
    // Restores the last pushed state; nothing when none was pushed.
    void PopState();
    std::size_t SavedStateCount() const { return mSavedStates.size(); }
    std::unique_ptr<Graphics> Clone() const;

    Font* GetFont() const { return font; }
    void SetFont(Font* f) { font = f; }
    const Color& GetColor() const { return color; }
    void SetColor(const Color& c) { color = c; }
    DrawMode GetDrawMode() const { return drawMode; }
    void SetDrawMode(DrawMode mode) { drawMode = mode; }
    bool GetTintImages() const { return tintImages; }
    void SetTintImages(bool on) { tintImages = on; }
    void SetFastStretch(bool on) { fastStretch = on; }
    void SetBilinear(bool on) { bilinear = on; }
    const Rect& GetClipRect() const { return clip; }

    void Translate(int dx, int dy);
    // Translated, then cut to the destination.
    void SetClipRect(int x, int y, int w, int h);
    void SetClipRect(const Rect& r) { SetClipRect(r.x, r.y, r.width, r.height); }
    // Translated, then cut to the current clip.
    void NarrowClipRect(int x, int y, int w, int h);
    void NarrowClipRect(const Rect& r) { NarrowClipRect(r.x, r.y, r.width, r.height); }

    // Integer positions after translation: trunc(translation + x).
    int TranslatedX(int x) const;
    int TranslatedY(int y) const;

    // --- Shapes
    void FillRect(int x, int y, int w, int h);
    void FillRect(const Rect& r) { FillRect(r.x, r.y, r.width, r.height); }
    // Border of a (w + 1) x (h + 1) area.
    void OutlineRect(int x, int y, int w, int h);
    void OutlineRect(const Rect& r) { OutlineRect(r.x, r.y, r.width, r.height); }
    void DrawLine(int x1, int y1, int x2, int y2);
    // Cuts the line to the clip (inclusive pixel ranges); false when nothing is left.
    bool ClipLine(double& x1, double& y1, double& x2, double& y2) const;

    // --- Images
    void DrawImage(Image* image, int x, int y);
    void DrawImagePart(Image* image, int x, int y, const Rect& srcRect);
    void DrawImageMirrored(Image* image, int x, int y, const Rect& srcRect);
    void DrawImageStretched(Image* image, int x, int y, int w, int h);
    void DrawImageStretchedPart(Image* image, const Rect& destRect, const Rect& srcRect);
    void DrawImageStretchedMirrored(Image* image, const Rect& destRect, const Rect& srcRect, bool mirror);
    void DrawImageFloat(Image* image, float x, float y, const Rect& srcRect);
    // srcRect null: the whole image.
    void DrawImageRotatedFloat(Image* image, float x, float y, double angle, float centerX, float centerY,
                               const Rect* srcRect = nullptr);
    void DrawImageRotated(Image* image, int x, int y, double angle, int centerX, int centerY,
                          const Rect* srcRect = nullptr);
    void DrawImageMatrix(Image* image, const Matrix3x3& matrix, const Rect& srcRect, float x, float y);
    void DrawImageTransformed(Image* image, LazyTransform2D& transform, float x, float y);
    void DrawImageTransformedFloat(Image* image, LazyTransform2D& transform, float x, float y);
    void DrawImagePartTransformed(Image* image, LazyTransform2D& transform, const Rect& srcRect, float x, float y);
    void DrawImagePartTransformedFloat(Image* image, LazyTransform2D& transform, const Rect& srcRect, float x,
                                       float y);
    void DrawImageWithTransform(const Rect& srcRect, LazyTransform2D& transform, Image* image, float x, float y,
                                bool floatPositioning);
    // Textured triangles (three vertices each) offset by the translation.
    void DrawTriangles(Image* texture, const TriVertex (*triangles)[3], int count);
    void DrawImageFrameInRect(Image* image, const Rect& destRect, int col, int row);
    void DrawNinePiece(Image* image, const Rect& destRect);
    void DrawNinePiecePart(Image* image, const Rect& destRect, const Rect& srcRect);

    // --- Text; the font applies the translation itself. Nothing without a font.
    void DrawString(const std::u16string& text, int x, int y);
    void DrawStringFloat(const std::u16string& text, float x, float y);

    // --- Tagged and wrapped text (TaggedText.cpp)
    // Justification: 0 centred, 1 right, anything else left.
    // Draws (or only measures) one line whose "^RRGGBB?" tags change the
    // colour; "^oldclr?" returns to the base colour, "^^" is one caret.
    // length -1 runs to the end; baseColor -1 is the packed current colour.
    // Returns the width in pixels.
    int WriteTaggedString(const std::u16string& text, int x, int y, int width, int justification, bool draw,
                          int start = 0, int length = -1, int baseColor = -1);
    // Draws text[start, start + length), the length cut to textSize; -1 when nothing is left.
    int WriteTaggedSubstring(int length, int textSize, int start, const std::u16string& text, int x, int y,
                             int width, int justification, int baseColor);
    // Word-wraps into the rectangle's width from its top; lineSpacing -1 is
    // the font's. Returns the height used; the widest line goes to maxWidth.
    int DrawWrappedText(const std::u16string& text, const Rect& rect, int lineSpacing, int justification,
                        int* maxWidth = nullptr);
    // The same with the first baseline at y.
    int DrawWrappedTextAt(const std::u16string& text, int x, int y, int width, int lineSpacing, int justification,
                          int* maxWidth = nullptr);
    // Height of the text wrapped to the width in the context's font, drawing nothing.
    static int MeasureWrappedTextHeight(const Graphics& context, int width, const std::u16string& text,
                                        int lineSpacing);

private:
    // What image draws pass: the colour when tinting, else Color::White.
    const Color& ImageColor() const { return tintImages ? color : Color::White; }

    std::vector<GraphicsState> mSavedStates;  // last pushed at the back
};

}  // namespace Vorn
