#pragma once
// The game's application object: the framework's application with what
// belongs to the game. It keeps the current screen or board, the screen
// state and the resource group, the profiles, the game texts, the image and
// particle caches, the sound player's wiring and the screen fader's updates,
// and it is the cell grid's GridServices and the game services' host.
//
// GameApp.cpp:       construction, Init, the update step, the window close,
//                    destruction, the caches and the grid's services.
// GameAppFlow.cpp:   screen states, resource groups, level start, music,
//                    the profile dialogs.
// GameAppSeams.cpp:  the screens, boards and dialogs that later work adds,
//                    each made here by kind; what stands in until then.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/VornAppBase.h"
#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "game/services/AppServicesHost.h"
#include "game/services/PointerTrail.h"
#include "game/rules/GridServices.h"
#include "resources/ImageLib.h"
#include "sound/MusicInterface.h"

namespace Vorn {

class CBaseBoard;
class CLoadScreen;
class CMainMenuScreen;
class Dialog;
class Font;
class GameTexts;
class Graphics;
class ParticleEmitter;
class ParticleManager;
class ResourceManager;
class UserManager;
class Widget;

// Where the game is, or is going (the screen state).
enum AppScreenState : int {
    ScreenStateNone = 0,
    ScreenStateMainMenuRequested = 1,
    ScreenStateSelectLevel = 2,
    ScreenStateCompetition = 3,
    ScreenStateMainMenu = 4,
    ScreenStateLevel = 5,
};

// The board a level file asks for, by the root's children.
enum LevelKind : int {
    LevelKindMatch = 1,
    LevelKindPairs = 2,
    LevelKindPuzzle = 3,
};

// One letter of the level-won caption: its image path and its width.
struct WinLetterImage {
    std::string name;
    float width = 0;
};

class GameApp : public VornAppBase, public GridServices {
public:
    static constexpr const char* kCompanyName = "Orlavent";
    static constexpr const char* kProductName = "Ostrandel";
    static constexpr const char* kRegistryKey = "Orlavent\\Tessmere";
    static constexpr const char* kMenuManifest = "data/resourcemanifest/menu.xml";
    static constexpr const char* kGameManifest = "data/resourcemanifest/game.xml";

    GameApp();
    ~GameApp() override;

    // ------------------------------------------------ base operations
    void Init() override;
    void UpdateFrames() override;
    void LoadingThreadProc() override;
    void LoadingThreadCompleted() override;
    void SwitchScreenMode(bool windowed, bool threeD, bool force) override;
    // Refused while the close dialog is up; during play the next update
    // opens it instead.
    bool AllowClose() override;
    // The window size chosen by Init passes through the demo stream here,
    // after the demo is read and before the window is made, so that a played
    // demo runs at its recorded size and UI scale whatever the desktop.
    void PreWindowHook() override;

    // ------------------------------------------------ game services
    CBaseBoard* GetBoard() const { return mBoard; }
    UserManager* GetUserManager() const { return mUserManager.get(); }
    // Empty when the number has no text.
    std::u16string GetText(int number) const;
    GameServicesHost& Services() { return mServices; }

    // Images loaded by path outside the resource manager, kept until the end.
    // Null (and nothing stored) when the file cannot be loaded.
    MemoryImage* GetCachedImage(const std::string& path) override;
    bool TryCacheImage(const std::string& path);
    // Marks an image made in memory as the image cache marks what it loads.
    void MarkAsCachedImage(DDImage* image);
    // Stores an image under a path unless the path is taken (the image given
    // is then dropped); answers the image the cache holds under the path.
    MemoryImage* AddCachedImage(const std::string& path, std::unique_ptr<MemoryImage> image) override;
    // Deleted with the application.
    void KeepImage(MemoryImage* image);
    // Every "particles/*.psi", and each effect file the game's code starts,
    // into the particle cache; one that cannot be read is named in the log.
    void LoadParticles();
    // Prepares the current group's images and the cached images for drawing
    // into g's destination (their surfaces, or textures on the 3D screen),
    // drawing nothing, so that their first real draw finds them ready.
    void PrewarmImages(Graphics& g);
    // The same, a slice at a time: from the image at next, until about
    // pixelBudget pixels were prepared (images already prepared cost
    // nothing); next moves on. True once every image has been seen.
    bool PrewarmSomeImages(Graphics& g, std::size_t& next, std::size_t pixelBudget);

    // Resources of the current group. A required image that is missing is
    // named in an error box (once per id and group) and answered null; an
    // optional one is null without a word.
    Image* GetResourceImage(const std::string& id, bool required);
    // Null when missing: text drawn with no font is not drawn.
    Font* GetResourceFont(const std::string& id);
    // The same with the UI scale set on it; the fonts are shared, so the
    // scale holds for all their users.
    Font* GetScaledFont(const std::string& id);

    const std::vector<WinLetterImage>& GetWinLetters() const { return mWinLetters; }
    MemoryImage* GetOxygenImage() const { return mOxygenImage.get(); }

    // ------------------------------------------------ grid services
    Image* GetImage(const std::string& resourceId) override;
    DDImage* CopyImage(Image* image) override;
    void MirrorImage(MemoryImage* image) override;
    std::unique_ptr<GridVoice> NewVoice(const std::string& soundResourceId) override;
    using VornAppBase::SetCursorImage;
    void SetCursorImage(Image* image) override;
    float GetUiScale() override;
    Point GetPointerPosition() override;
    ComboThresholds GetComboThresholds() override { return mCombo; }
    // Damaged game data ends the run with an error box.
    void DataFileDamaged(const std::string& text) override;
    void DataFileProblem(const std::string& text) override;

    // ------------------------------------------------ state flow (GameAppFlow.cpp)
    void GoToMainMenu();
    void GoToSelectLevel();
    void GoToCompetition();
    // Level paths are normalised ('\' becomes '/') here, once, so that the
    // board, the profile's ranks and every later comparison see one spelling.
    // A progress flag (the tutorial's) is set in the profile once the level's
    // board has been made and has taken its level: a run that ends on
    // entering it, or a board that refuses the level, leaves it unset.
    void StartLevel(const std::string& levelPath, bool mapStart, const std::string& progressFlag = {});
    // Whether a board refused this level (normalised path) in this run; the
    // map does not start such a tutorial again.
    bool WasLevelRefused(const std::string& levelPath) const { return mRefusedLevels.contains(levelPath); }
    void StartLevelWithReturn(const std::string& levelPath, bool mapStart, const std::string& returnLevel);
    void ChangeResourceGroup(const std::string& group);
    // The load screen's call once the group has loaded.
    void ShowScreenForState();
    void ShowMainMenu();
    void ShowSelectLevel();
    void ShowCompetition();
    void StartGame(const std::string& levelPath, bool mapStart);
    void CreateBoard();
    LevelKind GetLevelKind(const std::string& levelPath);
    // "data/configs/level_<n-1>.xml" for a level named "..._<n>.xml" when that
    // file exists, else empty.
    std::string GetPreviousLevelPath();
    std::string GetLevelConfigPath() { return GetPreviousLevelPath(); }
    void PlayMusic(TrackId track);
    static std::string GetMusicFile(TrackId track);
    void SetCarryOverMessage(float time, float score, const std::u16string& medal);
    void ShowCreateUserDialog();
    void ShowDeleteUserDialog(const std::u16string& name);
    // A board that closes itself (CBaseBoard::CloseBoard) is forgotten here,
    // so that no later start of the same level takes up a board that is
    // already on its way to deletion.
    void BoardClosed(CBaseBoard* board);

    // ------------------------------------------------ the pieces of later work (GameAppSeams.cpp)
    // Each makes its piece by kind; a dialog that does not exist yet is
    // null. Virtual so that tests can hand in pieces of their own.
    virtual Dialog* MakeCloseAppDialog();
    virtual Dialog* MakeOptionsDialog();
    virtual Dialog* MakeUserManagerDialog(Image* background);
    virtual Dialog* MakeCreateUserDialog(Image* background);
    virtual Dialog* MakeDeleteUserDialog(const std::u16string& name, Image* background);
    // The options dialog's full-screen box follows a change of screen mode.
    virtual void OptionsScreenModeChanged(Dialog* options);
    virtual Widget* MakeSelectLevelScreen();
    virtual Widget* MakeCompetitionScreen();
    virtual CBaseBoard* MakeBoard(LevelKind kind, const std::string& levelPath);
    // The current board's particle effects; null without a board.
    virtual ParticleManager* GetBoardParticles();
    // The current board's help pop-up with this picture and text (a top of
    // -1 centres it; a font replaces the pop-up's own).
    virtual void ShowBoardHelp(Image* image, const std::u16string& text, int top, Font* font);
    // Starts the effect of a ".psi" file at (x, y) on the current board;
    // null when there is no board, no definition or no room for another.
    ParticleEmitter* StartBoardEffect(const std::string& psiPath, Image* image, float x, float y);
    // Starts the effect of a ".psi" file at (x, y) in particles, additive
    // when the file says so; null without particles, definition or room.
    ParticleEmitter* StartEffect(ParticleManager* particles, const std::string& psiPath, Image* image, float x,
                                 float y);
    // The places that leave bubbles behind the pointer, each with its own
    // trail for the whole run of the game.
    enum class TrailPlace { MainMenu, Competition, Board, Count };
    // Moves the place's trail to the pointer (window pixels); a step long
    // enough starts a bubble there in particles.
    void TrailBubble(TrailPlace place, ParticleManager* particles, int px, int py);

    // ------------------------------------------------ members
    int mScreenState = ScreenStateNone;
    PointerTrail mTrails[static_cast<int>(TrailPlace::Count)];
    CBaseBoard* mBoard = nullptr;
    CMainMenuScreen* mMainMenuScreen = nullptr;
    Widget* mSelectLevelScreen = nullptr;
    Widget* mCompetitionScreen = nullptr;
    CLoadScreen* mLoadScreen = nullptr;
    // "", "Menu" or "Game": the group the current resource manager holds.
    std::string mResourceGroup;
    TrackId mMusicTrack = -1;
    std::string mLevelName;
    std::string mReturnLevelName;
    bool mMapStart = false;
    std::string mLevelProgressFlag;
    std::set<std::string> mRefusedLevels;
    // The "Menu" manager set aside while "Game" is loaded.
    ResourceManager* mKeptMenuManager = nullptr;
    std::u16string mCarryOverText;
    float mCarryOverTime = 0;
    float mCarryOverScore = 0;
    bool mCloseRequested = false;

    // The display the program sets up on the real screen, from the
    // application's screen settings (also what a test compares it with).
    DisplaySettings ProgramDisplaySettings() const;

private:
    // Desktop fit and UI scale (Init's first steps, and again with the
    // recorded size during playback).
    void FitWindowToDesktop();
    void LoadWinImages();
    // Opens the close dialog the window close asked for.
    void OpenCloseDialog();
    // Sizes a game dialog to its background times the UI scale, places it
    // (centred horizontally; at top when given, else centred vertically),
    // adds it under its id and focuses it.
    void PresentDialog(Dialog* dialog, int id, Image* background, int top = -1);
    // Shows the place of the screen state; a level gets the level music
    // only when it starts without a load.
    void ShowPlace(bool levelMusic);
    // A manager that is no longer current goes after the running update
    // step, so that the board that drew from it goes first.
    void RetireResourceManager(ResourceManager* manager);
    // The pointer to a screen or board is cleared; one still attached to
    // the widget manager is closed and queued for deletion.
    void ForgetScreen(Widget*& screen);
    void ForgetBoard();
    void ForgetMainMenu();
    // Detaches and deletes a screen or board still held.
    void DeleteHeldWidget(Widget* widget);
    void NoteMissingResource(const std::string& id);
    // The pictures a level's board takes from the image cache as it is made
    // (its found picture and backdrops, the glint, the opponent's cursor)
    // are decoded by the loading thread, which makes their images too; they
    // are only handed to the cache on the main thread when the loading is
    // done, before the board is made.
    void DecodeBoardImages();
    void CacheDecodedImages();
    // While the load screen still covers a made board, each update prepares
    // a slice of its images, so that the board's first frame finds them
    // ready instead of preparing them all at once.
    void PrewarmBehindLoadScreen();

    AppServicesHost mServices{*this};
    std::unique_ptr<GameTexts> mGameTexts;
    std::unique_ptr<UserManager> mUserManager;
    std::unique_ptr<DDImage> mOxygenImage;
    std::map<std::string, std::unique_ptr<MemoryImage>> mImageCache;
    // The level the loading thread decodes for: set before it starts, as a
    // later level choice must not change what a running thread reads.
    std::string mDecodeLevelName;
    // Written by the loading thread only while it runs; read after it ends.
    std::vector<std::pair<std::string, std::unique_ptr<DDImage>>> mDecodedImages;
    std::size_t mPrewarmNext = 0;  // the next image PrewarmBehindLoadScreen prepares
    std::vector<std::unique_ptr<MemoryImage>> mKeptImages;
    ComboThresholds mCombo;
    std::vector<WinLetterImage> mWinLetters;
    // Missing required ids already reported, by group.
    std::set<std::string> mReportedMissing;
};

}  // namespace Vorn
