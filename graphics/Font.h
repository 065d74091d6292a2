#pragma once
// Interface through which text is measured and drawn.
#include <string>

#include "graphics/Color.h"
#include "graphics/Rect.h"

namespace Vorn {

class Graphics;

class Font {
public:
    int ascent = 0;
    int ascentPadding = 0;
    int height = 0;
    int lineSpacingOffset = 0;

    Font() = default;
    Font(const Font&) = default;
    Font& operator=(const Font&) = default;
    virtual ~Font() = default;

    virtual int GetAscent() { return ascent; }
    virtual int GetAscentPadding() { return ascentPadding; }
    virtual int GetDescent() { return height - ascent; }
    virtual int GetHeight() { return height; }
    virtual int GetLineSpacingOffset() { return lineSpacingOffset; }
    virtual int GetLineSpacing() { return height + lineSpacingOffset; }
    virtual int StringWidth(const std::u16string& text);
    virtual int CharWidth(char16_t ch);
    virtual int CharWidthKerned(char16_t ch, char16_t previous);
    // Draws at a baseline in the context's untranslated coordinates; the font
    // applies the context's translation itself.
    virtual void DrawString(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                            const Rect& clip);
    virtual void DrawStringFloat(Graphics* g, float x, float y, const std::u16string& text, const Color& color,
                                 const Rect& clip);
    // Every font kind supplies its own copy; the caller owns it.
    virtual Font* Duplicate() = 0;
};

}  // namespace Vorn
