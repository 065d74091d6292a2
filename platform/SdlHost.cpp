/*
 * Connects SDL2's video, input, message boxes, clipboard, cursors and child processes to the
 * Windows-style Host base. The base holds the window records, activation and message posting. This
 * class keeps the SDL_Window behind each WindowId and the SDL_Cursor behind each cursor handle.
 * PollNativeEvents drains SDL's queue through Translate, which turns each event into Win32-style
 * messages, either through mInput or as WM_ messages built here, and posts them in one batch.
 * Under the "dummy" or "offscreen" video drivers nothing reports focus or window state back, so
 * several methods update the Host's records themselves. Create starts the video subsystem and text
 * input, and the destructor's SDL_QuitSubSystem balances that start.
 */
#include "platform/SdlHost.h"

#include "platform/Text.h"

#include <SDL.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vorn::Plat {

// ------------------------------------------------------- pure translation

uint8_t SdlKeyToVirtualKey(int scancode, int keycode, bool numLock) {
    // Letters prefer the layout's keycode, so the virtual key follows the letter the layout gives.
    // When the keycode is not a lowercase Latin letter, as on a non-Latin layout, the scancode's
    // physical position decides instead.
    if (keycode >= 'a' && keycode <= 'z')
        return static_cast<uint8_t>('A' + (keycode - 'a'));
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<uint8_t>('A' + (scancode - SDL_SCANCODE_A));
    // Only 1 to 9 are a range here, because SDL_SCANCODE_0 comes after SDL_SCANCODE_9; the 0 key
    // is handled in the switch below.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<uint8_t>('1' + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return static_cast<uint8_t>(VK_F1 + (scancode - SDL_SCANCODE_F1));
    // F13 to F24 need their own range because their scancodes do not follow on from F12.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return static_cast<uint8_t>(VK_F13 + (scancode - SDL_SCANCODE_F13));
    // With Num Lock on, the keypad keys 1 to 9 give VK_NUMPAD1 to VK_NUMPAD9; KP_1 is i = 0, which
    // gives VK_NUMPAD0 + 1. With Num Lock off they give the navigation key of that position: KP_8
    // (i = 7) gives VK_UP, and KP_5 gives VK_CLEAR.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        static constexpr uint8_t kNavigation[9] = {VK_END,   VK_DOWN, VK_NEXT, VK_LEFT, VK_CLEAR,
                                                   VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
        const int i = scancode - SDL_SCANCODE_KP_1;
        return numLock ? static_cast<uint8_t>(VK_NUMPAD0 + 1 + i) : kNavigation[i];
    }
    switch (scancode) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    // KP_0 and KP_PERIOD lie outside the 1 to 9 range, so they make the same Num Lock choice here.
    case SDL_SCANCODE_KP_0: return numLock ? VK_NUMPAD0 : VK_INSERT;
    case SDL_SCANCODE_KP_PERIOD: return numLock ? VK_DECIMAL : VK_DELETE;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return VK_MENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    // 0 means the key has no virtual key, and Translate drops the event.
    default: return 0;
    }
}

// Scales SDL's notch count to WHEEL_DELTA units and negates the result when the direction is
// flipped. With WHEEL_DELTA at 120, 1.5 notches give 180, or -180 when flipped. NaN or infinity
// give 0.
int SdlWheelDelta(float preciseY, bool flipped) {
    if (!std::isfinite(preciseY))
        return 0;
    const double delta = std::round(static_cast<double>(preciseY) * WHEEL_DELTA) * (flipped ? -1 : 1);
    // Clamping happens before the cast because converting an out-of-range double to int is
    // undefined. Results stay within the signed 16-bit range.
    return static_cast<int>(std::clamp(delta, -32768.0, 32767.0));
}

// Each flag is set when either the left or the right key is held, since the KMOD_ masks cover both
// sides.
Modifiers SdlModifiers(unsigned mod, bool rightAltIsAltGr) {
    Modifiers m;
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.alt = (mod & KMOD_ALT) != 0;
    m.capsLock = (mod & KMOD_CAPS) != 0;
    // AltGr reads as Ctrl+Alt, as on Windows, so that it types text and
    // makes no system keys.
    if ((mod & KMOD_MODE) || (rightAltIsAltGr && (mod & KMOD_RALT)))
        m.ctrl = m.alt = true;
    return m;
}

namespace {

// Asked on every input event, so a switch of keyboard layout takes effect at once.
bool RightAltIsAltGr() {
    return SDL_GetKeyFromScancode(SDL_SCANCODE_RALT) == SDLK_MODE;
}

// Labels for the Win32 dialog result ids; any other id shows "?".
const char* ButtonLabel(int id) {
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "?";
    }
}

// Kinds not listed fall back to the arrow cursor.
SDL_SystemCursor SdlSystemCursor(CursorKind kind) {
    switch (kind) {
    case CursorKind::Text: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorKind::No: return SDL_SYSTEM_CURSOR_NO;
    case CursorKind::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorKind::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorKind::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorKind::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorKind::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorKind::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

}  // namespace

// ------------------------------------------------------------ life cycle

SdlHost::SdlHost() : Host(nullptr) {}

std::unique_ptr<SdlHost> SdlHost::Create(std::string* error) {
    // Closing the window is a WM_CLOSE the application may refuse, not a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Termination signals are the program's (platform/HostSignals.h): as a
    // quit event they would become a close the application may refuse.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // On failure no host is built, and SDL's message goes into *error when a string was given.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlHost> host(new SdlHost());
    const char* driver = SDL_GetCurrentVideoDriver();
    // A null driver name counts as not headless.
    host->mHeadlessDriver = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
    // Text input stays on for the host's whole life, so SDL_TEXTINPUT events reach Translate.
    SDL_StartTextInput();
    return host;
}

SdlHost::~SdlHost() {
    // Windows and cursors are released while the video subsystem they belong to is still running.
    // ReapChildren collects only children that have already exited.
    for (auto& [id, window] : mSdlWindows)
        SDL_DestroyWindow(window);
    mSdlWindows.clear();
    for (auto& [id, cursor] : mSdlCursors)
        if (cursor)
            SDL_FreeCursor(cursor);
    mSdlCursors.clear();
    ReapChildren();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ----------------------------------------------------------------- windows

SDL_Window* SdlHost::GetSdlWindow(WindowId window) const {
    // Returns null for ids with no SDL window, for example after NativeDestroyWindow.
    auto it = mSdlWindows.find(window);
    return it == mSdlWindows.end() ? nullptr : it->second;
}

WindowId SdlHost::FromSdl(uint32_t sdlWindowId) const {
    // Maps SDL's numeric id back by scanning the windows this host owns. Windows that SDL no
    // longer knows, or that this host did not create, give 0.
    SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
    if (!window)
        return 0;
    for (const auto& [id, w] : mSdlWindows)
        if (w == window)
            return id;
    return 0;
}

void SdlHost::RefreshGeometry(WindowId window) {
    // Copies SDL's current position and size into the Host record. Nothing happens unless both the
    // record and the SDL window exist.
    WindowRecord* record = Record(window);
    SDL_Window* sdl = GetSdlWindow(window);
    if (!record || !sdl)
        return;
    SDL_GetWindowPosition(sdl, &record->x, &record->y);
    SDL_GetWindowSize(sdl, &record->width, &record->height);
}

WindowId SdlHost::CreateMainWindow(const WindowDesc& desc) {
    Uint32 flags = desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    // kCentred becomes SDL's centred position. Full screen instead uses the desktop mode and
    // leaves placement to SDL.
    int x = desc.x == WindowDesc::kCentred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc.x;
    int y = desc.y == WindowDesc::kCentred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc.y;
    if (desc.fullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        x = y = static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    }
    const std::string title = Utf16ToUtf8(desc.title);
    // Sizes below 1 are raised to 1, so a 0x0 description opens a 1x1 window.
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), x, y, std::max(desc.clientWidth, 1),
                                       std::max(desc.clientHeight, 1), flags);
    if (!sdl)
        return 0;
    WindowRecord record;
    record.title = desc.title;
    record.fullScreen = desc.fullScreen;
    record.visible = desc.visible;
    // The record must exist before RefreshGeometry runs, because that method needs both the record
    // and the SDL window.
    const WindowId id = AddWindowRecord(std::move(record));
    mSdlWindows[id] = sdl;
    // A later call replaces the main window. GetFrameInsets and the SDL_QUIT handling use
    // whichever window is set here.
    mMainWindow = id;
    RefreshGeometry(id);
    if (desc.visible) {
        SDL_RaiseWindow(sdl);
        if (mHeadlessDriver)
            NoteActivated(id);  // no window manager will report focus
    }
    return id;
}

void SdlHost::SetPictureArea(WindowId window, const Rect& picture, int frameWidth, int frameHeight) {
    // Records where a frame of frameWidth by frameHeight is drawn inside the window, so that
    // WindowToFrame can scale pointer positions back to frame pixels.
    mPictureAreas[window] = {picture, frameWidth, frameHeight};
}

Point SdlHost::WindowToFrame(WindowId window, Point p) const {
    // Without an area, or when any of its sizes is empty, the point is returned unchanged.
    auto it = mPictureAreas.find(window);
    if (it == mPictureAreas.end())
        return p;
    const PictureArea& a = it->second;
    const int w = a.picture.Width(), h = a.picture.Height();
    if (w <= 0 || h <= 0 || a.frameWidth <= 0 || a.frameHeight <= 0)
        return p;
    // Scales the offset from the picture's corner to the frame's size. With the picture at left
    // 100 and width 800, and a frame width of 400, x = 301 maps to 201 * 400 / 800 = 100.
    auto map = [](int v, int origin, int from, int to) {
        // The product is taken in 64 bits so that large offsets times the frame size cannot
        // overflow int.
        const int64_t d = int64_t(v - origin) * to;
        // Negative offsets round toward minus infinity rather than toward zero. An offset of -1
        // gives d = -400, then -((400 + 799) / 800) = -1, so a point just left of the picture does
        // not land on column 0.
        return static_cast<int>(d >= 0 ? d / from : -((-d + from - 1) / from));
    };
    return {map(p.x, a.picture.left, w, a.frameWidth), map(p.y, a.picture.top, h, a.frameHeight)};
}

void SdlHost::NativeDestroyWindow(WindowId window) {
    // The picture area is dropped even when the window has no SDL window.
    mPictureAreas.erase(window);
    auto it = mSdlWindows.find(window);
    if (it == mSdlWindows.end())
        return;
    SDL_DestroyWindow(it->second);
    mSdlWindows.erase(it);
}

bool SdlHost::ShowWindow(WindowId window, int command) {
    WindowRecord* record = Record(window);
    SDL_Window* sdl = GetSdlWindow(window);
    if (!record || !sdl)
        return false;
    if (mHeadlessDriver) {
        // No window manager reports back: keep the state as the headless host does.
        if (command == SW_HIDE)
            SDL_HideWindow(sdl);
        else
            SDL_ShowWindow(sdl);
        return ApplyShowCommand(window, command);
    }
    // These commands would bring a minimised window back. QueryOpen may refuse, and then the
    // window stays minimised while the call still reports success.
    const bool restores = command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWNOACTIVATE ||
                          command == SW_MAXIMIZE;
    if (record->minimised && restores && !QueryOpen(window))
        return true;
    switch (command) {
    case SW_HIDE: SDL_HideWindow(sdl); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        SDL_ShowWindow(sdl);
        SDL_RestoreWindow(sdl);
        SDL_RaiseWindow(sdl);
        break;
    case SW_SHOWNOACTIVATE:
        SDL_ShowWindow(sdl);
        SDL_RestoreWindow(sdl);
        break;
    case SW_SHOW:
        SDL_ShowWindow(sdl);
        SDL_RaiseWindow(sdl);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        SDL_ShowWindow(sdl);
        SDL_MinimizeWindow(sdl);
        break;
    case SW_MAXIMIZE:
        SDL_ShowWindow(sdl);
        SDL_MaximizeWindow(sdl);
        break;
    // Unsupported commands change nothing and return false.
    default: return false;
    }
    // Visibility is recorded from the command at once, without waiting for SDL's SHOWN or HIDDEN
    // event.
    record->visible = command != SW_HIDE;
    return true;
}

bool SdlHost::SetForegroundWindow(WindowId window) {
    // Raising is all SDL does here. Only under the headless driver is activation noted directly.
    SDL_Window* sdl = GetSdlWindow(window);
    if (!sdl)
        return false;
    SDL_RaiseWindow(sdl);
    if (mHeadlessDriver)
        NoteActivated(window);
    return true;
}

bool SdlHost::SetWindowTitle(WindowId window, std::u16string_view title) {
    // The Host record takes the title and gives the result even when there is no SDL window.
    if (SDL_Window* sdl = GetSdlWindow(window))
        SDL_SetWindowTitle(sdl, Utf16ToUtf8(title).c_str());
    return Host::SetWindowTitle(window, title);
}

bool SdlHost::MoveWindow(WindowId window, int x, int y) {
    SDL_Window* sdl = GetSdlWindow(window);
    if (!sdl)
        return false;
    // The Host records the new position after SDL moves the window, so the later MOVED event finds
    // it already there.
    SDL_SetWindowPosition(sdl, x, y);
    return Host::MoveWindow(window, x, y);
}

bool SdlHost::ResizeWindow(WindowId window, int width, int height) {
    SDL_Window* sdl = GetSdlWindow(window);
    // Non-positive sizes are refused before SDL or the record is touched.
    if (!sdl || width <= 0 || height <= 0)
        return false;
    SDL_SetWindowSize(sdl, width, height);
    return Host::ResizeWindow(window, width, height);
}

bool SdlHost::SetWindowIcon(WindowId window, const uint32_t* argb, int width, int height) {
    SDL_Window* sdl = GetSdlWindow(window);
    // The Host's own check on the icon runs first; if it fails, SDL is left alone.
    if (!sdl || !Host::SetWindowIcon(window, argb, width, height))
        return false;
    // The pixel count is computed in size_t. SDL_CreateRGBSurfaceWithFormatFrom wraps the copied
    // pixels without taking them over, and the surface is freed before the vector goes out of
    // scope.
    std::vector<uint32_t> pixels(argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height));
    // The pitch is width * 4, since each ARGB8888 pixel takes 32 bits.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return false;
    SDL_SetWindowIcon(sdl, surface);
    SDL_FreeSurface(surface);
    return true;
}

WindowId SdlHost::WindowFromPoint(Point screen) const {
    if (mHeadlessDriver)
        return Host::WindowFromPoint(screen);
    // Only the window SDL says the pointer is over, so a window covering
    // ours is not mistaken for it.
    SDL_Window* focus = SDL_GetMouseFocus();
    // A window matches only if SDL reports the mouse over it and the point lies inside its
    // recorded rectangle; any other case gives 0.
    for (const auto& [id, sdl] : mSdlWindows) {
        if (sdl != focus)
            continue;
        const WindowRecord* r = GetWindowRecord(id);
        if (r && screen.x >= r->x && screen.x < r->x + r->width && screen.y >= r->y && screen.y < r->y + r->height)
            return id;
    }
    return 0;
}

Rect SdlHost::GetWorkArea() const {
    // Uses display 0. SDL's x, y, w and h become left, top, right and bottom, and a failure gives
    // an empty Rect.
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0)
        return {};
    return {r.x, r.y, r.x + r.w, r.y + r.h};
}

DisplayMode SdlHost::GetDesktopMode() const {
    SDL_DisplayMode m;
    // If SDL cannot report the mode, the result is 0x0 at 32 bits and 60 Hz.
    if (SDL_GetDesktopDisplayMode(0, &m) != 0)
        return {0, 0, 32, 60};
    DisplayMode mode;
    mode.width = m.w;
    mode.height = m.h;
    // Padded formats count their padding, as Windows reports 32 for 8:8:8.
    const int bytes = static_cast<int>(SDL_BYTESPERPIXEL(m.format));
    // A format that reports no bytes per pixel falls back to 32.
    mode.bitsPerPixel = bytes > 0 ? bytes * 8 : 32;
    mode.refreshRate = m.refresh_rate;
    return mode;
}

Insets SdlHost::GetFrameInsets() const {
    // SDL reports top, left, bottom, right, which are reordered here. When there is no main window
    // or SDL cannot tell the borders, the last value obtained is returned.
    if (SDL_Window* sdl = GetSdlWindow(mMainWindow)) {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) == 0)
            mLastInsets = {left, top, right, bottom};
    }
    return mLastInsets;
}

ScreenSaverInfo SdlHost::QueryScreenSaver() const {
    // Nothing to pause for: with the saver inhibited it never starts, and
    // with it allowed the system starts it without the program's help.
    return {};
}

// ------------------------------------------------------------------ events

void SdlHost::PollNativeEvents() {
    SDL_Event event;
    // Drains every queued event before reaping finished children.
    while (SDL_PollEvent(&event))
        Translate(event);
    ReapChildren();
}

void SdlHost::Translate(const SDL_Event& e) {
    // Messages are collected in out and posted together at the end. The early returns below post
    // nothing.
    std::vector<Message> out;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        WindowId w = FromSdl(e.key.windowID);
        // Key and text events without a known window go to the active window.
        if (!w)
            w = mActive;
        const uint8_t vk = SdlKeyToVirtualKey(e.key.keysym.scancode, e.key.keysym.sym,
                                              (e.key.keysym.mod & KMOD_NUM) != 0);
        if (!w || !vk)
            return;
        // Modifiers are set before the key, so mInput sees the state carried by this event. Text
        // and mouse events carry no modifiers, so they read SDL_GetModState instead.
        mInput.SetModifiers(SdlModifiers(e.key.keysym.mod, RightAltIsAltGr()));
        if (e.type == SDL_KEYDOWN)
            mInput.KeyDown(w, vk, out);
        else
            mInput.KeyUp(w, vk, out);
        break;
    }
    case SDL_TEXTINPUT: {
        WindowId w = FromSdl(e.text.windowID);
        if (!w)
            w = mActive;
        if (!w)
            return;
        mInput.SetModifiers(SdlModifiers(SDL_GetModState(), RightAltIsAltGr()));
        mInput.Text(w, Utf8ToUtf16(e.text.text), out);
        break;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool motion = e.type == SDL_MOUSEMOTION;
        const WindowId w = FromSdl(motion ? e.motion.windowID : e.button.windowID);
        // Mouse events need a window this host knows, and have no fallback.
        if (!w)
            return;
        // The position goes from window pixels to frame pixels, then to screen coordinates, then
        // to client coordinates of the capturing window if one is set. A captured drag past the
        // window's edge is therefore reported relative to the capturing window.
        const Point inWindow = WindowToFrame(w, motion ? Point{e.motion.x, e.motion.y} : Point{e.button.x, e.button.y});
        const Point screen = ClientToScreen(w, inWindow);
        NotePointer(screen);
        const WindowId target = mCapture ? mCapture : w;
        const Point client = ScreenToClient(target, screen);
        mInput.SetModifiers(SdlModifiers(SDL_GetModState(), RightAltIsAltGr()));
        if (motion) {
            mInput.PointerMove(target, client.x, client.y, out);
        } else {
            MouseButton button;
            switch (e.button.button) {
            case SDL_BUTTON_LEFT: button = MouseButton::Left; break;
            case SDL_BUTTON_RIGHT: button = MouseButton::Right; break;
            case SDL_BUTTON_MIDDLE: button = MouseButton::Middle; break;
            // Buttons other than left, right and middle are dropped.
            default: return;
            }
            mInput.Button(target, button, e.type == SDL_MOUSEBUTTONDOWN, client.x, client.y, e.button.timestamp, out);
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        // The wheel goes to the focus window, with the pointer in screen coordinates.
        WindowId w = mActive ? mActive : FromSdl(e.wheel.windowID);
        if (!w)
            return;
        // The wheel reports the host's cursor position rather than the event's.
        const Point screen = GetCursorPos();
        mInput.SetModifiers(SdlModifiers(SDL_GetModState(), RightAltIsAltGr()));
        mInput.Wheel(w, SdlWheelDelta(e.wheel.preciseY, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED), screen.x,
                     screen.y, out);
        break;
    }
    case SDL_WINDOWEVENT: {
        const WindowId w = FromSdl(e.window.windowID);
        WindowRecord* record = Record(w);
        if (!record)
            return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
            record->visible = true;
            ++mExposeCount;
            break;
        case SDL_WINDOWEVENT_HIDDEN: record->visible = false; break;
        case SDL_WINDOWEVENT_MOVED:
            // MoveWindow already reported a move to where the window went.
            if (record->x != e.window.data1 || record->y != e.window.data2) {
                record->x = e.window.data1;
                record->y = e.window.data2;
                // The lParam packs the new x and y.
                out.push_back({w, WM_MOVE, 0, PackPointLParam(record->x, record->y)});
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A size change updates the record but posts nothing from this branch.
            record->width = e.window.data1;
            record->height = e.window.data2;
            ++mExposeCount;
            break;
        case SDL_WINDOWEVENT_MINIMIZED: NoteMinimised(w); break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            out.push_back({w, WM_SIZE, SIZE_MAXIMIZED, PackSizeLParam(record->width, record->height)});
            break;
        // A restore after minimising goes through NoteRestored. A restore from maximised posts
        // WM_SIZE with the recorded size.
        case SDL_WINDOWEVENT_RESTORED:
            if (record->minimised)
                NoteRestored(w, false);  // focus arrives as its own event
            else
                out.push_back({w, WM_SIZE, SIZE_RESTORED, PackSizeLParam(record->width, record->height)});
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: NoteActivated(w); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Losing focus deactivates only if this window was the active one, so a late loss from
            // another window leaves the current activation alone.
            if (mActive == w)
                NoteDeactivated();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            ++mExposeCount;
            // An exposed window is invalidated so that it is painted again.
            InvalidateWindow(w);
            break;
        // Closing becomes WM_CLOSE, which the application may refuse.
        case SDL_WINDOWEVENT_CLOSE: out.push_back({w, WM_CLOSE, 0, 0}); break;
        default: break;
        }
        break;
    }
    case SDL_DISPLAYEVENT: {
        // Any display event broadcasts the current desktop mode: bits per pixel in wParam and the
        // size in lParam.
        const DisplayMode mode = GetDesktopMode();
        Broadcast(WM_DISPLAYCHANGE, static_cast<WPARAM>(mode.bitsPerPixel), PackSizeLParam(mode.width, mode.height));
        break;
    }
    case SDL_QUIT:
        // A quit from the window system (a session ending) asks the main
        // window to close.
        if (mMainWindow)
            out.push_back({mMainWindow, WM_CLOSE, 0, 0});
        break;
    default: break;
    }
    PostAll(out);
}

// ----------------------------------------------------------- message boxes

std::optional<int> SdlHost::NativeMessageBox(const MessageBoxRequest& request) {
    // Headless runs and SDL failures give no answer rather than a button id.
    if (mHeadlessDriver)
        return std::nullopt;
    const std::vector<int> ids = MessageBoxButtons(request.type);
    const int def = DefaultMessageBoxAnswer(request.type);
    // A box is cancellable when it has a Cancel button or only one button.
    const bool cancellable =
        std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end() || ids.size() == 1;
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (int id : ids) {
        SDL_MessageBoxButtonData b{};
        b.buttonid = id;
        b.text = ButtonLabel(id);
        if (id == def)
            b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape only answers boxes that have a way out (Cancel, or a lone OK).
        if (cancellable && id == ClosedMessageBoxAnswer(request.type))
            b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back(b);
    }
    // Left to right keeps the buttons in the order MessageBoxButtons returns.
    Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    switch (request.type & MB_ICONMASK) {
    case MB_ICONERROR: flags |= SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: flags |= SDL_MESSAGEBOX_WARNING; break;
    default: flags |= SDL_MESSAGEBOX_INFORMATION; break;
    }
    const std::string title = Utf16ToUtf8(request.caption);
    const std::string text = Utf16ToUtf8(request.text);
    SDL_MessageBoxData data{};
    data.flags = flags;
    const WindowRecord* owner = GetWindowRecord(request.owner);
    // The box is attached to its owner only when that owner is shown and not minimised.
    if (owner && owner->visible && !owner->minimised)
        data.window = GetSdlWindow(request.owner);
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int hit = -1;
    if (SDL_ShowMessageBox(&data, &hit) != 0)
        return std::nullopt;
    // A negative hit, with no button chosen, becomes the type's answer for a closed box.
    return hit >= 0 ? hit : ClosedMessageBoxAnswer(request.type);
}

// --------------------------------------------------------------- clipboard

bool SdlHost::NativeSetClipboard(const std::string& utf8) {
    // SDL returns 0 on success.
    return SDL_SetClipboardText(utf8.c_str()) == 0;
}

std::optional<std::string> SdlHost::NativeGetClipboard() {
    // Returns nothing when the clipboard has no text. SDL's string is copied into the result
    // before SDL_free releases it.
    if (!SDL_HasClipboardText())
        return std::nullopt;
    char* text = SDL_GetClipboardText();
    std::string result = text ? text : "";
    SDL_free(text);
    return result;
}

// ------------------------------------------------------------------- shell

bool SdlHost::LaunchUrl(const std::string& url) {
    // A headless run opens no browser; the log keeps the request.
    if (mHeadlessDriver)
        return false;
    // Reaping before each spawn keeps the list of children from growing. A negative pid means the
    // spawn failed and nothing is recorded.
    ReapChildren();
    const int pid = SpawnProgram({"xdg-open", url});
    if (pid < 0)
        return false;
    mChildren.push_back(pid);
    return true;
}

void SdlHost::ReapChildren() {
    // Does not block. Removes children that have exited or that waitpid no longer knows, and keeps
    // those still running, for which the result is 0.
    std::erase_if(mChildren, [](int pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || r < 0;
    });
}

// ----------------------------------------------------------------- cursors

bool SdlHost::NativeCreateCursor(CursorHandle handle, const CursorRecord& record) {
    // A cursor without an image becomes the system cursor for its kind. With an image, it becomes
    // a colour cursor built from a copy of the ARGB pixels with the image's hot spot.
    SDL_Cursor* cursor = nullptr;
    if (record.image.argb.empty()) {
        cursor = SDL_CreateSystemCursor(SdlSystemCursor(record.kind));
    } else {
        std::vector<uint32_t> pixels = record.image.argb;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), record.image.width,
                                                                   record.image.height, 32, record.image.width * 4,
                                                                   SDL_PIXELFORMAT_ARGB8888);
        if (surface) {
            cursor = SDL_CreateColorCursor(surface, record.image.hotX, record.image.hotY);
            SDL_FreeSurface(surface);
        }
    }
    // Drivers without cursors (headless) still get a handle to choose.
    if (!cursor && !mHeadlessDriver)
        return false;
    // Under the headless driver this stores a null cursor, which ApplyCursor treats as hidden.
    mSdlCursors[handle] = cursor;
    return true;
}

void SdlHost::NativeDestroyCursor(CursorHandle handle) {
    auto it = mSdlCursors.find(handle);
    if (it == mSdlCursors.end())
        return;
    if (it->second)
        SDL_FreeCursor(it->second);
    mSdlCursors.erase(it);
}

void SdlHost::ApplyCursor() {
    auto it = mSdlCursors.find(mCursor);
    // The cursor is hidden when it is switched off, when the handle is 0 or unknown, or when its
    // SDL cursor is null.
    if (!mCursorShown || mCursor == 0 || it == mSdlCursors.end() || !it->second) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_SetCursor(it->second);
    SDL_ShowCursor(SDL_ENABLE);
}

void SdlHost::ApplyCapture() {
    // Capturing the mouse makes motion and button events keep arriving while the pointer is
    // outside the window.
    SDL_CaptureMouse(mCapture ? SDL_TRUE : SDL_FALSE);
}

}  // namespace Vorn::Plat
