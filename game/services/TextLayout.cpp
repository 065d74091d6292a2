/*
 * Breaks wide text into lines by asking NextWord for one word at a time and measuring the growing
 * line with the font, then draws the lines or only counts them. WrapLines calls TakeLine at the
 * position where the previous line ended, and TakeLine calls NextWord at its start plus the line
 * built so far, so each line's length, added spaces included, must match what it covers in the
 * text. DrawTextInRect hands each wrapped line to JustifiedLine. DrawTipsBack is separate: it
 * tiles three host images scaled by the UI scale.
 */
#include "game/services/TextLayout.h"

#include <cmath>

#include "game/services/GameServicesHost.h"
#include "game/services/JustifiedLine.h"
#include "game/services/UIScale.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/IntRange.h"

namespace Vorn {

namespace {

// Without a font every text measures 0, so with a positive width lines break only at line breaks
// and at the end of the text.
int WidthOf(Font* font, const std::u16string& text)
{
    return font ? font->StringWidth(text) : 0;
}

}  // namespace

std::u16string FirstWord(std::u16string_view text)
{
    return std::u16string(text.substr(0, text.find(u' ')));
}

void SplitWords(std::u16string_view text, std::vector<std::u16string>& words)
{
    std::u16string word;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u' ') {
            word += text[i];
            continue;
        }
        // Only the first space of a run pushes a word, so "a  b" gives "a" and "b"; a space at
        // index 0 pushes the still empty word, so " a" gives "" and "a".
        if (i == 0 || text[i - 1] != u' ')
            words.push_back(word);
        word.clear();
    }
    if (!word.empty())
        words.push_back(word);
}

std::u16string NextWord(std::u16string_view text, size_t start)
{
    std::u16string word;
    bool inWord = false;
    for (size_t i = start; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n') {
            word += c;
            break;
        }
        if (inWord) {
            if (c == u' ')
                break;
            word += c;
        } else if (c != u' ') {
            inWord = true;
            word += c;
        } else if (i + 1 < text.size() && (text[i + 1] == u' ' || (i > 0 && text[i - 1] == u' '))) {
            word += c;
        }
    }
    return word;
}

std::u16string TakeLine(std::u16string_view text, size_t start, Font* font, int width)
{
    std::u16string line;
    for (;;) {
        // Kept so that a line overflowed by the word just added can fall back to what fitted
        // before it.
        const std::u16string previous = line;
        const std::u16string word = NextWord(text, start + line.size());
        line += word;
        // A line break ends the line whatever its width; it stays in the line so that the next
        // line starts after it.
        if (!line.empty() && line.back() == u'\n')
            return line;
        const int w = WidthOf(font, line);
        // Example: width 50, "ab" measuring 20 and "ab cd" measuring 60. The first pass gives "ab
        // ", the second measures 60 > 50 and returns the previous "ab ", so "cd" starts the next
        // line.
        if (width < w) {
            // A word wider than the whole line goes on a line of its own
            // rather than ending the text there.
            return previous.empty() ? line : previous;
        }
        // The space is added after measuring, so it counts toward the position of the next word
        // but not toward the width.
        if (!line.empty())
            line += u' ';
        if (w == width || start + line.size() >= text.size())
            return line;
        // Only a last single space was left: nothing more can come.
        if (word.empty())
            return line;
    }
}

std::vector<std::u16string> WrapLines(std::u16string_view text, Font* font, int width)
{
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (;;) {
        std::u16string line = TakeLine(text, start, font, width);
        // An empty line means no word was left; otherwise start advances by the whole line, added
        // space included.
        if (line.empty())
            break;
        start += line.size();
        lines.push_back(std::move(line));
    }
    return lines;
}

int DrawTextInRect(Graphics* g, std::u16string_view text, int x, int y, int step, int width, Font* font)
{
    const std::vector<std::u16string> wrapped = WrapLines(text, font, width);
    if (g) {
        g->SetFont(font);
        for (size_t k = 0; k < wrapped.size(); ++k) {
            JustifiedLine line(wrapped[k], font, width);
            // Only the last line of the whole text is marked here as a paragraph end.
            if (k + 1 == wrapped.size())
                line.mParagraphEnd = true;
            DrawJustifiedLine(g, line, x, y + static_cast<int>(k) * step, font);
        }
    }
    return static_cast<int>(wrapped.size());
}

void DrawTipsBack(Graphics* g, GameServicesHost& host, int width, int x, int y)
{
    Image* left = host.GetResourceImage("IMAGE_TIPS_BACK_LEFT");
    Image* centre = host.GetResourceImage("IMAGE_TIPS_BACK_CENTER");
    Image* right = host.GetResourceImage("IMAGE_TIPS_BACK_RIGHT");
    if (!g || !left || !centre || !right)
        return;
    const float s = GetUIScale();
    const float leftWidth = static_cast<float>(left->mWidth) * s;
    const float centreWidth = static_cast<float>(centre->mWidth) * s;
    const float rightWidth = static_cast<float>(right->mWidth) * s;
    int pieces = 0;
    if (centreWidth > 0) {
        // Rounded up so the pieces cover what the two ends leave of width: ends of 20 and 30
        // scaled pixels, a centre of 40 and width 200 give (200 − 20 − 30) / 40 = 3.75, so 4
        // pieces. A negative result draws none.
        const float wanted = std::ceil((static_cast<float>(width) - leftWidth - rightWidth) / centreWidth);
        pieces = wanted > 0 ? TruncToInt(wanted) : 0;
    }
    // Only the position is scaled here; width is already in window pixels.
    const int bx = TruncToInt(static_cast<float>(x) * s);
    const int by = TruncToInt(static_cast<float>(y) * s);
    auto scaled = [s](int v) { return TruncToInt(static_cast<float>(v) * s); };

    g->DrawImageStretched(left, bx, by, scaled(left->mWidth), scaled(left->mHeight));
    // Each piece starts at the previous position plus the unrounded scaled width, truncated at
    // each step.
    int cx = TruncToInt(leftWidth + static_cast<float>(bx));
    for (int i = 0; i < pieces; ++i) {
        g->DrawImageStretched(centre, cx, by, scaled(centre->mWidth), scaled(centre->mHeight));
        cx = TruncToInt(centreWidth + static_cast<float>(cx));
    }
    g->DrawImageStretched(right, cx, by, scaled(right->mWidth), scaled(right->mHeight));
}

}  // namespace Vorn
