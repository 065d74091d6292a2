#pragma once
// The level map: one icon per level of "data/levels.xml" on the map
// picture, each done (with its medal), current (pulsing) or locked. The
// player starts the current level or replays one before it; Next starts the
// current level, the back button and Escape return to the main menu. A
// profile's first visit starts the tutorial level instead, and once level 6
// is done the competition help shows once. After five seconds without
// pointer activity the buttons and the icons far from the current level
// fade out, and clicks wait until they are back.
//
// Level files are tested once, when the map is made (through the demo
// stream): a missing one is reported on the map and never started.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/screens/PointerWatch.h"
#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

namespace Vorn {

class CButton;
class Dialog;
class Font;
class GameApp;

class CSelectLevelScreen : public Widget, public ButtonListener {
public:
    static constexpr int kNext = 1;
    static constexpr int kBack = 2;
    static constexpr const char* kLevelList = "data/levels.xml";
    static constexpr const char* kTutorial = "data\\configs\\level_0.xml";

    struct LevelEntry {
        float x = 0;
        float y = 0;
        std::string config;
        float scale = 1.0f;
        float alpha = 255.0f;
        bool competition = false;
        // Whether its file was there when the map was made.
        bool exists = false;
    };

    explicit CSelectLevelScreen(GameApp& app);
    ~CSelectLevelScreen() override;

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

    const std::vector<LevelEntry>& Levels() const { return mLevels; }
    // The icon each level shows now, by resource id.
    const std::vector<const char*>& IconIds() const { return mIconIds; }
    const std::string& HoveredLevel() const { return mHoveredLevel; }
    const std::string& CurrentLevel() const { return mCurrentLevel; }
    int CurrentIndex() const { return mCurrentIndex; }
    bool FileMissing() const { return mFileMissing; }
    // A level the player asked for could not be read; the map says so.
    bool LevelDamaged() const { return mLevelDamaged; }
    // The tutorial a new profile starts with is not there; the map says so.
    bool TutorialMissing() const { return mTutorialMissing; }
    float IdleTime() const { return mIdleTime; }
    float FadeAlpha() const { return mFadeAlpha; }
    float HintAlpha() const { return mHintAlpha; }
    CButton* Button(int buttonId) const;

private:
    void ReadLevels();
    // Hovered, current and locked levels, their icons and the missing-file
    // state, from the profile and the pointer.
    void RefreshStates();
    // First visit and competition help; true when the update ends there.
    bool TickProfileSteps();
    void TickIcons();
    bool NextAllowed() const;
    // Starts the level when its file can be read, setting the profile's
    // progress flag (when given) only then; otherwise logs why, says so on
    // the map and stays. True when the level starts.
    bool StartPlayableLevel(const std::string& level, bool mapStart, const char* progressFlag = nullptr);
    // The competition help dialog over the map; null while it cannot be made.
    Dialog* MakeCompetitionHelp(Image* image, const std::u16string& text);

    GameApp& mApp;
    Image* mBackground = nullptr;
    Font* mMenuFont = nullptr;
    Font* mHintFont = nullptr;
    float mHintAlpha = 0;
    std::unique_ptr<CButton> mNextButton;
    std::unique_ptr<CButton> mBackButton;
    std::string mHoveredLevel;
    std::string mCurrentLevel;
    int mCurrentIndex = -10;
    int mPulseDirection = 1;
    std::vector<LevelEntry> mLevels;
    std::vector<const char*> mIconIds;
    float mPointerX = 0;
    float mPointerY = 0;
    PointerWatch mPointerWatch;  // moves and clicks over the buttons too
    float mIdleTime = 0;
    Image* mUnderlay = nullptr;
    bool mFileMissing = false;
    float mFadeAlpha = 255;
    bool mTutorialExists = false;
    bool mTutorialMissing = false;  // said: the map shows text 1080
    bool mLevelDamaged = false;
    std::set<std::string> mDamagedLevels;
};

}  // namespace Vorn
