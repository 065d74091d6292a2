/*
 * Loads the credits text as lines, plus fifteen randomly chosen fish, then scrolls the lines up
 * one row per second over the menu backdrop. Update lowers mOffset and moves the fish. Draw paints
 * the backdrop in two passes with the fish between them, then the centred lines from FirstRow.
 */
#include "game/screens/CreditsRoll.h"

#include <algorithm>

#include "util/MersenneRandom.h"
#include "game/app/GameApp.h"
#include "game/services/GameTexts.h"
#include "game/services/UIScale.h"
#include "game/screens/MenuBackdrop.h"
#include "game/screens/SwimmingObject.h"
#include "graphics/FileBytes.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"

namespace Vorn {

namespace {

constexpr int kFishCount = 15;
constexpr float kRowHeight = 25;
// The last line stops on this row.
constexpr float kLastRow = 27;

}  // namespace

CreditsRoll::CreditsRoll(GameApp& app) : mApp(app)
{
    mFont = app.GetScaledFont("FONT_TEXT_COPYRIGHT");
    std::string bytes;
    if (ReadFileBytes(kCreditsFile, bytes))
        mLines = SplitLines(GameTexts::DecodeFileText(bytes));
    // Row 31 is 775 design pixels down, just below the 768-pixel screen.
    mOffset = 31.0f;
    LoadMenuBackdrop();
    for (int i = 0; i < kFishCount; ++i) {
        const int r = RandomBelow(100);
        // About 30% each for the first two pictures and 40% for the third; a picture that fails to
        // load means one fish fewer.
        const char* id = r < 30 ? "IMAGE_CELL_RAK" : r < 60 ? "IMAGE_CELL_YELLOW_TANG" : "IMAGE_CELL_YELLOW";
        if (Image* image = app.GetResourceImage(id, true))
            mFish.push_back(std::make_unique<SwimmingObject>(app, image));
    }
}

CreditsRoll::~CreditsRoll() = default;

std::vector<std::u16string> CreditsRoll::SplitLines(const std::u16string& text)
{
    std::vector<std::u16string> lines;
    std::u16string line;
    for (char16_t c : text) {
        if (c == u'\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // The final push means a trailing line feed, or empty text, yields one empty line.
    lines.push_back(line);
    return lines;
}

void CreditsRoll::LoadMenuBackdrop()
{
    Color unused;
    ReadMenuBackdrop(mApp, kMenuBackdropFile, mBackdrop, unused);
}

bool CreditsRoll::Update()
{
    mOffset -= 0.01f;
    for (const std::unique_ptr<SwimmingObject>& fish : mFish)
        fish->Swim(1.0f, true);
    // Ends once mOffset < 23 - n: with 10 lines that is below 13, reached after 18 seconds of
    // falling 0.01 per update from 31.
    return mOffset - (28 - static_cast<float>(mLines.size())) < -5;
}

float CreditsRoll::FirstRow() const
{
    return std::max(mOffset, kLastRow + 1 - static_cast<float>(mLines.size()));
}

void CreditsRoll::Draw(Graphics& g)
{
    const float s = GetUIScale();
    DrawMenuBackdrop(g, mBackdrop, false);
    for (const std::unique_ptr<SwimmingObject>& fish : mFish)
        fish->Draw(g);
    DrawMenuBackdrop(g, mBackdrop, true);
    if (mFont == nullptr)
        return;
    g.SetFont(mFont);
    g.SetColor(Color(255, 255, 255));
    const float row0 = FirstRow();
    for (size_t k = 0; k < mLines.size(); ++k) {
        const int w = mFont->StringWidth(mLines[k]);
        g.DrawStringFloat(mLines[k], 1024 * s * 0.5f - static_cast<float>(w / 2),
                          s * (static_cast<float>(k) + row0) * kRowHeight);
    }
}

}  // namespace Vorn
