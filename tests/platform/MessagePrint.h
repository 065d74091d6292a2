#pragma once
// How the host tests print a window message when an expectation fails.
#include "platform/WinTypes.h"

#include <ostream>

namespace Vorn::Plat {
inline void PrintTo(const Message& m, std::ostream* os) {
    *os << "{window " << m.window << ", message 0x" << std::hex << m.message << ", wParam 0x" << m.wParam
        << ", lParam 0x" << m.lParam << std::dec << "}";
}
}  // namespace Vorn::Plat
