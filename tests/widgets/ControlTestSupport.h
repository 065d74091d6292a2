#pragma once
// What the control tests share: one listener that logs every call of every
// listener interface, an application stand-in that logs cursors, clipboard,
// update steps and dialog removals, and a widget manager over a memory image
// with the pointer mapped one to one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/MemoryImage.h"
#include "widgets/ButtonListener.h"
#include "widgets/CheckboxListener.h"
#include "widgets/DialogListener.h"
#include "widgets/EditListener.h"
#include "widgets/ListListener.h"
#include "widgets/ScrollListener.h"
#include "widgets/SliderListener.h"
#include "widgets/WidgetAppServices.h"
#include "widgets/WidgetManager.h"

namespace VornTest {

// Pinned font files, so that text measures the same everywhere.
inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

using Calls = std::vector<std::string>;

inline std::string Num(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e9)
        return std::to_string(static_cast<long long>(v));
    return std::to_string(v);
}

// Logs "Call id args" for every listener call. The edit filters answer
// through the optional functions (true when unset); values handed to the
// scroll and slider calls are checked to be numbers.
class ListenerLog : public Vorn::ButtonListener,
                    public Vorn::CheckboxListener,
                    public Vorn::SliderListener,
                    public Vorn::ScrollListener,
                    public Vorn::ListListener,
                    public Vorn::EditListener,
                    public Vorn::DialogListener {
public:
    Calls calls;
    std::function<bool(int)> acceptKey;
    std::function<bool(char16_t)> acceptChar;
    std::function<bool(const std::u16string&)> acceptText;

    Calls Take()
    {
        Calls out;
        out.swap(calls);
        return out;
    }
    void Note(const std::string& call, int id, const std::string& args = std::string())
    {
        calls.push_back(call + " " + std::to_string(id) + (args.empty() ? "" : " " + args));
    }

    void PressedWithClicks(int id, int clicks) override
    {
        Note("PressedWithClicks", id, std::to_string(clicks));
        ButtonListener::PressedWithClicks(id, clicks);
    }
    void Pressed(int id) override { Note("Pressed", id); }
    void Released(int id) override { Note("Released", id); }
    void HeldTick(int id) override { Note("HeldTick", id); }
    void HoverEntered(int id) override { Note("HoverEntered", id); }
    void HoverLeft(int id) override { Note("HoverLeft", id); }
    void HoverMoved(int id, int x, int y) override { Note("HoverMoved", id, std::to_string(x) + "," + std::to_string(y)); }

    void CheckToggled(int id, bool ticked) override { Note("CheckToggled", id, ticked ? "1" : "0"); }
    void SliderMoved(int id, double value) override
    {
        EXPECT_FALSE(std::isnan(value));
        Note("SliderMoved", id, Num(value));
    }
    void ScrollMoved(int id, double value) override
    {
        EXPECT_FALSE(std::isnan(value));
        Note("ScrollMoved", id, Num(value));
    }

    void ItemClicked(int id, int line, int clicks) override
    {
        Note("ItemClicked", id, std::to_string(line) + " " + std::to_string(clicks));
    }
    void ListDetached(int id) override { Note("ListDetached", id); }
    void HoverItemChanged(int id, int oldLine, int newLine) override
    {
        Note("HoverItemChanged", id, std::to_string(oldLine) + " " + std::to_string(newLine));
    }

    void TextCommitted(int id, const std::u16string& text) override
    {
        Note("TextCommitted", id, std::string(text.begin(), text.end()));
    }
    bool AcceptKey(int id, int code) override
    {
        Note("AcceptKey", id, std::to_string(code));
        return acceptKey ? acceptKey(code) : true;
    }
    bool AcceptChar(int, char16_t c) override { return acceptChar ? acceptChar(c) : true; }
    bool AcceptText(int, const std::u16string& text) override { return acceptText ? acceptText(text) : true; }

    void ChoicePressed(int dialogId, int buttonId) override { Note("ChoicePressed", dialogId, std::to_string(buttonId)); }
    void ChoiceReleased(int dialogId, int buttonId) override
    {
        Note("ChoiceReleased", dialogId, std::to_string(buttonId));
    }
};

// The application as widgets see it.
class FakeApp : public Vorn::WidgetAppServices {
public:
    std::vector<Vorn::CursorKind> cursors;
    std::string clipboard;
    std::vector<std::string> copied;
    std::map<std::string, std::u16string, std::less<>> strings;
    // One update step; unset: the application does not run.
    std::function<bool()> onUpdate;
    int updates = 0;
    std::vector<int> removedDialogs;
    Vorn::DialogListener* dialogListener = nullptr;

    void SetCursorKind(Vorn::CursorKind kind) override { cursors.push_back(kind); }
    std::string GetClipboardText() override { return clipboard; }
    void CopyToClipboard(std::string_view text) override
    {
        copied.emplace_back(text);
        clipboard = text;
    }
    std::u16string GetString(std::string_view id, std::u16string_view fallback) const override
    {
        const auto it = strings.find(id);
        return it == strings.end() ? std::u16string(fallback) : it->second;
    }
    bool UpdateApp() override
    {
        ++updates;
        return onUpdate ? onUpdate() : false;
    }
    bool RemoveDialogById(int dialogId) override
    {
        removedDialogs.push_back(dialogId);
        return true;
    }
    Vorn::DialogListener* GetDialogListener() override { return dialogListener; }

    Vorn::CursorKind LastCursor() const { return cursors.empty() ? Vorn::CursorKind::Arrow : cursors.back(); }
};

// A 320 x 240 manager drawing into a memory image; input in its coordinates.
class ControlFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void SetUp() override
    {
        screen.CreateEmpty(kWidth, kHeight);
        mgr.SetDrawImage(&screen);
        mgr.SetPointerMapping(Vorn::Rect(0, 0, kWidth, kHeight), Vorn::Rect(0, 0, kWidth, kHeight));
    }

    void Click(int x, int y, Vorn::ClickCode code = 1)
    {
        mgr.PointerMotion(x, y);
        mgr.PointerDown(x, y, code);
        mgr.PointerUp(x, y, code);
    }
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            mgr.TickFrame();
    }
    // Paints the whole tree into a cleared screen.
    void PaintAll()
    {
        std::fill(screen.GetPixels(), screen.GetPixels() + kWidth * kHeight, 0xFF000000u);
        screen.PixelsChanged();
        for (Vorn::Widget* w : mgr.children)
            w->dirty = true;
        mgr.PaintDirty();
    }
    std::uint32_t Pixel(int x, int y) { return screen.GetPixels()[y * kWidth + x] | 0xFF000000u; }

    FakeApp app;
    Vorn::MemoryImage screen;
    Vorn::WidgetManager mgr{&app};
    ListenerLog log;
};

// Colours equal but for the one step an opaque blend may lose per channel.
inline ::testing::AssertionResult NearColor(std::uint32_t actual, std::uint32_t expected)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > 1 || e - a > 1) {
            char text[40];
            std::snprintf(text, sizeof text, "%06X is not %06X", actual & 0xFFFFFFu, expected & 0xFFFFFFu);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// A w x h image of one colour.
inline void FillImage(Vorn::MemoryImage& image, int w, int h, std::uint32_t argb)
{
    image.CreateEmpty(w, h);
    std::fill(image.GetPixels(), image.GetPixels() + w * h, argb);
    image.PixelsChanged();
}

}  // namespace VornTest
