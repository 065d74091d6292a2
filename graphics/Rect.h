#pragma once
// Integer and double rectangles: position and size.
#include <algorithm>
#include <cstdint>

namespace Vorn {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    constexpr Rect() = default;
    constexpr Rect(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) {}

    // A zero width or height still counts as an overlap and keeps its position;
    // a negative one gives the all-zero rectangle. Edges are summed in 64 bits,
    // so rectangles reaching past the int range cannot wrap into an overlap.
    static constexpr Rect Intersection(const Rect& a, const Rect& b)
    {
        const int ix = std::max(a.x, b.x);
        const int iy = std::max(a.y, b.y);
        const std::int64_t w = std::min(Right(a), Right(b)) - ix;
        const std::int64_t h = std::min(Bottom(a), Bottom(b)) - iy;
        if (w < 0 || h < 0)
            return Rect();
        return Rect(ix, iy, static_cast<int>(w), static_cast<int>(h));
    }
    constexpr Rect Intersect(const Rect& other) const { return Intersection(*this, other); }

    constexpr bool Contains(int px, int py) const
    {
        return px >= x && py >= y && px < Right(*this) && py < Bottom(*this);
    }
    // True when r lies wholly inside this rectangle (an empty r at an inside corner counts).
    constexpr bool Contains(const Rect& r) const
    {
        return r.width >= 0 && r.height >= 0 && r.x >= x && r.y >= y && Right(r) <= Right(*this) &&
               Bottom(r) <= Bottom(*this);
    }

    constexpr bool operator==(const Rect&) const = default;

private:
    static constexpr std::int64_t Right(const Rect& r) { return std::int64_t{r.x} + r.width; }
    static constexpr std::int64_t Bottom(const Rect& r) { return std::int64_t{r.y} + r.height; }
};

struct DoubleRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr DoubleRect() = default;
    constexpr DoubleRect(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}
    constexpr explicit DoubleRect(const Rect& r) : x(r.x), y(r.y), width(r.width), height(r.height) {}

    static constexpr DoubleRect Intersection(const DoubleRect& a, const DoubleRect& b)
    {
        double ix = std::max(a.x, b.x);
        double right = std::min(a.x + a.width, b.x + b.width);
        double iy = std::max(a.y, b.y);
        double bottom = std::min(a.y + a.height, b.y + b.height);
        double w = right - ix;
        double h = bottom - iy;
        if (w < 0 || h < 0)
            return DoubleRect();
        return DoubleRect(ix, iy, w, h);
    }
    constexpr DoubleRect Intersect(const DoubleRect& other) const { return Intersection(*this, other); }

    constexpr bool operator==(const DoubleRect&) const = default;
};

}  // namespace Vorn
