/*
 * Builds the game on the generated data with a profile written before Init, and optionally queues
 * a level start as the first step. Its helpers wait for an attached board, write level files into
 * the temporary home and read the profile file back.
 */
#include "tests/game/MatchTestSupport.h"

#include <fstream>
#include <sstream>

#include "game/services/UserManager.h"
#include "widgets/WidgetManager.h"

namespace VornTest {

MatchFixture::MatchFixture(const std::string& level, const std::function<void(GameTestApp&)>& beforeInit)
    : f(GeneratedData())
{
    // The profile is on disk before beforeInit and Init run.
    f.WriteProfile(u"Ann");
    if (beforeInit)
        beforeInit(*f.app);
    f.app->Init();
    // Queued as a step, so the level starts only after Init has run.
    if (!level.empty())
        f.Then([this, level] { f.app->StartLevel(level, true); });
}

bool MatchFixture::BoardUp() const
{
    // Attached means the board's parent is the widget manager, not just that the board exists.
    return f.Settled() && Board() != nullptr && Board()->parent == f.app->mWidgetManager;
}

void MatchFixture::WhenBoardUp(std::function<void()> act)
{
    f.Then(std::move(act), [this] { return BoardUp(); });
}

std::string MatchFixture::WriteLevel(const std::string& name, const std::string& text) const
{
    const std::string path = f.home.Sub(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string MatchFixture::ProfileBytes() const
{
    std::ifstream in(Vorn::UserManager::FilePath(), std::ios::binary);
    std::ostringstream bytes;
    // Empty when the file could not be opened.
    bytes << in.rdbuf();
    return bytes.str();
}

std::string MatchLevelText(const std::string& rootAttributes, const std::string& inside)
{
    std::string text = "<Root_Element " + rootAttributes + ">\n"
                       "<CellManagerSettings x_cells_count=\"8\" y_cells_count=\"8\" cell_size=\"60\" "
                       "game_arey_x_start=\"299\" game_arey_y_start=\"115\"><CellsConfigs>";
    // Five kinds, each at probability 1.0, on an 8 by 8 grid.
    for (const char* kind : {"blue", "yellow_tang", "green", "star", "oxygen"})
        text += std::string("<Cell config=\"data/cells/") + kind + ".xml\" prob=\"1.0\"/>";
    return text + "</CellsConfigs></CellManagerSettings>\n" + inside + "</Root_Element>\n";
}

}  // namespace VornTest
