#pragma once
// The frame of the game's ten modal dialogs. Each dialog is drawn from its
// background image times the UI scale and kept by the application under its
// GameDialogId. It opens and closes in half a second: meanwhile it paints
// nothing itself and its opener draws its snapshot zoomed and faded from its
// own overlay paint (DrawTransition). A choice starts the closing; when it
// has run out the dialog removes itself and only then acts (OnClosed).
//
// What a dialog adds: its face (DrawFace), its children (the OK and Cancel
// buttons of the frame, or its own through AddChild and LayOutChildren), its
// tool tips (AddTip), its action (OnClosed), and the frame's variants it
// takes (FrameOptions).
#include <memory>
#include <string>
#include <vector>

#include "widgets/Dialog.h"

namespace Vorn {

class DDImage;
class DialogButton;
class Font;
class GameApp;

// Ids of the frame's buttons.
constexpr int kGameDialogOk = 1;
constexpr int kGameDialogCancel = 2;

class GameDialog : public Dialog {
public:
    // Where the OK and Cancel buttons sit.
    enum class ButtonLayout {
        Own,         // the dialog places its children itself
        TwoButtons,  // OK near the top-right corner, Cancel left of it
        OneButton,   // OK centred near the bottom
    };
    // Which of the frame's choice handlings the buttons get.
    enum class ChoiceForm {
        Own,         // the dialog handles Released itself
        TwoButtons,  // OK or Cancel closes; any other id does nothing
        OneButton,   // only OK closes
    };
    // The frame's keys, all ignored while closing.
    enum class KeyRule {
        None,              // the base widget's Tab focus keys only
        SpaceCancels,      // Space: the click sound, then closes as Cancel
        SpaceEscapeAccept, // Space or Escape: closes as OK, with the click sound
        EscapeCancels,     // Escape: the snapshot made anew, closes as Cancel, no sound
    };
    // The width of a tool tip's background.
    enum class TipWidth {
        Plus20,         // the text's width + 20
        Plus20Scaled,   // the text's width + 20 x the UI scale
        ScaledPlus20,   // the text's width / the UI scale + 20
    };
    struct FrameOptions {
        ButtonLayout layout = ButtonLayout::TwoButtons;
        ChoiceForm choices = ChoiceForm::TwoButtons;
        KeyRule keys = KeyRule::None;
        TipWidth tipWidth = TipWidth::Plus20;
        // The face changes while open: the snapshot is made again on closing.
        bool snapshotOnClose = false;
        // Timers stand still while the application is inactive.
        bool pausesWhenInactive = false;
        // Repainted every update.
        bool alwaysDirty = false;
        // A disabled button shows no tool tip.
        bool noTipOnDisabled = false;
    };

    // background: the dialog's picture (from the resource manager, or the
    // opener's); buttonMode -1 makes no base buttons (3: the base's single
    // button, which the dialog then places itself).
    GameDialog(GameApp& app, Image* background, int id, const FrameOptions& options, int buttonMode = -1);
    ~GameDialog() override;

    void OnAttached(WidgetManager* mgr) override;
    void OnDetached(WidgetManager* mgr) override;
    void OrderChanged() override;
    void Tick() override;
    void Paint(Graphics& g) override;
    void SetBounds(int nx, int ny, int nw, int nh) override;
    void PaintOverlay(Graphics& g) override;
    void KeyPressed(int code) override;
    // Never starts the base's dragging of the dialog.
    void PointerButtonDown(int px, int py, int button, int clicks) override;
    void Released(int buttonId) override;
    void HoverEntered(int buttonId) override;

    // The opening or closing picture, drawn by the opener's overlay paint on
    // its own Graphics; nothing while the dialog is fully open.
    virtual void DrawTransition(Graphics& g);
    // The face of the fully open dialog into the snapshot.
    virtual void RenderSnapshot();

    float GetTimer() const { return mTimer; }
    float GetDuration() const { return mDuration; }
    bool IsClosing() const { return mClosing; }
    bool IsFullyOpen() const { return !mClosing && mTimer >= mDuration; }
    bool OkChosen() const { return mOkChosen; }
    bool CancelChosen() const { return mCancelChosen; }
    DialogButton* OkButton() const { return mOk; }
    DialogButton* CancelButton() const { return mCancel; }
    DDImage* Snapshot() const { return mSnapshot.get(); }
    Image* Background() const { return componentImage; }
    float TipAlpha(size_t index) const { return index < mTips.size() ? mTips[index].alpha : 0.0f; }

protected:
    // The dialog's texts (and anything else of its own) on its face, after
    // the background: in Paint and in the snapshot.
    virtual void DrawFace(Graphics& g) { (void)g; }
    // The chosen action, after the dialog has removed itself.
    virtual void OnClosed() {}
    // Animations of its own while open, each update.
    virtual void TickOpen() {}
    // Whether the frame's keys are taken now (the help dialog refuses them
    // while it waits for the player's move).
    virtual bool TakesFrameKeys() { return true; }
    // Offsets of the children from the dialog's corner; the frame places
    // OK and Cancel by its layout.
    virtual void LayOutChildren();

    // The frame's buttons: the resource images of their kind, no hand
    // cursor, no label. withDisabled also sets the disabled image.
    DialogButton* AddOkButton(bool withDisabled = false);
    DialogButton* AddCancelButton(bool withDisabled = false);
    // A child widget of the dialog's own, attached beside it (the dialog owns it).
    Widget* AddChild(std::unique_ptr<Widget> child);
    void SetChildOffset(Widget* child, int dx, int dy);
    // A tool tip over anchor, hovered over the anchor's corner and image
    // size times the UI scale; drawn at offsets (dx, tx) in design pixels.
    void AddTip(Widget* anchor, Image* image, int textNumber, int dx, int tx);
    // timer 0, closing; the snapshot made again when the options ask for it.
    void StartClosing();
    // The tips follow the pointer (done by Tick while open), or all fade.
    void UpdateTips();
    void FadeTips();
    // Whether the snapshot shows this child (the help dialog leaves out its
    // hidden OK button).
    virtual bool PaintsChildInSnapshot(const Widget* child) const { (void)child; return true; }
    void PlayClick();
    Font* TextFont() const { return mTextFont; }
    Font* HintFont() const { return mHintFont; }
    // The background's size times the UI scale, cut to whole pixels.
    int FaceWidth() const;
    int FaceHeight() const;

    GameApp& mApp;
    FrameOptions mOptions;
    Font* mTextFont = nullptr;
    Font* mHintFont = nullptr;
    float mTimer = 0;
    float mDuration = 0.5f;
    bool mClosing = false;
    bool mOkChosen = false;
    bool mCancelChosen = false;

private:
    struct Child {
        std::unique_ptr<Widget> widget;
        int dx = 0;
        int dy = 0;
    };
    struct Tip {
        Widget* anchor = nullptr;
        Image* image = nullptr;
        int textNumber = 0;
        int dx = 0;
        int tx = 0;
        float alpha = 0;
    };

    DialogButton* AddFrameButton(int id, const char* imageBase, bool withDisabled);
    void ShowChildren(bool show);
    int TipBackWidth(const std::u16string& text) const;

    std::vector<Child> mChildren;
    std::vector<Tip> mTips;
    DialogButton* mOk = nullptr;
    DialogButton* mCancel = nullptr;
    std::unique_ptr<DDImage> mSnapshot;
    std::unique_ptr<Graphics> mSnapshotGraphics;
};

}  // namespace Vorn
