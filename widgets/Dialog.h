#pragma once
// A framed, draggable box with a centred header, a word-wrapped body, a
// centred footer and up to two DialogButtons along its bottom. The buttons
// are top-level widgets kept just above the dialog; their presses and
// releases go to the DialogListener as ChoicePressed and ChoiceReleased, and
// the id of the released button becomes the result a caller can wait for.
//
// Colour table: 0 header, 1 body, 2 footer, 3 button label (handed to the
// buttons), 4 button label while hovered (handed to the buttons), 5 inner
// box and 6 outline of the drawn frame.
#include <climits>
#include <memory>
#include <string>

#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

namespace Vorn {

class DialogButton;
class DialogListener;
class Font;
class Image;

// 1 "YES" and "NO", 2 "OK" and "CANCEL", 3 one button labelled with the
// footer, anything else (the game passes -1) no buttons.
using DialogButtonMode = int;

struct DialogButtonId {
    static constexpr int Yes = 1000;  // yes, ok, or the single button
    static constexpr int No = 1001;   // no, cancel
};

class Dialog : public Widget, public ButtonListener {
public:
    static constexpr int kNoResult = INT_MAX;
    // How far the dialog can be dragged past each edge of the manager's area.
    static constexpr int kDragOverhang = 8;

    DialogListener* dialogListener = nullptr;  // null: the application's
    Image* componentImage;                     // null: a drawn frame
    std::unique_ptr<DialogButton> yesButton;
    std::unique_ptr<DialogButton> noButton;
    std::u16string header;
    std::u16string footer;
    std::u16string lines;
    DialogButtonMode buttonMode;
    std::unique_ptr<Font> headerFont;  // made when first needed
    std::unique_ptr<Font> linesFont;
    int linesJustification = 0;  // as for wrapped text: 0 centred
    int lineSpacingOffset = 0;
    int buttonHeight;
    Insets borderInsets;
    Insets contentInsets{24, 24, 24, 24};
    int headerGap = 10;
    bool dragging = false;
    int dragX = 0;  // grab point within the dialog
    int dragY = 0;
    int dialogId;
    bool isModal;
    int result = kNoResult;
    int buttonGap = 8;
    int buttonMargin = 0;

    Dialog(Image* component, Image* buttonComponent, int id, bool modal, const std::u16string& headerText,
           const std::u16string& linesText, const std::u16string& footerText, DialogButtonMode mode);
    ~Dialog() override;

    void SetPaletteEntry(int index, const Color& color) override;
    void SetBounds(int nx, int ny, int nw, int nh) override;
    void OnAttached(WidgetManager* mgr) override;
    void OnDetached(WidgetManager* mgr) override;
    void OrderChanged() override;
    void Paint(Graphics& g) override;
    void PointerButtonDown(int px, int py, int button, int clicks) override;
    void PointerButtonUp(int px, int py, int button, int clicks) override;
    void PointerDrag(int px, int py) override;

    void Pressed(int buttonId) override;
    void Released(int buttonId) override;

    // Both buttons take a copy; the dialog keeps copies of the others.
    virtual void SetChoiceFont(Font* font);
    virtual void SetTitleFont(Font* font);
    virtual void SetBodyFont(Font* font);
    virtual int HeightForWidth(int w);
    virtual bool IsModal();
    // Runs the application's update steps until a button is released, the
    // dialog leaves the manager or the application stops; with kill, the
    // application then removes the dialog. Answers the result.
    virtual int WaitForChoice(bool kill);

private:
    void EnsureFonts();
    DialogListener* Listener() const;
};

}  // namespace Vorn
