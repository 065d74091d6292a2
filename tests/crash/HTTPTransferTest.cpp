// The HTTP client against servers this test starts on the loopback address.
#include "crash/CrashReporter.h"
#include "crash/HTTPTransfer.h"
#include "tests/crash/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace Vorn;
using namespace VornTest;
using Clock = std::chrono::steady_clock;

// Its Content-Length of 4 matches "body", so the server reads exactly this request and Request()
// can be compared with it byte for byte.
const std::string kRequest = "POST /vantrel_error.php HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nbody";

// Points the transfer at an address for the life of the object.
class ReportHostAs {
public:
    explicit ReportHostAs(std::string host) : mOld(CrashReporter::Get().mReportHost)
    {
        CrashReporter::Get().mReportHost = std::move(host);
    }
    ~ReportHostAs() { CrashReporter::Get().mReportHost = mOld; }

private:
    std::string mOld;
};

// Polls until the result leaves InProgress (or the limit passes).
TransferResult Finish(HTTPTransfer& t, int limitMs = 8000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    TransferResult r = t.GetResult();
    while (r == TransferResult::InProgress && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        r = t.GetResult();
    }
    return r;
}

// Chunk sizes are hex: 1a is 26 for the letters, then 5 for the digits, and the 0 chunk with an
// empty trailer ends the body, giving the 31 bytes the chunked cases expect.
std::string ChunkedPayload()
{
    return "1a\r\nabcdefghijklmnopqrstuvwxyz\r\n5\r\n01234\r\n0\r\n\r\n";
}

const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

struct HttpCase {
    const char* name;
    std::vector<ServerStep> script;
    TransferResult result;
    std::string content;
};

TEST(HTTPTransfer, AnswersTableOfServers)
{
    const std::string ok5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    // Among the cases: bytes past a Content-Length are ignored (helloEXTRA gives hello), a 100
    // status is skipped for the final one, a 302 is an error rather than followed, lines must end
    // in CR LF, and FFFFFFFFFFFFFFFFF has 17 hex digits, more than 64 bits hold, while 7FFFFFFF
    // fits but is over the chunk limit. Every failing case expects empty content, so no partial
    // body is kept.
    const HttpCase cases[] = {
        // The sized body ends the reading without waiting for the close.
        {"length body", {Send(ok5), Silent(5000)}, TransferResult::Done, "hello"},
        {"close-delimited body", {Send("HTTP/1.0 200 OK\r\n\r\nuntil the end"), CloseNow()}, TransferResult::Done,
         "until the end"},
        {"chunks in one piece", {Send(kChunkedHead + ChunkedPayload()), Silent(5000)}, TransferResult::Done,
         "abcdefghijklmnopqrstuvwxyz01234"},
        {"chunks byte by byte", {Drip(kChunkedHead + ChunkedPayload(), 1)}, TransferResult::Done,
         "abcdefghijklmnopqrstuvwxyz01234"},
        {"chunk extensions",
         {Send(kChunkedHead + "1a;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n5 ; x\r\n01234\r\n0;last\r\n\r\n")},
         TransferResult::Done, "abcdefghijklmnopqrstuvwxyz01234"},
        {"header names in another case", {Send("HTTP/1.1 200 OK\r\ncontent-LENGTH:5\r\n\r\nhelloEXTRA")},
         TransferResult::Done, "hello"},
        {"404", {Send("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")}, TransferResult::NotFound, ""},
        {"302", {Send("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n")},
         TransferResult::HttpError, ""},
        {"100 before 200", {Send("HTTP/1.1 100 Continue\r\n\r\n"), Pause(20), Send(ok5)}, TransferResult::Done,
         "hello"},
        {"short status line", {Send("HTTP/1.1 20\r\n\r\n"), CloseNow()}, TransferResult::HttpError, ""},
        {"status without a space", {Send("HTTP/1.1 200OK\r\n\r\n"), CloseNow()}, TransferResult::HttpError, ""},
        {"four-digit status", {Send("HTTP/1.1 2000 OK\r\n\r\n"), CloseNow()}, TransferResult::HttpError, ""},
        {"another protocol", {Send("ICY 200 OK\r\n\r\nx"), CloseNow()}, TransferResult::HttpError, ""},
        {"header before the status", {Send("Content-Length: 1\r\nHTTP/1.1 200 OK\r\n\r\nx")},
         TransferResult::HttpError, ""},
        {"bare line feeds", {Send("HTTP/1.1 200 OK\nContent-Length: 1\n\nx")}, TransferResult::HttpError, ""},
        {"accept then close", {CloseNow()}, TransferResult::HttpError, ""},
        {"reset after the request", {ResetNow()}, TransferResult::SocketError, ""},
        {"negative length", {Send("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello")}, TransferResult::HttpError,
         ""},
        {"length with letters", {Send("HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello")},
         TransferResult::HttpError, ""},
        {"huge length", {Send("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nhello")},
         TransferResult::HttpError, ""},
        {"two lengths", {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!")},
         TransferResult::HttpError, ""},
        {"body cut short", {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"), CloseNow()},
         TransferResult::HttpError, ""},
        {"negative chunk", {Send(kChunkedHead + "-1\r\nx\r\n0\r\n\r\n")}, TransferResult::HttpError, ""},
        {"malformed chunk", {Send(kChunkedHead + "zz\r\nx\r\n0\r\n\r\n")}, TransferResult::HttpError, ""},
        {"huge chunk", {Send(kChunkedHead + "FFFFFFFFFFFFFFFFF\r\nx\r\n")}, TransferResult::HttpError, ""},
        {"chunk over the limit", {Send(kChunkedHead + "7FFFFFFF\r\nx\r\n")}, TransferResult::HttpError, ""},
        {"close before a chunk's CR LF", {Send(kChunkedHead + "5\r\nhello"), CloseNow()}, TransferResult::HttpError,
         ""},
        {"wrong bytes after a chunk", {Send(kChunkedHead + "5\r\nhelloXY0\r\n\r\n")}, TransferResult::HttpError, ""},
        {"close before the last chunk", {Send(kChunkedHead + "5\r\nhello\r\n"), CloseNow()},
         TransferResult::HttpError, ""},
        {"unknown transfer coding", {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nx"), CloseNow()},
         TransferResult::HttpError, ""},
        {"1 MB header line", {Send("HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\n"), CloseNow()},
         TransferResult::HttpError, ""},
    };
    for (const HttpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, on its own port, so scripts never share a connection.
        LoopbackServer server(c.script);
        ReportHostAs host(server.Address());
        HTTPTransfer t;
        t.SendRequest(kRequest);
        EXPECT_EQ(Finish(t), c.result);
        EXPECT_EQ(t.Content(), c.content);
        // Even when the answer is rejected, the whole request reached the server.
        EXPECT_EQ(server.Request(), kRequest);
        // An error status is known before the worker has ended.
        t.WaitForResult();
        // WaitForResult returns only once the transfer is no longer busy.
        EXPECT_FALSE(t.IsBusy());
    }
}

TEST(HTTPTransfer, FollowsNoRedirect)
{
    LoopbackServer server({Send("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n\r\n"), CloseNow()});
    ReportHostAs host(server.Address());
    HTTPTransfer t;
    t.SendRequest(kRequest);
    EXPECT_EQ(Finish(t), TransferResult::HttpError);
    // The pause gives a redirect, if one were made, time to reach the server; the count stays 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.Connections(), 1);
}

TEST(HTTPTransfer, AnEndlessBodyStopsAtTheLimit)
{
    // No Content-Length, so the body runs until close, and the server sends 4096-byte blocks for
    // up to 5 s.
    LoopbackServer server({Send("HTTP/1.1 200 OK\r\n\r\n"), SendForever(std::string(4096, 'x'), 5000)});
    ReportHostAs host(server.Address());
    HTTPTransfer t;
    HttpResponseParser::Limits limits;
    // 256 KiB is 64 of the server's blocks; passing it fails the transfer with no content kept
    // rather than a cut body.
    limits.maxBody = 256 * 1024;
    t.SetLimits(limits);
    t.SendRequest(kRequest);
    EXPECT_EQ(Finish(t), TransferResult::HttpError);
    EXPECT_TRUE(t.Content().empty());
}

TEST(HTTPTransfer, ASlowServerIsReadToTheEnd)
{
    // One byte every 100 ms.
    LoopbackServer server({Drip("HTTP/1.0 200\r\n\r\nhi", 100)});
    ReportHostAs host(server.Address());
    HTTPTransfer t;
    t.SendRequest(kRequest);
    // The 18 bytes take about 1.8 s, well within Finish's 8 s; a status line with no reason phrase
    // is accepted, unlike 200OK in the table.
    EXPECT_EQ(Finish(t), TransferResult::Done);
    EXPECT_EQ(t.Content(), "hi");
}

TEST(HTTPTransfer, ASilentServerEndsByAbortOrByTheDeadline)
{
    LoopbackServer server({Silent(5000)});
    ReportHostAs host(server.Address());
    {
        HTTPTransfer t;
        t.SendRequest(kRequest);
        // After 200 ms of silence the transfer is still waiting, which is what Abort must cut
        // short.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(t.GetResult(), TransferResult::InProgress);
        const auto asked = Clock::now();
        t.Abort();
        EXPECT_EQ(Finish(t), TransferResult::Aborted);
        // Abort ends a pending read within 150 ms instead of waiting out the server.
        EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(150));
    }
    {
        HTTPTransfer t;
        // A 300 ms deadline turns the silence into a SocketError, after at least 300 ms and within
        // a second.
        t.SetDeadline(300);
        const auto start = Clock::now();
        t.SendRequest(kRequest);
        EXPECT_EQ(Finish(t), TransferResult::SocketError);
        const auto took = Clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(300));
        EXPECT_LT(took, std::chrono::milliseconds(1000));
    }
}

TEST(HTTPTransfer, SendsARequestLargerThanTheSendBuffer)
{
    LoopbackServer server({Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    ReportHostAs host(server.Address());
    // 4 MiB of body is more than one send buffer holds, so SendRequest must keep sending as the
    // server reads; the server's Content-Length handling takes all of it.
    const std::string body(4 << 20, 'r');
    const std::string request = "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    HTTPTransfer t;
    t.SendRequest(request);
    EXPECT_EQ(Finish(t), TransferResult::Done);
    EXPECT_EQ(server.Request(), request);
}

TEST(HTTPTransfer, AResetDuringTheSendIsASendFailure)
{
    // The server stops reading after 1 KiB and then resets, so most of the 32 MiB request cannot
    // go out and the result is SendFailed.
    LoopbackServer server({ResetNow()}, 1024);
    ReportHostAs host(server.Address());
    HTTPTransfer t;
    t.SendRequest("POST / HTTP/1.1\r\n\r\n" + std::string(32 << 20, 's'));
    EXPECT_EQ(Finish(t), TransferResult::SendFailed);
}

TEST(HTTPTransfer, ConnectionFailuresHaveTheirCodes)
{
    // A port nobody listens on.
    int port = 0;
    {
        LoopbackServer closed({});
        // The server is gone at the end of this block, leaving a port that no one listens on.
        port = closed.Port();
    }
    {
        ReportHostAs host("127.0.0.1:" + std::to_string(port));
        HTTPTransfer t;
        t.SendRequest(kRequest);
        EXPECT_EQ(Finish(t), TransferResult::ConnectFailed);
    }
    {
        Plat::Socket::SetHostOverride("no-such-host.test", "");
        ReportHostAs host("no-such-host.test:80");
        HTTPTransfer t;
        t.SendRequest(kRequest);
        EXPECT_EQ(Finish(t), TransferResult::HostNotFound);
        // Overrides are set through static calls, so clearing them keeps later transfers resolving
        // normally.
        Plat::Socket::ClearHostOverrides();
    }
    {
        // A socket that cannot be made.
        LoopbackServer server({Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")});
        ReportHostAs host(server.Address());
        // A failing socket creation gives SocketError, not ConnectFailed, even though the server
        // is listening.
        Plat::Socket::InjectFailure(Plat::SocketOp::Create, EMFILE);
        HTTPTransfer t;
        t.SendRequest(kRequest);
        EXPECT_EQ(Finish(t), TransferResult::SocketError);
        Plat::Socket::ClearFailures();
    }
}

TEST(HTTPTransfer, TheAddressIsSplitAndHttpsRefused)
{
    LoopbackServer server({Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    const struct {
        std::string url;
        TransferResult result;
        std::string host;
        int port;
    } cases[] = {
        {server.Address(), TransferResult::Done, "127.0.0.1", server.Port()},
        {"http://" + server.Address() + "/ignored/path", TransferResult::Done, "127.0.0.1", server.Port()},
        {"https://127.0.0.1:" + std::to_string(server.Port()), TransferResult::ConnectFailed, "", 80},
        {"HTTPS://127.0.0.1", TransferResult::ConnectFailed, "", 80},
        {"bad\r\nhost:80", TransferResult::HostNotFound, "bad\r\nhost", 80},
        {"127.0.0.1:70000", TransferResult::ConnectFailed, "127.0.0.1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ReportHostAs host(c.url);
        HTTPTransfer t;
        t.SendRequest(kRequest);
        EXPECT_EQ(Finish(t), c.result);
        EXPECT_EQ(t.Host(), c.host);
        EXPECT_EQ(t.Port(), c.port);
    }
    // A name without a port means port 80; one that resolves goes there.
    Plat::Socket::SetHostOverride("reports.test", "127.0.0.1");
    ReportHostAs host("reports.test");
    HTTPTransfer t;
    t.SetDeadline(500);
    t.SendRequest(kRequest);
    Finish(t);
    EXPECT_EQ(t.Host(), "reports.test");
    EXPECT_EQ(t.Port(), 80);
    Plat::Socket::ClearHostOverrides();
}

TEST(HTTPTransfer, ResetReturnsToIdleWithANewId)
{
    LoopbackServer server({Silent(5000)});
    ReportHostAs host(server.Address());
    HTTPTransfer t;
    // Each SendRequest and each Reset makes a larger id, here first < running < the id after
    // Reset.
    const uint32_t first = t.TransferId();
    EXPECT_EQ(t.GetResult(), TransferResult::Idle);
    t.SendRequest(kRequest);
    const uint32_t running = t.TransferId();
    EXPECT_GT(running, first);
    // Reset brings a running transfer back to Idle and not busy at once, with the server still
    // silent.
    t.Reset();
    EXPECT_EQ(t.GetResult(), TransferResult::Idle);
    EXPECT_GT(t.TransferId(), running);
    EXPECT_FALSE(t.IsBusy());
}

}  // namespace
