#pragma once
// A board of the base alone, for the tests of what every board shares: it
// holds a cell grid when the test gives it one and logs what the dialogs
// and the help ask of it. And a recorder of the sounds the game plays.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/app/GameApp.h"
#include "game/services/GameServicesHost.h"
#include "game/services/SoundPlayer.h"
#include "game/boards/CBaseBoard.h"
#include "game/rules/CellManager.h"
#include "tests/game/support/GameTestSupport.h"

namespace VornTest {

class TestBoard : public Vorn::CBaseBoard {
public:
    using CBaseBoard::CBaseBoard;

    std::unique_ptr<Vorn::CellManager> cells;
    std::vector<std::string> log;
    std::vector<std::pair<std::string, bool>> arrivals;

    // Plays on the level's grid (its move searches, clicks and cells).
    void MakeGrid() { cells = std::make_unique<Vorn::CellManager>(mApp, *this, mLevelPath); }

    // The level time runs and the grid plays, as on the boards of play.
    void Tick() override
    {
        CBaseBoard::Tick();
        if (cells)
            cells->Update();
        mLevelTime += 0.01f;
    }
    bool IsLevelWon() override { return false; }
    Vorn::CellManager* GetCellManager() override { return cells.get(); }
    Vorn::Cell* FindCellByName(const std::string& kindName) override
    {
        return cells ? cells->FindCell(kindName) : nullptr;
    }
    void SetPaused(bool paused) override
    {
        CBaseBoard::SetPaused(paused);
        log.push_back(paused ? "pause" : "unpause");
    }
    void RestartLevel() override
    {
        log.push_back("restart");
        CBaseBoard::RestartLevel();
    }
    void ShuffleCells() override { log.push_back("shuffle"); }
    void LeaveToLevelSelect() override { log.push_back("leave"); }
    void OnGoalIconArrived(const std::string& kindName, bool opponentSide) override
    {
        arrivals.emplace_back(kindName, opponentSide);
    }
};

// The application making test boards for every level.
class BoardTestApp : public GameTestApp {
public:
    Vorn::CBaseBoard* MakeBoard(Vorn::LevelKind, const std::string& levelPath) override
    {
        return new TestBoard(*this, levelPath);
    }
    TestBoard* Board() const { return static_cast<TestBoard*>(GetBoard()); }
};

// Records the sounds played through the sound player while it lives.
class SoundLookupLog : public Vorn::GameServicesHost {
public:
    explicit SoundLookupLog(Vorn::GameServicesHost* restore) : mRestore(restore)
    {
        Vorn::SoundPlayer::Instance()->SetApp(this);
    }
    ~SoundLookupLog() override { Vorn::SoundPlayer::Instance()->SetApp(mRestore); }

    int FindSoundId(std::string_view id) override
    {
        names.emplace_back(id);
        return static_cast<int>(names.size());
    }
    int Count(const std::string& name) const
    {
        int n = 0;
        for (const std::string& played : names)
            n += played == name ? 1 : 0;
        return n;
    }

    std::vector<std::string> names;

private:
    Vorn::GameServicesHost* mRestore;
};

// The application on the generated data with a profile, the "Game" group
// loaded and a test board up for the level; run() calls act on it.
class BoardFixture {
public:
    explicit BoardFixture(const std::string& level = "data/configs/level_1.xml");

    // The first step of the test, once the board is up and focused.
    void WhenBoardUp(std::function<void()> act);
    // Runs the steps; the last one should shut the application down.
    bool Run() { return f.Run(60); }
    TestBoard* Board() const { return app->Board(); }

    GameFixture f;
    BoardTestApp* app = nullptr;
};

}  // namespace VornTest
