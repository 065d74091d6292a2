/*
 * Keeps the lines of a list widget and draws the part its scroll position shows. Lists linked
 * through chainPrevious and chainNext act as the columns of one table. Each method that changes
 * lines, colours, hilite or selection starts at ChainHead and walks chainNext, so the same line
 * index means the same row in every column. Scrolling takes another path: the scroll bar's value
 * reaches ScrollMoved, which passes it down the chain. PointerMove and PointerDown turn the
 * pointer's y into a line and tell the ListListener, and Paint draws only the rows between
 * position and position plus pageSize.
 */
#include "widgets/ListWidget.h"

#include <algorithm>
#include <numeric>

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "platform/Host.h"
#include "widgets/ListListener.h"
#include "widgets/ScrollbarWidget.h"
#include "widgets/WidgetManager.h"

namespace Vorn {

namespace {

// Six RGB entries installed as the palette in the constructor; the header gives the meaning of
// each index.
const int kListWidgetColors[][3] = {
    {255, 255, 255}, {255, 255, 255}, {0, 0, 0}, {0, 192, 0}, {0, 0, 128}, {255, 255, 255},
};

// Lines are inserted and removed in every list of a chain; a chain whose
// lists got out of step is cut to what each list has.
template <class T>
typename std::vector<T>::iterator At(std::vector<T>& items, int index)
{
    // Clamps to the end, so an insert into a shorter, out-of-step list appends instead of going
    // past its end.
    return items.begin() + std::min<std::ptrdiff_t>(index, static_cast<std::ptrdiff_t>(items.size()));
}

bool InRange(int line, std::size_t count)
{
    return line >= 0 && static_cast<std::size_t>(line) < count;
}

}  // namespace

// Without a font, itemHeight is -1, so LineHeight falls back to the font's height, or 0 when there
// is no font.
ListWidget::ListWidget(int listId, Font* lineFont, ListListener* listListener)
    : id(listId), font(lineFont), listener(listListener), itemHeight(lineFont ? lineFont->GetHeight() : -1)
{
    SetPaletteRgb(kListWidgetColors, 6);
}

// Walks back to the first list, so chain-wide loops cover columns to the left of this one too.
ListWidget* ListWidget::ChainHead()
{
    ListWidget* head = this;
    while (head->chainPrevious)
        head = head->chainPrevious;
    return head;
}

int ListWidget::LineHeight() const
{
    if (itemHeight != -1)
        return itemHeight;
    return font ? font->GetHeight() : 0;
}

// The range is counted in lines, the same unit as position and pageSize.
void ListWidget::RefreshScrollRange()
{
    if (scrollbar)
        scrollbar->SetRange(LineCount());
}

// Pads with leading '0' to sortKeyWidth, so with width 3, "7" becomes "007" and sorts before "012"
// as a number would. Then it recurses down chainNext only, joining the next column's key after
// this text, or before it when sortChainFirst is set. Lists before this one add nothing to the
// key.
std::u16string ListWidget::SortKeyOf(int line)
{
    std::u16string key = InRange(line, lines.size()) ? lines[static_cast<std::size_t>(line)] : std::u16string();
    if (static_cast<int>(key.size()) < sortKeyWidth)
        key.insert(0, static_cast<std::size_t>(sortKeyWidth) - key.size(), u'0');
    if (chainNext)
        key = sortChainFirst ? chainNext->SortKeyOf(line) + key : key + chainNext->SortKeyOf(line);
    return key;
}

void ListWidget::SortLines(bool ascending)
{
    // The keys come from this list's lines, but the resulting order is applied to every list from
    // the head.
    const int count = LineCount();
    std::vector<std::u16string> keys;
    keys.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        keys.push_back(SortKeyOf(i));
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable: lines with equal keys keep their order, as in a neighbour-swapping sort.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
    });
    for (ListWidget* list = ChainHead(); list; list = list->chainNext) {
        std::vector<std::u16string> sortedLines;
        std::vector<Color> sortedColors;
        // A list shorter than the order keeps only the lines it has, in the new order. Lines are
        // moved out, so the old vectors are replaced whole right after.
        for (std::size_t from : order) {
            if (from < list->lines.size())
                sortedLines.push_back(std::move(list->lines[from]));
            if (from < list->lineColors.size())
                sortedColors.push_back(list->lineColors[from]);
        }
        list->lines = std::move(sortedLines);
        list->lineColors = std::move(sortedColors);
        list->Invalidate();
    }
}

std::u16string ListWidget::LineText(int line)
{
    return InRange(line, lines.size()) ? lines[static_cast<std::size_t>(line)] : std::u16string();
}

// With sorted, lines {"a","b","b","c"} and text "b" give index 3, after both "b"s. Without it, the
// line goes at the end. Every other column gets the placeholder "-" at the same index, so the
// chain stays the same length.
int ListWidget::AppendLine(const std::u16string& text, bool sorted)
{
    int index = LineCount();
    if (sorted) {
        // After any equal lines: only a strictly greater line is passed.
        const auto greater = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l > text; });
        index = static_cast<int>(greater - lines.begin());
    }
    const Color color = PaletteEntry(2);
    for (ListWidget* list = ChainHead(); list; list = list->chainNext) {
        list->lines.insert(At(list->lines, index), list == this ? text : u"-");
        list->lineColors.insert(At(list->lineColors, index), color);
        list->Invalidate();
    }
    RefreshScrollRange();
    return index;
}

// Changes only this list, not the chain; an index out of range leaves the text as it is.
void ListWidget::ReplaceLine(int line, const std::u16string& text)
{
    if (InRange(line, lines.size()))
        lines[static_cast<std::size_t>(line)] = text;
    Invalidate();
}

int ListWidget::LineCount()
{
    return static_cast<int>(lines.size());
}

int ListWidget::FindLine(const std::u16string& text)
{
    const auto it = std::find(lines.begin(), lines.end(), text);
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

// Text that is not found gives -1, which SetLineColor ignores.
void ListWidget::SetLineColorByText(const std::u16string& text, const Color& color)
{
    SetLineColor(FindLine(text), color);
}

void ListWidget::SetLineColor(int line, const Color& color)
{
    for (ListWidget* list = ChainHead(); list; list = list->chainNext) {
        if (InRange(line, list->lineColors.size()))
            list->lineColors[static_cast<std::size_t>(line)] = color;
        list->Invalidate();
    }
}

void ListWidget::DeleteLine(int line)
{
    if (InRange(line, lines.size())) {
        // The hilited and selected lines stay on the lines they named: an
        // owner that acts on the selected line must not reach its neighbour.
        auto follow = [line](int index) { return index == line ? -1 : index > line ? index - 1 : index; };
        for (ListWidget* list = ChainHead(); list; list = list->chainNext) {
            if (InRange(line, list->lines.size()))
                list->lines.erase(list->lines.begin() + line);
            if (InRange(line, list->lineColors.size()))
                list->lineColors.erase(list->lineColors.begin() + line);
            list->selected = follow(list->selected);
            const int oldHilite = list->hilite;
            list->hilite = follow(oldHilite);
            if (list->hilite != oldHilite && list->listener)
                list->listener->HoverItemChanged(list->id, oldHilite, list->hilite);
            list->Invalidate();
        }
    }
    RefreshScrollRange();
}

void ListWidget::ClearLines()
{
    // Hilite and selection go to -1 as well, because no line is left for them to name.
    for (ListWidget* list = ChainHead(); list; list = list->chainNext) {
        list->lines.clear();
        list->lineColors.clear();
        list->hilite = -1;
        list->selected = -1;
        list->Invalidate();
    }
    if (scrollbar)
        scrollbar->SetRange(0);
}

int ListWidget::FitWidth()
{
    int widest = 0;
    if (font) {
        for (const auto& line : lines)
            widest = std::max(widest, font->StringWidth(line));
    }
    return widest + 16;
}

// The 8 matches the 4-pixel inset that Paint leaves at the top and the bottom.
int ListWidget::FitHeight()
{
    return LineHeight() * LineCount() + 8;
}

// The line is not checked; Paint marks it only when it is between the first and last rows drawn.
void ListWidget::SelectLine(int line)
{
    for (ListWidget* list = ChainHead(); list; list = list->chainNext) {
        list->selected = line;
        list->Invalidate();
    }
}

void ListWidget::SetBounds(int nx, int ny, int nw, int nh)
{
    Widget::SetBounds(nx, ny, nw, nh);
    const int h = LineHeight();
    // The 8 pixels of inset are taken off the height. For example, height 100 and a line height of
    // 20 give 4.6 lines. Without a positive line height, or with no room, the page is 1 line.
    pageSize = h > 0 && h + 8 < height ? static_cast<double>(height - 8) / h : 1.0;
    if (scrollbar)
        scrollbar->SetPage(pageSize);
}

// The value is forwarded to the next column first, so a bar wired to the head scrolls every
// column.
void ListWidget::ScrollMoved(int scrollId, double scrollValue)
{
    if (chainNext)
        chainNext->ScrollMoved(scrollId, scrollValue);
    position = scrollValue;
    Invalidate();
}

// Each list whose hilite changes tells its own listener; lists already on that line are skipped.
void ListWidget::SetHiliteInChain(int line)
{
    for (ListWidget* list = ChainHead(); list; list = list->chainNext) {
        if (list->hilite == line)
            continue;
        const int old = list->hilite;
        list->hilite = line;
        if (list->listener)
            list->listener->HoverItemChanged(list->id, old, line);
        list->Invalidate();
    }
}

void ListWidget::PointerMove(int, int py)
{
    // Lines without height cannot be pointed at.
    const int h = LineHeight();
    int line = -1;
    if (h > 0) {
        line = static_cast<int>((py - 4) / static_cast<double>(h) + position);
        if (!InRange(line, lines.size()))
            line = -1;
    }
    if (line != hilite)
        SetHiliteInChain(line);
}

void ListWidget::PointerLeave()
{
    // Leaving clears the hover in every column and puts back the arrow cursor.
    SetHiliteInChain(-1);
    ShowCursorKind(CursorKind::Arrow);
}

void ListWidget::PointerDown(int px, int py, ClickCode code)
{
    // The press code goes on whole, so an owner can tell a left click from
    // a right one.
    if (hilite != -1 && listener)
        listener->ItemClicked(id, hilite, code);
    Widget::PointerDown(px, py, code);
}

void ListWidget::WheelTurn(int notches)
{
    if (!scrollbar || notches == 0)
        return;
    // Positive notches move back 5 lines; SetPos clamps the value and reports it, which brings the
    // list's position along.
    scrollbar->SetPos(notches > 0 ? scrollbar->value - 5 : scrollbar->value + 5);
}

void ListWidget::OrderChanged()
{
    // The columns and the scroll bar stay stacked with the list.
    if (!manager)
        return;
    // Each call lifts only the next column and this list's bar above this list.
    if (chainNext)
        manager->PlaceAbove(chainNext, this);
    if (scrollbar)
        manager->PlaceAbove(scrollbar, this);
}

void ListWidget::OnDetached(WidgetManager* mgr)
{
    // The base class runs first, then the listener hears ListDetached.
    Widget::OnDetached(mgr);
    if (listener)
        listener->ListDetached(id);
}

void ListWidget::Paint(Graphics& g)
{
    const int w = width;
    const int h = LineHeight();
    const int fontHeight = font ? font->GetHeight() : 0;
    // Centres the font inside a fixed itemHeight; for example, item 24 and font 16 give 4 pixels.
    const int textOffset = itemHeight != -1 ? (itemHeight - fontHeight) / 2 : 0;
    const int ascent = font ? font->GetAscent() : 0;
    // Text is clipped 4 pixels inside every edge; bars span the full width and are clipped only at
    // the top and bottom.
    Graphics text(g);
    text.NarrowClipRect(4, 4, w - 8, height - 8);
    text.SetFont(font);
    Graphics bars(g);
    bars.NarrowClipRect(0, 4, w, height - 8);

    const int count = LineCount();
    const int first = std::max(0, static_cast<int>(position));
    // Worked example: position 2.5 and pageSize 4.6 give rows 2 through 7, or fewer when count is
    // smaller. Row 2 starts half a line above the clip and is cut.
    const int last = std::min(first + static_cast<int>(pageSize) + 1, count - 1);
    for (int d = first; d <= last; ++d) {
        const double y = (d - position) * h;
        const int top = static_cast<int>(y) + 4;
        // The bar marks the selected row, and also the hovered row when hiliteBar is set. A
        // selection image is drawn at its own scaled size, not at the row's size.
        if (d == selected || (d == hilite && hiliteBar)) {
            if (selectImage) {
                bars.DrawImageStretched(selectImage, 0, top,
                                        static_cast<int>(selectImage->GetWidth() * selectImageScale),
                                        static_cast<int>(selectImage->GetHeight() * selectImageScale));
            } else {
                bars.SetColor(PaletteEntry(4));
                bars.FillRect(0, top, w, h);
            }
        }
        const std::size_t at = static_cast<std::size_t>(d);
        // Text colour, first match wins: hovered, then selected (only when the palette has an
        // entry 5), then the line's own colour, then palette 2.
        if (d == hilite)
            text.SetColor(PaletteEntry(3));
        else if (d == selected && colors.size() > 5)
            text.SetColor(PaletteEntry(5));
        else
            text.SetColor(at < lineColors.size() ? lineColors[at] : PaletteEntry(2));
        const int textWidth = font ? font->StringWidth(lines[at]) : 0;
        int tx = 4;
        // Centred text has no margin; right-aligned text keeps 4 pixels from the right edge.
        if (justification == 1)
            tx = (w - textWidth) / 2;
        else if (justification != 0)
            tx = w - textWidth - 4;
        text.DrawString(lines[at], tx, ascent + top + textOffset);
    }
    // The outline is drawn on the unclipped Graphics, so it covers the 4-pixel border the rows
    // leave free.
    if (drawOutline) {
        g.SetColor(PaletteEntry(1));
        g.OutlineRect(0, 0, w - 1, height - 1);
    }
}

}  // namespace Vorn
