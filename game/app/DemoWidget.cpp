/*
 * Builds the gallery dialog: the constructor places each control at a fixed rectangle, fills the
 * list with starting lines, joins the scroll bar to the list and attaches every control as a
 * child. The listener callbacks then send button releases, ticks, slider moves, list clicks and
 * committed text into the list or the dialog's palette. The Add button and a committed edit both
 * go through AddEntry. Paint draws the dialog first, then the field's background and the labels.
 */
#include "game/app/DemoWidget.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/FontFace.h"

namespace Tessmere {

using Vorn::Color;
using Vorn::Rect;

namespace {

// Released tells Add and Remove apart by these ids; any other id goes on to Dialog::Released.
enum ControlId { kEntryId = 1, kAddId, kRemoveId, kListId, kScrollId, kSortedId, kShadeId };

// Where the controls sit in the dialog.
// Below the two lines of the body text.
constexpr Rect kEntryRect(28, 106, 196, 24);
constexpr Rect kAddRect(232, 106, 72, 24);
constexpr Rect kRemoveRect(312, 106, 80, 24);
constexpr Rect kListRect(28, 140, 196, 168);
constexpr int kScrollWidth = 16;
constexpr Rect kSortedRect(262, 146, 14, 14);
constexpr Rect kShadeRect(262, 206, 130, 14);

const char16_t* const kStartingLines[] = {u"Anemone", u"Barnacle", u"Coral",   u"Dolphin",  u"Eel",
                                          u"Flounder", u"Grouper", u"Herring", u"Jellyfish", u"Krill",
                                          u"Lobster",  u"Mackerel", u"Nautilus"};

// Paints a one-pixel border in the edge colour around an inside colour; for the 130x6 track, rows
// 0 and 5 and columns 0 and 129 take the edge.
void FillImage(Vorn::MemoryImage& image, int w, int h, std::uint32_t edge, std::uint32_t inside)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            pixels[static_cast<std::size_t>(y) * w + x] = border ? edge : inside;
        }
    }
    image.SetPixels(pixels.data(), w, h, true);
}

// Turns a slider value of 0 to 1 into a grey of 40 to 140; for example, 0.4 gives 40 + 40 = 80.
int Shade(double value)
{
    return 40 + static_cast<int>(value * 100);
}

}  // namespace

DemoWidget::DemoWidget()
    : Dialog(nullptr, nullptr, 1, false, u"Widget gallery",
             u"Type a name and press Add or Enter; Ctrl+V pastes. Drag the box by its header.", u"", -1),
      mListFont(std::make_unique<Vorn::SysFont>(nullptr, "Arial Unicode MS", 10, Vorn::Plat::FontCharsetAnsi)),
      mEntry(kEntryId, this),
      mAdd(kAddId, this),
      mRemove(kRemoveId, this),
      mList(kListId, mListFont.get(), this),
      mScroll(kScrollId, &mList),
      mSorted(nullptr, nullptr, kSortedId, this),
      mShade(&mTrack, &mThumb, kShadeId, this)
{
    FillImage(mTrack, kShadeRect.width, 6, 0xFF303030u, 0xFFB4C8DCu);
    FillImage(mThumb, 10, kShadeRect.height, 0xFF202020u, 0xFFF0F0F0u);
    SetBounds(0, 0, kWidth, kHeight);
    linesJustification = -1;  // left-aligned

    mEntry.SetBoundsRect(kEntryRect);
    mEntry.maxChars = 24;
    mAdd.label = u"Add";
    mAdd.SetBoundsRect(kAddRect);
    mRemove.label = u"Remove";
    mRemove.SetBoundsRect(kRemoveRect);

    mList.SetPaletteEntry(2, Color(255, 255, 255));  // new lines light on the dark box
    mList.scrollbar = &mScroll;
    mList.takesKeyboard = true;  // a click gives it the wheel
    mList.SetBoundsRect(kListRect);
    // The bar sits just right of the list, at x = 28 + 196 = 224, with the list's top and height.
    mScroll.LayoutScrollbar(kListRect.x + kListRect.width, kListRect.y, kScrollWidth, kListRect.height);
    for (const char16_t* line : kStartingLines)
        mList.AppendLine(line, false);

    mSorted.SetBoundsRect(kSortedRect);
    mShade.SetBoundsRect(kShadeRect);
    mShade.SetPos(0.4);
    // Matches the slider's starting position 0.4, giving (80, 80, 100), so the shade agrees with
    // the slider before it is first moved.
    SetPaletteEntry(5, Color(Shade(0.4), Shade(0.4), Shade(0.4) + 20));

    for (Vorn::Widget* child : std::initializer_list<Vorn::Widget*>{&mEntry, &mAdd, &mRemove, &mList, &mScroll,
                                                                     &mSorted, &mShade})
        AttachChild(child);
    mEntry.tabNext = &mList;
    mList.tabPrevious = &mEntry;
}

DemoWidget::~DemoWidget()
{
    // Out of the tree while the controls still exist.
    if (parent)
        parent->DetachChild(this);
    DetachAllChildren(false, false);
}

void DemoWidget::Paint(Vorn::Graphics& g)
{
    Dialog::Paint(g);
    // The edit field leaves its background to its owner.
    g.SetColor(Color(255, 255, 255));
    g.FillRect(kEntryRect);
    g.SetColor(Color(0, 0, 0));
    // The outline lies one pixel outside the field, at (27, 105) with size 197 by 25.
    g.OutlineRect(kEntryRect.x - 1, kEntryRect.y - 1, kEntryRect.width + 1, kEntryRect.height + 1);

    g.SetFont(linesFont.get());
    g.SetColor(PaletteEntry(1));
    g.DrawString(u"Keep sorted", kSortedRect.x + kSortedRect.width + 8, kSortedRect.y + 12);
    g.DrawString(u"Shade", kShadeRect.x, kShadeRect.y - 8);
}

void DemoWidget::WheelTurn(int notches)
{
    mList.WheelTurn(notches);
}

// Appends the field's text, selects the new line, scrolls so that line sits near mid-page and
// empties the field; an empty field adds nothing.
void DemoWidget::AddEntry()
{
    if (mEntry.text.empty())
        return;
    const int line = mList.AppendLine(mEntry.text, mSorted.IsTicked());
    mList.SelectLine(line);
    mScroll.SetPos(line - mList.pageSize / 2);
    mEntry.ReplaceText(u"", true);
}

void DemoWidget::Released(int buttonId)
{
    if (buttonId == kAddId) {
        AddEntry();
    } else if (buttonId == kRemoveId && mList.selected != -1) {
        mList.DeleteLine(mList.selected);
    } else {
        Dialog::Released(buttonId);
    }
}

void DemoWidget::CheckToggled(int, bool ticked)
{
    // Ticking sorts the existing lines once, and later additions are inserted sorted by AddEntry;
    // unticking keeps the current order.
    if (ticked)
        mList.SortLines(true);
}

void DemoWidget::SliderMoved(int, double value)
{
    const int grey = Shade(value);
    SetPaletteEntry(5, Color(grey, grey, std::min(255, grey + 20)));
}

void DemoWidget::ItemClicked(int, int line, int clickCount)
{
    // Only single clicks select here; a click count above one changes nothing.
    if (clickCount == 1)
        mList.SelectLine(line);
}

void DemoWidget::TextCommitted(int, const std::u16string&)
{
    AddEntry();
}

}  // namespace Tessmere
