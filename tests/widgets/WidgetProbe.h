/*
 * Records, for each hook the widget tree and manager call, a line in an event log that several
 * probes share, so a test can read back the order of calls across all of them. Each probe writes
 * its name, a colon and the event, counts ticks, fractional ticks, paints, overlay paints and
 * detaches, and can run test code from its tick, paint, leave and focus-lost hooks. Most overrides
 * also call the Widget base, so the default behaviour still runs; the rest only log or count. Take
 * empties the log between the steps of a test, and ClearDirty resets repaint marks before a step.
 */
#pragma once
// A widget that writes every hook the tree and the manager call into a shared
// event log ("name:event args"), counts ticks and paints, and can run test
// code from inside its Tick, Paint and pointer hooks.
#include <functional>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

namespace VornTest {

using EventLog = std::vector<std::string>;

class Probe : public Vorn::Widget {
public:
    // Sets the bounds fields directly rather than through SetBounds; a null log turns Note into a
    // no-op, for probes whose events a test does not read.
    Probe(EventLog* events, std::string id, int px = 0, int py = 0, int pw = 0, int ph = 0)
        : log(events), name(std::move(id))
    {
        x = px;
        y = py;
        width = pw;
        height = ph;
    }

    // Not owned; several probes may point at one log, so their entries interleave in call order.
    EventLog* log;
    std::string name;
    int ticks = 0;
    int fractionTicks = 0;
    int paints = 0;
    int overlayPaints = 0;
    int detachedCalls = 0;
    std::function<void()> onTick;
    std::function<void()> onPaint;
    std::function<void()> onLeave;
    std::function<void()> onFocusLost;
    // When set, Paint fills the widget with this colour.
    bool fill = false;
    Vorn::Color fillColor;

    // Probe "a" noting "tick" appends "a:tick".
    void Note(const std::string& text)
    {
        if (log)
            log->push_back(name + ":" + text);
    }

    // The base Tick runs first and the count goes up before onTick, so test code in onTick already
    // sees this tick counted.
    void Tick() override
    {
        Widget::Tick();
        ++ticks;
        Note("tick");
        if (onTick)
            onTick();
    }
    // Only counted, never logged.
    void TickFraction(float) override { ++fractionTicks; }
    // Not logged, only counted; the fill rectangle is in the widget's own coordinates, from 0,0
    // over width by height.
    void Paint(Vorn::Graphics& g) override
    {
        ++paints;
        if (fill) {
            g.SetColor(fillColor);
            g.FillRect(0, 0, width, height);
        }
        if (onPaint)
            onPaint();
    }
    void PaintOverlayAt(Vorn::Graphics& g, int p) override
    {
        ++overlayPaints;
        Note("overlay " + std::to_string(p));
        Widget::PaintOverlayAt(g, p);
    }
    void OnDetached(Vorn::WidgetManager* mgr) override
    {
        ++detachedCalls;
        Widget::OnDetached(mgr);
    }
    void PointerEnter() override { Note("enter"); }
    void PointerLeave() override
    {
        Note("leave");
        if (onLeave)
            onLeave();
    }
    void PointerMove(int px, int py) override { Note("move " + Pos(px, py)); }
    // The "down" entry is written before the base call, so any entry the base produces, such as
    // "button", follows it in the log.
    void PointerDown(int px, int py, Vorn::ClickCode code) override
    {
        Note("down " + Pos(px, py) + " " + std::to_string(code));
        Widget::PointerDown(px, py, code);
    }
    void PointerUp(int px, int py, Vorn::ClickCode code) override
    {
        Note("up " + Pos(px, py) + " " + std::to_string(code));
        Widget::PointerUp(px, py, code);
    }
    // Logs the button and click count it is given and does not call the base.
    void PointerButtonDown(int, int, int button, int clicks) override
    {
        Note("button " + std::to_string(button) + " " + std::to_string(clicks));
    }
    void PointerDrag(int px, int py) override { Note("drag " + Pos(px, py)); }
    // Base first, so the "focus+" entry comes after whatever the base does.
    void FocusGained() override
    {
        Widget::FocusGained();
        Note("focus+");
    }
    // The callback runs last, after the base and the log entry.
    void FocusLost() override
    {
        Widget::FocusLost();
        Note("focus-");
        if (onFocusLost)
            onFocusLost();
    }
    void KeyPressed(int code) override
    {
        Note("key " + std::to_string(code));
        Widget::KeyPressed(code);
    }
    void KeyReleased(int code) override { Note("keyup " + std::to_string(code)); }
    // Logs the UTF-16 code unit as a number, so 'a' is written as 97.
    void CharTyped(char16_t c) override { Note("char " + std::to_string(static_cast<int>(c))); }
    void WheelTurn(int n) override { Note("wheel " + std::to_string(n)); }

    // Pos(5, 5) gives "5,5".
    static std::string Pos(int px, int py) { return std::to_string(px) + "," + std::to_string(py); }
};

// The events logged so far; the log starts again empty.
inline std::vector<std::string> Take(EventLog& events)
{
    // Swapping with an empty vector hands back the entries and leaves the log empty in a single
    // step.
    std::vector<std::string> out;
    out.swap(events);
    return out;
}

// Clears every dirty mark in the tree, the manager's own included.
inline void ClearDirty(Vorn::WidgetContainer& node)
{
    // Depth first: this node, then each child's subtree in children order.
    node.dirty = false;
    for (Vorn::Widget* child : node.children)
        ClearDirty(*child);
}

}  // namespace VornTest
