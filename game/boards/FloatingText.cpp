/*
 * Ages, lifts and draws one rising text; its alpha comes from its age and remaining life, and it
 * is drawn at float positions only when the app reports 3D on.
 */
#include "game/boards/FloatingText.h"

#include "app/VornAppBase.h"
#include "graphics/Graphics.h"

namespace Vorn {

FloatingText::FloatingText(VornAppBase* app, Font* font, const std::u16string& text, float x, float y, float speed,
                           float life)
    : mSpeed(speed), mX(x), mY(y), mText(text), mLife(life), mApp(app), mFont(font)
{
}

void FloatingText::Update()
{
    mLife -= 0.01f;
    mAge += 0.01f;
    mY -= mSpeed / 100;
}

int FloatingText::Alpha() const
{
    // The fade-out decides where both fades apply.
    int alpha = 255;
    if (mAge < 0.6f)
        alpha = static_cast<int>(mAge * 255);
    // Example: age 0.3 gives alpha 76 unless life is below 0.6, where life 0.2 gives 51 instead.
    if (mLife < 0.6f)
        alpha = static_cast<int>(mLife * 255);
    return alpha;
}

void FloatingText::Draw(Graphics& g)
{
    g.SetColor(Color(125, 125, 125, Alpha()));
    g.SetFont(mFont);
    if (mApp != nullptr && mApp->Is3DOn())
        g.DrawStringFloat(mText, mX, mY);
    else
        g.DrawString(mText, static_cast<int>(mX), static_cast<int>(mY));
}

}  // namespace Vorn
