// The screens of the contact sheet (ScreenScenes.h) on the generated data,
// checked for what can be measured from the strings a frame draws: every
// text inside the box it belongs to (the screen, its clip, its dialog, the
// name plate), no two HUD texts over one another, every goal count and the
// labels beside the right numbers, and the comics phrase drawn where it
// shows; and single screens' facts measured in their pixels and pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "util/StringUtils.h"
#include "game/services/UIScale.h"
#include "game/boards/CSimpleBoard.h"
#include "game/rules/Cell.h"
#include "game/rules/CellManager.h"
#include "game/screens/CButton.h"
#include "game/screens/CCompetitionScreen.h"
#include "game/screens/ComicsScene.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/HelpDialog.h"
#include "graphics/Graphics.h"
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

// One scene of the sheet, shot as the window shows it.
bool RunNamedScene(const std::string& name, const std::function<void(GameTestApp&)>& shoot)
{
    for (const ScreenScene& scene : AllScreenScenes()) {
        if (scene.name == name)
            return RunScreenScene(scene, GeneratedData(), shoot);
    }
    ADD_FAILURE() << "no scene " << name;
    return false;
}

TEST_P(ScreenLayoutTest, TextsStayInTheirBoxes)
{
    const std::string name = GetParam();
    const bool reached = RunNamedScene(GetParam(), [&](GameTestApp& app) {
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

// ------------------------------------------------------------ measured facts of single screens

const DrawnText* FindText(const std::vector<DrawnText>& texts, const std::u16string& text)
{
    auto it = std::find_if(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == text; });
    return it == texts.end() ? nullptr : &*it;
}

std::uint32_t PixelAt(const PresentedFrame& frame, int x, int y)
{
    return frame.pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)];
}

// A picture's alpha, 0 outside it.
struct AlphaMap {
    explicit AlphaMap(MemoryImage& image) : pixels(image.GetPixels()), width(image.GetWidth()), height(image.GetHeight()) {}
    int At(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : static_cast<int>(pixels[y * width + x] >> 24);
    }
    const std::uint32_t* pixels;
    int width;
    int height;
};

TEST(ScreenFacts, NewCellsFallInFromUnderTheGridsTopEdge)
{
    const bool reached = RunNamedScene("fill", [](GameTestApp& app) {
        auto* board = dynamic_cast<CSimpleBoard*>(app.GetBoard());
        ASSERT_NE(board, nullptr);
        CellManager* cells = board->GetCellManager();
        const Point origin = cells->GetGridOrigin();
        const float half = static_cast<float>(cells->GetCellSize()) / 2;
        int fallingIn = 0;
        for (int col = 0; col < cells->GetColumns(); ++col) {
            for (int row = 0; row < cells->GetRows(); ++row) {
                const Cell* cell = cells->GetCell(col, row);
                if (cell != nullptr && cell->GetBirthDelay() <= 0 &&
                    cell->GetCenter().y - half < static_cast<float>(origin.y))
                    ++fallingIn;
            }
        }
        ASSERT_GT(fallingIn, 0) << "no cell on its way in across the grid's top edge";
        // The grid alone, on a clear picture of the window.
        MemoryImage canvas;
        canvas.CreateEmpty(app.mWidth, app.mHeight);
        Graphics g(&canvas);
        cells->Draw(g);
        const int top = static_cast<int>(static_cast<float>(origin.y) * GetUIScale());
        const AlphaMap drawn(canvas);
        int over = 0;
        int inside = 0;
        for (int y = 0; y < canvas.GetHeight(); ++y) {
            for (int x = 0; x < canvas.GetWidth(); ++x) {
                if (drawn.At(x, y) != 0)
                    ++(y < top ? over : inside);
            }
        }
        EXPECT_EQ(over, 0) << "cell pixels above the grid's top edge (y " << top << ")";
        EXPECT_GT(inside, 0);
    });
    EXPECT_TRUE(reached);
}

// The selected name stands inside its bar, with bar above and below its
// letters' box, and the bar stops short of the name on the line above.
TEST(ScreenFacts, TheSelectedProfileNameSitsInsideItsBarClearOfTheLineAbove)
{
    const bool reached = RunNamedScene("profiles", [](GameTestApp& app) {
        PresentedFrame frame;
        const std::vector<DrawnText> texts = FrameTexts(app, &frame);
        const DrawnText* selected = FindText(texts, LongestName());
        const DrawnText* above = FindText(texts, u"Bob");
        ASSERT_NE(selected, nullptr);
        ASSERT_NE(above, nullptr);
        ASSERT_LT(above->box.y, selected->box.y);
        // Left of the name and inside the bar: the bar's blue (the name's
        // letters are white).
        const int x = selected->box.x - 6;
        auto bar = [&](int y) {
            const std::uint32_t p = PixelAt(frame, x, y);
            return static_cast<int>(p & 0xFF) > static_cast<int>((p >> 16) & 0xFF) + 60;
        };
        for (int y = selected->box.y; y < selected->box.y + selected->box.height; ++y)
            ASSERT_TRUE(bar(y)) << "no bar at row " << y << " beside " << Describe(*selected);
        int barTop = selected->box.y;
        while (barTop > 0 && bar(barTop - 1))
            --barTop;
        int barBottom = selected->box.y + selected->box.height - 1;
        while (barBottom + 1 < frame.height && bar(barBottom + 1))
            ++barBottom;
        EXPECT_LT(barTop, selected->box.y) << "the name touches the bar's top edge";
        EXPECT_GT(barBottom, selected->box.y + selected->box.height - 1) << "the name sits on the bar's bottom edge";
        EXPECT_GT(barTop, above->box.y + above->box.height) << "the bar reaches the line above";
    });
    EXPECT_TRUE(reached);
}

// The delete question: its title on a line of its own above the question,
// the two in the middle of the dialog's light field.
TEST(ScreenFacts, TheDeleteQuestionHasItsTitleAndStandsInTheMiddleOfTheField)
{
    const bool reached = RunNamedScene("delete", [](GameTestApp& app) {
        const std::vector<DrawnText> texts = FrameTexts(app);
        const Widget* dialog = app.FindDialog(DialogIdDeleteUser);
        ASSERT_NE(dialog, nullptr);
        const DrawnText* title = FindText(texts, app.GetText(1093));
        const DrawnText* question = nullptr;
        for (const DrawnText& t : texts) {
            if (t.text.find(LongestName()) != std::u16string::npos)
                question = &t;
        }
        ASSERT_NE(title, nullptr);
        ASSERT_NE(question, nullptr);
        EXPECT_LE(title->box.y + title->box.height, question->box.y) << "the title runs into the question";
        // The picture's light field, down a column right of the texts and
        // left of the frame's bubbles, where no button covers it.
        auto* back = dynamic_cast<MemoryImage*>(app.GetResourceImage("IMAGE_EXIT_DIALOG", true));
        ASSERT_NE(back, nullptr);
        const float s = GetUIScale();
        const int x = back->GetWidth() - 22;
        auto light = [&](int y) {
            const std::uint32_t p = back->GetPixels()[y * back->GetWidth() + x];
            return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
        };
        int fieldTop = -1;
        int fieldBottom = -1;
        for (int y = 0; y < back->GetHeight(); ++y) {
            if (!light(y))
                continue;
            if (fieldTop < 0)
                fieldTop = dialog->y + static_cast<int>(static_cast<float>(y) * s);
            fieldBottom = dialog->y + static_cast<int>(static_cast<float>(y) * s);
        }
        ASSERT_GE(fieldTop, 0) << "no light field";
        const int textsMiddle = (title->box.y + question->box.y + question->box.height) / 2;
        const int fieldMiddle = (fieldTop + fieldBottom) / 2;
        EXPECT_LE(std::abs(textsMiddle - fieldMiddle), 10)
            << "the texts around y " << textsMiddle << ", the field from " << fieldTop << " to " << fieldBottom;
    });
    EXPECT_TRUE(reached);
}

// Without a full-screen box to tick, its words are a line of their own
// across the dialog, not a label beside the box's empty place.
TEST(ScreenFacts, FullScreenOnlyIsALineOfItsOwnWhenThereIsNoBox)
{
    const bool reached = RunNamedScene("options", [](GameTestApp& app) {
        const std::vector<DrawnText> texts = FrameTexts(app);
        const Widget* dialog = app.FindDialog(DialogIdOptions);
        ASSERT_NE(dialog, nullptr);
        const DrawnText* only = FindText(texts, app.GetText(1025));
        const DrawnText* tips = FindText(texts, app.GetText(1024));
        ASSERT_NE(only, nullptr) << "the scene shows the full-screen box";
        ASSERT_NE(tips, nullptr);
        const int middle = dialog->x + dialog->width / 2;
        EXPECT_LE(std::abs(only->box.x + only->box.width / 2 - middle), 1) << Describe(*only);
        EXPECT_NE(only->box.x, tips->box.x) << "in the labels' column";
        EXPECT_FALSE(Overlap(only->box, tips->box));
    });
    EXPECT_TRUE(reached);
}

// Every duel card's stars stand on the card's plate, beside its portrait
// rather than across the portrait's rim.
TEST(ScreenFacts, TheDuelStarsStandOnThePlateBesideThePortrait)
{
    const bool reached = RunNamedScene("duels", [](GameTestApp& app) {
        auto* screen = dynamic_cast<CCompetitionScreen*>(app.mCompetitionScreen);
        ASSERT_NE(screen, nullptr);
        Image* star = app.GetCachedImage("images/menu/star");
        auto* plate = dynamic_cast<MemoryImage*>(app.GetResourceImage("IMAGE_COMPETITION_BUTTON", true));
        ASSERT_TRUE(star && plate);
        const AlphaMap plateAlpha(*plate);
        const float s = GetUIScale();
        int stars = 0;
        for (int id = 1; id <= CCompetitionScreen::kOpponents; ++id) {
            const CButton* card = screen->Button(id);
            ASSERT_NE(card, nullptr);
            auto* portrait = dynamic_cast<MemoryImage*>(card->buttonImage);
            ASSERT_NE(portrait, nullptr) << "card " << id << " has no portrait";
            const AlphaMap portraitAlpha(*portrait);
            for (int k = 0; k < id; ++k) {
                const Point at = screen->StarPosition(id, k);
                // The star's corners and middle, in the card's picture pixels.
                const int left = static_cast<int>((at.x - card->x) / s);
                const int top = static_cast<int>((at.y - card->y) / s);
                const int right = left + star->GetWidth() - 1;
                const int bottom = top + star->GetHeight() - 1;
                for (const auto& [px, py] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom},
                                             {(left + right) / 2, (top + bottom) / 2}}) {
                    ASSERT_TRUE(px >= 0 && py >= 0 && px < plate->GetWidth() && py < plate->GetHeight());
                    EXPECT_GE(plateAlpha.At(px, py), 128) << "card " << id << " star " << k << " off the plate";
                }
                for (int py = top; py <= bottom; ++py) {
                    for (int px = left; px <= right; ++px)
                        EXPECT_LT(portraitAlpha.At(px, py), 128)
                            << "card " << id << " star " << k << " over the portrait at (" << px << ", " << py << ")";
                }
                ++stars;
            }
        }
        EXPECT_EQ(stars, 36);
    });
    EXPECT_TRUE(reached);
}

// ------------------------------------------------------------ the comics' own picture

int Brightness(std::uint32_t pixel)
{
    return (2126 * ((pixel >> 16) & 0xFF) + 7152 * ((pixel >> 8) & 0xFF) + 722 * (pixel & 0xFF)) / 10000;
}

// While a comics scene plays the board paints the scene alone: the scene
// brings the sea it lies on, and its speech bubble is one outline, with no
// rim left across the place where its tail joins it.
TEST(ScreenLayoutComicsTest, TheSceneLiesOnItsOwnSeaAndItsBubbleIsOneOutline)
{
    const bool reached = RunNamedScene("comics", [&](GameTestApp& app) {
        PresentedFrame frame;
        const std::vector<DrawnText> texts = FrameTexts(app, &frame);
        ASSERT_EQ(frame.width, 1024);
        auto* board = dynamic_cast<CSimpleBoard*>(app.GetBoard());
        ASSERT_NE(board, nullptr);
        const ComicsScene* comics = BoardState(*board).comics.get();
        ASSERT_NE(comics, nullptr);
        const ComicsPhrase& phrase = comics->GetPhrases().at(comics->GetPhraseIndex());
        std::vector<const ComicsObject*> shown;
        for (const ComicsObject& o : comics->GetObjects())
            shown.push_back(&o);
        for (const ComicsObject& o : phrase.objects)
            shown.push_back(&o);
        // The figures and the bubbles: every picture smaller than the screen.
        std::vector<Rect> figures;
        const ComicsObject* bubble = nullptr;
        for (const ComicsObject* o : shown) {
            if (o->image == nullptr || (o->image->GetWidth() >= 1024 && o->image->GetHeight() >= 768))
                continue;
            const Rect box(static_cast<int>(o->x), static_cast<int>(o->y), o->image->GetWidth(), o->image->GetHeight());
            figures.push_back(box);
            if (box.Contains(phrase.x, phrase.y))
                bubble = o;
        }
        int outside = 0;
        int black = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                if (std::any_of(figures.begin(), figures.end(), [&](const Rect& r) { return r.Contains(x, y); }))
                    continue;
                ++outside;
                black += Brightness(frame.pixels[y * frame.width + x]) < 16 ? 1 : 0;
            }
        }
        ASSERT_GT(outside, frame.width * frame.height / 2);
        EXPECT_LT(black, outside / 100) << "the scene lies on black";

        // Inside the bubble, away from its outline and its letters, nothing dark.
        ASSERT_NE(bubble, nullptr) << "no speech bubble behind the phrase";
        auto* image = dynamic_cast<MemoryImage*>(bubble->image);
        ASSERT_NE(image, nullptr);
        const AlphaMap picture(*image);
        const int bx = static_cast<int>(bubble->x);
        const int by = static_cast<int>(bubble->y);
        int dark = 0;
        int inside = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                bool deep = true;
                for (int dy = -4; dy <= 4 && deep; ++dy) {
                    for (int dx = -4; dx <= 4 && deep; ++dx)
                        deep = picture.At(x + dx, y + dy) == 255;
                }
                const Rect near(bx + x - 2, by + y - 2, 5, 5);
                if (!deep || std::any_of(texts.begin(), texts.end(), [&](const DrawnText& t) { return Overlap(t.box, near); }))
                    continue;
                ++inside;
                dark += Brightness(frame.pixels[(by + y) * frame.width + bx + x]) < 160 ? 1 : 0;
            }
        }
        EXPECT_GT(inside, picture.width * picture.height / 2);
        EXPECT_EQ(dark, 0) << "a line runs through the speech bubble";
    });
    EXPECT_TRUE(reached) << "the scene was not reached";
}

// ------------------------------------------------------------ the tutorial's guided tips

// The move a guided step asks for: the two cells it swaps and the cells of
// the line the swap makes, by their places.
std::vector<const Cell*> CellsOfMove(const CellManager& cells, const Cell* first, const Cell* second)
{
    const int columns = cells.GetColumns();
    const int rows = cells.GetRows();
    auto kind = [&](int c, int r) -> std::string {
        if (c < 0 || r < 0 || c >= columns || r >= rows || cells.GetCell(c, r) == nullptr)
            return std::string();
        const Cell* cell = cells.GetCell(c, r);
        if (cell == first)
            return second->GetConfig().name;
        if (cell == second)
            return first->GetConfig().name;
        return cell->GetConfig().name;
    };
    std::vector<const Cell*> move{first, second};
    for (const Cell* moved : {first, second}) {
        const int c = moved->GetCol();
        const int r = moved->GetRow();
        const std::string k = kind(c, r);
        for (const auto& [dc, dr] : {std::pair{1, 0}, std::pair{0, 1}}) {
            std::vector<const Cell*> run{cells.GetCell(c, r)};
            for (int sign : {-1, 1}) {
                for (int i = 1; kind(c + sign * i * dc, r + sign * i * dr) == k; ++i)
                    run.push_back(cells.GetCell(c + sign * i * dc, r + sign * i * dr));
            }
            if (run.size() >= 3)
                move.insert(move.end(), run.begin(), run.end());
        }
    }
    return move;
}

class TutorialTipsTest : public ::testing::TestWithParam<std::string> {};

// Each guided step of the tutorial names the kind of the cell it marks, and
// its bubble leaves the cells of the move in sight (the oxygen tip: the move
// the next step asks for, found as the board finds it).
TEST_P(TutorialTipsTest, TheWordsNameTheMarkedCellAndTheBubbleLeavesTheMoveInSight)
{
    const bool reached = RunNamedScene(GetParam(), [&](GameTestApp& app) {
        auto* board = dynamic_cast<CSimpleBoard*>(app.GetBoard());
        auto* help = dynamic_cast<CHelpDialog*>(app.FindDialog(DialogIdHelp));
        ASSERT_NE(board, nullptr);
        ASSERT_NE(help, nullptr);
        const Cell* marked = help->GetMarkedCell();
        ASSERT_NE(marked, nullptr);
        std::string kind = marked->GetConfig().name;
        std::replace(kind.begin(), kind.end(), '_', ' ');
        std::string words = WideToNarrow(help->GetText());
        std::transform(words.begin(), words.end(), words.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_NE(words.find(kind), std::string::npos) << "\"" << words << "\" marks a cell of the kind " << kind;

        const CellManager& cells = *board->GetCellManager();
        Cell* first = BoardState(*board).sampleMoveFirst;
        Cell* second = BoardState(*board).sampleMoveSecond;
        if (GetParam() == "tip_oxygen") {
            ASSERT_TRUE(cells.FindMoveHorizontal(first, second, "oxygen") ||
                        cells.FindMoveVertical(first, second, "oxygen") ||
                        cells.FindMoveHorizontal(first, second, "any") || cells.FindMoveVertical(first, second, "any"));
        }
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        auto* image = dynamic_cast<MemoryImage*>(help->componentImage);
        ASSERT_NE(image, nullptr);
        const AlphaMap picture(*image);
        const float s = GetUIScale();
        for (const Cell* cell : CellsOfMove(cells, first, second)) {
            const FloatPoint at = cell->GetPosition();
            const int size = cell->GetSize();
            int covered = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const int px = static_cast<int>(((at.x + x) * s - help->x) / s);
                    const int py = static_cast<int>(((at.y + y) * s - help->y) / s);
                    covered += picture.At(px, py) >= 128 ? 1 : 0;
                }
            }
            // The tail's point may touch a cell's corner.
            EXPECT_LT(covered, size * size / 50) << "the bubble covers the cell at column " << cell->GetCol()
                                                 << ", row " << cell->GetRow();
        }
    });
    EXPECT_TRUE(reached) << "the tip was not reached";
}

INSTANTIATE_TEST_SUITE_P(GuidedSteps, TutorialTipsTest, ::testing::Values("tip_oxygen", "tip_move", "tip_swap"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
