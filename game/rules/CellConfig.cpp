#include "game/rules/CellConfig.h"

#include "app/StringUtils.h"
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

CellConfig ReadCellConfigFile(const std::string& path)
{
    CellConfig config(path);
    XMLParser parser;
    if (!parser.OpenFile(path))
        return config;
    XMLItem item;
    std::u16string text;
    while (parser.NextItem(item)) {
        if (item.type != XMLItemType::Start)
            continue;
        if (item.value == u"Root_Element") {
            if (LevelAttribute(item, u"name", text))
                config.name = WideToNarrow(text);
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
    return config;
}

}  // namespace Vorn
