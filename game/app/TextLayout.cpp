/*
 * Cuts the text at its first space; with no space, find gives npos and substr keeps everything.
 */
#include "game/app/TextLayout.h"

namespace Vorn {

std::u16string FirstWord(std::u16string_view text)
{
    return std::u16string(text.substr(0, text.find(u' ')));
}

}  // namespace Vorn
