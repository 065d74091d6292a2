// Transfers in recorded demos: every change of the result is recorded, and a
// replay takes the results from the stream at the same updates, without
// opening a socket.
#include "crash/CrashReporter.h"
#include "crash/HTTPTransfer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/crash/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace Vorn;
using namespace VornTest;

class PlayerApp : public TestApp {
public:
    using VornAppBase::PlayDemoEvents;
};

struct TransferRun {
    std::vector<TransferResult> results;   // by update, from update 1
    std::string content;
};

const std::string kRequest = "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n";
constexpr int kStartUpdate = 3;

// Updates the application by hand: the request goes out at kStartUpdate,
// the result is asked for in every update (before or after the demo
// player), until `updates` updates have passed.
TransferRun Drive(PlayerApp& app, int updates, bool playerFirst, bool waitForReal)
{
    TransferRun run;
    HTTPTransfer::SetNextTransferId(1000);
    HTTPTransfer t;
    for (int u = 1; u <= updates; ++u) {
        app.mUpdateCount = u;
        if (playerFirst)
            app.PlayDemoEvents();
        if (u == kStartUpdate)
            t.SendRequest(kRequest);
        TransferResult r = t.GetResult();
        // While recording, give the real transfer time to end within a few
        // updates.
        if (waitForReal && u > kStartUpdate + 2)
            for (int i = 0; i < 400 && r == TransferResult::InProgress; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                r = t.GetResult();
            }
        if (!playerFirst)
            app.PlayDemoEvents();
        run.results.push_back(r);
    }
    run.content = t.Content();
    return run;
}

TEST(TransferDemo, AReplayGivesTheRecordedResultsWithoutASocket)
{
    LoopbackServer server({Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nstored")});
    const std::string old = CrashReporter::Get().mReportHost;
    CrashReporter::Get().mReportHost = server.Address();

    Buffer stream;
    TransferRun recorded;
    {
        AppFixture<PlayerApp> f;
        f.app->mRecordingDemo = true;
        recorded = Drive(*f.app, 10, false, true);
        stream = f.app->mDemoBuffer;
    }
    ASSERT_EQ(recorded.results.back(), TransferResult::Done);
    EXPECT_EQ(recorded.content, "stored");
    EXPECT_EQ(recorded.results[kStartUpdate - 1], TransferResult::InProgress);

    for (bool playerFirst : {false, true}) {
        SCOPED_TRACE(playerFirst ? "player first" : "transfer first");
        AppFixture<PlayerApp> f;
        f.app->mPlayingDemo = true;
        f.app->mDemoBuffer = stream;
        f.app->mDemoBuffer.RewindRead();
        Plat::Socket::ClearFailures();
        const TransferRun replayed = Drive(*f.app, 10, playerFirst, false);
        EXPECT_EQ(replayed.results, recorded.results);
        EXPECT_EQ(replayed.content, "stored");
        EXPECT_EQ(Plat::Socket::CallCount(Plat::SocketOp::Resolve), 0);
        EXPECT_EQ(Plat::Socket::CallCount(Plat::SocketOp::Create), 0);
        EXPECT_TRUE(f.app->mDemoNetResults.empty());
    }
    CrashReporter::Get().mReportHost = old;
}

TEST(TransferDemo, AnEventOfAnotherTransferIsLeftInTheStream)
{
    AppFixture<PlayerApp> f;
    Buffer stream;
    {
        f.app->mRecordingDemo = true;
        f.app->mUpdateCount = 2;
        f.app->RecordFrameDelta();
        WriteDemoCommand(f.app->mDemoBuffer, DemoCommand::NetResult);
        f.app->mDemoBuffer.WriteLong(4242);
        f.app->mDemoBuffer.WriteByte(static_cast<uint8_t>(TransferResult::NotFound));
        f.app->mDemoBuffer.WriteString("");
        stream = f.app->mDemoBuffer;
        f.app->mRecordingDemo = false;
    }
    f.app->mPlayingDemo = true;
    f.app->mDemoBuffer = stream;
    f.app->mDemoBuffer.RewindRead();
    f.app->mLastDemoEventUpdate = 0;
    f.app->mDemoHeaderPending = true;
    const std::string old = CrashReporter::Get().mReportHost;
    CrashReporter::Get().mReportHost = "127.0.0.1:9";
    HTTPTransfer::SetNextTransferId(1);
    HTTPTransfer t;
    t.SendRequest(kRequest);   // id 3: not the event's
    CrashReporter::Get().mReportHost = old;
    f.app->mUpdateCount = 2;
    const int before = f.app->mDemoBuffer.ReadBitPosition();
    EXPECT_EQ(t.GetResult(), TransferResult::InProgress);
    EXPECT_FALSE(f.app->mDemoHeaderPending);
    // The header was read; the payload waits for its own transfer.
    EXPECT_EQ(f.app->mDemoBuffer.ReadBitPosition(), before + 10);
    HTTPTransfer::SetNextTransferId(4242);
    HTTPTransfer other;   // draws 4242
    EXPECT_EQ(other.TransferId(), 4242u);
    EXPECT_EQ(other.GetResult(), TransferResult::NotFound);
    EXPECT_TRUE(f.app->mDemoHeaderPending);
}

}  // namespace
