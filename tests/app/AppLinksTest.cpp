// Opening links: what reaches the host's opener (http and https links, the
// link a link file names, nothing else), the watch on the window timer that
// judges the outcome, the activation events that decide it during playback,
// and the product version.
#include "app/InternetShortcut.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Vorn;
using namespace Vorn::Plat;

class LinkApp : public VornTest::TestApp {
public:
    using VornAppBase::PlayDemoEvents;
    std::vector<std::string> outcomes;

    void OpenURLSucceeded(const std::string& url) override
    {
        outcomes.push_back("opened " + url + " at " + std::to_string(Plat::GetClock().TickCount() - mUrlOpenTime));
        VornAppBase::OpenURLSucceeded(url);
    }
    void OpenURLFailed(const std::string& url) override
    {
        outcomes.push_back("failed " + url + " at " + std::to_string(Plat::GetClock().TickCount() - mUrlOpenTime));
        VornAppBase::OpenURLFailed(url);
    }
};

class LinkFixture : public VornTest::AppFixture<LinkApp> {
public:
    LinkFixture()
    {
        app->Init();
        app->mInMainLoop = true;  // the window timer is acted on inside the loop only
    }
    // Window timer ticks every step ms, from now until ms later.
    void TicksFor(double ms, double step = 100)
    {
        for (double t = 0; t < ms; t += step) {
            clock.AdvanceMs(step);
            Send(WM_TIMER, 100);
        }
    }
    void Send(uint32_t message, WPARAM w = 0)
    {
        app->AppWindowProc({app->mMainWindow, message, w, 0});
        while (app->FlushQueuedMessages()) {
        }
    }
    std::vector<std::string> Opened() const
    {
        std::vector<std::string> out;
        for (const UrlOpenRecord& r : host->UrlLog())
            out.push_back(r.url);
        return out;
    }
};

TEST(InternetShortcutTest, TheUrlLineOfItsSection)
{
    struct Case {
        const char* text;
        const char* url;
    } cases[] = {
        {"[InternetShortcut]\r\nURL=https://example.org/play\r\n", "https://example.org/play"},
        {"\xEF\xBB\xBF[internetshortcut]\nurl = http://example.org/ \n", "http://example.org/"},
        {"[Other]\nURL=http://wrong.example/\n[InternetShortcut]\nIconIndex=0\nURL=http://right.example/\n",
         "http://right.example/"},
        {"[InternetShortcut]\nIconFile=x\n[Other]\nURL=http://outside.example/\n", ""},
        {"URL=http://before.example/\n", ""},
        {"[InternetShortcut]\nURL=\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(InternetShortcutUrl(c.text), c.url);
    }
}

TEST(AppLinksTest, OnlyHttpLinksAndTheLinksOfLinkFilesReachTheOpener)
{
    LinkFixture f;
    VornTest::WriteFile(f.home.Sub("play.url"), "[InternetShortcut]\r\nURL=https://example.org/play\r\n");
    VornTest::WriteFile(f.home.Sub("local.url"), "[InternetShortcut]\r\nURL=file:///etc/passwd\r\n");
    VornTest::WriteFile(f.home.Sub("script.url"), "[InternetShortcut]\r\nURL=https://x.example/\"; rm -rf ~\r\n");
    VornTest::WriteFile(f.home.Sub("empty.url"), "[InternetShortcut]\r\n");
    VornTest::WriteFile(f.home.Sub("notes.txt"), "[InternetShortcut]\r\nURL=https://example.org/\r\n");
    struct Case {
        std::string url;
        bool opened;
    } cases[] = {
        {"http://example.org/a", true},
        {f.home.Sub("play.url"), true},
        {f.home.Sub("PLAY.URL"), true},  // files are found whatever their case
        {f.home.Sub("local.url"), false},
        {f.home.Sub("script.url"), false},
        {f.home.Sub("empty.url"), false},
        {f.home.Sub("missing.url"), false},
        {f.home.Sub("notes.txt"), false},  // not a link file: never opened, nor read as one
        {"ftp://example.org/", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        f.app->outcomes.clear();
        EXPECT_EQ(f.app->OpenURL(c.url), c.opened);
        EXPECT_EQ(f.app->IsUrlPending(), c.opened);
        if (!c.opened) {
            EXPECT_EQ(f.app->outcomes, (std::vector<std::string>{"failed " + c.url + " at 0"}));
        }
        f.app->OpenURLFailed(c.url);  // settled, for the next case
    }
    EXPECT_EQ(f.Opened(), (std::vector<std::string>{"http://example.org/a", "https://example.org/play",
                                                    "https://example.org/play"}));

    // A refusal of the opener itself is a failure too.
    f.host->SetUrlOpenResult(false);
    EXPECT_FALSE(f.app->OpenURL("https://example.org/down"));
    EXPECT_FALSE(f.app->IsUrlPending());
}

TEST(AppLinksTest, TheLinkAlreadyPendingIsNotOpenedAgain)
{
    LinkFixture f;
    EXPECT_TRUE(f.app->OpenURL("https://example.org/"));
    EXPECT_TRUE(f.app->OpenURL("https://example.org/"));
    EXPECT_EQ(f.Opened().size(), 1u);
    EXPECT_TRUE(f.app->OpenURL("https://example.org/other"));  // another link replaces it
    EXPECT_EQ(f.Opened().size(), 2u);
}

TEST(AppLinksTest, TheWindowTimerJudgesThePendingLink)
{
    struct Case {
        const char* name;
        bool active;
        double quietBefore;  // ms without timer ticks after the opening
        const char* outcome;
    } cases[] = {
        // Inactive after the opening (it was so already): opened after 8 s.
        {"inactive", false, 0, "opened https://example.org/ at 8100"},
        // Still active: failed after 12 s.
        {"active", true, 0, "failed https://example.org/ at 12100"},
        // A gap in the timer (the program was held up): nothing is judged
        // until more than 5 s have passed since the first tick after it
        // (6.1 s), although 8 s are over.
        {"after a gap", false, 6000, "opened https://example.org/ at 11200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f;
        f.TicksFor(1000);  // the timer runs
        f.app->mActive = c.active;
        ASSERT_TRUE(f.app->OpenURL("https://example.org/"));
        f.clock.AdvanceMs(c.quietBefore);
        f.TicksFor(14000 - c.quietBefore);
        EXPECT_EQ(f.app->outcomes, (std::vector<std::string>{c.outcome}));
        EXPECT_FALSE(f.app->IsUrlPending());
        EXPECT_FALSE(f.app->IsShutDown());
    }
}

TEST(AppLinksTest, LosingTheFocusMeansTheLinkOpenedAndMayClose)
{
    LinkFixture f;
    f.TicksFor(1000);
    ASSERT_TRUE(f.app->OpenURL("https://example.org/", true));
    f.TicksFor(300);
    f.Send(WM_ACTIVATEAPP, 0);
    EXPECT_EQ(f.app->outcomes, (std::vector<std::string>{"opened https://example.org/ at 300"}));
    EXPECT_TRUE(f.app->IsShutDown());
}

TEST(AppLinksTest, DuringPlaybackTheRecordedEventsDecideAndNothingIsLaunched)
{
    LinkFixture f;
    // Recorded: the link opened, then the program lost the focus.
    f.app->mRecordingDemo = true;
    f.app->mDemoBuffer.Clear();
    f.app->mLastDemoEventUpdate = 0;
    f.app->mUpdateCount = 0;
    ASSERT_TRUE(f.app->OpenURL("https://example.org/"));
    f.app->mUpdateCount = 3;
    f.Send(WM_ACTIVATEAPP, 0);
    f.Send(WM_ACTIVATEAPP, 1);
    ASSERT_EQ(f.Opened().size(), 1u);

    // Played back with an opener that would refuse, and a live focus change
    // that must not count.
    Buffer recorded;
    recorded.SetData(f.app->mDemoBuffer.DataPointer(), f.app->mDemoBuffer.ByteLength());
    f.app->mDemoBuffer.Clear();
    f.app->mDemoBuffer.SetData(recorded.DataPointer(), recorded.ByteLength());
    f.app->mDemoBuffer.RewindRead();
    f.app->mRecordingDemo = false;
    f.app->mPlayingDemo = true;
    f.app->mLastDemoEventUpdate = 0;
    f.app->mDemoHeaderPending = true;
    f.app->mUpdateCount = 0;
    f.app->outcomes.clear();
    f.host->SetUrlOpenResult(false);

    EXPECT_TRUE(f.app->OpenURL("https://example.org/"));
    EXPECT_EQ(f.Opened().size(), 1u);  // nothing launched
    f.app->PlayDemoEvents();           // the next event is due at update 3
    f.Send(WM_ACTIVATEAPP, 0);
    f.TicksFor(20000);
    EXPECT_TRUE(f.app->IsUrlPending());
    f.app->mUpdateCount = 3;
    f.app->PlayDemoEvents();
    EXPECT_FALSE(f.app->IsUrlPending());
    ASSERT_EQ(f.app->outcomes.size(), 1u);
    EXPECT_EQ(f.app->outcomes[0].rfind("opened https://example.org/", 0), 0u);
}

TEST(AppLinksTest, TheProgramCarriesItsVersion)
{
    LinkFixture f;
    const std::string self = VornAppBase::RunningProgramPath();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(f.app->GetProductVersion(self), "1.0");
    EXPECT_EQ(f.app->mProductVersion, "1.0");
    VornTest::WriteFile(f.home.Sub("other"), "x");
    EXPECT_EQ(f.app->GetProductVersion(f.home.Sub("other")), "");
    EXPECT_EQ(f.app->GetProductVersion(f.home.Sub("missing")), "");
    EXPECT_EQ(f.app->GetProductVersion(""), "");
}

}  // namespace
