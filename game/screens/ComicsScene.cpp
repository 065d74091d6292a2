/*
 * Reads one comics section of a level XML file into phrases, per-phrase pictures, whole-scene
 * pictures and spark effects, then plays it one 0.01-second update at a time. Update moves the
 * pictures and drives each phrase through typing (phase 0) and waiting (phase 1). Draw reads the
 * same mPhase, mPhraseTimer and mPhraseIndex to choose the phrase and how much text to show. A
 * moving gift passes from its phrase to the scene list.
 */
#include "game/screens/ComicsScene.h"

#include <cmath>

#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/SoundPlayer.h"
#include "game/services/UIScale.h"
#include "game/services/UserManager.h"
#include "game/rules/LevelNumbers.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/LazyTransform2D.h"
#include "resources/XMLParser.h"

namespace Vorn {

namespace {

// At timer t, t * 15 characters are shown: a 30-character phrase finishes typing once the timer
// passes 2, after about 201 updates.
constexpr float kCharactersPerSecond = 15;

float Distance(float dx, float dy)
{
    return std::sqrt(dx * dx + dy * dy);
}

// Lands the object on its move-to point.
void Land(ComicsObject& object)
{
    object.x = object.moveToX;
    object.y = object.moveToY;
    object.moveToX = -1;
    object.moveToY = -1;
}

// One straight step of step design pixels toward the move-to point; true
// when the object landed. An object already there, or one that cannot move
// (no speed), lands at once.
bool StepTo(ComicsObject& object, float step, float distance)
{
    // !(step > 0) also catches a zero, negative or NaN step; a step longer than the distance lands
    // rather than overshooting.
    if (step > distance || distance == 0 || !(step > 0)) {
        Land(object);
        return true;
    }
    object.x += (object.moveToX - object.x) / distance * step;
    object.y += (object.moveToY - object.y) / distance * step;
    return false;
}

void DrawWhole(Graphics& g, Image* image, float x, float y, float s)
{
    g.DrawImageStretched(image, static_cast<int>(x * s), static_cast<int>(y * s),
                         static_cast<int>(image->GetWidth() * s), static_cast<int>(image->GetHeight() * s));
}

}  // namespace

ComicsScene::ComicsScene(GameApp& app, const std::string& levelPath, const std::u16string& sectionName)
    : mApp(app), mLevelPath(levelPath), mSectionName(sectionName)
{
    mFont = app.GetScaledFont("FONT_TEXT_COMICS");
    LoadComics();
}

ComicsScene::~ComicsScene() = default;

// ------------------------------------------------------------ reading

void ComicsScene::LoadComics()
{
    // Items are read in file order, and each child attaches to the most recently read parent. An
    // object under Phrase joins the last phrase, and Particles join the last object of the last
    // phrase. Children read before any parent are dropped. A file that fails to open leaves the
    // scene empty.
    XMLParser parser;
    if (!parser.OpenFile(mLevelPath))
        return;
    const std::u16string& name = mSectionName;
    const std::u16string section = u"Root_Element/" + name;
    XMLItem item;
    while (parser.NextItem(item)) {
        if (item.type != XMLItemType::Start)
            continue;
        std::u16string value;
        if (item.value == name && item.section == u"Root_Element") {
            if (LevelAttribute(item, u"help_text", value))
                mHelpText = mApp.GetText(LevelInt(value));
            if (LevelAttribute(item, u"help_text_win_competition", value))
                mHelpInMenuFont = true;
            ReadLevelInt(item, u"help_text_pos", mHelpTop);
        } else if (item.value == u"Phrase" && item.section == section) {
            ComicsPhrase phrase;
            if (LevelAttribute(item, u"text", value)) {
                const int number = LevelInt(value);
                // Text number -1 becomes a single space, which types out in about 7 updates (1 < t
                // * 15 once t passes 0.067).
                phrase.text = number == -1 ? std::u16string(u" ") : mApp.GetText(number);
            }
            double place[3];
            if (LevelAttribute(item, u"draw_pos", value) && LevelNumbers(value, 3, place)) {
                phrase.x = static_cast<int>(place[0]);
                phrase.y = static_cast<int>(place[1]);
                phrase.wrapWidth = static_cast<int>(place[2]);
            }
            if (LevelAttribute(item, u"afterPhraseWait", value))
                phrase.afterPhraseWait = static_cast<float>(LevelReal(value));
            mPhrases.push_back(std::move(phrase));
        } else if (item.value == u"BackgroundObject" && item.section == section) {
            mObjects.push_back(ReadObject(item, true));
        } else if (item.value == u"BackgroundObject" && item.section == section + u"/Phrase") {
            if (!mPhrases.empty())
                mPhrases.back().objects.push_back(ReadObject(item, false));
        } else if (item.value == u"Particles" && item.section == section + u"/Phrase/BackgroundObject") {
            if (mPhrases.empty() || mPhrases.back().objects.empty())
                continue;
            ComicsParticle particle;
            particle.name = LevelText(item, u"name");
            particle.sound = LevelText(item, u"sound");
            double pos[2];
            if (LevelAttribute(item, u"pos", value) && LevelNumbers(value, 2, pos)) {
                particle.x = static_cast<float>(pos[0]);
                particle.y = static_cast<float>(pos[1]);
            }
            mPhrases.back().objects.back().particles.push_back(particle);
        }
    }
}

ComicsObject ComicsScene::ReadObject(const XMLItem& item, bool sceneObject)
{
    ComicsObject object;
    std::u16string value;
    if (LevelAttribute(item, u"name", value))
        object.image = mApp.GetCachedImage(LevelText(item, u"name"));
    if (LevelAttribute(item, u"gift", value))
        object.gift = LevelInt(value) != 0;
    if (LevelAttribute(item, u"name_change", value))
        object.nameChangeImage = mApp.GetCachedImage(LevelText(item, u"name_change"));
    double pair[2];
    if (LevelAttribute(item, u"pos", value) && LevelNumbers(value, 2, pair)) {
        object.x = object.startX = static_cast<float>(pair[0]);
        object.y = object.startY = static_cast<float>(pair[1]);
    }
    if (LevelAttribute(item, u"posToMove", value) && LevelNumbers(value, 2, pair)) {
        object.moveToX = static_cast<float>(pair[0]);
        object.moveToY = static_cast<float>(pair[1]);
    }
    if (sceneObject)
        ReadLevelInt(item, u"change_after_phrase", object.changeAfterPhrase);
    if (LevelAttribute(item, u"moveSpeed", value))
        object.moveSpeed = static_cast<float>(LevelReal(value));
    return object;
}

// ------------------------------------------------------------ update

bool ComicsScene::Update()
{
    // A scene with no phrases, one past its last phrase, or one skipped by SkipAll answers true
    // here; this path never reaches Finish.
    if (mPhraseIndex >= GetPhraseCount() || mSkipRequested)
        return true;
    MovePhraseObjects();
    MoveSceneObjects();

    const ComicsPhrase& phrase = mPhrases[static_cast<size_t>(mPhraseIndex)];
    if (mPhase == 0) {
        // A negative afterPhraseWait keeps the wait an earlier phrase set, or 5 seconds if none
        // did.
        if (phrase.afterPhraseWait >= 0)
            mWait = phrase.afterPhraseWait;
        mPhraseTimer += 0.01f;
        if (static_cast<float>(phrase.text.size()) < mPhraseTimer * kCharactersPerSecond) {
            mPhase = 1;
            mPhraseTimer = 0;
        }
    }
    if (mPhase == 1) {
        mPhraseTimer += 0.01f;
        if (mPhraseTimer > mWait) {
            ++mPhraseIndex;
            mPhraseTimer = 0;
            mPhase = 0;
            if (mPhraseIndex >= GetPhraseCount())
                return Finish();
        }
    }
    return false;
}

bool ComicsScene::Finish()
{
    UserManager* users = mApp.GetUserManager();
    if (users != nullptr && users->GetFlag("disable_tips") == 1)
        mHelpText.clear();
    if (mHelpText.empty())
        return true;
    // The pop-up pauses the board; once it closes, the board's next update
    // asks again and hears that the scene is over.
    mApp.ShowBoardHelp(mApp.GetCachedImage("images/help/Help_big"), mHelpText, mHelpTop,
                       mHelpInMenuFont ? mApp.GetResourceFont("FONT_TEXT_MAIN_MENU") : nullptr);
    mHelpText.clear();
    return false;
}

void ComicsScene::MovePhraseObjects()
{
    std::vector<ComicsObject>& objects = mPhrases[static_cast<size_t>(mPhraseIndex)].objects;
    for (size_t i = 0; i < objects.size(); ++i) {
        ComicsObject& object = objects[i];
        if (!object.IsMoving())
            continue;
        // A moving gift is copied to the scene list and erased, and the method returns, so at most
        // one gift is handed over per update. The copy keeps changeAfterPhrase -1, so it starts
        // fading to its change image as soon as it lands.
        if (object.gift) {
            // The gift leaves its phrase and flies on as part of the scene.
            mObjects.push_back(object);
            objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        const float distance = Distance(object.moveToX - object.x, object.moveToY - object.y);
        // moveSpeed is per second, so one update steps a hundredth of it: 100 gives 1 design pixel
        // per update.
        if (!StepTo(object, object.moveSpeed / 100, distance))
            continue;
        for (const ComicsParticle& particle : object.particles) {
            mApp.StartBoardEffect(particle.name, mApp.GetCachedImage("images/particles/win_competition"), particle.x,
                                  particle.y);
            if (!particle.sound.empty())
                SoundPlayer::Instance()->Play(particle.sound, 0);
        }
        object.particles.clear();
    }
}

void ComicsScene::MoveSceneObjects()
{
    for (ComicsObject& object : mObjects) {
        // Fading starts once the scene is past changeAfterPhrase, or on that phrase after 2
        // seconds, and goes on once alpha has dropped; an object left at -1 qualifies from phrase
        // 0.
        const bool fading = object.changeAfterPhrase < mPhraseIndex ||
                            (object.changeAfterPhrase == mPhraseIndex && (mPhraseTimer > 2.0f || object.alpha < 255));
        const bool giftOnItsWay = object.gift && object.IsMoving();
        if (fading && !giftOnItsWay && object.nameChangeImage != nullptr)
            object.alpha = Clamp(object.alpha - 2.55f, 0, 255);
        if (!object.IsMoving())
            continue;
        // Slow in, slower through the middle, fast into the place.
        const float distance = Distance(object.moveToX - object.x, object.moveToY - object.y);
        const float way = Distance(object.moveToX - object.startX, object.moveToY - object.startY);
        if (way == 0) {
            Land(object);
            continue;
        }
        const float progress = 1 - distance / way;
        // StepToward gets target 1 at rate 0.003 below 40%, target 0.1 at 0.008 between 40% and
        // 60%, and target 2 at 0.008 from 60%; at exactly 0.4 no branch applies and speedFactor
        // stays as it is.
        if (progress > 0.4f && progress < 0.6f)
            object.speedFactor = StepToward(object.speedFactor, 0.1f, 0.008f);
        else if (progress >= 0.6f)
            object.speedFactor = StepToward(object.speedFactor, 2.0f, 0.008f);
        else if (progress < 0.4f)
            object.speedFactor = StepToward(object.speedFactor, 1.0f, 0.003f);
        StepTo(object, object.speedFactor * object.moveSpeed / 100, distance);
    }
}

void ComicsScene::SkipPhrase()
{
    // Large enough to pass both the typing and the wait tests, but phase 0 resets the timer when
    // it ends, so a skip during typing only completes the text and a second skip ends the wait.
    mPhraseTimer = 1000000;
}

// ------------------------------------------------------------ drawing

int ComicsScene::NextWordWidth(const std::u16string& text, size_t i) const
{
    if (mFont == nullptr || i >= text.size() || text[i] != u' ')
        return 0;
    std::u16string word;
    // k + 1 < size keeps the text's last character out of the word: in "a bc d" the space at 1
    // measures " bc", while the space at 4 gives 0.
    for (size_t k = i + 1; k + 1 < text.size() && text[k] != u' ' && text[k] != u'\n'; ++k)
        word += text[k];
    if (word.empty())
        return 0;
    return mFont->StringWidth(u" " + word);
}

void ComicsScene::DrawCharacter(Graphics& g, const std::u16string& text, size_t i, float s, float& lineX,
                                float& lineY, const ComicsPhrase& phrase)
{
    g.DrawString(std::u16string(1, text[i]), static_cast<int>(phrase.x * s + lineX),
                 static_cast<int>(phrase.y * s + lineY));
    lineX += static_cast<float>(mFont->CharWidth(text[i]));
    // The break is decided after drawing a space, so the whole next word moves down. With
    // wrapWidth 200 at scale 1, a pen at 180 and " hello" 40 wide gives 220 >= 200, which starts a
    // new line. A wrapWidth of 0 breaks after every character.
    if (phrase.wrapWidth * s <= lineX + static_cast<float>(NextWordWidth(text, i)) || text[i] == u'\n') {
        lineX = 0;
        lineY += static_cast<float>(mFont->GetLineSpacing());
    }
}

void ComicsScene::DrawSceneObject(Graphics& g, const ComicsObject& object, float s)
{
    // While cross-fading, a gift shows only its change image, centred and fading in; another
    // object fades its own picture out under its change image, both top-left anchored.
    if (object.alpha < 255 && object.nameChangeImage != nullptr) {
        Image* change = object.nameChangeImage;
        g.SetTintImages(true);
        if (object.gift) {
            const int w = change->GetWidth();
            const int h = change->GetHeight();
            g.SetColor(Color(255, 255, 255, static_cast<int>(255 - object.alpha)));
            g.DrawImageStretched(change, static_cast<int>((object.x - w / 2) * s),
                                 static_cast<int>((object.y - h / 2) * s), static_cast<int>(w * s),
                                 static_cast<int>(h * s));
        } else {
            if (object.image != nullptr && object.alpha > 0) {
                g.SetColor(Color(255, 255, 255, static_cast<int>(object.alpha)));
                DrawWhole(g, object.image, object.x, object.y, s);
            }
            g.SetColor(Color(255, 255, 255, static_cast<int>(255 - object.alpha)));
            DrawWhole(g, change, object.x, object.y, s);
        }
        g.SetTintImages(false);
        return;
    }
    if (object.alpha < 255 || object.image == nullptr)
        return;
    if (!object.gift) {
        DrawWhole(g, object.image, object.x, object.y, s);
        return;
    }
    if (!object.IsMoving())
        return;
    // A gift grows over its first 100 design pixels and shrinks over its last.
    float u = 1.0f;
    const float toGo = Distance(object.moveToX - object.x, object.moveToY - object.y);
    const float gone = Distance(object.startX - object.x, object.startY - object.y);
    if (toGo < 100)
        u = toGo / 100;
    // Example: 30 pixels flown with 500 to go gives u 0.3; when both ends are within 100 pixels,
    // the distance flown is applied last and wins.
    if (gone < 100)
        u = gone / 100;
    if (u == 0)
        return;
    LazyTransform2D transform;
    transform.Scale(u * s, u * s);
    g.DrawImageTransformed(object.image, transform, object.x * s, object.y * s);
}

void ComicsScene::Draw(Graphics& g)
{
    const float s = GetUIScale();
    for (const ComicsObject& object : mObjects)
        DrawSceneObject(g, object, s);
    if (mPhrases.empty())
        return;
    // Clamped because the index equals the phrase count after the last phrase; phase and timer are
    // 0 by then, so that phrase's pictures stay while its text shows nothing.
    const ComicsPhrase& phrase = mPhrases[static_cast<size_t>(std::min(mPhraseIndex, GetPhraseCount() - 1))];
    for (const ComicsObject& object : phrase.objects) {
        if (!object.gift && object.image != nullptr)
            DrawWhole(g, object.image, object.x, object.y, s);
    }
    if (mFont == nullptr)
        return;

    const std::u16string& text = phrase.text;
    const float length = static_cast<float>(text.size());
    const float shown = mPhase == 1 ? length : std::min(mPhraseTimer * kCharactersPerSecond, length);
    const int n = static_cast<int>(shown);
    g.SetFont(mFont);
    g.SetColor(Color(0, 0, 0));
    float lineX = 0;
    float lineY = 0;
    for (int i = 0; i < n; ++i)
        DrawCharacter(g, text, static_cast<size_t>(i), s, lineX, lineY, phrase);

    // The next few letters appear faintly, fading toward the end of the lead.
    const int count = shown >= 6 ? 6 : n;
    // With shown 3.4, the faint characters are at indexes 3, 4 and 5, with alphas 127, 85 and 43.
    // From six characters on, the lead runs from 255 down to 43. In phase 1 the first index is
    // past the text, so nothing extra is drawn.
    const int top = shown >= 6 ? 255 : n * 255 / 6;
    for (int k = 0; k < count; ++k) {
        const size_t index = static_cast<size_t>(shown + static_cast<float>(k));
        if (index >= text.size())
            break;
        g.SetColor(Color(0, 0, 0, top - (k * top) / count));
        DrawCharacter(g, text, index, s, lineX, lineY, phrase);
    }
}

}  // namespace Vorn
