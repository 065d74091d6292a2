#include "game/rules/CellConfig.h"

#include "app/StringUtils.h"
#include "game/rules/LevelNumbers.h"
#include "resources/XMLParser.h"

namespace Vorn {

namespace {

// Reads the attribute into value when the element has it.
bool Attribute(const XMLItem& item, const char16_t* name, std::u16string& value)
{
    const auto it = item.attributes.find(name);
    if (it == item.attributes.end())
        return false;
    value = it->second;
    return true;
}

void ReadFlag(const XMLItem& item, const char16_t* name, bool& flag)
{
    std::u16string text;
    if (Attribute(item, name, text))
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
            if (Attribute(item, u"name", text))
                config.name = WideToNarrow(text);
            if (Attribute(item, u"scores", text))
                config.scores = LevelInt(text);
            ReadFlag(item, u"locked", config.locked);
            ReadFlag(item, u"collectPart", config.collectPart);
            ReadFlag(item, u"can_mirror", config.canMirror);
            ReadFlag(item, u"bonus", config.bonus);
        } else if (item.value == u"oxigen") {
            if (Attribute(item, u"value", text))
                config.oxygen = static_cast<float>(LevelInt(text));
        } else if (item.value == u"birth_coins") {
            if (Attribute(item, u"count", text))
                config.birthCoins = LevelInt(text);
        } else if (item.value == u"stone") {
            config.stone = true;
        } else if (item.value == u"explosion") {
            config.explosion = true;
        }
    }
    return config;
}

}  // namespace Vorn
