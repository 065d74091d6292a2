/*
 * The report window of the reporter process, shown in three stages: the crash stage with the
 * report and its buttons, the details stage for the user's text and an optional attachment, and
 * the progress stage during the upload. ShowWindow rebuilds each stage from scratch in a new
 * window. Button clicks reach Released and are mostly queued in mLater; Pump runs the queue
 * between messages. The upload request is built on a worker thread. A 20 ms timer waits for it,
 * hands it to the HTTPTransfer, then polls the result until done, aborted or failed, where a retry
 * is offered. Close only marks the stage Closed, after which Pump returns false and RunOnSdl's
 * loop ends.
 */
#include "crash/CrashWindow.h"

#include "crash/CrashReport.h"
#include "crash/CrashReporter.h"
#include "crash/ReportHost.h"
#include "crash/ReportUpload.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/Files.h"
#include "platform/KeyMap.h"
#include "platform/Presenter.h"
#include "platform/SdlHost.h"
#include "platform/Text.h"

#include <SDL.h>

#include <cstdio>

namespace Vorn {

namespace {

constexpr uintptr_t kPollTimer = 0;   // every 20 ms: the transfer's result
constexpr uintptr_t kDotTimer = 1;    // every second: one more dot
constexpr int kButtonY = 268;
constexpr int kButtonHeight = 24;
// A recorded game is a few megabytes at most.
constexpr size_t kMaxAttachment = 256u << 20;

// n buttons side by side across the 384 pixels of a window's content.
int ButtonWidth(int n)
{
    // Widths of n buttons plus n-1 gaps of 8 fill 384 pixels: n=1 gives 48*8/1=384; n=3 gives
    // 46*8/3=122, so 3*122+16=382.
    return (49 - n) * 8 / n;
}

int64_t FileSize(const std::string& path)
{
    // -1 when the file cannot be opened or the seek fails; a failing ftell gives -1 as well.
    FILE* f = Plat::OpenFile(path, "rb");
    if (f == nullptr)
        return -1;
    int64_t size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    std::fclose(f);
    return size;
}

}  // namespace

// Fonts are made once for all stages; no window exists until Open, and the host's messages go to
// WindowProc from here on.
CrashWindow::CrashWindow(Plat::Host& host, CrashReporter& reporter, HTTPTransfer& transfer)
    : mHost(host), mReporter(reporter), mTransfer(transfer), mWidgets(nullptr)
{
    mBoldFont = std::make_unique<SysFont>("Arial", 9, true);
    mFixedFont = std::make_unique<SysFont>("Courier New", 8);
    mSmallFont = std::make_unique<SysFont>("Tahoma", 8);
    mLargeFont = std::make_unique<SysFont>("Tahoma", 10, true);
    mHost.SetWindowProc([this](const Plat::Message& m) { return WindowProc(m); });
}

CrashWindow::~CrashWindow()
{
    // The worker writes mRequest and mRequestReady of this object, so it is joined before anything
    // is torn down.
    mUploadThread.Join();
    ClearControls();
    // The procedure captures this, so it is removed before the window is destroyed.
    mHost.SetWindowProc(nullptr);
    if (mWindow)
        mHost.DestroyWindow(mWindow);
}

void CrashWindow::Open()
{
    // The crashed process cannot reach the clipboard safely, so the report
    // goes there now, as it was before map names went in; without the
    // application there is no clipboard of its own to use.
    if (mReporter.mHasApplication)
        mHost.SetClipboardText(mReporter.mUnannotatedText);
    ShowCrashStage();
}

template <class T>
T* CrashWindow::Place(std::unique_ptr<T>& slot, std::unique_ptr<T> control, int x, int y, int w, int h)
{
    // Any control already in the slot is destroyed here without being detached, so callers place
    // only into slots that ShowWindow's ClearControls has emptied.
    slot = std::move(control);
    slot->SetBounds(x, y, w, h);
    mWidgets.AttachChild(slot.get());
    return slot.get();
}

void CrashWindow::ClearControls()
{
    // Each control is detached from its parent before it is destroyed, so the widget tree keeps no
    // pointer to a freed control.
    for (Widget* w : std::initializer_list<Widget*>{mMessage.get(), mReport.get(), mSend.get(), mCopy.get(),
                                                    mClose.get(), mUserText.get(), mNotice.get(), mDemoBox.get(),
                                                    mDemoLabel.get(), mContinue.get(), mAbort.get(), mProgress.get()}) {
        if (w && w->parent)
            w->parent->DetachChild(w);
    }
    mMessage.reset();
    mReport.reset();
    mSend.reset();
    mCopy.reset();
    mClose.reset();
    mUserText.reset();
    mNotice.reset();
    mDemoBox.reset();
    mDemoLabel.reset();
    mContinue.reset();
    mAbort.reset();
    mProgress.reset();
}

void CrashWindow::ShowWindow(const std::u16string& title, int x, int y, int width, int height)
{
    // Each stage gets a new window: the old controls and window go, and the frame is recreated at
    // the new size.
    ClearControls();
    if (mWindow)
        mHost.DestroyWindow(mWindow);
    Plat::WindowDesc desc;
    desc.title = title;
    desc.clientWidth = width;
    desc.clientHeight = height;
    desc.x = x;
    desc.y = y;
    desc.visible = true;
    mWindow = mHost.CreateMainWindow(desc);
    mFrame.CreateEmpty(width, height);
    mWidgets.width = width;
    mWidgets.height = height;
    mWidgets.SetDrawImage(&mFrame);
    // The background the controls stand on.
    Graphics g(&mFrame);
    g.SetColor(CrashColors::Face);
    g.FillRect(0, 0, width, height);
}

void CrashWindow::ShowCrashStage()
{
    mStage = Stage::Crash;
    ShowWindow(u"Fatal Error!", 64, 64, 400, 300);
    Place(mMessage, std::make_unique<CrashLabel>(u"An unexpected error has occured!", mBoldFont.get()), 8, 8, 384, 84);
    Place(mReport, std::make_unique<CrashTextView>(mFixedFont.get(), false), 8, 92, 384, 168);
    mReport->SetText(Plat::Utf8ToUtf16(mReporter.mErrorText));

    ReportAddress address;
    // Sending is offered only when the server setting is set and parses; with three buttons they
    // stand at x 8, 138 and 268, each 122 wide.
    const bool offerSend = !mReporter.mReportHost.empty() && ParseReportHost(mReporter.mReportHost, address);
    // Without a server "Close Now" alone spans the window.
    const int w = ButtonWidth(offerSend ? 3 : 1);
    int x = 8;
    if (offerSend) {
        Place(mSend, MakeButton(SendId, u"Send Report", mBoldFont.get()), x, kButtonY, w, kButtonHeight);
        // Without the application there is no product or version to send.
        mSend->SetDisabled(!mReporter.mHasApplication);
        x += w + 8;
        Place(mCopy, MakeButton(CopyId, u"Copy Report", mBoldFont.get()), x, kButtonY, w, kButtonHeight);
        x += w + 8;
    }
    Place(mClose, MakeButton(CloseId, u"Close Now", mBoldFont.get()), x, kButtonY, w, kButtonHeight);
}

void CrashWindow::ShowDetailsStage()
{
    mStage = Stage::Details;
    ShowWindow(u"Error Details", 80, 80, 400, 300);
    Place(mMessage,
          std::make_unique<CrashLabel>(
              u"Please help out by providing as much information as you can about this crash.", mBoldFont.get()),
          8, 8, 384, 36);
    Place(mUserText, std::make_unique<CrashTextView>(mFixedFont.get(), true), 8, 44, 384, 140);
    // Typing stops at kMaxUserTextLength characters.
    mUserText->maxLength = kMaxUserTextLength;
    mWidgets.FocusWidget(mUserText.get());

    ReportAddress address;
    // The result is not checked; this stage is reached only through "Send Report", which the crash
    // stage shows only when parsing succeeded.
    ParseReportHost(mReporter.mReportHost, address);
    const std::u16string notice =
        u"Continue sends the report shown before, your text, the product name and its version to " +
        Plat::Utf8ToUtf16(HostHeaderValue(address)) + u". They travel unencrypted.";
    Place(mNotice, std::make_unique<CrashLabel>(notice, mSmallFont.get()), 8, 190, 384, 46);

    // The checkbox is shown only when a file is offered and its size can be read; -1 hides it.
    mDemoSize = mReporter.mAttachFile ? FileSize(mReporter.mAttachmentName) : -1;
    if (mDemoSize >= 0) {
        auto box = std::make_unique<Checkbox>(nullptr, nullptr, 0, nullptr);
        box->outlineColor = CrashColors::Shadow;
        box->innerColor = CrashColors::Field;
        box->markColor = CrashColors::Text;
        Place(mDemoBox, std::move(box), 8, 243, 13, 13);
        const std::u16string label =
            u"Also send the recorded game (" + Plat::Utf8ToUtf16(std::to_string(mDemoSize)) + u" bytes)";
        Place(mDemoLabel, std::make_unique<CrashLabel>(label, mSmallFont.get()), 28, 242, 364, 18);
    }
    Place(mContinue, MakeButton(ContinueId, u"Continue", mBoldFont.get()), 8, kButtonY, 188, kButtonHeight);
    mContinue->SetDisabled(!mReporter.mHasApplication);
    Place(mAbort, MakeButton(AbortId, u"Abort", mBoldFont.get()), 204, kButtonY, 188, kButtonHeight);
}

void CrashWindow::ShowProgressStage()
{
    mStage = Stage::Progress;
    ShowWindow(u"Submitting Report", 64, 64, 240, 64);
    Place(mProgress, std::make_unique<CrashLabel>(u"Please Wait", mLargeFont.get()), 24, 10, 224, 24);
    // The same Abort id as in the details stage; Released tells the two apart by mStage.
    Place(mAbort, MakeButton(AbortId, u"Abort", mSmallFont.get()), 72, 36, 96, 22);
    mDots = 0;
    // The ids come back as the timer message's wParam in WindowProc.
    mHost.SetTimer(mWindow, kPollTimer, 20);
    mHost.SetTimer(mWindow, kDotTimer, 1000);
}

std::unique_ptr<ButtonWidget> CrashWindow::MakeButton(int id, const std::u16string& label, Font* font)
{
    auto button = std::make_unique<ButtonWidget>(id, this);
    button->label = label;
    button->SetLabelFont(font);
    return button;
}

void CrashWindow::Released(int id)
{
    // Each action runs once the click has been handled: it may replace the
    // button that was clicked.
    switch (id) {
    case SendId: Later([this] { ShowDetailsStage(); }); break;
    // Runs at once: copying replaces no control.
    case CopyId:
        // The report as it was before map names went in.
        mHost.SetClipboardText(mReporter.mUnannotatedText);
        break;
    case CloseId: Later([this] { Close(); }); break;
    case ContinueId: Later([this] { ContinueUpload(); }); break;
    case AbortId:
        // Nothing closes here; PollTransfer closes once it sees the abort or the transfer's end.
        if (mStage == Stage::Progress) {
            // The next poll sees the transfer end.
            mAbortAsked = true;
            mTransfer.Abort();
        } else {
            Later([this] { Close(); });
        }
        break;
    default: break;
    }
}

void CrashWindow::ContinueUpload()
{
    mReporter.mUserText = CutUserText(mUserText->Text());
    // The demo is sent only when its checkbox exists and is ticked.
    mSendDemo = mDemoBox && mDemoBox->ticked;
    ShowProgressStage();
    StartUpload();
}

void CrashWindow::StartUpload()
{
    // Counted on every try, retries included.
    ++mAttempts;
    // The previous worker is joined before the flags are reset, so it cannot set mRequestReady for
    // a stale request.
    mUploadThread.Join();
    mRequestReady = false;
    mRequestSent = false;
    UploadParts parts;
    parts.extraFields = mReporter.mExtraFields;
    parts.product = mReporter.mProductName;
    parts.version = mReporter.mProductVersion;
    parts.userText = mReporter.mUserText;
    parts.errorTitle = mReporter.mErrorTitle;
    parts.errorText = mReporter.mErrorText;
    parts.attach = mSendDemo;
    ReportAddress address;
    ParseReportHost(mReporter.mReportHost, address);
    std::string attachment = mSendDemo ? mReporter.mAttachmentName : std::string();
    // The worker gets its own copies of the parts, the host text and the path; it writes only
    // mRequest and then mRequestReady.
    mUploadThread.Start([this, parts = std::move(parts), host = HostHeaderValue(address), attachment]() mutable {
        // A missing or unreadable file is sent as an empty part.
        if (parts.attach && !ReadWholeFile(attachment, parts.attachment, kMaxAttachment))
            parts.attachment.clear();
        mRequest = BuildUploadRequest(parts, host, ChooseBoundary(parts));
        mRequestReady = true;
    });
}

void CrashWindow::PollTransfer()
{
    if (!mRequestSent) {
        // An abort before anything was sent closes the window without sending.
        if (mAbortAsked) {
            Close();
            return;
        }
        if (!mRequestReady)
            return;
        // Joining the worker makes its write of mRequest complete before the request is read.
        mUploadThread.Join();
        mTransfer.SendRequest(mRequest);
        mRequestSent = true;
        // When an abort is marked by the time the request has gone out, the transfer is aborted at
        // once and the result poll then closes.
        if (mAbortAsked)
            mTransfer.Abort();
        return;
    }
    // Done and Aborted close the window; any other result counts as a failure and falls through to
    // the retry question.
    switch (mTransfer.GetResult()) {
    case TransferResult::InProgress:
    case TransferResult::Idle: return;
    case TransferResult::Done:
    case TransferResult::Aborted: Close(); return;
    default: break;
    }
    // Idle while the question is open: the ticks meanwhile do nothing.
    mTransfer.Reset();
    mRequestSent = false;
    mRequestReady = false;
    // A blocking question; Retry starts a fresh attempt unless an abort was asked in the meantime,
    // and every other answer closes.
    const int answer =
        mHost.ShowMessageBox(mWindow, u"Failed to connect to server.", u"Connection Failed", Plat::MB_RETRYCANCEL);
    if (answer == Plat::IDRETRY && !mAbortAsked)
        StartUpload();
    else
        Close();
}

void CrashWindow::Close()
{
    // Repeated calls do nothing, so several paths may close safely.
    if (mStage == Stage::Closed)
        return;
    mStage = Stage::Closed;
    mReporter.mCloseRequested = true;
    if (mWindow) {
        mHost.KillTimer(mWindow, kPollTimer);
        mHost.KillTimer(mWindow, kDotTimer);
    }
}

Plat::LRESULT CrashWindow::WindowProc(const Plat::Message& m)
{
    // Messages for any other window, and all messages after closing, get the default handling.
    if (m.window != mWindow || mStage == Stage::Closed)
        return mHost.DefWindowProc(m);
    switch (m.message) {
    case Plat::WM_CLOSE:
        // The close box: giving up, and during the upload an abort that the
        // next poll sees.
        if (mStage == Stage::Progress) {
            mAbortAsked = true;
            mTransfer.Abort();
        } else {
            Close();
        }
        return 0;
    case Plat::WM_TIMER:
        if (m.wParam == kPollTimer) {
            PollTransfer();
        } else if (m.wParam == kDotTimer && mProgress) {
            ++mDots;
            std::u16string text = u"Please Wait";
            // The dots cycle from none to nine: after 12 ticks two dots are shown.
            for (int i = 0; i < mDots % 10; ++i)
                text += u" .";
            mProgress->SetText(text);
        }
        return 0;
    case Plat::WM_MOUSEMOVE: mWidgets.PointerMotion(Plat::LParamX(m.lParam), Plat::LParamY(m.lParam)); return 0;
    case Plat::WM_LBUTTONDOWN:
        mWidgets.PointerMotion(Plat::LParamX(m.lParam), Plat::LParamY(m.lParam));
        mWidgets.PointerDown(Plat::LParamX(m.lParam), Plat::LParamY(m.lParam), 1);
        return 0;
    case Plat::WM_LBUTTONUP:
        mWidgets.PointerMotion(Plat::LParamX(m.lParam), Plat::LParamY(m.lParam));
        mWidgets.PointerUp(Plat::LParamX(m.lParam), Plat::LParamY(m.lParam), 1);
        return 0;
    // One wheel notch of WHEEL_DELTA becomes a turn of 1.
    case Plat::WM_MOUSEWHEEL: mWidgets.WheelTurn(Plat::WheelDeltaFromWParam(m.wParam) / Plat::WHEEL_DELTA); return 0;
    case Plat::WM_KEYDOWN: mWidgets.KeyPressed(static_cast<int>(m.wParam)); return 0;
    case Plat::WM_KEYUP: mWidgets.KeyReleased(static_cast<int>(m.wParam)); return 0;
    case Plat::WM_CHAR: mWidgets.CharTyped(static_cast<char16_t>(m.wParam)); return 0;
    default: return mHost.DefWindowProc(m);
    }
}

void CrashWindow::RunLater()
{
    // Actions may queue further actions, so the queue is swapped out and run until it stays empty.
    while (!mLater.empty()) {
        std::vector<std::function<void()>> actions;
        actions.swap(mLater);
        for (auto& action : actions)
            action();
    }
}

bool CrashWindow::Pump()
{
    RunLater();
    Plat::Message m;
    // Dispatching stops as soon as an action or message has closed the window.
    while (mStage != Stage::Closed && mHost.PeekMessage(m)) {
        mHost.DispatchMessage(m);
        RunLater();
    }
    if (mStage == Stage::Closed)
        return false;
    mWidgets.TickFrame();
    mWidgets.PaintDirty();
    return true;
}

void CrashWindow::RunOnSdl(Plat::SdlHost& host)
{
    Open();
    // The clipboard copy from Open has already happened by this point.
    if (host.IsHeadlessDriver()) {
        // Nobody can see the window: it is answered as "Close Now".
        std::fprintf(stderr, "Crash report window (no display): closed\n");
        Close();
        return;
    }
    std::unique_ptr<Plat::SdlPresenter> presenter;
    Plat::WindowId presented = 0;
    while (Pump()) {
        // Each stage creates a new window, so a new presenter is made whenever the window changes.
        if (presented != mWindow) {
            presenter.reset();
            presenter = std::make_unique<Plat::SdlPresenter>(host.GetSdlWindow(mWindow));
            presented = mWindow;
        }
        Plat::FrameView frame;
        frame.pixels = reinterpret_cast<const uint8_t*>(mFrame.GetPixels());
        frame.width = mFrame.GetWidth();
        frame.height = mFrame.GetHeight();
        // ARGB8888 has 4 bytes per pixel and rows without padding.
        frame.pitch = frame.width * 4;
        frame.format = Plat::PixelFormat::Argb8888();
        if (presenter->IsReady())
            presenter->Present(frame, Plat::DrawRect{0, 0, frame.width, frame.height});
        // About 10 ms between frames keeps the loop from spinning.
        SDL_Delay(10);
    }
}

}  // namespace Vorn
