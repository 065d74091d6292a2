// What the match board takes from its level file: both sides' goals, the
// level's own settings, the opponent's shot settings, the timed and waiting
// help, the background pictures and their blurred copies. The grid reads its
// own part of the same file.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/UserManager.h"
#include "game/services/XmlNode.h"
#include "game/boards/BlurredCopy.h"
#include "game/boards/CSimpleBoard.h"
#include "game/boards/LevelAttributes.h"
#include "game/screens/PictureStory.h"
#include "graphics/MemoryImage.h"
#include "resources/ImageLib.h"

namespace Vorn {

namespace fs = std::filesystem;

namespace {

// "x y" as two numbers; (0, 0) unless it is exactly two words.
void ReadPosition(const XmlNode& node, float& x, float& y, std::string& problem)
{
    x = 0;
    y = 0;
    ReadNumberPair(node, "pos", x, y, problem);
}

// Only "Cell" children count. A missing or empty name or a zero count adds nothing; an
// out-of-range count leaves n at 0 and records the problem. A repeated name keeps its last count.
void ReadGoals(const XmlNode* collect, GoalMap& goals, std::string& problem)
{
    if (collect == nullptr)
        return;
    for (unsigned int i = 0; i < collect->GetChildCount(); ++i) {
        const XmlNode& cell = *collect->GetChild(static_cast<int>(i));
        if (cell.GetName() != "Cell")
            continue;
        const char* name = AttributeValue(cell, "name");
        int n = 0;
        ReadWholeIn(cell, "count", 0, static_cast<int>(kLevelMaxCount), n, problem);
        if (name != nullptr && *name != '\0' && n > 0)
            goals[name] = n;
    }
}

}  // namespace

void CSimpleBoard::LoadLevelConfig()
{
    // A missing file or a root not named "Root_Element" leaves every setting as it was, with no
    // refusal and mLevelFileRead still false.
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
        const int maxCount = static_cast<int>(kLevelMaxCount);
        ReadWholeIn(*ai, "shoot_swaps", 0, maxCount, mOpponentShootSwaps, problem);
        // The maximum is read into a local int so the float field stays untouched when the
        // attribute is absent or out of range.
        int maxSwaps = 0;
        if (ReadWholeIn(*ai, "max_shoot_swaps", 0, maxCount, maxSwaps, problem))
            mOpponentMaxShootSwaps = static_cast<float>(maxSwaps);
    }
    ReadRootSettings(*root);
}

void CSimpleBoard::ReadRootSettings(const XmlNode& root)
{
    std::string& problem = mRefusal;
    ReadLevelRootNumbers(root,
                         {mMaxOxygen, mOxygenDecreaseSpeed, mGoldTime, mSilverTime, mPlayerShootSwaps,
                          mPlayerMaxShootSwaps},
                         problem);
    // A picture story made here replaces the board's whole paint.
    if (const char* v = AttributeValue(root, "game_comics"))
        mPictureStory = std::make_unique<PictureStory>(mApp, v);
    ReadFoundPicture(mApp, root, mFoundPicture, mFoundPictureText, problem);
    ReadSwitch(root, "loc_mouse_input", mMouseInputLocked);
    if (const char* v = AttributeValue(root, "include_level"))
        mIncludeLevel = v;
}

// Timed dialogs are kept in file order. Each waiting dialog is queued with its text, the cell name
// it waits for, its image and its pictures. Attributes that are absent leave the entry's defaults.
void CSimpleBoard::ReadHelpDialogs(const XmlNode& root)
{
    if (const XmlNode* dialogs = root.FindChild("HelpDialogs")) {
        for (unsigned int i = 0; i < dialogs->GetChildCount(); ++i) {
            const XmlNode& dialog = *dialogs->GetChild(static_cast<int>(i));
            if (dialog.GetName() != "Dialog")
                continue;
            mHelpDialogs.push_back(ReadHelpDialog(mApp, dialog, mRefusal));
        }
    }
    if (const XmlNode* dialogs = root.FindChild("DynamicHelpDialogs")) {
        for (unsigned int i = 0; i < dialogs->GetChildCount(); ++i) {
            const XmlNode& dialog = *dialogs->GetChild(static_cast<int>(i));
            if (dialog.GetName() != "Dialog")
                continue;
            DynamicHelpEntry entry;
            entry.text = ReadGameText(mApp, dialog, "text", mRefusal);
            if (const char* v = AttributeValue(dialog, "cellName"))
                entry.name = v;
            if (const char* v = AttributeValue(dialog, "image"))
                entry.image = v;
            ReadHelpObjects(mApp, dialog, entry.backgroundObjects, mRefusal);
            mHelpQueue.push_back(std::move(entry));
        }
    }
}

// Each object is added even without a name or a cached image, then at (0, 0) or with a null image.
// The blur and its blurred copy are set only when "blur" is present and in range, and the copy
// also needs an image.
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
        const char* name = AttributeValue(object, "name");
        MemoryImage* image = name ? mApp.GetCachedImage(name) : nullptr;
        item.image = image;
        ReadPosition(object, item.x, item.y, mRefusal);
        ReadSwitch(object, "afterFish", item.afterFish);
        item.nameChangeAlpha = 0;
        double blur = 0;
        if (ReadNumberIn(object, "blur", 0, kLevelMaxBlur, blur, mRefusal)) {
            item.blur = static_cast<float>(blur);
            if (image != nullptr)
                item.blurredImage = MakeBlurredCopy(mApp, name, image, item.blur);
        }
        mBackgroundObjects.push_back(item);
    }
}

}  // namespace Vorn
