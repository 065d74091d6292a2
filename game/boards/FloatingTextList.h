#pragma once
// The rising texts of one board, updated and drawn in the order they were
// added; a text whose life is over is deleted by the update.
#include <memory>
#include <vector>

#include "game/boards/FloatingText.h"

namespace Vorn {

class GameApp;
class Graphics;

class FloatingTextList {
public:
    explicit FloatingTextList(GameApp* app);
    ~FloatingTextList();
    FloatingTextList(const FloatingTextList&) = delete;
    FloatingTextList& operator=(const FloatingTextList&) = delete;

    void Add(std::unique_ptr<FloatingText> text);
    void Update();
    // The board sets the font it wants on g first; each text sets its own.
    void Draw(Graphics& g);

    int GetCount() const { return static_cast<int>(mTexts.size()); }
    const FloatingText& GetText(int index) const { return *mTexts[index]; }

private:
    [[maybe_unused]] GameApp* mApp;
    std::vector<std::unique_ptr<FloatingText>> mTexts;
};

}  // namespace Vorn
