#pragma once
// The hand of the test players: pointer clicks, moves, keys and typing
// posted to the window through the headless host, as a person's would be,
// and the answers to the game dialogs that every board raises.
#include <cstdint>
#include <string>

#include "platform/HeadlessHost.h"

namespace Vorn {
class GameApp;
class Widget;
}  // namespace Vorn

namespace VornTest {

class BotHand {
public:
    explicit BotHand(Vorn::Plat::HeadlessHost& host) : mHost(host) {}

    Vorn::Plat::HeadlessHost& Host() const { return mHost; }

    // Window pixels.
    void Move(int x, int y);
    void Click(int x, int y);
    // The middle of a widget as it stands in the window.
    void ClickWidget(const Vorn::Widget& widget);
    // A design point (1024x768) at the UI scale, rounded up as the window
    // does, and a window pixel back to design pixels as the boards read it.
    static int Window(float design);
    static int Design(int window);
    void ClickDesign(float x, float y);
    void MoveDesign(float x, float y);
    void Key(uint8_t vk);
    void Type(const std::u16string& text);

    // Answers the help bubble (OK, or a click on the cell it marks when it
    // waits for the player's move), the no-moves and statistics dialogs and,
    // with dismissLoss, the lose dialog; true when it acted.
    bool AnswerDialogs(Vorn::GameApp& app, bool dismissLoss);

private:
    Vorn::Plat::HeadlessHost& mHost;
};

}  // namespace VornTest
