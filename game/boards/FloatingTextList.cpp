/*
 * Owns one board's rising texts, passing each update and draw on to every text and deleting the
 * expired ones right after the update step.
 */
#include "game/boards/FloatingTextList.h"

#include <algorithm>

namespace Vorn {

FloatingTextList::FloatingTextList(GameApp* app) : mApp(app) {}

FloatingTextList::~FloatingTextList() = default;

void FloatingTextList::Add(std::unique_ptr<FloatingText> text)
{
    // A null pointer is dropped, so every stored text can be dereferenced.
    if (text)
        mTexts.push_back(std::move(text));
}

void FloatingTextList::Update()
{
    for (const std::unique_ptr<FloatingText>& text : mTexts)
        text->Update();
    std::erase_if(mTexts, [](const std::unique_ptr<FloatingText>& text) { return text->IsExpired(); });
}

void FloatingTextList::Draw(Graphics& g)
{
    for (const std::unique_ptr<FloatingText>& text : mTexts)
        text->Draw(g);
}

}  // namespace Vorn
