#pragma once
// Names of drawing-layer result codes for error texts.
#include <cstdint>
#include <string>

namespace Vorn {

// The symbolic name of a failure code ("DDERR_SURFACELOST"); any other
// value, success codes included, as lower-case hexadecimal without prefix.
std::string DirectXErrorText(int32_t result);

}  // namespace Vorn
