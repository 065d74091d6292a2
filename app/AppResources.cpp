// Resource errors and loading a resource group of the current resource
// manager on the loading thread.
#include "app/VornAppBase.h"

#include "app/ResourceManager.h"
#include "platform/Thread.h"

namespace Vorn {

void VornAppBase::ShowResourceError(bool exit)
{
    // The current manager (the game replaces the first one per group).
    std::string text = mResourceManager ? mResourceManager->ErrorText() : std::string();
    // Without the archive its files cannot load: the cause comes first.
    if (mMainPakMissing)
        text = std::string("The data archive main.pak is missing.") + (text.empty() ? "" : "\n") + text;
    if (mMainThreadId != 0 && Plat::CurrentThreadId() != mMainThreadId) {
        {
            std::lock_guard<std::mutex> hold(mHandedBoxesLock);
            mHandedBoxes.emplace_back(std::move(text), exit);
        }
        mHandedBoxesPending = true;
        return;
    }
    ShowErrorBoxNarrow(text);
    if (exit)
        RestoreAndExit(kErrorExitStatus);
}

void VornAppBase::ShowHandedOverBoxes()
{
    if (!mHandedBoxesPending.exchange(false))
        return;
    std::vector<std::pair<std::string, bool>> boxes;
    {
        std::lock_guard<std::mutex> hold(mHandedBoxesLock);
        boxes.swap(mHandedBoxes);
    }
    for (const auto& [text, exit] : boxes) {
        ShowErrorBoxNarrow(text);
        if (exit)
            RestoreAndExit(kErrorExitStatus);
    }
}

void VornAppBase::StartResourceGroupLoading(const std::string& group)
{
    mTasksTotal = mResourceManager ? mResourceManager->CountGroupResources(group) : 0;
    mTasksDone = 0;
    mLoadingStarted = false;
    mLoadingFinished = false;
    mLoadingHandled = false;
    // A played demo waits for this group's own recorded end of loading, not
    // for the one an earlier group left seen.
    mLoadingDoneSeen = false;
    StartLoadingThread();
}

void VornAppBase::LoadResourceGroup(const std::string& group)
{
    ResourceManager* manager = mResourceManager;
    if (manager == nullptr)
        return;
    manager->StartGroupLoad(group);
    while (manager->LoadNextResource()) {
        ++mTasksDone;
        if (mShutDown)
            return;
    }
    if (manager->HasFailed()) {
        // The run ends on this error: the program exits with its status.
        mExitStatus = kErrorExitStatus;
        ShowResourceError(false);
        mShutdownRequested = true;
    }
}

}  // namespace Vorn
