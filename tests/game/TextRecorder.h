#pragma once
// Records every string drawn into the given image while it lives, with the
// box its font gives it there.
#include <algorithm>
#include <string>
#include <vector>

#include "graphics/TextObserver.h"

namespace VornTest {

class TextRecorder : public Vorn::TextObserver {
public:
    // Null: strings drawn into any image.
    explicit TextRecorder(const Vorn::Image* into = nullptr) : mInto(into) { Vorn::SetTextObserver(this); }
    ~TextRecorder() override { Vorn::SetTextObserver(nullptr); }
    TextRecorder(const TextRecorder&) = delete;
    TextRecorder& operator=(const TextRecorder&) = delete;

    void TextDrawn(const Vorn::DrawnText& drawn) override
    {
        if (mInto == nullptr || drawn.destination == mInto)
            texts.push_back(drawn);
    }
    // The first string drawn with exactly this text, or null.
    const Vorn::DrawnText* Find(const std::u16string& text) const
    {
        auto it = std::find_if(texts.begin(), texts.end(), [&](const Vorn::DrawnText& d) { return d.text == text; });
        return it == texts.end() ? nullptr : &*it;
    }

    std::vector<Vorn::DrawnText> texts;

private:
    const Vorn::Image* mInto;
};

}  // namespace VornTest
