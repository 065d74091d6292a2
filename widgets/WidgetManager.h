#pragma once
// The root of the widget tree and the one place where input meets widgets.
// The application gives it the image to draw into and the window-to-widget
// pointer mapping, calls its tick and paint passes, and hands it the queued
// mouse and keyboard input. It keeps the hovered, pressed, focus and modal
// widgets, the stack of modal records, the held buttons, the keys that are
// down and the overlay paints of the running paint pass.
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "graphics/Rect.h"
#include "widgets/Widget.h"
#include "widgets/WidgetAppServices.h"
#include "widgets/WidgetContainer.h"

namespace Vorn {

class Graphics;
class Image;

// Mouse buttons as a bit set.
struct ButtonMask {
    static constexpr int Left = 1;
    static constexpr int Right = 2;
    static constexpr int Middle = 4;

    static constexpr int FromClickCode(ClickCode code) { return code < 0 ? Right : code == 3 ? Middle : Left; }
};

// One byte per virtual-key code 0 to 254; 1 while the key is down.
using KeyDownTable = std::array<std::uint8_t, 255>;

struct ModalRecord {
    Widget* widget = nullptr;
    Widget* previousModal = nullptr;
    Widget* previousFocus = nullptr;
    FlagModifier previousModifier;
    // The widget left the tree after it was pushed; only compared, never used.
    bool widgetLeft = false;
};

struct OverlayEntry {
    Widget* widget = nullptr;
    int priority = 0;
};

class WidgetManager : public WidgetContainer {
public:
    // Locks a display surface image for a paint pass (true when locked) and
    // unlocks it again. The display back end installs them; by default no
    // image needs a lock.
    using SurfaceLockHook = bool (*)(Image* image);
    using SurfaceUnlockHook = void (*)(Image* image);
    static void SetSurfaceLockHooks(SurfaceLockHook lock, SurfaceUnlockHook unlock);

    Widget* ctrlTabWidget = nullptr;
    Graphics* currentGraphics = nullptr;
    WidgetAppServices* app = nullptr;
    Image* drawImage = nullptr;
    Widget* popupWidget = nullptr;
    std::vector<OverlayEntry> overlayQueue;
    int overlayMin = INT_MAX;
    bool appHasFocus = true;
    Widget* focusWidget = nullptr;
    Widget* pressedWidget = nullptr;
    Widget* overWidget = nullptr;
    Widget* modalWidget = nullptr;
    FlagModifier inactiveModifier;
    FlagModifier belowModalModifier;
    FlagModifier defaultBelowModalModifier{0, WidgetFlag::Pointer | WidgetFlag::Focus};
    std::vector<ModalRecord> modalStack;  // newest last
    int mapDstX = 0;
    int mapDstY = 0;
    int mapDstWidth = 0;
    int mapDstHeight = 0;
    int mapSrcX = 0;
    int mapSrcY = 0;
    int mapSrcWidth = 0;
    int mapSrcHeight = 0;
    bool pointerInWindow = false;
    int lastPointerX = 0;
    int lastPointerY = 0;
    int pressedButtons = 0;  // ButtonMask
    KeyDownTable keyDown{};
    int defaultFlags = WidgetFlag::Default;

    // A null application is allowed: the cursor calls then do nothing.
    explicit WidgetManager(WidgetAppServices* application);
    // The top-level widgets are taken out of the tree (not deleted), so none
    // is left pointing at a manager that is gone.
    ~WidgetManager() override;

    void ForgetWidget(Widget* widget) override;
    void FocusWidget(Widget* widget) override;

    // ------------------------------------------------ application side
    void SetDrawImage(Image* image) { drawImage = image; }
    void SetPointerMapping(const Rect& source, const Rect& destination);
    void MapPointer(int& px, int& py) const;
    bool PointerMotion(int px, int py);
    bool PointerDown(int px, int py, ClickCode code);
    bool PointerUp(int px, int py, ClickCode code);
    bool PointerExit();
    bool WheelTurn(int notches);
    bool KeyPressed(int code);
    bool KeyReleased(int code);
    bool CharTyped(char16_t c);
    void AppFocusGained();
    void AppFocusLost();
    void ReleaseHeldButtons();
    void ClearKeyDownTable() { keyDown.fill(0); }
    bool TickFrame();
    bool TickFrameFraction(float fraction);
    bool PaintDirty();
    void PushModal(Widget* widget);
    void PushModalWith(Widget* widget, const FlagModifier& modifier);
    void PopModal(Widget* widget);
    WidgetHit FindWidgetAtPoint(int px, int py);
    WidgetHit WidgetAtPoint(int px, int py);

    // ------------------------------------------------------ widget side
    void RecheckPointer();
    void QueueOverlay(Widget* widget, int overlayPriority);
    void FlushOverlays(int limit);
    void PointerMove(int px, int py);
    void PointerDrag(int px, int py);
    void DismissPopup();
    // Drops every reference the manager keeps beyond hover, press, focus and
    // modal standing (modal records, overlays, the Ctrl+TAB target) to a
    // widget that leaves the tree.
    void DropReferencesTo(Widget* widget);

    int CurrentFlags() const;
    FlagContext InitFlagContext() const;

private:
    void EnterWidget(Widget* widget);
    // Takes the hover from the hovered widget, if any, and tells it.
    void LeaveHovered();
    // Forgets the pressed widget and the held buttons, then sends the
    // widget an up for each button that was held.
    void ReleasePressed();
    void SendButtonUps(Widget* widget, int mask);
    void ApplyModal(const FlagModifier& modifier, Widget* widget);
    void RestoreModalRecord(const ModalRecord& record);
    void PaintOverlayEntry(Widget* widget, int overlayPriority);
};

}  // namespace Vorn
