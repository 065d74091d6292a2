/*
 * Runs the competition map screen. It builds eight opponent buttons and a back button as children
 * of the widget manager, and locks each opponent whose opening level is not completed. Clicks and
 * Escape call Dismiss, then start a level or go to the main menu. Tick advances the particles, the
 * fish and an idle timer that fades buttons, plates and stars together. Paint draws the backdrop,
 * fish and plates under the buttons, and PaintOverlay draws the stars above them. The screen owns
 * the buttons, but attach and detach move them in and out of the manager along with it.
 */
#include "game/screens/CCompetitionScreen.h"

#include <cstdlib>

#include "util/MersenneRandom.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/ParticleManager.h"
#include "game/services/SoundPlayer.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/screens/CButton.h"
#include "game/screens/MenuBackdrop.h"
#include "game/screens/ScreenFader.h"
#include "game/screens/SwimmingObject.h"
#include "graphics/Graphics.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

constexpr int kKeyEscape = 27;
constexpr float kIdleFadeAfter = 5.0f;
const Color kHoverLabelColor(0, 50, 255);

// Indexed by opponent id minus one. Centres are in design pixels, on rows at y 192 and 576.
const CCompetitionScreen::Opponent kOpponentTable[CCompetitionScreen::kOpponents] = {
    {"IMAGE_COMPETITION_1", 204, 192, "data/configs/level_6.xml", "data\\configs\\competition\\1.xml"},
    {"IMAGE_COMPETITION_2", 409, 192, "data/configs/level_6.xml", "data\\configs\\competition\\2.xml"},
    {"IMAGE_COMPETITION_3", 614, 192, "data/configs/level_12.xml", "data\\configs\\competition\\3.xml"},
    {"IMAGE_COMPETITION_4", 819, 192, "data/configs/level_18.xml", "data\\configs\\competition\\4.xml"},
    {"IMAGE_COMPETITION_5", 204, 576, "data/configs/level_20.xml", "data\\configs\\competition\\5.xml"},
    {"IMAGE_COMPETITION_6", 409, 576, "data/configs/level_22.xml", "data\\configs\\competition\\6.xml"},
    {"IMAGE_COMPETITION_7", 614, 576, "data/configs/level_24.xml", "data\\configs\\competition\\7.xml"},
    {"IMAGE_COMPETITION_SHARK", 819, 576, "data/configs/level_28.xml", "data\\configs\\competition\\shark.xml"},
};

int Trunc(float value)
{
    return static_cast<int>(value);
}

}  // namespace

const CCompetitionScreen::Opponent& CCompetitionScreen::OpponentOf(int id)
{
    // id must be 1 to kOpponents; every caller here keeps it in that range.
    return kOpponentTable[id - 1];
}

CCompetitionScreen::CCompetitionScreen(GameApp& app) : mApp(app)
{
    mSmallFont = app.GetScaledFont("FONT_TEXT_MAIN_MENU_SMALL");
    mLockedPlate = app.GetResourceImage("IMAGE_COMPETITION_BUTTON_LOCKED", true);
    mPlate = app.GetResourceImage("IMAGE_COMPETITION_BUTTON", true);
    mPlateOver = app.GetResourceImage("IMAGE_COMPETITION_BUTTON_OVER", true);
    mParticles = std::make_unique<ParticleManager>(60.0f);
    ScreenFader::Instance()->Reset();

    // As on the main menu: more fish as the player gets on.
    UserManager* users = app.GetUserManager();
    UserRecord* user = users ? users->GetActiveUser() : nullptr;
    // One fish, plus one per five completed levels: 0 to 4 completed give 1 fish, 12 give 3.
    const size_t count = (user ? user->mCompletedLevels.size() : 0) / 5 + 1;
    for (size_t i = 0; i < count; ++i) {
        // r below 30, from 30 to 59, and from 60 to 99 pick among three images, about 30, 30 and
        // 40 percent of the fish. An image that fails to load drops its fish.
        const int r = RandomBelow(100);
        const char* id = r < 30 ? "IMAGE_CELL_RAK" : r < 60 ? "IMAGE_CELL_YELLOW_TANG" : "IMAGE_CELL_YELLOW";
        if (Image* image = app.GetResourceImage(id, true))
            mFish.push_back(std::make_unique<SwimmingObject>(app, image));
    }
    Color unusedTextColor;
    ReadMenuBackdrop(app, kMenuBackdropFile, mBackdrop, unusedTextColor);
    mStar = app.GetCachedImage("images/menu/star");
}

CCompetitionScreen::~CCompetitionScreen()
{
    // Out of the tree while the buttons still exist, so they leave with it.
    if (parent)
        parent->DetachChild(this);
}

CButton* CCompetitionScreen::Button(int buttonId) const
{
    // Slot 0 holds the back button and slots 1 to 8 the opponents; any other id gives null.
    if (buttonId == kBack)
        return mButtons[0].get();
    return buttonId >= 1 && buttonId <= kOpponents ? mButtons[buttonId].get() : nullptr;
}

// ------------------------------------------------------------ buttons

void CCompetitionScreen::CreateButtons(WidgetManager* mgr)
{
    const float s = GetUIScale();
    // Buttons are made only once; a later attach finds them and only reattaches them.
    if (!mButtons[0]) {
        auto back = std::make_unique<CButton>(kBack, this);
        back->label = mApp.GetText(1041);
        back->SetLabelFont(mSmallFont);
        back->SetPaletteEntry(0, Color(0, 0, 0));
        back->SetPaletteEntry(1, kHoverLabelColor);
        back->buttonImage = mApp.GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON", true);
        back->overImage = mApp.GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_OVER", true);
        back->downImage = mApp.GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_CLICKED", true);
        const int iw = back->buttonImage ? back->buttonImage->GetWidth() : 0;
        const int ih = back->buttonImage ? back->buttonImage->GetHeight() : 0;
        // The back button sits at the top right of the 1024-wide design: a 200-wide image at scale
        // 0.5 gets x = (1024 - 200) * 0.5 = 412 and width 100.
        back->SetBounds(Trunc((1024 - iw) * s), 0, Trunc(iw * s), Trunc(ih * s));
        mButtons[0] = std::move(back);
    }
    // Every button is offset by half of the first opponent's picture.
    Image* first = mApp.GetResourceImage(kOpponentTable[0].image, true);
    const int halfW = first ? first->GetWidth() / 2 : 0;
    const int halfH = first ? first->GetHeight() / 2 : 0;
    UserManager* users = mApp.GetUserManager();
    for (int id = 1; id <= kOpponents; ++id) {
        if (mButtons[id])
            continue;
        const Opponent& o = OpponentOf(id);
        const std::string image = o.image;
        auto button = std::make_unique<CButton>(id, this);
        button->buttonImage = mApp.GetResourceImage(image, true);
        button->overImage = mApp.GetResourceImage(image + "_OVER", true);
        button->disabledImage = mApp.GetResourceImage(image + "_UNACTIVE", true);
        const int w = button->buttonImage ? Trunc(button->buttonImage->GetWidth() * s) : 0;
        const int h = button->buttonImage ? Trunc(button->buttonImage->GetHeight() * s) : 0;
        // Subtracting the half size before scaling lands a picture centred on its point only when
        // it is the size of the first one.
        button->SetBounds(Trunc((o.centreX - halfW) * s), Trunc((o.centreY - halfH) * s), w, h);
        // Locked when there is no user manager or the opening level is not completed. This is
        // decided only when the button is made, not on later attaches.
        button->SetDisabled(users == nullptr || !users->HasCompletedLevel(o.openedBy));
        mButtons[id] = std::move(button);
    }
    for (int i = 0; i <= kOpponents; ++i)
        mgr->AttachChild(mButtons[i].get());
}

void CCompetitionScreen::OnAttached(WidgetManager* mgr)
{
    Widget::OnAttached(mgr);
    CreateButtons(mgr);
}

void CCompetitionScreen::OnDetached(WidgetManager* mgr)
{
    // Buttons are detached one by one because they are the manager's children, not this widget's.
    Widget::OnDetached(mgr);
    for (auto& button : mButtons) {
        if (button)
            mgr->DetachChild(button.get());
    }
}

void CCompetitionScreen::Dismiss()
{
    // The buttons leave with the screen (OnDetached) and are deleted with it.
    if (parent)
        parent->DetachChild(this);
    // Released and KeyPressed still call mApp after Dismiss, so the screen must outlive this call;
    // deletion is therefore deferred.
    mApp.DeferDelete(this);
}

// ------------------------------------------------------------ input

void CCompetitionScreen::PointerMove(int px, int py)
{
    // Any pointer movement restarts the idle timer. The bubble trail goes into this screen's own
    // particles.
    mIdleTime = 0;
    mApp.TrailBubble(GameApp::TrailPlace::Competition, mParticles.get(), px, py);
}

void CCompetitionScreen::PointerDown(int, int, ClickCode) {}

void CCompetitionScreen::KeyPressed(int code)
{
    if (code != kKeyEscape)
        return;
    Dismiss();
    mApp.GoToMainMenu();
}

void CCompetitionScreen::Released(int buttonId)
{
    SoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    if (buttonId >= 1 && buttonId <= kOpponents) {
        Dismiss();
        // Dismiss comes first, so the screen is out of the tree before the level or the menu
        // starts.
        mApp.StartLevel(OpponentOf(buttonId).level, false);
    } else if (buttonId == kBack) {
        Dismiss();
        mApp.GoToMainMenu();
    }
}

void CCompetitionScreen::HoverEntered(int)
{
    SoundPlayer::Instance()->Play("SOUND_OVER_BUTTON", 0);
}

// ------------------------------------------------------------ update and paint

void CCompetitionScreen::Tick()
{
    // Repaints every tick. Without window focus nothing advances, so fish, particles and the idle
    // fade all pause.
    Widget::Tick();
    Invalidate();
    if (!mApp.HasFocus())
        return;
    mParticles->Update(0.01f);
    for (auto& fish : mFish)
        fish->Swim(1.0f, true);
    // Fixed steps of 0.01 per tick: kIdleFadeAfter of 5 is passed after 500 ticks without
    // movement. Movement the watch reports restarts the timer as well as PointerMove does.
    mIdleTime += 0.01f;
    if (mPointerWatch.Moved(manager))
        mIdleTime = 0;
    // The alpha moves toward 0 once idle and back toward 255 otherwise, with step 2. A full fade
    // therefore takes about 128 ticks, and every button gets the same value.
    mFadeAlpha = StepToward(mFadeAlpha, mIdleTime > kIdleFadeAfter ? 0.0f : 255.0f, 2);
    for (auto& button : mButtons) {
        if (button)
            button->alpha = mFadeAlpha;
    }
}

Image* CCompetitionScreen::PlateOf(int buttonId) const
{
    const CButton* button = Button(buttonId);
    // Missing or locked buttons show the locked plate; open ones show the over plate while
    // hovered.
    if (button == nullptr || button->disabled)
        return mLockedPlate;
    return button->hovered ? mPlateOver : mPlate;
}

Point CCompetitionScreen::StarPosition(int buttonId, int k) const
{
    const float s = GetUIScale();
    const CButton* button = Button(buttonId);
    const int imageWidth = button && button->buttonImage ? button->buttonImage->GetWidth() : 0;
    // Stars run down the button's right side, 25 design pixels in from the image's right edge.
    // Star k sits 15 + 17k design pixels below the top. Callers pass only ids whose button exists.
    return Point(Trunc(button->x + (imageWidth - 25) * s), Trunc(button->y + (15 + 17 * k) * s));
}

void CCompetitionScreen::Paint(Graphics& g)
{
    const float s = GetUIScale();
    DeferOverlay(0);
    // The backdrop is drawn in two passes, items before the fish and then those drawn after them.
    DrawMenuBackdrop(g, mBackdrop, false);
    for (auto& fish : mFish)
        fish->Draw(g);
    DrawMenuBackdrop(g, mBackdrop, true);
    mParticles->Draw(&g);

    g.SetTintImages(true);
    g.SetColor(Color(255, 255, 255, Trunc(mFadeAlpha)));
    for (int id = 1; id <= kOpponents; ++id) {
        const CButton* button = mButtons[id].get();
        Image* plate = PlateOf(id);
        if (button == nullptr || plate == nullptr)
            continue;
        // Button positions are in the manager's coordinates, so this screen's x and y are
        // subtracted.
        g.DrawImageStretched(plate, button->x - x, button->y - y, Trunc(plate->GetWidth() * s),
                             Trunc(plate->GetHeight() * s));
    }
    g.SetTintImages(false);
}

void CCompetitionScreen::PaintOverlay(Graphics& g)
{
    const float s = GetUIScale();
    g.SetTintImages(true);
    g.SetColor(Color(255, 255, 255, Trunc(mFadeAlpha)));
    for (int id = 1; id <= kOpponents && mStar; ++id) {
        if (!mButtons[id])
            continue;
        // Opponent id gets id stars: one for the first, eight for the shark.
        for (int k = 0; k < id; ++k) {
            const Point at = StarPosition(id, k);
            g.DrawImageStretched(mStar, at.x - x, at.y - y, Trunc(mStar->GetWidth() * s),
                                 Trunc(mStar->GetHeight() * s));
        }
    }
    g.SetTintImages(false);
    // The fader, reset in the constructor, is drawn last, over the stars.
    ScreenFader::Instance()->Draw(g);
}

}  // namespace Vorn
