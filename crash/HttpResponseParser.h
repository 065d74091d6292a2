#pragma once
// Reads an HTTP/1.x response as its bytes arrive, strictly: the status line
// first ("HTTP/1.0" or "HTTP/1.1", a space, three digits, then a space and
// a reason or nothing), interim 1xx responses skipped, header names in any
// case, a body sized by Content-Length, by chunks or by the server's close.
// Lines, headers and the body are capped, so that no server can make it
// hold more than the limits.
//
// Outcomes: status 200 with a whole body is Done; 404 is NotFound and any
// other status HttpError, at once (the error body is not read); a response
// that breaks the rules, exceeds a limit or stops before it is whole is
// HttpError.
#include "crash/TransferResult.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Vorn {

class HttpResponseParser {
public:
    struct Limits {
        size_t maxLine = 8 * 1024;          // a status, header or chunk-size line
        size_t maxHeaderBytes = 64 * 1024;  // all header lines of one response
        size_t maxBody = 1024 * 1024;
    };

    HttpResponseParser() = default;
    explicit HttpResponseParser(const Limits& limits) : mLimits(limits) {}

    // Takes the next bytes; returns how many were used (bytes after the end
    // of the response are left alone).
    size_t Feed(std::string_view bytes);
    // The server closed the connection: ends a body that runs to the close,
    // anything else still open is a failure.
    void Close();

    bool Finished() const { return mState == State::Finished; }
    // Done, NotFound or HttpError once finished; InProgress before.
    TransferResult Result() const { return mResult; }
    int StatusCode() const { return mStatus; }
    const std::string& Content() const { return mContent; }
    std::string TakeContent() { return std::move(mContent); }

private:
    enum class State { StatusLine, Headers, SizedBody, BodyToClose, ChunkSize, ChunkData, ChunkEnd, Finished };

    // A whole line from the pending bytes, without its CR LF; false when
    // more bytes are needed (or the line broke a limit: then finished).
    bool TakeLine(std::string_view& bytes, size_t& used, std::string& line);
    void StatusLine(const std::string& line);
    void HeaderLine(const std::string& line);
    void HeadersDone();
    void ChunkSizeLine(const std::string& line);
    void AppendBody(std::string_view bytes);
    void Finish(TransferResult result);

    Limits mLimits;
    State mState = State::StatusLine;
    TransferResult mResult = TransferResult::InProgress;
    int mStatus = 0;
    bool mInterim = false;   // reading the headers of a 1xx response
    bool mChunked = false;
    bool mHasLength = false;
    bool mBadFraming = false;
    size_t mLength = 0;
    size_t mLeft = 0;        // of the sized body or the chunk
    size_t mHeaderBytes = 0;
    std::string mLine;       // a line still arriving
    std::string mContent;
};

}  // namespace Vorn
