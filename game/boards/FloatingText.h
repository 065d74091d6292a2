#pragma once
// A short text that rises over a board and fades: in over its first 0.6
// seconds, out over its last 0.6, gone when its life runs out.
#include <string>

namespace Vorn {

class Font;
class Graphics;
class VornAppBase;

class FloatingText {
public:
    // x, y: the start of the baseline in window pixels; speed: design pixels
    // per second upward; life: seconds.
    FloatingText(VornAppBase* app, Font* font, const std::u16string& text, float x, float y, float speed, float life);

    // One update: 0.01 s older, speed / 100 higher.
    void Update();
    bool IsExpired() const { return mLife <= 0; }
    // The alpha the text is drawn with now.
    int Alpha() const;
    void Draw(Graphics& g);

    float GetX() const { return mX; }
    float GetY() const { return mY; }
    float GetLife() const { return mLife; }
    float GetAge() const { return mAge; }

private:
    std::string mTag;  // kept for whoever adds the text; nothing reads it
    float mSpeed;
    float mX;
    float mY;
    std::u16string mText;
    float mLife;
    float mAge = 0;
    VornAppBase* mApp;
    Font* mFont;
};

}  // namespace Vorn
