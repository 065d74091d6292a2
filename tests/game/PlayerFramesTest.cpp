// What the player sees on the generated data, measured in the presented
// frame: the level's sea under a board from the first frame of its entrance,
// and an idle level map that shows nothing where its faded icons were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "game/services/UIScale.h"
#include "game/boards/CBaseBoard.h"
#include "game/screens/CButton.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/CSelectLevelScreen.h"
#include "game/screens/ScreenFader.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/support/DialogsTestSupport.h"
#include "tests/game/support/ScreenScenes.h"
#include "widgets/WidgetManager.h"

namespace {

using namespace Vorn;
using namespace VornTest;

std::string FramesLevel(int n)
{
    return "data/configs/level_" + std::to_string(n) + ".xml";
}

// One profile that has done the levels before `next`, past its first visit.
void FramesProfile(GameFixture& f, int next)
{
    std::vector<CompletedLevel> done;
    for (int n = 1; n < next; ++n)
        done.push_back({FramesLevel(n), u"gold"});
    WriteProfiles(f, {{u"Ann", done, {{u"tutorial", 1}, {u"competition_open_help", 1}}}});
}

bool FramesMenuUp(GameFixture& f)
{
    return f.Settled() && f.app->mMainMenuScreen != nullptr && f.app->mMainMenuScreen->GetCoverAlpha() <= 0;
}

std::uint32_t FramePixel(const PresentedFrame& frame, int x, int y)
{
    x = std::clamp(x, 0, frame.width - 1);
    y = std::clamp(y, 0, frame.height - 1);
    return frame.pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)];
}

// How much warmer than blue the frame is on a ring around (x, y): the
// middle of sixteen samples, so that a dot of the route under a few of them
// does not count. Light shafts brighten red and blue alike.
int RingWarmth(const PresentedFrame& frame, float x, float y, float radius)
{
    std::vector<int> warmth;
    for (int k = 0; k < 16; ++k) {
        const double a = k * std::numbers::pi / 8;
        const std::uint32_t p = FramePixel(frame, static_cast<int>(x + radius * std::cos(a)),
                                           static_cast<int>(y + radius * std::sin(a)));
        warmth.push_back(static_cast<int>((p >> 16) & 0xFF) - static_cast<int>(p & 0xFF));
    }
    std::nth_element(warmth.begin(), warmth.begin() + 8, warmth.end());
    return warmth[8];
}

// The frame on the first update a board of the level is up: its parts far
// out, the sea already in place over the whole window. The fader's veil,
// which darkens the whole frame alike, is taken off to see what lies under it.
TEST(ScreenFacts, TheLevelsSeaFillsTheTopOfTheFirstFrameOfItsEntrance)
{
    struct Case {
        int level;
        const char* kind;
    };
    for (const Case c : {Case{2, "match"}, Case{3, "pairs"}}) {
        SCOPED_TRACE(c.kind);
        const ScreenScene scene{"entrance", [&c](GameFixture& f, std::function<void()> shoot) {
                                    FramesProfile(f, c.level);
                                    f.Then([&f, &c] { f.app->StartLevel(FramesLevel(c.level), true); },
                                           [&f] { return FramesMenuUp(f); });
                                    f.Then(shoot, [&f] {
                                        return f.Settled() && f.app->GetBoard() != nullptr &&
                                               f.app->GetBoard()->parent == f.app->mWidgetManager;
                                    });
                                }};
        const bool reached = RunScreenScene(scene, GeneratedData(), [](GameTestApp& app) {
            EXPECT_GT(BoardState(*app.GetBoard()).slideDistance, 900) << "not the entrance";
            for (int i = 0; i < 128; ++i)
                ScreenFader::Instance()->Update();
            const PresentedFrame frame = PresentFrame(app);
            // The top quarter, where the board parts come down from.
            int black = 0;
            for (int y = 0; y < frame.height / 4; ++y) {
                for (int x = 0; x < frame.width; ++x) {
                    const std::uint32_t p = FramePixel(frame, x, y);
                    const int brightest = std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
                    black += brightest < 24 ? 1 : 0;
                }
            }
            EXPECT_EQ(black, 0) << "black pixels in the top quarter of the window";
        });
        EXPECT_TRUE(reached);
    }
}

// Left alone the map fades the icons far from the current level away; where
// they were it shows the water, with no mark of its own to outlast them.
TEST(ScreenFacts, AnIdleMapShowsNothingWhereItsFadedIconsWere)
{
    const ScreenScene scene{"idle map", [](GameFixture& f, std::function<void()> shoot) {
                                FramesProfile(f, 3);
                                f.Then([&f] {
                                    ClickWidget(f, f.app->mMainMenuScreen->GetButton(CMainMenuScreen::kLevelMap));
                                },
                                       [&f] { return FramesMenuUp(f); });
                                // The pointer stays where it clicked.
                                f.Then(shoot, [&f] {
                                    auto* map = dynamic_cast<CSelectLevelScreen*>(f.app->mSelectLevelScreen);
                                    if (!f.Settled() || map == nullptr || map->FadeAlpha() > 0)
                                        return false;
                                    // Every icon four places or more from the current one gone.
                                    const auto& levels = map->Levels();
                                    for (size_t i = 0; i < levels.size(); ++i) {
                                        if (std::abs(static_cast<int>(i) - map->CurrentIndex()) >= 4 &&
                                            levels[i].alpha > 0)
                                            return false;
                                    }
                                    return true;
                                });
                            }};
    const bool reached = RunScreenScene(scene, GeneratedData(), [](GameTestApp& app) {
        auto& map = dynamic_cast<CSelectLevelScreen&>(*app.mSelectLevelScreen);
        const PresentedFrame frame = PresentFrame(app);
        const float s = GetUIScale();
        // On the icon's face against the water beyond its reach.
        auto mark = [&](const CSelectLevelScreen::LevelEntry& level) {
            const float x = level.x * s;
            const float y = level.y * s;
            return RingWarmth(frame, x, y, 16 * s) - RingWarmth(frame, x, y, 48 * s);
        };
        int faded = 0;
        for (const CSelectLevelScreen::LevelEntry& level : map.Levels()) {
            if (level.alpha != 0)
                continue;
            ++faded;
            EXPECT_LT(mark(level), 50) << level.config << " faded, yet its place stands out";
        }
        EXPECT_GT(faded, 20);
        // The measure sees an icon that is there: the current level's.
        ASSERT_GE(map.CurrentIndex(), 0);
        EXPECT_GT(mark(map.Levels()[static_cast<size_t>(map.CurrentIndex())]), 50);
    });
    EXPECT_TRUE(reached);
}

}  // namespace
