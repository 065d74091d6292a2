#pragma once
// A story told in full-screen pages: the pictures of a page fade in one
// after another with their captions, each stays five seconds, the page waits
// five seconds more and the next page file ("next") follows, until a page
// without one has been shown. A click completes the current picture (or the
// page's wait); the skip button ends the story. Design pixels (1024x768);
// time in updates of 0.01 seconds, counted only while the application is
// active.
#include <string>
#include <vector>

#include "graphics/Rect.h"

namespace Vorn {

class Font;
class GameApp;
class Graphics;
class Image;

struct StoryCaption {
    float x = 0;
    float y = 0;
    std::u16string text;
};

struct StoryFrame {
    float alpha = 0;
    Image* image = nullptr;  // not owned (the image cache)
    float x = 0;
    float y = 0;
    Rect sourceRect{0, 0, 1024, 768};
    float holdTimer = 0;
    std::vector<StoryCaption> captions;
};

class PictureStory {
public:
    // How long a picture stands at full opacity, and a page after its last.
    static constexpr float kHoldTime = 5.0f;

    PictureStory(GameApp& app, const std::string& pagePath);
    ~PictureStory();
    PictureStory(const PictureStory&) = delete;
    PictureStory& operator=(const PictureStory&) = delete;

    // True when the story is over.
    bool Update();
    void Draw(Graphics& g);
    void CompleteCurrentFrame();
    void RequestSkip() { mSkipRequested = true; }

    const std::string& GetPagePath() const { return mPagePath; }
    const std::string& GetNextPagePath() const { return mNextPagePath; }
    const std::vector<StoryFrame>& GetFrames() const { return mFrames; }
    float GetPageTimer() const { return mPageTimer; }

private:
    void LoadPage();

    Font* mFont = nullptr;
    GameApp& mApp;
    std::string mPagePath;
    std::vector<StoryFrame> mFrames;
    bool mSkipRequested = false;
    std::string mNextPagePath;
    float mPageTimer = 0;
};

}  // namespace Vorn
