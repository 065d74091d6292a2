/*
 * Test helpers for the story scenes: a per-channel colour comparison, writers for text files and
 * one-colour PNG pictures, a sound host that records what plays, and the story fixture. The
 * fixture's first constructor adds two fonts and an image to the tiny data folder's menu manifest,
 * and writes game texts, plain pictures and the win letter list. Both constructors then swap the
 * fixture's application for a StoryApp. RunLoaded initialises that application, queues the test
 * body followed by Shutdown, and runs the loop.
 */
#include "tests/game/StoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/services/SoundPlayer.h"
#include "resources/ImageLib.h"

namespace VornTest {

namespace fs = std::filesystem;

bool ColourNear(uint32_t pixel, uint32_t colour, int tolerance)
{
    // Shifts 0, 8, 16 and 24 cover all four ARGB bytes. For example, 0xFF40C0E0 against 0xFF40C0E8
    // differs by 8 only in the low byte, so it passes at tolerance 8 and fails at the default 2.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF);
        const int b = static_cast<int>((colour >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    const fs::path file(path);
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void WritePicture(const std::string& path, int width, int height, uint32_t argb)
{
    fs::create_directories(fs::path(path).parent_path());
    Vorn::ImageLib::Image image;
    // A failed ASSERT here returns only from this helper; the calling test goes on but is marked
    // failed.
    ASSERT_TRUE(image.Create(width, height));
    std::fill(image.GetBits(), image.GetBits() + width * height, argb);
    ASSERT_TRUE(Vorn::ImageLib::SavePng(path, image));
}

// The host in place is saved before this one is installed, so the destructor can put it back.
SoundRecorder::SoundRecorder() : mPrevious(Vorn::SoundPlayer::Instance()->GetApp())
{
    Vorn::SoundPlayer::Instance()->SetApp(this);
}

SoundRecorder::~SoundRecorder()
{
    Vorn::SoundPlayer::Instance()->SetApp(mPrevious);
}

int SoundRecorder::FindSoundId(std::string_view id)
{
    // Ids are numbered in the order first asked for, and a repeated id gets its earlier number.
    // PlaySample turns that number back into the name it records.
    const auto it = std::find(mNames.begin(), mNames.end(), id);
    if (it != mNames.end())
        return static_cast<int>(it - mNames.begin());
    mNames.emplace_back(id);
    return static_cast<int>(mNames.size() - 1);
}

StoryFixture::StoryFixture(int desktopWidth, int desktopHeight) : GameFixture(std::string(), desktopWidth, desktopHeight)
{
    // The working folder is the tiny data folder now.
    const std::string manifest = "data/resourcemanifest/menu.xml";
    std::stringstream menu;
    menu << std::ifstream(manifest).rdbuf();
    std::string text = menu.str();
    std::string more;
    for (const char* id : {"FONT_TEXT_COMICS", "FONT_TEXT_START_COMICS"})
        more += std::string("<Font id=\"") + id + "\" path=\"fonts/hints.txt\" />\n";
    more += "<Image id=\"IMAGE_TRAILS\" path=\"images/IMAGE_CELL_RAK.png\" />\n";
    // Inserted just before the closing tag, so the added fonts and image belong to the menu group
    // that RunLoaded waits for.
    text.insert(text.find("</Resources>"), more);
    WriteTextFile(manifest, text);

    WriteTextFile("data/gametexts.txt", "-1 Story test\n3000 Hello there, friend!\n3001 Bye.\n3002 Help comes now.\n"
                                        "4000 Once upon a tide\n4001 The end\n");
    WritePicture("images/comics/figure.png", 40, 30, kFigureColour);
    WritePicture("images/comics/change.png", 40, 30, kChangeColour);
    WritePicture("images/comics/gift.png", 20, 20, kGiftColour);
    WritePicture("images/story/small.png", 200, 100, kSmallPageColour);
    std::string letters = "<WinImages>\n";
    const int heights[] = {90, 80, 90, 70, 90};
    for (int i = 0; i < 5; ++i) {
        const std::string path = "images/win/letter_" + std::to_string(i) + ".png";
        WritePicture(path, 64, heights[i], kLetterColours[i]);
        // The listed widths 50, 54, 58, 62 and 66 set the caption's spacing and differ from the
        // pictures' own width of 64.
        letters += "  <Letter name=\"" + path + "\" width=\"" + std::to_string(50 + 4 * i) + "\"/>\n";
    }
    // A letter whose picture is missing still takes its width.
    letters += "  <Letter name=\"images/win/missing.png\" width=\"30\"/>\n";
    WriteTextFile("data/win_images.xml", letters + "</WinImages>\n");

    UseStoryApp();
}

StoryFixture::StoryFixture(const std::string& folder) : GameFixture(folder)
{
    UseStoryApp();
}

void StoryFixture::UseStoryApp()
{
    // One application at a time: the first goes before the second is made.
    app.reset();
    app = std::make_unique<StoryApp>();
    app->SetHost(host.get());
    app->SetSettingsPath(home.Sub("settings.ini"));
}

void StoryFixture::RunLoaded(const std::function<void()>& body)
{
    app->Init();
    // The body runs later, from the loop that Run drives; Shutdown after it is what ends that run.
    Then([this, body] {
        body();
        app->Shutdown();
    });
    ASSERT_TRUE(Run());
}

}  // namespace VornTest
