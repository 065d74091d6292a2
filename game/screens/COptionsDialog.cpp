#include "game/screens/COptionsDialog.h"

#include <algorithm>
#include <cmath>

#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/screens/CMySlider.h"
#include "game/screens/ProfileDialogs.h"
#include "graphics/Graphics.h"
#include "widgets/Checkbox.h"
#include "widgets/DialogButton.h"

namespace Vorn {

namespace {

constexpr int kKeyEscape = 27;
// A click at the new sound volume this long after the sound slider moved.
constexpr float kSoundTestDelay = 0.15f;
constexpr const char* kTipsFlag = "disable_tips";

GameDialog::FrameOptions OptionsFrame()
{
    GameDialog::FrameOptions options;
    options.layout = GameDialog::ButtonLayout::OneButton;
    options.choices = GameDialog::ChoiceForm::OneButton;
    options.keys = GameDialog::KeyRule::None;
    options.tipWidth = GameDialog::TipWidth::Plus20Scaled;
    options.snapshotOnClose = true;
    options.alwaysDirty = true;
    options.noTipOnDisabled = true;
    return options;
}

int Trunc(float value)
{
    return static_cast<int>(value);
}

}  // namespace

COptionsDialog::COptionsDialog(GameApp& app, Image* background)
    : GameDialog(app, background, DialogIdOptions, OptionsFrame())
{
    mTextFont = app.GetScaledFont("FONT_TEXT_MAIN_MENU_SMALL");
    DialogButton* ok = AddOkButton();
    ok->SetLabelFont(mTextFont);
    AddTip(ok, ok->buttonImage, 1180, 40, 55);

    mFullScreenKept.reset(MakeBox(kFullScreenBox));
    mFullScreen = mFullScreenKept.get();
    mFullScreen->SetTicked(!app.mIsWindowed, false);
    // An application that can only run full screen offers no choice.
    mFullScreenShown = !app.mForceFullScreen;
    if (mFullScreenShown)
        AddChild(std::move(mFullScreenKept));

    mTips = MakeBox(kTipsBox);
    AddChild(std::unique_ptr<Widget>(mTips));
    if (UserManager* users = app.GetUserManager(); users && users->GetActiveUser()) {
        if (users->GetFlag(kTipsFlag) == -1)
            users->SetFlag(kTipsFlag, 0);
        mTips->SetTicked(users->GetFlag(kTipsFlag) == 0, false);
    } else {
        mTips->SetTicked(true, false);
    }

    mMusic = AddSlider(kMusicSlider, app.GetMusicVolume());
    mSound = AddSlider(kSoundSlider, app.GetSfxVolume());
}

COptionsDialog::~COptionsDialog() = default;

Checkbox* COptionsDialog::MakeBox(int id)
{
    auto* box = new Checkbox(mApp.GetResourceImage("IMAGE_CHECK_BOX_OFF", true),
                             mApp.GetResourceImage("IMAGE_CHECK_BOX_ON", true), id, this);
    box->handCursorOnHover = false;
    return box;
}

CMySlider* COptionsDialog::AddSlider(int id, double value)
{
    auto slider = std::make_unique<CMySlider>(mApp.GetResourceImage("IMAGE_SLIDER", true),
                                              mApp.GetResourceImage("IMAGE_SLIDER_THUMB", true), id, this);
    slider->SetPos(value);
    slider->scale = GetUIScale();
    slider->handCursorOnHover = false;
    CMySlider* raw = slider.get();
    AddChild(std::move(slider));
    return raw;
}

void COptionsDialog::SyncFullScreenCheckbox()
{
    mFullScreen->SetTicked(!mApp.mIsWindowed, false);
}

void COptionsDialog::LayOutChildren()
{
    GameDialog::LayOutChildren();
    const float s = GetUIScale();
    for (auto [box, top] : {std::pair<Checkbox*, float>{mFullScreen, 172}, {mTips, 212}}) {
        Image* image = box->tickedImage;
        box->SetBounds(box->x, box->y, image ? Trunc(image->GetWidth() * s) : 0,
                       image ? Trunc(image->GetHeight() * s) : 0);
        SetChildOffset(box, Trunc(60 * s), Trunc(top * s));
        if (box == mFullScreen && !mFullScreenShown)
            box->SetBounds(x + Trunc(60 * s), y + Trunc(top * s), box->width, box->height);
    }
    // At the design size the sliders sit two and one pixels higher.
    const bool designSize = s == 1.0f;
    for (auto [slider, top] : {std::pair<CMySlider*, float>{mMusic, designSize ? 68.0f : 70.0f},
                               {mSound, designSize ? 127.0f : 128.0f}}) {
        const int w = slider->trackImage ? Trunc(slider->trackImage->GetWidth() * s) : 0;
        const int h = slider->thumbImage ? Trunc(slider->thumbImage->GetHeight() * s) : 0;
        slider->SetBounds(slider->x, slider->y, w, h);
        SetChildOffset(slider, width / 2 - w / 2, static_cast<int>(std::floor(top * s)));
    }
}

void COptionsDialog::DrawFace(Graphics& g)
{
    const float s = GetUIScale();
    g.SetFont(mTextFont);
    g.SetColor(Color(0, 0, 0));
    auto boxLabel = [&](Checkbox* box, int textNumber) {
        g.DrawString(mApp.GetText(textNumber), Trunc(box->x - x + 40 * s),
                     Trunc(box->y - y - box->height + 37 * s));
    };
    if (mFullScreenShown) {
        boxLabel(mFullScreen, 1020);
    } else {
        // No box to tick: a line of its own across the dialog, so that it
        // does not read as an option with its box missing.
        DrawCentredLine(g, mTextFont, mApp.GetText(1025), width,
                        Trunc(mFullScreen->y - y - mFullScreen->height + 37 * s));
    }
    boxLabel(mTips, 1024);
    DrawCentredLine(g, mTextFont, mApp.GetText(1021), width, Trunc(mMusic->y - y - 7 * s));
    DrawCentredLine(g, mTextFont, mApp.GetText(1022), width, Trunc(mSound->y - y - 7 * s));
}

void COptionsDialog::Tick()
{
    if (mSoundTestPending) {
        mSoundTestTime += 0.01f;
        if (mSoundTestTime >= kSoundTestDelay) {
            PlayClick();
            mSoundTestPending = false;
            mSoundTestTime = 0;
        }
    }
    GameDialog::Tick();
}

void COptionsDialog::KeyPressed(int code)
{
    // Escape keeps the settings as OK does, without a sound.
    if (code == kKeyEscape && !mClosing) {
        mClosing = true;
        mTimer = 0;
    }
}

void COptionsDialog::CheckToggled(int, bool)
{
    PlayClick();
}

void COptionsDialog::SliderMoved(int id, double value)
{
    // Only a volume in 0..1 is taken.
    if (std::isnan(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    if (id == kMusicSlider) {
        mApp.SetMusicVolume(value);
    } else if (id == kSoundSlider) {
        mSoundTestPending = true;
        mApp.SetSfxVolume(value);
    }
}

void COptionsDialog::OnClosed()
{
    // 3D is asked for where the capability test recommends it; elsewhere a
    // choice already in force (a stored "Is3D", the developer key) stays,
    // and a device that is not recommended is not switched on by closing.
    mApp.SwitchScreenMode(!mFullScreen->IsTicked(), mApp.Is3DOn() || mApp.Is3DRecommended(), false);
    UserManager* users = mApp.GetUserManager();
    if (users == nullptr || users->GetActiveUser() == nullptr)
        return;
    // A volume that is not a number (from an old profile file) is kept as
    // its slider shows it.
    if (std::isnan(mApp.GetMusicVolume()))
        mApp.SetMusicVolume(mMusic->value);
    if (std::isnan(mApp.GetSfxVolume()))
        mApp.SetSfxVolume(mSound->value);
    users->SetMusicVolume(mApp.GetMusicVolume());
    users->SetSoundVolume(mApp.GetSfxVolume());
    users->SetFlag(kTipsFlag, mTips->IsTicked() ? 0 : 1);
}

}  // namespace Vorn
