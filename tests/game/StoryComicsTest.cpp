// Comics scenes read from a level file in a small data folder: the section's
// phrases and pictures, typing and waiting, the click and the skip button,
// figures gliding and landing with their sparks and sound, cross-fades,
// gifts, the help pop-up at the end, and what a frame shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/screens/ComicsScene.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "tests/game/StoryTestSupport.h"

namespace {

using namespace Vorn;
using namespace VornTest;

// Path of the level that WriteComicsLevel writes and every scene in the first group of tests
// reads; "data/configs/none.xml" is never written, so it stands for a missing file.
constexpr const char* kLevel = "data/configs/comics.xml";

// Four comics sections, each shaped for one test, plus traps the reader has to pass over: a Phrase
// at the root, a Phrase nested one level down in Elsewhere, a two-word draw_pos and a three-word
// pos. Text 3000 is the 20-letter "Hello there, friend!" and text 3001 has 4 letters, which the
// timing traces below rely on.
void WriteComicsLevel()
{
    WriteTextFile(kLevel, R"(<Root_Element>
  <StartComics help_text="3002" help_text_pos="120">
    <BackgroundObject name="images/comics/figure.png" pos="100 200"/>
    <BackgroundObject name="images/comics/figure.png" pos="600 300" posToMove="800 300" moveSpeed="200"/>
    <BackgroundObject name="images/comics/figure.png" pos="1 2 3"/>
    <Phrase text="3000" draw_pos="300 100 100" afterPhraseWait="0.5">
      <BackgroundObject name="images/comics/figure.png" pos="50 500" posToMove="150 500" moveSpeed="200">
        <Particles name="particles/win_competition.psi" sound="SOUND_BURST" pos="150 500"/>
      </BackgroundObject>
      <BackgroundObject name="images/comics/gift.png" gift="1" pos="400 600" posToMove="800 600" moveSpeed="300" change_after_phrase="5"/>
    </Phrase>
    <Phrase text="-1" draw_pos="1 2"/>
    <Phrase text="9999" afterPhraseWait="0"/>
    <Elsewhere><Phrase text="3001"/></Elsewhere>
  </StartComics>
  <Phrase text="3001"/>
  <FadeComics help_text_win_competition="" help_text="3002">
    <BackgroundObject name="images/comics/figure.png" name_change="images/comics/change.png" pos="100 100"/>
    <BackgroundObject name="images/comics/figure.png" name_change="images/comics/change.png" pos="200 100" change_after_phrase="0"/>
    <BackgroundObject name="images/comics/figure.png" name_change="images/comics/change.png" pos="300 100" change_after_phrase="1"/>
    <Phrase text="3001" afterPhraseWait="3"/>
    <Phrase text="3001" afterPhraseWait="0.2"/>
    <Phrase text="3001" afterPhraseWait="2"/>
  </FadeComics>
  <StillComics>
    <BackgroundObject pos="100 100" posToMove="100 100"/>
    <BackgroundObject pos="100 100" posToMove="300 100" moveSpeed="0"/>
    <Phrase text="3001">
      <BackgroundObject pos="50 50" posToMove="50 50"/>
      <BackgroundObject pos="50 50" posToMove="250 50" moveSpeed="0"/>
    </Phrase>
  </StillComics>
  <GiftComics>
    <Phrase text="3001" afterPhraseWait="10">
      <BackgroundObject name="images/comics/gift.png" gift="1" pos="100 400" posToMove="500 400" moveSpeed="300"/>
    </Phrase>
  </GiftComics>
</Root_Element>
)");
}

// A fixed 1024x768 canvas reset to opaque white before each draw, so any other colour found in it
// came from the scene.
struct Frame {
    MemoryImage image;
    Frame()
    {
        image.CreateEmpty(1024, 768);
        // 0xFFFFFFFF is opaque white in every channel. Ink() treats it as no ink and Count() as no
        // figure colour.
        std::fill(image.GetPixels(), image.GetPixels() + 1024 * 768, 0xFFFFFFFFu);
        // Called after each direct write to the pixel buffer, here and in Draw.
        image.PixelsChanged();
    }
    // Row-major lookup with no bounds check: callers keep x below 1024 and y below 768.
    uint32_t At(int x, int y) { return image.GetPixels()[y * 1024 + x]; }
    // Pixels of that colour inside the rectangle.
    int Count(uint32_t colour, int x0 = 0, int y0 = 0, int x1 = 1024, int y1 = 768)
    {
        int n = 0;
        // The rectangle is half-open, so the default arguments cover the whole canvas exactly
        // once.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += ColourNear(At(x, y), colour, 8) ? 1 : 0;
        return n;
    }
    // Text ink: dark pixels, and the rectangle around them.
    int Ink(int x0, int y0, int x1, int y1, Rect* extent = nullptr)
    {
        int n = 0;
        // Starts inverted so the first dark pixel sets all four edges. With no ink, the extent
        // gets a negative width and height.
        int left = 1024, top = 768, right = -1, bottom = -1;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = At(x, y);
                // Each of the three low bytes must be below 128. The top byte is never read, so a
                // pixel's alpha does not decide whether it counts as ink.
                if ((p & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && ((p >> 16) & 0xFF) < 128) {
                    ++n;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (extent != nullptr)
            *extent = Rect(left, top, right - left + 1, bottom - top + 1);
        return n;
    }
};

// fastStretch: the nearest-sample stretch, the software stretch that honours
// the colour's alpha.
void Draw(ComicsScene& scene, Frame& frame, bool fastStretch = false)
{
    // Clearing first means each Frame shows only this draw, never a blend with the one before.
    std::fill(frame.image.GetPixels(), frame.image.GetPixels() + 1024 * 768, 0xFFFFFFFFu);
    frame.image.PixelsChanged();
    Graphics g(&frame.image);
    g.SetFastStretch(fastStretch);
    scene.Draw(g);
    // The scene must leave image tinting off when its Draw returns.
    EXPECT_FALSE(g.GetTintImages());
}

TEST(StoryComicsTest, ReadsItsSectionAndPassesOverEverythingElse)
{
    StoryFixture f;
    WriteComicsLevel();
    f.RunLoaded([&] {
        ComicsScene scene(f.App(), kLevel, u"StartComics");
        // Only the section's direct Phrase children count: the one at the root and the one inside
        // Elsewhere are not among the three.
        ASSERT_EQ(scene.GetPhraseCount(), 3);
        const std::vector<ComicsPhrase>& phrases = scene.GetPhrases();
        EXPECT_EQ(phrases[0].text, u"Hello there, friend!");
        // A text id of -1 gives a single space, not an empty string.
        EXPECT_EQ(phrases[1].text, u" ");  // text -1
        EXPECT_EQ(phrases[2].text, u"");   // no such text
        EXPECT_EQ(phrases[0].x, 300);
        EXPECT_EQ(phrases[0].y, 100);
        EXPECT_EQ(phrases[0].wrapWidth, 100);
        // The two-word draw_pos is dropped as a whole, so x, y and wrapWidth all stay 0 and their
        // sum is 0.
        EXPECT_EQ(phrases[1].x + phrases[1].y + phrases[1].wrapWidth, 0);  // two words: ignored
        EXPECT_EQ(phrases[0].afterPhraseWait, 0.5f);
        // A phrase without afterPhraseWait gets -1, which the playback test shows means the
        // previous wait is kept. An explicit 0 stays 0.
        EXPECT_EQ(phrases[1].afterPhraseWait, -1);
        EXPECT_EQ(phrases[2].afterPhraseWait, 0);

        const std::vector<ComicsObject>& objects = scene.GetObjects();
        // Objects inside a phrase are kept on that phrase, not in this list. The particles sit on
        // the phrase's figure until it lands.
        ASSERT_EQ(objects.size(), 3u);
        EXPECT_NE(objects[0].image, nullptr);
        // With no posToMove the figure is already where it belongs.
        EXPECT_FALSE(objects[0].IsMoving());
        EXPECT_EQ(objects[1].moveToX, 800);
        EXPECT_EQ(objects[1].moveSpeed, 200);
        EXPECT_EQ(objects[1].startX, 600);
        EXPECT_EQ(objects[2].x + objects[2].y, 0);  // three words: ignored
        ASSERT_EQ(phrases[0].objects.size(), 2u);
        ASSERT_EQ(phrases[0].objects[0].particles.size(), 1u);
        EXPECT_EQ(phrases[0].objects[0].particles[0].sound, "SOUND_BURST");
        EXPECT_EQ(phrases[0].objects[0].particles[0].x, 150);
        EXPECT_TRUE(phrases[0].objects[1].gift);
        // change_after_phrase="5" is written on this phrase object yet reads back as -1.
        EXPECT_EQ(phrases[0].objects[1].changeAfterPhrase, -1);  // only scene objects take it
        EXPECT_EQ(scene.GetHelpText(), u"Help comes now.");
        EXPECT_EQ(scene.GetHelpTop(), 120);
        // StartComics has no help_text_win_competition attribute and answers false. FadeComics
        // carries that attribute, empty, and answers true.
        EXPECT_FALSE(scene.HelpInMenuFont());
        EXPECT_TRUE(ComicsScene(f.App(), kLevel, u"FadeComics").HelpInMenuFont());

        // Nothing to play: the owner deletes such a scene at once.
        struct Case {
            const char* path;
            const char16_t* section;
        };
        // Three ways to get nothing to play: a section that is not in the file, a file that does
        // not exist, and a section whose only phrase is nested one level too deep.
        for (const Case c : {Case{kLevel, u"EndComics"}, Case{"data/configs/none.xml", u"StartComics"},
                             Case{kLevel, u"Elsewhere"}}) {
            ComicsScene empty(f.App(), c.path, c.section);
            EXPECT_EQ(empty.GetPhraseCount(), 0) << c.path;
            // Update returning true means the scene is over, here already at the first call.
            EXPECT_TRUE(empty.Update());
        }
    });
}

TEST(StoryComicsTest, PhrasesAreTypedWaitAndEndWithTheHelpPopUp)
{
    StoryFixture f;
    WriteComicsLevel();
    f.RunLoaded([&] {
        SoundRecorder sounds;
        StoryApp& app = f.App();
        ComicsScene scene(app, kLevel, u"StartComics");
        // Phase 0 is typing and 1 is waiting. For example 11 is phrase 1 waiting, and 30 is index
        // 3, just past the last of the three phrases.
        std::vector<std::pair<int, int>> changes;  // (update, phrase index * 10 + phase)
        int state = 0;
        int update = 0;
        bool over = false;
        // Starts at object 1's pos x of 600 so the first comparison has a value to test against.
        float lastEasedX = 600;
        int answeredFalseAtEnd = 0;
        while (!over && update < 2000) {
            over = scene.Update();
            ++update;
            // Counts updates that left the scene running after the last phrase was over: the
            // update that raised the help pop-up.
            if (!over && scene.GetPhraseIndex() >= scene.GetPhraseCount())
                ++answeredFalseAtEnd;
            const int now = scene.GetPhraseIndex() * 10 + scene.GetPhase();
            if (now != state)
                changes.emplace_back(update, now);
            state = now;
            if (update == 1) {
                // The gift leaves its phrase for the scene at once.
                EXPECT_EQ(scene.GetObjects().size(), 4u);
                EXPECT_EQ(scene.GetPhrases()[0].objects.size(), 1u);
            }
            // The phrase's figure lands after 100 / 2 updates with its sparks and sound.
            if (update == 49) {
                EXPECT_TRUE(scene.GetPhrases()[0].objects[0].IsMoving());
            }
            if (update == 51) {
                EXPECT_FALSE(scene.GetPhrases()[0].objects[0].IsMoving());
                EXPECT_EQ(scene.GetPhrases()[0].objects[0].x, 150);
                EXPECT_TRUE(scene.GetPhrases()[0].objects[0].particles.empty());
                // The landed figure's particles have been handed over to the app as one emitter at
                // the particles' pos, and the sound was played once.
                ASSERT_EQ(app.particles.GetEmitterCount(), 1);
                EXPECT_EQ(app.particles.GetEmitter(0)->GetX(), 150);
                EXPECT_EQ(sounds.played, std::vector<std::string>{"SOUND_BURST"});
            }
            // The eased figure only ever closes in on its place.
            const float x = scene.GetObjects()[1].x;
            EXPECT_GE(x, lastEasedX);
            EXPECT_LE(x, 800);
            lastEasedX = x;
        }
        ASSERT_TRUE(over);
        // 20 letters at 15 a second: waiting once the timer passes 4/3 s; 0.5 s
        // of wait; one letter; the wait kept from before; an empty text waits
        // 0 after one update.
        const std::vector<std::pair<int, int>> expected = {{134, 1}, {184, 10}, {191, 11}, {241, 20}, {242, 30}};
        ASSERT_EQ(changes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            // A tolerance of one update absorbs float rounding in the timers.
            EXPECT_NEAR(changes[i].first, expected[i].first, 1) << i;
            EXPECT_EQ(changes[i].second, expected[i].second) << i;
        }
        // The pop-up held the scene for one answer.
        EXPECT_EQ(answeredFalseAtEnd, 1);
        // The scene reported over on the update after reaching the end, the one update spent on
        // the pop-up.
        EXPECT_EQ(update, changes.back().first + 1);
        ASSERT_EQ(app.helpCalls.size(), 1u);
        EXPECT_EQ(app.helpCalls[0].text, u"Help comes now.");
        EXPECT_EQ(app.helpCalls[0].top, 120);
        // A null font goes with HelpInMenuFont being false for this section.
        EXPECT_EQ(app.helpCalls[0].font, nullptr);
        // The help text is cleared once shown, so it cannot be raised a second time.
        EXPECT_EQ(scene.GetHelpText(), u"");
    });
}

TEST(StoryComicsTest, AClickShortensThePhaseAndTheSkipButtonEndsTheScene)
{
    StoryFixture f;
    WriteComicsLevel();
    f.RunLoaded([&] {
        ComicsScene scene(f.App(), kLevel, u"StartComics");
        // Ten updates are far short of the roughly 134 needed to type phrase 0, so it is still
        // typing.
        for (int i = 0; i < 10; ++i)
            scene.Update();
        EXPECT_EQ(scene.GetPhase(), 0);
        scene.SkipPhrase();  // typing: done at the next update
        EXPECT_FALSE(scene.Update());
        EXPECT_EQ(scene.GetPhase(), 1);
        EXPECT_EQ(scene.GetPhraseIndex(), 0);
        scene.SkipPhrase();  // waiting: the next phrase at the next update
        EXPECT_FALSE(scene.Update());
        EXPECT_EQ(scene.GetPhraseIndex(), 1);
        EXPECT_EQ(scene.GetPhase(), 0);

        // With the help still to come, the skip button ends it without.
        scene.SkipAll();
        EXPECT_TRUE(scene.Update());
        EXPECT_TRUE(f.App().helpCalls.empty());
    });
}

TEST(StoryComicsTest, WithTipsOffTheSceneEndsWhenTheLastWaitDoes)
{
    StoryFixture f;
    WriteComicsLevel();
    f.WriteProfile(u"Ann");
    f.RunLoaded([&] {
        // The flag is set before the scene is built.
        f.App().GetUserManager()->SetFlag("disable_tips", 1);
        ComicsScene scene(f.App(), kLevel, u"StartComics");
        int update = 0;
        bool over = false;
        while (!over && update < 2000) {
            over = scene.Update();
            ++update;
            if (!over) {
                // With tips off, no update is spent after the last phrase: the scene never runs on
                // with its index past the end.
                EXPECT_LT(scene.GetPhraseIndex(), scene.GetPhraseCount());
            }
        }
        // 242 is the update where the playback test moved past the end, so the pop-up's extra
        // update is gone.
        EXPECT_NEAR(update, 242, 1);
        EXPECT_TRUE(f.App().helpCalls.empty());
    });
}

TEST(StoryComicsTest, PicturesCrossFadeFromTheirPhraseOrAtTheLatestFromTheNext)
{
    StoryFixture f;
    WriteComicsLevel();
    f.RunLoaded([&] {
        ComicsScene scene(f.App(), kLevel, u"FadeComics");
        Frame frame;
        // Records the update at which each of the three scene pictures first drops below full
        // alpha. phraseStart[0] is preset to 1 because phrase 0 is current from the first update.
        int firstFade[3] = {0, 0, 0};
        int phraseStart[3] = {1, 0, 0};
        int update = 0;
        while (!scene.Update() && update < 3000) {
            ++update;
            for (int i = 0; i < 3; ++i) {
                if (firstFade[i] == 0 && scene.GetObjects()[static_cast<size_t>(i)].alpha < 255)
                    firstFade[i] = update;
            }
            if (scene.GetPhraseIndex() < 3 && phraseStart[scene.GetPhraseIndex()] == 0)
                phraseStart[scene.GetPhraseIndex()] = update;
            if (update == 50) {
                // Half way: both pictures show through each other.
                EXPECT_NEAR(scene.GetObjects()[0].alpha, 127.5f, 0.1f);
                // The alpha-honouring stretch is needed for the half-faded pixel to show a mix of
                // both pictures.
                Draw(scene, frame, true);
                const uint32_t mixed = frame.At(110, 110);
                EXPECT_FALSE(ColourNear(mixed, kFigureColour, 40));
                EXPECT_FALSE(ColourNear(mixed, kChangeColour, 40));
                // Picture 1 has not started fading yet, so a point inside it at x 210 is still
                // pure figure colour.
                EXPECT_TRUE(ColourNear(frame.At(210, 110), kFigureColour, 4));
            }
        }
        // No "change_after_phrase": from the first update, over one second.
        EXPECT_EQ(firstFade[0], 1);
        EXPECT_EQ(scene.GetObjects()[0].alpha, 0);
        // Phrase 0 (4 letters, 3 s of wait): when its wait passes 2 s.
        EXPECT_NEAR(firstFade[1], 27 + 201, 2);
        // Phrase 1 is over before 2 s: the fade starts with phrase 2 (the
        // pictures have moved before the phrase changed in that update).
        EXPECT_EQ(firstFade[2], phraseStart[2] + 1);
        EXPECT_GT(phraseStart[2], phraseStart[1]);
        // After the scene ends, picture 0 is fully replaced by the change picture, even with the
        // ordinary stretch.
        Draw(scene, frame);
        EXPECT_TRUE(ColourNear(frame.At(110, 110), kChangeColour, 4));
    });
}

TEST(StoryComicsTest, AFigureWithNowhereToGoOrNoSpeedLandsAtOnce)
{
    StoryFixture f;
    WriteComicsLevel();
    f.RunLoaded([&] {
        ComicsScene scene(f.App(), kLevel, u"StillComics");
        scene.Update();
        // Scene objects first, then phrase 0's objects, matching the order of placesX.
        std::vector<ComicsObject> all = scene.GetObjects();
        all.insert(all.end(), scene.GetPhrases()[0].objects.begin(), scene.GetPhrases()[0].objects.end());
        // posToMove equal to pos lands at pos. A moveSpeed of 0 jumps straight to posToMove: 300
        // and 250.
        const float placesX[] = {100, 300, 50, 250};
        ASSERT_EQ(all.size(), 4u);
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_FALSE(all[i].IsMoving()) << i;
            EXPECT_EQ(all[i].x, placesX[i]) << i;
            // y stays a finite number for both a zero distance and a zero speed.
            EXPECT_TRUE(std::isfinite(all[i].y)) << i;
        }
    });
}

TEST(StoryComicsTest, AGiftGrowsShrinksAndVanishesWhenItLands)
{
    StoryFixture f;
    WriteComicsLevel();
    f.RunLoaded([&] {
        ComicsScene scene(f.App(), kLevel, u"GiftComics");
        Frame frame;
        Draw(scene, frame);
        // Before its first update the gift is not moving and is drawn nowhere.
        EXPECT_EQ(frame.Count(kGiftColour), 0);  // not moving yet: not drawn
        int checked = 0;
        for (int update = 1; update < 900 && !scene.Update(); ++update) {
            // Sampling every 37th update gives several sizes along the path without drawing every
            // frame.
            if (scene.GetObjects().empty() || update % 37 != 0)
                continue;
            const ComicsObject& gift = scene.GetObjects()[0];
            Draw(scene, frame);
            const int green = frame.Count(kGiftColour);
            // Once landed at x 500 the gift leaves no pixels on the frame.
            if (!gift.IsMoving()) {
                EXPECT_EQ(green, 0) << update;
                EXPECT_EQ(gift.x, 500);
                ++checked;
                break;
            }
            // The drawn square is 20 pixels wide, scaled down linearly within 100 pixels of either
            // end. For example, at x 150, gone is 50, u is 0.5 and side is 10, so about 100 green
            // pixels, give or take 44 for edge rounding.
            float u = 1;
            const float toGo = 500 - gift.x;
            const float gone = gift.x - 100;
            if (toGo < 100)
                u = toGo / 100;
            if (gone < 100)
                u = gone / 100;
            const float side = 20 * u;
            EXPECT_NEAR(green, side * side, 4 * side + 4) << update << " at " << gift.x;
            ++checked;
        }
        EXPECT_GT(checked, 4);
        EXPECT_FALSE(scene.GetObjects()[0].IsMoving());
    });
}

TEST(StoryComicsTest, AFrameShowsTheFiguresWhereTheyStandAndTheTextAsItIsTyped)
{
    // An 800-wide desktop gives a UI scale below 1, so every checked place is multiplied by s.
    for (const int desktop : {1024, 800}) {
        StoryFixture f(desktop, desktop * 3 / 4);
        WriteComicsLevel();
        f.RunLoaded([&] {
            const float s = GetUIScale();
            ComicsScene scene(f.App(), kLevel, u"StartComics");
            Frame frame;
            // Thirty updates are well short of typing 20 letters, so the first frame shows only
            // part of the text.
            for (int i = 0; i < 30; ++i)
                scene.Update();
            Draw(scene, frame);
            const int x0 = static_cast<int>(300 * s);
            const int y0 = static_cast<int>(100 * s);
            const int partInk = frame.Ink(0, 0, 1024, 768);
            // 150 updates in all pass the roughly 134 needed for typing, so phase 1 means the full
            // phrase is shown.
            for (int i = 0; i < 120; ++i)
                scene.Update();
            ASSERT_EQ(scene.GetPhase(), 1);
            Draw(scene, frame);
            // Figures at their places times the UI scale, 40x30 times it.
            EXPECT_TRUE(ColourNear(frame.At(static_cast<int>(100 * s) + 2, static_cast<int>(200 * s) + 2), kFigureColour, 4));
            // Figure 0 stands at x 100 and is 40 design pixels wide, so a point at x 140 is
            // already past it.
            EXPECT_FALSE(ColourNear(frame.At(static_cast<int>(140 * s) + 2, static_cast<int>(200 * s) + 2), kFigureColour, 8));
            EXPECT_TRUE(ColourNear(frame.At(static_cast<int>(150 * s) + 2, static_cast<int>(500 * s) + 2), kFigureColour, 4));
            // The whole phrase, black, from its place, wrapped inside 100
            // design pixels (a line breaks once it reaches the width).
            Font* font = f.App().GetScaledFont("FONT_TEXT_COMICS");
            ASSERT_NE(font, nullptr);
            const int line = font->GetLineSpacing();
            Rect ink;
            const int fullInk = frame.Ink(0, 0, 1024, 768, &ink);
            EXPECT_GT(partInk, 0);
            EXPECT_LT(partInk, fullInk);
            EXPECT_GE(ink.x, x0);
            // One 'W' of slack on the right, since a line breaks only once it has reached the wrap
            // width.
            EXPECT_LE(ink.x + ink.width, x0 + static_cast<int>(100 * s) + font->CharWidth(u'W'));
            EXPECT_GE(ink.y, y0 - line);
            EXPECT_GT(ink.height, line);  // more than one line
            EXPECT_LE(ink.y + ink.height, y0 + 4 * line);
        });
    }
}

TEST(StoryComicsTest, TheNextWordIsMeasuredFromASpace)
{
    StoryFixture f;
    WriteComicsLevel();
    f.RunLoaded([&] {
        ComicsScene scene(f.App(), kLevel, u"StartComics");
        Font* font = f.App().GetScaledFont("FONT_TEXT_COMICS");
        ASSERT_NE(font, nullptr);
        struct Case {
            const char16_t* text;
            size_t at;
            const char16_t* measured;  // null: 0
        };
        const Case cases[] = {
            {u"ab cd ef", 2, u" cd"}, {u"ab cd ef", 5, u" e"},  // never the text's last character
            {u"ab cd\nef", 2, u" cd"}, {u"ab cd", 0, nullptr}, {u"ab ", 2, nullptr}, {u"ab  c", 2, nullptr},
        };
        for (const Case& c : cases) {
            const int expected = c.measured ? font->StringWidth(c.measured) : 0;
            EXPECT_EQ(scene.NextWordWidth(c.text, c.at), expected) << std::string(c.text, c.text + 5) << " " << c.at;
        }
    });
}

}  // namespace

namespace {

using namespace Vorn;
using namespace VornTest;

TEST(StoryComicsTest, TheSampleLevelsEndComicsPlaysThrough)
{
    // A data folder built by GeneratedData, not the one WriteComicsLevel fills.
    StoryFixture f(GeneratedData());
    f.RunLoaded([&] {
        SoundRecorder sounds;
        StoryApp& app = f.App();
        ComicsScene scene(app, "data/configs/level_6.xml", u"EndComics");
        ASSERT_EQ(scene.GetPhraseCount(), 3);
        for (const ComicsPhrase& phrase : scene.GetPhrases())
            EXPECT_GT(phrase.text.size(), 10u);
        int update = 0;
        bool over = false;
        while (!over && update < 3000) {
            over = scene.Update();
            ++update;
        }
        ASSERT_TRUE(over);
        // The level's sea and rocks (three pictures) stay as they were, the
        // sign has turned into the new one, the turtle has landed with its
        // sparks and sound, the pearl has flown to the corner.
        const std::vector<ComicsObject>& objects = scene.GetObjects();
        // Three background pictures, then the sign at index 4 and the pearl gift at index 5.
        ASSERT_EQ(objects.size(), 6u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(objects[i].alpha, 255);
            EXPECT_EQ(objects[i].nameChangeImage, nullptr);
        }
        EXPECT_EQ(objects[4].alpha, 0);
        EXPECT_NE(objects[4].nameChangeImage, nullptr);
        // Phrase 1's figure ends at x 30.
        EXPECT_EQ(scene.GetPhrases()[1].objects[0].x, 30);
        EXPECT_EQ(app.particles.GetEmitterCount(), 1);
        EXPECT_EQ(sounds.played, std::vector<std::string>{"SOUND_COMPLETE_COLLECT"});
        EXPECT_TRUE(objects[5].gift);
        EXPECT_FALSE(objects[5].IsMoving());
        EXPECT_EQ(objects[5].x, 40);
        ASSERT_EQ(app.helpCalls.size(), 1u);
        // The help pop-up shows text 2040 together with a picture.
        EXPECT_EQ(app.helpCalls[0].text, app.GetText(2040));
        EXPECT_NE(app.helpCalls[0].image, nullptr);
    });
}

}  // namespace
