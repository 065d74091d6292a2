// What the match board takes from its level file: both sides' goals, the
// level's own settings, the opponent's shot settings, the timed and waiting
// help, the background pictures and their blurred copies. The grid reads its
// own part of the same file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/UserManager.h"
#include "game/services/XmlNode.h"
#include "game/boards/BlurredCopy.h"
#include "game/boards/CSimpleBoard.h"
#include "game/screens/PictureStory.h"
#include "graphics/MemoryImage.h"
#include "resources/ImageLib.h"

namespace Vorn {

namespace fs = std::filesystem;

namespace {

const char* Value(const XmlNode& node, const char* name)
{
    const XmlAttribute* attribute = node.FindAttribute(name);
    return attribute ? attribute->value.c_str() : nullptr;
}

int IntOf(const char* text)
{
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

float FloatOf(const char* text)
{
    return static_cast<float>(std::atof(text));
}

std::vector<std::string> SplitWords(const char* text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// "x y" as two numbers; (0, 0) unless it is exactly two words.
void ReadPosition(const XmlNode& node, float& x, float& y)
{
    x = 0;
    y = 0;
    const char* pos = Value(node, "pos");
    if (pos == nullptr)
        return;
    const std::vector<std::string> words = SplitWords(pos);
    if (words.size() != 2)
        return;
    x = FloatOf(words[0].c_str());
    y = FloatOf(words[1].c_str());
}

void ReadGoals(const XmlNode* collect, GoalMap& goals)
{
    if (collect == nullptr)
        return;
    for (unsigned int i = 0; i < collect->GetChildCount(); ++i) {
        const XmlNode& cell = *collect->GetChild(static_cast<int>(i));
        if (cell.GetName() != "Cell")
            continue;
        const char* name = Value(cell, "name");
        const char* count = Value(cell, "count");
        const int n = count ? IntOf(count) : 0;
        if (name != nullptr && *name != '\0' && n > 0)
            goals[name] = n;
    }
}

// The help pictures of a bubble: only their image and position count.
template <typename Entry>
void ReadHelpObjects(GameApp& app, const XmlNode& dialog, Entry& entry)
{
    for (unsigned int i = 0; i < dialog.GetChildCount(); ++i) {
        const XmlNode& object = *dialog.GetChild(static_cast<int>(i));
        if (object.GetName() != "BackgroundObject")
            continue;
        BackdropItem item;
        if (const char* name = Value(object, "name"))
            item.image = app.GetResourceImage(name, false);
        ReadPosition(object, item.x, item.y);
        entry.backgroundObjects.push_back(item);
    }
}

}  // namespace

void CSimpleBoard::LoadLevelConfig()
{
    const std::unique_ptr<XmlNode> root = LoadXmlTree(mLevelPath);
    if (!root || root->GetName() != "Root_Element")
        return;
    mLevelFileRead = true;
    if (const XmlNode* goals = root->FindChild("LevelGoals"))
        ReadGoals(goals->FindChild("Collect"), mPlayerGoals);
    ReadHelpDialogs(*root);
    ReadBackgroundObjects(*root);
    if (const XmlNode* ai = root->FindChild("AiSettings")) {
        ReadGoals(ai->FindChild("CollectGoals"), mOpponentGoals);
        if (const char* v = Value(*ai, "shoot_swaps"))
            mOpponentShootSwaps = IntOf(v);
        if (const char* v = Value(*ai, "max_shoot_swaps"))
            mOpponentMaxShootSwaps = static_cast<float>(IntOf(v));
    }
    ReadRootSettings(*root);
}

void CSimpleBoard::ReadRootSettings(const XmlNode& root)
{
    if (const char* v = Value(root, "max_oxygen"))
        mMaxOxygen = IntOf(v);
    if (const char* v = Value(root, "game_comics"))
        mPictureStory = std::make_unique<PictureStory>(mApp, v);
    if (const char* v = Value(root, "find_image")) {
        mFoundPicture = mApp.GetCachedImage(v);
        if (const char* text = Value(root, "find_image_text_id")) {
            mFoundPictureText = mApp.GetText(IntOf(text));
            UserManager* users = mApp.GetUserManager();
            if (users != nullptr && users->GetFlag("disable_tips") == 1)
                mFoundPictureText.clear();
        }
    }
    if (const char* v = Value(root, "loc_mouse_input"))
        mMouseInputLocked = IntOf(v) != 0;
    if (const char* v = Value(root, "dec_oxygen_speed"))
        mOxygenDecreaseSpeed = FloatOf(v);
    if (const char* v = Value(root, "gold_time"))
        mGoldTime = FloatOf(v);
    if (const char* v = Value(root, "silver_time"))
        mSilverTime = FloatOf(v);
    if (const char* v = Value(root, "include_level"))
        mIncludeLevel = v;
    if (const char* v = Value(root, "shoot_swaps"))
        mPlayerShootSwaps = IntOf(v);
    if (const char* v = Value(root, "max_shoot_swaps"))
        mPlayerMaxShootSwaps = static_cast<float>(IntOf(v));
}

void CSimpleBoard::ReadHelpDialogs(const XmlNode& root)
{
    if (const XmlNode* dialogs = root.FindChild("HelpDialogs")) {
        for (unsigned int i = 0; i < dialogs->GetChildCount(); ++i) {
            const XmlNode& dialog = *dialogs->GetChild(static_cast<int>(i));
            if (dialog.GetName() != "Dialog")
                continue;
            HelpDialogEntry entry;
            // A bubble without a start time shows at once.
            entry.startTime = 0;
            if (const char* v = Value(dialog, "text"))
                entry.text = mApp.GetText(IntOf(v));
            if (const char* v = Value(dialog, "image"))
                entry.image = v;
            if (const char* v = Value(dialog, "linkTo")) {
                const std::vector<std::string> words = SplitWords(v);
                if (words.size() == 2) {
                    entry.anchorX = static_cast<float>(IntOf(words[0].c_str()));
                    entry.anchorY = static_cast<float>(IntOf(words[1].c_str()));
                }
            }
            if (const char* v = Value(dialog, "start_time"))
                entry.startTime = FloatOf(v);
            if (const char* v = Value(dialog, "special_marker"))
                entry.link = v;
            ReadHelpObjects(mApp, dialog, entry);
            mHelpDialogs.push_back(std::move(entry));
        }
    }
    if (const XmlNode* dialogs = root.FindChild("DynamicHelpDialogs")) {
        for (unsigned int i = 0; i < dialogs->GetChildCount(); ++i) {
            const XmlNode& dialog = *dialogs->GetChild(static_cast<int>(i));
            if (dialog.GetName() != "Dialog")
                continue;
            DynamicHelpEntry entry;
            if (const char* v = Value(dialog, "text"))
                entry.text = mApp.GetText(IntOf(v));
            if (const char* v = Value(dialog, "cellName"))
                entry.name = v;
            if (const char* v = Value(dialog, "image"))
                entry.image = v;
            ReadHelpObjects(mApp, dialog, entry);
            mHelpQueue.push_back(std::move(entry));
        }
    }
}

void CSimpleBoard::ReadBackgroundObjects(const XmlNode& root)
{
    const XmlNode* objects = root.FindChild("BackgroundObjects");
    if (objects == nullptr)
        return;
    for (unsigned int i = 0; i < objects->GetChildCount(); ++i) {
        const XmlNode& object = *objects->GetChild(static_cast<int>(i));
        if (object.GetName() != "BackgroundObject")
            continue;
        BackdropItem item;
        const char* name = Value(object, "name");
        MemoryImage* image = name ? mApp.GetCachedImage(name) : nullptr;
        item.image = image;
        ReadPosition(object, item.x, item.y);
        if (const char* v = Value(object, "afterFish"))
            item.afterFish = IntOf(v) != 0;
        item.nameChangeAlpha = 0;
        if (const char* v = Value(object, "blur")) {
            item.blur = FloatOf(v);
            if (image != nullptr)
                item.blurredImage = MakeBlurredCopy(mApp, name, image, item.blur);
        }
        mBackgroundObjects.push_back(item);
    }
}

}  // namespace Vorn
