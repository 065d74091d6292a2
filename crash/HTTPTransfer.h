#pragma once
// One prepared HTTP/1.1 request at a time, sent to the report server on a
// worker thread; the caller polls GetResult. Every change of the result
// passes through the application's demo stream: recorded as a NetResult
// event, and during playback taken from the stream (no socket is opened).
//
// Calling order: SendRequest, then GetResult at intervals until the result
// is neither InProgress nor Idle, then Content(). Reset (or the next
// SendRequest) ends a running request.
//
// The worker resolves, connects (the outcome checked), sends everything and
// reads the response strictly (HttpResponseParser). Each wait is at most
// 100 ms and Abort wakes it at once; the whole transfer has a deadline
// (SocketError when it passes).
#include "crash/HttpResponseParser.h"
#include "crash/TransferResult.h"
#include "platform/Socket.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Vorn {

class HTTPTransfer {
public:
    static constexpr uint32_t kDefaultDeadlineMs = 60000;

    HTTPTransfer();
    virtual ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    // The request text is sent as it is (request line, headers, blank line
    // and body, all built by the caller). Returns at once.
    void SendRequest(const std::string& request);
    void PrepareRequest();
    void StartThread();
    TransferResult GetResult();
    void WaitForResult();
    void Abort();
    void Reset();

    // The response body; read only once the result left InProgress.
    const std::string& Content() const { return mContent; }
    uint32_t TransferId() const { return mTransferId; }
    const std::string& Host() const { return mHost; }
    int Port() const { return mPort; }
    bool IsBusy() const { return mBusy.load(); }

    // Tests: the whole transfer's time limit, and the response's limits.
    void SetDeadline(uint32_t ms) { mDeadlineMs = ms; }
    void SetLimits(const HttpResponseParser::Limits& limits) { mLimits = limits; }

    // The process's one transfer.
    static HTTPTransfer& Instance();
    // The id the next request draws. A replay matches recorded results to
    // transfers by id, so a test that replays in the process it recorded in
    // starts both runs from the same id.
    static void SetNextTransferId(uint32_t id) { sNextTransferId = id; }

protected:
    void SetResult(TransferResult result);
    // Waits for the socket (true when ready, or when the transfer is to
    // stop); false on a failure, which sets SocketError.
    bool WaitSocket(bool readable, bool writable);
    void TransferThread();
    void UpdateResult();

private:
    bool SplitAddress();
    bool Connect();
    void SendAll();
    void ReceiveResponse();

    static std::atomic<uint32_t> sNextTransferId;

    uint32_t mTransferId = 0;
    Plat::Socket mSocket;
    Plat::SocketWaker mWaker;
    Plat::Thread mThread;
    std::string mSendBuffer;
    std::string mUrl;
    std::string mHost;
    int mPort = 80;
    int mContentLength = 0;
    std::string mContent;
    std::atomic<bool> mBusy{false};
    std::atomic<bool> mThreadRunning{false};
    std::atomic<bool> mExitRequested{false};
    std::atomic<bool> mAbortRequested{false};
    std::atomic<TransferResult> mResult{TransferResult::Idle};
    TransferResult mLastReportedResult = TransferResult::Idle;
    uint32_t mDeadlineMs = kDefaultDeadlineMs;
    uint64_t mStartUs = 0;
    HttpResponseParser::Limits mLimits;
};

}  // namespace Vorn
