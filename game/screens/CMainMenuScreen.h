#pragma once
// The title screen: the menu background objects, swimming fish, bubbles
// that follow the pointer, four menu buttons (level map, competition map,
// options, quit), the profile plate with the active profile's name that
// opens the profile list, an optional logo button that opens "website.url",
// and a notice line. The first main menu of a run first shows up to two
// full-screen splash pictures. After five seconds without pointer activity
// the buttons, plates and profile texts fade out, and clicks are refused
// until they are back.
#include <memory>
#include <vector>

#include "game/screens/BackdropItem.h"
#include "game/screens/PointerWatch.h"
#include "graphics/Color.h"
#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

namespace Vorn {

class CButton;
class DDImage;
class Font;
class GameApp;
class ParticleManager;
class SwimmingObject;

class CMainMenuScreen : public Widget, public ButtonListener {
public:
    // Button ids.
    static constexpr int kQuit = 1;
    static constexpr int kLevelMap = 2;
    static constexpr int kCompetition = 4;
    static constexpr int kOptions = 5;
    static constexpr int kLogo = 6;
    // Horizontal centre of the profile plate, design pixels.
    static constexpr int kPlateCentre = 170;

    explicit CMainMenuScreen(GameApp& app);
    ~CMainMenuScreen() override;

    // The state that belongs to one run of the program (the splashes are
    // shown once, the menu text colour, the last pointer position): back to
    // its start. The application calls it as it is made.
    static void ResetRunState();
    static bool IsSplashPending();
    static Color GetMenuTextColor();

    // Detaches the screen with its buttons and hands them to the deferred
    // deletion.
    void Dismiss();

    void OnAttached(WidgetManager* mgr) override;
    void OnDetached(WidgetManager* mgr) override;
    void Tick() override;
    void Paint(Graphics& g) override;
    void PaintOverlay(Graphics& g) override;
    void PointerMove(int px, int py) override;
    void PointerDown(int px, int py, ClickCode code) override;
    void PointerUp(int px, int py, ClickCode code) override;
    void Released(int buttonId) override;
    void HoverEntered(int buttonId) override;

    CButton* GetButton(int buttonId) const;
    size_t FishCount() const { return mFish.size(); }
    const SwimmingObject& Fish(size_t index) const { return *mFish[index]; }
    ParticleManager& Particles() const { return *mParticles; }
    const std::vector<BackdropItem>& Backdrop() const { return mBackdrop; }
    float GetCoverAlpha() const { return mCoverAlpha; }
    float GetFadeAlpha() const { return mFadeAlpha; }
    float GetIdleTime() const { return mIdleTime; }
    float GetPlateDelay() const { return mPlateDelay; }
    bool IsPlateHovered() const { return mPlateHovered; }
    int GetSplashPhase() const { return mSplashPhase; }
    Image* GetCurrentSplash() const { return mCurrentSplash; }

private:
    void CreateButtons(WidgetManager* mgr);
    void ShowButtons(bool show);
    // One step of the splash sequence; true when it has ended.
    bool StepSplash();
    void FillCover();
    void UpdatePlateHover();
    bool AnyDialogOf(std::initializer_list<int> ids) const;
    void OpenOptions();
    void OpenProfileList();

    std::unique_ptr<ParticleManager> mParticles;
    GameApp& mApp;
    Font* mMenuFont = nullptr;
    Font* mSmallFont = nullptr;
    Font* mNoticeFont = nullptr;
    Image* mButtonPlate = nullptr;
    std::unique_ptr<CButton> mQuitButton;
    std::unique_ptr<CButton> mLevelMapButton;
    std::unique_ptr<CButton> mCompetitionButton;
    std::unique_ptr<CButton> mOptionsButton;
    std::unique_ptr<CButton> mLogoButton;
    std::vector<std::unique_ptr<SwimmingObject>> mFish;
    std::vector<BackdropItem> mBackdrop;
    float mCoverAlpha = 255;
    float mSplashHoldTime = 0;
    // The splash's phases: the black cover fades away, the splash stays two
    // seconds, the cover comes back.
    static constexpr int kSplashUncovering = 0;
    static constexpr int kSplashShown = 1;
    static constexpr int kSplashCovering = 2;
    int mSplashPhase = kSplashUncovering;
    Image* mSecondSplash = nullptr;
    Image* mFirstSplash = nullptr;
    Image* mCurrentSplash = nullptr;
    std::unique_ptr<DDImage> mCover;
    bool mPlateHovered = false;
    float mPlateDelay = -1;
    Image* mPlateImages[3] = {};
    PointerWatch mPointerWatch;  // moves and clicks over the buttons too
    float mIdleTime = 0;
    float mFadeAlpha = 255;
};

}  // namespace Vorn
