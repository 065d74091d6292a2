#pragma once
// The settings, opened from the main menu: full screen, show tips, music
// and sound volume. The volumes change at once while the sliders move (a
// click sounds at the new sound volume); the screen mode, the profile's
// volumes and the tips flag are applied when the dialog has closed, by OK
// or by Escape alike.
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "widgets/CheckboxListener.h"
#include "widgets/SliderListener.h"

namespace Vorn {

class Checkbox;
class CMySlider;

class COptionsDialog : public GameDialog, public CheckboxListener, public SliderListener {
public:
    // Child ids.
    static constexpr int kFullScreenBox = 4;
    static constexpr int kTipsBox = 5;
    static constexpr int kMusicSlider = 7;
    static constexpr int kSoundSlider = 8;

    COptionsDialog(GameApp& app, Image* background);
    ~COptionsDialog() override;

    void Tick() override;
    void KeyPressed(int code) override;
    void CheckToggled(int id, bool ticked) override;
    void SliderMoved(int id, double value) override;

    // The full-screen box follows the application's mode.
    void SyncFullScreenCheckbox();

    Checkbox* FullScreenBox() const { return mFullScreen; }
    Checkbox* TipsBox() const { return mTips; }
    CMySlider* MusicSlider() const { return mMusic; }
    CMySlider* SoundSlider() const { return mSound; }
    // The box is left out when the application could only run full screen.
    bool FullScreenBoxShown() const { return mFullScreenShown; }
    bool SoundTestPending() const { return mSoundTestPending; }

protected:
    void LayOutChildren() override;
    void DrawFace(Graphics& g) override;
    void OnClosed() override;

private:
    Checkbox* MakeBox(int id);
    CMySlider* AddSlider(int id, double value);

    // Kept here rather than by the frame while it is not offered, so that it
    // stays out of the dialog.
    std::unique_ptr<Checkbox> mFullScreenKept;
    Checkbox* mFullScreen = nullptr;
    bool mFullScreenShown = true;
    Checkbox* mTips = nullptr;
    CMySlider* mMusic = nullptr;
    CMySlider* mSound = nullptr;
    float mSoundTestTime = 0;
    bool mSoundTestPending = false;
};

}  // namespace Vorn
