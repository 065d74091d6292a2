// The level-won caption on the game application in a small data folder:
// letters launched one by one from the application's letter list, springing
// into their places on a line centred on the screen, the win sound at the
// fourth letter, and all of them flying off together with their trails.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/boards/WinCaption.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "tests/game/StoryTestSupport.h"

namespace {

using namespace Vorn;
using namespace VornTest;

uint32_t PixelAt(MemoryImage& image, int x, int y)
{
    return image.GetPixels()[y * image.GetWidth() + x];
}

TEST(WinCaptionTest, LettersComeInSettleAndFlyOutTogether)
{
    StoryFixture f;
    f.RunLoaded([&] {
        SoundRecorder sounds;
        StoryApp& app = f.App();
        auto caption = std::make_unique<WinCaption>(app);
        // Widths 50 + 54 + 58 + 62 + 66 + 30 = 320, centred on 512.
        EXPECT_FLOAT_EQ(caption->GetStartX(), 352);
        EXPECT_EQ(caption->GetPendingCount(), 6);

        std::vector<int> launches;
        int update = 0;
        while (launches.size() < 6 && update < 1000) {
            const size_t before = caption->GetLetters().size();
            caption->Update();
            ++update;
            if (caption->GetLetters().size() != before) {
                launches.push_back(update);
                // The win sound comes with the fourth letter, once.
                EXPECT_EQ(sounds.played.size(), launches.size() >= 4 ? 1u : 0u) << launches.size();
            }
        }
        ASSERT_EQ(launches.size(), 6u);
        for (size_t i = 1; i < launches.size(); ++i) {
            EXPECT_GE(launches[i] - launches[i - 1], 20);
            EXPECT_LE(launches[i] - launches[i - 1], 21);
        }
        EXPECT_EQ(sounds.played, std::vector<std::string>{"SOUND_LEVEL_WIN"});

        // Places: slot = start + widths so far, 350 above the picture's foot.
        const float slots[] = {352, 402, 456, 514, 576, 642};
        const float tops[] = {260, 270, 260, 280, 260, 350};
        const std::vector<WinCaptionLetter>& letters = caption->GetLetters();
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(letters[i].targetX, slots[i]) << i;
            EXPECT_FLOAT_EQ(letters[i].targetY, tops[i]) << i;
        }

        // Settled: opaque, at rest in their places, none leaving yet.
        for (int i = 0; i < 400; ++i)
            caption->Update();
        int stopped = 0;
        for (const WinCaptionLetter& letter : letters) {
            EXPECT_FALSE(letter.flyingOut);
            EXPECT_EQ(letter.alpha, 255);
            EXPECT_GE(letter.bounces, 2);
            if (letter.stopped) {
                ++stopped;
                EXPECT_LT(std::hypot(letter.targetX - letter.x, letter.targetY - letter.y), 1.0f);
            }
        }
        EXPECT_EQ(stopped, 6);
        std::vector<float> restX;
        for (const WinCaptionLetter& letter : letters)
            restX.push_back(letter.x);

        // Drawn where they stand (give or take their wobble of 1.5).
        MemoryImage frame;
        frame.CreateEmpty(1024, 768);
        Graphics g(&frame);
        caption->Draw(g);
        for (size_t i = 0; i < 5; ++i) {
            const WinCaptionLetter& letter = letters[i];
            const int cx = static_cast<int>(letter.x) + 32;
            const int cy = static_cast<int>(letter.y + static_cast<float>(letter.image->GetHeight() / 2));
            EXPECT_TRUE(ColourNear(PixelAt(frame, cx, cy), kLetterColours[i])) << i;
        }
        EXPECT_FALSE(g.GetTintImages());

        // All leave in one update, about 4.5 seconds after the last launch.
        int out = 0;
        while (!letters[0].flyingOut && out < 200) {
            caption->Update();
            ++out;
            for (size_t i = 0; !letters[0].flyingOut && i < letters.size(); ++i)
                EXPECT_FLOAT_EQ(letters[i].x, restX[i]);
        }
        EXPECT_NEAR(update + 400 + out - launches.back(), 450, 2);
        for (const WinCaptionLetter& letter : letters) {
            EXPECT_TRUE(letter.flyingOut);
            EXPECT_TRUE(letter.targetY == -150 || letter.targetY == 850);
            EXPECT_GE(letter.targetX, 0);
            EXPECT_LT(letter.targetX, 1024);
            ASSERT_NE(letter.trail, nullptr);
        }
        EXPECT_EQ(app.particles.GetEmitterCount(), 6);
        for (int i = 0; i < 110; ++i)
            caption->Update();
        for (const WinCaptionLetter& letter : letters) {
            EXPECT_EQ(letter.alpha, 0);
            EXPECT_EQ(letter.trail->GetX(), letter.x);
            EXPECT_EQ(letter.trail->GetY(), letter.y);
        }
        // A trail whose effect has ended (the particle manager deletes it)
        // is let go; the letter flies on without it.
        app.particles.RemoveEmitter(letters[0].trail);
        caption->Update();
        EXPECT_EQ(letters[0].trail, nullptr);
        EXPECT_EQ(app.particles.GetEmitterCount(), 5);
        // The trails go with the caption.
        caption.reset();
        EXPECT_EQ(app.particles.GetEmitterCount(), 0);
        EXPECT_EQ(sounds.played.size(), 1u);
    });
}

TEST(WinCaptionTest, TheWinSoundNeedsAFourthLetter)
{
    struct Case {
        int letters;
        size_t sounds;
    };
    for (const Case c : {Case{0, 0}, Case{3, 0}, Case{4, 1}}) {
        StoryFixture f;
        std::string list = "<WinImages>\n";
        for (int i = 0; i < c.letters; ++i)
            list += "<Letter name=\"images/win/letter_0.png\" width=\"40\"/>\n";
        WriteTextFile("data/win_images.xml", list + "</WinImages>\n");
        if (c.letters == 0)
            std::filesystem::remove("data/win_images.xml");
        f.RunLoaded([&] {
            SoundRecorder sounds;
            // No board: the letters leave without trails.
            f.App().hasBoard = false;
            WinCaption caption(f.App());
            EXPECT_FLOAT_EQ(caption.GetStartX(), 512.0f - 20.0f * static_cast<float>(c.letters));
            for (int i = 0; i < 700; ++i)
                caption.Update();
            EXPECT_EQ(static_cast<int>(caption.GetLetters().size()), c.letters);
            EXPECT_EQ(sounds.played.size(), c.sounds) << c.letters << " letters";
            for (const WinCaptionLetter& letter : caption.GetLetters()) {
                EXPECT_TRUE(letter.flyingOut);
                EXPECT_EQ(letter.trail, nullptr);
            }
            MemoryImage frame;
            frame.CreateEmpty(64, 64);
            Graphics g(&frame);
            caption.Draw(g);
        });
    }
}

}  // namespace
