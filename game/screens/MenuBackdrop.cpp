/*
 * Reads the menu background description from an XML file into a list of backdrop items, then draws
 * them in two passes. ReadMenuBackdrop takes the root's text colour and turns each
 * BackgroundObjects child into an item with an image, an after-fish flag and a position; it logs
 * and skips what it cannot use. DrawMenuBackdrop later draws the items whose flag matches the
 * pass, scaled by the UI scale. Items are only appended, so reading twice into the same list gives
 * each object twice.
 */
#include "game/screens/MenuBackdrop.h"

#include <cmath>
#include <cstdlib>

#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/LeadingNumber.h"
#include "game/services/TextLayout.h"
#include "game/services/UIScale.h"
#include "game/services/XmlNode.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace Vorn {

namespace {

// Design pixels from the screen's corner either way.
constexpr float kBackdropReach = 10000;

std::vector<std::u16string> Words(const std::string& text)
{
    std::vector<std::u16string> words;
    // Each byte becomes one UTF-16 unit before the text is split into words.
    SplitWords(std::u16string(text.begin(), text.end()), words);
    return words;
}

}  // namespace

void ReadMenuBackdrop(GameApp& app, const std::string& path, std::vector<BackdropItem>& items, Color& textColor)
{
    // The menu works without its pictures: what is missing is said in the log.
    auto tell = [&app](const std::string& text) { app.DebugOutput(text + "; the menu shows without it.\n"); };
    std::string problem;
    const std::unique_ptr<XmlNode> root = LoadXmlTree(path, problem);
    if (!root) {
        tell("The menu background file " + path + " " + problem);
        return;
    }
    if (const XmlAttribute* colour = root->FindAttribute("text_color")) {
        const std::vector<std::u16string> words = Words(colour->value);
        // Any other word count leaves textColor as the caller passed it.
        if (words.size() == 3) {
            textColor.red = ParseLeadingInt(words[0]);
            textColor.green = ParseLeadingInt(words[1]);
            textColor.blue = ParseLeadingInt(words[2]);
        }
    }
    const XmlNode* objects = root->FindChild("BackgroundObjects");
    // Without a BackgroundObjects child, only the colour is taken.
    if (objects == nullptr)
        return;
    for (unsigned int i = 0; i < objects->GetChildCount(); ++i) {
        const XmlNode* object = objects->GetChild(static_cast<int>(i));
        // The item starts from BackdropItem's defaults, so a missing attribute keeps the default
        // value.
        BackdropItem item;
        if (const XmlAttribute* name = object->FindAttribute("name")) {
            MemoryImage* image = app.GetCachedImage(name->value);
            // A full-screen background is opaque.
            if (image != nullptr && image->GetWidth() == 1024 && image->GetHeight() == 768)
                SetImageAlpha(image, 255, false);
            // The item is still added with a null image, and DrawMenuBackdrop skips it.
            if (image == nullptr)
                tell("The picture " + name->value + " of " + path + " cannot be loaded");
            item.image = image;
        }
        if (const XmlAttribute* after = object->FindAttribute("afterFish"))
            item.afterFish = std::atoi(after->value.c_str()) != 0;
        if (const XmlAttribute* pos = object->FindAttribute("pos")) {
            const std::vector<std::u16string> words = Words(pos->value);
            // With any count other than two words, the position keeps its default, and the range
            // check below still runs.
            if (words.size() == 2) {
                item.x = static_cast<float>(ParseLeadingDouble(words[0]));
                item.y = static_cast<float>(ParseLeadingDouble(words[1]));
            }
            // Drawn at whole window pixels: far off the screen is damage.
            if (!(std::fabs(item.x) <= kBackdropReach && std::fabs(item.y) <= kBackdropReach)) {
                tell("The object " + std::to_string(i) + " of " + path + " lies at \"" + pos->value +
                     "\", outside the screen");
                continue;
            }
        }
        items.push_back(item);
    }
}

void DrawMenuBackdrop(Graphics& g, const std::vector<BackdropItem>& items, bool afterFish)
{
    const float s = GetUIScale();
    for (const BackdropItem& item : items) {
        // An item is drawn only in the pass whose flag matches, so calling with false and then
        // true draws each loaded item once.
        if (item.afterFish != afterFish || item.image == nullptr)
            continue;
        // Position and size are both multiplied by the scale and truncated. At scale 1.5, an item
        // at (100, 50) of size 64x32 is drawn at (150, 75) with size 96x48.
        g.DrawImageStretched(item.image, static_cast<int>(item.x * s), static_cast<int>(item.y * s),
                             static_cast<int>(item.image->GetWidth() * s),
                             static_cast<int>(item.image->GetHeight() * s));
    }
}

}  // namespace Vorn
