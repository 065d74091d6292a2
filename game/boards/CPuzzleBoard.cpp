// The puzzle board: construction, level reading, buttons, input, the update
// and painting.
#include "game/boards/CPuzzleBoard.h"


#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/SoundPlayer.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/services/XmlNode.h"
#include "game/boards/BlurredCopy.h"
#include "game/boards/LevelAttributes.h"
#include "game/boards/PuzzleSet.h"
#include "game/boards/WinCaption.h"
#include "game/screens/ComicsScene.h"
#include "game/screens/CreditsRoll.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/PictureStory.h"
#include "game/screens/ScreenFader.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "resources/ImageLib.h"
#include "widgets/ButtonWidget.h"
#include "widgets/Dialog.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

// Added to the level time and the state timers once per update, so the 8.5 wait of the won state
// in Tick is 850 updates.
constexpr float kTimeStep = 0.01f;
// Change of a hint alpha per update: a full fade from 255 to 0, or back, takes 255 / 4.5, about 57
// updates.
constexpr float kHintFade = 4.5f;
// One ChestFrame is made per entry, in this order, and UpdateChests shows them one after another.
const char* const kChestImages[] = {"images/predmet/sunduk_01", "images/predmet/sunduk_02",
                                    "images/predmet/sunduk_03"};

// Truncates toward zero rather than rounding: 1.9 gives 1 and -1.9 gives -1.
int Trunc(float value)
{
    return static_cast<int>(value);
}

// The node must not be null; an absent attribute gives null.
const XmlAttribute* Attr(const XmlNode* node, const char* name)
{
    return node->FindAttribute(name);
}

// An absent attribute gives an empty string, and an empty end story name makes ContinueWinFlow
// skip the end story.
std::string Text(const XmlNode* node, const char* name)
{
    const XmlAttribute* attribute = node->FindAttribute(name);
    return attribute != nullptr ? attribute->value : std::string();
}

}  // namespace

CPuzzleBoard::CPuzzleBoard(GameApp& app, const std::string& levelPath) : CBaseBoard(app, levelPath)
{
    // The level file is read before PuzzleSet loads the pieces, and its refusal reason is kept in
    // mRefusal alongside the one the pieces report.
    LoadLevelConfig();
    mDialogFont = app.GetResourceFont("FONT_TEXT_DIALOGS");
    mPieces = std::make_unique<PuzzleSet>(app, levelPath);
    UserManager* users = app.GetUserManager();
    // A user flag disable_tips of 1 drops the level's help bubbles; with no user manager they
    // stay.
    if (users != nullptr && users->GetFlag("disable_tips") == 1)
        mHelpDialogs.clear();
    // A level that cannot be played is refused before anything of it runs.
    RefuseLevel(mPieces->GetRefusal());
    app.PlayMusic(1);
    mState = StatePlay;
    // Only the first chest starts active, because mChests is empty only on the first pass;
    // UpdateChests activates each next chest once the one before has faded in.
    for (const char* name : kChestImages) {
        ChestFrame frame;
        frame.image = app.GetCachedImage(name);
        frame.active = mChests.empty();
        mChests.push_back(frame);
    }
}

CPuzzleBoard::~CPuzzleBoard()
{
    mPieces.reset();
    mPictureStory.reset();
    mMenuButton.reset();
    mWinCaption.reset();
    mCredits.reset();
}

// When LoadXmlTree gives no tree, nothing is read and this reader records no refusal, so the level
// is judged only by what the pieces report.
void CPuzzleBoard::LoadLevelConfig()
{
    const std::unique_ptr<XmlNode> root = LoadXmlTree(mLevelPath);
    if (!root)
        return;
    // A number out of its range refuses the level (the first one is the reason).
    std::string& problem = mRefusal;
    mEndStoryName = Text(root.get(), "game_comics_end");
    mFoundPictureText = ReadFoundPictureText(mApp, *root, problem);
    // A background object without a name attribute is skipped; a name with no cached image still
    // adds an item, with a null image and no blurred copy.
    if (const XmlNode* objects = root->FindChild("BackgroundObjects")) {
        for (unsigned int i = 0; i < objects->GetChildCount(); ++i) {
            const XmlNode* node = objects->GetChild(static_cast<int>(i));
            const XmlAttribute* name = Attr(node, "name");
            if (name == nullptr)
                continue;
            BackdropItem item;
            MemoryImage* image = mApp.GetCachedImage(name->value);
            item.image = image;
            ReadSwitch(*node, "afterFish", item.afterFish);
            ReadNumberPair(*node, "pos", item.x, item.y, problem);
            double blur = 0;
            // The blur, the blurred copy and the full alpha are set only when ReadNumberIn
            // succeeds for a blur within 0 to kLevelMaxBlur.
            if (ReadNumberIn(*node, "blur", 0, kLevelMaxBlur, blur, problem)) {
                item.blur = static_cast<float>(blur);
                item.blurredImage = image != nullptr ? MakeBlurredCopy(mApp, name->value, image, item.blur) : nullptr;
                item.alpha = 255;
            }
            mBackgroundObjects.push_back(item);
        }
    }
    // Every child of HelpDialogs is read as a dialog, whatever its element name.
    if (const XmlNode* help = root->FindChild("HelpDialogs")) {
        for (unsigned int i = 0; i < help->GetChildCount(); ++i)
            mHelpDialogs.push_back(ReadHelpDialog(mApp, *help->GetChild(static_cast<int>(i)), problem));
    }
}

// ------------------------------------------------------------ buttons

void CPuzzleBoard::OnAttached(WidgetManager* mgr)
{
    CBaseBoard::OnAttached(mgr);
    CreateButtons(mgr);
}

// The buttons are made on the first attach and kept; later attaches only hand the same widgets to
// the manager again.
void CPuzzleBoard::CreateButtons(WidgetManager* mgr)
{
    const float s = GetUIScale();
    if (!mMenuButton) {
        mMenuButton = std::make_unique<ButtonWidget>(MenuButtonId, this);
        ButtonWidget& b = *mMenuButton;
        b.SetLabelFont(mApp.GetResourceFont("FONT_TEXT_MAIN_MENU_SMALL"));
        b.label = mApp.GetText(1041);
        b.buttonImage = mApp.GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON", true);
        b.overImage = mApp.GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_OVER", true);
        b.downImage = mApp.GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_CLICKED", true);
        b.SetPaletteEntry(0, Color(0, 0, 0));
        b.SetPaletteEntry(1, Color(0, 50, 255));
        const int w = b.buttonImage ? b.buttonImage->GetWidth() : 0;
        const int h = b.buttonImage ? b.buttonImage->GetHeight() : 0;
        // Right-aligned at the top in design pixels, then scaled: with w = 120 and s = 0.75 the
        // left edge is Trunc(904 * 0.75) = 678.
        b.SetBounds(Trunc((1024 - w) * s), 0, Trunc(w * s), Trunc(h * s));
    }
    mgr->AttachChild(mMenuButton.get());
    if (!mSkipButton) {
        auto skip = std::make_unique<ButtonWidget>(SkipButtonId, this);
        skip->buttonImage = mApp.GetResourceImage("IMAGE_SKIP_DIALOG_BUTTON", true);
        skip->overImage = mApp.GetResourceImage("IMAGE_SKIP_DIALOG_BUTTON_OVER", true);
        skip->downImage = mApp.GetResourceImage("IMAGE_SKIP_DIALOG_BUTTON_CLICKED", true);
        const int w = skip->buttonImage ? skip->buttonImage->GetWidth() : 0;
        const int h = skip->buttonImage ? skip->buttonImage->GetHeight() : 0;
        skip->SetBounds(Trunc(940 * s), Trunc(10 * s), Trunc(w * s), Trunc(h * s));
        // mSkipButton owns the skip button; mSkip keeps the raw pointer that UpdatePictureStory
        // and GetSkipButton read.
        mSkip = skip.get();
        mSkipButton = std::move(skip);
    }
    mgr->AttachChild(mSkipButton.get());
    // The skip button stays hidden until ContinueWinFlow starts the end story.
    mSkipButton->SetShown(false);
}

void CPuzzleBoard::OnDetached(WidgetManager* mgr)
{
    CBaseBoard::OnDetached(mgr);
    // After CloseBoard has released the buttons these pointers are null and are skipped; a button
    // without a parent is already detached.
    for (Widget* b : {static_cast<Widget*>(mMenuButton.get()), mSkipButton.get()}) {
        if (b != nullptr && b->parent != nullptr)
            b->parent->DetachChild(b);
    }
}

void CPuzzleBoard::CloseBoard()
{
    CBaseBoard::CloseBoard();
    // The buttons may be the ones that asked for the close: they go after
    // the running update.
    if (mMenuButton)
        mApp.DeferDelete(mMenuButton.release());
    if (mSkipButton)
        mApp.DeferDelete(mSkipButton.release());
    // The skip button now waits for deferred deletion, so the raw pointer is cleared to keep
    // UpdatePictureStory and GetSkipButton from reaching it.
    mSkip = nullptr;
}

void CPuzzleBoard::HoverEntered(int buttonId)
{
    CBaseBoard::HoverEntered(buttonId);
}

void CPuzzleBoard::Released(int buttonId)
{
    SoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    if (buttonId == MenuButtonId) {
        // The piece in hand is put down first, so none stays on the pointer behind the exit
        // dialog.
        mPieces->Drop();
        ShowExitDialog();
    } else if (buttonId == SkipButtonId && mPictureStory) {
        mPictureStory->RequestSkip();
    }
}

void CPuzzleBoard::ShowExitDialog()
{
    OpenExitDialog(false);
}

void CPuzzleBoard::SetPaused(bool paused)
{
    CBaseBoard::SetPaused(paused);
    if (paused)
        mPieces->Drop();
}

void CPuzzleBoard::LeaveToLevelSelect()
{
    // Closed before the screen changes, in the same order ContinueWinFlow uses when it leaves.
    CloseBoard();
    mApp.GoToSelectLevel();
}

// ------------------------------------------------------------ input

Point CPuzzleBoard::ToDesign(int px, int py) const
{
    const float s = GetUIScale();
    // Divides by the UI scale: with s = 0.5, the window point (300, 200) becomes design (600,
    // 400), the space the pieces work in.
    return Point(Trunc(px / s), Trunc(py / s));
}

void CPuzzleBoard::KeyPressed(int code)
{
    // Key code 27 opens the exit dialog, but only while the board is not paused.
    if (code == 27 && !mPaused)
        ShowExitDialog();
}

void CPuzzleBoard::PointerMove(int px, int py)
{
    // The board's own pointer bubbles do not run here.
    Widget::PointerMove(px, py);
    // The held piece follows the pointer only in play; in the other states the move only reaches
    // the widget.
    if (mState != StatePlay)
        return;
    const Point at = ToDesign(px, py);
    mPieces->DragTo(at.x, at.y);
}

void CPuzzleBoard::PointerDrag(int px, int py)
{
    // A drag counts as a move, so the piece follows the pointer whether or not a button is held.
    PointerMove(px, py);
}

void CPuzzleBoard::PointerDown(int px, int py, ClickCode code)
{
    Widget::PointerDown(px, py, code);
    // A click goes to the first of these that applies: the comics phrase, the story frame, then
    // the board state.
    if (mComics) {
        mComics->SkipPhrase();
        return;
    }
    if (mPictureStory) {
        mPictureStory->CompleteCurrentFrame();
        return;
    }
    if (mState == StatePlay) {
        const Point at = ToDesign(px, py);
        mPieces->OnPointerDown(at.x, at.y);
    } else if (mState == StateWon || (mState == StateChests && mChestSequenceDone)) {
        ContinueWinFlow();
    }
}

bool CPuzzleBoard::AllPiecesPlaced() const
{
    return mPieces->IsComplete();
}

// ------------------------------------------------------------ update

void CPuzzleBoard::Tick()
{
    CBaseBoard::Tick();
    // Nothing advances without focus, while paused, or while the close dialog is open.
    if (!mApp.HasFocus() || mPaused || mApp.FindDialog(DialogIdCloseApp) != nullptr)
        return;
    // While comics run nothing else updates; when they report done they are dropped, and after the
    // end comics the flow goes on to the credits, since neither the chests branch nor the won
    // branch of ContinueWinFlow applies.
    if (mComics) {
        if (!mComics->Update())
            return;
        mComics.reset();
        ScreenFader::Instance()->Reset();
        if (mState == StateEndComics)
            ContinueWinFlow();
        return;
    }
    if (mPictureStory) {
        UpdatePictureStory();
        return;
    }
    // Outside a picture story the skip hint fades toward 0.
    mHint1172Alpha = Clamp(mHint1172Alpha - kHintFade, 0, 255);
    if (mWinCaption)
        mWinCaption->Update();
    if (mState == StatePlay) {
        // Level time counts only in play, and the end is checked on each update of play.
        mLevelTime += kTimeStep;
        CheckLevelEnd();
    }
    // Once the credits run, the chests and the won timer stop; when the credits finish, the flow
    // goes on and closes the board.
    if (mCredits) {
        if (mCredits->Update())
            ContinueWinFlow();
        return;
    }
    if (mState == StateChests) {
        UpdateChests();
        // The salute starts only after the last chest is shown and the one before it has faded
        // out.
        if (mChestSequenceDone)
            UpdateSalute();
    } else if (mState == StateWon) {
        mStateTimer += kTimeStep;
        // The won state moves on by itself after 850 updates unless a click has advanced it first.
        if (mStateTimer > 8.5f)
            ContinueWinFlow();
    }
}

void CPuzzleBoard::UpdatePictureStory()
{
    bool over = false;
    // The hover test uses the skip button's position and its image's own width and height.
    if (mSkip != nullptr && mSkip->shown && mSkip->buttonImage != nullptr) {
        const int mx = mApp.mWidgetManager->lastPointerX;
        const int my = mApp.mWidgetManager->lastPointerY;
        over = mx >= mSkip->x && mx <= mSkip->x + mSkip->buttonImage->GetWidth() && my >= mSkip->y &&
               my <= mSkip->y + mSkip->buttonImage->GetHeight();
    }
    mHint1172Alpha = Clamp(mHint1172Alpha + (over ? kHintFade : -kHintFade), 0, 255);
    // The menu button is hidden on every update while the story runs, and shown again once the
    // story ends.
    if (mMenuButton)
        mMenuButton->SetShown(false);
    if (!mPictureStory->Update())
        return;
    if (mMenuButton)
        mMenuButton->SetShown(true);
    if (mSkipButton)
        mSkipButton->SetShown(false);
    // By the time the story ends, the found-picture text and the story name are both cleared, so
    // ContinueWinFlow goes on to the credits.
    ScreenFader::Instance()->Reset();
    mPictureStory.reset();
    ContinueWinFlow();
}

// ------------------------------------------------------------ painting

void CPuzzleBoard::Paint(Graphics& g)
{
    // Comics or a story replace the board's own drawing; the win caption and the credits are drawn
    // over whatever was painted.
    BeginBoardPaint(g);
    if (mComics) {
        mComics->Draw(g);
    } else if (mPictureStory) {
        mPictureStory->Draw(g);
    } else {
        CBaseBoard::Paint(g);
        mPieces->Draw(g);
        if (mState == StateChests)
            DrawChests(g);
    }
    if (mWinCaption)
        mWinCaption->Draw(g);
    if (mCredits)
        mCredits->Draw(g);
}

}  // namespace Vorn
