// Reading a pairs level's file: the level's own settings, the timed help
// bubbles and the background objects (with the blurred copies the board
// base draws while the board parts are in).

#include "display/DDImage.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/UserManager.h"
#include "game/services/XmlNode.h"
#include "game/boards/BlurredCopy.h"
#include "game/boards/CPairBoard.h"
#include "game/boards/LevelAttributes.h"
#include "platform/Files.h"
#include "resources/ImageLib.h"

namespace Vorn {

void CPairBoard::LoadLevelConfig()
{
    const std::unique_ptr<XmlNode> root = LoadXmlTree(mLevelPath);
    if (!root || root->GetName() != "Root_Element")
        return;
    const XmlNode& r = *root;
    // A number out of its range refuses the level (the first one is the reason).
    std::string& problem = mRefusal;
    ReadFoundPicture(mApp, r, mFoundPicture, mFoundPictureText, problem);
    ReadLevelRootNumbers(
        r, {mMaxOxygen, mOxygenDecreaseSpeed, mGoldTime, mSilverTime, mPlayerShootSwaps, mPlayerMaxShootSwaps},
        problem);
    if (const char* value = AttributeValue(r, "include_level"))
        mIncludeLevel = value;

    for (unsigned int i = 0; i < r.GetChildCount(); ++i) {
        const XmlNode& section = *r.GetChild(static_cast<int>(i));
        for (unsigned int j = 0; j < section.GetChildCount(); ++j) {
            const XmlNode& item = *section.GetChild(static_cast<int>(j));
            if (section.GetName() == "BackgroundObjects" && item.GetName() == "BackgroundObject") {
                ReadBackgroundObject(item);
                continue;
            }
            if (section.GetName() != "HelpDialogs" || item.GetName() != "Dialog")
                continue;
            mHelpDialogs.push_back(ReadHelpDialog(mApp, item, problem));
        }
    }
}

void CPairBoard::ReadBackgroundObject(const XmlNode& node)
{
    BackdropItem item;
    const char* name = AttributeValue(node, "name");
    if (name != nullptr)
        item.image = mApp.GetCachedImage(name);
    ReadNumberPair(node, "pos", item.x, item.y, mRefusal);
    ReadSwitch(node, "afterFish", item.afterFish);
    if (const char* change = AttributeValue(node, "name_change")) {
        item.nameChangeImage = mApp.GetCachedImage(change);
        mNameChangePresent = true;
    }
    double blur = 0;
    if (ReadNumberIn(node, "blur", 0, kLevelMaxBlur, blur, mRefusal)) {
        item.blur = static_cast<float>(blur);
        if (item.image != nullptr)
            item.blurredImage = MakeBlurredCopy(mApp, name, item.image, item.blur);
        item.alpha = 255;
    }
    mBackgroundObjects.push_back(item);
}

}  // namespace Vorn
