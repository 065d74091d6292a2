#pragma once
// The competition map: seven opponents and the shark on two rows of four,
// each open once a given level of the map is done and marked with one to
// eight stars, over the menu's background with fish and pointer bubbles. An
// open opponent starts its competition level; the back button and Escape
// return to the main menu. After five seconds without pointer movement the
// buttons, plates and stars fade out (they still take clicks).
#include <memory>
#include <vector>

#include "game/screens/BackdropItem.h"
#include "game/screens/PointerWatch.h"
#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

namespace Vorn {

class CButton;
class Font;
class GameApp;
class ParticleManager;
class SwimmingObject;

class CCompetitionScreen : public Widget, public ButtonListener {
public:
    static constexpr int kOpponents = 8;  // ids 1 to 8, the shark last
    static constexpr int kBack = 9;

    struct Opponent {
        const char* image;      // the normal image's id; "_OVER" and "_UNACTIVE" follow it
        int centreX;            // design pixels
        int centreY;
        const char* openedBy;   // the map level that opens it
        const char* level;      // its competition level
    };
    static const Opponent& OpponentOf(int id);

    explicit CCompetitionScreen(GameApp& app);
    ~CCompetitionScreen() override;

    // Detaches the screen with its buttons and hands it to the deferred
    // deletion; every way off the screen calls it first.
    void Dismiss();

    void OnAttached(WidgetManager* mgr) override;
    void OnDetached(WidgetManager* mgr) override;
    void Tick() override;
    void Paint(Graphics& g) override;
    void PaintOverlay(Graphics& g) override;
    void KeyPressed(int code) override;
    void PointerMove(int px, int py) override;
    void PointerDown(int px, int py, ClickCode code) override;
    void Released(int buttonId) override;
    void HoverEntered(int buttonId) override;

    CButton* Button(int buttonId) const;
    size_t FishCount() const { return mFish.size(); }
    ParticleManager& Particles() const { return *mParticles; }
    float IdleTime() const { return mIdleTime; }
    float FadeAlpha() const { return mFadeAlpha; }
    // The plate drawn behind an opponent's button now.
    Image* PlateOf(int buttonId) const;
    // Where star k (from 0) of an opponent is drawn, window pixels.
    Point StarPosition(int buttonId, int k) const;

private:
    void CreateButtons(WidgetManager* mgr);

    std::unique_ptr<ParticleManager> mParticles;
    GameApp& mApp;
    std::vector<BackdropItem> mBackdrop;
    std::vector<std::unique_ptr<SwimmingObject>> mFish;
    Font* mSmallFont = nullptr;
    std::unique_ptr<CButton> mButtons[kOpponents + 1];  // [0] the back button
    Image* mStar = nullptr;
    Image* mLockedPlate = nullptr;
    Image* mPlate = nullptr;
    Image* mPlateOver = nullptr;
    PointerWatch mPointerWatch;  // moves over the cards too
    float mIdleTime = 0;
    float mFadeAlpha = 255;
};

}  // namespace Vorn
