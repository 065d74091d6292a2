/*
 * Writes the error text to stderr as one line; the view needs no terminating null.
 */
#include "game/services/GameServicesHost.h"

#include <cstdio>

namespace Vorn {

void GameServicesHost::ReportError(std::string_view text)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace Vorn
