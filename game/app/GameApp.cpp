// The game application: construction, initialisation, the update step, the
// window close, destruction, the caches and the cell grid's services.
#include "game/app/GameApp.h"
#include "game/services/ParticleMath.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/ResourceManager.h"
#include "util/StringUtils.h"
#include "game/services/GameTexts.h"
#include "game/services/ParticleDef.h"
#include "game/services/SoundPlayer.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/services/XmlNode.h"
#include "game/rules/LevelNumbers.h"
#include "game/boards/CBaseBoard.h"
#include "game/screens/CLoadScreen.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/ScreenFader.h"
#include "graphics/Graphics.h"
#include "graphics/ImageFont.h"
#include "platform/Files.h"
#include "platform/SimdLevel.h"
#include "raster/TriangleRasterTable.h"
#include "sound/SoundInstance.h"
#include "sound/DSoundManager.h"
#include "widgets/Dialog.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

// The 32-bit texture flag (the manifest's "a8r8g8b8").
constexpr int kTextureFlagA8R8G8B8 = 8;

// The window sizes the desktop fit chooses from, largest first.
struct WindowSize {
    int width;
    int height;
};
constexpr WindowSize kWindowSizes[] = {{1024, 768}, {800, 600}, {640, 480}, {320, 240}};

bool IsWindowSize(int width, int height)
{
    for (const WindowSize& size : kWindowSizes) {
        if (size.width == width && size.height == height)
            return true;
    }
    return false;
}

// The looping selection sound of the grid, on a voice of the sound manager.
class GameVoice : public GridVoice {
public:
    explicit GameVoice(SoundInstance* voice) : mVoice(voice) {}
    ~GameVoice() override { mVoice->Discard(); }
    void Play(bool looping) override { mVoice->StartVoice(looping, false); }
    void Stop() override { mVoice->HaltVoice(); }
    bool IsPlaying() override { return mVoice->IsSounding(); }

private:
    SoundInstance* mVoice;
};

// A draw out of sight would be clipped away before it reached the image:
// the image makes what its first draw into g's destination needs instead.
void Prewarm(Image* image, Graphics& g)
{
    if (auto* dd = dynamic_cast<DDImage*>(image))
        dd->PrepareToDrawInto(g.destination);
}

}  // namespace

// ------------------------------------------------------------ construction

GameApp::GameApp() : mGameTexts(std::make_unique<GameTexts>())
{
    mCompanyName = kCompanyName;
    mProductName = kProductName;
    mProductVersion = "1.0";
    mTitle.clear();
    mRegKey = kRegistryKey;
    mWidth = static_cast<int>(GetUIScale() * 1024);
    mHeight = static_cast<int>(GetUIScale() * 768);
    mColourDepth = 32;
    mMusicVolume = 0.0;
    mSfxVolume = 0.0;
    mWantWindowed = false;
    mTest3D = true;
    mAutoEnable3D = true;
    // The game starts the loading thread itself, with each change of group.
    mStartLoadingAtStart = false;
    // The triangle fills stay empty until their table is made.
    InitTriangleRasterTable();
    SetTriangleSpanWidth(TriangleSpanWidthFor(Plat::GetSimdLevel()));
    // A texts file cut short still loads; what it lost is named as it is asked for.
    mGameTexts->SetMissingTextSink([this](const std::string& text) { DebugOutput(text + "\n"); });
    // A new run of the game: the first main menu shows the splashes.
    CMainMenuScreen::ResetRunState();
}

GameApp::~GameApp()
{
    // Nothing here may go while the loading thread could still be using it.
    WaitForLoadingThread();

    // A link file beside the program is opened at the end; nothing else is
    // ever started from here (no program named by the data is run).
    if (GetHost() && FileExistsSynced("play.url"))
        OpenURL("play.url");

    if (mKeptMenuManager != mResourceManager)
        delete mKeptMenuManager;
    mKeptMenuManager = nullptr;

    // The board goes before the current resource manager (the base deletes
    // that one), whose images it drew.
    DeleteHeldWidget(mBoard);
    mBoard = nullptr;
    DeleteHeldWidget(mMainMenuScreen);
    mMainMenuScreen = nullptr;
    DeleteHeldWidget(mLoadScreen);
    mLoadScreen = nullptr;
    DeleteHeldWidget(mCompetitionScreen);
    mCompetitionScreen = nullptr;
    DeleteHeldWidget(mSelectLevelScreen);
    mSelectLevelScreen = nullptr;
    // Dialogs kept by id (game dialogs among them) go while the game's
    // objects they point at still exist.
    DeleteDialogs();
    ProcessDeferredDeletes();

    if (mCursorImages[static_cast<int>(CursorKind::Arrow)] != nullptr)
        VornAppBase::SetCursorImage(CursorKind::Arrow, nullptr);
    mImageCache.clear();
    mDecodedImages.clear();
    mKeptImages.clear();
    mOxygenImage.reset();
    mGameTexts.reset();
    ScreenFader::Release();
    mUserManager.reset();
    if (SoundPlayer::Instance()->GetApp() == &mServices)
        SoundPlayer::Destroy();
}

void GameApp::DeleteHeldWidget(Widget* widget)
{
    if (widget == nullptr)
        return;
    if (widget->parent)
        widget->parent->DetachChild(widget);
    delete widget;
}

// ------------------------------------------------------------ initialisation

void GameApp::FitWindowToDesktop()
{
    if (Plat::Host* host = GetHost()) {
        const Plat::DisplayMode desktop = host->GetDesktopMode();
        // Three tests, each once, in this order; the last size stays whether
        // it fits or not.
        for (size_t i = 1; i < std::size(kWindowSizes); ++i) {
            if (desktop.width < mWidth || desktop.height < mHeight) {
                mWidth = kWindowSizes[i].width;
                mHeight = kWindowSizes[i].height;
            }
        }
    }
    SetUIScale(mWidth * (1.0f / 1024));
}

void GameApp::PreWindowHook()
{
    // Playback sits on whatever desktop it finds: it takes the recorded size.
    if (mRecordingDemo || mPlayingDemo) {
        Buffer size;
        size.WriteLong(static_cast<uint32_t>(mWidth));
        size.WriteLong(static_cast<uint32_t>(mHeight));
        SyncDemoBuffer(size);
        const int width = size.ReadLong();
        const int height = size.ReadLong();
        if (IsWindowSize(width, height)) {
            mWidth = width;
            mHeight = height;
        }
        SetUIScale(mWidth * (1.0f / 1024));
    }
}

void GameApp::Init()
{
    FitWindowToDesktop();
    mUserManager = std::make_unique<UserManager>(mServices);
    VornAppBase::Init();
    if (!mInitialised)
        return;
    // The generator is seeded (or read from the demo) by now. What else the
    // program keeps from run to run starts again with it.
    ResetParticleRandom();
    CBaseBoard::ResetOxygenBubbleTimer();

    // Without its texts the game shows blank buttons: damaged data ends the run.
    if (const std::string problem = mGameTexts->Load(); !problem.empty())
        DataFileDamaged(problem);
    mTitle = GetText(-1);
    if (GetHost() && mMainWindow)
        GetHost()->SetWindowTitle(mMainWindow, mTitle);
    mUserManager->LoadUsers();
    LoadParticles();
    SoundPlayer::Instance()->SetApp(&mServices);
    mOxygenImage.reset(LoadImageFile("images/hud/oxygen", true));
    SetCustomCursors(true);
    VornAppBase::SetCursorImage(CursorKind::Arrow, GetCachedImage("images/cursors/pointer.png"));
    // The volumes as they stand now (the profile's, or the settings').
    SetMusicVolume(GetMusicVolume());
    SetSfxVolume(GetSfxVolume());
    LoadWinImages();
    for (const char* cool : {"images/particles/cool_1", "images/particles/cool_2", "images/particles/cool_3"})
        GetCachedImage(cool);
    GoToMainMenu();
}

void GameApp::DataFileDamaged(const std::string& text)
{
    ShowErrorBoxNarrow(text);
    RestoreAndExit(kErrorExitStatus);
}

void GameApp::DataFileProblem(const std::string& text)
{
    DebugOutput(text + "\n");
}

void GameApp::LoadWinImages()
{
    // Without it a win shows no caption and combos keep their thresholds.
    const char* const path = "data/win_images.xml";
    std::string problem;
    std::unique_ptr<XmlNode> root = LoadXmlTree(path, problem);
    if (!root) {
        DebugOutput(std::string("The win caption's file ") + path + " " + problem + "; wins show no caption.\n");
        return;
    }
    ComboThresholds combo = mCombo;
    std::vector<WinLetterImage> letters;
    float* thresholds[] = {&combo.cool1, &combo.cool2, &combo.cool3};
    const char* names[] = {"cool_1", "cool_2", "cool_3"};
    double number = 0;
    for (int i = 0; i < 3; ++i) {
        if (const XmlAttribute* attribute = root->FindAttribute(names[i]);
            attribute && LevelNumberIn(names[i], attribute->value, 0, 1000, number, problem))
            *thresholds[i] = static_cast<float>(number);
    }
    for (unsigned int i = 0; problem.empty() && i < root->GetChildCount(); ++i) {
        const XmlNode* child = root->GetChild(static_cast<int>(i));
        WinLetterImage letter;
        if (const XmlAttribute* name = child->FindAttribute("name"))
            letter.name = name->value;
        if (const XmlAttribute* width = child->FindAttribute("width");
            width && LevelNumberIn("width", width->value, 0, 1024, number, problem))
            letter.width = static_cast<float>(number);
        letters.push_back(letter);
    }
    if (!problem.empty()) {
        DebugOutput(std::string("The win caption's file ") + path + " is damaged: " + problem +
                    "; wins show no caption.\n");
        return;
    }
    mCombo = combo;
    mWinLetters = std::move(letters);
    for (const WinLetterImage& letter : mWinLetters) {
        if (!letter.name.empty())
            GetCachedImage(letter.name);
    }
}

void GameApp::LoadParticles()
{
    Plat::FindFiles search;
    Plat::FoundFile found;
    for (bool more = search.First("particles/*.psi", found); more; more = search.Next(found)) {
        if (!found.isFolder)
            GetParticleDef("particles/" + found.name);
    }
    // The search never meets a file of ours that is missing (or a folder in
    // its place): asked for now, each is named in the log at the start, once,
    // not only when its effect is first started.
    static const char* const kGameEffects[] = {
        "bubble", "trail", "complete_collect", "scat", "pair_collect", "win_competition",
        "four", "five", "six", "cool_1", "cool_2", "cool_3",
    };
    for (const char* name : kGameEffects)
        GetParticleDef(std::string("particles/") + name + ".psi");
}

// ------------------------------------------------------------ update and close

void GameApp::UpdateFrames()
{
    VornAppBase::UpdateFrames();
    PrewarmBehindLoadScreen();
    SoundPlayer::Instance()->Update();
    ScreenFader::Instance()->Update();
    if (mCloseRequested) {
        mCloseRequested = false;
        OpenCloseDialog();
    }
}

void GameApp::OpenCloseDialog()
{
    Image* background = GetResourceImage("IMAGE_EXIT_DIALOG", true);
    VornAppBase::SetCursorImage(CursorKind::Arrow, GetCachedImage("images/cursors/pointer.png"));
    SetCursorKind(CursorKind::Arrow);
    Dialog* dialog = background ? MakeCloseAppDialog() : nullptr;
    if (dialog == nullptr) {
        // Nothing to ask with: the close the player asked for goes ahead.
        Shutdown();
        return;
    }
    PresentDialog(dialog, DialogIdCloseApp, background);
}

void GameApp::PresentDialog(Dialog* dialog, int id, Image* background, int top)
{
    const float s = GetUIScale();
    const int w = static_cast<int>(background->GetWidth() * s);
    const int h = static_cast<int>(background->GetHeight() * s);
    const int x = static_cast<int>(mWidth / 2 - background->GetWidth() * s / 2);
    const int y = top >= 0 ? top : static_cast<int>(mHeight / 2 - background->GetHeight() * s / 2);
    dialog->SetBounds(x, y, w, h);
    AddDialogAs(id, dialog);
    mWidgetManager->FocusWidget(dialog);
}

bool GameApp::AllowClose()
{
    if (FindDialog(DialogIdCloseApp) != nullptr)
        return false;
    if (mBoard == nullptr)
        return true;
    if (mBoard->parent == mWidgetManager) {
        mCloseRequested = true;
        return false;
    }
    return true;
}

void GameApp::SwitchScreenMode(bool windowed, bool threeD, bool force)
{
    VornAppBase::SwitchScreenMode(windowed, threeD, force);
    if (Dialog* options = FindDialog(DialogIdOptions))
        OptionsScreenModeChanged(options);
}

// ------------------------------------------------------------ texts and images

std::u16string GameApp::GetText(int number) const
{
    return mGameTexts ? mGameTexts->Get(number) : std::u16string();
}

MemoryImage* GameApp::GetCachedImage(const std::string& path)
{
    const auto it = mImageCache.find(path);
    if (it != mImageCache.end())
        return it->second.get();
    DDImage* image = LoadImageFile(path, false);
    if (image == nullptr)
        return nullptr;
    MarkAsCachedImage(image);
    mImageCache.emplace(path, image);
    return image;
}

void GameApp::MarkAsCachedImage(DDImage* image)
{
    image->SetTextureFlags(image->GetTextureFlags() | kTextureFlagA8R8G8B8);
    image->SetPaletteWanted(false);
}

bool GameApp::TryCacheImage(const std::string& path)
{
    if (mImageCache.count(path) != 0)
        return true;
    DDImage* image = LoadImageFile(path, true);
    if (image == nullptr)
        return false;
    image->SetTextureFlags(image->GetTextureFlags() | kTextureFlagA8R8G8B8);
    mImageCache.emplace(path, image);
    return true;
}

MemoryImage* GameApp::AddCachedImage(const std::string& path, std::unique_ptr<MemoryImage> image)
{
    return KeepFirstImage(mImageCache, path, std::move(image));
}

void GameApp::KeepImage(MemoryImage* image)
{
    if (image != nullptr)
        mKeptImages.emplace_back(image);
}

void GameApp::PrewarmImages(Graphics& g)
{
    std::size_t next = 0;
    PrewarmSomeImages(g, next, SIZE_MAX);
}

bool GameApp::PrewarmSomeImages(Graphics& g, std::size_t& next, std::size_t pixelBudget)
{
    // The group's images (as many as the group counts), then the cached ones.
    std::vector<Image*> images;
    if (mResourceManager != nullptr) {
        const int count = mResourceManager->CountGroupImages(mResourceGroup);
        int drawn = 0;
        for (const auto& entry : mResourceManager->Images()) {
            if (drawn++ >= count)
                break;
            images.push_back(static_cast<ResourceManager::ImageRes&>(*entry.second).mImage.GetImage());
        }
    }
    for (const auto& entry : mImageCache)
        images.push_back(entry.second.get());
    // On the 3D screen every image makes its texture; elsewhere one that
    // has its surface already is done.
    const bool textures = DDImage::IsImageOn3DScreen(g.destination);
    std::size_t spent = 0;
    for (; next < images.size() && spent < pixelBudget; ++next) {
        auto* dd = dynamic_cast<DDImage*>(images[next]);
        if (dd == nullptr)
            continue;
        const bool ready = !textures && dd->SurfaceIfPresent() != nullptr;
        Prewarm(dd, g);
        if (!ready)
            spent += static_cast<std::size_t>(std::max(dd->GetWidth(), 0)) *
                     static_cast<std::size_t>(std::max(dd->GetHeight(), 0));
    }
    return next >= images.size();
}

void GameApp::PrewarmBehindLoadScreen()
{
    // About half a 1024x768 screen's pixels an update.
    constexpr std::size_t kPixelsPerUpdate = 1024 * 768 / 2;
    if (mLoadScreen == nullptr || mBoard == nullptr || mBoard->parent != nullptr || GetDisplay() == nullptr)
        return;
    MemoryImage* screen = GetDisplay()->GetScreenImage();
    if (screen == nullptr)
        return;
    // The board's own images come first, a share an update: once made, the
    // cached ones among them are prepared with the rest.
    if (!mBoard->MakeSomeBoardImages())
        return;
    Graphics g(screen);
    PrewarmSomeImages(g, mPrewarmNext, kPixelsPerUpdate);
}

void GameApp::NoteMissingResource(const std::string& id)
{
    if (!mReportedMissing.insert(mResourceGroup + "/" + id).second)
        return;
    ShowErrorBoxNarrow("The resource \"" + id + "\" is missing from the resource group \"" + mResourceGroup +
                       "\".");
}

Image* GameApp::GetResourceImage(const std::string& id, bool required)
{
    Image* image = mResourceManager ? mResourceManager->FindImage(id).GetImage() : nullptr;
    if (image == nullptr && required)
        NoteMissingResource(id);
    return image;
}

Font* GameApp::GetResourceFont(const std::string& id)
{
    return mResourceManager ? mResourceManager->FindFont(id) : nullptr;
}

Font* GameApp::GetScaledFont(const std::string& id)
{
    Font* font = GetResourceFont(id);
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(GetUIScale());
    return font;
}

// ------------------------------------------------------------ grid services

Image* GameApp::GetImage(const std::string& resourceId)
{
    return GetResourceImage(resourceId, false);
}

DDImage* GameApp::CopyImage(Image* image)
{
    return VornAppBase::CopyImage(image);
}

void GameApp::MirrorImage(MemoryImage* image)
{
    VornAppBase::MirrorImage(image);
}

std::unique_ptr<GridVoice> GameApp::NewVoice(const std::string& soundResourceId)
{
    if (mSoundManager == nullptr || mResourceManager == nullptr)
        return nullptr;
    const SoundId id = mResourceManager->FindSoundId(soundResourceId);
    SoundInstance* voice = id >= 0 ? mSoundManager->NewVoice(id) : nullptr;
    if (voice == nullptr)
        return nullptr;
    return std::make_unique<GameVoice>(voice);
}

void GameApp::SetCursorImage(Image* image)
{
    VornAppBase::SetCursorImage(CursorKind::Arrow, dynamic_cast<MemoryImage*>(image));
}

float GameApp::GetUiScale()
{
    return GetUIScale();
}

Point GameApp::GetPointerPosition()
{
    return Point(mWidgetManager->lastPointerX, mWidgetManager->lastPointerY);
}

}  // namespace Vorn
