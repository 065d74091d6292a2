#include "display/DirectXErrorText.h"

#include <cstdio>

#include "platform/DrawResult.h"

namespace Vorn {

std::string DirectXErrorText(int32_t result)
{
    const uint32_t code = static_cast<uint32_t>(result);
    // Generic system values carry the names the sound and drawing headers
    // gave them, which are the names older logs show.
    switch (code) {
    case 0x80004005u:
        return "DSERR_GENERIC";
    case 0x80004002u:
        return "DSERR_NOINTERFACE";
    case 0x80040110u:
        return "DSERR_NOAGGREGATION";
    case 0x8007000Eu:
        return "E_OUTOFMEMORY";
    default:
        break;
    }
    if (result < 0) {
        if (const char* name = Plat::DDResultName(result))
            return name;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%x", code);
    return text;
}

}  // namespace Vorn
