/*
 * Runs one HTTP request to the crash report server on a worker thread and reports its outcome
 * through an atomic result. PrepareRequest stops the previous transfer and splits the reporter's
 * host address. StartThread launches TransferThread, which connects, sends and receives. GetResult
 * polls, and passes each new result through UpdateResult into the demo stream. While a demo plays
 * no thread starts, and results come only from recorded NetResult events matched by transfer id.
 * Abort and the deadline stop the worker through mExitRequested and the socket waker.
 */
#include "crash/HTTPTransfer.h"

#include "util/DemoCommand.h"
#include "util/DemoFile.h"
#include "app/VornAppBase.h"
#include "crash/CrashReporter.h"
#include "crash/ReportHost.h"
#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace Vorn {

namespace {

constexpr int kWaitSliceMs = 100;
constexpr int kPollSleepMs = 20;
// The longest content a NetResult event holds.
constexpr size_t kMaxRecordedContent = 32767;

// Microseconds: whole milliseconds would let the deadline fall up to one
// millisecond early.
uint64_t NowUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

std::atomic<uint32_t> HTTPTransfer::sNextTransferId{1};

HTTPTransfer& HTTPTransfer::Instance()
{
    // A function-local static, built on first use; at exit its destructor aborts any transfer
    // still running.
    static HTTPTransfer transfer;
    return transfer;
}

HTTPTransfer::HTTPTransfer() : mTransferId(sNextTransferId++) {}

HTTPTransfer::~HTTPTransfer()
{
    // Abort wakes the worker. Waiting for mThreadRunning, which the worker clears as its last
    // step, keeps Join from racing a worker that is still writing members.
    Abort();
    while (mThreadRunning.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollSleepMs));
    mThread.Join();
}

void HTTPTransfer::SendRequest(const std::string& request)
{
    // PrepareRequest goes first: its Reset stops any earlier worker and clears the old buffer
    // before the new request is stored.
    PrepareRequest();
    mSendBuffer = request;
    StartThread();
}

void HTTPTransfer::PrepareRequest()
{
    Reset();
    // Reset and this line each draw an id, so one request uses two. With the counter at 5, Reset
    // takes 5, the request keeps 6 and the next request starts from 7.
    mTransferId = sNextTransferId++;
    mUrl = CrashReporter::Get().mReportHost;
    mExitRequested = false;
    mAbortRequested = false;
    mResult = TransferResult::InProgress;
    mContent.clear();
    mContentLength = 0;
    mPort = 80;
    mHost.clear();
    mStartUs = NowUs();
    // SplitAddress sets the result when it fails. Because that result is no longer InProgress,
    // TransferThread keeps it rather than reporting Done.
    if (!SplitAddress()) {
        // Nothing is sent to an address that is not one; the worker ends
        // at once with the reason.
        mExitRequested = true;
    }
}

bool HTTPTransfer::SplitAddress()
{
    std::string_view rest = mUrl;
    // This client speaks plain HTTP only: an https address is refused
    // rather than sent unencrypted.
    if (StartsWithNoCase(rest, "https:")) {
        mResult = TransferResult::ConnectFailed;
        return false;
    }
    const size_t slashes = rest.find("//");
    if (slashes != std::string_view::npos)
        rest.remove_prefix(slashes + 2);
    std::string_view hostPart = rest.substr(0, rest.find('/'));
    std::string_view portText;
    bool hasPort = false;
    // A bracketed IPv6 literal keeps its colons inside the brackets, so the port is looked for
    // only after the "]". Without a closing "]", the rest of the host part becomes the host.
    if (!hostPart.empty() && hostPart.front() == '[') {
        const size_t close = hostPart.find(']');
        mHost = std::string(hostPart.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        if (close != std::string_view::npos && close + 1 < hostPart.size() && hostPart[close + 1] == ':') {
            portText = hostPart.substr(close + 2);
            hasPort = true;
        }
    } else {
        const size_t colon = hostPart.find(':');
        mHost = std::string(hostPart.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = hostPart.substr(colon + 1);
            hasPort = true;
        }
    }
    if (hasPort) {
        // Blanks, a sign and the digits up to the first other character.
        const long port = std::strtol(std::string(portText).c_str(), nullptr, 10);
        // An empty or non-numeric port parses as 0, and a value outside 0..65535 becomes -1. Both
        // then fail the range check below with ConnectFailed.
        mPort = port < 0 || port > 65535 ? -1 : static_cast<int>(port);
    }
    if (!IsValidHostName(mHost)) {
        mResult = TransferResult::HostNotFound;
        return false;
    }
    if (mPort < 1 || mPort > 65535) {
        mResult = TransferResult::ConnectFailed;
        return false;
    }
    return true;
}

void HTTPTransfer::StartThread()
{
    // mBusy is set before the demo check. During playback no worker runs and mBusy stays true; the
    // result arrives only through UpdateResult.
    mBusy = true;
    VornAppBase* app = GetVornApp();
    if (app && app->mPlayingDemo)
        return;
    // Waits for the worker of any earlier request before mThread is reused.
    mThread.Join();
    mThreadRunning = true;
    if (!mThread.Start([this] { TransferThread(); })) {
        mResult = TransferResult::SocketError;
        mThreadRunning = false;
        mBusy = false;
    }
}

TransferResult HTTPTransfer::GetResult()
{
    // UpdateResult runs first, so that a recorded run writes each change and a replay picks up its
    // recorded result before the value is read.
    UpdateResult();
    return mResult.load();
}

void HTTPTransfer::WaitForResult()
{
    while (mBusy.load()) {
        UpdateResult();
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollSleepMs));
    }
}

void HTTPTransfer::Abort()
{
    // Both flags are needed: mExitRequested stops the worker's loops, and mAbortRequested makes
    // TransferThread report Aborted. The wake cuts short a socket wait in progress.
    mExitRequested = true;
    mAbortRequested = true;
    mWaker.Wake();
}

void HTTPTransfer::Reset()
{
    if (mThreadRunning.load()) {
        Abort();
        WaitForResult();
    }
    mThread.Join();
    mTransferId = sNextTransferId++;
    mResult = TransferResult::Idle;
    mLastReportedResult = TransferResult::Idle;
    mContent.clear();
    mUrl.clear();
    mSendBuffer.clear();
    mExitRequested = false;
    mAbortRequested = false;
    // Drains wakes left over from an Abort, so they cannot end the next transfer's first wait.
    mWaker.Drain();
}

void HTTPTransfer::SetResult(TransferResult result)
{
    mResult = result;
    // Setting the exit flag together with the result stops the send and receive loops after a
    // failure.
    mExitRequested = true;
}

bool HTTPTransfer::WaitSocket(bool readable, bool writable)
{
    while (!mExitRequested.load()) {
        const uint64_t elapsed = NowUs() - mStartUs;
        const uint64_t limit = uint64_t{mDeadlineMs} * 1000;
        if (elapsed >= limit) {
            SetResult(TransferResult::SocketError);
            return false;
        }
        // Rounds the time left up to whole milliseconds. With a 60,000 ms limit and 59,999,500 us
        // elapsed, left is (500 + 999) / 1000 = 1, so the last slice is 1 ms and never 0 while
        // time remains.
        const uint64_t left = (limit - elapsed + 999) / 1000;
        const int slice = static_cast<int>(std::min<uint64_t>(kWaitSliceMs, left));
        switch (mSocket.Wait(readable, writable, slice, mWaker.Fd())) {
        case Plat::WaitStatus::Ready: return true;
        case Plat::WaitStatus::Failed: SetResult(TransferResult::SocketError); return false;
        case Plat::WaitStatus::Woken:
        case Plat::WaitStatus::Timeout: break;
        }
    }
    return true;
}

bool HTTPTransfer::Connect()
{
    std::vector<Plat::SocketAddress> addresses;
    const Plat::ResolveStatus resolved = Plat::Socket::Resolve(mHost, mPort, addresses);
    if (resolved != Plat::ResolveStatus::Ok) {
        SetResult(TransferResult::HostNotFound);
        return false;
    }
    if (mExitRequested.load())
        return false;
    // Each address in turn (a name can stand for IPv6 and IPv4 addresses of
    // which the server listens on one).
    bool opened = false;
    for (const Plat::SocketAddress& address : addresses) {
        if (!mSocket.Open(address.storage.ss_family))
            continue;
        opened = true;
        Plat::ConnectStatus status = mSocket.Connect(address);
        if (status == Plat::ConnectStatus::InProgress) {
            if (!WaitSocket(false, true) || mExitRequested.load())
                return false;
            // A connect that is in progress finishes when the socket turns writable; the socket's
            // error code then tells success from refusal.
            status = mSocket.ConnectError() == 0 ? Plat::ConnectStatus::Connected : Plat::ConnectStatus::Failed;
        }
        if (status == Plat::ConnectStatus::Connected)
            return true;
        mSocket.Close();
    }
    // The result is ConnectFailed when at least one socket opened but no address accepted, and
    // SocketError when no socket could be opened at all.
    SetResult(opened ? TransferResult::ConnectFailed : TransferResult::SocketError);
    return false;
}

void HTTPTransfer::SendAll()
{
    while (!mSendBuffer.empty() && !mExitRequested.load()) {
        if (!WaitSocket(false, true) || mExitRequested.load())
            return;
        const long sent = mSocket.Send(mSendBuffer.data(), mSendBuffer.size());
        if (sent < 0) {
            SetResult(TransferResult::SendFailed);
            return;
        }
        // Partial sends go on with the rest.
        mSendBuffer.erase(0, static_cast<size_t>(sent));
    }
}

void HTTPTransfer::ReceiveResponse()
{
    HttpResponseParser parser(mLimits);
    char buffer[4096];
    // Loops until the parser finishes, an exit is requested or a socket error occurs. Bytes that
    // follow the end of the response are not used.
    while (!mExitRequested.load() && !parser.Finished()) {
        if (!WaitSocket(true, false) || mExitRequested.load())
            return;
        const long received = mSocket.Receive(buffer, sizeof buffer);
        if (received < 0) {
            SetResult(TransferResult::SocketError);
            return;
        }
        // A zero-byte read means the server closed the connection; Close decides whether the body
        // was whole.
        if (received == 0)
            parser.Close();
        else
            parser.Feed(std::string_view(buffer, static_cast<size_t>(received)));
    }
    // The loop stopped early: a failure already set its result, or TransferThread will set
    // Aborted.
    if (!parser.Finished())
        return;
    mContent = parser.TakeContent();
    if (parser.Result() != TransferResult::Done)
        SetResult(parser.Result());
}

void HTTPTransfer::TransferThread()
{
    if (!mExitRequested.load() && Connect()) {
        SendAll();
        if (!mExitRequested.load())
            ReceiveResponse();
    }
    mSocket.Close();
    // An abort outranks any result set before it; only a result still at InProgress becomes Done.
    if (mAbortRequested.load())
        mResult = TransferResult::Aborted;
    else if (mResult.load() == TransferResult::InProgress)
        mResult = TransferResult::Done;
    // mBusy is cleared only after the final result is stored, so a poller that sees the transfer
    // idle reads that result. mThreadRunning goes last, for the destructor's wait.
    mBusy = false;
    mThreadRunning = false;
}

void HTTPTransfer::UpdateResult()
{
    VornAppBase* app = GetVornApp();
    if (app == nullptr)
        return;
    if (app->mPlayingDemo) {
        DemoEvent event;
        bool found = false;
        // The event is still in the stream when the transfer asks before
        // the demo player ran in this update...
        if (app->ReadEventHeader() && !app->mDemoShortMouse &&
            app->mDemoEventKind == static_cast<int>(DemoCommand::NetResult)) {
            const int start = app->mDemoBuffer.ReadBitPosition();
            if (DecodeDemoPayload(app->mDemoBuffer, false, static_cast<int>(DemoCommand::NetResult), event) &&
                event.id == mTransferId) {
                app->mDemoHeaderPending = true;
                found = true;
            } else {
                // Left for the transfer whose id it carries.
                app->mDemoBuffer.SetReadBitPosition(start);
            }
        }
        // ...and handed over by the player when it ran first.
        if (!found) {
            auto& handed = app->mDemoNetResults;
            auto it = std::find_if(handed.begin(), handed.end(),
                                   [this](const DemoEvent& e) { return e.id == mTransferId; });
            if (it != handed.end()) {
                event = *it;
                handed.erase(it);
                found = true;
            }
        }
        if (found) {
            mResult = static_cast<TransferResult>(event.code);
            mContent = event.text;
            mLastReportedResult = mResult.load();
        }
        return;
    }
    if (app->mRecordingDemo) {
        const TransferResult result = mResult.load();
        // Only changes are written: each result is recorded once, however often it is polled.
        if (result == mLastReportedResult)
            return;
        // A content longer than an event holds is cut here as in the
        // event, so that the run and its replay see the same bytes.
        if (result != TransferResult::InProgress && mContent.size() > kMaxRecordedContent)
            mContent.resize(kMaxRecordedContent);
        app->RecordFrameDelta();
        WriteDemoCommand(app->mDemoBuffer, DemoCommand::NetResult);
        app->mDemoBuffer.WriteLong(mTransferId);
        app->mDemoBuffer.WriteByte(static_cast<uint8_t>(result));
        // Content goes into the event only with a final result; an InProgress event carries an
        // empty string.
        app->mDemoBuffer.WriteString(result == TransferResult::InProgress ? std::string() : mContent);
        mLastReportedResult = result;
    }
}

}  // namespace Vorn
