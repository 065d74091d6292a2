/*
 * Splits a line into words that keep their leading spaces, measures them, and shares the spare
 * width among the gaps between them. DrawJustifiedLine then places each word at a running offset,
 * or draws a paragraph's last line whole.
 */
#include "game/services/JustifiedLine.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/IntRange.h"

namespace Vorn {

JustifiedLine::JustifiedLine(const std::u16string& text, Font* font, int width)
    : mText(text), mWidth(static_cast<float>(width))
{
    if (!mText.empty() && mText.back() == u'\n') {
        mText.back() = u' ';
        mParagraphEnd = true;
    }
    std::u16string word;
    for (size_t i = 0; i < mText.size(); ++i) {
        const char16_t c = mText[i];
        if (c != u' ') {
            word += c;
        } else if (i > 0 && mText[i - 1] != u' ') {
            mWords.push_back(word);
            word.clear();
        } else {
            // A leading space, or any further space of a run, joins the next word: "a  b" gives "a
            // " and " b".
            word += c;
        }
    }
    if (!word.empty())
        mWords.push_back(word);
    for (size_t i = 0; i + 1 < mWords.size(); ++i)
        mWords[i] += u' ';
    for (const std::u16string& w : mWords)
        mWordsWidth += font ? font->StringWidth(w) : 0;
    // With width 100, words measuring 80 and three words, the gap is 10. One word keeps a gap of
    // 0, and a line wider than the width gives a negative gap.
    if (mWords.size() >= 2)
        mGap = (mWidth - static_cast<float>(mWordsWidth)) / static_cast<float>(mWords.size() - 1);
}

void DrawJustifiedLine(Graphics* g, const JustifiedLine& line, int x, int y, Font* font)
{
    if (!g)
        return;
    if (line.mParagraphEnd) {
        g->DrawString(line.mText, x, y);
        return;
    }
    float offset = 0;
    for (const std::u16string& word : line.mWords) {
        g->DrawString(word, TruncToInt(static_cast<float>(x) + offset), y);
        offset += static_cast<float>(font ? font->StringWidth(word) : 0) + line.mGap;
    }
}

}  // namespace Vorn
