/*
 * Paints a full-area notice: the load-screen background, or a flat dark blue fill when the image
 * cache returns none, with the given lines centred in white beneath one another.
 */
#include "game/screens/NotBuiltNotice.h"

#include "game/app/GameApp.h"
#include "game/app/UIScale.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"

namespace Vorn {

void DrawNotBuiltNotice(Graphics& g, GameApp& app, int width, int height, const std::vector<std::u16string>& lines)
{
    if (Image* background = app.GetCachedImage("images/menu/loadscreenBackground"))
        g.DrawImageStretched(background, 0, 0, width, height);
    else {
        g.SetColor(Color(11, 46, 89));
        g.FillRect(0, 0, width, height);
    }
    // Without the font, only the background is painted.
    Font* font = app.GetResourceFont("FONT_TEXT_DIALOGS");
    if (font == nullptr)
        return;
    g.SetFont(font);
    g.SetColor(Color(255, 255, 255));
    const int step = font->GetLineSpacing() + static_cast<int>(8 * GetUIScale());
    // The block of lines is centred on the middle. With step 30 and 2 lines, y starts 30 above the
    // middle.
    int y = height / 2 - step * static_cast<int>(lines.size()) / 2;
    for (const std::u16string& line : lines) {
        g.DrawString(line, (width - font->StringWidth(line)) / 2, y);
        y += step;
    }
}

}  // namespace Vorn
