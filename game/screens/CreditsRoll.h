#pragma once
// The closing credits: the lines of "data/credits.txt" rise, centred, over
// the main menu's background pictures and fifteen swimming fish, stop once
// the last line has come up, and the roll ends five seconds later; with n
// lines it lasts (8 + n) seconds. Design pixels (1024x768), 25 per line;
// time in updates of 0.01 seconds.
#include <memory>
#include <string>
#include <vector>

#include "game/screens/BackdropItem.h"

namespace Vorn {

class Font;
class GameApp;
class Graphics;
class SwimmingObject;

class CreditsRoll {
public:
    static constexpr const char* kCreditsFile = "data/credits.txt";

    explicit CreditsRoll(GameApp& app);
    ~CreditsRoll();
    CreditsRoll(const CreditsRoll&) = delete;
    CreditsRoll& operator=(const CreditsRoll&) = delete;

    // True when the roll is over.
    bool Update();
    void Draw(Graphics& g);

    // Every line feed ends a line, and what follows the last one is a last
    // line even when empty; no text at all is no lines.
    static std::vector<std::u16string> SplitLines(const std::u16string& text);
    // The row the first line stands on now (the scroll stops when the last
    // line reaches row 27).
    float FirstRow() const;

    const std::vector<std::u16string>& GetLines() const { return mLines; }
    float GetOffset() const { return mOffset; }
    int GetFishCount() const { return static_cast<int>(mFish.size()); }
    const std::vector<BackdropItem>& GetBackdrop() const { return mBackdrop; }

private:
    void LoadMenuBackdrop();

    GameApp& mApp;
    std::vector<std::u16string> mLines;
    Font* mFont = nullptr;
    float mOffset = 31.0f;
    std::vector<std::unique_ptr<SwimmingObject>> mFish;
    std::vector<BackdropItem> mBackdrop;
};

}  // namespace Vorn
