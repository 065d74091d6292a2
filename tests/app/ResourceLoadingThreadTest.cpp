// A resource group loaded by the loading thread while the main loop runs:
// the progress the main thread reads, a failing resource (its box on the main
// thread, then shutdown), a shutdown while loading, and a demo replay that
// waits for the recorded end of loading however long the loading takes.
#include "app/ResourceManager.h"
#include "display/DDImage.h"
#include "resources/ImageLib.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Vorn;

// Each image takes a while, so the main loop runs meanwhile.
class SlowManager : public ResourceManager {
public:
    SlowManager(VornAppBase* app, int delayMs) : ResourceManager(app), delay(delayMs) {}
    bool LoadImageResource(ImageRes* res) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        return ResourceManager::LoadImageResource(res);
    }
    int delay;
};

// Loads the group "G" on the loading thread from update 1 on and notes the
// update at which the main thread saw the loading end.
class GroupApp : public VornTest::DemoOptionsApp {
public:
    int completedAt = -1;

    void LoadingThreadProc() override { LoadResourceGroup("G"); }
    void LoadingThreadCompleted() override
    {
        TestApp::LoadingThreadCompleted();
        completedAt = GetUpdateCount();
    }
};

class LoadingThreadFixture : public VornTest::AppFixture<GroupApp> {
public:
    VornTest::InFolder inData{home.Path()};

    // Images "img<i>.png"; the names in missing are left out of the folder;
    // the first image's element takes firstAttributes.
    void WriteGroup(int count, const std::vector<int>& missing = {}, const std::string& firstAttributes = "")
    {
        std::string elements;
        for (int i = 0; i < count; ++i) {
            const std::string name = "img" + std::to_string(i) + ".png";
            elements += "<Image path=\"" + name + "\" " + (i == 0 ? firstAttributes : "") + "/>\n";
            if (std::find(missing.begin(), missing.end(), i) != missing.end())
                continue;
            ImageLib::Image file;
            ASSERT_TRUE(file.Create(2, 2));
            ASSERT_TRUE(ImageLib::SavePng(home.Sub(name), file));
        }
        VornTest::WriteFile(home.Sub("group.xml"),
                            "<ResourceManifest><Resources id=\"G\">\n" + elements + "</Resources></ResourceManifest>");
    }
    // Init, a slow manager of its own that reads the manifest, and the group
    // load started at update 1; then whatever the test adds each update.
    void Prepare(int delayMs, std::function<void()> everyUpdate)
    {
        app->mStartLoadingAtStart = false;
        app->Init();
        delete app->mResourceManager;
        app->mResourceManager = new SlowManager(app.get(), delayMs);
        ASSERT_TRUE(app->mResourceManager->ReadManifestFile("group.xml")) << app->mResourceManager->ErrorText();
        app->onUpdate = [this, everyUpdate] {
            if (app->GetUpdateCount() == 1)
                app->StartResourceGroupLoading("G");
            everyUpdate();
        };
    }
    int LoadedImages()
    {
        int loaded = 0;
        for (const auto& entry : app->mResourceManager->Images())
            loaded += static_cast<ResourceManager::ImageRes&>(*entry.second).mImage.GetImage() != nullptr;
        return loaded;
    }
};

TEST(ResourceLoadingThreadTest, ProgressNeverFallsNeverPassesOneAndIsOneWhenDone)
{
    LoadingThreadFixture f;
    f.WriteGroup(16);
    std::vector<double> seen;
    f.Prepare(3, [&] {
        seen.push_back(f.app->GetLoadingProgress());
        if (f.app->completedAt > 0 && f.app->GetUpdateCount() == f.app->completedAt + 3)
            f.app->Shutdown();
    });
    ASSERT_TRUE(VornTest::RunToEnd(*f.app));

    EXPECT_EQ(f.app->loadingCompleted, 1);
    EXPECT_EQ(f.LoadedImages(), 16);
    EXPECT_EQ(f.app->mTasksTotal, 16);
    EXPECT_EQ(f.app->mTasksDone, 16);
    ASSERT_FALSE(seen.empty());
    bool between = false;
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_LE(seen[i], 1.0) << i;
        if (i > 0) {
            EXPECT_GE(seen[i], seen[i - 1]) << i;
        }
        between = between || (seen[i] > 0 && seen[i] < 1);
    }
    EXPECT_TRUE(between) << "the main loop never saw the group part-loaded";
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_TRUE(f.host->MessageBoxLog().empty());
}

// An image already on screen that the loading thread's group defines again
// keeps its set-up while the group loads and takes the new one when the main
// thread sees the loading end.
TEST(ResourceLoadingThreadTest, AnImageOnScreenIsSetUpAgainOnlyWhenTheLoadingEnds)
{
    LoadingThreadFixture f;
    f.WriteGroup(8, {}, "nopal rows=\"2\" cols=\"1\"");
    VornTest::WriteFile(f.home.Sub("shown.xml"),
                        "<ResourceManifest><Resources id=\"S\"><Image path=\"img0.png\" id=\"SHOWN\" nopal />"
                        "</Resources></ResourceManifest>");
    DDImage* image = nullptr;
    int rowsWhileLoading = 0;
    f.Prepare(3, [&] {
        if (f.app->completedAt < 0)
            rowsWhileLoading = std::max(rowsWhileLoading, image->mNumRows);
        else if (f.app->GetUpdateCount() == f.app->completedAt + 3)
            f.app->Shutdown();
    });
    // Loaded by the main thread before the group starts.
    ResourceManager shown(f.app.get());
    ASSERT_TRUE(shown.ReadManifestFile("shown.xml")) << shown.ErrorText();
    ASSERT_TRUE(shown.LoadGroup("S")) << shown.ErrorText();
    image = shown.FindImage("SHOWN").GetImage();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(VornTest::RunToEnd(*f.app));
    EXPECT_EQ(f.LoadedImages(), 8);
    bool shared = false;
    for (const auto& entry : f.app->mResourceManager->Images()) {
        const auto& res = static_cast<ResourceManager::ImageRes&>(*entry.second);
        shared = shared || (res.mPath == "img0.png" && res.mImage.GetImage() == image);
    }
    EXPECT_TRUE(shared);
    EXPECT_EQ(rowsWhileLoading, 1);
    EXPECT_EQ(image->mNumRows, 2);
}

TEST(ResourceLoadingThreadTest, AFailingResourceShowsItsBoxOnTheMainThreadAndEndsTheProgram)
{
    LoadingThreadFixture f;
    f.WriteGroup(6, {3});
    std::atomic<unsigned long> boxThread{0};
    f.host->SetMessageBoxPolicy([&](const Plat::MessageBoxRequest&) {
        boxThread = Plat::CurrentThreadId();
        return Plat::IDOK;
    });
    f.Prepare(0, [] {});
    ASSERT_TRUE(VornTest::RunToEnd(*f.app));  // ended by the failure, not the watchdog

    EXPECT_TRUE(f.app->IsShutDown());
    ASSERT_EQ(f.host->MessageBoxLog().size(), 1u);
    const Plat::MessageBoxRequest& box = f.host->MessageBoxLog()[0].request;
    EXPECT_EQ(box.text, u"Failed to load image: img3.png");
    EXPECT_EQ(box.caption, u"FATAL ERROR");
    EXPECT_EQ(boxThread.load(), f.app->mMainThreadId);
    // The group stopped at the failure.
    EXPECT_EQ(f.LoadedImages(), 3);
    EXPECT_EQ(f.app->mTasksDone, 3);
}

TEST(ResourceLoadingThreadTest, AShutdownWhileLoadingStopsTheThreadAfterTheResourceInHand)
{
    LoadingThreadFixture f;
    f.WriteGroup(40);
    f.Prepare(5, [&] {
        if (f.app->mTasksDone >= 2)
            f.app->Shutdown();
    });
    ASSERT_TRUE(VornTest::RunToEnd(*f.app));
    EXPECT_TRUE(f.app->mLoadingFinished);  // Start waited for the thread
    EXPECT_LT(f.LoadedImages(), 40);
    EXPECT_EQ(f.LoadedImages(), f.app->mTasksDone);
    EXPECT_FALSE(f.app->mResourceManager->HasFailed());
    EXPECT_TRUE(f.host->MessageBoxLog().empty());
}

// The loading thread's pace differs from run to run; a replay holds its
// updates until both the thread and the recorded end of loading are there.
TEST(ResourceLoadingThreadTest, AReplayWaitsForTheRecordedEndOfLoading)
{
    VornTest::TempHome files;
    const std::string demoPath = files.Sub("loading.dmo");
    auto run = [&](bool record, int delayMs, int& completedAt, int& updates) {
        LoadingThreadFixture f;
        f.WriteGroup(12);
        f.app->record = record;
        f.app->play = !record;
        f.app->demoFile = demoPath;
        f.Prepare(delayMs, [&f] {
            if (f.app->completedAt > 0 && f.app->GetUpdateCount() == f.app->completedAt + 5)
                f.app->Shutdown();
        });
        ASSERT_TRUE(VornTest::RunToEnd(*f.app));
        EXPECT_EQ(f.LoadedImages(), 12);
        completedAt = f.app->completedAt;
        updates = f.app->GetUpdateCount();
    };

    int recordedAt = 0;
    int recordedUpdates = 0;
    run(true, 4, recordedAt, recordedUpdates);
    ASSERT_GT(recordedAt, 1);
    for (int delayMs : {0, 12}) {
        int playedAt = 0;
        int playedUpdates = 0;
        run(false, delayMs, playedAt, playedUpdates);
        EXPECT_EQ(playedAt, recordedAt) << delayMs << " ms per image";
        EXPECT_EQ(playedUpdates, recordedUpdates) << delayMs << " ms per image";
    }
}

}  // namespace
