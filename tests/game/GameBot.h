#pragma once
// A player of the whole game through the window's input: from the first
// start (the name question) through the main menu, the level map and the
// competition map into every level, each played by the player of its kind
// (MatchBot, PairsBot, PuzzleBot). It goes for the first level of the map
// that has no rank (or only a lost duel's), and for a competition as soon
// as the map has opened it. Called once per update; it decides from what the
// game shows and holds, never from the time or from addresses.
#include <memory>
#include <string>
#include <vector>

#include "tests/game/BotHand.h"
#include "tests/game/support/GameTestSupport.h"

namespace Vorn {
class CBaseBoard;
}  // namespace Vorn

namespace VornTest {

class MatchBot;
class PairsBot;
class PuzzleBot;

class GameBot {
public:
    // profileName: what it answers to the name question.
    GameBot(GameTestApp& app, Vorn::Plat::HeadlessHost& host, std::u16string profileName);
    ~GameBot();

    void Step();

    // The map's levels in their order and every competition level.
    const std::vector<std::string>& MapLevels() const { return mMapLevels; }
    const std::vector<std::string>& CompetitionLevels() const { return mCompetitionLevels; }
    // The level the bot goes for next; empty once every level is ranked.
    std::string NextLevel() const;
    // Every level ranked and the game on a map or the main menu.
    bool Finished() const;
    // Updates since a board came up or a rank changed.
    int UpdatesWithoutProgress() const { return mWithoutProgress; }
    // Where the bot is, for a failure message.
    std::string Where() const;

    // What the run met on the way.
    std::vector<std::string> boardsStarted;  // level paths, one a board
    int createQuestions = 0;                  // name questions answered
    bool creditsSeen = false;
    bool nameChangeSeen = false;

private:
    std::u16string RankOf(const std::string& level) const;
    bool Ranked(const std::string& level) const;
    void NoteBoard(Vorn::CBaseBoard* board);
    void OnMainMenu();
    void OnLevelMap();
    void OnCompetitionMap();
    // Clicks a button once the screen shows it at full strength; a pointer
    // move first wakes a screen that has faded for want of one.
    void Press(const Vorn::Widget* button, float screenFade);

    GameTestApp& mApp;
    BotHand mHand;
    std::u16string mName;
    std::vector<std::string> mMapLevels;
    std::vector<std::string> mCompetitionLevels;
    std::vector<std::string> mCompetitionOpeners;
    std::unique_ptr<MatchBot> mMatch;
    std::unique_ptr<PairsBot> mPairs;
    std::unique_ptr<PuzzleBot> mPuzzle;
    Vorn::CBaseBoard* mBoard = nullptr;
    int mBoardUpdates = 0;
    int mPlace = 0;    // the kind of screen the bot last saw
    int mOnPlace = 0;  // updates on it
    int mIdle = 0;
    bool mNameTyped = false;
    int mWithoutProgress = 0;
    size_t mRanked = 0;
};

}  // namespace VornTest
