/*
 * Builds the app on the generated data with Ann's profile, queues the level's start after Init,
 * and holds the test's first step until a board is shown.
 */
#include "tests/game/BoardTestSupport.h"

#include "widgets/WidgetManager.h"

namespace VornTest {

BoardFixture::BoardFixture(const std::string& level) : f(GeneratedData())
{
    f.app = std::make_unique<BoardTestApp>();
    f.app->SetHost(f.host.get());
    f.app->SetSettingsPath(f.home.Sub("settings.ini"));
    app = static_cast<BoardTestApp*>(f.app.get());
    f.WriteProfile(u"Ann");
    app->Init();
    f.Then([this, level] { app->StartLevel(level, true); });
}

void BoardFixture::WhenBoardUp(std::function<void()> act)
{
    f.Then(std::move(act), [this] {
        // A board that exists counts only once the widget manager is its parent, so act never runs
        // on a board outside the widget tree.
        return f.Settled() && app->GetBoard() != nullptr && app->GetBoard()->parent == app->mWidgetManager;
    });
}

}  // namespace VornTest
