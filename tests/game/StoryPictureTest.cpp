// Picture stories on page files in a small data folder: reading a page,
// fading and holding its pictures, the page's wait and the next page, clicks
// and the skip button, an inactive application, and what a frame shows.
#include <gtest/gtest.h>

#include <string>

#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/screens/PictureStory.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "tests/game/StoryTestSupport.h"

namespace {

using namespace Vorn;
using namespace VornTest;

void WritePages()
{
    WriteTextFile("data/story/a.xml", R"(<Story next="data/story/b.xml">
  <image image="images/story/small.png" pos="10 20" image_rect="5 6 105 56"><text text="4000" pos="20 90"/><note/></image>
  <other image="images/story/small.png"/>
  <image image="images/story/small.png" pos="1 2 3" image_rect="1 2 3"/>
</Story>
)");
    WriteTextFile("data/story/b.xml", R"(<Story>
  <image image="images/story/missing.png"><text text="4001" pos="100 100"/></image>
</Story>
)");
    WriteTextFile("data/story/two.xml", R"(<Story>
  <image image="images/story/small.png"/>
  <image image="images/story/small.png" pos="300 0"/>
</Story>
)");
    WriteTextFile("data/story/broken.xml", "<Story next=\"data/story/a.xml\"><image ");
    WriteTextFile("data/story/draw.xml", R"(<Story>
  <image image="images/story/small.png" pos="300 20"><text text="4000" pos="320 60"/></image>
  <image image="images/story/small.png" pos="10 400" image_rect="-50 -20 150 80"/>
  <image image="images/story/small.png" pos="600 400"/>
</Story>
)");
}

// Updates until the story ends (or the limit); how many it took.
int RunToEnd(PictureStory& story, int limit = 5000)
{
    int updates = 1;
    while (!story.Update() && updates < limit)
        ++updates;
    return updates;
}

TEST(StoryPictureTest, APageIsReadWithItsPicturesCaptionsAndNextPage)
{
    StoryFixture f;
    WritePages();
    f.RunLoaded([&] {
        PictureStory story(f.App(), "data/story/a.xml");
        EXPECT_EQ(story.GetNextPagePath(), "data/story/b.xml");
        const std::vector<StoryFrame>& frames = story.GetFrames();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_NE(frames[0].image, nullptr);
        EXPECT_EQ(frames[0].x, 10);
        EXPECT_EQ(frames[0].y, 20);
        EXPECT_EQ(frames[0].sourceRect, Rect(5, 6, 100, 50));
        EXPECT_EQ(frames[0].alpha, 0);
        ASSERT_EQ(frames[0].captions.size(), 1u);
        EXPECT_EQ(frames[0].captions[0].text, u"Once upon a tide");
        EXPECT_EQ(frames[0].captions[0].y, 90);
        // Three words for a place and three for a rectangle are ignored.
        EXPECT_EQ(frames[1].x + frames[1].y, 0);
        EXPECT_EQ(frames[1].sourceRect, Rect(0, 0, 1024, 768));

        // Pages that cannot be read: no pictures, no next page, the end after
        // the page's wait.
        for (const char* path : {"data/story/broken.xml", "data/story/none.xml"}) {
            PictureStory empty(f.App(), path);
            EXPECT_TRUE(empty.GetFrames().empty()) << path;
            EXPECT_EQ(empty.GetNextPagePath(), "") << path;
            EXPECT_NEAR(RunToEnd(empty), 500, 1) << path;
        }
    });
}

TEST(StoryPictureTest, PicturesFadeInOneAfterAnotherAndThePageWaits)
{
    StoryFixture f;
    WritePages();
    f.RunLoaded([&] {
        PictureStory story(f.App(), "data/story/two.xml");
        const std::vector<StoryFrame>& frames = story.GetFrames();
        int update = 0;
        int firstEnds = 0;
        int secondStarts = 0;
        bool over = false;
        while (!over && update < 5000) {
            over = story.Update();
            ++update;
            if (update == 100) {
                EXPECT_EQ(frames[0].alpha, 100);
                EXPECT_EQ(frames[1].alpha, 0);
            }
            if (firstEnds == 0 && frames[0].holdTimer > PictureStory::kHoldTime)
                firstEnds = update;
            if (secondStarts == 0 && frames[1].alpha > 0)
                secondStarts = update;
        }
        // The update in which a picture ends moves nothing else.
        EXPECT_EQ(secondStarts, firstEnds + 1);
        // 2.55 s of fade and 5 s of hold each, then 5 s of wait: about 20 s.
        EXPECT_NEAR(secondStarts, 255 + 501, 2);
        EXPECT_NEAR(update, 2 * (255 + 501) + 500, 4);
    });
}

TEST(StoryPictureTest, AClickCompletesThePictureAndThenThePage)
{
    StoryFixture f;
    WritePages();
    f.RunLoaded([&] {
        PictureStory story(f.App(), "data/story/two.xml");
        const std::vector<StoryFrame>& frames = story.GetFrames();
        for (int i = 0; i < 30; ++i)
            story.Update();
        story.CompleteCurrentFrame();
        EXPECT_EQ(frames[0].alpha, 255);
        EXPECT_FALSE(story.Update());
        // The first picture ends in this update; the second starts at the next.
        EXPECT_EQ(frames[1].alpha, 0);
        EXPECT_FALSE(story.Update());
        EXPECT_EQ(frames[1].alpha, 1);
        story.CompleteCurrentFrame();
        EXPECT_FALSE(story.Update());
        story.CompleteCurrentFrame();  // every picture shown: the page's wait
        EXPECT_FLOAT_EQ(story.GetPageTimer(), PictureStory::kHoldTime);
        EXPECT_TRUE(story.Update());
    });
}

TEST(StoryPictureTest, TheNextPageIsReadWhenThePageEnds)
{
    StoryFixture f;
    WritePages();
    f.RunLoaded([&] {
        PictureStory story(f.App(), "data/story/a.xml");
        int updates = 0;
        while (story.GetPagePath() == "data/story/a.xml" && updates < 5000) {
            story.CompleteCurrentFrame();
            EXPECT_FALSE(story.Update());
            ++updates;
        }
        EXPECT_EQ(updates, 3);  // one click for each picture, one for the wait
        EXPECT_EQ(story.GetPagePath(), "data/story/b.xml");
        EXPECT_EQ(story.GetNextPagePath(), "");
        ASSERT_EQ(story.GetFrames().size(), 1u);
        EXPECT_EQ(story.GetFrames()[0].image, nullptr);  // drawn as nothing; the caption stays
        EXPECT_EQ(story.GetFrames()[0].captions[0].text, u"The end");
        EXPECT_FLOAT_EQ(story.GetPageTimer(), 0);
        EXPECT_NEAR(RunToEnd(story), 255 + 501 + 500, 3);
    });
}

TEST(StoryPictureTest, NothingMovesWhileTheApplicationIsInactive)
{
    StoryFixture f;
    WritePages();
    f.RunLoaded([&] {
        PictureStory story(f.App(), "data/story/two.xml");
        story.Update();
        f.App().mActive = false;
        story.RequestSkip();
        for (int i = 0; i < 50; ++i)
            EXPECT_FALSE(story.Update());
        EXPECT_EQ(story.GetFrames()[0].alpha, 1);
        f.App().mActive = true;
        EXPECT_TRUE(story.Update());
    });
}

TEST(StoryPictureTest, AFrameShowsThePicturesPartsWhereTheyBelong)
{
    StoryFixture f;
    WritePages();
    f.RunLoaded([&] {
        PictureStory story(f.App(), "data/story/draw.xml");
        story.CompleteCurrentFrame();
        story.Update();
        story.CompleteCurrentFrame();  // the second shown, the third not started
        MemoryImage frame;
        frame.CreateEmpty(1024, 768);
        Graphics g(&frame);
        story.Draw(g);
        EXPECT_FALSE(g.GetTintImages());
        const uint32_t* pixels = frame.GetPixels();
        auto at = [&](int x, int y) { return pixels[y * 1024 + x]; };
        struct Probe {
            int x, y;
            bool picture;
        };
        // No rectangle: the part (0, 0, 1024, 768) held to the 200x100
        // picture, at (300, 20). A rectangle reaching past the picture's top
        // left: the part on the picture, where it would have been.
        const Probe probes[] = {
            {302, 22, true},   {497, 117, true}, {503, 22, false}, {302, 123, false},
            {62, 422, true},   {207, 497, true}, {57, 422, false}, {62, 417, false}, {212, 422, false},
            {605, 405, false},  // not started: not seen
        };
        for (const Probe& p : probes) {
            const uint32_t pixel = at(p.x, p.y);
            EXPECT_EQ(ColourNear(pixel, kSmallPageColour, 8), p.picture) << p.x << "," << p.y;
            if (!p.picture) {
                EXPECT_TRUE(ColourNear(pixel, 0xFF000000u, 0)) << p.x << "," << p.y;
            }
        }
        // The caption in black over its picture.
        int ink = 0;
        for (int y = 25; y < 115; ++y)
            for (int x = 305; x < 495; ++x)
                ink += ColourNear(at(x, y), 0xFF000000u, 60) ? 1 : 0;
        EXPECT_GT(ink, 20);
    });
}

TEST(StoryPictureTest, AFullPagePictureFillsTheWindowAtAnyScale)
{
    StoryFixture f(800, 600);
    WritePicture("images/story/page.png", 1024, 768, 0xFFE0C040);
    WriteTextFile("data/story/page.xml", "<Story><image image=\"images/story/page.png\"/></Story>\n");
    f.RunLoaded([&] {
        ASSERT_EQ(GetUIScale(), 0.78125f);
        PictureStory story(f.App(), "data/story/page.xml");
        story.CompleteCurrentFrame();
        MemoryImage frame;
        frame.CreateEmpty(1024, 768);
        Graphics g(&frame);
        story.Draw(g);
        const uint32_t* pixels = frame.GetPixels();
        EXPECT_TRUE(ColourNear(pixels[2 * 1024 + 2], 0xFFE0C040, 8));
        EXPECT_TRUE(ColourNear(pixels[597 * 1024 + 797], 0xFFE0C040, 8));
        EXPECT_TRUE(ColourNear(pixels[603 * 1024 + 803], 0xFF000000u, 0));
    });
}

}  // namespace
