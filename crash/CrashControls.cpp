/*
 * Paints and drives the crash window's wrapped label and its scrolling text view. CrashTextView
 * keeps the raw text and builds its display lines lazily: SetText and SetBounds clear mLaidOut,
 * and LineCount, ScrollTo and Paint call Layout before using mLines. Editing only appends at the
 * end or removes from the end, and every change goes through SetText, which lays the text out
 * again and, when editable, scrolls to the last page. ScrollTo clamps mFirstLine so the last page
 * is always full.
 */
#include "crash/CrashControls.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "platform/WinTypes.h"
#include "widgets/WidgetManager.h"

#include <algorithm>

namespace Vorn {

namespace {

// The inner margin on every side. Layout, VisibleLines and Paint all subtract it.
constexpr int kPad = 4;

// The top and left edges take one colour and the bottom and right edges the other; sunken swaps
// the two.
void Bevel(Graphics& g, int w, int h, bool sunken)
{
    g.SetColor(sunken ? CrashColors::Shadow : CrashColors::Light);
    g.DrawLine(0, 0, w - 1, 0);
    g.DrawLine(0, 0, 0, h - 1);
    g.SetColor(sunken ? CrashColors::Light : CrashColors::Shadow);
    g.DrawLine(w - 1, 0, w - 1, h - 1);
    g.DrawLine(0, h - 1, w - 1, h - 1);
}

}  // namespace

// ------------------------------------------------------------- CrashLabel

CrashLabel::CrashLabel(std::u16string text, Font* font) : mText(std::move(text)), mFont(font) {}

void CrashLabel::SetText(std::u16string text)
{
    // Setting the same text again causes no repaint.
    if (text == mText)
        return;
    mText = std::move(text);
    Invalidate();
}

void CrashLabel::Paint(Graphics& g)
{
    g.SetColor(CrashColors::Face);
    g.FillRect(0, 0, width, height);
    if (mFont == nullptr)
        return;
    g.SetFont(mFont);
    g.SetColor(CrashColors::Text);
    DrawWrappedText(g, Rect(0, 0, width, height), mText, -1, -1);
}

// ---------------------------------------------------------- CrashTextView

CrashTextView::CrashTextView(Font* font, bool editable) : mFont(font), mEditable(editable)
{
    // Set even when the view is read-only, so the arrow, page, Home and End keys can still scroll
    // it.
    takesKeyboard = true;
}

void CrashTextView::SetText(std::u16string text)
{
    mText = std::move(text);
    mLaidOut = false;
    if (mEditable)
        ScrollTo(LineCount());
    Invalidate();
}

void CrashTextView::SetBounds(int nx, int ny, int nw, int nh)
{
    Widget::SetBounds(nx, ny, nw, nh);
    // A new width changes where lines break.
    mLaidOut = false;
}

int CrashTextView::LineCount()
{
    Layout();
    return static_cast<int>(mLines.size());
}

int CrashTextView::VisibleLines()
{
    // The spacing is at least 1, so the division is safe, and the result is at least 1 even for a
    // very short view.
    const int spacing = mFont ? std::max(1, mFont->GetLineSpacing()) : 1;
    return std::max(1, (height - 2 * kPad) / spacing);
}

void CrashTextView::Layout()
{
    if (mLaidOut)
        return;
    mLaidOut = true;
    mLines.clear();
    // With no font, or no room, lines break only at line ends.
    const int room = width - 2 * kPad;
    std::u16string line;
    auto flush = [this, &line] {
        mLines.push_back(line);
        line.clear();
    };
    for (size_t i = 0; i < mText.size(); ++i) {
        const char16_t c = mText[i];
        if (c == u'\r' || c == u'\n') {
            // CR LF counts as a single line end, and a lone CR or a lone LF each end a line too.
            if (c == u'\r' && i + 1 < mText.size() && mText[i + 1] == u'\n')
                ++i;
            flush();
            continue;
        }
        // Long lines go on below, broken between characters.
        if (mFont && room > 0 && !line.empty() && mFont->StringWidth(line + c) > room)
            flush();
        line += c;
    }
    // The final flush always runs. Empty text therefore yields one empty line, and text ending in
    // a line end yields an empty last line, where the caret goes.
    flush();
}

void CrashTextView::ScrollTo(int line)
{
    const int last = std::max(0, LineCount() - VisibleLines());
    const int first = std::clamp(line, 0, last);
    if (first != mFirstLine) {
        mFirstLine = first;
        Invalidate();
    }
}

void CrashTextView::Paint(Graphics& g)
{
    g.SetColor(mEditable ? CrashColors::Field : CrashColors::Face);
    g.FillRect(0, 0, width, height);
    Bevel(g, width, height, true);
    if (mFont == nullptr)
        return;
    Layout();
    g.SetFont(mFont);
    g.SetColor(CrashColors::Text);
    const int spacing = mFont->GetLineSpacing();
    const int visible = VisibleLines();
    for (int i = 0; i < visible && mFirstLine + i < static_cast<int>(mLines.size()); ++i)
        g.DrawString(mLines[static_cast<size_t>(mFirstLine + i)], kPad, kPad + i * spacing + mFont->GetAscent());
    if (mEditable && hasFocus) {
        // The caret after the last character.
        const int lastLine = static_cast<int>(mLines.size()) - 1;
        const int row = lastLine - mFirstLine;
        if (row >= 0 && row < visible) {
            const int cx = kPad + mFont->StringWidth(mLines.back());
            g.FillRect(cx, kPad + row * spacing, 1, mFont->GetHeight());
        }
    }
    // Where the view lies in the text.
    const int count = static_cast<int>(mLines.size());
    if (count > visible) {
        // The thumb is proportional to the visible share of the lines, with a minimum of 8. For
        // example, with height 104, visible 10 and count 40, the track is 100 and the thumb 25.
        // With mFirstLine at its last value of 30, top is 2 + 75 × 30 / 30 = 77.
        const int track = height - 4;
        const int thumb = std::max(8, track * visible / count);
        const int top = 2 + (track - thumb) * mFirstLine / std::max(1, count - visible);
        g.SetColor(CrashColors::Shadow);
        g.FillRect(width - 5, top, 3, thumb);
    }
}

void CrashTextView::WheelTurn(int notches)
{
    // Three lines per notch; positive notches move toward the start.
    ScrollTo(mFirstLine - notches * 3);
}

void CrashTextView::KeyPressed(int code)
{
    switch (code) {
    case Plat::VK_UP: ScrollTo(mFirstLine - 1); break;
    case Plat::VK_DOWN: ScrollTo(mFirstLine + 1); break;
    case Plat::VK_PRIOR: ScrollTo(mFirstLine - VisibleLines()); break;
    case Plat::VK_NEXT: ScrollTo(mFirstLine + VisibleLines()); break;
    case Plat::VK_HOME: ScrollTo(0); break;
    case Plat::VK_END: ScrollTo(LineCount()); break;
    case Plat::VK_BACK:
        if (mEditable && !mText.empty()) {
            // If the last unit is a low surrogate, or LF after CR, the unit before it goes too.
            size_t cut = mText.size() - 1;
            // A line end and a surrogate pair go whole.
            if (cut > 0 && ((mText[cut] == u'\n' && mText[cut - 1] == u'\r') ||
                            (mText[cut] >= 0xDC00 && mText[cut] <= 0xDFFF)))
                --cut;
            SetText(mText.substr(0, cut));
        }
        break;
    case Plat::VK_RETURN:
        // Enter adds two units, so there must be room for both under maxLength.
        if (mEditable && (maxLength == 0 || mText.size() + 2 <= maxLength))
            SetText(mText + u"\r\n");
        break;
    default: break;
    }
}

void CrashTextView::CharTyped(char16_t c)
{
    // Control characters and DEL are rejected; line ends arrive only through the Enter key.
    if (!mEditable || c < 0x20 || c == 0x7F)
        return;
    if (maxLength != 0 && mText.size() >= maxLength)
        return;
    SetText(mText + c);
}

void CrashTextView::PointerDown(int, int, ClickCode)
{
    // Taking focus on a click is what shows the caret and routes typed keys to this view.
    if (manager)
        manager->FocusWidget(this);
}

}  // namespace Vorn
