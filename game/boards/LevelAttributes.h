#pragma once
// The numbers the boards read from a level file: each one the board counts
// with, shows or draws at has its range, and out of it the level is refused.
// Every reader keeps the first reason found in its problem text (untouched
// while the numbers are fine) and carries on; the board then refuses the
// level: the reason goes to the log, the player is told that the level cannot
// be played, and its OK leads back to the map.
#include <string>
#include <vector>

#include "game/boards/BoardHelp.h"

namespace Vorn {

class GameApp;
class Image;
class XmlNode;

constexpr double kLevelMaxCount = 10000;     // goals, shot swaps, the pairs grid's sides
constexpr double kLevelMaxSeconds = 100000;  // medal times, help start times
constexpr double kLevelReach = 10000;        // positions and sizes, design pixels either way
constexpr double kLevelMaxBlur = 100;
constexpr double kLevelMaxTextNumber = 100000;

// The attribute's text; null when the element lacks it.
const char* AttributeValue(const XmlNode& node, const char* name);

// The attribute's number when it lies from low to high. False when the
// element lacks it or the number is out of range (value then untouched).
bool ReadNumberIn(const XmlNode& node, const char* name, double low, double high, double& value,
                  std::string& problem);

// The same for a whole number, read as its leading integer ("12.5" is 12,
// "1e3" is 1, a word is 0); one past the ends of an int is out of range.
bool ReadWholeIn(const XmlNode& node, const char* name, int low, int high, int& value, std::string& problem);

// Two numbers "x y", each within the reach. Taken only when the value is
// exactly two words; false, and x and y untouched, otherwise.
bool ReadNumberPair(const XmlNode& node, const char* name, float& x, float& y, std::string& problem);
// The same, each word read as a whole number as ReadWholeIn reads it.
bool ReadWholePair(const XmlNode& node, const char* name, float& x, float& y, std::string& problem);

// A switch ("afterFish", "loc_mouse_input"): on unless the attribute reads
// as the whole number 0; untouched when the element lacks it.
void ReadSwitch(const XmlNode& node, const char* name, bool& on);

// A game text's number (from 0 to kLevelMaxTextNumber): the text, or empty
// when the element lacks the attribute or the number is out of range.
std::u16string ReadGameText(GameApp& app, const XmlNode& node, const char* name, std::string& problem);

// The pictures of a help bubble, its "BackgroundObject" children: only their
// resource image and position count.
void ReadHelpObjects(GameApp& app, const XmlNode& dialog, std::vector<BackdropItem>& objects, std::string& problem);

// A timed help bubble: its text, picture, anchor (whole numbers), start
// time, the help it leads to and its pictures.
HelpDialogEntry ReadHelpDialog(GameApp& app, const XmlNode& dialog, std::string& problem);

// The root element's settings the match and pairs boards share; each is
// untouched unless present and in range.
struct LevelRootNumbers {
    int& maxOxygen;
    float& oxygenDecreaseSpeed;
    float& goldTime;
    float& silverTime;
    int& shootSwaps;
    float& maxShootSwaps;
};
void ReadLevelRootNumbers(const XmlNode& root, const LevelRootNumbers& numbers, std::string& problem);

// The text shown with the picture a level hides ("find_image_text_id"); empty
// when the player has turned the tips off (its number is checked all the same).
std::u16string ReadFoundPictureText(GameApp& app, const XmlNode& root, std::string& problem);
// The hidden picture ("find_image", of the image cache) and its text; both
// untouched when the root names no picture.
void ReadFoundPicture(GameApp& app, const XmlNode& root, Image*& picture, std::u16string& text,
                      std::string& problem);

}  // namespace Vorn
