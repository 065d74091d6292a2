#include "game/app/DemoWidget.h"

#include "graphics/Graphics.h"

#include <array>

namespace Tessmere {

using Vorn::Color;

namespace {

// Typed characters step through these base colours.
constexpr std::array<Color, 4> kTints = {
    Color(40, 110, 200),
    Color(200, 90, 40),
    Color(60, 170, 90),
    Color(170, 60, 170),
};

constexpr int kBorder = 4;

Color Shade(const Color& c, int numerator, int denominator)
{
    auto channel = [&](int v) {
        const int scaled = v * numerator / denominator;
        return scaled > 255 ? 255 : scaled;
    };
    return Color(channel(c.red), channel(c.green), channel(c.blue));
}

}  // namespace

DemoWidget::DemoWidget()
{
    // Clicking it gives it the focus, so typed keys reach it.
    takesKeyboard = true;
}

Color DemoWidget::CurrentColor() const
{
    const Color base = kTints[static_cast<size_t>(mTint) % kTints.size()];
    if (pressed)
        return Shade(base, 1, 2);
    if (hovered)
        return Shade(base, 3, 2);
    return base;
}

void DemoWidget::Paint(Vorn::Graphics& g)
{
    // A light frame around the box shows where it ends on any background.
    g.SetColor(Color(230, 230, 230));
    g.FillRect(0, 0, width, height);
    g.SetColor(CurrentColor());
    g.FillRect(kBorder, kBorder, width - 2 * kBorder, height - 2 * kBorder);
}

void DemoWidget::PointerEnter()
{
    Invalidate();
}

void DemoWidget::PointerLeave()
{
    Invalidate();
}

void DemoWidget::PointerDown(int, int, Vorn::ClickCode)
{
    Invalidate();
}

void DemoWidget::PointerUp(int, int, Vorn::ClickCode)
{
    Invalidate();
}

void DemoWidget::CharTyped(char16_t)
{
    ++mTint;
    Invalidate();
}

}  // namespace Tessmere
