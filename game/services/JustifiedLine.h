#pragma once
// One line of a justified paragraph: its words, and the gap added after each
// word so that the last word ends at the full width. A paragraph's last line
// is drawn as it is.
#include <string>
#include <vector>

namespace Vorn {

class Font;
class Graphics;

class JustifiedLine {
public:
    // A line ending with a line break ends its paragraph (the break becomes
    // a space). Runs of spaces stay with the word after them.
    JustifiedLine(const std::u16string& text, Font* font, int width);

    std::u16string mText;
    int mWordsWidth = 0;  // the words' measured widths, trailing spaces included
    std::vector<std::u16string> mWords;  // every word but the last keeps one trailing space
    float mGap = 0;
    float mWidth = 0;
    bool mParagraphEnd = false;
};

// Each word at (x + offset, y), the offset growing by the word's width and
// the gap; a paragraph's end as one string at (x, y).
void DrawJustifiedLine(Graphics* g, const JustifiedLine& line, int x, int y, Font* font);

}  // namespace Vorn
