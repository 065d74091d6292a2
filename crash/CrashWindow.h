#pragma once
// The report windows, one after the other in one window of the host:
//   "Fatal Error!"       the report (put on the clipboard as the window
//                        opens), with "Send Report" (disabled without an
//                        application) and "Copy Report" (to the clipboard
//                        again) when a report server is set, and "Close Now";
//   "Error Details"      what the user can add, what will be sent and to
//                        which server (unencrypted), and a tick for the
//                        recorded demo with its size; "Continue", "Abort";
//   "Submitting Report"  "Please Wait" with a dot a second, and "Abort".
// Each upload attempt builds its request on a thread of its own; the
// progress window hands it to the transfer and polls the result every
// 20 ms. A failure asks "Failed to connect to server." with Retry and
// Cancel. Every way out sets the reporter's close flag.
#include "crash/CrashControls.h"
#include "widgets/ButtonListener.h"
#include "widgets/ButtonWidget.h"
#include "widgets/Checkbox.h"
#include "crash/HTTPTransfer.h"
#include "graphics/MemoryImage.h"
#include "platform/Host.h"
#include "platform/Thread.h"
#include "widgets/WidgetManager.h"

#include <atomic>
#include <functional>
#include <vector>
#include <memory>
#include <string>

namespace Vorn {

class CrashReporter;
class SysFont;

namespace Plat {
class SdlHost;
}

class CrashWindow : public ButtonListener {
public:
    enum class Stage { Crash, Details, Progress, Closed };
    enum ButtonId { SendId = 1, CopyId, CloseId, ContinueId, AbortId };

    CrashWindow(Plat::Host& host, CrashReporter& reporter, HTTPTransfer& transfer = HTTPTransfer::Instance());
    ~CrashWindow() override;
    CrashWindow(const CrashWindow&) = delete;
    CrashWindow& operator=(const CrashWindow&) = delete;

    // Shows the first window.
    void Open();
    // Dispatches the host's messages and paints until the reporter's close
    // flag is set. Under a driver without a display the window closes at
    // once, which is logged.
    void RunOnSdl(Plat::SdlHost& host);
    // Handles what is waiting (a button's action included) and repaints;
    // false once closed.
    bool Pump();

    Stage GetStage() const { return mStage; }
    Plat::WindowId Window() const { return mWindow; }
    WidgetManager& Widgets() { return mWidgets; }
    MemoryImage& Frame() { return mFrame; }

    // The controls of the window shown (null when another window is shown).
    ButtonWidget* SendButton() { return mSend.get(); }
    ButtonWidget* CopyButton() { return mCopy.get(); }
    ButtonWidget* CloseButton() { return mClose.get(); }
    ButtonWidget* ContinueButton() { return mContinue.get(); }
    ButtonWidget* AbortButton() { return mAbort.get(); }
    CrashTextView* ReportView() { return mReport.get(); }
    CrashTextView* UserTextField() { return mUserText.get(); }
    Checkbox* DemoBox() { return mDemoBox.get(); }
    CrashLabel* DemoLabel() { return mDemoLabel.get(); }
    CrashLabel* Notice() { return mNotice.get(); }
    CrashLabel* ProgressLabel() { return mProgress.get(); }
    int DotCount() const { return mDots; }

    // The buttons' clicks.
    void Released(int id) override;
    // Upload attempts started.
    int Attempts() const { return mAttempts; }

private:
    void ShowWindow(const std::u16string& title, int x, int y, int width, int height);
    void ClearControls();
    void ShowCrashStage();
    void ShowDetailsStage();
    void ShowProgressStage();
    void StartUpload();
    void PollTransfer();
    void Close();
    Plat::LRESULT WindowProc(const Plat::Message& m);
    // Runs an action after the message being handled: a button's action
    // may replace the button itself.
    void Later(std::function<void()> action) { mLater.push_back(std::move(action)); }
    void RunLater();
    template <class T>
    T* Place(std::unique_ptr<T>& slot, std::unique_ptr<T> control, int x, int y, int w, int h);
    std::unique_ptr<ButtonWidget> MakeButton(int id, const std::u16string& label, Font* font);
    void ContinueUpload();

    Plat::Host& mHost;
    CrashReporter& mReporter;
    HTTPTransfer& mTransfer;
    Stage mStage = Stage::Crash;
    Plat::WindowId mWindow = 0;
    WidgetManager mWidgets;
    MemoryImage mFrame;
    std::unique_ptr<SysFont> mBoldFont;     // "Arial" 9 pt bold
    std::unique_ptr<SysFont> mFixedFont;    // "Courier New" 8 pt
    std::unique_ptr<SysFont> mSmallFont;    // "Tahoma" 8 pt
    std::unique_ptr<SysFont> mLargeFont;    // "Tahoma" 10 pt bold
    std::unique_ptr<CrashLabel> mMessage;
    std::unique_ptr<CrashTextView> mReport;
    std::unique_ptr<ButtonWidget> mSend;
    std::unique_ptr<ButtonWidget> mCopy;
    std::unique_ptr<ButtonWidget> mClose;
    std::unique_ptr<CrashTextView> mUserText;
    std::unique_ptr<CrashLabel> mNotice;
    std::unique_ptr<Checkbox> mDemoBox;
    std::unique_ptr<CrashLabel> mDemoLabel;
    std::unique_ptr<ButtonWidget> mContinue;
    std::unique_ptr<ButtonWidget> mAbort;
    std::unique_ptr<CrashLabel> mProgress;
    int64_t mDemoSize = -1;   // bytes of the offered attachment; -1 none
    bool mSendDemo = false;

    // The upload: the request the thread builds, handed over by the poll.
    Plat::Thread mUploadThread;
    std::atomic<bool> mRequestReady{false};
    std::string mRequest;
    bool mRequestSent = false;
    bool mAbortAsked = false;
    int mAttempts = 0;
    int mDots = 0;
    std::vector<std::function<void()>> mLater;
};

}  // namespace Vorn
