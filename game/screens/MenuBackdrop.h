#pragma once
// The menu background file ("data/mainMenu.xml"), read the same way by the
// main menu and the competition map: its objects and its text colour.
#include <string>
#include <vector>

#include "game/screens/BackdropItem.h"
#include "graphics/Color.h"

namespace Vorn {

class GameApp;
class Graphics;

constexpr const char* kMenuBackdropFile = "data/mainMenu.xml";

// Appends the objects of the root's "BackgroundObjects" (every child, in
// document order; images through the application's image cache, a full
// 1024x768 picture made opaque) and takes the root's "text_color" ("r g b")
// into textColor's red, green and blue. A file that cannot be read changes
// nothing, a picture that cannot be loaded is not drawn, and an object
// placed more than 10000 design pixels off the screen is left out; each is
// said in the application's log.
void ReadMenuBackdrop(GameApp& app, const std::string& path, std::vector<BackdropItem>& items, Color& textColor);

// The objects with the given after-fish flag, each stretched to its size
// times the UI scale at its place times the UI scale, in list order.
void DrawMenuBackdrop(Graphics& g, const std::vector<BackdropItem>& items, bool afterFish);

}  // namespace Vorn
