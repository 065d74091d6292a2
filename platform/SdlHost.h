#pragma once
// The host over SDL2: one real window (not resizable; windowed or
// full screen on the desktop), SDL events turned into window messages, SDL
// message boxes, clipboard and cursors. Frames are shown by the display's
// presenter, which takes the SDL window from GetSdlWindow.
//
// Under the dummy or offscreen video driver (a headless run) no box is
// shown: boxes are answered by the policy and logged, like HeadlessHost.
#include "platform/Host.h"

#include <memory>

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

namespace Vorn::Plat {

// The virtual key for an SDL key: letters follow the keyboard layout (the
// key code), everything else the key's position (the scan code). Keypad
// digits and the point act as navigation keys while Num Lock is off.
// 0 for keys without a virtual key.
uint8_t SdlKeyToVirtualKey(int scancode, int keycode, bool numLock);

// WHEEL_DELTA units for an SDL wheel movement (positive away from the user).
int SdlWheelDelta(float preciseY, bool flipped);

// Shift, Ctrl, Alt and Caps Lock from SDL's modifier state. AltGr (the mode
// key, or right Alt on layouts where it is AltGr) counts as Ctrl+Alt.
Modifiers SdlModifiers(unsigned mod, bool rightAltIsAltGr);

class SdlHost : public Host {
public:
    // Starts SDL's video subsystem; null (and the reason) when it cannot.
    static std::unique_ptr<SdlHost> Create(std::string* error = nullptr);
    ~SdlHost() override;

    WindowId CreateMainWindow(const WindowDesc& desc) override;
    bool ShowWindow(WindowId window, int command) override;
    bool SetForegroundWindow(WindowId window) override;
    bool SetWindowTitle(WindowId window, std::u16string_view title) override;
    bool MoveWindow(WindowId window, int x, int y) override;
    bool ResizeWindow(WindowId window, int width, int height) override;
    bool SetWindowIcon(WindowId window, const uint32_t* argb, int width, int height) override;
    WindowId WindowFromPoint(Point screen) const override;
    Rect GetWorkArea() const override;
    DisplayMode GetDesktopMode() const override;
    Insets GetFrameInsets() const override;
    // Reports no active system screen saver: SDL inhibits it while its
    // window exists (unless allowed by its hint, in which case the system
    // starts it on its own), and the timeout and the system-wide idle time
    // cannot be read through SDL.
    ScreenSaverInfo QueryScreenSaver() const override;

    // The SDL window behind a main window (null for others).
    SDL_Window* GetSdlWindow(WindowId window) const;
    // True under the dummy or offscreen video driver.
    bool IsHeadlessDriver() const { return mHeadlessDriver; }
    // Where the window shows the frame (window pixels) and the frame's size:
    // pointer positions are mapped back onto the frame. An empty picture
    // rectangle maps nothing.
    void SetPictureArea(WindowId window, const Rect& picture, int frameWidth, int frameHeight);
    // Counts the events after which the window's pixels must be drawn anew
    // (shown, exposed, resized).
    uint64_t ExposeCount() const { return mExposeCount; }

protected:
    void PollNativeEvents() override;
    std::optional<int> NativeMessageBox(const MessageBoxRequest& request) override;
    bool NativeSetClipboard(const std::string& utf8) override;
    std::optional<std::string> NativeGetClipboard() override;
    bool LaunchUrl(const std::string& url) override;
    bool NativeCreateCursor(CursorHandle handle, const CursorRecord& record) override;
    void NativeDestroyCursor(CursorHandle handle) override;
    void ApplyCursor() override;
    void ApplyCapture() override;
    void NativeDestroyWindow(WindowId window) override;

private:
    SdlHost();
    void Translate(const SDL_Event& event);
    WindowId FromSdl(uint32_t sdlWindowId) const;
    void RefreshGeometry(WindowId window);
    void ReapChildren();

    std::map<WindowId, SDL_Window*> mSdlWindows;
    std::map<CursorHandle, SDL_Cursor*> mSdlCursors;
    struct PictureArea {
        Rect picture;
        int frameWidth = 0;
        int frameHeight = 0;
    };
    Point WindowToFrame(WindowId window, Point p) const;

    std::vector<int> mChildren;  // link openers not yet reaped
    std::map<WindowId, PictureArea> mPictureAreas;
    uint64_t mExposeCount = 0;
    mutable Insets mLastInsets;
    bool mHeadlessDriver = false;
};

}  // namespace Vorn::Plat
