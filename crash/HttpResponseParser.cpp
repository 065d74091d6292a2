/*
 * Parses an HTTP/1.x response incrementally. Feed takes bytes as they arrive and drives a state
 * machine from the status line, through the headers, to a body framed by Content-Length, by
 * chunked coding or by the connection's close; Close reports that close. Partial lines wait in
 * mLine between calls, and header and body sizes are held to mLimits. Finish ends parsing with a
 * result and keeps the body only for Done.
 */
#include "crash/HttpResponseParser.h"

#include <algorithm>

namespace Vorn {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

size_t HttpResponseParser::Feed(std::string_view bytes)
{
    size_t used = 0;
    std::string line;
    // Each pass either consumes at least one byte or finishes, so the loop ends. Bytes left after
    // Finished are not counted in the returned total.
    while (mState != State::Finished && used < bytes.size()) {
        switch (mState) {
        case State::StatusLine:
            if (TakeLine(bytes, used, line))
                StatusLine(line);
            break;
        case State::Headers:
            if (TakeLine(bytes, used, line))
                HeaderLine(line);
            break;
        case State::ChunkSize:
            if (TakeLine(bytes, used, line))
                ChunkSizeLine(line);
            break;
        case State::SizedBody:
        case State::ChunkData: {
            // Takes what is left of the current body or chunk, or as much as this call holds. With
            // 10 bytes left and 4 given, 4 are appended and 6 remain for the next call.
            const size_t n = std::min(mLeft, bytes.size() - used);
            AppendBody(bytes.substr(used, n));
            used += n;
            mLeft -= n;
            // AppendBody may have finished with HttpError because the body limit was passed.
            if (mState == State::Finished)
                break;
            if (mLeft == 0) {
                if (mState == State::SizedBody)
                    Finish(TransferResult::Done);
                else
                    mState = State::ChunkEnd;
            }
            break;
        }
        case State::ChunkEnd:
            // The CR LF after a chunk's data, and nothing else.
            mLine.push_back(bytes[used++]);
            if (mLine.size() == 2) {
                if (mLine != "\r\n")
                    Finish(TransferResult::HttpError);
                else
                    mState = State::ChunkSize;
                mLine.clear();
            }
            break;
        case State::BodyToClose:
            AppendBody(bytes.substr(used));
            used = bytes.size();
            break;
        case State::Finished: break;
        }
    }
    return used;
}

void HttpResponseParser::Close()
{
    if (mState == State::Finished)
        return;
    // Only a body that runs to the close is whole when the server closes;
    // anything else was cut short.
    Finish(mState == State::BodyToClose ? TransferResult::Done : TransferResult::HttpError);
}

bool HttpResponseParser::TakeLine(std::string_view& bytes, size_t& used, std::string& line)
{
    // A line may span several Feed calls. The bytes up to the newline are added to mLine, and only
    // a line complete with its newline is returned.
    const size_t eol = bytes.find('\n', used);
    const size_t end = eol == std::string_view::npos ? bytes.size() : eol;
    mLine.append(bytes.substr(used, end - used));
    used = eol == std::string_view::npos ? bytes.size() : eol + 1;
    // The limit counts the line with its CR.
    if (mLine.size() > mLimits.maxLine + 1) {
        Finish(TransferResult::HttpError);
        return false;
    }
    if (eol == std::string_view::npos)
        return false;
    // A bare LF without a CR before it is rejected.
    if (mLine.empty() || mLine.back() != '\r') {
        Finish(TransferResult::HttpError);
        return false;
    }
    mLine.pop_back();
    line.swap(mLine);
    mLine.clear();
    if (mState == State::Headers || mState == State::StatusLine) {
        // Status and header lines count toward maxHeaderBytes together with their CR LF;
        // chunk-size lines do not count.
        mHeaderBytes += line.size() + 2;
        if (mHeaderBytes > mLimits.maxHeaderBytes) {
            Finish(TransferResult::HttpError);
            return false;
        }
    }
    return true;
}

void HttpResponseParser::StatusLine(const std::string& line)
{
    // "HTTP/1.x ddd" then nothing or a space and the reason.
    const bool ok = line.size() >= 12 && line.compare(0, 7, "HTTP/1.") == 0 && (line[7] == '0' || line[7] == '1') &&
                    line[8] == ' ' && IsDigit(line[9]) && IsDigit(line[10]) && IsDigit(line[11]) &&
                    (line.size() == 12 || line[12] == ' ');
    // "HTTP/1.1 200 OK" and "HTTP/1.0 200" pass; "HTTP/1.1 200OK" and "HTTP/2 200" fail.
    if (!ok) {
        Finish(TransferResult::HttpError);
        return;
    }
    // The three digits give the status: "404" is 4*100 + 0*10 + 4.
    mStatus = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    // 101 is not treated as interim. Like every status other than 200 and 404, it ends as
    // HttpError below.
    if (mStatus >= 100 && mStatus < 200 && mStatus != 101) {
        // 100 Continue and its kind come before the real answer.
        mInterim = true;
        mState = State::Headers;
        return;
    }
    if (mStatus == 404) {
        Finish(TransferResult::NotFound);
        return;
    }
    if (mStatus != 200) {
        Finish(TransferResult::HttpError);
        return;
    }
    mInterim = false;
    mState = State::Headers;
}

void HttpResponseParser::HeaderLine(const std::string& line)
{
    if (line.empty()) {
        HeadersDone();
        return;
    }
    const size_t colon = line.find(':');
    // A missing colon or an empty name ends the response as HttpError.
    if (colon == std::string::npos || colon == 0) {
        Finish(TransferResult::HttpError);
        return;
    }
    const std::string_view name = std::string_view(line).substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), IsTokenChar)) {
        Finish(TransferResult::HttpError);
        return;
    }
    // Interim headers are checked for their form but otherwise ignored.
    if (mInterim)
        return;
    const std::string_view value = TrimBlanks(std::string_view(line).substr(colon + 1));
    if (EqualsNoCase(name, "Content-Length")) {
        // Digits only, no sign, within the body limit; a second header
        // must agree with the first.
        if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), IsDigit)) {
            // Bad framing is only noted here; HeadersDone rejects the response once all headers
            // have arrived.
            mBadFraming = true;
            return;
        }
        // At most eighteen digits keep the value below 10^18, so the sum cannot overflow a 64-bit
        // size_t.
        size_t length = 0;
        for (char c : value)
            length = length * 10 + static_cast<size_t>(c - '0');
        if (length > mLimits.maxBody || (mHasLength && length != mLength))
            mBadFraming = true;
        mHasLength = true;
        mLength = length;
    } else if (EqualsNoCase(name, "Transfer-Encoding")) {
        // Only the last coding says how the body ends: chunked, or identity
        // (the body runs to the close); others cannot be read here.
        const size_t comma = value.rfind(',');
        const std::string_view last = TrimBlanks(comma == std::string_view::npos ? value : value.substr(comma + 1));
        // With "gzip, chunked" the last coding is "chunked"; "chunked, gzip" leaves "gzip" and
        // marks the framing bad.
        if (EqualsNoCase(last, "chunked"))
            mChunked = true;
        else if (!EqualsNoCase(last, "identity"))
            mBadFraming = true;
    }
}

void HttpResponseParser::HeadersDone()
{
    // The interim block ends here. The parser expects the real status line next, and counts that
    // response's header bytes afresh.
    if (mInterim) {
        mInterim = false;
        mState = State::StatusLine;
        mHeaderBytes = 0;
        return;
    }
    if (mBadFraming) {
        Finish(TransferResult::HttpError);
        return;
    }
    // Chunked coding wins over a Content-Length sent with it.
    if (mChunked) {
        mState = State::ChunkSize;
    } else if (mHasLength) {
        mLeft = mLength;
        mState = State::SizedBody;
        if (mLeft == 0)
            Finish(TransferResult::Done);
    } else {
        // Without a length, the body is complete only when Close is called.
        mState = State::BodyToClose;
    }
}

void HttpResponseParser::ChunkSizeLine(const std::string& line)
{
    // Hex digits, then optional blanks and an extension after ';'.
    std::string_view text = line;
    const size_t semicolon = text.find(';');
    if (semicolon != std::string_view::npos)
        text = text.substr(0, semicolon);
    text = TrimBlanks(text);
    size_t size = 0;
    // Up to 16 hex digits fit a 64-bit size; "1a;name=x" reads as 0x1a, which is 26 bytes.
    bool ok = !text.empty() && text.size() <= 16;
    for (char c : text) {
        int digit;
        if (IsDigit(c))
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else {
            ok = false;
            break;
        }
        size = size * 16 + static_cast<size_t>(digit);
        if (size > mLimits.maxBody)
            ok = false;
    }
    // The size is compared with the room left under maxBody. The subtraction cannot wrap, because
    // AppendBody never lets mContent exceed maxBody.
    if (!ok || size > mLimits.maxBody - mContent.size()) {
        Finish(TransferResult::HttpError);
        return;
    }
    // Done at the zero-size line: any trailer lines and the last CR LF after it are left unread.
    if (size == 0) {
        // The last chunk; trailers are not needed.
        Finish(TransferResult::Done);
        return;
    }
    mLeft = size;
    mState = State::ChunkData;
}

void HttpResponseParser::AppendBody(std::string_view bytes)
{
    // Uses the same subtraction form as the chunk-size check, so an oversize body fails instead of
    // wrapping.
    if (bytes.size() > mLimits.maxBody - mContent.size()) {
        Finish(TransferResult::HttpError);
        return;
    }
    mContent.append(bytes);
}

void HttpResponseParser::Finish(TransferResult result)
{
    // From here on Feed consumes nothing and Close does nothing.
    mState = State::Finished;
    mResult = result;
    mLine.clear();
    // Error statuses and broken responses keep no body.
    if (result != TransferResult::Done)
        mContent.clear();
}

}  // namespace Vorn
