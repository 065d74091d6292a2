/*
 * Builds the list of screen scenes. Each scene queues fixture steps that bring the game to one
 * screen, such as the menu, a profile dialog, the map, a board, a tutorial tip or the credits, and
 * then calls the shoot callback it was given. RunScreenScene runs one scene: it installs a draw
 * driver over a memory presenter so that the program's own display draws real frames, lets the
 * scene queue its steps, and adds a final shutdown step. It then runs the application with a
 * 120-second watchdog. PresentFrame repaints the whole window and reads back what the presenter
 * holds; gPresenter, which links the two, is set only while RunScreenScene runs.
 */
#include "tests/game/support/ScreenScenes.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/services/UserRecord.h"
#include "game/boards/CBaseBoard.h"
#include "game/boards/CPairBoard.h"
#include "game/boards/CSimpleBoard.h"
#include "game/boards/PairCard.h"
#include "game/boards/PairCellManager.h"
#include "game/screens/CButton.h"
#include "game/screens/CCreateUserDialog.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/ComicsScene.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/HelpDialog.h"
#include "game/rules/Cell.h"
#include "platform/DrawDevice.h"
#include "platform/Presenter.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/support/CreditsStage.h"
#include "tests/game/support/DialogsTestSupport.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace VornTest {

using namespace Vorn;

namespace {

constexpr uint8_t kSpace = 32;
// A dialog's opening transition lasts half a second.
constexpr int kDialogOpen = 80;

std::string Level(int n)
{
    // For example, Level(2) gives data/configs/level_2.xml; the tutorial and duel scenes pass
    // backslash paths instead.
    return "data/configs/level_" + std::to_string(n) + ".xml";
}

// One profile (the first of `others` too, when given), the first visit's
// tutorial already made.
void Profiles(GameFixture& f, std::vector<CompletedLevel> completed, std::vector<std::u16string> others = {})
{
    // The duels' news has been told.
    std::vector<ProfileSetup> setups{
        {LongestName(), std::move(completed), {{u"tutorial", 1}, {u"competition_open_help", 1}}}};
    // The other profiles get only the tutorial flag and no completed levels; the first setup, with
    // the longest name, is the active one.
    for (const std::u16string& name : others)
        setups.push_back({name, {}, {{u"tutorial", 1}}});
    WriteProfiles(f, setups);
}

bool MenuUp(GameFixture& f)
{
    // The fade-in must also be over: the menu counts as up only once its cover alpha has reached
    // zero, so steps act on the finished menu.
    return f.Settled() && f.app->mMainMenuScreen != nullptr && f.app->mMainMenuScreen->GetCoverAlpha() <= 0;
}

// A board of the level up, its parts slid in, no dialog over it.
template <class Board>
Board* BoardInPlace(GameFixture& f)
{
    auto* board = dynamic_cast<Board*>(f.app->GetBoard());
    // Null until loading has settled, the board has the requested type, it hangs directly under
    // the widget manager, and its slide distance has reached zero.
    if (!f.Settled() || board == nullptr || board->parent != f.app->mWidgetManager ||
        BoardState(*board).slideDistance != 0)
        return nullptr;
    return board;
}

// Help bubbles pause the board: they are answered as a player does.
void AnswerHelp(GameFixture& f)
{
    // Called from step conditions, so every poll answers any help dialog that has just opened.
    if (f.app->FindDialog(DialogIdHelp) != nullptr)
        PressKey(f, kSpace);
}

void FromMenu(GameFixture& f, std::function<void()> act)
{
    // The fixture is captured by reference, so it must outlive the run; RunScreenScene keeps it on
    // its stack until the run ends.
    f.Then(std::move(act), [&f] { return MenuUp(f); });
}

void StartLevelScene(GameFixture& f, const std::string& level, bool fromMap)
{
    // The level and mode are captured by value because the step runs long after this call returns.
    FromMenu(f, [&f, level, fromMap] { f.app->StartLevel(level, fromMap); });
}

// Shown counts and score as a long level shows them: every count two digits
// where the goal allows, the score five digits.
void FillHud(GameFixture& f, CSimpleBoard& board)
{
    int k = 0;
    // Each kind shows its goal minus 3 for the first kind, minus 4 for the second, and so on,
    // never below zero, in the order playerGoals iterates. Goals of 30 and 25 show 27 and 21;
    // opponent counts start at goal minus 2.
    for (const auto& [kind, goal] : BoardState(board).playerGoals)
        BoardState(board).playerShown[kind] = std::max(0, goal - 3 - k++);
    k = 0;
    for (const auto& [kind, goal] : BoardState(board).opponentGoals)
        BoardState(board).opponentShown[kind] = std::max(0, goal - 2 - k++);
    // The 12000 total is set only when a profile is active; the board's own score is always set to
    // 345.
    if (UserRecord* user = f.app->GetUserManager()->GetActiveUser())
        user->mScores = 12000;
    BoardState(board).scores = 345;
}

// The tutorial up to the tip of that text, fully open: the comics skipped,
// every tip before it answered as a player does (Space, or a click on the
// cell a guided step marks).
void TutorialTip(GameFixture& f, std::function<void()> shoot, int textNumber)
{
    Profiles(f, {});
    StartLevelScene(f, "data\\configs\\level_0.xml", false);
    // A step that does nothing, with a condition that does the work. Each poll skips the comics,
    // then answers any open tip that is not the wanted one. It holds once the wanted tip is fully
    // open, and the shot comes two updates later.
    f.Then([] {}, [&f, textNumber] {
        auto* board = dynamic_cast<CSimpleBoard*>(f.app->GetBoard());
        if (!f.Settled() || board == nullptr || board->parent != f.app->mWidgetManager)
            return false;
        if (BoardState(*board).comics)
            BoardState(*board).comics->SkipAll();
        auto* help = dynamic_cast<CHelpDialog*>(f.app->FindDialog(DialogIdHelp));
        if (help == nullptr || !help->IsFullyOpen())
            return false;
        if (help->GetText() == f.app->GetText(textNumber))
            return true;
        // A tip waiting for an action that marks no cell gets no answer on that poll.
        if (!help->IsWaitingForAction()) {
            PressKey(f, kSpace);
        } else if (Cell* cell = help->GetMarkedCell()) {
            const FloatPoint at = cell->GetCenter();
            const float s = GetUIScale();
            // Cell centres are in unscaled coordinates, so they are multiplied by the UI scale to
            // get window pixels; a centre of (100, 50) at scale 1.5 is clicked at (150, 75).
            ClickAt(f, static_cast<int>(at.x * s), static_cast<int>(at.y * s));
        }
        return false;
    });
    f.ThenAfter(2, shoot);
}

}  // namespace

std::u16string LongestName()
{
    // The longest name the create dialog accepts, made of wide letters, so the dialogs show their
    // widest text.
    return std::u16string(CCreateUserDialog::kMaxNameLength, u'W');
}

std::vector<ScreenScene> AllScreenScenes()
{
    std::vector<ScreenScene> scenes;
    scenes.push_back({"menu", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {});
                          FromMenu(f, [] {});
                          // The shot is taken 20 updates after the menu is up.
                          f.ThenAfter(20, shoot);
                      }});
    scenes.push_back({"profiles", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {}, {u"Ann", u"Bob"});
                          // A click on the name plate opens the list.
                          const int x = static_cast<int>(170 * GetUIScale());
                          FromMenu(f, [&f, x] { f.host->Inject(Plat::ScriptedInput::Move(x, 40)); });
                          f.ThenAfter(5, [&f, x] { ClickAt(f, x, 40); });
                          // The list dialog opens on the click; the shot waits for its opening
                          // transition plus 20 updates.
                          f.ThenAfter(20 + kDialogOpen, shoot);
                      }});
    scenes.push_back({"create", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {});
                          FromMenu(f, [&f] { f.app->ShowCreateUserDialog(); });
                          // Typing starts only after the dialog's opening transition.
                          f.ThenAfter(kDialogOpen, [&f] { TypeText(f, LongestName()); });
                          f.ThenAfter(10, shoot);
                      }});
    scenes.push_back({"delete", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {}, {u"Ann"});
                          // A second profile exists, so the dialog asks about deleting the
                          // longest-named one while another profile remains.
                          FromMenu(f, [&f] { f.app->ShowDeleteUserDialog(LongestName()); });
                          f.ThenAfter(kDialogOpen, shoot);
                      }});
    scenes.push_back({"options", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {});
                          FromMenu(f, [&f] {
                              ClickWidget(f, f.app->mMainMenuScreen->GetButton(CMainMenuScreen::kOptions));
                          });
                          f.ThenAfter(kDialogOpen, shoot);
                      }});
    scenes.push_back({"levelmap", [](GameFixture& f, std::function<void()> shoot) {
                          // Gold, silver, no medal, a lost duel and a won one, then the current level.
                          Profiles(f, {{Level(1), u"gold"},
                                       {Level(2), u"silver"},
                                       {Level(3), u"none"},
                                       {Level(4), u"gold"},
                                       {Level(5), u"silver"},
                                       {Level(6), u"none"},
                                       {Level(7), u"gold"},
                                       {Level(8), u"gold"},
                                       {Level(9), u"gold"},
                                       {Level(10), u"gold"},
                                       {Level(11), u"silver"},
                                       {Level(12), u"none"},
                                       {Level(13), u"gold"},
                                       {Level(14), u"gold"},
                                       {Level(15), u"gold"},
                                       {Level(16), u"gold"},
                                       {Level(17), u"gold"},
                                       {Level(18), u"gold"},
                                       {Level(19), u"gold"},
                                       {Level(20), u"not_win"}});
                          // The map is opened through its menu button; the next condition waits
                          // for the select-level screen after loading has settled, and the shot
                          // comes 120 updates later.
                          FromMenu(f, [&f] {
                              ClickWidget(f, f.app->mMainMenuScreen->GetButton(CMainMenuScreen::kLevelMap));
                          });
                          f.Then([] {}, [&f] { return f.Settled() && f.app->mSelectLevelScreen != nullptr; });
                          f.ThenAfter(120, shoot);
                      }});
    scenes.push_back({"duels", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {{Level(6), u"gold"}, {Level(12), u"gold"}});
                          // Two completed levels are given before the duels screen is opened
                          // through its menu button.
                          FromMenu(f, [&f] {
                              ClickWidget(f, f.app->mMainMenuScreen->GetButton(CMainMenuScreen::kCompetition));
                          });
                          f.Then([] {}, [&f] { return f.Settled() && f.app->mCompetitionScreen != nullptr; });
                          f.ThenAfter(120, shoot);
                      }});
    scenes.push_back({"match", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {{Level(1), u"gold"}});
                          StartLevelScene(f, Level(2), true);
                          // In place, and the first cells fallen in.
                          f.Then([] {}, [&f] { return BoardInPlace<CSimpleBoard>(f) != nullptr; });
                          // 300 updates after the board is in place the HUD is filled, and the
                          // shot comes five more updates later.
                          f.ThenAfter(300, [&f] { FillHud(f, *BoardInPlace<CSimpleBoard>(f)); });
                          f.ThenAfter(5, shoot);
                      }});
    scenes.push_back({"fill", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {{Level(1), u"gold"}});
                          StartLevelScene(f, Level(2), true);
                          // In place, and the first cells falling in from above the grid.
                          f.Then([] {}, [&f] { return BoardInPlace<CSimpleBoard>(f) != nullptr; });
                          // Only 12 updates after the board is in place, so the shot catches the
                          // fill.
                          f.ThenAfter(12, shoot);
                      }});
    scenes.push_back({"duel", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {{Level(6), u"gold"}});
                          // The duel starts from the menu, not from the map, with a backslash
                          // path.
                          StartLevelScene(f, "data\\configs\\competition\\1.xml", false);
                          f.Then([] {}, [&f] {
                              AnswerHelp(f);
                              return BoardInPlace<CSimpleBoard>(f) != nullptr;
                          });
                          f.ThenAfter(300, [&f] { FillHud(f, *BoardInPlace<CSimpleBoard>(f)); });
                          f.ThenAfter(5, shoot);
                      }});
    scenes.push_back({"pairs", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {{Level(1), u"gold"}, {Level(2), u"gold"}});
                          StartLevelScene(f, Level(3), true);
                          // Past the first tip, then two cards turned.
                          f.ThenAfter(150, [] {});
                          f.Then(
                              [&f] {
                                  CPairBoard* board = BoardInPlace<CPairBoard>(f);
                                  const float s = GetUIScale();
                                  for (int column : {0, 1}) {
                                      if (PairCard* card = board->GetGrid()->GetCard(column, 0)) {
                                          const FloatPoint at = card->GetCenter();
                                          ClickAt(f, static_cast<int>(at.x * s), static_cast<int>(at.y * s));
                                      }
                                  }
                              },
                              [&f] {
                                  AnswerHelp(f);
                                  return BoardInPlace<CPairBoard>(f) != nullptr &&
                                         f.app->FindDialog(DialogIdHelp) == nullptr;
                              });
                          f.ThenAfter(30, shoot);
                      }});
    scenes.push_back({"puzzle", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {});
                          // Level 28 is started from the map with no completed levels, and any
                          // help is answered until the board hangs under the widget manager.
                          StartLevelScene(f, Level(28), true);
                          f.Then([] {}, [&f] {
                              AnswerHelp(f);
                              return f.Settled() && f.app->GetBoard() != nullptr &&
                                     f.app->GetBoard()->parent == f.app->mWidgetManager;
                          });
                          f.ThenAfter(200, shoot);
                      }});
    scenes.push_back({"comics", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {});
                          // The tutorial opens with its comics: the first phrase half typed.
                          StartLevelScene(f, "data\\configs\\level_0.xml", false);
                          f.Then([] {}, [&f] {
                              return f.Settled() && f.app->GetBoard() != nullptr &&
                                     f.app->GetBoard()->parent == f.app->mWidgetManager;
                          });
                          f.ThenAfter(120, shoot);
                      }});
    // The guided steps of the tutorial: the oxygen tip, then the two clicks of the first move.
    for (const auto& [name, text] : {std::pair<const char*, int>{"tip_oxygen", 3}, {"tip_move", 19}, {"tip_swap", 20}}) {
        // Copied into a named int that the lambda captures by value, so each scene keeps its own
        // text number.
        const int number = text;
        scenes.push_back({name, [number](GameFixture& f, std::function<void()> shoot) { TutorialTip(f, shoot, number); }});
    }
    scenes.push_back({"credits", [](GameFixture& f, std::function<void()> shoot) {
                          Profiles(f, {});
                          // The last puzzle rolls them, with the game's resources loaded.
                          StartLevelScene(f, Level(28), true);
                          f.Then([] {}, [&f] {
                              AnswerHelp(f);
                              return f.Settled() && f.app->GetBoard() != nullptr &&
                                     f.app->GetBoard()->parent == f.app->mWidgetManager &&
                                     f.app->FindDialog(DialogIdHelp) == nullptr;
                          });
                          // A shared holder of a unique_ptr lets the creating step and the
                          // removing step reach the same stage.
                          auto stage = std::make_shared<std::unique_ptr<CreditsStage>>();
                          // 400 updates after the board settles, any help is answered and the
                          // stage is sized to the window and attached over everything.
                          f.ThenAfter(400, [&f, stage] {
                              AnswerHelp(f);
                              *stage = std::make_unique<CreditsStage>(*f.app);
                              (*stage)->SetBounds(0, 0, f.app->mWidth, f.app->mHeight);
                              f.app->mWidgetManager->AttachChild(stage->get());
                          });
                          // The first lines crossing the menu's title, fish among them.
                          f.ThenAfter(2000, shoot);
                          // Gone before the application, whose images it holds.
                          f.ThenAfter(1, [&f, stage] {
                              // Detached before it is destroyed, one update after the shot.
                              f.app->mWidgetManager->DetachChild(stage->get());
                              stage->reset();
                          });
                      }});
    return scenes;
}

namespace {
// Null outside RunScreenScene, so PresentFrame then returns a frame with no pixels.
Plat::MemoryPresenter* gPresenter = nullptr;  // the running scene's window
}  // namespace

PresentedFrame PresentFrame(GameTestApp& app)
{
    PresentedFrame frame;
    // A full repaint happens whatever paintFrames says.
    app.DrawFullFrame();
    if (gPresenter != nullptr) {
        frame.width = gPresenter->Width();
        frame.height = gPresenter->Height();
        frame.pixels = gPresenter->Pixels();
    }
    return frame;
}

bool RunScreenScene(const ScreenScene& scene, const std::string& dataFolder,
                    const std::function<void(GameTestApp&)>& shoot)
{
    // An empty dataFolder runs the scene on the tiny data.
    GameFixture f(dataFolder);
    // The program's display over a memory presenter: the frames are real.
    Plat::DrawDriverSetup setup = Plat::DrawDriver::DefaultSetup(Plat::DisplayMode{1024, 768, 32, 60});
    auto presenter = std::make_shared<Plat::MemoryPresenter>();
    gPresenter = presenter.get();
    setup.presenter = presenter;
    // Presenting does not wait for a vertical blank.
    setup.waitForVerticalBlank = false;
    // The previous driver is kept and restored once the application is gone.
    const std::shared_ptr<Plat::DrawDriver> previousDriver = Plat::SetDrawDriver(std::make_shared<Plat::DrawDriver>(setup));
    // Set before Init, so when CreateDisplay runs it builds the program's display on this driver.
    f.app->programDisplay = true;
    bool shot = false;
    // shot becomes true only after the caller's shoot has run.
    scene.stage(f, [&] {
        shoot(*f.app);
        shot = true;
    });
    // Queued after all of the scene's steps, so shutdown comes once every one of them has fired.
    f.Then([&] { f.app->Shutdown(); });
    f.app->Init();
    const bool ended = f.Run(120);
    // The loading thread ends before the application is destroyed, and the driver is restored only
    // after that.
    f.app->WaitForLoadingThread();
    f.app.reset();
    Plat::SetDrawDriver(previousDriver);
    gPresenter = nullptr;
    // Fails both when the watchdog ended the run and when the scene never reached its shot.
    return ended && shot;
}

}  // namespace VornTest
