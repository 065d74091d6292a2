// What the match board takes from its level file: both sides' goals, the
// level's own settings, the opponent's shot settings, the timed and waiting
// help, the background pictures and their blurred copies. The grid reads its
// own part of the same file.
#include <cmath>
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
#include "game/rules/LevelNumbers.h"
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

// A number the board counts with, shows or draws at: out of its range the
// level is refused, and problem (the first reason found) says why. False
// when the node has no such attribute or its number is out of range.
bool Number(const XmlNode& node, const char* name, double low, double high, double& value, std::string& problem)
{
    const char* text = Value(node, name);
    if (text == nullptr)
        return false;
    std::string why;
    if (LevelNumberIn(name, text, low, high, value, why))
        return true;
    if (problem.empty())
        problem = why;
    return false;
}

constexpr double kMaxCount = 10000;     // goals, shot swaps
constexpr double kMaxSeconds = 100000;  // medal times, help start times
constexpr double kReach = 10000;        // design pixels either way
constexpr double kMaxBlur = 100;

std::vector<std::string> SplitWords(const char* text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Two numbers of an attribute ("x y"); untouched unless it is exactly two
// words, both within the reach.
void ReadPair(const XmlNode& node, const char* name, float& x, float& y, std::string& problem)
{
    const char* text = Value(node, name);
    if (text == nullptr)
        return;
    const std::vector<std::string> words = SplitWords(text);
    double a = 0;
    double b = 0;
    std::string why;
    if (words.size() != 2)
        return;
    if (!LevelNumberIn(name, words[0], -kReach, kReach, a, why) ||
        !LevelNumberIn(name, words[1], -kReach, kReach, b, why)) {
        if (problem.empty())
            problem = why;
        return;
    }
    x = static_cast<float>(a);
    y = static_cast<float>(b);
}

// "x y" as two numbers; (0, 0) unless it is exactly two words.
void ReadPosition(const XmlNode& node, float& x, float& y, std::string& problem)
{
    x = 0;
    y = 0;
    ReadPair(node, "pos", x, y, problem);
}

void ReadGoals(const XmlNode* collect, GoalMap& goals, std::string& problem)
{
    if (collect == nullptr)
        return;
    for (unsigned int i = 0; i < collect->GetChildCount(); ++i) {
        const XmlNode& cell = *collect->GetChild(static_cast<int>(i));
        if (cell.GetName() != "Cell")
            continue;
        const char* name = Value(cell, "name");
        double count = 0;
        Number(cell, "count", 0, kMaxCount, count, problem);
        const int n = static_cast<int>(count);
        if (name != nullptr && *name != '\0' && n > 0)
            goals[name] = n;
    }
}

// The help pictures of a bubble: only their image and position count.
template <typename Entry>
void ReadHelpObjects(GameApp& app, const XmlNode& dialog, Entry& entry, std::string& problem)
{
    for (unsigned int i = 0; i < dialog.GetChildCount(); ++i) {
        const XmlNode& object = *dialog.GetChild(static_cast<int>(i));
        if (object.GetName() != "BackgroundObject")
            continue;
        BackdropItem item;
        if (const char* name = Value(object, "name"))
            item.image = app.GetResourceImage(name, false);
        ReadPosition(object, item.x, item.y, problem);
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
    // A number out of its range refuses the level (the first one is the reason).
    std::string& problem = mRefusal;
    if (const XmlNode* goals = root->FindChild("LevelGoals"))
        ReadGoals(goals->FindChild("Collect"), mPlayerGoals, problem);
    ReadHelpDialogs(*root);
    ReadBackgroundObjects(*root);
    if (const XmlNode* ai = root->FindChild("AiSettings")) {
        ReadGoals(ai->FindChild("CollectGoals"), mOpponentGoals, problem);
        double v = 0;
        if (Number(*ai, "shoot_swaps", 0, kMaxCount, v, problem))
            mOpponentShootSwaps = static_cast<int>(v);
        if (Number(*ai, "max_shoot_swaps", 0, kMaxCount, v, problem))
            mOpponentMaxShootSwaps = static_cast<float>(static_cast<int>(v));
    }
    ReadRootSettings(*root);
    if (!problem.empty())
        mApp.DebugOutput("The level " + mLevelPath + " cannot be played: " + problem + "\n");
}

void CSimpleBoard::ReadRootSettings(const XmlNode& root)
{
    std::string& problem = mRefusal;
    double number = 0;
    if (Number(root, "max_oxygen", 1, 100000, number, problem))
        mMaxOxygen = static_cast<int>(number);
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
    if (Number(root, "dec_oxygen_speed", 0, 1000, number, problem))
        mOxygenDecreaseSpeed = static_cast<float>(number);
    if (Number(root, "gold_time", 0, kMaxSeconds, number, problem))
        mGoldTime = static_cast<float>(number);
    if (Number(root, "silver_time", 0, kMaxSeconds, number, problem))
        mSilverTime = static_cast<float>(number);
    if (const char* v = Value(root, "include_level"))
        mIncludeLevel = v;
    if (Number(root, "shoot_swaps", 0, kMaxCount, number, problem))
        mPlayerShootSwaps = static_cast<int>(number);
    if (Number(root, "max_shoot_swaps", 0, kMaxCount, number, problem))
        mPlayerMaxShootSwaps = static_cast<float>(static_cast<int>(number));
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
            // The anchor is read as whole numbers.
            float x = entry.anchorX;
            float y = entry.anchorY;
            ReadPair(dialog, "linkTo", x, y, mRefusal);
            entry.anchorX = std::trunc(x);
            entry.anchorY = std::trunc(y);
            double start = 0;
            if (Number(dialog, "start_time", 0, kMaxSeconds, start, mRefusal))
                entry.startTime = static_cast<float>(start);
            if (const char* v = Value(dialog, "special_marker"))
                entry.link = v;
            ReadHelpObjects(mApp, dialog, entry, mRefusal);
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
            ReadHelpObjects(mApp, dialog, entry, mRefusal);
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
        ReadPosition(object, item.x, item.y, mRefusal);
        if (const char* v = Value(object, "afterFish"))
            item.afterFish = IntOf(v) != 0;
        item.nameChangeAlpha = 0;
        double blur = 0;
        if (Number(object, "blur", 0, kMaxBlur, blur, mRefusal)) {
            item.blur = static_cast<float>(blur);
            if (image != nullptr)
                item.blurredImage = MakeBlurredCopy(mApp, name, image, item.blur);
        }
        mBackgroundObjects.push_back(item);
    }
}

}  // namespace Vorn
