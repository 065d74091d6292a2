/*
 * Implements the screenless host. Windows exist only as records in the base Host. Scripted inputs
 * wait in a queue until their tick or update count is due, then become posted messages through the
 * shared input translator. Each presented frame is copied into one kept buffer that FrameHash
 * digests. The queue is drained only from PollNativeEvents, which PeekMessage calls, so entries
 * take effect when the main loop pumps messages. Inject skips the queue and applies an input at
 * once.
 */
#include "platform/HeadlessHost.h"

namespace Vorn::Plat {

HeadlessHost::HeadlessHost(Clock& clock) : Host(&clock) {}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::SetDesktop(const DisplayMode& mode, const Rect& workArea) {
    // Only the stored values change and nothing is posted, unlike a scripted DisplayChange, which
    // also broadcasts WM_DISPLAYCHANGE.
    mDesktop = mode;
    mWorkArea = workArea;
}

// ----------------------------------------------------------------- windows

WindowId HeadlessHost::CreateMainWindow(const WindowDesc& desc) {
    WindowRecord record;
    record.title = desc.title;
    record.fullScreen = desc.fullScreen;
    if (desc.fullScreen) {
        record.x = record.y = 0;
        record.width = mDesktop.width;
        record.height = mDesktop.height;
    } else {
        record.width = std::max(desc.clientWidth, 0);
        record.height = std::max(desc.clientHeight, 0);
        // A centred window gets half the spare work-area space on each side: with the default
        // 1920-wide work area, an 800-wide window gets x = 0 + (1920 - 800) / 2 = 560. A window
        // wider than the work area gets a negative offset.
        record.x = desc.x != WindowDesc::kCentred
                       ? desc.x
                       : mWorkArea.left + (mWorkArea.Width() - record.width) / 2;
        record.y = desc.y != WindowDesc::kCentred
                       ? desc.y
                       : mWorkArea.top + (mWorkArea.Height() - record.height) / 2;
    }
    record.visible = desc.visible;
    // Creating a main window replaces any earlier main id. The window is activated only if it
    // starts visible, which posts WM_SETFOCUS, and also WM_ACTIVATEAPP when nothing was active.
    const WindowId id = AddWindowRecord(std::move(record));
    mMainWindow = id;
    if (desc.visible)
        NoteActivated(id);
    return id;
}

bool HeadlessHost::ShowWindow(WindowId window, int command) {
    return ApplyShowCommand(window, command);
}

bool HeadlessHost::SetForegroundWindow(WindowId window) {
    const WindowRecord* record = Record(window);
    // Invisible or hidden windows cannot take the foreground.
    if (!record || record->invisible || !record->visible)
        return false;
    NoteActivated(window);
    return true;
}

// ------------------------------------------------------------------ script

void HeadlessHost::Script(ScriptTime when, ScriptedInput input) {
    mScript.push_back({when, std::move(input)});
}

bool HeadlessHost::Due(const ScriptTime& when) const {
    // Update entries compare with the last count given to NoteUpdateCount, and tick entries with
    // the host clock. Both use >=, so an entry scheduled in the past is due on the next poll.
    if (when.kind == ScriptTime::Kind::Update)
        return mUpdateCount >= when.value;
    return GetTickCount() >= when.value;
}

void HeadlessHost::PollNativeEvents() {
    // Draining stops at the first entry not yet due, so later entries wait behind it even if they
    // are due: AtUpdate(5) queued before AtTick(0) holds the tick entry back until update 5 is
    // reported.
    while (!mScript.empty() && Due(mScript.front().when)) {
        // The entry is moved out and popped before Apply, so each entry runs once even though
        // Apply may send messages to the window procedure.
        const ScriptedInput input = std::move(mScript.front().input);
        mScript.pop_front();
        Apply(input);
    }
}

WindowId HeadlessHost::PointerTarget(Point screen) const {
    if (mCapture)
        return mCapture;
    return WindowFromPoint(screen);
}

void HeadlessHost::Apply(const ScriptedInput& in) {
    std::vector<Message> out;
    // Scripted pointer positions and window-0 messages refer to the main window, which is 0 when
    // none exists.
    const WindowId main = mMainWindow;
    switch (in.kind) {
    case ScriptedInput::Kind::Message: {
        Message m = in.message;
        if (m.window == 0)
            m.window = main;
        Post(m);
        return;
    }
    case ScriptedInput::Kind::KeyDown:
    case ScriptedInput::Kind::KeyUp:
    case ScriptedInput::Kind::Text:
        // Keyboard input goes to the focus window; nothing while another
        // program is active.
        if (!mActive)
            return;
        if (in.kind == ScriptedInput::Kind::KeyDown)
            mInput.KeyDown(mActive, in.key, out);
        else if (in.kind == ScriptedInput::Kind::KeyUp)
            mInput.KeyUp(mActive, in.key, out);
        else
            mInput.Text(mActive, in.text, out);
        break;
    case ScriptedInput::Kind::PointerMove:
    case ScriptedInput::Kind::Button: {
        // The main window's client point becomes a screen point. That point goes to the capture
        // window if there is one, else to the visible window under it, in that window's client
        // coordinates. A move outside every window still updates the cursor position but posts
        // nothing.
        const Point screen = ClientToScreen(main, {in.x, in.y});
        NotePointer(screen);
        const WindowId target = PointerTarget(screen);
        if (!target)
            return;
        const Point client = ScreenToClient(target, screen);
        if (in.kind == ScriptedInput::Kind::PointerMove)
            mInput.PointerMove(target, client.x, client.y, out);
        else
            mInput.Button(target, in.button, in.down, client.x, client.y, GetTickCount(), out);
        break;
    }
    case ScriptedInput::Kind::Wheel:
        if (!mActive)
            return;
        // Wheel input goes to the active window, not the one under the pointer, at the last
        // recorded screen position.
        mInput.Wheel(mActive, in.delta, GetCursorPos().x, GetCursorPos().y, out);
        break;
    case ScriptedInput::Kind::Activate:
        // A minimised main window comes back, and is activated, only if its procedure answers
        // WM_QUERYOPEN with nonzero. A hidden main window is not activated.
        if (IsMinimised(main)) {
            if (QueryOpen(main))
                NoteRestored(main, true);
        } else if (const WindowRecord* r = GetWindowRecord(main); r && r->visible) {
            NoteActivated(main);
        }
        return;
    case ScriptedInput::Kind::Deactivate:
        NoteDeactivated();
        return;
    case ScriptedInput::Kind::Minimise:
        NoteMinimised(main);
        return;
    case ScriptedInput::Kind::Restore:
        if (IsMinimised(main) && QueryOpen(main))
            NoteRestored(main, true);
        return;
    case ScriptedInput::Kind::Close:
        if (main)
            Post({main, WM_CLOSE, 0, 0});
        return;
    case ScriptedInput::Kind::DisplayChange:
        // The mode is stored before the broadcast, so handlers that call GetDesktopMode see it.
        // Negative bits are sent as 0 in wParam.
        mDesktop.width = in.x;
        mDesktop.height = in.y;
        mDesktop.bitsPerPixel = in.bits;
        Broadcast(WM_DISPLAYCHANGE, static_cast<WPARAM>(std::max(in.bits, 0)), PackSizeLParam(in.x, in.y));
        return;
    }
    // Only the device-input cases reach here, and they post their translated messages in order.
    PostAll(out);
}

// --------------------------------------------------------------- clipboard

bool HeadlessHost::NativeSetClipboard(const std::string& utf8) {
    // This always succeeds, keeping the text as Host's setters prepared it.
    mClipboard = utf8;
    return true;
}

// ------------------------------------------------------------------ frames

bool HeadlessHost::PresentFrame(const uint32_t* argb, int width, int height, int stridePixels) {
    // Each side is capped at 16384 pixels, and the stride must cover at least one full row.
    constexpr int kMaxSide = 16384;
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || stridePixels < width)
        return false;
    // A frame with a zero side needs no pixels and is still counted.
    if (!argb && width > 0 && height > 0)
        return false;
    mFrame.width = width;
    mFrame.height = height;
    mFrame.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = argb + static_cast<size_t>(y) * static_cast<size_t>(stridePixels);
        std::copy(row, row + width, mFrame.pixels.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    ++mFrame.count;
    return true;
}

uint64_t HeadlessHost::FrameHash() const {
    // This is 64-bit FNV-1a, fed each 32-bit value one byte at a time, low byte first. Width and
    // height go in first, so the same pixels in a different shape hash differently.
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 0x100000001b3ull;
        }
    };
    mix(static_cast<uint32_t>(mFrame.width));
    mix(static_cast<uint32_t>(mFrame.height));
    for (uint32_t p : mFrame.pixels)
        mix(p);
    return h;
}

}  // namespace Vorn::Plat
