/*
 * Looks up a profile flag by name, answering -1 when absent.
 */
#include "game/services/UserRecord.h"

namespace Vorn {

int UserRecord::GetFlag(const std::u16string& name) const
{
    const auto it = mFlags.find(name);
    return it != mFlags.end() ? it->second : -1;
}

}  // namespace Vorn
