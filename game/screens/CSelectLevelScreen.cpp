/*
 * Builds the level map from the level list and tests each level file's existence once. Each tick
 * it works out which level is hovered, current or locked from the profile and the pointer position
 * in design pixels, then animates icon scale and fade. Clicks, Next and the back button go through
 * StartPlayableLevel or Dismiss. StartPlayableLevel parses the level file first and leaves the
 * screen only when the file reads as whole XML. TickProfileSteps runs ahead of the rest of each
 * tick, so a new profile's tutorial or the one-time competition help takes over first.
 */
#include "game/screens/CSelectLevelScreen.h"

#include <cmath>
#include <cstdlib>

#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/LevelPath.h"
#include "game/services/SoundPlayer.h"
#include "game/services/TextLayout.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/services/XmlNode.h"
#include "game/rules/LevelNumbers.h"
#include "game/screens/CButton.h"
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/ScreenFader.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/LazyTransform2D.h"
#include "resources/XMLParser.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

constexpr int kKeyEscape = 27;
// Tick adds 0.01 per update, so the fade starts after 500 updates without pointer activity.
constexpr float kIdleFadeAfter = 5.0f;
// Clicks and button sounds wait until the fade alpha is back up to this. Fading down from 255 by 2
// per update drops below it after 28 updates.
constexpr float kClickableAlpha = 200;
// Per-update step of the Next hint's alpha, so a full fade from 0 to 255 takes about 57 updates.
constexpr float kTipStep = 4.5f;
const Color kHoverLabelColor(0, 50, 255);

// Text ids for the map's notice; Paint picks the damaged text when both states apply.
constexpr int kTextLevelMissing = 1080;
constexpr int kTextLevelDamaged = 1081;

// Empty when the level file reads as whole XML: it opens, parses, and every
// element it opens it also closes (a file cut short does not).
std::string LevelFileProblem(const std::string& path)
{
    XMLParser parser;
    if (!parser.OpenFile(path))
        return "it cannot be read";
    XMLItem item;
    int depth = 0;
    int elements = 0;
    while (parser.NextItem(item)) {
        if (item.type == XMLItemType::Start) {
            ++depth;
            ++elements;
        } else if (item.type == XMLItemType::End) {
            --depth;
        }
    }
    // Parser errors are checked before the counts, so a malformed file reports the parser's
    // message and line rather than its depth.
    if (parser.HasFailed())
        return WideToNarrow(parser.ErrorText()) + " on line " + std::to_string(parser.LineNumber());
    if (elements == 0)
        return "it holds no level";
    // A file that stops after opening a and then opening and closing b ends at depth 1, so it is
    // cut short.
    if (depth != 0)
        return "it is cut short";
    return {};
}

// Truncates toward zero and is used for every scaled size, so 459 * 0.75 = 344.25 gives 344.
int Trunc(float value)
{
    return static_cast<int>(value);
}

// A whole number of design pixels on the 1024 x 768 map (its leading
// integer); false, with problem set, for one off the map.
bool ReadCoordinate(const char* name, const std::u16string& text, int high, float& value, std::string& problem)
{
    // The bounds 0 and high go to LevelWholeIn; ReadLevels passes 1024 for x and 768 for y.
    int read = 0;
    if (!LevelWholeIn(name, text, 0, high, read, problem))
        return false;
    value = static_cast<float>(read);
    return true;
}

const char* IconOf(bool completed, bool locked, bool competition, const std::u16string& rank)
{
    // Locked outranks every other state. Gold gives a gold icon for either kind, but silver only
    // for ordinary levels, so a completed competition level ranked silver shows the plain
    // competition icon.
    if (locked)
        return "IMAGE_LEVEL_ICON_UNACTIVE";
    if (completed && rank == u"gold")
        return competition ? "IMAGE_LEVELCOMPETITION_ICON_GOLD" : "IMAGE_LEVEL_ICON_GOLD";
    if (completed && rank == u"silver" && !competition)
        return "IMAGE_LEVEL_ICON_SILVER";
    return competition ? "IMAGE_LEVELCOMPETITION_ICON" : "IMAGE_LEVEL_ICON";
}

}  // namespace

CSelectLevelScreen::CSelectLevelScreen(GameApp& app) : mApp(app)
{
    // Levels are read first, because the existence loop, the empty check and RefreshStates below
    // all work on mLevels.
    ReadLevels();
    mMenuFont = app.GetScaledFont("FONT_TEXT_MAIN_MENU_SMALL");
    mHintFont = app.GetScaledFont("FONT_TEXT_HINTS");
    mBackground = app.GetResourceImage("IMAGE_SELECTLEVEL", true);
    mUnderlay = app.GetCachedImage("images/menu/next_level/next_level_button_under");
    ScreenFader::Instance()->Reset();
    app.SetCursorKind(CursorKind::Arrow);
    // Checked once here; TickProfileSteps relies on this flag and does not test the file again.
    mTutorialExists = app.FileExistsSynced(NormaliseLevelPath(kTutorial));
    for (LevelEntry& level : mLevels) {
        // A level with no config attribute counts as missing without a file test, and no log line
        // is written for it.
        level.exists = !level.config.empty() && app.FileExistsSynced(level.config);
        // The map only says that a level cannot be found: the log names it.
        if (!level.exists && !level.config.empty())
            app.DebugOutput("The level " + level.config + " cannot be found: there is no file to read there.\n");
    }
    // Without levels there is nothing to start.
    if (mLevels.empty())
        mFileMissing = true;
    // Sets the first icons and the current level, with the pointer still at the map's origin (0,
    // 0).
    RefreshStates();
}

CSelectLevelScreen::~CSelectLevelScreen()
{
    // Out of the tree while the buttons still exist, so they leave with it.
    if (parent)
        parent->DetachChild(this);
}

void CSelectLevelScreen::ReadLevels()
{
    // A damaged list gives no levels, as a missing one does: the map says
    // its levels cannot be found, and the log says why.
    std::string problem;
    XMLParser parser;
    if (!parser.OpenFile(kLevelList))
        problem = "cannot be read";
    XMLItem item;
    while (problem.empty() && parser.NextItem(item)) {
        // Only start tags named Level in the Root_Element section become entries; everything else
        // in the list is skipped.
        if (item.type != XMLItemType::Start || item.section != u"Root_Element" || item.value != u"Level")
            continue;
        LevelEntry level;
        // A missing attribute reads as an empty string. An empty config gives a level with no
        // file, which is never marked as existing.
        auto attribute = [&item](const char16_t* name) {
            const auto it = item.attributes.find(name);
            return it == item.attributes.end() ? std::u16string() : it->second;
        };
        level.config = WideToNarrow(attribute(u"config"));
        std::string where;
        // One bad coordinate throws away the whole list, not only this entry: problem is set, and
        // the clear below empties mLevels.
        if (!ReadCoordinate("x", attribute(u"x"), 1024, level.x, where) ||
            !ReadCoordinate("y", attribute(u"y"), 768, level.y, where)) {
            problem = "is damaged: " + where;
            break;
        }
        // A level is a competition level when its own file has an AiSettings child. No tree, from
        // an empty config or a null result, counts as an ordinary level.
        const std::unique_ptr<XmlNode> root = level.config.empty() ? nullptr : LoadXmlTree(level.config);
        level.competition = root && root->FindChild("AiSettings") != nullptr;
        mLevels.push_back(level);
    }
    if (problem.empty() && parser.HasFailed())
        problem = "is damaged: " + WideToNarrow(parser.ErrorText()) + " on line " + std::to_string(parser.LineNumber());
    if (problem.empty() && mLevels.empty())
        problem = "holds no level";
    if (!problem.empty()) {
        mLevels.clear();
        mApp.DebugOutput(std::string("The level list ") + kLevelList + " " + problem + "; the map shows no levels.\n");
    }
    // mIconIds keeps the same length as mLevels, because RefreshStates and Paint index both by
    // position. Every icon starts locked until RefreshStates runs.
    mIconIds.assign(mLevels.size(), "IMAGE_LEVEL_ICON_UNACTIVE");
}

CButton* CSelectLevelScreen::Button(int buttonId) const
{
    // Any other id gives null, and both buttons are null until the first OnAttached.
    return buttonId == kNext ? mNextButton.get() : buttonId == kBack ? mBackButton.get() : nullptr;
}

// ------------------------------------------------------------ buttons

void CSelectLevelScreen::OnAttached(WidgetManager* mgr)
{
    Widget::OnAttached(mgr);
    const float s = GetUIScale();
    // The buttons are made on the first attach only and attached again to each manager after that.
    // Positions are design pixels times the UI scale, so at scale 0.75 Next sits at (345, 489).
    if (!mNextButton) {
        mNextButton = std::make_unique<CButton>(kNext, this);
        CButton& b = *mNextButton;
        b.buttonImage = mApp.GetResourceImage("IMAGE_BUTTON_NEXT", true);
        b.overImage = mApp.GetResourceImage("IMAGE_BUTTON_NEXT_OVER", true);
        b.downImage = mApp.GetResourceImage("IMAGE_BUTTON_NEXT_CLICKED", true);
        b.disabledImage = mApp.GetResourceImage("IMAGE_BUTTON_NEXT_DISABLED", true);
        b.handCursorOnHover = false;
        const int w = b.buttonImage ? Trunc(b.buttonImage->GetWidth() * s) : 0;
        const int h = b.buttonImage ? Trunc(b.buttonImage->GetHeight() * s) : 0;
        b.SetBounds(Trunc(460 * s), Trunc(652 * s), w, h);
        // Disabled when the last listed level is done; nothing in this file changes that state
        // afterwards.
        UserManager* users = mApp.GetUserManager();
        // Nothing to go on to: every level done, or none at all.
        b.SetDisabled(mLevels.empty() || (users && users->HasCompletedLevel(mLevels.back().config)));
    }
    if (!mBackButton) {
        mBackButton = std::make_unique<CButton>(kBack, this);
        CButton& b = *mBackButton;
        b.label = mApp.GetText(1041);
        b.SetLabelFont(mMenuFont);
        b.SetPaletteEntry(0, Color(0, 0, 0));
        b.SetPaletteEntry(1, kHoverLabelColor);
        b.buttonImage = mApp.GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON", true);
        b.overImage = mApp.GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_OVER", true);
        b.downImage = mApp.GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_CLICKED", true);
        b.handCursorOnHover = false;
        const int iw = b.buttonImage ? b.buttonImage->GetWidth() : 0;
        const int ih = b.buttonImage ? b.buttonImage->GetHeight() : 0;
        // Right-aligned on the 1024-wide design: a 200-pixel image at scale 1 spans x 824 to 1024.
        b.SetBounds(Trunc((1024 - iw) * s), 0, Trunc(iw * s), Trunc(ih * s));
    }
    // The buttons are attached to the manager, not to the screen, so OnDetached has to take them
    // out again.
    mgr->AttachChild(mNextButton.get());
    mgr->AttachChild(mBackButton.get());
}

void CSelectLevelScreen::OnDetached(WidgetManager* mgr)
{
    Widget::OnDetached(mgr);
    // Only buttons already made are detached, so a detach before the first attach skips them.
    for (CButton* b : {mNextButton.get(), mBackButton.get()}) {
        if (b)
            mgr->DetachChild(b);
    }
}

void CSelectLevelScreen::Dismiss()
{
    // The buttons leave with the screen (OnDetached) and are deleted with it.
    if (parent)
        parent->DetachChild(this);
    mApp.DeferDelete(this);
}

// ------------------------------------------------------------ states

void CSelectLevelScreen::RefreshStates()
{
    UserManager* users = mApp.GetUserManager();
    const float s = GetUIScale();
    Image* icon = mApp.GetResourceImage("IMAGE_LEVEL_ICON", false);
    // The hover reach is the icon width times the UI scale, for example 40 for a 40-pixel icon at
    // scale 1.
    const int radius = icon ? Trunc(icon->GetWidth() * s) : 0;
    mHoveredLevel.clear();
    mCurrentLevel.clear();
    // -10 marks that there is no current level; the value stays when every level is done.
    mCurrentIndex = -10;
    int notCompleted = 0;
    for (size_t i = 0; i < mLevels.size(); ++i) {
        const LevelEntry& level = mLevels[i];
        const float distance = std::hypot(level.x - mPointerX, level.y - mPointerY);
        // Of several open levels in reach the last in the list wins.
        if (radius > distance && notCompleted == 0) {
            mHoveredLevel = level.config;
            if (!level.exists) {
                mHoveredLevel.clear();
                // A hovered level without a file is dropped from hover but raises the map's
                // missing notice, and nothing in this file clears mFileMissing again.
                mFileMissing = true;
            }
        }
        const bool completed = users && users->HasCompletedLevel(level.config);
        bool locked = false;
        if (!completed) {
            ++notCompleted;
            // The first uncompleted level is current and each later uncompleted one is locked.
            // Completed levels are never locked: with done, done, open, done, open, index 2 is
            // current and index 4 is locked.
            locked = notCompleted > 1;
            if (!locked) {
                mCurrentLevel = level.config;
                mCurrentIndex = static_cast<int>(i);
                if (!level.exists)
                    mFileMissing = true;
            }
        }
        // The rank is asked only for completed levels, which also implies that users is non-null
        // there.
        const std::u16string rank = completed ? users->GetLevelRank(level.config) : std::u16string();
        mIconIds[i] = IconOf(completed, locked, level.competition, rank);
    }
}

// ------------------------------------------------------------ input

void CSelectLevelScreen::PointerMove(int px, int py)
{
    const float s = GetUIScale();
    // The pointer is stored in design pixels to match the level coordinates: at scale 0.5 a move
    // to (300, 200) stores (600, 400).
    mPointerX = px / s;
    mPointerY = py / s;
    mIdleTime = 0;
    RefreshStates();
}

void CSelectLevelScreen::PointerDown(int px, int py, ClickCode code)
{
    mIdleTime = 0;
    Widget::PointerDown(px, py, code);
    // States are refreshed after the base handler, so the click acts on the level under the
    // pointer right now.
    RefreshStates();
    // Ignored while faded below kClickableAlpha, for any click code other than 1, or when no
    // playable level is under the pointer.
    if (mFadeAlpha < kClickableAlpha || code != 1 || mHoveredLevel.empty())
        return;
    StartPlayableLevel(mHoveredLevel, true);
}

bool CSelectLevelScreen::StartPlayableLevel(const std::string& level, bool mapStart, const char* progressFlag)
{
    // The whole file is parsed before leaving, so a damaged level keeps the map open.
    if (const std::string problem = LevelFileProblem(NormaliseLevelPath(level)); !problem.empty()) {
        // Said once per level on this visit; the map stays, nothing is recorded.
        if (mDamagedLevels.insert(level).second)
            mApp.DebugOutput("The level " + level + " is damaged and cannot be played: " + problem + "\n");
        // Nothing in this file clears mLevelDamaged, so Paint keeps the damaged notice for the
        // rest of the visit.
        mLevelDamaged = true;
        return false;
    }
    // level may be one of this screen's own members, such as mHoveredLevel or mCurrentLevel. It is
    // copied before Dismiss hands the screen over for deferred deletion.
    const std::string start = level;
    Dismiss();
    // The flag is set once the level's board is made.
    mApp.StartLevel(start, mapStart, progressFlag != nullptr ? progressFlag : "");
    return true;
}

void CSelectLevelScreen::KeyPressed(int code)
{
    if (code != kKeyEscape)
        return;
    // Dismiss runs before GoToMainMenu, the same order Released uses for the back button.
    Dismiss();
    mApp.GoToMainMenu();
}

bool CSelectLevelScreen::NextAllowed() const
{
    // Next needs a current level and no missing-file state; a missing file recorded earlier in the
    // visit blocks it.
    return !mFileMissing && !mCurrentLevel.empty();
}

void CSelectLevelScreen::Released(int buttonId)
{
    mIdleTime = 0;
    if (mFadeAlpha < kClickableAlpha)
        return;
    // The click sound plays for either button once the map has faded in, even when Next then does
    // nothing.
    SoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    if (buttonId == kBack) {
        Dismiss();
        mApp.GoToMainMenu();
    } else if (buttonId == kNext && NextAllowed()) {
        StartPlayableLevel(mCurrentLevel, true);
    }
}

void CSelectLevelScreen::HoverEntered(int)
{
    mIdleTime = 0;
    if (mFadeAlpha >= kClickableAlpha)
        SoundPlayer::Instance()->Play("SOUND_OVER_BUTTON", 0);
}

// ------------------------------------------------------------ update

Dialog* CSelectLevelScreen::MakeCompetitionHelp(Image* image, const std::u16string& text)
{
    return new CHelpDialog(mApp, image, text);
}

bool CSelectLevelScreen::TickProfileSteps()
{
    UserManager* users = mApp.GetUserManager();
    if (users == nullptr)
        return false;
    // The tutorial counts as seen only once it can start. One that is not
    // there is said once on this visit, as a missing level is; one its board
    // refused is not started again in this run.
    if (users->GetFlag("tutorial") != 1 && !mTutorialExists && !mTutorialMissing) {
        mTutorialMissing = true;
        mApp.DebugOutput("The tutorial level " + NormaliseLevelPath(kTutorial) + " cannot be found; it is skipped.\n");
    }
    // A tutorial that failed to parse during this visit, or that the app refused, is passed over,
    // so it is not started again on every tick.
    if (users->GetFlag("tutorial") != 1 && mTutorialExists && !mDamagedLevels.contains(kTutorial) &&
        !mApp.WasLevelRefused(NormaliseLevelPath(kTutorial)))
        return StartPlayableLevel(kTutorial, false, "tutorial");
    // The competition help waits until level_6 is done and is shown at most once per profile,
    // because of its flag.
    if (users->GetFlag("competition_open_help") != 1 && users->HasCompletedLevel("data/configs/level_6.xml")) {
        // With tips disabled the help is skipped, but the flag is still set below, so the help
        // does not come back later.
        if (users->GetFlag("disable_tips") != 1) {
            Image* image = mApp.GetCachedImage("images/help/Help_big");
            Dialog* help = image ? MakeCompetitionHelp(image, mApp.GetText(25)) : nullptr;
            // Left for a later visit while it cannot be shown.
            if (help == nullptr)
                return false;
            const float s = GetUIScale();
            const int w = Trunc(image->GetWidth() * s);
            const int h = Trunc(image->GetHeight() * s);
            // Centred in the application: a 400 x 300 image at scale 1 in an 800 x 600 window goes
            // to (200, 150).
            help->SetBounds(mApp.mWidth / 2 - w / 2, mApp.mHeight / 2 - h / 2, w, h);
            mApp.AddDialogAs(DialogIdHelp, help);
            mApp.mWidgetManager->FocusWidget(help);
        }
        users->SetFlag("competition_open_help", 1);
        // True ends the tick. From the next tick on, the open help dialog holds the idle time at
        // zero.
        return true;
    }
    return false;
}

void CSelectLevelScreen::TickIcons()
{
    for (size_t i = 0; i < mLevels.size(); ++i) {
        LevelEntry& level = mLevels[i];
        const bool hovered = level.config == mHoveredLevel && !mHoveredLevel.empty();
        if (static_cast<int>(i) == mCurrentIndex) {
            // The current icon pulses by 0.003 per tick and turns back past its bounds: 1.0 to
            // 1.15 normally, 1.15 to 1.3 when hovered. One swing of 0.15 takes 50 ticks.
            level.scale += mPulseDirection * 0.3f / 100;
            const float low = hovered ? 1.15f : 1.0f;
            const float high = hovered ? 1.3f : 1.15f;
            if (level.scale > high)
                mPulseDirection = -1;
            else if (level.scale < low)
                mPulseDirection = 1;
        } else {
            // Other icons grow by 0.01 per tick toward 1.15 while hovered and shrink back toward
            // 1.0, clamped to that range.
            level.scale = Clamp(level.scale + (hovered ? 0.01f : -0.01f), 1.0f, 1.15f);
        }
    }
}

void CSelectLevelScreen::Tick()
{
    // Without application focus nothing advances: no idle time, no fades and no profile steps.
    if (!mApp.HasFocus())
        return;
    Widget::Tick();
    Invalidate();
    // Profile steps come first, because a started tutorial has already dismissed the screen and a
    // newly added help dialog ends the tick.
    if (TickProfileSteps())
        return;
    // While the help dialog is open, states and icons are not updated and the idle time is held at
    // zero.
    if (mApp.FindDialog(DialogIdHelp) != nullptr) {
        mIdleTime = 0;
        return;
    }
    mIdleTime += 0.01f;
    // PointerWatch also catches activity over the buttons, which PointerMove on the screen does
    // not see.
    if (mPointerWatch.MovedOrClicked(manager))
        mIdleTime = 0;
    RefreshStates();
    TickIcons();

    const float s = GetUIScale();
    bool overNext = false;
    // Hovering Next is hit-tested here from the manager's last pointer position, edges included.
    // This happens only while Next is enabled and the fade is above kClickableAlpha.
    if (mNextButton && !mNextButton->disabled && mFadeAlpha > kClickableAlpha && manager) {
        const CButton& b = *mNextButton;
        const int w = b.buttonImage ? Trunc(b.buttonImage->GetWidth() * s) : 0;
        const int h = b.buttonImage ? Trunc(b.buttonImage->GetHeight() * s) : 0;
        const int px = manager->lastPointerX;
        const int py = manager->lastPointerY;
        overNext = b.x <= px && px <= b.x + w && b.y <= py && py <= b.y + h;
    }
    mHintAlpha = Clamp(mHintAlpha + (overNext ? kTipStep : -kTipStep), 0, 255);

    const bool idle = mIdleTime > kIdleFadeAfter;
    // The screen fade heads toward 0 when idle and back to 255 otherwise, in steps of 2 per tick.
    mFadeAlpha = StepToward(mFadeAlpha, idle ? 0.0f : 255.0f, 2);
    for (size_t i = 0; i < mLevels.size(); ++i) {
        float target = 255;
        if (idle) {
            const int d = std::abs(mCurrentIndex - static_cast<int>(i));
            // When idle, icons near the current level stay partly visible. A distance of 0 or 1
            // keeps 255, 2 gives 127.5, 3 gives 85, and farther icons fade to 0.
            target = d == 0 ? 255.0f : d <= 3 ? 255.0f / d : 0.0f;
        }
        mLevels[i].alpha = StepToward(mLevels[i].alpha, target, 2);
    }
}

// ------------------------------------------------------------ paint

void CSelectLevelScreen::Paint(Graphics& g)
{
    const float s = GetUIScale();
    DeferOverlay(0);
    if (mBackground)
        g.DrawImageStretched(mBackground, 0, 0, width, height);
    g.SetFont(mMenuFont);
    // Tinting is on, so each icon takes its alpha from the colour set just before it is drawn.
    g.SetTintImages(true);
    for (size_t i = 0; i < mLevels.size(); ++i) {
        const LevelEntry& level = mLevels[i];
        g.SetColor(Color(255, 255, 255, Trunc(level.alpha)));
        // Icon ids come from RefreshStates; a missing resource skips that icon only.
        Image* icon = mApp.GetResourceImage(mIconIds[i], true);
        if (icon == nullptr)
            continue;
        LazyTransform2D transform;
        // The UI scale multiplies the pulse or hover scale and the design position: (512, 384) at
        // scale 0.75 draws at (384, 288).
        transform.Scale(level.scale * s, level.scale * s);
        g.DrawImagePartTransformedFloat(icon, transform, Rect(0, 0, icon->GetWidth(), icon->GetHeight()),
                                        level.x * s, level.y * s);
    }
    g.SetColor(Color(255, 255, 255, Trunc(mFadeAlpha)));
    if (mUnderlay) {
        // The underlay sits 8 design pixels left of and above Next's (460, 652) corner and fades
        // with the buttons.
        g.DrawImageStretched(mUnderlay, Trunc(452 * s), Trunc(644 * s), Trunc(mUnderlay->GetWidth() * s),
                             Trunc(mUnderlay->GetHeight() * s));
    }
    g.SetTintImages(false);
    for (CButton* b : {mNextButton.get(), mBackButton.get()}) {
        // The buttons take the fade alpha here at paint time, not in Tick.
        if (b)
            b->alpha = mFadeAlpha;
    }
    if (mFileMissing || mLevelDamaged || mTutorialMissing) {
        Font* font = mApp.GetResourceFont("FONT_TEXT_MAIN_MENU");
        // One line serves all three states, and a damaged level takes precedence over the missing
        // text.
        const std::u16string text = mApp.GetText(mLevelDamaged ? kTextLevelDamaged : kTextLevelMissing);
        const int w = font ? font->StringWidth(text) : 0;
        g.SetFont(font);
        g.SetColor(Color(0, 0, 0));
        // Centred on the design point (512, 384): a 200-pixel string at scale 1 starts at x 412.
        g.DrawString(text, Trunc((512 - w / 2.0f) * s), Trunc(384 * s));
    }
    if (auto* help = dynamic_cast<GameDialog*>(mApp.FindDialog(DialogIdHelp)))
        help->DrawTransition(g);
}

void CSelectLevelScreen::PaintOverlay(Graphics& g)
{
    // The fader is drawn even while the hint is hidden.
    ScreenFader::Instance()->Draw(g);
    if (mHintAlpha <= 0 || !mNextButton)
        return;
    const float s = GetUIScale();
    const std::u16string text = mApp.GetText(1190);
    const int a = Trunc(mHintAlpha);
    const int textWidth = mHintFont ? mHintFont->StringWidth(text) : 0;
    const CButton& next = *mNextButton;
    g.SetTintImages(true);
    g.SetColor(Color(255, 255, 255, a));
    // The tip backing and the text are placed relative to Next in the screen's own coordinates,
    // with the text 90 scaled pixels to the right of the button.
    DrawTipsBack(&g, mApp.Services(), Trunc(textWidth + 20 * s), Trunc((next.x - x) / s + 75),
                 Trunc((next.y - y) / s - 15));
    g.SetTintImages(false);
    g.SetFont(mHintFont);
    g.SetColor(Color(0, 0, 0, a));
    g.DrawString(text, Trunc(next.x - x + 90 * s), next.y - y);
}

}  // namespace Vorn
