// Where the game is: the screen state, the resource group behind it, the
// level start, the music, and the profile dialogs the menus open.
//
// The "Menu" group (menus and maps) and the "Game" group (levels) each have
// a resource manager. A change of group shows the load screen and loads the
// group on the loading thread; the "Menu" manager is set aside while "Game"
// is loaded and comes back without loading.
#include <climits>

#include "app/ResourceManager.h"
#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/LevelPath.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/services/XmlNode.h"
#include "game/boards/CBaseBoard.h"
#include "game/screens/CLoadScreen.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/GameDialogId.h"
#include "widgets/Dialog.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

const char* ManifestOf(const std::string& group)
{
    if (group == "Menu")
        return GameApp::kMenuManifest;
    if (group == "Game")
        return GameApp::kGameManifest;
    return "";
}

}  // namespace

// ------------------------------------------------------------ places

void GameApp::GoToMainMenu()
{
    mScreenState = ScreenStateMainMenuRequested;
    ChangeResourceGroup("Menu");
}

void GameApp::GoToSelectLevel()
{
    mScreenState = ScreenStateSelectLevel;
    ChangeResourceGroup("Menu");
}

void GameApp::GoToCompetition()
{
    mScreenState = ScreenStateCompetition;
    ChangeResourceGroup("Menu");
}

void GameApp::StartLevel(const std::string& levelPath, bool mapStart, const std::string& progressFlag)
{
    ForgetScreen(mSelectLevelScreen);
    ForgetScreen(mCompetitionScreen);
    mScreenState = ScreenStateLevel;
    mLevelName = NormaliseLevelPath(levelPath);
    mMapStart = mapStart;
    mReturnLevelName.clear();
    mLevelProgressFlag = progressFlag;
    ChangeResourceGroup("Game");
}

void GameApp::StartLevelWithReturn(const std::string& levelPath, bool mapStart, const std::string& returnLevel)
{
    mScreenState = ScreenStateLevel;
    mLevelProgressFlag.clear();
    mLevelName = NormaliseLevelPath(levelPath);
    mMapStart = mapStart;
    mReturnLevelName = NormaliseLevelPath(returnLevel);
    ChangeResourceGroup("Game");
}

// ------------------------------------------------------------ resource groups

void GameApp::RetireResourceManager(ResourceManager* manager)
{
    DeferDelete(manager);
}

void GameApp::ChangeResourceGroup(const std::string& group)
{
    // A group still loading keeps its manager until the thread is done with it.
    WaitForLoadingThread();

    if (mResourceGroup == "Menu" && mResourceManager != nullptr) {
        mKeptMenuManager = mResourceManager;
        mResourceManager = nullptr;
    }
    if (group == "Menu" && mKeptMenuManager != nullptr) {
        if (mResourceManager != nullptr && mResourceManager != mKeptMenuManager)
            RetireResourceManager(mResourceManager);
        mResourceManager = mKeptMenuManager;
        mResourceGroup = "Menu";
    }
    if (group == mResourceGroup) {
        ShowPlace(true);
        return;
    }

    auto* loadScreen = new CLoadScreen(*this);
    loadScreen->SetBounds(0, 0, mWidth, mHeight);
    mWidgetManager->AttachChild(loadScreen);
    mWidgetManager->FocusWidget(loadScreen);
    mLoadScreen = loadScreen;

    // The first group loads into the manager the base made; every later one
    // into a new manager.
    if (!mResourceGroup.empty()) {
        if (mKeptMenuManager == mResourceManager)
            mResourceManager = nullptr;
        if (mResourceManager != nullptr)
            RetireResourceManager(mResourceManager);
        mResourceManager = new ResourceManager(this);
    }
    mResourceGroup = group;
    if (!mResourceManager->ReadManifestFile(ManifestOf(group)))
        ShowResourceError(true);
    mDecodeLevelName = mLevelName;
    StartResourceGroupLoading(group);
}

void GameApp::ShowPlace(bool levelMusic)
{
    switch (mScreenState) {
    case ScreenStateMainMenuRequested:
        PlayMusic(0);
        ShowMainMenu();
        break;
    case ScreenStateSelectLevel:
        PlayMusic(0);
        ShowSelectLevel();
        break;
    case ScreenStateCompetition:
        PlayMusic(0);
        ShowCompetition();
        break;
    case ScreenStateLevel:
        if (levelMusic)
            PlayMusic(1);
        StartGame(mLevelName, mMapStart);
        break;
    default:
        break;
    }
}

void GameApp::LoadingThreadProc()
{
    LoadResourceGroup(mResourceGroup);
    if (mResourceGroup == "Game" && !mShutdownRequested)
        DecodeBoardImages();
}

void GameApp::DecodeBoardImages()
{
    // The cache itself belongs to the main thread, which may use it while
    // this runs: a picture it already holds is decoded again and dropped.
    std::vector<std::string> paths = {"images/menu/blink", "images/cursors/ai_turn.png"};
    if (const std::unique_ptr<XmlNode> root = LoadXmlTree(mDecodeLevelName)) {
        if (const XmlAttribute* found = root->FindAttribute("find_image"))
            paths.push_back(found->value);
        if (const XmlNode* objects = root->FindChild("BackgroundObjects")) {
            for (int i = 0; i < static_cast<int>(objects->GetChildCount()); ++i) {
                const XmlNode* object = objects->GetChild(i);
                const XmlAttribute* name = object->FindAttribute("name");
                if (object->GetName() == "BackgroundObject" && name != nullptr)
                    paths.push_back(name->value);
            }
        }
    }
    mDecodedImages.clear();
    for (const std::string& path : paths) {
        if (mShutDown)
            return;
        // As GetCachedImage would have made it from the same file. Its
        // surface is left to the slices behind the load screen: made here it
        // would hold the display's lock against the main thread's frames.
        std::unique_ptr<DDImage> image(LoadImageFile(path, false));
        if (!image)
            continue;
        MarkAsCachedImage(image.get());
        mDecodedImages.emplace_back(path, std::move(image));
    }
}

void GameApp::CacheDecodedImages()
{
    for (auto& [path, image] : mDecodedImages)
        AddCachedImage(path, std::move(image));
    mDecodedImages.clear();
}

void GameApp::LoadingThreadCompleted()
{
    DebugOutput(FormatString("Resource group %s: %d of %d loaded\r\n", mResourceGroup.c_str(), mTasksDone.load(),
                             mTasksTotal.load()));
    if (mShutdownRequested)
        return;
    if (mResourceGroup == "Game") {
        CacheDecodedImages();
        CreateBoard();
    }
    if (mLoadScreen != nullptr)
        mLoadScreen->MarkLoaded();
}

void GameApp::ShowScreenForState()
{
    // After a load the boards choose their music themselves.
    ShowPlace(false);
    if (mLoadScreen != nullptr) {
        mLoadScreen->Dismiss();
        mLoadScreen = nullptr;
    }
}

// ------------------------------------------------------------ screens

void GameApp::ForgetScreen(Widget*& screen)
{
    // A screen leaves by its own code before the next place is shown; one
    // that is still up (left by a way that skipped that) goes now, so that it
    // is neither drawn under the new place nor left undeleted.
    if (screen != nullptr && screen->parent == mWidgetManager) {
        if (screen == mBoard)
            mBoard->CloseBoard();
        else {
            mWidgetManager->DetachChild(screen);
            DeferDelete(screen);
        }
    }
    screen = nullptr;
}

void GameApp::ForgetBoard()
{
    Widget* board = mBoard;
    ForgetScreen(board);
    mBoard = nullptr;
}

void GameApp::ForgetMainMenu()
{
    Widget* menu = mMainMenuScreen;
    ForgetScreen(menu);
    mMainMenuScreen = nullptr;
}

void GameApp::ShowMainMenu()
{
    mScreenState = ScreenStateMainMenu;
    ForgetBoard();
    ForgetScreen(mSelectLevelScreen);
    ForgetScreen(mCompetitionScreen);
    auto* menu = new CMainMenuScreen(*this);
    menu->SetBounds(0, 0, mWidth, mHeight);
    mWidgetManager->AttachChild(menu);
    mWidgetManager->FocusWidget(menu);
    mMainMenuScreen = menu;
}

void GameApp::ShowSelectLevel()
{
    ForgetMainMenu();
    ForgetBoard();
    Widget* screen = MakeSelectLevelScreen();
    screen->SetBounds(0, 0, mWidth, mHeight);
    mWidgetManager->AttachChild(screen);
    mWidgetManager->FocusWidget(screen);
    mSelectLevelScreen = screen;
}

void GameApp::ShowCompetition()
{
    ForgetMainMenu();
    ForgetBoard();
    Widget* screen = MakeCompetitionScreen();
    screen->SetBounds(0, 0, mWidth, mHeight);
    mWidgetManager->AttachChild(screen);
    mWidgetManager->FocusWidget(screen);
    mCompetitionScreen = screen;
}

// ------------------------------------------------------------ levels

void GameApp::StartGame(const std::string& levelPath, bool mapStart)
{
    if (mBoard == nullptr || mBoard->GetLevelPath() != levelPath)
        CreateBoard();
    ForgetMainMenu();
    ForgetScreen(mSelectLevelScreen);
    mBoard->SetBounds(0, 0, mWidth, mHeight);
    if (!mapStart && levelPath.find("competition") == std::string::npos) {
        mBoard->MarkHasReturnLevel();
        mBoard->SetReturnLevel(mReturnLevelName);
    }
    mWidgetManager->AttachChild(mBoard);
    mWidgetManager->FocusWidget(mBoard);
}

void GameApp::CreateBoard()
{
    ForgetBoard();
    mBoard = MakeBoard(GetLevelKind(mLevelName), mLevelName);
    mPrewarmNext = 0;
    const bool refused = mBoard != nullptr && !mBoard->GetRefusal().empty();
    if (refused)
        mRefusedLevels.insert(mLevelName);
    if (!mLevelProgressFlag.empty() && mBoard != nullptr && mUserManager) {
        if (!refused)
            mUserManager->SetFlag(mLevelProgressFlag, 1);
        mLevelProgressFlag.clear();
    }
    if (!mCarryOverText.empty()) {
        mBoard->SetCarryOverMessage(mCarryOverTime, mCarryOverScore, mCarryOverText);
        mCarryOverText.clear();
    }
}

void GameApp::BoardClosed(CBaseBoard* board)
{
    if (mBoard == board)
        mBoard = nullptr;
}

LevelKind GameApp::GetLevelKind(const std::string& levelPath)
{
    const std::unique_ptr<XmlNode> root = LoadXmlTree(levelPath);
    if (!root)
        return LevelKindMatch;
    if (root->FindChild("PuzzleConfig") != nullptr)
        return LevelKindPuzzle;
    if (root->FindChild("PairsConfig") != nullptr)
        return LevelKindPairs;
    return LevelKindMatch;
}

std::string GameApp::GetPreviousLevelPath()
{
    const int number = LevelNumberOf(mLevelName);
    if (number == INT_MIN)
        return std::string();
    const std::string path = FormatString("data/configs/level_%i.xml", number - 1);
    return FileExistsSynced(path) ? path : std::string();
}

void GameApp::SetCarryOverMessage(float time, float score, const std::u16string& medal)
{
    mCarryOverTime = time;
    mCarryOverScore = score;
    mCarryOverText = medal;
}

// ------------------------------------------------------------ music

std::string GameApp::GetMusicFile(TrackId track)
{
    switch (track) {
    case 1:
        return "music/level_music.ogg";
    case 2:
        return "music/contests.ogg";
    default:
        return "music/menu_music.ogg";
    }
}

void GameApp::PlayMusic(TrackId track)
{
    if (track == mMusicTrack)
        return;
    if (mMusicInterface != nullptr) {
        if (!mMusicInterface->IsTrackLoaded(track) && !mMusicInterface->LoadTrack(track, GetMusicFile(track))) {
            const std::string& why = mMusicInterface->LoadProblem();
            DebugOutput("Music track " + GetMusicFile(track) + " could not be loaded" +
                        (why.empty() ? std::string() : ": the file " + why) + "\r\n");
        }
        mMusicInterface->FadeTrackIn(track, 0, 0.004, false);
        DebugOutput(FormatString("Music: track %d, %s\r\n", track, GetMusicFile(track).c_str()));
        if (mMusicTrack != -1)
            mMusicInterface->FadeTrackOut(mMusicTrack, true, 0.008);
    }
    mMusicTrack = track;
}

// ------------------------------------------------------------ profile dialogs

void GameApp::ShowCreateUserDialog()
{
    Image* background = GetResourceImage("IMAGE_CREATE_USER", true);
    if (background == nullptr)
        return;
    // Profiles that could not be read are news the player hears first.
    const std::string notice = mUserManager ? mUserManager->TakeSetAsideNotice() : std::string();
    if (!notice.empty())
        MessageBoxNarrow(notice, "Profiles", Plat::MB_OK | Plat::MB_ICONWARNING);
    if (Dialog* dialog = MakeCreateUserDialog(background))
        PresentDialog(dialog, DialogIdCreateUser, background, mHeight / 2);
}

void GameApp::ShowDeleteUserDialog(const std::u16string& name)
{
    Image* background = GetResourceImage("IMAGE_EXIT_DIALOG", true);
    if (background == nullptr)
        return;
    if (Dialog* dialog = MakeDeleteUserDialog(name, background))
        PresentDialog(dialog, DialogIdDeleteUser, background, mHeight / 2);
}

}  // namespace Vorn
