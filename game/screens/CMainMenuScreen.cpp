/*
 * Runs the title screen as one widget whose buttons it owns but attaches to the manager. The
 * constructor loads fonts, splash pictures, the black cover, fish and backdrop, and each attach
 * creates or re-attaches the buttons. Each focused tick either steps the splash sequence, with the
 * buttons hidden until it ends, or runs the menu: idle fade, particles, fish, plate hover and the
 * delayed opening of the profile list. Paint draws the scene back to front; the overlay pass draws
 * the splash or cover, then open dialogs' transitions. State kept for the whole run lives in gRun.
 */
#include "game/screens/CMainMenuScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "util/MersenneRandom.h"
#include "display/DDImage.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/ParticleManager.h"
#include "game/services/SoundPlayer.h"
#include "game/services/TextLayout.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/screens/CButton.h"
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/MenuBackdrop.h"
#include "game/screens/SwimmingObject.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

// One run of the program: splashes once, the menu text colour from the
// background file.
struct RunState {
    // Cleared when the sequence ends or when neither splash picture loads, so later main menus of
    // the run skip it.
    bool splashPending = true;
    // Handed to ReadMenuBackdrop by each constructor and used for the button labels and profile
    // texts; red until then.
    Color textColor{255, 0, 0};
};
RunState gRun;

const Color kHoverLabelColor(0, 50, 255);
// Idle time grows 0.01 per tick, so the fade starts after about 500 ticks with no pointer activity
// and no profile or options dialog open.
constexpr float kIdleFadeAfter = 5.0f;
// Below this fade alpha, clicks, hover sounds and button actions are refused.
constexpr float kClickableAlpha = 200;

// Truncates toward zero, so 755 at scale 1.5 becomes 1132, not 1133.
int Trunc(float value)
{
    return static_cast<int>(value);
}

}  // namespace

void CMainMenuScreen::ResetRunState()
{
    gRun = RunState();
}

bool CMainMenuScreen::IsSplashPending()
{
    return gRun.splashPending;
}

Color CMainMenuScreen::GetMenuTextColor()
{
    return gRun.textColor;
}

CMainMenuScreen::CMainMenuScreen(GameApp& app) : mApp(app)
{
    mMenuFont = app.GetScaledFont("FONT_TEXT_MAIN_MENU");
    mSmallFont = app.GetScaledFont("FONT_TEXT_MAIN_MENU_SMALL");
    mNoticeFont = app.GetScaledFont("FONT_TEXT_COPYRIGHT");

    mSecondSplash = app.GetCachedImage("zembdata/splash2");
    mFirstSplash = app.GetCachedImage("zembdata/splash1");
    // The second splash is shown first when it loads; StepSplash moves on to the first afterwards.
    mCurrentSplash = mSecondSplash ? mSecondSplash : mFirstSplash;
    if (mCurrentSplash == nullptr)
        gRun.splashPending = false;

    // An 8 by 8 image stretched over the whole screen; it starts fully opaque black, so each menu
    // opens covered and fades in.
    mCover = std::make_unique<DDImage>();
    mCover->CreateEmpty(8, 8);
    FillCover();

    // More fish as the player gets on.
    UserManager* users = app.GetUserManager();
    UserRecord* user = users ? users->GetActiveUser() : nullptr;
    // 12 completed levels give 12 / 5 + 1 = 3 fish; with no manager or no active profile there is
    // 1.
    const size_t count = (user ? user->mCompletedLevels.size() : 0) / 5 + 1;
    for (size_t i = 0; i < count; ++i) {
        // Values under 30 and 30 to 59 pick the first two kinds; the rest pick the third. A fish
        // whose image does not load is left out.
        const int r = RandomBelow(100);
        const char* id = r < 30 ? "IMAGE_CELL_RAK" : r < 60 ? "IMAGE_CELL_YELLOW_TANG" : "IMAGE_CELL_YELLOW";
        if (Image* image = app.GetResourceImage(id, true))
            mFish.push_back(std::make_unique<SwimmingObject>(app, image));
    }

    mParticles = std::make_unique<ParticleManager>(60.0f);
    ReadMenuBackdrop(app, kMenuBackdropFile, mBackdrop, gRun.textColor);
    mButtonPlate = app.GetCachedImage("images/menu/podloshka");
    mPlateImages[0] = app.GetCachedImage("images/menu/profiles_button");
    mPlateImages[1] = app.GetCachedImage("images/menu/profiles_button_over");
    mPlateImages[2] = app.GetCachedImage("images/menu/profiles_button_clicked");
    app.SetCursorKind(CursorKind::Arrow);
}

CMainMenuScreen::~CMainMenuScreen()
{
    // Out of the tree while the buttons still exist, so they leave with it.
    if (parent)
        parent->DetachChild(this);
}

CButton* CMainMenuScreen::GetButton(int buttonId) const
{
    // Null for unknown ids, and for the logo when its pictures did not load.
    switch (buttonId) {
    case kQuit:
        return mQuitButton.get();
    case kLevelMap:
        return mLevelMapButton.get();
    case kCompetition:
        return mCompetitionButton.get();
    case kOptions:
        return mOptionsButton.get();
    case kLogo:
        return mLogoButton.get();
    default:
        return nullptr;
    }
}

// ------------------------------------------------------------ buttons

void CMainMenuScreen::CreateButtons(WidgetManager* mgr)
{
    const float s = GetUIScale();
    Image* normal = mApp.GetResourceImage("IMAGE_MAINMENU_BUTTON", true);
    Image* over = mApp.GetResourceImage("IMAGE_MAINMENU_BUTTON_OVER", true);
    Image* down = mApp.GetResourceImage("IMAGE_MAINMENU_BUTTON_CLICKED", true);
    struct Entry {
        std::unique_ptr<CButton>& button;
        int id;
        int text;
        int y;
    };
    Entry entries[] = {
        {mLevelMapButton, kLevelMap, 1000, 66},
        {mCompetitionButton, kCompetition, 1001, 145},
        {mOptionsButton, kOptions, 1004, 223},
        {mQuitButton, kQuit, 1003, 302},
    };
    for (Entry& e : entries) {
        // Buttons are made on the first attach only; later attaches just attach them again.
        if (!e.button) {
            e.button = std::make_unique<CButton>(e.id, this);
            CButton& b = *e.button;
            b.label = mApp.GetText(e.text);
            b.buttonImage = normal;
            b.overImage = over;
            b.downImage = down;
            b.SetLabelFont(mMenuFont);
            // Entry 0 takes the backdrop's text colour, entry 1 the blue also used for the hovered
            // plate.
            b.SetPaletteEntry(0, gRun.textColor);
            b.SetPaletteEntry(1, kHoverLabelColor);
            const int w = normal ? Trunc(normal->GetWidth() * s) : 0;
            const int h = normal ? Trunc(normal->GetHeight() * s) : 0;
            // Positions are design pixels times the scale: at 1.5 the level map button sits at
            // 1132, 99.
            b.SetBounds(Trunc(755 * s), Trunc(e.y * s), w, h);
        }
        mgr->AttachChild(e.button.get());
        // Hidden during the splash; Tick shows them when the sequence ends.
        if (gRun.splashPending)
            e.button->SetShown(false);
    }

    Image* logo = mApp.GetCachedImage("zembdata/logo_na");
    Image* logoOver = mApp.GetCachedImage("zembdata/logo_a");
    if (!mLogoButton && logo && logoOver) {
        mLogoButton = std::make_unique<CButton>(kLogo, this);
        mLogoButton->buttonImage = logo;
        mLogoButton->overImage = logoOver;
        // Only the bottom edge is scaled: a 100-high logo at scale 1.5 spans y 1007 to 1107 at its
        // unscaled size.
        mLogoButton->SetBounds(0, Trunc(738 * s) - logo->GetHeight(), logo->GetWidth(), logo->GetHeight());
    }
    if (mLogoButton)
        mgr->AttachChild(mLogoButton.get());
}

void CMainMenuScreen::ShowButtons(bool show)
{
    // Includes the logo, which the fade loop in Tick leaves out.
    for (CButton* b : {mQuitButton.get(), mLevelMapButton.get(), mCompetitionButton.get(), mOptionsButton.get(),
                       mLogoButton.get()}) {
        if (b)
            b->SetShown(show);
    }
}

void CMainMenuScreen::OnAttached(WidgetManager* mgr)
{
    Widget::OnAttached(mgr);
    CreateButtons(mgr);
}

void CMainMenuScreen::OnDetached(WidgetManager* mgr)
{
    Widget::OnDetached(mgr);
    // The buttons hang from the manager, not from this widget, so they must be detached one by
    // one.
    for (CButton* b : {mQuitButton.get(), mLevelMapButton.get(), mCompetitionButton.get(), mOptionsButton.get(),
                       mLogoButton.get()}) {
        if (b)
            mgr->DetachChild(b);
    }
}

void CMainMenuScreen::Dismiss()
{
    // The buttons leave with the screen (OnDetached) and are deleted with it.
    if (parent)
        parent->DetachChild(this);
    // Released goes on to call the application after Dismiss, so deletion has to wait.
    mApp.DeferDelete(this);
}

// ------------------------------------------------------------ input

void CMainMenuScreen::PointerMove(int px, int py)
{
    mIdleTime = 0;
    mApp.TrailBubble(GameApp::TrailPlace::MainMenu, mParticles.get(), px, py);
}

void CMainMenuScreen::PointerDown(int px, int py, ClickCode code)
{
    mIdleTime = 0;
    Widget::PointerDown(px, py, code);
}

void CMainMenuScreen::PointerUp(int px, int py, ClickCode code)
{
    mIdleTime = 0;
    Widget::PointerUp(px, py, code);
    // Only a release with code 1 while the menu is faded in counts.
    if (mFadeAlpha < kClickableAlpha || code != 1)
        return;
    // A release over the plate starts a 0.2 delay; while one is pending a second click does
    // nothing, and Tick opens the list when it runs out.
    if (!gRun.splashPending && mPlateHovered && mPlateDelay < 0) {
        mPlateDelay = 0.2f;
        SoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    }
}

void CMainMenuScreen::HoverEntered(int)
{
    // No sound and no idle reset while the splash runs.
    if (gRun.splashPending)
        return;
    mIdleTime = 0;
    if (mFadeAlpha >= kClickableAlpha)
        SoundPlayer::Instance()->Play("SOUND_OVER_BUTTON", 0);
}

void CMainMenuScreen::Released(int buttonId)
{
    mIdleTime = 0;
    if (mFadeAlpha < kClickableAlpha)
        return;
    SoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    switch (buttonId) {
    case kQuit:
        mApp.Shutdown();
        break;
    case kLevelMap:
        // The screen is dismissed before the next one is shown.
        Dismiss();
        mApp.ShowSelectLevel();
        break;
    case kOptions:
        OpenOptions();
        break;
    case kCompetition:
        Dismiss();
        mApp.ShowCompetition();
        break;
    case kLogo:
        // Only a link file's http or https address is ever opened.
        if (mApp.FileExistsSynced("website.url"))
            mApp.OpenURL("website.url", false);
        break;
    default:
        break;
    }
}

bool CMainMenuScreen::AnyDialogOf(std::initializer_list<int> ids) const
{
    // True when any listed id has an open dialog.
    return std::any_of(ids.begin(), ids.end(), [this](int id) { return mApp.FindDialog(id) != nullptr; });
}

void CMainMenuScreen::OpenOptions()
{
    Image* background = mApp.GetResourceImage("IMAGE_SETTINGS_BACK", true);
    // Nothing opens when the background or the dialog cannot be made.
    if (background == nullptr)
        return;
    Dialog* dialog = mApp.MakeOptionsDialog();
    if (dialog == nullptr)
        return;
    const float s = GetUIScale();
    const int w = Trunc(background->GetWidth() * s);
    const int h = Trunc(background->GetHeight() * s);
    // Centred: a 600-wide background at scale 1.5 gives w 900, and in a 1536-wide window x = 768 -
    // 450 = 318.
    dialog->SetBounds(mApp.mWidth / 2 - w / 2, mApp.mHeight / 2 - h / 2, w, h);
    mApp.AddDialogAs(DialogIdOptions, dialog);
    mApp.mWidgetManager->FocusWidget(dialog);
}

void CMainMenuScreen::OpenProfileList()
{
    Image* background = mApp.GetResourceImage("IMAGE_PROFILES", true);
    if (background == nullptr)
        return;
    Dialog* dialog = mApp.MakeUserManagerDialog(background);
    if (dialog == nullptr)
        return;
    const float s = GetUIScale();
    const int w = Trunc(background->GetWidth() * s);
    const int h = Trunc(background->GetHeight() * s);
    // Halves are taken in float and truncated, so an odd w lands one pixel left of OpenOptions'
    // integer halving: w 901 gives 317, not 318.
    dialog->SetBounds(Trunc(mApp.mWidth / 2 - w * 0.5f), Trunc(mApp.mHeight / 2 - h * 0.5f), w, h);
    mApp.AddDialogAs(DialogIdUserManager, dialog);
    mApp.mWidgetManager->FocusWidget(dialog);
}

// ------------------------------------------------------------ update

void CMainMenuScreen::FillCover()
{
    // The cover alpha can go below 0 in Tick's fade, so it is clamped before becoming a byte.
    const int alpha = std::clamp(Trunc(mCoverAlpha), 0, 255);
    FillImage(mCover.get(), static_cast<std::uint8_t>(alpha), 0, 0, 0);
}

bool CMainMenuScreen::StepSplash()
{
    // Cover steps of 2.55 take about 100 ticks each way; the hold ends after its time passes 2.0
    // at 0.01 per tick.
    float alpha = mCoverAlpha;
    bool ended = false;
    switch (mSplashPhase) {
    case kSplashUncovering:
        alpha -= 2.55f;
        if (alpha <= 0)
            mSplashPhase = kSplashShown;
        break;
    case kSplashShown:
        mSplashHoldTime += 0.01f;
        if (mSplashHoldTime > 2.0f)
            mSplashPhase = kSplashCovering;
        break;
    default:
        alpha += 2.55f;
        if (alpha >= 255) {
            // With both pictures loaded and different, the second is followed by the first under a
            // full cover. With only one, or the same picture twice, the sequence ends after one
            // showing.
            if (mFirstSplash != nullptr && mCurrentSplash == mSecondSplash && mSecondSplash != mFirstSplash) {
                mCurrentSplash = mFirstSplash;
                mSplashPhase = kSplashUncovering;
                mSplashHoldTime = 0;
            } else {
                ended = true;
            }
        }
        break;
    }
    // The clamp leaves the cover at 255 when the sequence ends, and Tick's menu branch then fades
    // it away.
    mCoverAlpha = std::clamp(alpha, 0.0f, 255.0f);
    return ended;
}

void CMainMenuScreen::UpdatePlateHover()
{
    const float s = GetUIScale();
    Image* plate = mPlateImages[0];
    const int w = plate ? plate->GetWidth() : 0;
    const int h = plate ? plate->GetHeight() : 0;
    const int px = manager->lastPointerX;
    const int py = manager->lastPointerY;
    // The hover box is the unscaled plate width centred on kPlateCentre, with y running from 10 to
    // the height plus 10, all scaled. The bounds are strict, so the edges themselves do not count.
    const bool over = manager->pointerInWindow && Trunc((kPlateCentre - w / 2) * s) < px &&
                      px < Trunc((kPlateCentre + w / 2) * s) && Trunc(10 * s) < py && py < Trunc((h + 10) * s);
    // The hover sound plays only on entering, not on every tick inside.
    if (over && !mPlateHovered)
        SoundPlayer::Instance()->Play("SOUND_OVER_BUTTON", 0);
    mPlateHovered = over;
}

void CMainMenuScreen::Tick()
{
    // Without focus nothing advances: splash, fade, cover, fish and the plate delay all stop.
    if (!mApp.HasFocus())
        return;
    Widget::Tick();
    Invalidate();

    if (gRun.splashPending) {
        // Hidden again on every splash tick, so the buttons stay hidden until StepSplash reports
        // the end.
        ShowButtons(false);
        if (StepSplash()) {
            gRun.splashPending = false;
            ShowButtons(true);
        }
        FillCover();
        return;
    }

    mIdleTime += 0.01f;
    // Pointer activity the watch sees, including over the buttons, restarts the idle time, as does
    // an open options or profile dialog.
    if (mPointerWatch.MovedOrClicked(manager))
        mIdleTime = 0;
    if (AnyDialogOf({DialogIdOptions, DialogIdUserManager, DialogIdCreateUser}))
        mIdleTime = 0;
    mFadeAlpha = StepToward(mFadeAlpha, mIdleTime > kIdleFadeAfter ? 0.0f : 255.0f, 2);
    // The logo keeps full alpha.
    for (CButton* b : {mQuitButton.get(), mLevelMapButton.get(), mCompetitionButton.get(), mOptionsButton.get()}) {
        if (b)
            b->alpha = mFadeAlpha;
    }
    mParticles->Update(0.01f);
    // The cover starts at 255 for every menu, so a menu made after the splash fades in from black.
    if (mCoverAlpha > 0) {
        mCoverAlpha -= 2.55f;
        FillCover();
    }
    UserManager* users = mApp.GetUserManager();
    // With no profiles the create-user dialog opens; once it exists it is not opened again.
    if (users && users->GetUserCount() == 0 && mApp.FindDialog(DialogIdCreateUser) == nullptr)
        mApp.ShowCreateUserDialog();
    for (auto& fish : mFish)
        fish->Swim(1.0f, true);
    // While a profile or options dialog is open the hover keeps its last value.
    if (manager && !AnyDialogOf({DialogIdUserManager, DialogIdCreateUser, DialogIdOptions}))
        UpdatePlateHover();
    // A pending delay keeps the plate shown as clicked; after about 20 ticks the list opens and
    // the hover clears.
    if (mPlateDelay >= 0) {
        mPlateHovered = true;
        mPlateDelay -= 0.01f;
        if (mPlateDelay < 0) {
            OpenProfileList();
            mPlateHovered = false;
        }
    }
}

// ------------------------------------------------------------ paint

void CMainMenuScreen::Paint(Graphics& g)
{
    const float s = GetUIScale();
    DeferOverlay(0);
    // The backdrop is drawn in two passes with the fish between them.
    DrawMenuBackdrop(g, mBackdrop, false);
    for (auto& fish : mFish)
        fish->Draw(g);
    DrawMenuBackdrop(g, mBackdrop, true);
    mParticles->Draw(&g);

    const int fade = Trunc(mFadeAlpha);
    // With tinting on, the white colour's alpha fades the plate pictures with the menu.
    g.SetTintImages(true);
    g.SetColor(Color(255, 255, 255, fade));
    Image* plate = mPlateImages[0];
    // Picture 2 while the click delay is pending, 1 when hovered, 0 otherwise.
    Image* shown = mPlateHovered ? mPlateImages[mPlateDelay >= 0 ? 2 : 1] : plate;
    if (plate && shown) {
        // Placed by the normal plate's width but sized by the picture shown.
        g.DrawImageStretched(shown, Trunc((kPlateCentre - plate->GetWidth() / 2) * s), Trunc(10 * s),
                             Trunc(shown->GetWidth() * s), Trunc(shown->GetHeight() * s));
    }

    UserManager* users = mApp.GetUserManager();
    const std::u16string name = users ? users->GetActiveUserName() : std::u16string();
    // No active profile name means no profile texts.
    if (!name.empty()) {
        Color colour = mPlateHovered ? kHoverLabelColor : gRun.textColor;
        colour.alpha = fade;
        g.SetColor(colour);
        const int centre = Trunc(kPlateCentre * s);
        const std::u16string line1 = mApp.GetText(1005) + name;
        if (mMenuFont) {
            g.SetFont(mMenuFont);
            g.DrawString(line1, centre - mMenuFont->StringWidth(line1) / 2, Trunc(65 * s));
        }
        const std::u16string line2 = mApp.GetText(1006);
        if (mSmallFont) {
            g.SetFont(mSmallFont);
            g.DrawString(line2, centre - mSmallFont->StringWidth(line2) / 2, Trunc(120 * s));
        }
    }

    g.SetColor(Color(255, 255, 255, fade));
    if (mButtonPlate) {
        g.DrawImageStretched(mButtonPlate, Trunc(750 * s), Trunc(60 * s), Trunc(mButtonPlate->GetWidth() * s),
                             Trunc(mButtonPlate->GetHeight() * s));
    }

    // The notice line does not fade.
    const std::u16string notice = mApp.GetText(1405);
    const int noticeWidth = mNoticeFont ? mNoticeFont->StringWidth(notice) : 0;
    const int nx = mApp.mWidth / 2 - noticeWidth / 2;
    g.SetColor(Color(255, 255, 255));
    // The tip background gets nx in design pixels and an unscaled y of 731, while the text itself
    // uses screen pixels.
    DrawTipsBack(&g, mApp.Services(), noticeWidth + 20, Trunc(nx / s - 10 / s), 731);
    g.SetColor(Color(0, 0, 0));
    g.SetFont(mNoticeFont);
    g.DrawString(notice, nx, Trunc(748 * s));
    // Tinting is turned off so that later painting is not faded.
    g.SetTintImages(false);
}

void CMainMenuScreen::PaintOverlay(Graphics& g)
{
    // During the splash the picture and the cover are drawn over the buttons and the whole menu.
    if (gRun.splashPending) {
        if (mCurrentSplash)
            g.DrawImageStretched(mCurrentSplash, 0, 0, width, height);
        g.DrawImageStretched(mCover.get(), 0, 0, width, height);
        return;
    }
    if (mCoverAlpha > 0)
        g.DrawImageStretched(mCover.get(), 0, 0, width, height);
    // Dialog transitions are drawn after the cover, so they are never hidden by it.
    if (auto* options = dynamic_cast<GameDialog*>(mApp.FindDialog(DialogIdOptions)))
        options->DrawTransition(g);
    if (auto* profiles = dynamic_cast<GameDialog*>(mApp.FindDialog(DialogIdUserManager)))
        profiles->DrawTransition(g);
}

}  // namespace Vorn
