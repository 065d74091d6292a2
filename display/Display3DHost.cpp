/*
 * Gives one shared do-nothing host as a function-local static.
 */
#include "display/Display3DHost.h"

namespace Vorn {

Display3DHost::~Display3DHost() = default;

Display3DHost& Display3DHost::Default()
{
    static Display3DHost host;
    return host;
}

}  // namespace Vorn
