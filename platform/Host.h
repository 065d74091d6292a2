#pragma once
// The window host: windows, the message queue and window procedure, timers,
// the pointer and its cursors, message boxes, the clipboard and opening web
// links. Messages carry the Windows numbers (platform/WinTypes.h) so the
// application's window procedure and its recorded demos read them as they
// always have. Two back ends: SdlHost (a real window) and HeadlessHost
// (records only, scripted input, for tests and exact replays).
//
// Everything here runs on the main thread, except PostMessage,
// GetCursorPos and GetCursorClientPos, which any thread may call.
#include "platform/Clock.h"
#include "platform/DisplayMode.h"
#include "platform/KeyMap.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <climits>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vorn {

// The pointer shapes the application chooses between.
enum class CursorKind : int {
    Arrow = 0,
    Hand = 1,
    Dragging = 2,
    Text = 3,
    No = 4,
    SizeAll = 5,
    SizeNESW = 6,
    SizeNS = 7,
    SizeNWSE = 8,
    SizeWE = 9,
    Wait = 10,
    None = 11,
    Custom = 12,
};
inline constexpr int kCursorKindCount = 13;

}  // namespace Vorn

namespace Vorn::Plat {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Size of a window's frame around its client area.
struct Insets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};


// ----------------------------------------------------------------- windows

struct WindowDesc {
    static constexpr int kCentred = INT_MIN;
    std::u16string title;
    int clientWidth = 640;
    int clientHeight = 480;
    bool fullScreen = false;  // covers the desktop; the position is ignored
    bool visible = false;     // shown (and activated) at once
    int x = kCentred;         // client-area origin in screen coordinates,
    int y = kCentred;         // or kCentred to centre in the work area
};

struct WindowRecord {
    WindowId id = 0;
    bool invisible = false;  // an owner-only window: never shown, no native window
    std::u16string title;
    int x = 0;  // client-area origin in screen coordinates
    int y = 0;
    int width = 0;  // client size
    int height = 0;
    bool fullScreen = false;
    bool visible = false;
    bool minimised = false;
};

using WindowProc = std::function<LRESULT(const Message&)>;

// ----------------------------------------------------------------- cursors

using CursorHandle = uint32_t;  // 0: no cursor (the pointer is hidden)

struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> argb;  // width * height pixels, row by row
};

// The two built-in 32x32 hand cursors: Hand (pointing, hot spot 11,4) and
// Dragging (grabbing, hot spot 15,10). Other kinds give an empty image.
const CursorImage& BuiltInCursorImage(CursorKind kind);

struct CursorRecord {
    bool system = false;
    CursorKind kind = CursorKind::Arrow;  // for system cursors
    CursorImage image;                    // built-in hands and colour cursors
};

// ------------------------------------------------------------ message boxes

struct MessageBoxRequest {
    WindowId owner = 0;
    std::u16string text;
    std::u16string caption;
    uint32_t type = MB_OK;
};

struct MessageBoxRecord {
    MessageBoxRequest request;
    int answer = 0;
    bool shown = false;  // a person saw it (false: answered by policy)
    uint32_t tick = 0;
};

// Answers a box without showing it; returning an answer the box has no
// button for gives the box's default answer instead.
using MessageBoxPolicy = std::function<int(const MessageBoxRequest&)>;

// The buttons of a box type, left to right (an unknown type is MB_OK).
std::vector<int> MessageBoxButtons(uint32_t type);
// The default button (MB_DEFBUTTONn, the first when out of range).
int DefaultMessageBoxAnswer(uint32_t type);
// The answer when the box is closed without a button: IDCANCEL when it has
// one, else IDNO when it has one, IDOK for a lone OK, else the default.
int ClosedMessageBoxAnswer(uint32_t type);

// ------------------------------------------------------------------- shell

// Only absolute http:// and https:// links with a host are opened, written
// in printable ASCII without spaces, quotes, backquotes, angle brackets,
// braces, pipes, backslashes or carets (characters a URL never contains
// unescaped).
bool IsOpenableUrl(std::string_view url);

// Starts a program with an argument vector, searched in PATH, stdin from
// /dev/null; no shell is involved. The process id, or -1.
int SpawnProgram(const std::vector<std::string>& argv);

struct UrlOpenRecord {
    std::string url;
    bool refused = false;   // not an openable URL
    bool launched = false;  // handed to the system's opener
};

// ------------------------------------------------------------ screen saver

// What the system tells about its screen saver, for the program's idle pause.
struct ScreenSaverInfo {
    bool active = false;          // the system screen saver is switched on
    uint32_t timeoutSeconds = 0;  // idle time before it starts
    bool running = false;         // it is showing now
    // Host-clock tick of the latest input to any program, when known.
    std::optional<uint32_t> lastInputTick;
};

// -------------------------------------------------------------------- host

class Host {
public:
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The clock that drives timers and stamps logs.
    Clock& GetHostClock() const { return mClock ? *mClock : GetClock(); }
    uint32_t GetTickCount() const { return GetHostClock().TickCount(); }

    // --- windows
    // A new main window; the previous one is not touched (destroy it first).
    virtual WindowId CreateMainWindow(const WindowDesc& desc) = 0;
    // An owner-only window: it has an id, receives posted messages and
    // WM_ACTIVATEAPP, and is never shown.
    WindowId CreateInvisibleWindow(std::u16string_view title);
    // Destroys a window after sending it WM_DESTROY; its timers die and its
    // queued messages are dropped.
    bool DestroyWindow(WindowId window);
    // SW_* commands. Restoring a minimised window asks WM_QUERYOPEN first.
    virtual bool ShowWindow(WindowId window, int command) = 0;
    virtual bool SetForegroundWindow(WindowId window) = 0;
    // Keyboard focus and activation are one here: the same as SetForegroundWindow.
    bool SetFocus(WindowId window) { return SetForegroundWindow(window); }
    virtual bool SetWindowTitle(WindowId window, std::u16string_view title);
    // The window's icon from ARGB pixels (copied); false for a bad size.
    virtual bool SetWindowIcon(WindowId window, const uint32_t* argb, int width, int height);
    // Moves the client-area origin (screen coordinates); WM_MOVE reports it.
    virtual bool MoveWindow(WindowId window, int x, int y);
    // Sizes the client area (its origin stays); WM_SIZE reports it.
    virtual bool ResizeWindow(WindowId window, int width, int height);

    const WindowRecord* GetWindowRecord(WindowId window) const;
    WindowId GetMainWindow() const { return mMainWindow; }
    WindowId GetActiveWindow() const { return mActive; }  // 0 while another program is active
    Rect GetClientRect(WindowId window) const;            // {0, 0, width, height}
    Point ClientToScreen(WindowId window, Point p) const;
    Point ScreenToClient(WindowId window, Point p) const;
    bool IsMinimised(WindowId window) const;

    virtual Rect GetWorkArea() const = 0;
    virtual DisplayMode GetDesktopMode() const = 0;
    virtual Insets GetFrameInsets() const = 0;

    // --- messages
    void SetWindowProc(WindowProc proc) { mProc = std::move(proc); }
    // Takes the next message: posted and input messages in order, then one
    // WM_PAINT per invalidated window, then due timers. False when nothing
    // is waiting; never blocks.
    bool PeekMessage(Message& out);
    // Hands a message to the window procedure (the default one when none is set).
    LRESULT DispatchMessage(const Message& message);
    // Calls the window procedure at once.
    LRESULT SendMessage(const Message& message) { return DispatchMessage(message); }
    // Queues a message behind everything waiting. Any thread.
    void PostMessage(const Message& message);
    // Marks a window for repainting: one WM_PAINT comes once the queue is empty.
    void InvalidateWindow(WindowId window);
    // Dispatches everything waiting; returns how many messages that was.
    int PumpMessages();
    // What Windows' default procedure does for the messages that matter
    // here: Alt+F4 and SC_CLOSE become WM_CLOSE, WM_CLOSE destroys the window,
    // SC_MINIMIZE / SC_RESTORE change the window, WM_QUERYOPEN agrees.
    LRESULT DefWindowProc(const Message& message);
    // The same name always gives the same id (0xC000-0xFFFF); 0 when full.
    uint32_t RegisterWindowMessage(std::string_view name);
    // The main loop reports its update count (scripted input may wait for it).
    virtual void NoteUpdateCount(uint64_t count);

    // --- timers (WM_TIMER, wParam = id), on the host clock
    // Periods below USER_TIMER_MINIMUM are raised to it. Setting an existing
    // (window, id) pair restarts it with the new period.
    bool SetTimer(WindowId window, uintptr_t id, uint32_t periodMs);
    bool KillTimer(WindowId window, uintptr_t id);

    // --- pointer and cursors
    Point GetCursorPos() const;        // screen coordinates; any thread
    Point GetCursorClientPos() const;  // relative to the main window; any thread
    virtual WindowId WindowFromPoint(Point screen) const;
    // Stable handle of a system cursor; 0 for None and Custom.
    CursorHandle SystemCursor(CursorKind kind);
    // A cursor from ARGB pixels (copied); 0 when the size (1-256) or the
    // hot spot (inside the image) is wrong.
    CursorHandle CreateColorCursor(const uint32_t* argb, int width, int height, int hotX, int hotY);
    // Colour cursors only, and not the one in use.
    bool DestroyCursor(CursorHandle cursor);
    const CursorRecord* GetCursorRecord(CursorHandle cursor) const;
    // Shows this cursor over our windows (0 hides the pointer); returns the previous one.
    CursorHandle SetCursor(CursorHandle cursor);
    CursorHandle GetCursor() const { return mCursor; }
    void ShowCursor(bool show);
    bool IsCursorShown() const { return mCursorShown; }
    void SetCapture(WindowId window);
    void ReleaseCapture();
    WindowId GetCapture() const { return mCapture; }

    // --- message boxes
    // A box with an owner window disables it while it is up: the owner's
    // procedure gets WM_ENABLE(0) before and WM_ENABLE(1) after, as with any
    // modal box.
    int ShowMessageBox(WindowId owner, std::u16string_view text, std::u16string_view caption, uint32_t type);
    int ShowMessageBoxNarrow(WindowId owner, std::string_view text, std::string_view caption, uint32_t type);
    // Boxes that are not shown to a person are answered by, in this order:
    // the queued answers (one per box), the policy, the fixed answer, the
    // box's default button.
    void SetMessageBoxPolicy(MessageBoxPolicy policy) { mBoxPolicy = std::move(policy); }
    void SetMessageBoxAnswer(std::optional<int> answer) { mBoxAnswer = answer; }
    void QueueMessageBoxAnswer(int answer) { mBoxQueue.push_back(answer); }
    const std::vector<MessageBoxRecord>& MessageBoxLog() const { return mBoxLog; }

    // --- clipboard (text up to the first NUL; narrow text is UTF-8)
    bool SetClipboardText(std::string_view text);
    bool SetClipboardTextWide(std::u16string_view text);
    std::string GetClipboardText();      // empty when there is none
    std::u16string GetClipboardTextWide();

    // --- shell
    // Opens an http(s) link in the user's browser without waiting; false when
    // refused or the opener could not be started.
    bool OpenURL(std::string_view url);
    const std::vector<UrlOpenRecord>& UrlLog() const { return mUrlLog; }

    // --- input
    void SetDoubleClickRule(const DoubleClickRule& rule) { mInput.SetDoubleClickRule(rule); }

    // --- screen saver (the base answers: no system screen saver)
    virtual ScreenSaverInfo QueryScreenSaver() const { return {}; }

protected:
    explicit Host(Clock* clock);  // null: the global clock, read at each use

    // Back-end work.
    virtual void PollNativeEvents() = 0;
    // Shows a box to a person; nullopt when it cannot (answered by policy).
    virtual std::optional<int> NativeMessageBox(const MessageBoxRequest& request) = 0;
    virtual bool NativeSetClipboard(const std::string& utf8) = 0;
    virtual std::optional<std::string> NativeGetClipboard() = 0;
    virtual bool LaunchUrl(const std::string& url) = 0;
    virtual bool NativeCreateCursor(CursorHandle handle, const CursorRecord& record) = 0;
    virtual void NativeDestroyCursor(CursorHandle handle) = 0;
    virtual void ApplyCursor() = 0;  // show mCursor (or nothing) per mCursorShown
    virtual void ApplyCapture() = 0;
    virtual void NativeDestroyWindow(WindowId window) = 0;

    // Shared state changes; each posts the messages Windows would.
    WindowRecord* Record(WindowId window);
    WindowId AddWindowRecord(WindowRecord record);  // assigns the id
    void Post(const Message& message) { PostMessage(message); }
    void PostAll(const std::vector<Message>& messages);
    // Posts to every window (main and invisible), in creation order.
    void Broadcast(uint32_t message, WPARAM wParam, LPARAM lParam);
    void NoteActivated(WindowId window);  // WM_ACTIVATEAPP(1) if the app was inactive, focus messages
    void NoteDeactivated();               // WM_ACTIVATEAPP(0), WM_KILLFOCUS
    void NoteMinimised(WindowId window);  // WM_SIZE(SIZE_MINIMIZED), then deactivation
    void NoteRestored(WindowId window, bool activate);  // activation, WM_SIZE(SIZE_RESTORED)
    // The record-keeping side of ShowWindow, for back ends without a window
    // manager to report the changes.
    bool ApplyShowCommand(WindowId window, int command);
    // WM_QUERYOPEN: false when the window procedure refuses the restore, or
    // destroyed the window while answering (records taken before are gone).
    bool QueryOpen(WindowId window);
    void NotePointer(Point screen);  // the last known pointer position
    // Message boxes: the answer when no person is asked.
    int AnswerByPolicy(const MessageBoxRequest& request);

    InputTranslator mInput;
    std::map<WindowId, WindowRecord> mWindows;
    WindowId mMainWindow = 0;
    WindowId mActive = 0;
    WindowId mCapture = 0;
    CursorHandle mCursor = 0;
    bool mCursorShown = true;

private:
    bool TakeQueued(Message& out);
    bool FireDueTimer(Message& out);
    bool TakePaint(Message& out);

    struct Timer {
        uint32_t period = 0;
        uint32_t last = 0;
    };

    Clock* mClock;
    WindowProc mProc;
    std::mutex mQueueLock;
    std::deque<Message> mQueue;
    std::map<std::pair<WindowId, uintptr_t>, Timer> mTimers;
    std::vector<WindowId> mNeedPaint;
    std::vector<WindowId> mDestroying;
    std::map<std::string, uint32_t, std::less<>> mRegistered;
    WindowId mNextWindow = 1;
    std::atomic<int64_t> mPointerScreen{0};
    std::atomic<int64_t> mPointerClient{0};

    std::map<CursorHandle, CursorRecord> mCursors;
    std::map<CursorKind, CursorHandle> mSystemCursors;
    CursorHandle mNextCursor = 1;

    MessageBoxPolicy mBoxPolicy;
    std::optional<int> mBoxAnswer;
    std::deque<int> mBoxQueue;
    std::vector<MessageBoxRecord> mBoxLog;
    std::vector<UrlOpenRecord> mUrlLog;
};

}  // namespace Vorn::Plat
