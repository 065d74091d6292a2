/*
 * Implements the platform-neutral half of the host: windows, timers, cursors, message boxes,
 * clipboard and links are kept here as records and logs. A subclass supplies the Native*,
 * LaunchUrl and Apply* hooks and feeds input by overriding PollNativeEvents. PeekMessage hands out
 * posted messages first, then polls the subclass for more, then gives one pending paint and
 * finally at most one due timer. DispatchMessage passes each message to the installed procedure or
 * to DefWindowProc. The Note* methods track activation, minimising and restoring, posting the
 * focus, activate-app and size messages. Only the posted queue has a mutex and only the pointer
 * positions are atomics.
 */
#include "platform/Host.h"

#include "platform/Text.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// posix_spawnp receives this so the child inherits the host's environment.
extern char** environ;

namespace Vorn::Plat {

namespace {

// ------------------------------------------------------ built-in cursors
// 'X' black outline, 'o' white, '.' transparent.
constexpr const char* kHandArt[32] = {
    "................................",
    "................................",
    "................................",
    "..........XXXX..................",
    "..........XooX..................",
    "..........XooX..................",
    "..........XooX..................",
    "..........XooX..................",
    "..........XooXXXX...............",
    "..........XooXooXXXX............",
    "..........XooXooXooXXXX.........",
    ".....XXXX.XooXooXooXooX.........",
    ".....XooX.XooXooXooXooX.........",
    ".....XooXXXooXooXooXooX.........",
    ".....XooooXooXooXooXooX.........",
    ".....XXoooXooXooXooXooX.........",
    "......XoooooooooooooooX.........",
    "......XoooooooooooooooX.........",
    "......XXXXooooooooooooX.........",
    ".........XooooooooooooX.........",
    ".........XooooooooooooX.........",
    ".........XooooooooooooX.........",
    ".........XooooooooooooX.........",
    ".........XXooooooooooXX.........",
    "..........XooooooooooX..........",
    "..........XooooooooooX..........",
    "..........XXXXXXXXXXXX..........",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};

constexpr const char* kFistArt[32] = {
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "...........XXXXXXX..............",
    "........XXXXooXooXXXX...........",
    "........XooXooXooXooX...........",
    "........XooXooXooXooX...........",
    ".......XXooXooXooXooXX..........",
    "....XXXXoooooooooooooX..........",
    "....XooooooooooooooooX..........",
    "....XooooooooooooooooX..........",
    "....XooooooooooooooooX..........",
    "....XooooooooooooooooX..........",
    "....XooooooooooooooooX..........",
    "....XXXXoooooooooooooX..........",
    ".......XoooooooooooooX..........",
    ".......XoooooooooooooX..........",
    ".......XoooooooooooooX..........",
    ".......XXXooooooooooXX..........",
    ".........XooooooooooX...........",
    ".........XooooooooooX...........",
    ".........XXXXXXXXXXXX...........",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};

// Turns 32 rows of 32 characters into opaque black, opaque white or fully transparent ARGB pixels,
// row by row. Any character other than X and o is transparent.
CursorImage ImageFromArt(const char* const* rows, int hotX, int hotY) {
    CursorImage image;
    image.width = image.height = 32;
    image.hotX = hotX;
    image.hotY = hotY;
    image.argb.reserve(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            switch (rows[y][x]) {
            case 'X': image.argb.push_back(0xFF000000u); break;
            case 'o': image.argb.push_back(0xFFFFFFFFu); break;
            default: image.argb.push_back(0u); break;
            }
        }
    }
    return image;
}

// Packs x into the high half and y into the low half, so both coordinates are stored and loaded as
// one atomic value. For example, (-1, 2) packs to 0xFFFFFFFF00000002 and unpacks back to (-1, 2)
// through the 32-bit casts.
int64_t PackPoint(Point p) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) |
                                static_cast<uint32_t>(p.y));
}

Point UnpackPoint(int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    return {static_cast<int32_t>(static_cast<uint32_t>(u >> 32)), static_cast<int32_t>(static_cast<uint32_t>(u))};
}

std::string CutAtNul(std::string_view text) {
    // With no NUL, find gives npos and substr keeps the whole text.
    return std::string(text.substr(0, text.find('\0')));
}

}  // namespace

const CursorImage& BuiltInCursorImage(CursorKind kind) {
    // Each image is built once, on first use, and lives for the rest of the program. Kinds other
    // than Hand and Dragging give a default-constructed image.
    static const CursorImage hand = ImageFromArt(kHandArt, 11, 4);
    static const CursorImage fist = ImageFromArt(kFistArt, 15, 10);
    static const CursorImage none;
    switch (kind) {
    case CursorKind::Hand: return hand;
    case CursorKind::Dragging: return fist;
    default: return none;
    }
}

// ----------------------------------------------------------- message boxes

std::vector<int> MessageBoxButtons(uint32_t type) {
    // Only the button-type bits choose the buttons, and any unrecognised type gives a lone OK.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int DefaultMessageBoxAnswer(uint32_t type) {
    const std::vector<int> buttons = MessageBoxButtons(type);
    // The default-button bits, shifted down by 8, index the button list. Index 2 on MB_YESNOCANCEL
    // gives IDCANCEL; index 2 on MB_YESNO is past the end and gives IDYES.
    const size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

int ClosedMessageBoxAnswer(uint32_t type) {
    const std::vector<int> buttons = MessageBoxButtons(type);
    // A closed box answers Cancel where it has one: MB_OKCANCEL gives IDCANCEL, MB_YESNO gives
    // IDNO and MB_OK gives IDOK.
    if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end())
        return IDCANCEL;
    // Boxes without Cancel cannot be closed on Windows; should one be closed
    // anyway, take the answer that commits to nothing.
    if (std::find(buttons.begin(), buttons.end(), IDNO) != buttons.end())
        return IDNO;
    // Of the recognised types, only MB_ABORTRETRYIGNORE gets here with several buttons, so it
    // takes its default button.
    return buttons.size() == 1 ? buttons[0] : DefaultMessageBoxAnswer(type);
}

// ------------------------------------------------------------------- shell

bool IsOpenableUrl(std::string_view url) {
    auto hasScheme = [url](std::string_view scheme) {
        return EqualIgnoringAsciiCase(url.substr(0, scheme.size()), scheme);
    };
    size_t rest;
    if (hasScheme("http://"))
        rest = 7;
    else if (hasScheme("https://"))
        rest = 8;
    else
        return false;
    if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#')
        return false;  // no host
    // Every byte of the whole url must be printable ASCII other than space and the listed
    // delimiters. Any control byte, space, non-ASCII byte or quote refuses it, while percent
    // escapes pass.
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F)
            return false;
        if (std::strchr("\"<>\\^`{|}", c) != nullptr)
            return false;
    }
    return true;
}

int SpawnProgram(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty())
        return -1;
    // posix_spawnp takes a null-terminated array of char pointers. They point into argv, which
    // outlives the call.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    // The child's standard input is opened on /dev/null so it cannot read the host's input; its
    // other streams are inherited.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // Returns the child's pid, or -1 when setup or spawning fails. The child is not waited for.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? static_cast<int>(pid) : -1;
}

// -------------------------------------------------------------------- host

Host::Host(Clock* clock) : mClock(clock) {}

Host::~Host() = default;

// ----------------------------------------------------------------- windows

WindowRecord* Host::Record(WindowId window) {
    auto it = mWindows.find(window);
    return it == mWindows.end() ? nullptr : &it->second;
}

const WindowRecord* Host::GetWindowRecord(WindowId window) const {
    auto it = mWindows.find(window);
    return it == mWindows.end() ? nullptr : &it->second;
}

WindowId Host::AddWindowRecord(WindowRecord record) {
    // Ids only count up, so a destroyed window's id is unknown to every later lookup.
    record.id = mNextWindow++;
    const WindowId id = record.id;
    mWindows.emplace(id, std::move(record));
    return id;
}

WindowId Host::CreateInvisibleWindow(std::u16string_view title) {
    // An invisible window has an id, a title and timers and receives messages. It is never
    // activated, moved, resized, painted or given a native window.
    WindowRecord record;
    record.invisible = true;
    record.title = std::u16string(title);
    return AddWindowRecord(std::move(record));
}

bool Host::DestroyWindow(WindowId window) {
    // A window already being destroyed is refused, so a WM_DESTROY handler that destroys its own
    // window gets false instead of recursing.
    if (!Record(window) || std::find(mDestroying.begin(), mDestroying.end(), window) != mDestroying.end())
        return false;
    // The procedure hears of it while the window still exists (and cannot
    // destroy it a second time from there).
    mDestroying.push_back(window);
    SendMessage({window, WM_DESTROY, 0, 0});
    std::erase(mDestroying, window);
    // The record is looked up again after the handler ran, and nothing more is done if it is gone.
    WindowRecord* record = Record(window);
    if (!record)
        return false;
    // Losing focus broadcasts WM_ACTIVATEAPP and resets the input state. Messages posted to this
    // window itself are later dropped by TakeQueued, once its record is erased.
    if (mActive == window)
        NoteDeactivated();
    if (mCapture == window)
        ReleaseCapture();
    // Every timer of the window goes with it, whatever its id.
    for (auto it = mTimers.begin(); it != mTimers.end();) {
        if (it->first.first == window)
            it = mTimers.erase(it);
        else
            ++it;
    }
    if (!record->invisible)
        NativeDestroyWindow(window);
    mWindows.erase(window);
    // Later calls aimed at the main window then find none.
    if (mMainWindow == window)
        mMainWindow = 0;
    return true;
}

bool Host::SetWindowTitle(WindowId window, std::u16string_view title) {
    WindowRecord* record = Record(window);
    if (!record)
        return false;
    record->title = std::u16string(title);
    return true;
}

bool Host::SetWindowIcon(WindowId window, const uint32_t* argb, int width, int height) {
    const WindowRecord* record = Record(window);
    // This only validates, because the base host stores no icon. Sides are limited to 1..1024
    // pixels.
    return record && !record->invisible && argb && width > 0 && height > 0 && width <= 1024 && height <= 1024;
}

bool Host::MoveWindow(WindowId window, int x, int y) {
    WindowRecord* record = Record(window);
    if (!record || record->invisible)
        return false;
    // Moving to the same place posts nothing. Otherwise WM_MOVE carries the new x and y packed
    // into lParam; ResizeWindow below does the same with WM_SIZE.
    if (record->x != x || record->y != y) {
        record->x = x;
        record->y = y;
        Post({window, WM_MOVE, 0, PackPointLParam(x, y)});
    }
    return true;
}

bool Host::ResizeWindow(WindowId window, int width, int height) {
    WindowRecord* record = Record(window);
    if (!record || record->invisible || width <= 0 || height <= 0)
        return false;
    if (record->width != width || record->height != height) {
        record->width = width;
        record->height = height;
        Post({window, WM_SIZE, SIZE_RESTORED, PackSizeLParam(width, height)});
    }
    return true;
}

Rect Host::GetClientRect(WindowId window) const {
    const WindowRecord* record = GetWindowRecord(window);
    // A client rect always starts at 0,0, and an unknown window gives an empty Rect.
    return record ? Rect{0, 0, record->width, record->height} : Rect{};
}

Point Host::ClientToScreen(WindowId window, Point p) const {
    const WindowRecord* record = GetWindowRecord(window);
    // The window position serves directly as the client origin, without frame insets. For an
    // unknown window, both conversions return the point unchanged.
    return record ? Point{p.x + record->x, p.y + record->y} : p;
}

Point Host::ScreenToClient(WindowId window, Point p) const {
    const WindowRecord* record = GetWindowRecord(window);
    return record ? Point{p.x - record->x, p.y - record->y} : p;
}

bool Host::IsMinimised(WindowId window) const {
    const WindowRecord* record = GetWindowRecord(window);
    return record && record->minimised;
}

void Host::PostAll(const std::vector<Message>& messages) {
    for (const Message& m : messages)
        Post(m);
}

void Host::Broadcast(uint32_t message, WPARAM wParam, LPARAM lParam) {
    // A copy goes to every window, invisible ones included, in map order.
    for (const auto& [id, record] : mWindows)
        Post({id, message, wParam, lParam});
}

void Host::NoteActivated(WindowId window) {
    const WindowRecord* record = Record(window);
    if (!record || record->invisible || mActive == window)
        return;
    // WM_KILLFOCUS goes to the previously active window, naming the new one. If the program was
    // inactive, WM_ACTIVATEAPP with wParam 1 is broadcast instead. WM_SETFOCUS then names the
    // previous window, or 0. Switching between the program's own windows therefore sends no
    // WM_ACTIVATEAPP.
    const WindowId previous = mActive;
    if (previous)
        Post({previous, WM_KILLFOCUS, window, 0});
    else
        Broadcast(WM_ACTIVATEAPP, 1, 0);
    mActive = window;
    Post({window, WM_SETFOCUS, previous, 0});
}

void Host::NoteDeactivated() {
    if (!mActive)
        return;
    const WindowId previous = mActive;
    // mActive is cleared before posting, so anything reached from here sees the program inactive.
    // The input translator's state is reset last.
    mActive = 0;
    Broadcast(WM_ACTIVATEAPP, 0, 0);
    Post({previous, WM_KILLFOCUS, 0, 0});
    mInput.Reset();
}

void Host::NoteMinimised(WindowId window) {
    WindowRecord* record = Record(window);
    if (!record || record->invisible || record->minimised)
        return;
    // WM_SIZE with SIZE_MINIMIZED and a zero size goes out before focus is lost. An already
    // minimised window changes nothing.
    record->minimised = true;
    Post({window, WM_SIZE, SIZE_MINIMIZED, 0});
    if (mActive == window)
        NoteDeactivated();
}

void Host::NoteRestored(WindowId window, bool activate) {
    WindowRecord* record = Record(window);
    if (!record || record->invisible || !record->minimised)
        return;
    record->minimised = false;
    // When activating, the focus messages come before WM_SIZE, which reports the unchanged
    // restored size.
    if (activate)
        NoteActivated(window);
    Post({window, WM_SIZE, SIZE_RESTORED, PackSizeLParam(record->width, record->height)});
}

bool Host::ApplyShowCommand(WindowId window, int command) {
    WindowRecord* record = Record(window);
    // Returns false only for unknown or invisible windows and unrecognised commands. A recognised
    // command returns true even when WM_QUERYOPEN refuses a restore.
    if (!record || record->invisible)
        return false;
    switch (command) {
    case SW_HIDE:
        record->visible = false;
        if (mActive == window)
            NoteDeactivated();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    // SW_SHOWNOACTIVATE shows or restores without taking focus. A minimised window comes back only
    // if its procedure answers WM_QUERYOPEN with nonzero.
    case SW_SHOWNOACTIVATE:
        record->visible = true;
        if (record->minimised) {
            if (QueryOpen(window))
                NoteRestored(window, command != SW_SHOWNOACTIVATE);
        } else if (command != SW_SHOWNOACTIVATE) {
            NoteActivated(window);
        }
        break;
    case SW_SHOW:
        // Shown in its current state; a minimised window stays minimised.
        record->visible = true;
        if (!record->minimised)
            NoteActivated(window);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        record->visible = true;
        NoteMinimised(window);
        break;
    case SW_MAXIMIZE:
        record->visible = true;
        // A minimised window whose procedure refuses to open stays minimised, though it is now
        // marked visible. A maximised window reports the work area's size in WM_SIZE, while its
        // stored width and height stay unchanged.
        if (record->minimised && !QueryOpen(window))
            break;
        record->minimised = false;
        NoteActivated(window);
        Post({window, WM_SIZE, SIZE_MAXIMIZED, PackSizeLParam(GetWorkArea().Width(), GetWorkArea().Height())});
        break;
    default:
        return false;
    }
    return true;
}

bool Host::QueryOpen(WindowId window) {
    // The window must still have a record after answering, so a nonzero answer from a window
    // destroyed meanwhile counts as refusal.
    return SendMessage({window, WM_QUERYOPEN, 0, 0}) != 0 && Record(window);
}

// ---------------------------------------------------------------- messages

void Host::PostMessage(const Message& message) {
    // Posting takes the queue lock, so other threads may post.
    std::lock_guard<std::mutex> lock(mQueueLock);
    mQueue.push_back(message);
}

bool Host::TakeQueued(Message& out) {
    std::lock_guard<std::mutex> lock(mQueueLock);
    while (!mQueue.empty()) {
        Message m = mQueue.front();
        mQueue.pop_front();
        // Messages for a window destroyed since are dropped, as Windows does.
        if (m.window != 0 && mWindows.find(m.window) == mWindows.end())
            continue;
        out = m;
        return true;
    }
    return false;
}

bool Host::FireDueTimer(Message& out) {
    const uint32_t now = GetTickCount();
    for (auto& [key, timer] : mTimers) {
        // Elapsed time uses unsigned 32-bit arithmetic, so timers keep firing when the tick
        // counter wraps: last = 0xFFFFFF00 and now = 0x100 give 512 ms. Only the first due timer
        // in map order fires per call.
        if (static_cast<uint32_t>(now - timer.last) >= timer.period) {
            // Late timers fire once, not once per missed period.
            timer.last = now;
            out = {key.first, WM_TIMER, key.second, 0};
            return true;
        }
    }
    return false;
}

void Host::InvalidateWindow(WindowId window) {
    const WindowRecord* record = Record(window);
    if (!record || record->invisible)
        return;
    // A window is queued once however often it is invalidated, and paints go out in the order of
    // first invalidation.
    if (std::find(mNeedPaint.begin(), mNeedPaint.end(), window) == mNeedPaint.end())
        mNeedPaint.push_back(window);
}

bool Host::TakePaint(Message& out) {
    while (!mNeedPaint.empty()) {
        const WindowId window = mNeedPaint.front();
        mNeedPaint.erase(mNeedPaint.begin());
        // Windows destroyed since their invalidation are skipped.
        if (Record(window)) {
            out = {window, WM_PAINT, 0, 0};
            return true;
        }
    }
    return false;
}

bool Host::PeekMessage(Message& out) {
    if (TakeQueued(out))
        return true;
    PollNativeEvents();
    if (TakeQueued(out))
        return true;
    // Paints and timers are produced only when nothing is posted, so WM_PAINT and WM_TIMER rank
    // below every posted message.
    return TakePaint(out) || FireDueTimer(out);
}

LRESULT Host::DispatchMessage(const Message& message) {
    // A message for a destroyed window returns 0 without reaching any procedure.
    if (message.window != 0 && mWindows.find(message.window) == mWindows.end())
        return 0;
    if (mProc)
        return mProc(message);
    return DefWindowProc(message);
}

int Host::PumpMessages() {
    int count = 0;
    Message m;
    // Runs until PeekMessage finds nothing, so handlers that keep posting keep the loop going.
    while (PeekMessage(m)) {
        DispatchMessage(m);
        ++count;
    }
    return count;
}

LRESULT Host::DefWindowProc(const Message& message) {
    switch (message.message) {
    case WM_SYSKEYDOWN:
        // Bit 29 of lParam marks Alt held, so Alt+F4 becomes SC_CLOSE. That sends WM_CLOSE, whose
        // default destroys the window.
        if (message.wParam == VK_F4 && (static_cast<uintptr_t>(message.lParam) & (1u << 29)))
            SendMessage({message.window, WM_SYSCOMMAND, SC_CLOSE, 0});
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off before matching.
        switch (message.wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage({message.window, WM_CLOSE, 0, 0}); break;
        case SC_MINIMIZE: ShowWindow(message.window, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(message.window, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(message.window);
        return 0;
    case WM_QUERYOPEN:
    case WM_ERASEBKGND:
        return 1;
    default:
        return 0;
    }
}

uint32_t Host::RegisterWindowMessage(std::string_view name) {
    if (name.empty())
        return 0;
    if (auto it = mRegistered.find(name); it != mRegistered.end())
        return it->second;
    // Ids are handed out in registration order from kRegisteredMessageFirst, and a name keeps its
    // id. Once the range is used up, new names get 0, as does an empty name.
    const uint32_t id = kRegisteredMessageFirst + static_cast<uint32_t>(mRegistered.size());
    if (id > kRegisteredMessageLast)
        return 0;
    mRegistered.emplace(std::string(name), id);
    return id;
}

// The base host ignores update counts; a subclass that schedules by them overrides this.
void Host::NoteUpdateCount(uint64_t) {}

// ------------------------------------------------------------------ timers

bool Host::SetTimer(WindowId window, uintptr_t id, uint32_t periodMs) {
    const WindowRecord* record = Record(window);
    if (!record)
        return false;
    // Setting an existing window and id pair replaces its period and restarts it from now. Periods
    // below USER_TIMER_MINIMUM are raised to it.
    mTimers[{window, id}] = Timer{std::max(periodMs, USER_TIMER_MINIMUM), GetTickCount()};
    return true;
}

bool Host::KillTimer(WindowId window, uintptr_t id) {
    // Returns false when no such timer existed, and the window need not exist.
    return mTimers.erase({window, id}) != 0;
}

// --------------------------------------------------------- pointer, cursors

void Host::NotePointer(Point screen) {
    // Both positions are packed atomics, so any thread can read them without a lock. The client
    // position is relative to the main window, not to the window under the pointer.
    mPointerScreen.store(PackPoint(screen));
    mPointerClient.store(PackPoint(ScreenToClient(mMainWindow, screen)));
}

Point Host::GetCursorPos() const {
    return UnpackPoint(mPointerScreen.load());
}

Point Host::GetCursorClientPos() const {
    return UnpackPoint(mPointerClient.load());
}

WindowId Host::WindowFromPoint(Point screen) const {
    for (const auto& [id, r] : mWindows) {
        // The first visible, non-minimised window in map order that contains the point wins. Its
        // right and bottom edges lie outside it.
        if (r.invisible || !r.visible || r.minimised)
            continue;
        if (screen.x >= r.x && screen.x < r.x + r.width && screen.y >= r.y && screen.y < r.y + r.height)
            return id;
    }
    return 0;
}

CursorHandle Host::SystemCursor(CursorKind kind) {
    // None and Custom have no system cursor and give 0, and an out-of-range kind is treated as
    // Arrow. Each kind gets one handle, created on first request and reused afterwards.
    if (kind == CursorKind::None || kind == CursorKind::Custom)
        return 0;
    if (static_cast<int>(kind) < 0 || static_cast<int>(kind) >= kCursorKindCount)
        kind = CursorKind::Arrow;
    if (auto it = mSystemCursors.find(kind); it != mSystemCursors.end())
        return it->second;
    CursorRecord record;
    record.system = true;
    record.kind = kind;
    record.image = BuiltInCursorImage(kind);
    const CursorHandle handle = mNextCursor++;
    // A handle number is used up even when the native side fails, so numbers never repeat.
    if (!NativeCreateCursor(handle, record))
        return 0;
    mCursors.emplace(handle, std::move(record));
    mSystemCursors.emplace(kind, handle);
    return handle;
}

CursorHandle Host::CreateColorCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) {
    // A colour cursor is 1..256 pixels per side with its hot spot inside the image, and argb must
    // hold width times height pixels.
    if (!argb || width < 1 || height < 1 || width > 256 || height > 256)
        return 0;
    if (hotX < 0 || hotY < 0 || hotX >= width || hotY >= height)
        return 0;
    CursorRecord record;
    record.image.width = width;
    record.image.height = height;
    record.image.hotX = hotX;
    record.image.hotY = hotY;
    record.image.argb.assign(argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height));
    const CursorHandle handle = mNextCursor++;
    if (!NativeCreateCursor(handle, record))
        return 0;
    mCursors.emplace(handle, std::move(record));
    return handle;
}

bool Host::DestroyCursor(CursorHandle cursor) {
    auto it = mCursors.find(cursor);
    // System cursors and the cursor currently set cannot be destroyed.
    if (it == mCursors.end() || it->second.system || cursor == mCursor)
        return false;
    NativeDestroyCursor(cursor);
    mCursors.erase(it);
    return true;
}

const CursorRecord* Host::GetCursorRecord(CursorHandle cursor) const {
    auto it = mCursors.find(cursor);
    return it == mCursors.end() ? nullptr : &it->second;
}

CursorHandle Host::SetCursor(CursorHandle cursor) {
    const CursorHandle previous = mCursor;
    // Handle 0 is accepted and clears the cursor. The native hook runs only when the handle
    // actually changes.
    if (cursor != 0 && mCursors.find(cursor) == mCursors.end())
        return previous;  // unknown handles change nothing
    mCursor = cursor;
    if (cursor != previous)
        ApplyCursor();
    return previous;
}

void Host::ShowCursor(bool show) {
    if (mCursorShown == show)
        return;
    mCursorShown = show;
    ApplyCursor();
}

void Host::SetCapture(WindowId window) {
    const WindowRecord* record = Record(window);
    // Only existing, non-invisible windows take capture, and the hook runs only on a change.
    if (!record || record->invisible || mCapture == window)
        return;
    mCapture = window;
    ApplyCapture();
}

void Host::ReleaseCapture() {
    if (!mCapture)
        return;
    mCapture = 0;
    ApplyCapture();
}

// ----------------------------------------------------------- message boxes

int Host::AnswerByPolicy(const MessageBoxRequest& request) {
    std::optional<int> answer;
    // The answer comes from a queued answer first, then the policy function, then the fixed
    // answer. An answer that is missing or not among the box's buttons falls back to the default
    // button, so a queued IDYES for an MB_OKCANCEL box gives IDOK.
    if (!mBoxQueue.empty()) {
        answer = mBoxQueue.front();
        mBoxQueue.pop_front();
    } else if (mBoxPolicy) {
        answer = mBoxPolicy(request);
    } else {
        answer = mBoxAnswer;
    }
    const std::vector<int> buttons = MessageBoxButtons(request.type);
    if (!answer || std::find(buttons.begin(), buttons.end(), *answer) == buttons.end())
        return DefaultMessageBoxAnswer(request.type);
    return *answer;
}

int Host::ShowMessageBox(WindowId owner, std::u16string_view text, std::u16string_view caption, uint32_t type) {
    MessageBoxRecord record;
    record.request = {owner, std::u16string(text), std::u16string(caption), type};
    record.tick = GetTickCount();
    const WindowRecord* ownerRecord = Record(owner);
    // The owner is disabled with WM_ENABLE 0 for as long as the box is up. It is re-enabled with 1
    // only if it still exists afterwards.
    const bool disablesOwner = ownerRecord && !ownerRecord->invisible;
    if (disablesOwner)
        SendMessage({owner, WM_ENABLE, 0, 0});
    std::optional<int> answer = NativeMessageBox(record.request);
    if (disablesOwner && Record(owner))
        SendMessage({owner, WM_ENABLE, 1, 0});
    // Every box is logged. Shown is true when the native side answered; otherwise the policy
    // answered.
    record.shown = answer.has_value();
    record.answer = answer ? *answer : AnswerByPolicy(record.request);
    mBoxLog.push_back(record);
    return record.answer;
}

int Host::ShowMessageBoxNarrow(WindowId owner, std::string_view text, std::string_view caption, uint32_t type) {
    return ShowMessageBox(owner, Utf8ToUtf16(text), Utf8ToUtf16(caption), type);
}

// --------------------------------------------------------------- clipboard

bool Host::SetClipboardText(std::string_view text) {
    // The text stops at the first NUL. Invalid UTF-8 goes through UTF-16 and back before reaching
    // the native clipboard.
    std::string utf8 = CutAtNul(text);
    if (!IsValidUtf8(utf8))
        utf8 = Utf16ToUtf8(Utf8ToUtf16(utf8));  // stray bytes become U+FFFD
    return NativeSetClipboard(utf8);
}

bool Host::SetClipboardTextWide(std::u16string_view text) {
    // Wide text is likewise cut at its first NUL before conversion.
    return NativeSetClipboard(Utf16ToUtf8(text.substr(0, text.find(u'\0'))));
}

std::string Host::GetClipboardText() {
    // A clipboard that cannot be read reads as empty.
    return NativeGetClipboard().value_or(std::string());
}

std::u16string Host::GetClipboardTextWide() {
    return Utf8ToUtf16(GetClipboardText());
}

// ------------------------------------------------------------------- shell

bool Host::OpenURL(std::string_view url) {
    // Every request is logged. A refused url never reaches LaunchUrl and returns false; an
    // accepted one returns what LaunchUrl reports.
    UrlOpenRecord record;
    record.url = std::string(url);
    if (!IsOpenableUrl(url))
        record.refused = true;
    else
        record.launched = LaunchUrl(record.url);
    mUrlLog.push_back(record);
    return record.launched;
}

}  // namespace Vorn::Plat
