#pragma once
// The game on the generated data with a profile, a match level started from
// the map and its board up; and level files a test writes beside it.
#include <functional>
#include <string>

#include "game/boards/CSimpleBoard.h"
#include "tests/game/support/GameTestSupport.h"

namespace VornTest {

class MatchFixture {
public:
    // An empty level starts nothing: the test starts its own. beforeInit
    // sets the application up before it starts (a demo to record or play).
    explicit MatchFixture(const std::string& level = "data/configs/level_1.xml",
                          const std::function<void(GameTestApp&)>& beforeInit = {});

    // The first step once a match board is up and attached.
    void WhenBoardUp(std::function<void()> act);
    bool Run(int watchdogSeconds = 60) { return f.Run(watchdogSeconds); }
    Vorn::CSimpleBoard* Board() const { return dynamic_cast<Vorn::CSimpleBoard*>(f.app->GetBoard()); }
    bool BoardUp() const;
    // Writes a level file into the temporary home and answers its path.
    std::string WriteLevel(const std::string& name, const std::string& text) const;
    // The profile file as it is on disk.
    std::string ProfileBytes() const;

    GameFixture f;
};

// A small match level: a grid of the usual kinds with the given root
// attributes and the given extra elements inside the root.
std::string MatchLevelText(const std::string& rootAttributes, const std::string& inside);

}  // namespace VornTest
