/*
 * Reads one cell kind file into a CellConfig by walking the parser's start elements. The root
 * element gives the name, the scores and the flags, and the child elements set oxygen, birth
 * coins, stone and explosion. Out-of-range numbers are gathered into one text while reading and
 * are told only after the walk. A parse failure is told before them, and they are told before a
 * missing name, so the caller gets a single problem.
 */
#include "game/rules/CellConfig.h"

#include "util/StringUtils.h"
#include "game/rules/LevelNumbers.h"
#include "resources/XMLParser.h"

namespace Vorn {

namespace {

// A number other than 0 sets the flag and 0 clears it; a missing attribute leaves the default
// untouched.
void ReadFlag(const XMLItem& item, const char16_t* name, bool& flag)
{
    std::u16string text;
    if (LevelAttribute(item, name, text))
        flag = LevelInt(text) != 0;
}

// The boards add these up and show them: past its range a number is damage
// (the first one found is kept in problem), and the kind keeps its default.
void ReadCount(const XMLItem& item, const char16_t* attribute, const char* name, int high, int& value,
               std::string& problem)
{
    std::u16string text;
    if (LevelAttribute(item, attribute, text))
        LevelWholeIn(name, text, 0, high, value, problem);
}

}  // namespace

CellConfig ReadCellConfigFile(const std::string& path, std::string* problem)
{
    CellConfig config(path);
    XMLParser parser;
    // Writes only when the caller gave a problem string, so a null pointer still gets a config
    // back.
    auto tell = [problem](std::string text) {
        if (problem != nullptr)
            *problem = std::move(text);
    };
    // Emptied first, so a good file leaves the caller's problem empty.
    tell({});
    if (!parser.OpenFile(path)) {
        tell("cannot be read");
        return config;
    }
    // Becomes true only when the root gives a name that is not empty.
    bool named = false;
    std::string numbers;
    XMLItem item;
    std::u16string text;
    while (parser.NextItem(item)) {
        if (item.type != XMLItemType::Start)
            continue;
        if (item.value == u"Root_Element") {
            if (LevelAttribute(item, u"name", text)) {
                config.name = WideToNarrow(text);
                named = !config.name.empty();
            }
            ReadCount(item, u"scores", "scores", kMaxCellScores, config.scores, numbers);
            ReadFlag(item, u"locked", config.locked);
            ReadFlag(item, u"collectPart", config.collectPart);
            ReadFlag(item, u"can_mirror", config.canMirror);
            ReadFlag(item, u"bonus", config.bonus);
        } else if (item.value == u"oxigen") {
            // In percent of the level's most oxygen, read as a whole number.
            int percent = static_cast<int>(config.oxygen);
            ReadCount(item, u"value", "oxygen value", 100, percent, numbers);
            config.oxygen = static_cast<float>(percent);
        } else if (item.value == u"birth_coins") {
            ReadCount(item, u"count", "birth coin count", kMaxBirthCoins, config.birthCoins, numbers);
        } else if (item.value == u"stone") {
            config.stone = true;
        } else if (item.value == u"explosion") {
            config.explosion = true;
        }
    }
    // Only one problem is told, in this order of precedence.
    if (parser.HasFailed())
        tell(std::string(kCellFileDamaged) + ": " + WideToNarrow(parser.ErrorText()) + " on line " +
             std::to_string(parser.LineNumber()));
    else if (!numbers.empty())
        tell(std::string(kCellFileDamaged) + ": " + numbers);
    else if (!named)
        tell("names no cell kind");
    return config;
}

}  // namespace Vorn
