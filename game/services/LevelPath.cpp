/*
 * Level-path helpers: one separator spelling, and the level number read from a file name.
 */
#include "game/services/LevelPath.h"

#include <algorithm>

#include "game/services/LeadingNumber.h"

namespace Vorn {

std::string NormaliseLevelPath(std::string_view path)
{
    std::string normal(path);
    std::replace(normal.begin(), normal.end(), '\\', '/');
    return normal;
}

int LevelNumberOf(std::string_view levelPath)
{
    std::string_view rest = levelPath;
    // With no '_', the whole name is kept.
    if (const size_t underscore = rest.rfind('_'); underscore != std::string_view::npos)
        rest.remove_prefix(underscore + 1);
    std::u16string number(rest.begin(), rest.end());
    // erase(dot, 4) drops the '.' and up to three characters after it: "lvl_12.dat" gives
    // "12.dat", then "12".
    if (const size_t dot = number.rfind(u'.'); dot != std::u16string::npos)
        number.erase(dot, 4);
    return ParseLeadingInt(number);
}

}  // namespace Vorn
