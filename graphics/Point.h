/*
 * Integer and float 2D points whose coordinates default to zero, can be built at compile time and
 * compare equal member by member.
 */
#pragma once
// Integer and float points.

namespace Vorn {

struct Point {
    int x = 0;
    int y = 0;
    constexpr Point() = default;
    constexpr Point(int x_, int y_) : x(x_), y(y_) {}
    constexpr bool operator==(const Point&) const = default;
};

struct FloatPoint {
    float x = 0;
    float y = 0;
    constexpr FloatPoint() = default;
    constexpr FloatPoint(float x_, float y_) : x(x_), y(y_) {}
    constexpr bool operator==(const FloatPoint&) const = default;
};

}  // namespace Vorn
