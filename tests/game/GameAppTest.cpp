// The game application on the headless host in small data folders: desktop
// fit and UI scale, the image cache, the close request, what the end of the
// program opens and starts, level kinds, the previous level, the return
// level, and the missing-resource report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/boards/CBaseBoard.h"
#include "game/boards/CPairBoard.h"
#include "game/boards/CSimpleBoard.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "graphics/Graphics.h"
#include "platform/DrawDevice.h"
#include "platform/Presenter.h"
#include "resources/ImageLib.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/support/GameTestSupport.h"
#include "tests/game/ProgramDisplay.h"
#include "widgets/WidgetManager.h"

namespace {

using namespace Vorn;
using VornTest::GameFixture;
namespace fs = std::filesystem;

TEST(GameAppTest, TheWindowFitsTheDesktopAndSetsTheUiScale)
{
    struct Case {
        int desktopWidth, desktopHeight;
        int width, height;
        float scale;
    };
    // The window is the largest of 1024x768, 800x600, 640x480 and 320x240 that fits in both
    // desktop dimensions, and the UI scale is its width over 1024. For example, 1280x700 is too
    // short for 768 and gets 800x600 at 800/1024 = 0.78125. 300x200 fits none of them and still
    // gets the smallest, 320x240 at 0.3125.
    const Case cases[] = {
        {1920, 1080, 1024, 768, 1.0f},   {1024, 768, 1024, 768, 1.0f},  {1023, 768, 800, 600, 0.78125f},
        {1280, 700, 800, 600, 0.78125f}, {800, 600, 800, 600, 0.78125f}, {799, 600, 640, 480, 0.625f},
        {640, 480, 640, 480, 0.625f},    {640, 479, 320, 240, 0.3125f},  {300, 200, 320, 240, 0.3125f},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh fixture and Init, because GetUIScale is read as a free function
        // and must be set by that case's own Init.
        GameFixture f("", c.desktopWidth, c.desktopHeight);
        f.app->Init();
        EXPECT_EQ(f.app->mWidth, c.width) << c.desktopWidth << "x" << c.desktopHeight;
        EXPECT_EQ(f.app->mHeight, c.height) << c.desktopWidth << "x" << c.desktopHeight;
        EXPECT_EQ(GetUIScale(), c.scale) << c.desktopWidth << "x" << c.desktopHeight;
    }
}

TEST(GameAppTest, TheImageCacheLoadsAPathOnceAndKeepsWhatItHas)
{
    GameFixture f;
    const std::string path = "images/IMAGE_EXIT_DIALOG.png";
    // The first request loads the file from disk and stores it under its path.
    MemoryImage* first = f.app->GetCachedImage(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTextureFlags() & 8, 8);
    EXPECT_FALSE(first->PaletteWanted());
    // Gone from the disk: the cached image still answers.
    fs::remove(path);
    // Getting the same pointer back after the file is deleted shows that the path is not read
    // again once cached.
    EXPECT_EQ(f.app->GetCachedImage(path), first);
    EXPECT_TRUE(f.app->TryCacheImage(path));

    // A path that is taken keeps its image, and the answer is that image:
    // the one offered is dropped, so nobody holds a pointer to it.
    EXPECT_EQ(f.app->AddCachedImage(path, std::make_unique<MemoryImage>()), first);
    EXPECT_EQ(f.app->GetCachedImage(path), first);
    auto made = std::make_unique<MemoryImage>();
    MemoryImage* madeImage = made.get();
    EXPECT_EQ(f.app->AddCachedImage("made_in_memory", std::move(made)), madeImage);
    EXPECT_EQ(f.app->GetCachedImage("made_in_memory"), madeImage);
    // An empty offer gets an empty answer.
    EXPECT_EQ(f.app->AddCachedImage("nothing", nullptr), nullptr);

    // Nothing is stored for a file that cannot be loaded.
    EXPECT_EQ(f.app->GetCachedImage("images/later.png"), nullptr);
    EXPECT_FALSE(f.app->TryCacheImage("images/later.png"));
    ImageLib::Image file;
    ASSERT_TRUE(file.Create(3, 3));
    // Writing the file only now checks that the earlier miss was not remembered, since the next
    // request loads it.
    ASSERT_TRUE(ImageLib::SavePng("images/later.png", file));
    MemoryImage* later = f.app->GetCachedImage("images/later.png");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->GetWidth(), 3);
}

// A game dialog of the frame with the close request's background, made in
// place of the dialogs that come later.
class DialogApp : public VornTest::GameTestApp {
public:
    // Counts the dialogs made through the three hooks, so a test can tell that repeated refusals
    // do not make a second close dialog.
    int made = 0;
    Dialog* MakeCloseAppDialog() override { return Make(DialogIdCloseApp); }
    Dialog* MakeCreateUserDialog(Image*) override { return Make(DialogIdCreateUser); }
    Dialog* MakeDeleteUserDialog(const std::u16string&, Image*) override { return Make(DialogIdDeleteUser); }

private:
    // The create-user dialog uses its own image and the other two share the exit dialog's. Each is
    // a framed GameDialog with the id it was asked for.
    Dialog* Make(int id)
    {
        ++made;
        return new GameDialog(*this, GetResourceImage(id == DialogIdCreateUser ? "IMAGE_CREATE_USER" : "IMAGE_EXIT_DIALOG", true),
                              id, GameDialog::FrameOptions());
    }
};

class GameAppDialogTest : public ::testing::Test {
protected:
    GameFixture f;
    DialogApp* app = nullptr;

    // Swaps in a DialogApp before Init, giving it the fixture's host and a settings file in the
    // fixture's home. The typed pointer lets tests read made while f.app keeps ownership.
    GameAppDialogTest()
    {
        f.app = std::make_unique<DialogApp>();
        f.app->SetHost(f.host.get());
        f.app->SetSettingsPath(f.home.Sub("settings.ini"));
        app = static_cast<DialogApp*>(f.app.get());
    }
};

TEST_F(GameAppDialogTest, CloseDuringPlayOpensTheCloseDialogAndRefusesWhileItIsUp)
{
    // An 800x600 desktop gives an 800x600 window at scale 0.78125, as in the window-fit table.
    f.host->SetDesktop(Plat::DisplayMode{800, 600, 32, 60}, Plat::Rect{0, 0, 800, 600});
    f.WriteProfile(u"Ann");  // no create-profile dialog in the count
    app->Init();
    std::vector<bool> answers;
    CBaseBoard* board = nullptr;
    f.Then([&] {
        ASSERT_NE(app->mMainMenuScreen, nullptr);
        // On the main menu the close is allowed at once and no dialog is made.
        answers.push_back(app->AllowClose());  // in the menus: at once
        app->StartLevel("data/configs/level_1.xml", true);
    });
    f.Then(
        [&] {
            board = app->GetBoard();
            // During play the first request is refused and only queues the dialog.
            answers.push_back(app->AllowClose());
            EXPECT_EQ(app->FindDialog(DialogIdCloseApp), nullptr);  // the next update opens it
        },
        [&] { return app->GetBoard() && app->GetBoard()->parent == app->mWidgetManager; });
    f.ThenAfter(1, [&] {
        Dialog* dialog = app->FindDialog(DialogIdCloseApp);
        ASSERT_NE(dialog, nullptr);
        // 30x20 at 0.78125, centred in 800x600.
        EXPECT_EQ(dialog->width, 23);
        EXPECT_EQ(dialog->height, 15);
        EXPECT_EQ(dialog->x, 388);
        EXPECT_EQ(dialog->y, 292);
        EXPECT_EQ(app->mWidgetManager->focusWidget, dialog);
        // A second request while the dialog is up is refused again, and made stays 1.
        answers.push_back(app->AllowClose());
        // Detached from the manager, the board no longer holds the close.
        app->RemoveDialogById(DialogIdCloseApp);
        app->mWidgetManager->DetachChild(board);
        answers.push_back(app->AllowClose());
        // The board is attached again before Shutdown, so shutdown sees it where the application
        // left it.
        app->mWidgetManager->AttachChild(board);
        app->Shutdown();
    });
    ASSERT_TRUE(f.Run());
    // The expected answers are, in order: menus, first request in play, dialog up, board detached.
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(app->made, 1);
}

TEST_F(GameAppDialogTest, TheProfileDialogsHangFromHalfTheWindowHeight)
{
    app->Init();
    f.Then([&] {
        app->ShowCreateUserDialog();
        Dialog* create = app->FindDialog(DialogIdCreateUser);
        ASSERT_NE(create, nullptr);
        // Both profile dialogs put their top edge at 384, half of the 768-high window. The create
        // dialog's x, 512 - 10, centres a 20-wide dialog in 1024.
        EXPECT_EQ(create->y, 384);
        EXPECT_EQ(create->x, 512 - 10);
        app->ShowDeleteUserDialog(u"Ann");
        Dialog* remove = app->FindDialog(DialogIdDeleteUser);
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(remove->y, 384);
        // At scale 1.0 the delete dialog keeps its image's width of 20.
        EXPECT_EQ(remove->width, 20);
        app->Shutdown();
    });
    ASSERT_TRUE(f.Run());
}

TEST(GameAppTest, WithoutACloseDialogTheCloseDuringPlayGoesAhead)
{
    // An application that has nothing to ask with.
    class NoCloseDialogApp : public VornTest::GameTestApp {
    public:
        Dialog* MakeCloseAppDialog() override { return nullptr; }
    };
    GameFixture f;
    f.app = std::make_unique<NoCloseDialogApp>();
    f.app->SetHost(f.host.get());
    f.app->SetSettingsPath(f.home.Sub("settings.ini"));
    f.app->Init();
    int closedAt = 0;
    f.Then([&] { f.app->StartLevel("data/configs/level_1.xml", false); });
    f.Then(
        [&] {
            // Records the update count when the platform close is injected, once the board is
            // attached.
            closedAt = f.app->GetUpdateCount();
            f.host->Inject(Plat::ScriptedInput::Of(Plat::ScriptedInput::Kind::Close));
        },
        [&] { return f.app->GetBoard() && f.app->GetBoard()->parent == f.app->mWidgetManager; });
    ASSERT_TRUE(f.Run());
    ASSERT_GT(closedAt, 0);
    // The run must end within three updates of the injected close, which shows that no dialog held
    // it back.
    EXPECT_LE(f.app->GetUpdateCount(), closedAt + 3);
}

// The end of the program opens a link file's web address through the safe
// opener, and starts nothing.
TEST(GameAppTest, TheEndOpensOnlyAWebLinkFromPlayUrlAndStartsNoProgram)
{
    struct Case {
        const char* file;  // contents of "play.url", null: no file
        const char* opened;
    };
    const Case cases[] = {
        {nullptr, nullptr},
        {"[InternetShortcut]\r\nURL=https://example.org/play\r\n", "https://example.org/play"},
        {"[InternetShortcut]\nURL=http://example.org/\n", "http://example.org/"},
        {"[InternetShortcut]\r\nURL=file:///etc/passwd\r\n", nullptr},
        {"[InternetShortcut]\r\nURL=javascript:alert(1)\r\n", nullptr},
        {"[InternetShortcut]\r\nURL=tuvrik.exe\r\n", nullptr},
    };
    for (const Case& c : cases) {
        GameFixture f;
        const std::string marker = f.home.Sub("started");
        // The same shell script is written under both path separators, and each copy would create
        // the marker if run. The marker still missing at the end shows that nothing was started.
        for (const char* program : {"fscommand/tuvrik.exe", "fscommand\\tuvrik.exe"}) {
            VornTest::WriteFile(program, "#!/bin/sh\ntouch '" + marker + "'\n");
            fs::permissions(program, fs::perms::owner_all);
        }
        if (c.file)
            VornTest::WriteFile("play.url", c.file);
        // Destroying the application is the end of the program that reads play.url.
        f.app.reset();
        std::vector<std::string> launched;
        // Only records marked launched count, so refused addresses in the log do not fail the
        // test.
        for (const auto& record : f.host->UrlLog()) {
            if (record.launched)
                launched.push_back(record.url);
        }
        // Only the http and https addresses are opened. A file: address, a javascript: address, a
        // bare program name and a missing file each open nothing.
        EXPECT_EQ(launched, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
            << (c.file ? c.file : "no file");
        EXPECT_FALSE(fs::exists(marker));
    }
}

// The main menu's logo button opens "website.url" the same way: only its
// http or https address.
TEST(GameAppTest, TheLogoButtonOpensOnlyAWebLinkFromWebsiteUrl)
{
    GameFixture f;
    f.WriteProfile(u"Ann");
    f.app->Init();
    std::vector<std::string> launched;
    f.Then([&] {
        CMainMenuScreen* menu = f.app->mMainMenuScreen;
        ASSERT_NE(menu, nullptr);
        // Each pass rewrites website.url before pressing the logo, so every address is tried on
        // its own.
        for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "https://example.org/reef"}) {
            VornTest::WriteFile("website.url", std::string("[InternetShortcut]\r\nURL=") + url + "\r\n");
            menu->Released(CMainMenuScreen::kLogo);
        }
        fs::remove("website.url");
        // Pressing the logo with website.url removed must add no launch.
        menu->Released(CMainMenuScreen::kLogo);
        for (const auto& record : f.host->UrlLog()) {
            if (record.launched)
                launched.push_back(record.url);
        }
        f.app->Shutdown();
    });
    ASSERT_TRUE(f.Run());
    // Of the four presses, only the https address is launched.
    EXPECT_EQ(launched, std::vector<std::string>{"https://example.org/reef"});
}

TEST(GameAppTest, TheLevelKindComesFromTheRootsChildren)
{
    GameFixture f;
    // The file is cut off after the opening tags, so its XML cannot be parsed.
    VornTest::WriteFile("data/configs/broken.xml", "<Root_Element><PairsConfig>");
    // A missing file and unparseable XML both give LevelKindMatch, the same as level_1.
    const std::pair<const char*, LevelKind> cases[] = {
        {"data/configs/level_1.xml", LevelKindMatch},  {"data/configs/level_2.xml", LevelKindPairs},
        {"data/configs/level_3.xml", LevelKindPuzzle}, {"data/configs/level_4.xml", LevelKindPuzzle},
        {"data/configs/none.xml", LevelKindMatch},     {"data/configs/broken.xml", LevelKindMatch},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(f.app->GetLevelKind(path), kind) << path;
}

TEST(GameAppTest, ThePreviousLevelIsTheOneNumberedOneLessWhenItExists)
{
    GameFixture f;
    // The number comes from after the '_' up to the '.', or from the leading digits when either is
    // missing. level_{n-1}.xml is returned only if it exists. For example, "3" gives 2 and
    // data/configs/level_2.xml. "data/configs/level" reads as 0, whose previous level is missing,
    // so the answer is "".
    const std::pair<const char*, const char*> cases[] = {
        {"data/configs/level_2.xml", "data/configs/level_1.xml"},
        {"data/configs/level_3.xml", "data/configs/level_2.xml"},
        {"data/configs/level_1.xml", ""},  // no level_0 here
        {"data/configs/level_7.xml", ""},
        {"2.xml", "data/configs/level_1.xml"},  // no '_': the leading digits
        {"3", "data/configs/level_2.xml"},      // no '.' either
        {"data/configs/level", ""},            // starts with a letter: 0
        {"", ""},
    };
    for (const auto& [level, previous] : cases) {
        f.app->mLevelName = level;
        EXPECT_EQ(f.app->GetPreviousLevelPath(), previous) << level;
        // GetLevelConfigPath gives the same answer as GetPreviousLevelPath in every case.
        EXPECT_EQ(f.app->GetLevelConfigPath(), previous) << level;
    }
}

TEST(GameAppTest, OnlyLevelsStartedOutsideTheMapsAndCompetitionsGetTheReturnLevel)
{
    struct Case {
        const char* level;
        bool mapStart;
        const char* stored;  // the application's return level name
        bool hasReturn;
    };
    // The board gets the stored return level only when none of these holds: a map start, a level
    // under competition, or an empty stored name. Only the last case passes all three.
    const Case cases[] = {
        {"data/configs/level_1.xml", true, "data/configs/level_2.xml", false},
        {"data/configs/competition/1.xml", false, "data/configs/level_2.xml", false},
        {"data/configs/level_1.xml", false, "", false},  // no name: no return level
        {"data/configs/level_3.xml", false, "data/configs/level_2.xml", true},
    };
    for (const Case& c : cases) {
        GameFixture f;
        f.app->mLevelName = c.level;
        f.app->mReturnLevelName = c.stored;
        f.app->StartGame(c.level, c.mapStart);
        CBaseBoard* board = f.app->GetBoard();
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->HasReturnLevel(), c.hasReturn) << c.level;
        EXPECT_EQ(board->GetReturnLevel(), c.hasReturn ? c.stored : "") << c.level;
        // StartGame attaches the board and gives it focus before it returns, without waiting for
        // an update.
        EXPECT_EQ(board->parent, f.app->mWidgetManager);
        EXPECT_EQ(f.app->mWidgetManager->focusWidget, board);
    }
}

TEST(GameAppTest, ACarryOverMessageGoesToTheNextBoardOnly)
{
    GameFixture f;
    f.app->mLevelName = "data/configs/level_2.xml";
    // The time, scores and medal passed here should reach only the next board made.
    f.app->SetCarryOverMessage(12.5f, 300, u"gold");
    f.app->CreateBoard();
    CBaseBoard* first = f.app->GetBoard();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetCarryOverMedal(), u"gold");
    EXPECT_EQ(first->GetCarryOverTime(), 12.5f);
    EXPECT_EQ(first->GetCarryOverScores(), 300);
    // Making the board uses up the carried text, so a second board starts without it.
    EXPECT_TRUE(f.app->mCarryOverText.empty());
    first->CloseBoard();
    // CloseBoard leaves the application with no board until the next CreateBoard.
    EXPECT_EQ(f.app->GetBoard(), nullptr);
    f.app->CreateBoard();
    EXPECT_EQ(f.app->GetBoard()->GetCarryOverMedal(), u"");
    // The level name is unchanged, so the second board is again of level_2's kind, a pair board.
    EXPECT_NE(dynamic_cast<CPairBoard*>(f.app->GetBoard()), nullptr);
}

TEST(GameAppTest, AMissingRequiredImageIsNamedOnceAndAnOptionalOneIsQuiet)
{
    GameFixture f;
    f.WriteProfile(u"Ann");  // no create-profile dialog asks for its image
    f.app->Init();
    f.Then([&] {
        EXPECT_NE(f.app->GetResourceImage("IMAGE_EXIT_DIALOG", true), nullptr);
        EXPECT_EQ(f.app->GetResourceImage("IMAGE_NOT_THERE", true), nullptr);
        // Asking a second time for the same missing required image must not add a second message
        // box.
        EXPECT_EQ(f.app->GetResourceImage("IMAGE_NOT_THERE", true), nullptr);
        // An image asked for as optional reports nothing when missing.
        EXPECT_EQ(f.app->GetResourceImage("IMAGE_OPTIONAL", false), nullptr);
        f.app->Shutdown();
    });
    ASSERT_TRUE(f.Run());
    const std::vector<std::string> boxes = f.BoxTexts();
    // Exactly one box is expected, and on failure the message shows the last box's text.
    ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.back());
    EXPECT_NE(boxes[0].find("\"IMAGE_NOT_THERE\""), std::string::npos) << boxes[0];
    // The box names the missing id and "Menu", each in quotes.
    EXPECT_NE(boxes[0].find("\"Menu\""), std::string::npos) << boxes[0];
}

// The test application with the program's display over a memory presenter,
// so that its images are the display's.
class DisplayGameApp : public VornTest::GameTestApp {
protected:
    // Images are made through the program's display over a memory presenter, so they are DDImages
    // whose surfaces can be checked for being present.
    std::unique_ptr<AppDisplay> CreateDisplay() override
    {
        return VornTest::MakeProgramDisplay(this, *GetHost(), mWidth, mHeight, mColourDepth, mMinVidMem,
                                            mRecommendedVidMem);
    }
};

TEST(GameAppTest, PrewarmingGivesTheGroupsAndTheCachedImagesTheirSurfacesAndDrawsNothing)
{
    GameFixture f;
    // Installs a driver that presents to memory without waiting for the vertical blank. The
    // previous driver is kept and put back after the application is destroyed.
    Plat::DrawDriverSetup setup = Plat::DrawDriver::DefaultSetup(Plat::DisplayMode{1024, 768, 32, 60});
    setup.presenter = std::make_shared<Plat::MemoryPresenter>();
    setup.waitForVerticalBlank = false;
    const std::shared_ptr<Plat::DrawDriver> previousDriver =
        Plat::SetDrawDriver(std::make_shared<Plat::DrawDriver>(setup));
    f.app = std::make_unique<DisplayGameApp>();
    f.app->SetHost(f.host.get());
    f.app->SetSettingsPath(f.home.Sub("settings.ini"));
    f.WriteProfile(u"Ann");
    f.app->Init();
    f.Then([&] {
        auto* screen = dynamic_cast<DDImage*>(f.app->ScreenImage());
        ASSERT_NE(screen, nullptr);
        Graphics g(screen);
        g.SetColor(Color(10, 20, 30));
        // Filling the screen with a known colour means any drawing by the prewarm would change the
        // bytes compared below.
        g.FillRect(0, 0, f.app->mWidth, f.app->mHeight);
        // Copies pitch * height bytes of the locked screen surface, so padding bytes at each row's
        // end are compared too.
        auto screenBytes = [&] {
            EXPECT_TRUE(screen->LockSurface());
            const Plat::SurfaceDesc& d = screen->GetLockedSurfaceDesc();
            const auto* bits = static_cast<const std::uint8_t*>(d.surface);
            std::vector<std::uint8_t> out(bits, bits + static_cast<std::size_t>(d.pitch) * d.height);
            screen->UnlockSurface();
            return out;
        };
        const std::vector<std::uint8_t> before = screenBytes();
        // The first images of the manager as many as the group has, and a cached one; all opaque.
        std::vector<DDImage*> images;
        ResourceManager& resources = *f.app->mResourceManager;
        // As the existing comment says, the loop takes the first count images in the manager's
        // order, where count is the group's image count.
        const int count = resources.CountGroupImages(f.app->mResourceGroup);
        for (const auto& entry : resources.Images()) {
            if (static_cast<int>(images.size()) >= count)
                break;
            images.push_back(
                dynamic_cast<DDImage*>(static_cast<ResourceManager::ImageRes&>(*entry.second).mImage.GetImage()));
        }
        images.push_back(dynamic_cast<DDImage*>(f.app->GetCachedImage("images/IMAGE_EXIT_DIALOG.png")));
        ASSERT_GE(images.size(), 2u);
        for (DDImage* image : images) {
            ASSERT_NE(image, nullptr);
            // No image has a surface yet before prewarming.
            EXPECT_EQ(image->SurfaceIfPresent(), nullptr);
        }
        // A slice at a time: a budget of one pixel prepares the first image
        // only, and the slices go on from there until every image is seen.
        std::size_t next = 0;
        // With a one-pixel budget the first slice reports not done, prepares only the first image
        // and moves next to 1.
        EXPECT_FALSE(f.app->PrewarmSomeImages(g, next, 1));
        EXPECT_EQ(next, 1u);
        EXPECT_NE(images.front()->SurfaceIfPresent(), nullptr);
        EXPECT_EQ(images.back()->SurfaceIfPresent(), nullptr);
        int slices = 1;
        // Slices go on until one reports done, taking at least one slice per remaining image.
        while (!f.app->PrewarmSomeImages(g, next, 1))
            ++slices;
        EXPECT_GE(slices, static_cast<int>(images.size()) - 1);
        for (DDImage* image : images)
            EXPECT_NE(image->SurfaceIfPresent(), nullptr);
        // Everything prepared: the whole pass has nothing left to do.
        f.app->PrewarmImages(g);
        // The screen bytes must match the copy taken before prewarming.
        EXPECT_EQ(screenBytes(), before);
        f.app->Shutdown();
    });
    ASSERT_TRUE(f.Run());
    // The loading thread is finished before the application is destroyed, and only then is the
    // previous draw driver restored.
    f.app->WaitForLoadingThread();
    f.app.reset();
    Plat::SetDrawDriver(previousDriver);
}

TEST(GameAppTest, TheLoadingThreadMakesTheLevelsPicturesAndTheBoardItsImagesAShareAnUpdate)
{
    GameFixture f;
    Plat::DrawDriverSetup setup = Plat::DrawDriver::DefaultSetup(Plat::DisplayMode{1024, 768, 32, 60});
    setup.presenter = std::make_shared<Plat::MemoryPresenter>();
    setup.waitForVerticalBlank = false;
    const std::shared_ptr<Plat::DrawDriver> previousDriver =
        Plat::SetDrawDriver(std::make_shared<Plat::DrawDriver>(setup));
    f.app = std::make_unique<DisplayGameApp>();
    f.app->SetHost(f.host.get());
    f.app->SetSettingsPath(f.home.Sub("settings.ini"));
    f.WriteProfile(u"Ann");
    // A backdrop, the glint, the opponent's cursor sheet and the four shot buttons.
    VornTest::WritePng("images/backdrop.png", 40, 30, 0xFF204060);
    VornTest::WritePng("images/menu/blink.png", 8, 6, 0xFF101010);
    VornTest::WritePng("images/cursors/ai_turn.png", 24, 18, 0xFF808080);
    std::string buttons;
    for (const char* id : {"IMAGE_SHOOT_BUTTON_ACTIVE", "IMAGE_BIGSHOOT_BUTTON_ACTIVE", "IMAGE_LINESHOOT_BUTTON_ACTIVE",
                           "IMAGE_BOMBSHOOT_BUTTON_ACTIVE"}) {
        VornTest::WritePng(std::string("images/") + id + ".png", 12, 6, 0xFF3060A0);
        // Gathers a manifest Image entry for each of the four button images written above.
        buttons += std::string("<Image id=\"") + id + "\" path=\"images/" + id + ".png\" />\n";
    }
    VornTest::WriteFile("data/resourcemanifest/game.xml",
                        "<ResourceManifest><Resources id=\"Game\">\n"
                        "<Image id=\"IMAGE_EXIT_DIALOG\" path=\"images/exit.png\" />\n"
                        "<Font id=\"FONT_TEXT_DIALOGS\" path=\"fonts/hints.txt\" />\n" +
                            buttons + "</Resources></ResourceManifest>\n");
    // The level has a single background object, the backdrop written above, which the loading
    // thread has to load.
    VornTest::WriteFile("data/configs/level_1.xml",
                        "<Root_Element max_oxygen=\"100\"><LevelGoals /><BackgroundObjects>"
                        "<BackgroundObject name=\"images/backdrop.png\" pos=\"0 0\" /></BackgroundObjects>"
                        "</Root_Element>\n");
    f.app->Init();
    auto board = [&] { return dynamic_cast<CSimpleBoard*>(f.app->GetBoard()); };
    // Counts the glint sets that are complete, meaning sets holding exactly 20 frames.
    auto framesMade = [&] {
        int sets = 0;
        for (const auto& frames : BoardState(*board()).glintFrames)
            sets += frames.size() == 20 ? 1 : 0;
        return sets;
    };
    // The glint sets made, each update from the one that made the board
    // until it is attached.
    std::vector<int> setsByUpdate;
    f.Then([&] { f.app->StartLevel("data/configs/level_1.xml", true); });
    f.Then(
        [&] {
            // The backdrop came from the loading thread, without its surface:
            // the slices behind the load screen make that.
            auto* backdrop = dynamic_cast<DDImage*>(f.app->GetCachedImage("images/backdrop.png"));
            ASSERT_NE(backdrop, nullptr);
            EXPECT_EQ(backdrop->SurfaceIfPresent(), nullptr);
            EXPECT_EQ(backdrop->GetWidth(), 40);
            // The update that made the board cut the cursor frames, and no glint yet.
            EXPECT_NE(f.app->GetCachedImage("image_ai_cursor_35"), nullptr);
            setsByUpdate.push_back(framesMade());
        },
        [&] { return board() != nullptr && board()->parent == nullptr; });
    f.Then(
        [&] {
            EXPECT_EQ(framesMade(), 4);
            auto* backdrop = dynamic_cast<DDImage*>(f.app->GetCachedImage("images/backdrop.png"));
            ASSERT_NE(backdrop, nullptr);
            EXPECT_NE(backdrop->SurfaceIfPresent(), nullptr);
            f.app->Shutdown();
        },
        [&] {
            // Records the glint count once per update until the board is attached, then lets the
            // step run.
            if (board() == nullptr || board()->parent != nullptr)
                return board() != nullptr;
            setsByUpdate.push_back(framesMade());
            return false;
        });
    ASSERT_TRUE(f.Run());
    // One button's glint an update behind the load screen.
    ASSERT_GE(setsByUpdate.size(), 6u);
    // One more glint set appears per update, 0, 1, 2, 3 and then 4. Four sets, one for each shot
    // button, are complete before the board is attached.
    EXPECT_EQ(std::vector<int>(setsByUpdate.begin(), setsByUpdate.begin() + 6), (std::vector<int>{0, 1, 2, 3, 4, 4}));
    f.app->WaitForLoadingThread();
    f.app.reset();
    Plat::SetDrawDriver(previousDriver);
}

TEST(GameAppTest, InitReadsTheTitleTheLetterListAndTheComboThresholds)
{
    GameFixture f;
    // The text file starts with a UTF-8 byte order mark, and the title is read from the line
    // numbered -1 without it.
    VornTest::WriteFile("data/gametexts.txt", "\xEF\xBB\xBF-1 Tiny Reef\n1000 Map\n");
    // The file sets cool_1 and cool_3 only, and its second letter has a width but no name.
    VornTest::WriteFile("data/win_images.xml", "<W cool_1=\"1.5\" cool_3=\"9\">"
                                               "<L name=\"images/exit.png\" width=\"30\"/><L width=\"12.5\"/></W>");
    f.app->Init();
    EXPECT_EQ(f.app->mTitle, u"Tiny Reef");
    const ComboThresholds combo = f.app->GetComboThresholds();
    EXPECT_EQ(combo.cool1, 1.5f);
    // With cool_2 missing from the file, the threshold reads 3.5.
    EXPECT_EQ(combo.cool2, 3.5f);
    EXPECT_EQ(combo.cool3, 9.0f);
    ASSERT_EQ(f.app->GetWinLetters().size(), 2u);
    EXPECT_EQ(f.app->GetWinLetters()[0].name, "images/exit.png");
    EXPECT_EQ(f.app->GetWinLetters()[0].width, 30.0f);
    // A letter without a name attribute gets an empty name and keeps its width.
    EXPECT_EQ(f.app->GetWinLetters()[1].name, "");
    EXPECT_EQ(f.app->GetWinLetters()[1].width, 12.5f);
    // The first letter's image can be cached, since its path names a file that exists.
    EXPECT_TRUE(f.app->TryCacheImage("images/exit.png"));
    // The product name and registry key come out as fixed values, not from either file written
    // here.
    EXPECT_EQ(f.app->mProductName, "Ostrandel");
    EXPECT_EQ(f.app->mRegKey, "Orlavent\\Tessmere");
}

}  // namespace
