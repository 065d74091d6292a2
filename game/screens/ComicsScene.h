#pragma once
// One comics section of a level file, played over the board: phrases typed
// out letter by letter beside the figures, pictures that come with their
// phrase, pictures that stay for the whole scene and may glide to a new
// place, cross-fade into another picture or fly away as a gift, sparks with
// a sound where a phrase's picture lands, and an optional help pop-up at
// the end. Design pixels (1024x768); time in updates of 0.01 seconds.
//
// The owning board calls Update every update and deletes the scene when it
// answers true, Draw in its paint, SkipPhrase on a click and SkipAll from
// its skip button.
#include <string>
#include <vector>

namespace Vorn {

class Font;
class GameApp;
class Graphics;
class Image;
struct XMLItem;

struct ComicsParticle {
    std::string name;   // the ".psi" file
    std::string sound;  // empty: none
    float x = 0;
    float y = 0;
};

struct ComicsObject {
    Image* image = nullptr;  // not owned (the image cache)
    float alpha = 255;       // below 255 while cross-fading
    float x = 0;
    float y = 0;
    float startX = 0;
    float startY = 0;
    float moveToX = -1;  // (-1, -1): not moving
    float moveToY = -1;
    float moveSpeed = 100;  // design pixels per second
    float speedFactor = 0;
    Image* nameChangeImage = nullptr;
    int changeAfterPhrase = -1;
    std::vector<ComicsParticle> particles;
    bool gift = false;

    bool IsMoving() const { return !(moveToX == -1 && moveToY == -1); }
};

struct ComicsPhrase {
    std::u16string text;
    int x = 0;
    int y = 0;
    int wrapWidth = 0;
    float afterPhraseWait = -1;
    std::vector<ComicsObject> objects;
};

class ComicsScene {
public:
    // Reads the section of that name ("StartComics", "EndComics"...) from
    // the level file.
    ComicsScene(GameApp& app, const std::string& levelPath, const std::u16string& sectionName);
    ~ComicsScene();
    ComicsScene(const ComicsScene&) = delete;
    ComicsScene& operator=(const ComicsScene&) = delete;

    // A scene without phrases is deleted by its owner at once.
    int GetPhraseCount() const { return static_cast<int>(mPhrases.size()); }
    // True when the scene is over.
    bool Update();
    void Draw(Graphics& g);
    // Ends the typing of the current phrase, or its wait, at the next update.
    void SkipPhrase();
    // Ends the scene at the next update, without the help pop-up.
    void SkipAll() { mSkipRequested = true; }

    // The width of the space at i and the word after it (up to the next
    // space or line break, and never the text's last character); 0 when i
    // is no space or nothing follows.
    int NextWordWidth(const std::u16string& text, size_t i) const;

    int GetPhase() const { return mPhase; }
    float GetPhraseTimer() const { return mPhraseTimer; }
    int GetPhraseIndex() const { return mPhraseIndex; }
    float GetWait() const { return mWait; }
    const std::vector<ComicsPhrase>& GetPhrases() const { return mPhrases; }
    const std::vector<ComicsObject>& GetObjects() const { return mObjects; }
    const std::u16string& GetHelpText() const { return mHelpText; }
    int GetHelpTop() const { return mHelpTop; }
    bool HelpInMenuFont() const { return mHelpInMenuFont; }

private:
    void LoadComics();
    ComicsObject ReadObject(const XMLItem& item, bool sceneObject);
    void MovePhraseObjects();
    void MoveSceneObjects();
    // The last phrase's wait is over: true when the scene ends now.
    bool Finish();
    void DrawSceneObject(Graphics& g, const ComicsObject& object, float s);
    // Draws one character at the running position and moves it on.
    void DrawCharacter(Graphics& g, const std::u16string& text, size_t i, float s, float& lineX, float& lineY,
                       const ComicsPhrase& phrase);

    GameApp& mApp;
    Font* mFont = nullptr;
    std::string mLevelPath;
    int mPhase = 0;
    float mPhraseTimer = 0;
    int mPhraseIndex = 0;
    std::vector<ComicsPhrase> mPhrases;
    std::vector<ComicsObject> mObjects;
    std::u16string mHelpText;
    int mHelpTop = -1;
    bool mHelpInMenuFont = false;
    bool mSkipRequested = false;
    std::u16string mSectionName;
    float mWait = 5.0f;
};

}  // namespace Vorn
