// The report windows on a headless host and a fake clock.
#include "crash/CrashReporter.h"
#include "crash/CrashWindow.h"
#include "crash/ReportUpload.h"
#include "platform/KeyMap.h"
#include "platform/Text.h"
#include "tests/app/AppTestSupport.h"
#include "tests/crash/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

namespace {

using namespace Vorn;
using namespace VornTest;

// Each test gets a scratch home, a fake clock installed as the platform clock, a headless host
// driven by that clock, and the shared reporter set to known values; the window under test is made
// only by Open().
class CrashWindowTest : public ::testing::Test {
protected:
    // The reporter is the process-wide instance from Get(), so every field a test may change is
    // reset here, or a value set by one test would reach the next.
    CrashWindowTest() : reporter(CrashReporter::Get())
    {
        clock.AdvanceMs(1000);
        // SetClock hands back the clock it replaces, kept so the destructor can put it back.
        previous = Plat::SetClock(&clock);
        host = std::make_unique<Plat::HeadlessHost>(clock);
        // The named and raw texts differ only in their second line, so a check can tell which one
        // reached the view, the clipboard or the upload.
        reporter.mErrorTitle = "Exception at 000F:00001234";
        reporter.mErrorText = "Exception: Access Violation (code 0xc0000005)\r\nnamed report\r\n";
        reporter.mUnannotatedText = "Exception: Access Violation (code 0xc0000005)\r\nraw report\r\n";
        reporter.mHasApplication = true;
        reporter.mProductName = "Tessmere";
        reporter.mProductVersion = "1.0";
        reporter.mExtraFields.clear();
        reporter.mUserText.clear();
        reporter.mAttachmentName.clear();
        reporter.mAttachFile = false;
        // An empty report host is the case with no server: the window then shows Close Now alone,
        // as the first test checks.
        reporter.mReportHost.clear();
        reporter.mCloseRequested = false;
    }
    ~CrashWindowTest() override
    {
        // Teardown runs in reverse of setup: the window goes before the host it was built on, and
        // the old clock comes back only after both are gone.
        window.reset();
        host.reset();
        Plat::SetClock(previous);
        reporter.mReportHost.clear();
    }

    // Any window from an earlier call is destroyed by the assignment; the one Pump handles what
    // Open queued before the test looks at the controls.
    CrashWindow& Open()
    {
        window = std::make_unique<CrashWindow>(*host, reporter);
        window->Open();
        window->Pump();
        return *window;
    }
    // Time passes on the fake clock and a little in truth, for the transfer.
    void Step(double ms)
    {
        clock.AdvanceMs(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Pump runs last, so the window sees both the new fake time and whatever the transfer did
        // during the real sleep.
        window->Pump();
    }
    // Steps of 20 ms until the windows close (at most a few seconds).
    bool RunToClose()
    {
        // The cap is 3000 steps, or 60 s of fake time; the stage is checked before every step, so
        // a window that is already closed takes none.
        for (int i = 0; i < 3000 && window->GetStage() != CrashWindow::Stage::Closed; ++i)
            Step(20);
        return window->GetStage() == CrashWindow::Stage::Closed;
    }
    // A click in the middle of the control, through the window's messages.
    void Click(Widget* control)
    {
        ASSERT_NE(control, nullptr);
        // For the full-width Close Now button, x 8 and width 384, the click lands at x 8 + 192 =
        // 200.
        const Plat::LPARAM at = Plat::PackPointLParam(control->x + control->width / 2, control->y + control->height / 2);
        // The three messages are queued in the order of a real click and handled together by one
        // Pump, so state is checked only after the release.
        host->PostMessage({window->Window(), Plat::WM_MOUSEMOVE, 0, at});
        host->PostMessage({window->Window(), Plat::WM_LBUTTONDOWN, 0, at});
        host->PostMessage({window->Window(), Plat::WM_LBUTTONUP, 0, at});
        window->Pump();
    }
    void Type(const std::u16string& text)
    {
        for (char16_t c : text)
            host->PostMessage({window->Window(), Plat::WM_CHAR, c, 0});
        window->Pump();
    }

    TempHome home;
    Plat::FakeClock clock;
    Plat::Clock* previous = nullptr;
    std::unique_ptr<Plat::HeadlessHost> host;
    CrashReporter& reporter;
    std::unique_ptr<CrashWindow> window;
};

TEST_F(CrashWindowTest, WithoutAServerCloseNowAloneSpansTheWindow)
{
    CrashWindow& w = Open();
    EXPECT_EQ(host->GetWindowRecord(w.Window())->title, u"Fatal Error!");
    EXPECT_EQ(w.SendButton(), nullptr);
    EXPECT_EQ(w.CopyButton(), nullptr);
    ASSERT_NE(w.CloseButton(), nullptr);
    // Close Now runs from x 8 to 392 when it is the only button.
    EXPECT_EQ(w.CloseButton()->x, 8);
    EXPECT_EQ(w.CloseButton()->width, 384);
    EXPECT_EQ(w.ReportView()->Text(), u"Exception: Access Violation (code 0xc0000005)\r\nnamed report\r\n");
    // The clipboard has the report as it was before map names went in.
    EXPECT_EQ(host->GetClipboardText(), reporter.mUnannotatedText);
    Click(w.CloseButton());
    EXPECT_EQ(w.GetStage(), CrashWindow::Stage::Closed);
    EXPECT_TRUE(reporter.mCloseRequested);
}

TEST_F(CrashWindowTest, WithAServerTheReportCanBeCopiedAgain)
{
    reporter.mReportHost = "127.0.0.1:9";
    CrashWindow& w = Open();
    ASSERT_NE(w.SendButton(), nullptr);
    ASSERT_NE(w.CopyButton(), nullptr);
    // Copy at 138 and Close at 268 are 130 apart, a 122-wide button plus an 8 gap, so Close ends
    // at 390.
    EXPECT_EQ(w.CopyButton()->x, 138);
    EXPECT_EQ(w.CloseButton()->x, 268);
    EXPECT_EQ(w.CloseButton()->width, 122);
    EXPECT_EQ(host->GetClipboardText(), reporter.mUnannotatedText);
    // The clipboard is overwritten first, so the check after the click can only pass if Copy
    // writes the report again.
    host->SetClipboardText("something else");
    Click(w.CopyButton());
    EXPECT_EQ(host->GetClipboardText(), reporter.mUnannotatedText);
}

TEST_F(CrashWindowTest, WithoutAnApplicationSendIsDisabledAndNothingIsCopied)
{
    reporter.mReportHost = "127.0.0.1:9";
    reporter.mHasApplication = false;
    CrashWindow& w = Open();
    ASSERT_NE(w.SendButton(), nullptr);
    EXPECT_TRUE(w.SendButton()->disabled);
    EXPECT_EQ(w.SendButton()->width, 122);
    EXPECT_EQ(host->GetClipboardText(), "");
    // Clicking the disabled Send leaves the window in the Crash stage instead of opening Details.
    Click(w.SendButton());
    EXPECT_EQ(w.GetStage(), CrashWindow::Stage::Crash);
}

TEST_F(CrashWindowTest, TheCloseBoxClosesLikeCloseNow)
{
    CrashWindow& w = Open();
    host->PostMessage({w.Window(), Plat::WM_CLOSE, 0, 0});
    w.Pump();
    EXPECT_EQ(w.GetStage(), CrashWindow::Stage::Closed);
    EXPECT_TRUE(reporter.mCloseRequested);
}

TEST_F(CrashWindowTest, SendingUploadsWhatTheWindowsShow)
{
    LoopbackServer server({Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")});
    reporter.mReportHost = server.Address();
    // The length 8 is given because the literal holds a NUL, which would end it early as a C
    // string; the CR LF and "--" in it let the last check show the file enters the body unchanged.
    const std::string demo(std::string("\x00\x01\xFE\xFF\r\n--", 8) + "demo bytes");
    WriteFile(home.Sub("game.dmo"), demo);
    reporter.mAttachmentName = home.Sub("game.dmo");
    reporter.mAttachFile = true;
    reporter.mExtraFields = {{"level", "7"}};

    CrashWindow& w = Open();
    ASSERT_NE(w.SendButton(), nullptr);
    EXPECT_FALSE(w.SendButton()->disabled);
    Click(w.SendButton());
    ASSERT_EQ(w.GetStage(), CrashWindow::Stage::Details);
    EXPECT_EQ(host->GetWindowRecord(w.Window())->title, u"Error Details");
    const std::string notice = Plat::Utf16ToUtf8(w.Notice()->Text());
    EXPECT_NE(notice.find(server.Address()), std::string::npos) << notice;
    EXPECT_NE(notice.find("unencrypted"), std::string::npos) << notice;
    ASSERT_NE(w.DemoBox(), nullptr);
    // The box starts unticked although mAttachFile is set: sending the demo needs the user's tick.
    EXPECT_FALSE(w.DemoBox()->ticked);
    // 18 is the file's size: 8 bytes from the literal plus 10 of "demo bytes".
    EXPECT_NE(w.DemoLabel()->Text().find(u"(18 bytes)"), std::u16string::npos);
    EXPECT_TRUE(w.UserTextField()->hasFocus);
    Type(u"It froze.");
    // The key-down is queued between the two typed runs and handled in order by the next Pump; the
    // expected usertext part shows Return becomes CR LF.
    host->PostMessage({w.Window(), Plat::WM_KEYDOWN, Plat::VK_RETURN, 0});
    Type(u"Then it crashed.");
    Click(w.DemoBox());
    EXPECT_TRUE(w.DemoBox()->ticked);
    Click(w.ContinueButton());
    ASSERT_EQ(w.GetStage(), CrashWindow::Stage::Progress);
    EXPECT_EQ(host->GetWindowRecord(w.Window())->title, u"Submitting Report");
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(w.Attempts(), 1);

    const std::string request = server.Request();
    EXPECT_NE(request.find("\r\nHost: " + server.Address() + "\r\n"), std::string::npos);
    // errortext carries the named text, not the raw one on the clipboard, and the attachment's
    // part is named kelvane.dmo whatever the local file is called.
    const char* const parts[] = {"name=\"level\"\r\n\r\n7\r\n", "name=\"prod\"\r\n\r\nTessmere\r\n",
                                 "name=\"version\"\r\n\r\n1.0\r\n", "name=\"usertext\"\r\n\r\nIt froze.\r\nThen it crashed.\r\n",
                                 "name=\"errortitle\"\r\n\r\nException at 000F:00001234\r\n",
                                 "name=\"errortext\"\r\n\r\nException: Access Violation (code 0xc0000005)\r\nnamed report\r\n",
                                 "filename=\"kelvane.dmo\"\r\nContent-Type: application/octet-stream\r\n\r\n"};
    for (const char* part : parts)
        EXPECT_NE(request.find(part), std::string::npos) << part;
    // The file's bytes are followed straight by CR LF and the next boundary, so nothing was added
    // to them.
    EXPECT_NE(request.find(demo + "\r\n--"), std::string::npos);
}

TEST_F(CrashWindowTest, TheDemoIsSentOnlyWhenTicked)
{
    LoopbackServer server({Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")});
    reporter.mReportHost = server.Address();
    WriteFile(home.Sub("game.dmo"), "demo bytes");
    reporter.mAttachmentName = home.Sub("game.dmo");
    reporter.mAttachFile = true;
    CrashWindow& w = Open();
    Click(w.SendButton());
    Click(w.ContinueButton());
    ASSERT_TRUE(RunToClose());
    // With the box unticked the request has no demofile part, and usertext is still sent, empty.
    EXPECT_EQ(server.Request().find("demofile"), std::string::npos);
    EXPECT_NE(server.Request().find("name=\"usertext\"\r\n\r\n\r\n"), std::string::npos);
}

TEST_F(CrashWindowTest, TheWaitingTextGainsADotEachSecond)
{
    LoopbackServer server({Silent(5000)});
    reporter.mReportHost = server.Address();
    CrashWindow& w = Open();
    Click(w.SendButton());
    Click(w.ContinueButton());
    EXPECT_EQ(w.ProgressLabel()->Text(), u"Please Wait");
    Step(1000);
    // Each second of fake time adds " .": one dot after 1 s, nine after 9 s.
    EXPECT_EQ(w.ProgressLabel()->Text(), u"Please Wait .");
    for (int i = 0; i < 8; ++i)
        Step(1000);
    EXPECT_EQ(w.ProgressLabel()->Text(), u"Please Wait . . . . . . . . .");
    Step(1000);
    // The tenth second starts the cycle again with no dots, while the stage stays Progress.
    EXPECT_EQ(w.ProgressLabel()->Text(), u"Please Wait");
    EXPECT_EQ(w.GetStage(), CrashWindow::Stage::Progress);
    // The close box aborts the upload; the next poll ends the windows.
    host->PostMessage({w.Window(), Plat::WM_CLOSE, 0, 0});
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(HTTPTransfer::Instance().GetResult(), TransferResult::Aborted);
}

TEST_F(CrashWindowTest, AFailedUploadIsRetriedWithTheSameRequest)
{
    // The script plays for every connection, so the retry gets a 500 too.
    LoopbackServer server({Send("HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n")});
    reporter.mReportHost = server.Address();
    // The answers are used in order: Retry after the first failure, Cancel after the second, which
    // ends the run.
    host->QueueMessageBoxAnswer(Plat::IDRETRY);
    host->QueueMessageBoxAnswer(Plat::IDCANCEL);
    CrashWindow& w = Open();
    Click(w.SendButton());
    Click(w.ContinueButton());
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(w.Attempts(), 2);
    ASSERT_EQ(host->MessageBoxLog().size(), 2u);
    // A 500 answer is reported with the same text as a failed connection.
    EXPECT_EQ(host->MessageBoxLog()[0].request.text, u"Failed to connect to server.");
    EXPECT_EQ(host->MessageBoxLog()[0].request.caption, u"Connection Failed");
    EXPECT_EQ(host->MessageBoxLog()[0].request.type, Plat::MB_RETRYCANCEL);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The same request but for its fresh boundary.
    const std::regex boundary("-{27}[0-9A-F]{16}");
    EXPECT_EQ(std::regex_replace(requests[0], boundary, "B"), std::regex_replace(requests[1], boundary, "B"));
    EXPECT_NE(requests[0], requests[1]);
}

TEST_F(CrashWindowTest, AbortInTheDetailsWindowCloses)
{
    reporter.mReportHost = "127.0.0.1:9";
    CrashWindow& w = Open();
    Click(w.SendButton());
    Click(w.AbortButton());
    EXPECT_EQ(w.GetStage(), CrashWindow::Stage::Closed);
    EXPECT_TRUE(reporter.mCloseRequested);
}

TEST_F(CrashWindowTest, TheUserTextStopsAtItsLimit)
{
    reporter.mReportHost = "127.0.0.1:9";
    CrashWindow& w = Open();
    Click(w.SendButton());
    // One below the limit leaves room for one typed character: y goes in, z is dropped.
    w.UserTextField()->SetText(std::u16string(kMaxUserTextLength - 1, u'x'));
    Type(u"yz");
    EXPECT_EQ(w.UserTextField()->Text().size(), kMaxUserTextLength);
    EXPECT_EQ(w.UserTextField()->Text().back(), u'y');
}

}  // namespace
