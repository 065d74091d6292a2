#pragma once
// The black veil over the whole picture that clears by itself: screens and
// boards reset it to opaque as they come up and draw it last; the
// application advances it every update, and it clears in 128 updates.
#include <memory>

namespace Vorn {

class DDImage;
class Graphics;

class ScreenFader {
public:
    // The program's one fader, made on first use.
    static ScreenFader* Instance();
    // Deletes it (the application's end); the next Instance makes a new one.
    static void Release();

    ~ScreenFader();
    ScreenFader(const ScreenFader&) = delete;
    ScreenFader& operator=(const ScreenFader&) = delete;

    // Opaque again.
    void Reset();
    // Once per update: 2 less opacity, written into the image when it changed.
    void Update();
    // Stretched over the 1024x768 design screen, unless clear.
    void Draw(Graphics& g);

    float GetAlpha() const { return mAlpha; }
    // The opacity last written into the image; 0: nothing is drawn.
    int GetAppliedAlpha() const { return mAppliedAlpha; }

private:
    ScreenFader();
    void Fill(int alpha);

    std::unique_ptr<DDImage> mImage;
    float mAlpha = 255;
    int mAppliedAlpha = 255;
};

}  // namespace Vorn
