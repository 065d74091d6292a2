// Text with inline colour tags, and word-wrapped blocks of such text.
//
// A tag is eight characters: '^', six characters, and one more that is not
// examined. The six are a hexadecimal RRGGBB colour, or "oldclr" for the
// colour the text started with. "^^" stands for one caret. Tags never carry
// alpha: the current alpha stays.
#include <algorithm>
#include <cstdint>

#include "graphics/Font.h"
#include "graphics/Graphics.h"

namespace Vorn {

namespace {

constexpr int TagLength = 8;

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return 0;  // anything else counts as 0
}

// The 0xRRGGBB value of the tag whose caret is at text[pos].
int TagValue(const std::u16string& text, std::size_t pos, int baseColor)
{
    if (text[pos + 1] == u'o')
        return text.compare(pos + 1, 6, u"oldclr") == 0 ? baseColor : 0;
    int value = 0;
    for (std::size_t k = 1; k <= 6; ++k)
        value = value * 16 + HexDigit(text[pos + k]);
    return value;
}

}  // namespace

int Graphics::WriteTaggedString(const std::u16string& text, int x, int y, int width, int justification, bool draw,
                                int start, int length, int baseColor)
{
    // Nothing to measure with: no width and nothing drawn.
    if (font == nullptr)
        return 0;
    if (baseColor == -1)
        baseColor = static_cast<int>(color.ToPacked());

    if (draw && (justification == 0 || justification == 1)) {
        const int measured = WriteTaggedString(text, x, y, width, -1, false, start, length, baseColor);
        x += justification == 0 ? (width - measured) / 2 : width - measured;
    }

    const std::size_t size = text.size();
    const std::size_t begin = start <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(start), size);
    std::size_t end = size;
    if (length != -1) {
        // A negative length other than -1 selects nothing.
        const std::int64_t e = std::int64_t{start} + length;
        if (e < static_cast<std::int64_t>(size))
            end = e <= static_cast<std::int64_t>(begin) ? begin : static_cast<std::size_t>(e);
    }

    std::u16string piece;
    int widthSoFar = 0;
    std::size_t i = begin;
    while (i < end) {
        const char16_t c = text[i];
        if (!taggedText || c != u'^') {
            piece += c;
            ++i;
            continue;
        }
        if (i + 1 < end && text[i + 1] == u'^') {
            piece += u'^';
            i += 2;
            continue;
        }
        if (end - i < static_cast<std::size_t>(TagLength))
            break;  // an unfinished tag ends the text
        const int value = TagValue(text, i, baseColor);
        i += TagLength;
        if (draw) {
            DrawString(piece, x + widthSoFar, y);
            color = Color((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, color.alpha);
        }
        widthSoFar += font->StringWidth(piece);
        piece.clear();
    }
    if (draw)
        DrawString(piece, x + widthSoFar, y);
    return widthSoFar + font->StringWidth(piece);
}

int Graphics::WriteTaggedSubstring(int length, int textSize, int start, const std::u16string& text, int x, int y,
                                   int width, int justification, int baseColor)
{
    if (std::int64_t{start} + length > textSize)
        length = textSize - start;
    if (length <= 0)
        return -1;
    return WriteTaggedString(text, x, y, width, justification, true, start, length, baseColor);
}

int Graphics::DrawWrappedText(const std::u16string& text, const Rect& rect, int lineSpacing, int justification,
                              int* maxWidth)
{
    // Without a font nothing can be laid out: no height, no width.
    if (font == nullptr) {
        if (maxWidth != nullptr)
            *maxWidth = 0;
        return 0;
    }
    const Color savedColor = color;
    // An opaque colour loses its alpha byte so that white cannot read as -1
    // ("the current colour") further down.
    std::uint32_t packed = color.ToPacked();
    if (color.alpha == 255)
        packed &= 0x00FFFFFFu;
    const int baseColor = static_cast<int>(packed);

    int s = font->GetAscent() - font->GetAscentPadding();
    const int spacing = lineSpacing == -1 ? font->GetLineSpacing() : lineSpacing;
    const int n = static_cast<int>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(INT32_MAX)));

    int lineStart = 0;
    int lastSpace = -1;
    std::int64_t lineWidth = 0;  // 64 bits: a newline sets it to the width + 1
    char16_t previous = 0;
    int widest = 0;
    bool ended = false;  // a line could not be drawn: the rest of the text is dropped

    int i = 0;
    while (i < n) {
        const int charStart = i;
        char16_t c = text[i];
        if (c == u' ') {
            lastSpace = i;
        } else if (c == u'\n') {
            lastSpace = i;
            lineWidth = std::int64_t{rect.width} + 1;  // forces a break here
        }
        if (taggedText && c == u'^' && i + 1 < n) {
            if (text[i + 1] != u'^') {
                i += TagLength;  // tags take no room
                continue;
            }
            ++i;  // "^^": the second caret is the one measured
        }
        lineWidth += font->CharWidthKerned(c, previous);
        previous = c;

        if (lineWidth <= rect.width) {
            ++i;
            continue;
        }

        int nextStart;
        if (lastSpace < 0) {
            // No place to break: cut before this character, keeping at least
            // one (a "^^" pair stays whole).
            const int cut = charStart > lineStart ? charStart : i + 1;
            const int drawn = WriteTaggedSubstring(cut - lineStart, n, lineStart, text, rect.x, rect.y + s,
                                                   rect.width, justification, baseColor);
            if (drawn == -1) {
                ended = true;
                break;
            }
            widest = std::max(widest, drawn);
            nextStart = cut;
        } else {
            const std::int64_t baseline = std::int64_t{TranslatedY(rect.y + s)};
            if (baseline >= clip.y && baseline < std::int64_t{clip.y} + clip.height + spacing)
                WriteTaggedSubstring(lastSpace - lineStart, n, lineStart, text, rect.x, rect.y + s, rect.width,
                                     justification, baseColor);
            widest = static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(widest, lineWidth), INT32_MAX));
            nextStart = lastSpace + 1;
            if (text[lastSpace] != u'\n')
                while (nextStart < n && text[nextStart] == u' ')
                    ++nextStart;
        }
        s += spacing;
        lineStart = nextStart;
        i = nextStart;
        lastSpace = -1;
        lineWidth = 0;
        previous = 0;
    }

    int height = s;
    if (!ended) {
        if (lineStart < n) {
            const int drawn = WriteTaggedSubstring(n - lineStart, n, lineStart, text, rect.x, rect.y + s, rect.width,
                                                   justification, baseColor);
            if (drawn != -1) {
                widest = std::max(widest, drawn);
                height = s + spacing;
            }
        } else if (n > 0 && text[n - 1] == u'\n') {
            height = s + spacing;
        }
    }

    color = savedColor;
    if (maxWidth != nullptr)
        *maxWidth = widest;
    return height + font->GetDescent() - spacing;
}

int Graphics::DrawWrappedTextAt(const std::u16string& text, int x, int y, int width, int lineSpacing,
                                int justification, int* maxWidth)
{
    if (font == nullptr) {
        if (maxWidth != nullptr)
            *maxWidth = 0;
        return 0;
    }
    return DrawWrappedText(text, Rect(x, y + font->GetAscentPadding() - font->GetAscent(), width, 0), lineSpacing,
                           justification, maxWidth);
}

int Graphics::MeasureWrappedTextHeight(const Graphics& context, int width, const std::u16string& text,
                                       int lineSpacing)
{
    Graphics measure(nullptr);
    measure.SetFont(context.GetFont());
    return measure.DrawWrappedText(text, Rect(0, 0, width, 0), lineSpacing, -1, nullptr);
}

}  // namespace Vorn
