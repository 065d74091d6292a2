// Reading a pairs level's file: the level's own settings, the timed help
// bubbles and the background objects (with the blurred copies the board
// base draws while the board parts are in).
#include <cstdlib>
#include <cstring>

#include "util/StringUtils.h"
#include "display/DDImage.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "game/services/TextLayout.h"
#include "game/services/UserManager.h"
#include "game/services/XmlNode.h"
#include "game/boards/BlurredCopy.h"
#include "game/boards/CPairBoard.h"
#include "platform/Files.h"
#include "resources/ImageLib.h"

namespace Vorn {

namespace {

const std::string* Attribute(const XmlNode& node, const char* name)
{
    const XmlAttribute* attribute = node.FindAttribute(name);
    return attribute != nullptr ? &attribute->value : nullptr;
}

// "x y": true only for exactly two words.
bool ReadPair(const std::string* value, float& x, float& y, bool whole)
{
    if (value == nullptr)
        return false;
    std::vector<std::u16string> words;
    SplitWords(NarrowToWide(*value), words);
    if (words.size() != 2)
        return false;
    const std::string first = WideToNarrow(words[0]);
    const std::string second = WideToNarrow(words[1]);
    x = whole ? static_cast<float>(std::atoi(first.c_str())) : static_cast<float>(std::atof(first.c_str()));
    y = whole ? static_cast<float>(std::atoi(second.c_str())) : static_cast<float>(std::atof(second.c_str()));
    return true;
}

}  // namespace

void CPairBoard::LoadLevelConfig()
{
    const std::unique_ptr<XmlNode> root = LoadXmlTree(mLevelPath);
    if (!root || root->GetName() != "Root_Element")
        return;
    const XmlNode& r = *root;
    if (const std::string* find = Attribute(r, "find_image")) {
        mFoundPicture = mApp.GetCachedImage(*find);
        if (const std::string* text = Attribute(r, "find_image_text_id")) {
            mFoundPictureText = mApp.GetText(std::atoi(text->c_str()));
            UserManager* users = mApp.GetUserManager();
            if (users != nullptr && users->GetFlag("disable_tips") == 1)
                mFoundPictureText.clear();
        }
    }
    if (const std::string* value = Attribute(r, "max_oxygen"))
        mMaxOxygen = std::atoi(value->c_str());
    if (const std::string* value = Attribute(r, "dec_oxygen_speed"))
        mOxygenDecreaseSpeed = static_cast<float>(std::atof(value->c_str()));
    if (const std::string* value = Attribute(r, "gold_time"))
        mGoldTime = static_cast<float>(std::atof(value->c_str()));
    if (const std::string* value = Attribute(r, "silver_time"))
        mSilverTime = static_cast<float>(std::atof(value->c_str()));
    if (const std::string* value = Attribute(r, "include_level"))
        mIncludeLevel = *value;
    if (const std::string* value = Attribute(r, "shoot_swaps"))
        mPlayerShootSwaps = std::atoi(value->c_str());
    if (const std::string* value = Attribute(r, "max_shoot_swaps"))
        mPlayerMaxShootSwaps = static_cast<float>(std::atoi(value->c_str()));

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
            HelpDialogEntry entry;
            if (const std::string* text = Attribute(item, "text"))
                entry.text = mApp.GetText(std::atoi(text->c_str()));
            if (const std::string* image = Attribute(item, "image"))
                entry.image = *image;
            ReadPair(Attribute(item, "linkTo"), entry.anchorX, entry.anchorY, true);
            if (const std::string* start = Attribute(item, "start_time"))
                entry.startTime = static_cast<float>(std::atof(start->c_str()));
            if (const std::string* marker = Attribute(item, "special_marker"))
                entry.link = *marker;
            for (unsigned int k = 0; k < item.GetChildCount(); ++k) {
                const XmlNode& object = *item.GetChild(static_cast<int>(k));
                if (object.GetName() != "BackgroundObject")
                    continue;
                BackdropItem backdrop;
                if (const std::string* name = Attribute(object, "name"))
                    backdrop.image = mApp.GetResourceImage(*name, false);
                ReadPair(Attribute(object, "pos"), backdrop.x, backdrop.y, false);
                entry.backgroundObjects.push_back(backdrop);
            }
            mHelpDialogs.push_back(std::move(entry));
        }
    }
}

void CPairBoard::ReadBackgroundObject(const XmlNode& node)
{
    BackdropItem item;
    const std::string* name = Attribute(node, "name");
    if (name != nullptr)
        item.image = mApp.GetCachedImage(*name);
    ReadPair(Attribute(node, "pos"), item.x, item.y, false);
    if (const std::string* after = Attribute(node, "afterFish"))
        item.afterFish = std::atoi(after->c_str()) != 0;
    if (const std::string* change = Attribute(node, "name_change")) {
        item.nameChangeImage = mApp.GetCachedImage(*change);
        mNameChangePresent = true;
    }
    if (const std::string* blur = Attribute(node, "blur")) {
        item.blur = static_cast<float>(std::atof(blur->c_str()));
        if (item.image != nullptr)
            item.blurredImage = MakeBlurredCopy(mApp, *name, item.image, item.blur);
        item.alpha = 255;
    }
    mBackgroundObjects.push_back(item);
}

}  // namespace Vorn
