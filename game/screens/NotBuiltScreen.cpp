/*
 * A widget that shows a notice for the level map or the competition map and leaves on input. A
 * left click (code 1) detaches it, schedules its deletion and starts the first level of its place.
 * Escape detaches it the same way and returns to the main menu. Each Paint asks for an overlay
 * pass, where the shared fader is drawn; the constructor resets that fader so the screen fades in.
 */
#include "game/screens/NotBuiltScreen.h"

#include "game/app/GameApp.h"
#include "game/screens/NotBuiltNotice.h"
#include "game/screens/ScreenFader.h"
#include "graphics/Graphics.h"

namespace Vorn {

namespace {
constexpr int kKeyEscape = 27;
}

NotBuiltScreen::NotBuiltScreen(GameApp& app, Place place) : mApp(app), mPlace(place)
{
    ScreenFader::Instance()->Reset();
}

NotBuiltScreen::~NotBuiltScreen() = default;

std::string NotBuiltScreen::FirstLevel() const
{
    return mPlace == Place::LevelMap ? "data/configs/level_0.xml" : "data/configs/competition/1.xml";
}

void NotBuiltScreen::Dismiss()
{
    if (parent != nullptr)
        parent->DetachChild(this);
    // Deletion is deferred so the object outlives the handler that is still running on it.
    mApp.DeferDelete(this);
}

void NotBuiltScreen::Tick()
{
    Widget::Tick();
    // The screen repaints every update so the fading veil keeps moving.
    Invalidate();
}

void NotBuiltScreen::Paint(Graphics& g)
{
    const bool map = mPlace == Place::LevelMap;
    DrawNotBuiltNotice(g, mApp, width, height,
                       {map ? u"The level map is not built yet." : u"The competition map is not built yet.",
                        u"Click to play its first level; Escape returns to the main menu."});
    DeferOverlay(0);
}

void NotBuiltScreen::PaintOverlay(Graphics& g)
{
    ScreenFader::Instance()->Draw(g);
}

void NotBuiltScreen::PointerUp(int px, int py, ClickCode code)
{
    Widget::PointerUp(px, py, code);
    // Only code 1 acts, and only while the screen has a parent.
    if (code != 1 || parent == nullptr)
        return;
    Dismiss();
    mApp.StartLevel(FirstLevel(), true);
}

void NotBuiltScreen::KeyPressed(int code)
{
    if (code != kKeyEscape || parent == nullptr) {
        Widget::KeyPressed(code);
        return;
    }
    Dismiss();
    mApp.GoToMainMenu();
}

}  // namespace Vorn
