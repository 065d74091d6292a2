// The screens of the contact sheet (ScreenScenes.h) on the generated data,
// checked for what can be measured from the strings a frame draws: every
// text inside the box it belongs to (the screen, its clip, its dialog, the
// name plate), no two HUD texts over one another, every goal count and the
// labels beside the right numbers, and the comics phrase drawn where it
// shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "util/StringUtils.h"
#include "game/services/UIScale.h"
#include "game/boards/CSimpleBoard.h"
#include "game/rules/CellManager.h"
#include "game/screens/GameDialogId.h"
#include "graphics/MemoryImage.h"
#include "tests/game/BoardTestAccess.h"
#include "tests/game/support/ScreenScenes.h"
#include "tests/game/TextRecorder.h"
#include "util/GccFalseAlarms.h"
#include "widgets/Dialog.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace {

using namespace Vorn;
using namespace VornTest;

std::string Describe(const DrawnText& t)
{
    VORN_STRING_PLUS_FALSE_ALARM_BEGIN
    return "\"" + WideToNarrow(t.text) + "\" at (" + std::to_string(t.box.x) + ", " + std::to_string(t.box.y) +
           ", " + std::to_string(t.box.width) + " x " + std::to_string(t.box.height) + ")";
    VORN_STRING_PLUS_FALSE_ALARM_END
}

bool Inside(const Rect& inner, const Rect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool Overlap(const Rect& a, const Rect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The strings of one presented frame that can be seen (not fully
// transparent), and the frame.
std::vector<DrawnText> FrameTexts(GameTestApp& app, PresentedFrame* frame = nullptr)
{
    TextRecorder recorder(app.mWidgetManager->drawImage);
    PresentedFrame presented = PresentFrame(app);
    if (frame != nullptr)
        *frame = std::move(presented);
    std::vector<DrawnText> seen;
    for (const DrawnText& t : recorder.texts) {
        if (t.color.alpha > 0)
            seen.push_back(t);
    }
    return seen;
}

// Every text on the screen and not cut by the clip it was drawn under. A
// widget may draw a text again under a narrower clip (the selected part of
// an edit field): the text counts as whole when one of its draws at that
// place is.
void ExpectAllInsideTheirClips(const std::vector<DrawnText>& texts, const Rect& screen)
{
    for (const DrawnText& t : texts) {
        EXPECT_TRUE(Inside(t.box, screen)) << Describe(t) << " leaves the screen";
        const bool whole = std::any_of(texts.begin(), texts.end(), [&](const DrawnText& other) {
            return other.text == t.text && other.box.x == t.box.x && other.box.y == t.box.y &&
                   Inside(other.box, other.clip);
        });
        EXPECT_TRUE(whole) << Describe(t) << " is cut by its clip (" << t.clip.x << ", " << t.clip.y << ", "
                           << t.clip.width << " x " << t.clip.height << ")";
    }
}

// Every text that reaches into the dialog lies wholly inside it.
void ExpectInsideDialog(GameTestApp& app, int dialogId, const std::vector<DrawnText>& texts)
{
    const Widget* dialog = app.FindDialog(dialogId);
    ASSERT_NE(dialog, nullptr);
    const Rect box(dialog->x, dialog->y, dialog->width, dialog->height);
    int inside = 0;
    for (const DrawnText& t : texts) {
        if (!Overlap(t.box, box))
            continue;
        EXPECT_TRUE(Inside(t.box, box)) << Describe(t) << " leaves the dialog";
        ++inside;
    }
    EXPECT_GT(inside, 0) << "the dialog drew no text";
}

// The label drawn nearest to a number's baseline, on its left.
std::u16string LabelBeside(const std::vector<DrawnText>& texts, const DrawnText& number)
{
    const DrawnText* best = nullptr;
    for (const DrawnText& t : texts) {
        if (t.box.x >= number.box.x || t.text.empty() || (t.text[0] >= u'0' && t.text[0] <= u'9'))
            continue;
        if (best == nullptr || std::abs(t.box.y - number.box.y) < std::abs(best->box.y - number.box.y))
            best = &t;
    }
    return best != nullptr ? best->text : std::u16string();
}

void ExpectHud(GameTestApp& app, const std::vector<DrawnText>& texts)
{
    auto* board = dynamic_cast<CSimpleBoard*>(app.GetBoard());
    ASSERT_NE(board, nullptr);
    // No two texts over one another (a shadowed text is drawn twice).
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = i + 1; j < texts.size(); ++j) {
            if (texts[i].text != texts[j].text) {
                EXPECT_FALSE(Overlap(texts[i].box, texts[j].box))
                    << Describe(texts[i]) << " runs into " << Describe(texts[j]);
            }
        }
    }
    auto find = [&](const std::u16string& text) -> const DrawnText* {
        auto it = std::find_if(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == text; });
        return it == texts.end() ? nullptr : &*it;
    };
    // Every count of a goal still open; a level with collect cells shows
    // the player's icons alone.
    if (!board->GetCellManager()->HasCollectCells()) {
        for (const auto& [kind, goal] : BoardState(*board).playerGoals) {
            const int shown = BoardState(*board).playerShown[kind];
            if (shown < goal) {
                EXPECT_NE(find(FormatWideString(u"%d/%d", shown, goal)), nullptr) << kind;
            }
        }
    }
    for (const auto& [kind, goal] : BoardState(*board).opponentGoals) {
        const int shown = BoardState(*board).opponentShown[kind];
        if (shown < goal) {
            EXPECT_NE(find(FormatWideString(u"%d/%d", shown, goal)), nullptr) << "opponent's " << kind;
        }
    }
    const DrawnText* score = find(FormatWideString(u"%d", board->GetShownScore()));
    const DrawnText* oxygen =
        find(FormatWideString(u"%d/%d", static_cast<int>(BoardState(*board).oxygen), BoardState(*board).maxOxygen));
    ASSERT_NE(score, nullptr);
    ASSERT_NE(oxygen, nullptr);
    EXPECT_EQ(LabelBeside(texts, *score), u"Score");
    EXPECT_EQ(LabelBeside(texts, *oxygen), u"Oxygen");
}

class ScreenLayoutTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScreenLayoutTest, TextsStayInTheirBoxes)
{
    std::vector<ScreenScene> scenes = AllScreenScenes();
    auto scene = std::find_if(scenes.begin(), scenes.end(), [&](const ScreenScene& s) { return s.name == GetParam(); });
    ASSERT_NE(scene, scenes.end());
    const std::string name = GetParam();
    const bool reached = RunScreenScene(*scene, GeneratedData(), [&](GameTestApp& app) {
        PresentedFrame frame;
        const std::vector<DrawnText> texts = FrameTexts(app, &frame);
        EXPECT_FALSE(texts.empty());
        // The credits scroll through the screen's edges.
        if (name != "credits")
            ExpectAllInsideTheirClips(texts, Rect(0, 0, app.mWidth, app.mHeight));
        const float s = GetUIScale();
        if (name == "menu") {
            // The name plate holds both of its lines.
            Image* plate = app.GetCachedImage("images/menu/profiles_button");
            ASSERT_NE(plate, nullptr);
            const Rect box(static_cast<int>((170 - plate->GetWidth() / 2) * s), static_cast<int>(10 * s),
                           static_cast<int>(plate->GetWidth() * s), static_cast<int>(plate->GetHeight() * s));
            for (const std::u16string& line : {app.GetText(1005) + LongestName(), app.GetText(1006)}) {
                auto it = std::find_if(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == line; });
                ASSERT_NE(it, texts.end()) << WideToNarrow(line);
                EXPECT_TRUE(Inside(it->box, box)) << Describe(*it) << " leaves the name plate";
            }
        }
        const std::map<std::string, int> dialogs{
            {"profiles", DialogIdUserManager}, {"create", DialogIdCreateUser},
            {"delete", DialogIdDeleteUser},    {"options", DialogIdOptions}};
        if (auto d = dialogs.find(name); d != dialogs.end())
            ExpectInsideDialog(app, d->second, texts);
        if (name == "match" || name == "duel")
            ExpectHud(app, texts);
        if (name == "comics") {
            // Some of the first phrase is typed out, in letters that show on
            // what lies under them.
            ASSERT_FALSE(frame.pixels.empty());
            int letters = 0;
            int litPixels = 0;
            for (const DrawnText& t : texts) {
                if (t.text.size() != 1 || t.text[0] == u' ')
                    continue;
                ++letters;
                for (int y = std::max(0, t.box.y); y < std::min(frame.height, t.box.y + t.box.height); ++y) {
                    for (int x = std::max(0, t.box.x); x < std::min(frame.width, t.box.x + t.box.width); ++x)
                        litPixels += (frame.pixels[y * frame.width + x] & 0xFFFFFF) != 0 ? 1 : 0;
                }
            }
            EXPECT_GT(letters, 5) << "no phrase typed out";
            EXPECT_GT(litPixels, letters * 20) << "the phrase is drawn on black";
        }
    });
    EXPECT_TRUE(reached) << "the scene was not reached";
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, ScreenLayoutTest,
                         ::testing::Values("menu", "profiles", "create", "delete", "options", "levelmap", "duels",
                                           "match", "duel", "pairs", "puzzle", "comics", "credits"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
