/*
 * Reads level-file attributes into bounded numbers, number pairs, switches and game texts, and
 * builds help dialogs, root numbers and the found picture from them. An absent attribute leaves
 * its output untouched and returns false without recording a problem. A bad value also leaves the
 * output untouched, but records its reason in problem, where only the first reason is kept. Range
 * checks come from the LevelNumbers helpers, and images and texts come from GameApp.
 */
#include "game/boards/LevelAttributes.h"

#include <sstream>
#include <vector>

#include "game/app/GameApp.h"
#include "game/services/UserManager.h"
#include "game/services/XmlNode.h"
#include "game/rules/LevelNumbers.h"
#include "graphics/MemoryImage.h"
#include "util/StringUtils.h"

namespace Vorn {

namespace {

// Only the first failure reason survives, so a caller that reads many attributes reports the
// earliest bad one.
void KeepFirst(std::string& problem, const std::string& why)
{
    if (problem.empty())
        problem = why;
}

// The words of a value that is exactly two words.
bool TwoWords(const char* text, std::string& first, std::string& second)
{
    // Null means the attribute is absent. Splitting is on whitespace, so "3 4" gives two words,
    // while "3" or "3 4 5" fail without recording any problem.
    if (text == nullptr)
        return false;
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.size() != 2)
        return false;
    first = words[0];
    second = words[1];
    return true;
}

}  // namespace

const char* AttributeValue(const XmlNode& node, const char* name)
{
    // Returns null when the attribute is missing, which every reader below treats as absent rather
    // than as a problem.
    const XmlAttribute* attribute = node.FindAttribute(name);
    return attribute != nullptr ? attribute->value.c_str() : nullptr;
}

bool ReadNumberIn(const XmlNode& node, const char* name, double low, double high, double& value,
                  std::string& problem)
{
    const char* text = AttributeValue(node, name);
    if (text == nullptr)
        return false;
    std::string why;
    if (LevelNumberIn(name, text, low, high, value, why))
        return true;
    KeepFirst(problem, why);
    return false;
}

bool ReadWholeIn(const XmlNode& node, const char* name, int low, int high, int& value, std::string& problem)
{
    const char* text = AttributeValue(node, name);
    if (text == nullptr)
        return false;
    std::string why;
    if (LevelWholeIn(name, text, low, high, value, why))
        return true;
    KeepFirst(problem, why);
    return false;
}

bool ReadNumberPair(const XmlNode& node, const char* name, float& x, float& y, std::string& problem)
{
    std::string first;
    std::string second;
    if (!TwoWords(AttributeValue(node, name), first, second))
        return false;
    double a = 0;
    double b = 0;
    std::string why;
    // The || stops at the first bad word, so only that word's reason is kept, and x and y stay as
    // they were.
    if (!LevelNumberIn(name, first, -kLevelReach, kLevelReach, a, why) ||
        !LevelNumberIn(name, second, -kLevelReach, kLevelReach, b, why)) {
        KeepFirst(problem, why);
        return false;
    }
    x = static_cast<float>(a);
    y = static_cast<float>(b);
    return true;
}

bool ReadWholePair(const XmlNode& node, const char* name, float& x, float& y, std::string& problem)
{
    std::string first;
    std::string second;
    if (!TwoWords(AttributeValue(node, name), first, second))
        return false;
    // The float reach is cut to a whole bound; the parsed whole values are then stored as floats.
    const int reach = static_cast<int>(kLevelReach);
    int a = 0;
    int b = 0;
    std::string why;
    if (!LevelWholeIn(name, first, -reach, reach, a, why) || !LevelWholeIn(name, second, -reach, reach, b, why)) {
        KeepFirst(problem, why);
        return false;
    }
    x = static_cast<float>(a);
    y = static_cast<float>(b);
    return true;
}

void ReadSwitch(const XmlNode& node, const char* name, bool& on)
{
    // An absent switch keeps its current value; a present one is on whenever LevelInt gives a
    // nonzero result.
    if (const char* text = AttributeValue(node, name))
        on = LevelInt(NarrowToWide(text)) != 0;
}

std::u16string ReadGameText(GameApp& app, const XmlNode& node, const char* name, std::string& problem)
{
    int number = 0;
    // An absent or out-of-range number gives an empty text without calling GetText.
    if (!ReadWholeIn(node, name, 0, static_cast<int>(kLevelMaxTextNumber), number, problem))
        return {};
    return app.GetText(number);
}

void ReadHelpObjects(GameApp& app, const XmlNode& dialog, std::vector<BackdropItem>& objects, std::string& problem)
{
    for (unsigned int i = 0; i < dialog.GetChildCount(); ++i) {
        const XmlNode& object = *dialog.GetChild(static_cast<int>(i));
        // Other children are skipped. Every BackgroundObject is kept, even one with no name or a
        // bad pos, with those fields left at their defaults.
        if (object.GetName() != "BackgroundObject")
            continue;
        BackdropItem item;
        if (const char* name = AttributeValue(object, "name"))
            item.image = app.GetResourceImage(name, false);
        ReadNumberPair(object, "pos", item.x, item.y, problem);
        objects.push_back(item);
    }
}

HelpDialogEntry ReadHelpDialog(GameApp& app, const XmlNode& dialog, std::string& problem)
{
    HelpDialogEntry entry;
    entry.text = ReadGameText(app, dialog, "text", problem);
    if (const char* image = AttributeValue(dialog, "image"))
        entry.image = image;
    // The anchor must be whole numbers within the level reach; a missing or bad linkTo keeps the
    // default anchor.
    ReadWholePair(dialog, "linkTo", entry.anchorX, entry.anchorY, problem);
    // A bubble without a start time shows at once.
    double start = 0;
    if (ReadNumberIn(dialog, "start_time", 0, kLevelMaxSeconds, start, problem))
        entry.startTime = static_cast<float>(start);
    if (const char* link = AttributeValue(dialog, "special_marker"))
        entry.link = link;
    ReadHelpObjects(app, dialog, entry.backgroundObjects, problem);
    return entry;
}

void ReadLevelRootNumbers(const XmlNode& root, const LevelRootNumbers& numbers, std::string& problem)
{
    double v = 0;
    // Each absent or bad attribute leaves its field as it was; max_oxygen must lie between 1 and
    // 100000.
    ReadWholeIn(root, "max_oxygen", 1, 100000, numbers.maxOxygen, problem);
    if (ReadNumberIn(root, "dec_oxygen_speed", 0, 1000, v, problem))
        numbers.oxygenDecreaseSpeed = static_cast<float>(v);
    if (ReadNumberIn(root, "gold_time", 0, kLevelMaxSeconds, v, problem))
        numbers.goldTime = static_cast<float>(v);
    if (ReadNumberIn(root, "silver_time", 0, kLevelMaxSeconds, v, problem))
        numbers.silverTime = static_cast<float>(v);
    ReadWholeIn(root, "shoot_swaps", 0, static_cast<int>(kLevelMaxCount), numbers.shootSwaps, problem);
    int maxSwaps = 0;
    // The swap cap is read as a whole count but kept as a float.
    if (ReadWholeIn(root, "max_shoot_swaps", 0, static_cast<int>(kLevelMaxCount), maxSwaps, problem))
        numbers.maxShootSwaps = static_cast<float>(maxSwaps);
}

std::u16string ReadFoundPictureText(GameApp& app, const XmlNode& root, std::string& problem)
{
    std::u16string text = ReadGameText(app, root, "find_image_text_id", problem);
    UserManager* users = app.GetUserManager();
    // The user's disable_tips flag empties the text, while ReadFoundPicture still sets the
    // picture.
    if (users != nullptr && users->GetFlag("disable_tips") == 1)
        text.clear();
    return text;
}

void ReadFoundPicture(GameApp& app, const XmlNode& root, Image*& picture, std::u16string& text,
                      std::string& problem)
{
    const char* name = AttributeValue(root, "find_image");
    // Without find_image, neither the picture nor its text is touched.
    if (name == nullptr)
        return;
    picture = app.GetCachedImage(name);
    text = ReadFoundPictureText(app, root, problem);
}

}  // namespace Vorn
