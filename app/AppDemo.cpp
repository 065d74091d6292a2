// The demo stream: recording of input and of every answer from the outside
// world, playback of both, the demo file, and the playback keys.
//
// Everything here runs on the main thread. During playback the stream's
// events are handed to the widgets at the update count at which they were
// recorded; the synchronised operations take their answers from it.
#include "util/DemoFile.h"
#include "util/MersenneRandom.h"
#include "util/StringUtils.h"
#include "app/VornAppBase.h"
#include "platform/Clock.h"
#include "platform/KeyMap.h"
#include "platform/Text.h"
#include "resources/PakAccess.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace Vorn {

using namespace Plat;

namespace {

constexpr size_t kMaxPendingNetResults = 64;
// How far a playback may go past the end of its recording, in updates' time
// or in real time standing at it, before it is taken to be damaged.
constexpr int kPlaybackEndMarginMs = 1000;

bool IsMouseMessage(uint32_t message)
{
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP;
}

}  // namespace

// ----------------------------------------------------------- stream core

void VornAppBase::RecordFrameDelta()
{
    const int now = mUpdateCount;
    while (now - mLastDemoEventUpdate > kDemoMaxDelta) {
        mDemoBuffer.WriteBits(kDemoMaxDelta, 4);
        WriteDemoCommand(mDemoBuffer, DemoCommand::Filler);
        mLastDemoEventUpdate += kDemoMaxDelta;
    }
    mDemoBuffer.WriteBits(static_cast<uint32_t>(now - mLastDemoEventUpdate), 4);
    mLastDemoEventUpdate = now;
}

bool VornAppBase::ReadEventHeader()
{
    if (mDemoHeaderPending) {
        DemoHeader header;
        DemoEvent payload;
        bool whole = DecodeDemoHeader(mDemoBuffer, header);
        if (whole) {
            // The payload must be there too; it is read by whoever takes the
            // event, so only look.
            const int payloadStart = mDemoBuffer.ReadBitPosition();
            whole = DecodeDemoPayload(mDemoBuffer, header.shortMouse, header.kind, payload);
            mDemoBuffer.SetReadBitPosition(payloadStart);
        }
        if (!whole) {
            // The zero bits that fill the last byte, or a damaged file: the
            // stream is over, no phantom event is made up from them.
            mDemoBuffer.SetReadBitPosition(mDemoBuffer.BitSize());
            return false;
        }
        mLastDemoEventUpdate += header.delta;
        mDemoShortMouse = header.shortMouse;
        mDemoEventKind = header.kind;
        mDemoHeaderPending = false;
    }
    return mLastDemoEventUpdate == mUpdateCount;
}

bool VornAppBase::TakeDemoPayload(bool shortMouse, int kind, DemoEvent& event)
{
    if (DecodeDemoPayload(mDemoBuffer, shortMouse, kind, event))
        return true;
    mDemoBuffer.SetReadBitPosition(mDemoBuffer.BitSize());
    return false;
}

void VornAppBase::RecordDemoCommand(DemoCommand command)
{
    RecordFrameDelta();
    WriteDemoCommand(mDemoBuffer, command);
}

bool VornAppBase::TakeDemoAnswer(DemoCommand command, DemoEvent& event)
{
    ReadEventHeader();
    mDemoHeaderPending = true;
    return TakeDemoPayload(false, static_cast<int>(command), event);
}

bool VornAppBase::PlayDemoFlag(DemoCommand command)
{
    DemoEvent event;
    return TakeDemoAnswer(command, event) && event.flag;
}

void VornAppBase::RecordDemoFlag(DemoCommand command, bool flag)
{
    RecordDemoCommand(command);
    mDemoBuffer.WriteBits(flag ? 1 : 0, 1);
}

// ------------------------------------------------------ synchronised values

void VornAppBase::SyncDemoBuffer(Buffer& buffer)
{
    if (mPlayingDemo) {
        if (mDemoStreamEnded)
            return;
        DemoEvent event;
        buffer.Clear();
        if (TakeDemoAnswer(DemoCommand::SyncData, event))
            buffer.WriteBytes(event.bytes.data(), static_cast<int>(event.bytes.size()));
        buffer.RewindRead();
    } else if (mRecordingDemo) {
        RecordDemoCommand(DemoCommand::SyncData);
        const int length = buffer.ByteLength();
        mDemoBuffer.WriteLong(static_cast<uint32_t>(length));
        if (length > 0)
            mDemoBuffer.WriteBytes(buffer.DataPointer(), length);
    }
}

void VornAppBase::SyncDemoString(std::string& text)
{
    // A live run keeps the value whole (the stream's strings stop at 32767
    // bytes).
    if (!mPlayingDemo && !mRecordingDemo)
        return;
    Buffer buffer;
    buffer.WriteString(text);
    SyncDemoBuffer(buffer);
    text = buffer.ReadString();
}

void VornAppBase::SyncDemoBool(bool& flag)
{
    VornAppBase* app = GetVornApp();
    if (!app)
        return;
    Buffer buffer;
    buffer.WriteBoolean(flag);
    app->SyncDemoBuffer(buffer);
    flag = buffer.ReadBoolean();
}

bool VornAppBase::FileExistsSynced(std::string_view name)
{
    // Once the stream has ended the answer is the real one: a fixed "yes"
    // would send the program after files that are not there.
    if (mPlayingDemo && !mDemoStreamEnded)
        return PlayDemoFlag(DemoCommand::FileExists);
    PakFileHandle* file = PakOpenFile(name, "rb");
    const bool exists = file != nullptr;
    if (file)
        PakCloseFile(file);
    if (mRecordingDemo)
        RecordDemoFlag(DemoCommand::FileExists, exists);
    return exists;
}

std::string VornAppBase::GetClipboardText()
{
    std::string text;
    if (!mPlayingDemo && mHost)
        text = mHost->GetClipboardText();
    SyncDemoString(text);
    return text;
}

// ---------------------------------------------------------------- recording

void VornAppBase::RecordDemoMessage(const Message& m)
{
    switch (m.message) {
    case WM_ACTIVATEAPP:
        if (m.window == mMainWindow)
            RecordDemoFlag(DemoCommand::ActiveChange, m.wParam != 0);
        return;
    case WM_SIZE:
        // Only the main window's sizes are acted on, so only they are played.
        if (m.window == mMainWindow) {
            RecordDemoCommand(DemoCommand::MinimizeChange);
            mDemoBuffer.WriteBoolean(m.wParam == SIZE_MINIMIZED);
        }
        return;
    case WM_CLOSE:
        if (m.window == mMainWindow || m.window == mInvisWindow)
            RecordDemoCommand(DemoCommand::Close);
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        // Alt+Enter switches the screen mode and never reaches the widgets;
        // played back as a key it would.
        if (IsScreenModeSwitchKey(m))
            return;
        const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
        RecordDemoCommand(down ? DemoCommand::KeyDown : DemoCommand::KeyUp);
        mDemoBuffer.WriteByte(static_cast<uint8_t>(m.wParam));
        return;
    }
    case WM_CHAR:
        RecordDemoCommand(DemoCommand::KeyChar);
        mDemoBuffer.WriteBits(1, 1);
        mDemoBuffer.WriteBits(static_cast<uint32_t>(m.wParam & 0xFFFF), 16);
        return;
    case WM_MOUSEWHEEL:
        RecordDemoCommand(DemoCommand::MouseWheel);
        mDemoBuffer.WriteByte(static_cast<uint8_t>(WheelDeltaFromWParam(m.wParam) / WHEEL_DELTA));
        return;
    default:
        break;
    }
    if (!IsMouseMessage(m.message))
        return;

    const int x = LParamX(m.lParam);
    const int y = LParamY(m.lParam);
    const int dx = x - mDemoPointerX;
    const int dy = y - mDemoPointerY;
    if (std::abs(dx) >= 32 || std::abs(dy) >= 32) {
        RecordDemoCommand(DemoCommand::MouseMove);
        mDemoBuffer.WriteBits(static_cast<uint32_t>(x), 12);
        mDemoBuffer.WriteBits(static_cast<uint32_t>(y), 12);
    } else if (dx != 0 || dy != 0) {
        RecordFrameDelta();
        WriteDemoShortMouse(mDemoBuffer, kDemoShortMove);
        mDemoBuffer.WriteBits(static_cast<uint32_t>(dx), 6);
        mDemoBuffer.WriteBits(static_cast<uint32_t>(dy), 6);
    }
    bool down = false;
    const int button = ClickCodeOf(m.message, down);
    if (button != 0) {
        RecordFrameDelta();
        WriteDemoShortMouse(mDemoBuffer, kDemoShortButton);
        mDemoBuffer.WriteBits(down ? 1 : 0, 1);
        mDemoBuffer.WriteBits(static_cast<uint32_t>(button), 3);
    }
    mDemoPointerX = x;
    mDemoPointerY = y;
}

void VornAppBase::RecordDemoScreenMode()
{
    RecordDemoCommand(DemoCommand::ScreenMode);
    mDemoBuffer.WriteBoolean(mWantWindowed);
    mDemoBuffer.WriteByte(static_cast<uint8_t>(mRefreshRate & 0xFF));
}

void VornAppBase::ReadDemoScreenMode()
{
    // Taken as the ScreenMode event whatever its kind says, as the recorder
    // wrote it right after the first display set-up.
    DemoEvent event;
    if (!TakeDemoAnswer(DemoCommand::ScreenMode, event))
        return;
    mWantWindowed = event.flag;
    mRefreshRate = event.code;
}

// ----------------------------------------------------------------- playback

void VornAppBase::PlayDemoEvents()
{
    // An open panel holds the stream where it is.
    if (!mPlayingDemo || mShutDown || mDemoPanel)
        return;
    while (!mShutDown) {
        // Past a played LoadingDone the stream waits for the completion (and
        // so for the real thread): the events after it were recorded after
        // the completion ran, and its own answers are among them.
        if (mLoadingDoneSeen && !mLoadingHandled)
            break;
        // A header already read stays due even when its event is the last
        // thing in the stream.
        if (mUpdateCount != mLastDemoEventUpdate || (mDemoHeaderPending && mDemoBuffer.AtEnd()))
            break;
        if (!ReadEventHeader())
            continue;
        mDemoHeaderPending = true;
        DemoEvent event;
        if (!TakeDemoPayload(mDemoShortMouse, mDemoEventKind, event))
            break;
        DispatchDemoEvent(event);
    }
    // A stream that runs out before the update count the recording reached
    // was cut short or damaged.
    if (!mShutDown && !mDemoStreamEnded && mDemoHeaderPending && mDemoBuffer.AtEnd() &&
        mUpdateCount < mDemoLength)
        DemoEndedEarly();
    EndPlaybackPastItsLength();
}

void VornAppBase::DemoEndedEarly()
{
    EndPlayback(FormatString("The demo ended early: its events stop at update %d of the %d it recorded.",
                             mUpdateCount.load(), mDemoLength));
}

int64_t VornAppBase::PlaybackEndMarginUpdates() const
{
    return kPlaybackEndMarginMs / std::max(mFrameTime, 1);
}

void VornAppBase::EndPlaybackPastItsLength()
{
    if (!mPlayingDemo || mShutDown || mDemoStreamEnded)
        return;
    if (mUpdateCount > int64_t{mDemoLength} + PlaybackEndMarginUpdates()) {
        EndPlayback(FormatString("The demo ended: it went on past the %d updates it recorded, to update %d.",
                                 mDemoLength, mUpdateCount.load()));
        return;
    }
    // The last event has been taken where the recording ended, yet the
    // program goes on: it stands there for good unless ended.
    if (!mDemoHeaderPending || !mDemoBuffer.AtEnd() || mUpdateCount < mDemoLength) {
        mDemoStandingSince = 0;
        return;
    }
    const uint32_t now = Plat::GetClock().TickCount();
    if (mDemoStandingSince == 0)
        mDemoStandingSince = now != 0 ? now : 1;
    else if (now - mDemoStandingSince >= static_cast<uint32_t>(kPlaybackEndMarginMs))
        EndPlayback(FormatString("The demo ended: its events are over at update %d (it recorded %d updates), "
                                 "but the program did not close there.",
                                 mUpdateCount.load(), mDemoLength));
}

void VornAppBase::EndPlayback(const std::string& why)
{
    const std::string text = why + " Playback ends here.";
    DebugOutput(text + "\n");
    MessageBoxNarrow(text, "Demo", Plat::MB_OK | Plat::MB_ICONWARNING);
    // As the close at the end of a whole recording ends it.
    Shutdown();
}

bool VornAppBase::DemoStreamExhausted() const
{
    return mPlayingDemo && mDemoHeaderPending && mDemoBuffer.AtEnd() && mUpdateCount == mLastDemoEventUpdate;
}

void VornAppBase::DispatchDemoEvent(const DemoEvent& e)
{
    // Positions go through the same mapping as the live path's; the mapped
    // position comes back.
    auto motion = [this] {
        Plat::Point p{mDemoPointerX, mDemoPointerY};
        WidgetsMapPointer(p.x, p.y);
        WidgetsPointerMotion(p.x, p.y);
        return p;
    };
    if (e.shortMouse) {
        if (e.kind == kDemoShortMove) {
            mDemoPointerX += e.x;
            mDemoPointerY += e.y;
            motion();
        } else {
            // The live path hands every mouse message on as a motion first
            // (a held button makes that a drag even where the pointer did
            // not move); the widgets must see the same here.
            const auto [x, y] = motion();
            if (e.flag)
                WidgetsPointerDown(x, y, e.code);
            else
                WidgetsPointerUp(x, y, e.code);
        }
        return;
    }
    switch (static_cast<DemoCommand>(e.kind)) {
    case DemoCommand::MouseMove:
        mDemoPointerX = e.x;
        mDemoPointerY = e.y;
        motion();
        break;
    case DemoCommand::ActiveChange:
        mActive = e.flag;
        UpdateActiveState();
        if (mActive && !mWantWindowed)
            WidgetsInvalidateAll();
        NoteActivationForUrl();
        break;
    case DemoCommand::MinimizeChange:
        ApplyMinimised(e.flag);  // as the live path handles WM_SIZE
        break;
    case DemoCommand::KeyDown: WidgetsKeyPressed(e.code); break;
    case DemoCommand::KeyUp: WidgetsKeyReleased(e.code); break;
    case DemoCommand::KeyChar: WidgetsCharTyped(e.character); break;
    case DemoCommand::Close:
        // The recorded close went through AllowClose; asking again in the
        // same state gives the same answer, and a refused close (a question
        // to the user, say) must not end the playback. A recording ends at
        // its close: one far before its length was damaged on the way.
        if (!AllowClose())
            break;
        if (mUpdateCount + PlaybackEndMarginUpdates() < mDemoLength)
            EndPlayback(FormatString("The demo ended early: its close came at update %d of the %d it recorded.",
                                     mUpdateCount.load(), mDemoLength));
        else
            Shutdown();
        break;
    case DemoCommand::MouseEnter: SetPointerInWindow(true); break;
    case DemoCommand::MouseLeave: SetPointerInWindow(false); break;
    case DemoCommand::LoadingDone: mLoadingDoneSeen = true; break;
    case DemoCommand::MouseWheel: WidgetsWheelTurn(e.code); break;
    case DemoCommand::ScreenMode:
        mWantWindowed = e.flag;
        mRefreshRate = e.code;
        break;
    case DemoCommand::NetResult:
        // Kept for the transfer: it reads results when it is polled, which
        // may be later in this update. A damaged stream cannot pile them up.
        mDemoNetResults.push_back(e);
        if (mDemoNetResults.size() > kMaxPendingNetResults)
            mDemoNetResults.pop_front();
        break;
    default:
        // Fillers, and synchronised answers nobody asked for at this point.
        break;
    }
}

void VornAppBase::DemoPlaybackKey(char16_t c)
{
    const int secondsBeforeEnd = [c] {
        switch (c) {
        case u'4': return 120;
        case u'5': return 90;
        case u'6': return 60;
        case u'7': return 30;
        case u'8': return 10;
        case u'9': return 5;
        default: return 0;
        }
    }();
    if (secondsBeforeEnd > 0) {
        mJumpTarget = mDemoLength - secondsBeforeEnd * 1000 / mFrameTime;
        return;
    }
    switch (c) {
    case u'+': mSpeedFactor *= 1.5; break;
    case u'-': mSpeedFactor /= 1.5; break;
    case u'=': mSpeedFactor = 1.0; break;
    case u'0': mJumpTarget = mDemoLength; break;
    case u'm':
    case u'M': mFastForward = true; break;
    case u'n':
    case u'N':
        mJumpTarget = mUpdateCount + 1;
        mJumpRedraw = true;
        break;
    case u'p':
    case u'P':
        mPaused = !mPaused;
        ResetFrameTimer();
        break;
    case u's':
    case u'S': ToggleDemoSound(); break;
    case u'j':
    case u'J': ShowJumpDialog(); break;
    case u'l':
    case u'L': ShowMarkerList(); break;
    default: break;
    }
}

void VornAppBase::ToggleDemoSound()
{
    const double music = GetMusicVolume();
    if (music != 0) {
        mDemoMutedMusicVolume = music;
        SetMusicVolume(0);
    } else {
        SetMusicVolume(mDemoMutedMusicVolume);
    }
    const double sfx = GetSfxVolume();
    if (sfx != 0) {
        mDemoMutedSfxVolume = sfx;
        SetSfxVolume(0);
    } else {
        SetSfxVolume(mDemoMutedSfxVolume);
    }
}

// --------------------------------------------------------------------- file

bool VornAppBase::LoadDemoFile(std::string& error)
{
    DemoFileContents contents;
    if (!ReadDemoFile(mDemoFileName, &mProductVersion, contents, error))
        return false;
    mRandomSeed = contents.seed;
    SeedRandom(mRandomSeed);
    mDemoMarkers = std::move(contents.markers);
    mDemoLength = contents.length;
    mDemoBuffer.Clear();
    mDemoBuffer.SetData(contents.stream.data(), static_cast<int>(contents.stream.size()));
    mDemoBuffer.RewindRead();
    mLastDemoEventUpdate = 0;
    mDemoHeaderPending = true;
    return true;
}

void VornAppBase::SaveDemoFile()
{
    if (!mRecordingDemo)
        return;
    const std::vector<uint8_t> image =
        BuildDemoFile(mRandomSeed, mProductVersion, mDemoMarkers, mUpdateCount, mDemoBuffer);
    std::string error;
    if (WriteDemoFile(mDemoFileName, image, error))
        return;
    const std::string text = "The demo could not be saved: " + error;
    DebugOutput(text + "\r\n");
    mExitStatus = kErrorExitStatus;
    // The destructor saves after the shutdown that silences the error boxes:
    // the failure is still shown (or logged in screen-saver mode).
    MessageBoxWide(Utf8ToUtf16(text), GetString("FATAL_ERROR", u"FATAL ERROR"), MB_ICONERROR);
}

}  // namespace Vorn
