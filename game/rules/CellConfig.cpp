#include "game/rules/CellConfig.h"

#include "util/StringUtils.h"
#include "game/rules/LevelNumbers.h"
#include "resources/XMLParser.h"

namespace Vorn {

namespace {

void ReadFlag(const XMLItem& item, const char16_t* name, bool& flag)
{
    std::u16string text;
    if (LevelAttribute(item, name, text))
        flag = LevelInt(text) != 0;
}

}  // namespace

CellConfig ReadCellConfigFile(const std::string& path, std::string* problem)
{
    CellConfig config(path);
    XMLParser parser;
    auto tell = [problem](std::string text) {
        if (problem != nullptr)
            *problem = std::move(text);
    };
    tell({});
    if (!parser.OpenFile(path)) {
        tell("cannot be read");
        return config;
    }
    bool named = false;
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
            ReadLevelInt(item, u"scores", config.scores);
            ReadFlag(item, u"locked", config.locked);
            ReadFlag(item, u"collectPart", config.collectPart);
            ReadFlag(item, u"can_mirror", config.canMirror);
            ReadFlag(item, u"bonus", config.bonus);
        } else if (item.value == u"oxigen") {
            if (LevelAttribute(item, u"value", text))
                config.oxygen = static_cast<float>(LevelInt(text));
        } else if (item.value == u"birth_coins") {
            ReadLevelInt(item, u"count", config.birthCoins);
        } else if (item.value == u"stone") {
            config.stone = true;
        } else if (item.value == u"explosion") {
            config.explosion = true;
        }
    }
    if (parser.HasFailed())
        tell("is damaged: " + WideToNarrow(parser.ErrorText()) + " on line " + std::to_string(parser.LineNumber()));
    else if (!named)
        tell("names no cell kind");
    return config;
}

}  // namespace Vorn
