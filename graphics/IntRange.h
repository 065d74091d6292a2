#pragma once
// Conversions to int that hold their result to the int range, so no hostile
// position, size or scale makes a conversion undefined.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace Vorn {

inline int ClampToInt(std::int64_t v)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Truncation toward zero, held to the int range; NaN gives 0.
inline int TruncToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace Vorn
