/*
 * Drives the whole game from one call per update. Step works out which screen is in front and
 * hands a board to a per-kind player that is made fresh for each new board. On the main menu,
 * level map or competition map it instead steers toward the level NextLevel picks from the user
 * manager's ranks, over level lists built once in the constructor. Menu and map actions wait until
 * a screen has been watched for kLookFirst updates and until mIdle, set negative after each click
 * or key, has counted back past zero.
 */
#include "tests/game/GameBot.h"

#include "util/StringUtils.h"
#include "game/services/LevelPath.h"
#include "game/services/UserManager.h"
#include "game/services/XmlNode.h"
#include "game/boards/CPairBoard.h"
#include "game/boards/CPuzzleBoard.h"
#include "game/boards/CSimpleBoard.h"
#include "game/rules/CellManager.h"
#include "game/screens/CButton.h"
#include "game/screens/CCompetitionScreen.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/CSelectLevelScreen.h"
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/MatchBot.h"
#include "tests/game/PairsBot.h"
#include "tests/game/PuzzleBot.h"
#include "widgets/WidgetManager.h"

using namespace Vorn;

namespace VornTest {

namespace {

// Carriage return, sent to confirm the name typed into the name question.
constexpr uint8_t kEnter = 13;
// Updates a new screen is watched before the bot acts on it (it may leave
// by itself, as the map does for the tutorial).
constexpr int kLookFirst = 30;
// Updates after a click on a menu or map before the next action.
constexpr int kAfterClick = 40;

// The kinds of screen Step tells apart; PlaceNone covers loading and any front screen that is none
// of the others.
enum Place : int { PlaceNone, PlaceMenu, PlaceMap, PlaceCompetitions, PlaceBoard };

}  // namespace

GameBot::GameBot(GameTestApp& app, Plat::HeadlessHost& host, std::u16string profileName)
    : mApp(app), mHand(host), mName(std::move(profileName))
{
    // If the level list does not load, mMapLevels stays empty and NextLevel only ever offers
    // competition levels; entries without a config attribute are skipped.
    if (const std::unique_ptr<XmlNode> list = LoadXmlTree(CSelectLevelScreen::kLevelList)) {
        for (unsigned int i = 0; i < list->GetChildCount(); ++i) {
            const XmlAttribute* config = list->GetChild(static_cast<int>(i))->FindAttribute("config");
            if (config != nullptr)
                mMapLevels.push_back(NormaliseLevelPath(config->value));
        }
    }
    // Index id - 1 holds opponent id's level and the level that opens it, so the two vectors stay
    // parallel; OnCompetitionMap depends on that order.
    for (int id = 1; id <= CCompetitionScreen::kOpponents; ++id) {
        mCompetitionLevels.push_back(NormaliseLevelPath(CCompetitionScreen::OpponentOf(id).level));
        mCompetitionOpeners.push_back(NormaliseLevelPath(CCompetitionScreen::OpponentOf(id).openedBy));
    }
}

GameBot::~GameBot() = default;

std::u16string GameBot::RankOf(const std::string& level) const
{
    UserManager* users = mApp.GetUserManager();
    // With no user manager every rank reads empty, so Ranked reports every level as not yet won.
    return users != nullptr ? users->GetLevelRank(level) : std::u16string();
}

bool GameBot::Ranked(const std::string& level) const
{
    const std::u16string rank = RankOf(level);
    // A duel on the map that was lost is marked as such: not won yet.
    return !rank.empty() && rank != u"not_win";
}

// Three passes in priority order: an unranked competition whose opener is completed, then the
// first unranked map level, then any unranked competition. With map level 3 unranked and
// competition 1 opened by a completed level 2, competition 1 comes first.
std::string GameBot::NextLevel() const
{
    UserManager* users = mApp.GetUserManager();
    for (size_t i = 0; i < mCompetitionLevels.size(); ++i) {
        // Without a user manager this pass never matches and Ranked is false everywhere, so the
        // first map level is returned.
        if (users != nullptr && users->HasCompletedLevel(mCompetitionOpeners[i]) && !Ranked(mCompetitionLevels[i]))
            return mCompetitionLevels[i];
    }
    for (const std::string& level : mMapLevels) {
        if (!Ranked(level))
            return level;
    }
    for (const std::string& level : mCompetitionLevels) {
        if (!Ranked(level))
            return level;
    }
    return std::string();
}

bool GameBot::Finished() const
{
    // An empty NextLevel is not enough: no board or load screen may remain, and one of the three
    // navigable screens must be set.
    return NextLevel().empty() && mApp.GetBoard() == nullptr && mApp.mLoadScreen == nullptr &&
           (mApp.mSelectLevelScreen != nullptr || mApp.mCompetitionScreen != nullptr ||
            mApp.mMainMenuScreen != nullptr);
}

std::string GameBot::Where() const
{
    std::string where = FormatString("screen state %d, next level \"%s\"", mApp.mScreenState, NextLevel().c_str());
    if (CBaseBoard* board = mApp.GetBoard()) {
        // Stays -1 when the board is none of the three kinds the bot knows.
        int state = -1;
        if (auto* pairs = dynamic_cast<CPairBoard*>(board))
            state = pairs->GetState();
        else if (auto* puzzle = dynamic_cast<CPuzzleBoard*>(board))
            state = puzzle->GetState();
        where += FormatString(", board of %s at level time %.2f%s", board->GetLevelPath().c_str(),
                              BoardState(*board).levelTime, board->IsPaused() ? ", paused" : "");
        // Match boards add turn, grid phase, oxygen and per-goal progress, and their state
        // replaces any set above.
        if (auto* match = dynamic_cast<CSimpleBoard*>(board)) {
            state = match->GetState();
            const CellManager* cells = match->GetCellManager();
            where += FormatString(", %s turn, grid phase %d, oxygen %.1f",
                                  cells->IsPlayerTurn() ? "player's" : "opponent's",
                                  static_cast<int>(cells->GetPhase()), BoardState(*match).oxygen);
            for (const auto& [kind, goal] : BoardState(*match).playerGoals) {
                // A goal kind not collected yet prints as 0 of its goal.
                const auto got = BoardState(*match).playerCollected.find(kind);
                where += FormatString(", %s %d of %d", kind.c_str(),
                                      got == BoardState(*match).playerCollected.end() ? 0 : got->second, goal);
            }
        }
        where += FormatString(", board state %d", state);
    }
    // Each dialog id from DialogIdHelp to DialogIdCloseApp is looked up in turn, and every open
    // one is listed.
    for (int id = DialogIdHelp; id <= DialogIdCloseApp; ++id) {
        if (mApp.FindDialog(id) != nullptr)
            where += FormatString(", dialog %d up", id);
    }
    return where;
}

void GameBot::NoteBoard(CBaseBoard* board)
{
    // A board met for the first time: a deletion may free the place of the
    // one before it, so a count that starts again tells a new board too.
    if (board == mBoard && board->updateCount >= mBoardUpdates) {
        // Same board still counting up: only its count is followed, and the per-kind players keep
        // their state.
        mBoardUpdates = board->updateCount;
        return;
    }
    // A new board: its path is recorded, the stall counter restarts and all three players are
    // replaced, so nothing from the last board carries over.
    mBoard = board;
    mBoardUpdates = board->updateCount;
    boardsStarted.push_back(board->GetLevelPath());
    mWithoutProgress = 0;
    mMatch = std::make_unique<MatchBot>(mApp, mHand.Host(), MatchBot::Aim::Goals, 0);
    mPairs = std::make_unique<PairsBot>(mApp, mHand.Host());
    mPuzzle = std::make_unique<PuzzleBot>(mApp, mHand.Host());
}

void GameBot::Press(const Widget* button, float screenFade)
{
    // A null, hidden or disabled button is ignored without starting a pause.
    if (button == nullptr || !button->shown || button->disabled)
        return;
    // While the screen is faded, the pointer only moves to the button's centre, with no click and
    // no pause, so the next eligible update tries again.
    if (screenFade < 255) {
        mHand.Move(button->x + button->width / 2, button->y + button->height / 2);
        return;
    }
    mHand.ClickWidget(*button);
    mIdle = -kAfterClick;
}

void GameBot::Step()
{
    ++mWithoutProgress;
    if (UserManager* users = mApp.GetUserManager()) {
        const UserRecord* user = users->GetActiveUser();
        // The active user's count of completed levels, 0 with no active user; any change of it
        // counts as progress.
        const size_t ranked = user != nullptr ? user->mCompletedLevels.size() : 0;
        if (ranked != mRanked)
            mWithoutProgress = 0;
        mRanked = ranked;
    }
    CBaseBoard* board = mApp.GetBoard();

    Place place = PlaceNone;
    // Nothing is acted on until the load screen is gone and loading reports exactly 1.0.
    const bool settled = mApp.mLoadScreen == nullptr && mApp.GetLoadingProgress() == 1.0;
    WidgetManager* root = mApp.mWidgetManager;
    // A screen counts only while it is a direct child of the widget manager; the board is checked
    // first, so it wins over a screen left behind it.
    if (!settled)
        place = PlaceNone;
    else if (board != nullptr && board->parent == root)
        place = PlaceBoard;
    else if (mApp.mMainMenuScreen != nullptr && mApp.mMainMenuScreen->parent == root)
        place = PlaceMenu;
    else if (mApp.mSelectLevelScreen != nullptr && mApp.mSelectLevelScreen->parent == root)
        place = PlaceMap;
    else if (mApp.mCompetitionScreen != nullptr && mApp.mCompetitionScreen->parent == root)
        place = PlaceCompetitions;
    // A change of screen restarts mOnPlace, so kLookFirst is counted from the moment the new
    // screen appeared.
    if (place != mPlace) {
        mPlace = place;
        mOnPlace = 0;
    }
    ++mOnPlace;

    if (place == PlaceBoard) {
        // Must run before the per-kind players are used, since it creates them for a new board.
        NoteBoard(board);
        mApp.paintFrames = mPairs->WantsFrames();
        nameChangeSeen = nameChangeSeen || mPairs->WantsFrames();
        // Only the player matching the board's type gets a step; a board of another type is left
        // alone.
        if (dynamic_cast<CSimpleBoard*>(board) != nullptr)
            mMatch->Step();
        else if (dynamic_cast<CPairBoard*>(board) != nullptr)
            mPairs->Step();
        else if (dynamic_cast<CPuzzleBoard*>(board) != nullptr)
            mPuzzle->Step();
        creditsSeen = creditsSeen || mPuzzle->CreditsSeen();
        return;
    }
    mApp.paintFrames = false;
    // Because of short-circuiting, mIdle only counts up once a settled screen has been watched for
    // kLookFirst updates, so a pause lasts kAfterClick such updates.
    if (place == PlaceNone || mOnPlace < kLookFirst || ++mIdle < 0)
        return;
    switch (place) {
    case PlaceMenu:
        OnMainMenu();
        break;
    case PlaceMap:
        // Dialogs over the map are answered first, and an answer costs the same pause as a click.
        if (mHand.AnswerDialogs(mApp, false))
            mIdle = -kAfterClick;
        else
            OnLevelMap();
        break;
    case PlaceCompetitions:
        OnCompetitionMap();
        break;
    // PlaceNone and PlaceBoard have already returned above.
    default:
        break;
    }
}

void GameBot::OnMainMenu()
{
    // The name question takes two turns: the first types the profile name and the next sends
    // Enter, each followed by a pause.
    auto* create = dynamic_cast<GameDialog*>(mApp.FindDialog(DialogIdCreateUser));
    if (create != nullptr) {
        if (!create->IsFullyOpen())
            return;
        // The suggested name is selected: typing replaces it.
        if (!mNameTyped) {
            mHand.Type(mName);
            mNameTyped = true;
        } else {
            mHand.Key(kEnter);
            ++createQuestions;
            mNameTyped = false;
        }
        mIdle = -kAfterClick;
        return;
    }
    // Step only calls this with PlaceMenu, which requires mMainMenuScreen to be non-null.
    CMainMenuScreen& menu = *mApp.mMainMenuScreen;
    if (CMainMenuScreen::IsSplashPending() || mApp.FindDialog(DialogIdUserManager) != nullptr)
        return;
    const std::string next = NextLevel();
    if (next.empty())
        return;
    // A level path containing "competition" is reached through the competition map, any other
    // through the level map.
    const bool competition = next.find("competition") != std::string::npos;
    Press(menu.GetButton(competition ? CMainMenuScreen::kCompetition : CMainMenuScreen::kLevelMap),
          menu.GetFadeAlpha());
}

void GameBot::OnLevelMap()
{
    // The reference cast throws std::bad_cast if the screen is of another type.
    auto& map = dynamic_cast<CSelectLevelScreen&>(*mApp.mSelectLevelScreen);
    const std::string next = NextLevel();
    if (next.empty())
        return;
    // The competition map is reached from the main menu, so the bot backs out first.
    if (next.find("competition") != std::string::npos) {
        Press(map.Button(CSelectLevelScreen::kBack), map.FadeAlpha());
        return;
    }
    if (map.CurrentLevel() == next) {
        Press(map.Button(CSelectLevelScreen::kNext), map.FadeAlpha());
        return;
    }
    // A level before the current one (a duel lost): its icon.
    for (const CSelectLevelScreen::LevelEntry& level : map.Levels()) {
        // A next level absent from the map's entries leaves the bot doing nothing here.
        if (level.config != next)
            continue;
        if (map.FadeAlpha() < 255) {
            mHand.MoveDesign(level.x, level.y);
            return;
        }
        mHand.ClickDesign(level.x, level.y);
        mIdle = -kAfterClick;
        return;
    }
}

void GameBot::OnCompetitionMap()
{
    auto& screen = dynamic_cast<CCompetitionScreen&>(*mApp.mCompetitionScreen);
    const std::string next = NextLevel();
    for (int id = 1; id <= CCompetitionScreen::kOpponents; ++id) {
        // mCompetitionLevels is indexed id - 1, matching the opponent button ids 1 to kOpponents.
        if (mCompetitionLevels[id - 1] == next) {
            Press(screen.Button(id), screen.FadeAlpha());
            return;
        }
    }
    // A map level as next means backing out to the menu; with nothing left, the bot stays put.
    if (!next.empty())
        Press(screen.Button(CCompetitionScreen::kBack), screen.FadeAlpha());
}

}  // namespace VornTest
