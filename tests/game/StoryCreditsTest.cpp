// The credits roll in a small data folder: its lines, how long it runs with
// n lines ((8 + n) seconds), the menu's pictures and fish behind it, and
// where a frame shows the text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/GameApp.h"
#include "game/screens/CreditsRoll.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "tests/game/StoryTestSupport.h"

namespace {

using namespace Vorn;
using namespace VornTest;

TEST(StoryCreditsTest, EveryLineFeedEndsALineAndWhatFollowsTheLastIsOneMore)
{
    struct Case {
        std::u16string text;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {u"", {u""}},
        {u"a", {u"a"}},
        {u"a\n", {u"a", u""}},
        {u"a\nbc", {u"a", u"bc"}},
        {u"\n\n", {u"", u"", u""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreditsRoll::SplitLines(c.text), c.lines);
}

// The credits file as the data build writes it: UTF-16, byte-order mark, CR LF.
void WriteCredits(const std::string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        if (c == '\n')
            bytes += std::string("\r\0", 2);
        bytes += c;
        bytes += '\0';
    }
    WriteTextFile(CreditsRoll::kCreditsFile, bytes);
}

TEST(StoryCreditsTest, TheRollLastsEightSecondsAndOneMorePerLine)
{
    StoryFixture f;
    f.RunLoaded([&] {
        struct Case {
            const char* text;  // null: no file
            size_t lines;
        };
        std::string twenty;
        for (int i = 0; i < 20; ++i)
            twenty += "line " + std::to_string(i) + "\n";
        twenty.pop_back();
        const Case cases[] = {{nullptr, 0}, {"one\ntwo\nthree", 3}, {twenty.c_str(), 20}, {"ends with a feed\n", 2}};
        for (const Case& c : cases) {
            if (c.text)
                WriteCredits(c.text);
            else
                std::filesystem::remove(CreditsRoll::kCreditsFile);
            CreditsRoll roll(f.App());
            ASSERT_EQ(roll.GetLines().size(), c.lines);
            EXPECT_EQ(roll.GetFishCount(), 15);
            for (const std::u16string& line : roll.GetLines())
                EXPECT_EQ(line.find(u'\r'), std::u16string::npos);
            EXPECT_FLOAT_EQ(roll.FirstRow(), 31);
            int updates = 1;
            while (!roll.Update() && updates < 10000)
                ++updates;
            EXPECT_NEAR(updates, (8 + static_cast<int>(c.lines)) * 100, 2) << c.lines << " lines";
            // Standing still for the last five seconds: the last line on row 27.
            EXPECT_FLOAT_EQ(roll.FirstRow(), 28.0f - static_cast<float>(c.lines));
        }
    });
}

TEST(StoryCreditsTest, TheLinesRiseCentredOverTheMenusPictures)
{
    StoryFixture f;
    WritePicture("images/menu/back.png", 1024, 768, 0x80102040);
    WritePicture("images/menu/weed.png", 40, 40, 0x80208020);
    WriteTextFile("data/mainMenu.xml", R"(<MainMenu>
  <BackgroundObjects>
    <Object name="images/menu/back.png" pos="0 0"/>
    <Object name="images/menu/weed.png" pos="900.5 700" afterFish="1"/>
  </BackgroundObjects>
</MainMenu>
)");
    WriteCredits("\nThanks for playing\n");
    f.RunLoaded([&] {
        CreditsRoll roll(f.App());
        const std::vector<BackdropItem>& backdrop = roll.GetBackdrop();
        ASSERT_EQ(backdrop.size(), 2u);
        // A full-screen picture is made opaque; any other keeps its alpha.
        EXPECT_EQ(static_cast<MemoryImage*>(backdrop[0].image)->GetPixels()[0] >> 24, 0xFFu);
        EXPECT_EQ(static_cast<MemoryImage*>(backdrop[1].image)->GetPixels()[0] >> 24, 0x80u);
        EXPECT_TRUE(backdrop[1].afterFish);
        EXPECT_FLOAT_EQ(backdrop[1].x, 900.5f);

        MemoryImage frame;
        frame.CreateEmpty(1024, 768);
        struct Ink {
            int count = 0, left = 1024, right = -1, top = 768, bottom = -1;
        };
        auto drawAndFindText = [&] {
            Graphics g(&frame);
            roll.Draw(g);
            Ink ink;
            const uint32_t* pixels = frame.GetPixels();
            for (int y = 0; y < 768; ++y) {
                for (int x = 0; x < 1024; ++x) {
                    if (ColourNear(pixels[y * 1024 + x], 0xFFFFFFFFu, 60)) {
                        ++ink.count;
                        ink.left = std::min(ink.left, x);
                        ink.right = std::max(ink.right, x);
                        ink.top = std::min(ink.top, y);
                        ink.bottom = std::max(ink.bottom, y);
                    }
                }
            }
            return ink;
        };
        // At first every line is below the screen; the background is opaque.
        EXPECT_EQ(drawAndFindText().count, 0);
        EXPECT_EQ(frame.GetPixels()[10 * 1024 + 10] >> 24, 0xFFu);
        for (int i = 0; i < 1000; ++i)
            roll.Update();
        // Stopped: line 1 of 3 on row 26, y 650, centred.
        const Ink ink = drawAndFindText();
        ASSERT_GT(ink.count, 0);
        EXPECT_NEAR((ink.left + ink.right) / 2.0, 512, 3);
        EXPECT_GE(ink.top, 650 - 25);
        EXPECT_LE(ink.bottom, 650 + 25);
    });
}

}  // namespace
