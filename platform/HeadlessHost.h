#pragma once
// A host without a screen: windows are records, time comes from an injected
// clock, input is a script, boxes are answered by policy and logged, the
// clipboard lives in memory, links are logged and never opened, and the
// last presented frame is kept for inspection. Nothing ever waits for a
// person, so tests and demo replays run the same way every time.
#include "platform/Host.h"

#include <deque>

namespace Vorn::Plat {

// When a scripted input is released: at a host-clock tick, or once the main
// loop has reported a given update count (NoteUpdateCount).
struct ScriptTime {
    enum class Kind { Tick, Update };
    Kind kind = Kind::Tick;
    uint64_t value = 0;
};
inline ScriptTime AtTick(uint64_t ms) { return {ScriptTime::Kind::Tick, ms}; }
inline ScriptTime AtUpdate(uint64_t count) { return {ScriptTime::Kind::Update, count}; }

// One scripted event. Device input goes through the same translation as
// live input (key characters, double clicks, button flags); pointer
// positions are client coordinates of the main window.
struct ScriptedInput {
    enum class Kind {
        Message,        // posted as it stands (window 0 means the main window)
        KeyDown,        // key
        KeyUp,          // key
        Text,           // text
        PointerMove,    // x, y
        Button,         // button, down, x, y
        Wheel,          // delta (WHEEL_DELTA per notch)
        Activate,       // the user switches to the program
        Deactivate,     // the user switches to another program
        Minimise,       // the user minimises the main window
        Restore,        // the user restores it
        Close,          // the user closes it
        DisplayChange,  // the desktop mode changes to x by y at bits
    };
    Kind kind = Kind::Message;
    Message message;
    uint8_t key = 0;
    std::u16string text;
    int x = 0;
    int y = 0;
    MouseButton button = MouseButton::Left;
    bool down = false;
    int delta = 0;
    int bits = 32;

    static ScriptedInput Post(const Message& m) { ScriptedInput s; s.message = m; return s; }
    static ScriptedInput KeyDown(uint8_t vk) { return Keyed(Kind::KeyDown, vk); }
    static ScriptedInput KeyUp(uint8_t vk) { return Keyed(Kind::KeyUp, vk); }
    static ScriptedInput Type(std::u16string t) { ScriptedInput s = Of(Kind::Text); s.text = std::move(t); return s; }
    static ScriptedInput Move(int px, int py) { ScriptedInput s = Of(Kind::PointerMove); s.x = px; s.y = py; return s; }
    static ScriptedInput Press(MouseButton b, int px, int py) { return Click(b, true, px, py); }
    static ScriptedInput Release(MouseButton b, int px, int py) { return Click(b, false, px, py); }
    static ScriptedInput Turn(int wheelDelta) { ScriptedInput s = Of(Kind::Wheel); s.delta = wheelDelta; return s; }
    static ScriptedInput Of(Kind k) { ScriptedInput s; s.kind = k; return s; }
    static ScriptedInput NewDisplayMode(int w, int h, int bpp) {
        ScriptedInput s = Of(Kind::DisplayChange);
        s.x = w;
        s.y = h;
        s.bits = bpp;
        return s;
    }

private:
    static ScriptedInput Keyed(Kind k, uint8_t vk) { ScriptedInput s = Of(k); s.key = vk; return s; }
    static ScriptedInput Click(MouseButton b, bool d, int px, int py) {
        ScriptedInput s = Of(Kind::Button);
        s.button = b;
        s.down = d;
        s.x = px;
        s.y = py;
        return s;
    }
};

// The last frame the display presented.
struct HeadlessFrame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // ARGB, width * height, row by row
    uint64_t count = 0;            // frames presented so far
};

class HeadlessHost : public Host {
public:
    // The clock must outlive the host; timers and scripted ticks follow it.
    explicit HeadlessHost(Clock& clock);
    ~HeadlessHost() override;

    WindowId CreateMainWindow(const WindowDesc& desc) override;
    bool ShowWindow(WindowId window, int command) override;
    bool SetForegroundWindow(WindowId window) override;
    Rect GetWorkArea() const override { return mWorkArea; }
    DisplayMode GetDesktopMode() const override { return mDesktop; }
    Insets GetFrameInsets() const override { return mInsets; }

    // The pretend desktop (default 1920x1080, 32 bits, 60 Hz, work area
    // without the bottom 40 rows) and window frame (none).
    void SetDesktop(const DisplayMode& mode, const Rect& workArea);
    void SetFrameInsets(const Insets& insets) { mInsets = insets; }

    // --- script: entries are released strictly in the order given, each one
    // once it and every entry before it are due.
    void Script(ScriptTime when, ScriptedInput input);
    size_t PendingScript() const { return mScript.size(); }
    void NoteUpdateCount(uint64_t count) override { mUpdateCount = count; }
    // Runs an input at once, as if scripted for now.
    void Inject(const ScriptedInput& input) { Apply(input); }

    // --- links: what OpenURL answers for accepted links (default true)
    void SetUrlOpenResult(bool result) { mUrlResult = result; }

    // --- screen saver: the answer of QueryScreenSaver (default: none)
    void SetScreenSaverInfo(const ScreenSaverInfo& info) { mScreenSaver = info; }
    ScreenSaverInfo QueryScreenSaver() const override { return mScreenSaver; }

    // --- frames
    // Copies a frame (stride in pixels); false for a bad size or no pixels.
    bool PresentFrame(const uint32_t* argb, int width, int height, int stridePixels);
    const HeadlessFrame& LatestFrame() const { return mFrame; }
    // FNV-1a over width, height and pixels; equal frames give equal hashes.
    uint64_t FrameHash() const;

protected:
    void PollNativeEvents() override;
    std::optional<int> NativeMessageBox(const MessageBoxRequest&) override { return std::nullopt; }
    bool NativeSetClipboard(const std::string& utf8) override;
    std::optional<std::string> NativeGetClipboard() override { return mClipboard; }
    bool LaunchUrl(const std::string&) override { return mUrlResult; }
    bool NativeCreateCursor(CursorHandle, const CursorRecord&) override { return true; }
    void NativeDestroyCursor(CursorHandle) override {}
    void ApplyCursor() override {}
    void ApplyCapture() override {}
    void NativeDestroyWindow(WindowId) override {}

private:
    bool Due(const ScriptTime& when) const;
    void Apply(const ScriptedInput& input);
    // The window pointer input goes to: the capture window, else the visible
    // window under the pointer.
    WindowId PointerTarget(Point screen) const;

    struct Entry {
        ScriptTime when;
        ScriptedInput input;
    };
    std::deque<Entry> mScript;
    uint64_t mUpdateCount = 0;
    DisplayMode mDesktop{1920, 1080, 32, 60};
    Rect mWorkArea{0, 0, 1920, 1040};
    Insets mInsets;
    std::optional<std::string> mClipboard;
    bool mUrlResult = true;
    HeadlessFrame mFrame;
    ScreenSaverInfo mScreenSaver;
};

}  // namespace Vorn::Plat
