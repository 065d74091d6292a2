/*
 * Plays a paged picture story read from XML files. LoadPage reads a page's next-page path, plus
 * each image element's picture, position, source rectangle and captions, into frames. Update fades
 * in the first unfinished frame by one alpha step per call and then holds it. Once every frame is
 * done, Update counts the page timer and then loads the next page or reports the end.
 * CompleteCurrentFrame jumps the current frame, or the page wait, to its end. Draw paints the
 * frames on black, in design coordinates times the UI scale.
 */
#include "game/screens/PictureStory.h"

#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/LeadingNumber.h"
#include "game/services/TextLayout.h"
#include "game/services/UIScale.h"
#include "game/services/XmlNode.h"
#include "graphics/Graphics.h"

namespace Vorn {

namespace {

// The words of an attribute; none when the node lacks it.
std::vector<std::u16string> AttributeWords(const XmlNode& node, const char* name)
{
    std::vector<std::u16string> words;
    if (const XmlAttribute* attribute = node.FindAttribute(name))
        SplitWords(std::u16string(attribute->value.begin(), attribute->value.end()), words);
    return words;
}

// Positions are read as integers, so "10.5 20" gives (10, 20). With any count other than two
// words, x and y keep their earlier values.
void ReadPlace(const XmlNode& node, float& x, float& y)
{
    const std::vector<std::u16string> words = AttributeWords(node, "pos");
    if (words.size() == 2) {
        x = static_cast<float>(ParseLeadingInt(words[0]));
        y = static_cast<float>(ParseLeadingInt(words[1]));
    }
}

}  // namespace

PictureStory::PictureStory(GameApp& app, const std::string& pagePath) : mApp(app), mPagePath(pagePath)
{
    LoadPage();
    mFont = app.GetScaledFont("FONT_TEXT_START_COMICS");
}

PictureStory::~PictureStory() = default;

void PictureStory::LoadPage()
{
    // The path is cleared first, so a page that fails to load or lacks "next" ends the story after
    // its wait.
    mNextPagePath.clear();
    const std::unique_ptr<XmlNode> root = LoadXmlTree(mPagePath);
    if (!root)
        return;
    if (const XmlAttribute* next = root->FindAttribute("next"))
        mNextPagePath = next->value;
    for (unsigned int i = 0; i < root->GetChildCount(); ++i) {
        const XmlNode& node = *root->GetChild(static_cast<int>(i));
        // Only "image" children become frames; all other children are skipped.
        if (node.GetName() != "image")
            continue;
        StoryFrame frame;
        if (const XmlAttribute* image = node.FindAttribute("image"))
            frame.image = mApp.GetCachedImage(image->value);
        ReadPlace(node, frame.x, frame.y);
        const std::vector<std::u16string> edges = AttributeWords(node, "image_rect");
        if (edges.size() == 4) {
            const int left = ParseLeadingInt(edges[0]);
            const int top = ParseLeadingInt(edges[1]);
            // image_rect holds left, top, right and bottom. For example, "100 50 300 250" gives a
            // 200x200 rectangle at (100, 50).
            frame.sourceRect =
                Rect(left, top, ParseLeadingInt(edges[2]) - left, ParseLeadingInt(edges[3]) - top);
        }
        for (unsigned int k = 0; k < node.GetChildCount(); ++k) {
            const XmlNode& text = *node.GetChild(static_cast<int>(k));
            if (text.GetName() != "text")
                continue;
            StoryCaption caption;
            if (const XmlAttribute* number = text.FindAttribute("text"))
                caption.text = mApp.GetText(ParseLeadingInt(std::u16string(number->value.begin(), number->value.end())));
            ReadPlace(text, caption.x, caption.y);
            frame.captions.push_back(std::move(caption));
        }
        mFrames.push_back(std::move(frame));
    }
}

bool PictureStory::Update()
{
    // Nothing advances while the application is inactive, and a requested skip also waits until it
    // is active again.
    if (!mApp.mActive)
        return false;
    if (mSkipRequested)
        return true;
    // One frame moves per update: the frame that ends ends the update, and
    // the next one starts at the following update.
    for (StoryFrame& frame : mFrames) {
        // A frame whose hold has passed kHoldTime is finished; its timer keeps counting, but it no
        // longer stops the loop.
        if (frame.holdTimer > kHoldTime) {
            frame.holdTimer += 0.01f;
            continue;
        }
        // Alpha rises by one per update, so a fade-in takes 255 updates. The hold then adds 0.01
        // per update, about 500 updates, until it passes kHoldTime.
        if (frame.alpha != 255)
            frame.alpha = Clamp(frame.alpha + 1, 0, 255);
        else
            frame.holdTimer += 0.01f;
        // The loop returns after touching the first unfinished frame, so frames play strictly one
        // after another.
        return false;
    }
    // This point is reached only when every frame is finished; the page then waits kHoldTime more.
    mPageTimer += 0.01f;
    if (mPageTimer < kHoldTime)
        return false;
    if (mNextPagePath.empty())
        return true;
    // The timer and the frames are reset before LoadPage, because LoadPage appends; otherwise the
    // old page's frames would be drawn as well.
    mPageTimer = 0;
    mPagePath = mNextPagePath;
    mFrames.clear();
    LoadPage();
    return false;
}

void PictureStory::CompleteCurrentFrame()
{
    for (StoryFrame& frame : mFrames) {
        // A frame set to exactly kHoldTime no longer matches here, so the next click completes the
        // following frame. Update, which tests greater-than, still gives that frame one more
        // update.
        if (frame.holdTimer < kHoldTime) {
            frame.holdTimer = kHoldTime;
            frame.alpha = 255;
            return;
        }
    }
    // With every frame done, the page wait is ended, so the next update that reaches the page
    // timer loads the next page or ends the story.
    mPageTimer = kHoldTime;
}

void PictureStory::Draw(Graphics& g)
{
    const float s = GetUIScale();
    g.SetColor(Color(0, 0, 0));
    g.FillRect(0, 0, 1024, 768);
    for (const StoryFrame& frame : mFrames) {
        const int alpha = static_cast<int>(frame.alpha);
        // A frame that has not started is not seen (the filtered software
        // stretch would show it whatever its alpha).
        if (alpha == 0)
            continue;
        // With tinting on, the colour set below carries the frame's alpha into the picture.
        g.SetTintImages(true);
        if (frame.image != nullptr) {
            // Only the part of the source that lies on the picture is read;
            // it stays where it would have been drawn.
            const Rect& wanted = frame.sourceRect;
            const Rect source =
                Rect::Intersection(wanted, Rect(0, 0, frame.image->GetWidth(), frame.image->GetHeight()));
            if (source.width > 0 && source.height > 0) {
                g.SetColor(Color(255, 255, 255, alpha));
                const float x = frame.x + static_cast<float>(source.x - wanted.x);
                const float y = frame.y + static_cast<float>(source.y - wanted.y);
                g.DrawImageStretchedPart(frame.image,
                                         Rect(static_cast<int>(x * s), static_cast<int>(y * s),
                                              static_cast<int>(source.width * s), static_cast<int>(source.height * s)),
                                         source);
            }
        }
        // Captions are drawn in black with the same alpha, so they fade in with their picture.
        g.SetColor(Color(0, 0, 0, alpha));
        g.SetFont(mFont);
        for (const StoryCaption& caption : frame.captions)
            g.DrawString(caption.text, static_cast<int>(caption.x * s), static_cast<int>(caption.y * s));
        g.SetTintImages(false);
    }
}

}  // namespace Vorn
