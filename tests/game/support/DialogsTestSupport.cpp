/*
 * Support for dialog tests built on a GameFixture. SoundLog takes over as the SoundPlayer's app
 * while it lives and records the name of each sample played. The file writers lay out map
 * pictures, manifest entries, the level list and user profiles in the fixture's folder, and the
 * input helpers inject scripted mouse and key events through the fixture's host. The last group
 * places a dialog centred in the window and measures the pixels it or its transition draws.
 */
#include "tests/game/support/DialogsTestSupport.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "util/StringUtils.h"
#include "resources/ImageLib.h"
#include "display/DDImage.h"
#include "game/services/SoundPlayer.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/screens/GameDialog.h"
#include "graphics/Graphics.h"
#include "widgets/WidgetManager.h"

namespace VornTest {

using namespace Vorn;

// The constructor saves the current app and installs this log, and the destructor puts the saved
// app back. Logs must therefore be destroyed in reverse order of creation, or the wrong app is
// restored.
SoundLog::SoundLog() : mPrevious(SoundPlayer::Instance()->GetApp())
{
    SoundPlayer::Instance()->SetApp(this);
}

SoundLog::~SoundLog()
{
    SoundPlayer::Instance()->SetApp(mPrevious);
}

// Every lookup gets a fresh id equal to its position, even for a repeated name: asking for "a"
// twice gives 0 and then 1, and both map back to "a".
int SoundLog::FindSoundId(std::string_view id)
{
    mIds.emplace_back(id);
    return static_cast<int>(mIds.size()) - 1;
}

void SoundLog::PlaySample(int soundId)
{
    // at() throws for an id this log never handed out, including a negative one, which converts to
    // a huge index.
    played.push_back(mIds.at(static_cast<size_t>(soundId)));
}

int SoundLog::Count(const std::string& id) const
{
    // Counts by name, so plays made under any id given for that name all add up.
    return static_cast<int>(std::count(played.begin(), played.end(), id));
}

namespace {

// An ASSERT failure here returns from this helper only, and the caller carries on.
void WritePicture(const std::string& path, int width, int height, uint32_t argb)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ImageLib::Image image;
    ASSERT_TRUE(image.Create(width, height));
    std::fill(image.GetBits(), image.GetBits() + width * height, argb);
    ASSERT_TRUE(ImageLib::SavePng(path, image));
}

}  // namespace

// The pictures are written as solid PNGs under images/map and listed as Image entries inserted
// just before </Resources> in the existing menu manifest, so that manifest must already hold the
// closing tag. levels.xml then lists every level in the given order.
void WriteMapData(GameFixture& f, const std::vector<MapLevel>& levels)
{
    const std::string dir = f.TinyFolder();
    struct Picture {
        std::string id;
        int width;
        int height;
    };
    std::vector<Picture> pictures = {
        {"IMAGE_SELECTLEVEL", 64, 48},       {"IMAGE_BUTTON_NEXT", 100, 52},
        {"IMAGE_BUTTON_NEXT_OVER", 100, 52}, {"IMAGE_BUTTON_NEXT_CLICKED", 100, 52},
        {"IMAGE_BUTTON_NEXT_DISABLED", 100, 52}, {"IMAGE_BACK_TO_MENU_BUTTON", 160, 48},
        {"IMAGE_BACK_TO_MENU_BUTTON_OVER", 160, 48}, {"IMAGE_BACK_TO_MENU_BUTTON_CLICKED", 160, 48},
        {"IMAGE_COMPETITION_BUTTON", 170, 230},  {"IMAGE_COMPETITION_BUTTON_OVER", 170, 230},
        {"IMAGE_COMPETITION_BUTTON_LOCKED", 170, 230},
    };
    for (const char* suffix : {"", "_GOLD", "_SILVER", "_UNACTIVE"})
        pictures.push_back({std::string("IMAGE_LEVEL_ICON") + suffix, 44, 44});
    for (const char* suffix : {"", "_GOLD"})
        pictures.push_back({std::string("IMAGE_LEVELCOMPETITION_ICON") + suffix, 44, 44});
    // The seven numbered entries and SHARK each get three states, with SHARK at 190x250 instead of
    // 170x230.
    for (const char* who : {"1", "2", "3", "4", "5", "6", "7", "SHARK"}) {
        // The shark's picture is larger than the others.
        const bool shark = std::string(who) == "SHARK";
        for (const char* suffix : {"", "_OVER", "_UNACTIVE"})
            pictures.push_back({std::string("IMAGE_COMPETITION_") + who + suffix, shark ? 190 : 170, shark ? 250 : 230});
    }
    // The competition help's picture, read by path.
    WritePicture(dir + "/images/help/Help_big.png", 300, 200, 0xFF4080C0);
    std::string lines = "<Font id=\"FONT_TEXT_HINTS\" path=\"fonts/hints.txt\" />\n";
    for (const Picture& p : pictures) {
        WritePicture(dir + "/images/map/" + p.id + ".png", p.width, p.height, 0xFF4080C0);
        lines += "<Image id=\"" + p.id + "\" path=\"images/map/" + p.id + ".png\" />\n";
    }
    WritePicture(dir + "/images/menu/star.png", 16, 16, 0xFFFFD040);
    WritePicture(dir + "/images/menu/next_level/next_level_button_under.png", 116, 68, 0xFF204060);
    const std::string manifest = dir + "/data/resourcemanifest/menu.xml";
    std::string text = ReadFile(manifest);
    const size_t end = text.find("</Resources>");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, lines);
    WriteFile(manifest, text);

    std::string list = "<Root_Element>\n";
    for (const MapLevel& level : levels) {
        list += "<Level config=\"" + level.config + "\" x=\"" + std::to_string(level.x) + "\" y=\"" +
                std::to_string(level.y) + "\"/>\n";
        // A level with no file text has its config deleted, so the list can name a level whose
        // file is absent.
        if (!level.file.empty())
            WriteFile(dir + "/" + level.config, level.file);
        else
            std::filesystem::remove(dir + "/" + level.config);
    }
    WriteFile(dir + "/data/levels.xml", list + "</Root_Element>\n");
}

// The first profile is written by the fixture, so only the others are added through a separate
// UserManager. Every name must then be found before its completed levels and flags are set, and
// the first profile is made the active user. An empty list fails at once.
void WriteProfiles(GameFixture& f, const std::vector<ProfileSetup>& profiles)
{
    ASSERT_FALSE(profiles.empty());
    f.WriteProfile(profiles.front().name);
    GameServicesHost standalone;
    UserManager users(standalone);
    users.LoadUsers();
    for (size_t i = 1; i < profiles.size(); ++i)
        users.AddUser(profiles[i].name);
    for (const ProfileSetup& profile : profiles) {
        UserRecord* user = users.FindUser(profile.name);
        ASSERT_NE(user, nullptr);
        user->mCompletedLevels = profile.completed;
        for (const auto& [flag, value] : profile.flags)
            user->SetFlag(flag, value);
    }
    users.SetActiveUser(profiles.front().name, true);
}

// The move comes before the press, so the widget sees the pointer arrive before the button goes
// down at the same point.
void ClickAt(GameFixture& f, int x, int y)
{
    using Plat::ScriptedInput;
    f.host->Inject(ScriptedInput::Move(x, y));
    f.host->Inject(ScriptedInput::Press(Plat::MouseButton::Left, x, y));
    f.host->Inject(ScriptedInput::Release(Plat::MouseButton::Left, x, y));
}

void ClickWidget(GameFixture& f, const Widget* widget)
{
    ASSERT_NE(widget, nullptr);
    // Clicks the centre, using integer division: x=10 and width=101 give 60.
    ClickAt(f, widget->x + widget->width / 2, widget->y + widget->height / 2);
}

// Schedules one move for each full or partial 20 updates, so 50 updates give steps 0, 1 and 2. The
// widget is looked up when each callback runs, which lets it appear later, and the x offset
// alternates between 5 and 8 so each move changes the position. f is captured by reference and
// must outlive the callbacks.
void WanderOver(GameFixture& f, std::function<const Widget*()> widget, int updates)
{
    for (int step = 0; step * 20 < updates; ++step) {
        f.ThenAfter(20, [&f, widget, step] {
            const Widget* over = widget();
            ASSERT_NE(over, nullptr);
            f.host->Inject(Plat::ScriptedInput::Move(over->x + 5 + step % 2 * 3, over->y + 5));
        });
    }
}

void PressKey(GameFixture& f, uint8_t vk)
{
    f.host->Inject(Plat::ScriptedInput::KeyDown(vk));
    f.host->Inject(Plat::ScriptedInput::KeyUp(vk));
}

void TypeText(GameFixture& f, const std::u16string& text)
{
    f.host->Inject(Plat::ScriptedInput::Type(text));
}

// The size is the background's size times the UI scale, truncated, and is then centred. For
// example, an 800-wide window and w=300 give x=250. The dialog is registered under id and focused.
void Present(GameApp& app, GameDialog* dialog, int id)
{
    const float s = GetUIScale();
    Image* background = dialog->Background();
    const int w = static_cast<int>(background->GetWidth() * s);
    const int h = static_cast<int>(background->GetHeight() * s);
    dialog->SetBounds(app.mWidth / 2 - w / 2, app.mHeight / 2 - h / 2, w, h);
    app.AddDialogAs(id, dialog);
    app.mWidgetManager->FocusWidget(dialog);
}

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// Sums the three colour bytes scaled by alpha/255 with integer division: 0xFF4080C0 gives
// 64+128+192=384.
int ChannelSum(uint32_t p, int alpha)
{
    return (static_cast<int>((p >> 16) & 0xFF) + static_cast<int>((p >> 8) & 0xFF) + static_cast<int>(p & 0xFF)) *
           alpha / 255;
}

}  // namespace

// Returns the largest alpha-weighted sum over all pixels, which is 0 for an image that is fully
// transparent or black.
int Brightness(MemoryImage& image)
{
    const uint32_t* pixels = image.GetPixels();
    int best = 0;
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
        best = std::max(best, ChannelSum(pixels[i], static_cast<int>(pixels[i] >> 24)));
    return best;
}

// Draws the transition onto an opaque black canvas the size of the window. It then finds the box
// around every pixel that is no longer exactly kBlack and the brightest of those pixels, ignoring
// alpha.
TransitionPicture DrawnTransition(GameApp& app, GameDialog& dialog)
{
    DDImage target;
    target.CreateEmpty(app.mWidth, app.mHeight);
    std::fill(target.GetPixels(), target.GetPixels() + app.mWidth * app.mHeight, kBlack);
    target.PixelsChanged();
    {
        Graphics g(&target);
        g.SetFastStretch(true);
        dialog.DrawTransition(g);
    }
    const uint32_t* pixels = target.GetPixels();
    TransitionPicture picture;
    int left = app.mWidth, top = app.mHeight, right = -1, bottom = -1;
    for (int y = 0; y < app.mHeight; ++y) {
        for (int x = 0; x < app.mWidth; ++x) {
            const uint32_t p = pixels[y * app.mWidth + x];
            if (p == kBlack)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            picture.brightness = std::max(picture.brightness, ChannelSum(p, 255));
        }
    }
    // right stays -1 when every pixel is still black, and then bounds keeps TransitionPicture's
    // default. Drawn pixels only at (3,4) and (5,6) give Rect(3,4,3,3).
    if (right >= 0)
        picture.bounds = Rect(left, top, right - left + 1, bottom - top + 1);
    return picture;
}

}  // namespace VornTest
