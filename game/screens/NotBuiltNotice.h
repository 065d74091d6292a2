#pragma once
// The notice of a stand-in screen: a place of the game that exists in the
// flow but whose screen is not built yet says so, and what a click does.
#include <string>
#include <vector>

namespace Vorn {

class GameApp;
class Graphics;

// The load screen's background over the whole area, then the lines centred
// one under the other in the dialogs' font.
void DrawNotBuiltNotice(Graphics& g, GameApp& app, int width, int height, const std::vector<std::u16string>& lines);

}  // namespace Vorn
