"""The table of every picture of the game.

Each entry names the file it becomes, its size, how it is drawn and, for
pictures that the resource manifests list, its id, its groups ("M" for
"Menu", "G" for "Game") and its animation grid.
"""
import math
import random

import creatures as cr
from svg import (CORAL, INK, OUTLINE, PANEL, RIM, SAND, WATER_DEEP, WATER_TOP, blur, coral, darken, doc, grey,
                 lighten, lin, mix, panel, pill, rad, rock, round_button, seaweed, shadow, state_colour, text, uid,
                 water)


class Picture:
    def __init__(self, path, w, h, draw, rid=None, groups="", rows=1, cols=1, anim=None, framedelay=None,
                 extra=None):
        self.path = path
        self.w = w
        self.h = h
        self.draw = draw
        self.rid = rid
        self.groups = groups
        self.rows = rows
        self.cols = cols
        self.anim = anim
        self.framedelay = framedelay
        self.extra = extra or {}

    def svg(self):
        d, b = self.draw(self.w, self.h)
        return doc(self.w, self.h, b, d)


PICTURES = []


def add(*args, **kw):
    p = Picture(*args, **kw)
    PICTURES.append(p)
    return p


STATES = (("", "normal"), ("_OVER", "over"), ("_CLICKED", "down"), ("_DISABLED", "off"))


def frames(w, h, n, fn, cols=None):
    """An animation sheet: n frames of fn(phase) laid out in one row (or a grid)."""
    cols = cols or n

    def draw(W, H):
        defs = body = ""
        for i in range(n):
            d, b = fn(i / float(n))
            defs += d
            body += '<g transform="translate(%g %g) scale(%g %g)">%s</g>' % (
                (i % cols) * w, (i // cols) * h, w / 100.0, h / 100.0, b)
        return defs, body
    return draw


def creature(fn, colour, fill=0.9, phase=0.0):
    def draw(w, h):
        d, b = fn(colour, phase)
        s = fill
        return d, '<g transform="translate(%g %g) scale(%g %g)">%s</g>' % (
            w * (1 - s) / 2, h * (1 - s) / 2, w * s / 100.0, h * s / 100.0, b)
    return draw


# ---------------------------------------------------------------- icons
def icon_check(cx, cy, s, colour="#FFFFFF"):
    return ('<path d="M%g %g L%g %g L%g %g" stroke="%s" stroke-width="%g" fill="none" stroke-linecap="round" '
            'stroke-linejoin="round"/>' % (cx - s * 0.5, cy, cx - s * 0.12, cy + s * 0.38, cx + s * 0.55, cy - s * 0.4,
                                           colour, s * 0.22))


def icon_cross(cx, cy, s, colour="#FFFFFF"):
    return ('<path d="M%g %g L%g %g M%g %g L%g %g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>'
            % (cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2, cx + s / 2, cy - s / 2, cx - s / 2, cy + s / 2,
               colour, s * 0.24))


def icon_arrow(cx, cy, s, colour="#FFFFFF"):
    return ('<path d="M%g %g L%g %g L%g %g L%g %g L%g %g L%g %g L%g %g Z" fill="%s" stroke="%s" stroke-width="2" '
            'stroke-linejoin="round"/>' % (cx - s * 0.6, cy - s * 0.18, cx, cy - s * 0.18, cx, cy - s * 0.5,
                                            cx + s * 0.6, cy, cx, cy + s * 0.5, cx, cy + s * 0.18, cx - s * 0.6,
                                            cy + s * 0.18, colour, darken(CORAL, 0.5)))


def icon_eye(cx, cy, s):
    return ('<path d="M%g %g Q %g %g %g %g Q %g %g %g %g Z" fill="#FFFFFF" stroke="%s" stroke-width="2.4"/>'
            '<circle cx="%g" cy="%g" r="%g" fill="#1F6FB2" stroke="%s" stroke-width="1.6"/>'
            '<circle cx="%g" cy="%g" r="%g" fill="#0A1A2A"/><circle cx="%g" cy="%g" r="%g" fill="#FFFFFF"/>'
            % (cx - s, cy, cx, cy - s * 0.9, cx + s, cy, cx, cy + s * 0.9, cx - s, cy, OUTLINE,
               cx, cy, s * 0.42, OUTLINE, cx, cy, s * 0.2, cx - s * 0.12, cy - s * 0.14, s * 0.09))


def icon_shot(kind, cx, cy, s):
    """The four shot tools: one cell, a short row, a whole row, a 3x3 block."""
    out = ""
    c = "#FFFFFF"
    if kind == "SHOOT":
        out += '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="3"/>' % (cx, cy, s * 0.42, c)
        out += '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, s * 0.12, c)
        for a in range(4):
            ang = a * math.pi / 2
            out += '<path d="M%g %g L%g %g" stroke="%s" stroke-width="3" stroke-linecap="round"/>' % (
                cx + math.cos(ang) * s * 0.3, cy + math.sin(ang) * s * 0.3,
                cx + math.cos(ang) * s * 0.6, cy + math.sin(ang) * s * 0.6, c)
    elif kind == "BIGSHOOT":
        for i in range(3):
            out += '<rect x="%g" y="%g" width="%g" height="%g" rx="3" fill="%s" fill-opacity="%g"/>' % (
                cx - s * 0.75 + i * s * 0.52, cy - s * 0.22, s * 0.44, s * 0.44, c, 1.0 if i == 1 else 0.75)
    elif kind == "LINESHOOT":
        out += '<path d="M%g %g L%g %g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>' % (
            cx - s * 0.9, cy, cx + s * 0.9, cy, c, s * 0.2)
        out += '<path d="M%g %g l%g %g l0 %g Z M%g %g l%g %g l0 %g Z" fill="%s"/>' % (
            cx + s * 0.9, cy, -s * 0.3, -s * 0.25, s * 0.5, cx - s * 0.9, cy, s * 0.3, -s * 0.25, s * 0.5, c)
    else:  # BOMBSHOOT
        out += '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy + s * 0.08, s * 0.4, c)
        out += '<path d="M%g %g q%g %g %g %g" stroke="%s" stroke-width="3" fill="none"/>' % (
            cx + s * 0.2, cy - s * 0.25, s * 0.2, -s * 0.2, s * 0.35, -s * 0.3, c)
        out += '<circle cx="%g" cy="%g" r="%g" fill="#FFD23A"/>' % (cx + s * 0.58, cy - s * 0.55, s * 0.12)
    return out


# ---------------------------------------------------------------- controls
def pill_picture(colour, state, icon="", margin=(0, 0)):
    """A pill button; margin (x, y) leaves clear space around it inside the picture."""
    def draw(w, h):
        mx, my = margin
        d, b = pill(w - 2 * mx, h - 2 * my, colour, state, icon=icon(w - 2 * mx, h - 2 * my) if callable(icon) else icon)
        if mx or my:
            b = '<g transform="translate(%g %g)">%s</g>' % (mx, my, b)
        return d, b
    return draw


def round_picture(colour, state, icon):
    def draw(w, h):
        return round_button(w, colour, state, icon(w, h))
    return draw


def panel_picture(title=None, r=24, extra=None):
    def draw(w, h):
        d, b = panel(w, h, r)
        if extra:
            d2, b2 = extra(w, h)
            d += d2
            b += b2
        return d, b
    return draw


def checkbox(on):
    def draw(w, h):
        g = uid("cb")
        d = lin(g, [(0, "#FFFFFF"), (1, "#CFEFF7")])
        b = ('<rect x="3" y="3" width="%g" height="%g" rx="6" fill="url(#%s)" stroke="%s" stroke-width="2.4"/>'
             % (w - 6, h - 6, g, OUTLINE))
        if on:
            b += icon_check(w / 2, h / 2, w * 0.55, "#2E9E5B")
        return d, b
    return draw


def slider_track(w, h):
    """The filled part of a volume slider (the dialog's background holds the empty groove)."""
    g = uid("sl")
    d = lin(g, [(0, "#7FE3F2"), (1, "#1B8FB0")])
    return d, ('<rect x="2" y="%g" width="%g" height="%g" rx="%g" fill="url(#%s)" stroke="%s" stroke-width="1.5"/>'
               '<rect x="6" y="%g" width="%g" height="2" rx="1" fill="#FFFFFF" fill-opacity="0.5"/>'
               % (h * 0.25, w - 4, h * 0.5, h * 0.25, g, OUTLINE, h * 0.33, w - 12))


def slider_thumb(colour):
    def draw(w, h):
        c = colour
        g = uid("th")
        d = lin(g, [(0, lighten(c, 0.4)), (1, darken(c, 0.2))]) + shadow(uid("ts"), 0, 2, 1, 0.4)
        b = ('<rect x="3" y="2" width="%g" height="%g" rx="%g" fill="url(#%s)" stroke="%s" stroke-width="2"/>'
             % (w - 6, h - 5, min(w, h) * 0.35, g, darken(c, 0.5)))
        for i in (-1, 0, 1):
            b += '<path d="M%g %g L%g %g" stroke="%s" stroke-width="1.6"/>' % (
                w / 2 + i * 4, h * 0.35, w / 2 + i * 4, h * 0.65, darken(c, 0.4))
        return d, b
    return draw


def tips_back(part):
    def draw(w, h):
        g = uid("tb")
        d = lin(g, [(0, "#FFFFFF"), (1, "#DDF4FA")])
        # the strip is cut from one long rounded shape
        if part == "LEFT":
            b = '<rect x="1" y="1" width="%g" height="%g" rx="9" fill="url(#%s)" stroke="%s" stroke-width="2"/>' % (
                w + 20, h - 2, g, OUTLINE)
        elif part == "RIGHT":
            b = '<rect x="%g" y="1" width="%g" height="%g" rx="9" fill="url(#%s)" stroke="%s" stroke-width="2"/>' % (
                -21, w + 20, h - 2, g, OUTLINE)
        else:
            b = ('<rect x="-5" y="1" width="%g" height="%g" fill="url(#%s)" stroke="%s" stroke-width="2"/>'
                 % (w + 10, h - 2, g, OUTLINE))
        return d, b
    return draw


def bubble_picture(small=False):
    def draw(w, h):
        g = uid("bu")
        d = rad(g, [(0, "#FFFFFF", 0.9), (0.55, "#BFF3FF", 0.35), (0.92, "#9FE7F5", 0.75), (1, "#FFFFFF", 0.9)],
                0.5, 0.5, 0.5, 0.35, 0.3)
        r = w / 2.0 - 1
        b = '<circle cx="%g" cy="%g" r="%g" fill="url(#%s)"/>' % (w / 2.0, h / 2.0, r, g)
        b += '<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="#FFFFFF" fill-opacity="0.9"/>' % (
            w * 0.36, h * 0.32, r * 0.3, r * 0.16)
        return d, b
    return draw


def glow_particle(colour, shape="dot"):
    def draw(w, h):
        g = uid("gp")
        d = rad(g, [(0, "#FFFFFF", 1), (0.25, lighten(colour, 0.4), 0.9), (0.6, colour, 0.45), (1, colour, 0)])
        b = '<circle cx="%g" cy="%g" r="%g" fill="url(#%s)"/>' % (w / 2.0, h / 2.0, w / 2.0, g)
        if shape == "star":
            pts = []
            for i in range(8):
                a = -math.pi / 2 + i * math.pi / 4
                rr = w * 0.46 if i % 2 == 0 else w * 0.14
                pts.append("%g,%g" % (w / 2 + math.cos(a) * rr, h / 2 + math.sin(a) * rr))
            b += '<polygon points="%s" fill="#FFFFFF" fill-opacity="0.9"/>' % " ".join(pts)
        elif shape == "ring":
            b += '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="#FFFFFF" stroke-width="%g" stroke-opacity="0.8"/>' % (
                w / 2.0, h / 2.0, w * 0.3, w * 0.07)
        elif shape == "spark":
            b += ('<path d="M%g %g L%g %g M%g %g L%g %g" stroke="#FFFFFF" stroke-width="%g" stroke-linecap="round"/>'
                  % (w / 2, h * 0.12, w / 2, h * 0.88, w * 0.12, h / 2, w * 0.88, h / 2, w * 0.08))
        return d, b
    return draw


def cursor_pointer(w, h):
    # a coral arrow with a white rim; the hot spot is the top-left corner
    d = shadow(uid("cs"), 1, 1, 0.8, 0.5)
    fid = d[d.index('id="') + 4:d.index('"', d.index('id="') + 4)]
    b = ('<g filter="url(#%s)"><path d="M2 2 L2 24 L8 18 L13 29 L17 27 L12 16 L21 16 Z" fill="%s" stroke="#FFFFFF" '
         'stroke-width="2" stroke-linejoin="round"/></g>' % (fid, CORAL))
    return d, b


def cursor_shot(kind):
    def draw(w, h):
        b = ('<circle cx="16" cy="16" r="11" fill="none" stroke="#FFFFFF" stroke-width="3.2"/>'
             '<circle cx="16" cy="16" r="11" fill="none" stroke="%s" stroke-width="1.6"/>' % CORAL)
        b += '<g transform="translate(16 16) scale(0.5) translate(-16 -16)">%s</g>' % icon_shot(kind, 16, 16, 22)
        for a in range(4):
            ang = a * math.pi / 2
            b += '<path d="M%g %g L%g %g" stroke="%s" stroke-width="2.4" stroke-linecap="round"/>' % (
                16 + math.cos(ang) * 12, 16 + math.sin(ang) * 12, 16 + math.cos(ang) * 15.5,
                16 + math.sin(ang) * 15.5, OUTLINE)
        return "", b
    return draw


def ai_cursor_frame(phase):
    # the opponent's cursor: a small shark fin circling, 36 frames
    a = phase * 2 * math.pi
    d = ""
    b = '<circle cx="50" cy="50" r="40" fill="none" stroke="#FF5A5F" stroke-width="5" stroke-dasharray="14 10" ' \
        'transform="rotate(%g 50 50)"/>' % (phase * 360)
    x = 50 + math.cos(a) * 26
    y = 50 + math.sin(a) * 26
    b += ('<path d="M%g %g l14 0 l-12 -20 Z" fill="#6C8EA4" stroke="%s" stroke-width="4" stroke-linejoin="round" '
          'transform="rotate(%g %g %g)"/>' % (x - 7, y + 6, OUTLINE, math.degrees(a) + 90, x, y))
    b += '<circle cx="50" cy="50" r="6" fill="#FF5A5F" stroke="%s" stroke-width="3"/>' % OUTLINE
    return d, b


# ---------------------------------------------------------------- backgrounds
def sea_background(seed, top=WATER_TOP, deep=WATER_DEEP, deco=True, title=None):
    def draw(w, h):
        d, b = water(w, h, top, deep, rays=6, seed=seed)
        rnd = random.Random(seed * 7 + 1)
        if deco:
            # distant reef silhouettes
            sil = mix(deep, top, 0.35)
            pts = " ".join("%g,%g" % (x, h * 0.78 - (math.sin(x / 70.0 + seed) + 1) * 24 - rnd.random() * 18)
                           for x in range(0, w + 40, 40))
            b += '<polygon points="0,%g %s %g,%g" fill="%s" fill-opacity="0.45"/>' % (h * 0.9, pts, w, h * 0.9, sil)
            for i in range(5):
                x = rnd.random() * w
                dd, bb = rock(x, h * 0.9, 90 + rnd.random() * 120, 30 + rnd.random() * 40, seed=seed * 10 + i)
                d += dd
                b += bb
            for i in range(7):
                b += seaweed(rnd.random() * w, h * 0.92, 90 + rnd.random() * 120, "#2FA36B", seed=seed * 13 + i)
            for i in range(4):
                b += coral(30 + rnd.random() * (w - 60), h * 0.93, 90 + rnd.random() * 70,
                           rnd.choice(["#FF7B54", "#F25F8B", "#FFB347", "#C77DFF"]), seed=seed * 17 + i)
        if title:
            b += text(w / 2, h * 0.30, title, 96, "#FFFFFF", stroke=OUTLINE, sw=10)
            b += text(w / 2, h * 0.30 + 44, "a reef of matching fish", 30, RIM, stroke=OUTLINE, sw=5)
        return d, b
    return draw


def map_background(w, h):
    d, b = water(w, h, "#4FD0E0", "#0F3F6E", rays=7, seed=42)
    rnd = random.Random(5)
    for i in range(6):
        b += coral(rnd.random() * w, h * 0.95, 80 + rnd.random() * 60,
                   rnd.choice(["#FF7B54", "#F25F8B", "#FFB347"]), seed=50 + i)
        b += seaweed(rnd.random() * w, h * 0.95, 100, "#2FA36B", seed=60 + i)
    b += text(512, 54, "The Reef", 44, "#FFFFFF", stroke=OUTLINE, sw=7)
    return d, b


def map_path(levels):
    """The dotted route between the level icons, drawn into the map background. Nothing marks the
    icons' places: the map fades its icons when left alone, and a mark of its own would stay."""
    def draw(w, h):
        d, b = map_background(w, h)
        pts = " ".join("%d,%d" % (x, y) for (x, y) in levels)
        b += ('<polyline points="%s" fill="none" stroke="#FFFFFF" stroke-opacity="0.55" stroke-width="6" '
              'stroke-dasharray="2 14" stroke-linecap="round"/>' % pts)
        return d, b
    return draw


# ---------------------------------------------------------------- dialogs
BUBBLE = "#F2FBFD"


def bubble_outline(x0, y0, x1, y1, r, corner=None, tip=None, along=96, across=64):
    """The path of a box with rounded corners whose corner named like "LEFT_UP" is drawn out into a
    tail to the tip; the tail leaves the box "along" pixels from that corner on its top or bottom edge
    and "across" pixels from it on its side."""
    def turn(name, cx, cy, sx, sy, side_first):
        # one corner, clockwise: where the path reaches it and how it goes on to the next edge;
        # (sx, sy) point from the corner into the box
        n = (along, across) if name == corner else (r, r)
        on_side = (cx, cy + sy * n[1])
        on_edge = (cx + sx * n[0], cy)
        entry, leave = (on_side, on_edge) if side_first else (on_edge, on_side)
        if name == corner:
            return entry, "L%g %g L%g %g" % (tip[0], tip[1], leave[0], leave[1]), leave
        return entry, "A%g %g 0 0 1 %g %g" % (r, r, leave[0], leave[1]), leave
    corners = [turn("RIGHT_UP", x1, y0, -1, 1, False), turn("RIGHT_DOWN", x1, y1, -1, -1, True),
               turn("LEFT_DOWN", x0, y1, 1, -1, False), turn("LEFT_UP", x0, y0, 1, 1, True)]
    start = corners[-1][2]
    return "M%g %g " % start + " ".join("L%g %g %s" % (e[0], e[1], seg) for e, seg, _ in corners) + " Z"


def help_bubble(corner, with_button):
    def draw(w, h):
        g = BUBBLE
        f = uid("hs")
        d = shadow(f, 0, 3, 3, 0.45)
        m = 22  # room for the tail, on its two sides; 8 on the others, so the OK button keeps a margin
        x0, y0, x1, y1 = m, m, w - m, h - m
        if corner is not None:
            x0, x1 = (m, w - 8) if "LEFT" in corner else (8, w - m)
            y0, y1 = (m, h - 8) if "UP" in corner else (8, h - m)
        r = 26
        if corner is None:
            # no tail: the body takes the whole picture, and the tick box (16 px from the top) lies inside it
            x0, y0, x1, y1 = 6, 6, w - 6, h - 8
            b = '<g filter="url(#%s)"><rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s" stroke="%s" stroke-width="2.5"/></g>' % (
                f, x0, y0, x1 - x0, y1 - y0, r, g, OUTLINE)
            b += '<circle cx="%g" cy="%g" r="5" fill="%s" fill-opacity="0.35"/>' % (x0 + 30, y0 + 20, WATER_TOP)
            return d, b
        tip = (2 if "LEFT" in corner else w - 2, 2 if "UP" in corner else h - 2)
        # body and tail are one outline, so no rim runs across the place where they join
        shape = '<path d="%s" fill="%s" stroke="%s" stroke-width="2.5" stroke-linejoin="round"/>' % (
            bubble_outline(x0, y0, x1, y1, r, corner, tip), g, OUTLINE)
        b = '<g filter="url(#%s)">%s</g>' % (f, shape)
        b += '<circle cx="%g" cy="%g" r="5" fill="%s" fill-opacity="0.35"/>' % (x1 - 30, y1 - 20, WATER_TOP)
        b += '<circle cx="%g" cy="%g" r="3" fill="%s" fill-opacity="0.35"/>' % (x1 - 44, y1 - 28, WATER_TOP)
        if with_button:
            pass  # the OK button is a widget of its own; the bubble only leaves room at the bottom
        return d, b
    return draw


def dialog_panel(deco=None, field=(22, 68), inset=22):
    """An opaque dialog: a deep blue frame around a light field that carries the dialog's black texts;
    field = (top, bottom margin) of the light field."""
    def draw(w, h):
        d, b = panel(w, h, 26, alpha=1.0)
        top, bottom = field
        if top is not None:
            b += ('<rect x="%g" y="%g" width="%g" height="%g" rx="16" fill="%s" stroke="%s" stroke-width="1.5" '
                  'stroke-opacity="0.7"/>' % (inset, top, w - 2 * inset, h - top - bottom, BUBBLE, RIM))
        # a few bubbles rising at the right edge and a starfish resting on the frame
        for (bx, by, r) in ((w - 11, h - 40, 4), (w - 14, h - 56, 3), (w - 10, h - 68, 2)):
            b += ('<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" fill-opacity="0.5" stroke="%s" '
                  'stroke-width="1.2" stroke-opacity="0.6"/>' % (bx, by, r, RIM))
        d3, b3 = cr.starfish("#FF8C2B", 0.1)
        d += d3
        b += '<g transform="translate(2 %g) scale(0.3)">%s</g>' % (h - 36, b3)
        if deco:
            d2, b2 = deco(w, h)
            d += d2
            b += b2
        return d, b
    return draw


def _edit_box(x, y, w, h):
    return ('<rect x="%g" y="%g" width="%g" height="%g" rx="7" fill="#FFFFFF" stroke="%s" stroke-width="2"/>'
            '<rect x="%g" y="%g" width="%g" height="3" rx="1.5" fill="%s" fill-opacity="0.12"/>'
            % (x, y, w, h, OUTLINE, x + 3, y + 3, w - 6, OUTLINE))


def create_user_deco(w, h):
    """The create dialog's heading, the prompt and the frame of its name field (the field lies at (30, 87),
    25 high; the OK and Cancel buttons at the top right)."""
    b = text(32, 52, "New player", 24, INK, anchor="start")
    b += text(32, 80, "Your name:", 15, INK, bold=False, anchor="start")
    b += _edit_box(24, 84, w - 48, 31)
    return "", b


def profiles_deco(w, h):
    """The profile list's title and the well behind its list (35, 70) and scrollbar (w - 56, 67)."""
    b = text(w / 2 - 12, 48, "Players", 26, "#FFFFFF", stroke=OUTLINE, sw=5)
    b += ('<rect x="26" y="60" width="%g" height="232" rx="14" fill="%s" stroke="%s" stroke-width="1.5"/>'
          % (w - 52, BUBBLE, RIM))
    # the scrollbar's groove
    b += ('<rect x="%g" y="68" width="14" height="216" rx="7" fill="%s" fill-opacity="0.18"/>'
          % (w - 52, OUTLINE))
    return "", b


def settings_deco(w, h):
    """The empty part of both volume sliders: the slider draws only the part of its track left of the
    value, over these grooves (track 300 x 20, centred, 4 px below the slider's top at 68 and 127)."""
    b = ""
    for y in (68, 127):
        b += ('<rect x="%g" y="%g" width="296" height="10" rx="5" fill="%s" fill-opacity="0.28" stroke="%s" '
              'stroke-width="1.5" stroke-opacity="0.6"/>' % (w / 2 - 148, y + 9, OUTLINE, OUTLINE))
    return "", b


def medal(colour, label):
    def draw(w, h):
        g = uid("md")
        d = rad(g, [(0, lighten(colour, 0.6)), (0.6, colour), (1, darken(colour, 0.35))], 0.4, 0.35, 0.7)
        b = ('<path d="M%g 4 L%g %g L%g %g L%g 4 Z" fill="#2F7BEA" stroke="%s" stroke-width="2"/>'
             % (w * 0.3, w * 0.44, h * 0.42, w * 0.56, h * 0.42, w * 0.7, OUTLINE))
        b += '<circle cx="%g" cy="%g" r="%g" fill="url(#%s)" stroke="%s" stroke-width="2.6"/>' % (
            w / 2, h * 0.6, w * 0.33, g, OUTLINE)
        d2, b2 = cr.starfish(lighten(colour, 0.2), 0)
        d += d2
        b += '<g transform="translate(%g %g) scale(%g)">%s</g>' % (w / 2 - w * 0.2, h * 0.6 - w * 0.2, w * 0.004, b2)
        return d, b
    return draw


def time_badge(colour):
    """The target time's badge: the board writes the time on its top edge (text baseline 2 px below the
    picture's top, 8 px in), so the badge is a ribbon under the text with a medal at its right end."""
    def draw(w, h):
        g = uid("tbg")
        d = lin(g, [(0, lighten(colour, 0.45)), (1, darken(colour, 0.2))])
        b = ('<rect x="2" y="3" width="%g" height="7" rx="3.5" fill="url(#%s)" stroke="%s" stroke-width="1.6"/>'
             % (w - 30, g, OUTLINE))
        cx, cy, r = w - 15, h / 2.0 + 1, h / 2.0 - 3
        b += '<circle cx="%g" cy="%g" r="%g" fill="url(#%s)" stroke="%s" stroke-width="2"/>' % (cx, cy, r, g, OUTLINE)
        pts = []
        for i in range(10):
            a = -math.pi / 2 + i * math.pi / 5
            rr = r * 0.62 if i % 2 == 0 else r * 0.26
            pts.append("%g,%g" % (cx + math.cos(a) * rr, cy + math.sin(a) * rr))
        b += '<polygon points="%s" fill="#FFFFFF" fill-opacity="0.85"/>' % " ".join(pts)
        return d, b
    return draw


def chest(stage):
    """The treasure chest: closed, opening, open with its glow."""
    def draw(w, h):
        wood = "#9C5B2E"
        g = uid("wd")
        gl = uid("gl")
        d = lin(g, [(0, lighten(wood, 0.25)), (1, darken(wood, 0.3))])
        d += rad(gl, [(0, "#FFF6B0", 0.95), (0.5, "#FFD23A", 0.5), (1, "#FFD23A", 0)])
        b = ""
        cx, by = w / 2, h * 0.9
        bw, bh = w * 0.62, h * 0.38
        if stage > 0:
            # the glow fades out inside the picture: the board draws the whole picture over the puzzle
            gy = by - bh
            ry = min(gy, h - gy) - 6
            b += '<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="url(#%s)" fill-opacity="%g"/>' % (
                cx, gy, w / 2.0 - 6, ry, gl, 0.7 if stage == 1 else 1.0)
        b += ('<rect x="%g" y="%g" width="%g" height="%g" rx="10" fill="url(#%s)" stroke="%s" stroke-width="4"/>'
              % (cx - bw / 2, by - bh, bw, bh, g, OUTLINE))
        for fx in (0.18, 0.82):
            b += '<rect x="%g" y="%g" width="%g" height="%g" fill="#E0B040" stroke="%s" stroke-width="2.5"/>' % (
                cx - bw / 2 + bw * fx - 8, by - bh, 16, bh, OUTLINE)
        if stage >= 1:
            # coins and pearls
            for i in range(14):
                rnd = random.Random(i)
                x = cx - bw * 0.4 + rnd.random() * bw * 0.8
                y = by - bh - rnd.random() * 24
                b += '<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="%s" stroke-width="1.6"/>' % (
                    x, y, 8 + rnd.random() * 5, rnd.choice(["#F4C430", "#FFE08A", "#FFFFFF"]), OUTLINE)
        lid_angle = {0: 0, 1: -28, 2: -62}[stage]
        b += ('<g transform="rotate(%g %g %g)"><path d="M%g %g L%g %g Q %g %g %g %g Z" fill="url(#%s)" '
              'stroke="%s" stroke-width="4" stroke-linejoin="round"/>'
              % (lid_angle, cx - bw / 2, by - bh, cx - bw / 2, by - bh, cx + bw / 2, by - bh, cx, by - bh - bh * 0.9,
                 cx - bw / 2, by - bh, g, OUTLINE))
        b += '<rect x="%g" y="%g" width="20" height="24" rx="4" fill="#E0B040" stroke="%s" stroke-width="2.5"/></g>' % (
            cx - 10, by - bh - 12, OUTLINE)
        if stage == 2:
            for i in range(8):
                a = -math.pi / 2 + (i - 3.5) * 0.3
                b += '<path d="M%g %g L%g %g" stroke="#FFF6B0" stroke-width="5" stroke-linecap="round" stroke-opacity="0.8"/>' % (
                    cx + math.cos(a) * bw * 0.35, by - bh + math.sin(a) * bh * 0.6,
                    cx + math.cos(a) * bw * 0.7, by - bh + math.sin(a) * bh * 1.6)
        return d, b
    return draw


def letter_picture(ch, colour):
    def draw(w, h):
        g = uid("lt")
        d = lin(g, [(0, lighten(colour, 0.55)), (0.5, colour), (1, darken(colour, 0.25))])
        b = ('<text x="%g" y="%g" font-family="DejaVu Sans" font-weight="bold" font-size="%g" text-anchor="middle" '
             'fill="url(#%s)" stroke="%s" stroke-width="6" stroke-linejoin="round" paint-order="stroke">%s</text>'
             % (w / 2, h * 0.82, h * 0.88, g, OUTLINE, ch))
        b += ('<text x="%g" y="%g" font-family="DejaVu Sans" font-weight="bold" font-size="%g" text-anchor="middle" '
              'fill="#FFFFFF" fill-opacity="0.35">%s</text>' % (w / 2 - 2, h * 0.82 - 3, h * 0.88, ch))
        return d, b
    return draw


def opponent_plate(name, fig, colour, state):
    """An opponent's portrait on the competition map: one size for every state; a locked one is all grey.
    The portrait leaves the plate's right-hand strip free: the map draws the opponent's stars there, one
    below the other from 25 px left of the picture's right edge."""
    def draw(w, h):
        g = uid("op")
        f = uid("os")
        d = lin(g, [(0, lighten(colour, 0.35)), (1, darken(colour, 0.35))]) + shadow(f, 0, 3, 3, 0.5)
        rim = "#FFFFFF" if state == "over" else RIM
        left, right = 9, w - 34  # the portrait's sides; the stars stand in x w - 25 .. w - 9
        cw = right - left
        b = ('<g filter="url(#%s)"><rect x="%g" y="10" width="%g" height="%g" rx="20" fill="url(#%s)" stroke="%s" '
             'stroke-width="%g"/></g>' % (f, left, cw, h - 20, g, rim, 4 if state == "over" else 2.5))
        fn, fc = cr.FIGURES[fig]
        d2, b2 = fn(fc, 0.25)
        d += d2
        s = (cw - 14) / 100.0
        b += '<g transform="translate(%g %g) scale(%g)">%s</g>' % (left + 7, h * 0.14, s, b2)
        b += ('<rect x="%g" y="%g" width="%g" height="40" rx="12" fill="#FFFFFF" fill-opacity="0.85"/>'
              % (left + 7, h - 66, cw - 14))
        mid = (left + right) / 2  # the name and the lock centred on the portrait
        b += text(mid, h - 38, name, 19, INK, extra="")
        if state == "off":
            # every colour of a locked card goes grey, whatever colours its figure is drawn in
            gf = uid("og")
            d += '<filter id="%s"><feColorMatrix type="saturate" values="0"/></filter>' % gf
            b = '<g filter="url(#%s)" opacity="0.8">%s</g>' % (gf, b)
            b += ('<g transform="translate(%g %g)"><rect x="-16" y="-6" width="32" height="26" rx="5" fill="#5A6470" '
                  'stroke="%s" stroke-width="2.5"/><path d="M-10 -6 v-8 a10 10 0 0 1 20 0 v8" fill="none" '
                  'stroke="%s" stroke-width="4"/></g>' % (mid, h * 0.42, OUTLINE, OUTLINE))
        return d, b
    return draw


def competition_plate(state):
    def draw(w, h):
        c = {"normal": PANEL, "over": lighten(PANEL, 0.25), "off": grey(PANEL)}[state]
        d, b = panel(w, h, 26, 2, c, 0.7)
        return d, b
    return draw


def level_icon(kind, competition=False):
    def draw(w, h):
        colours = {"normal": "#FF7B54", "gold": "#F4C430", "silver": "#C9D3DD", "off": "#7D8A99"}
        c = colours[kind]
        g = uid("li")
        d = rad(g, [(0, lighten(c, 0.5)), (0.7, c), (1, darken(c, 0.3))], 0.4, 0.35, 0.7)
        if competition:
            b = ""
            pts = []
            for i in range(12):
                a = i * math.pi / 6
                rr = w * 0.47 if i % 2 == 0 else w * 0.36
                pts.append("%g,%g" % (w / 2 + math.cos(a) * rr, h / 2 + math.sin(a) * rr))
            b += '<polygon points="%s" fill="url(#%s)" stroke="%s" stroke-width="2.4" stroke-linejoin="round"/>' % (
                " ".join(pts), g, OUTLINE)
            d2, b2 = cr.shark("#6C8EA4", 0.2)
            d += d2
            b += '<g transform="translate(%g %g) scale(%g)">%s</g>' % (w * 0.18, h * 0.18, w * 0.0064, b2)
            return d, b
        b = '<circle cx="%g" cy="%g" r="%g" fill="url(#%s)" stroke="%s" stroke-width="2.4"/>' % (
            w / 2, h / 2, w / 2 - 2, g, OUTLINE)
        if kind == "off":
            b += ('<rect x="%g" y="%g" width="%g" height="%g" rx="3" fill="#5A6470" stroke="%s" stroke-width="1.8"/>'
                  '<path d="M%g %g v-5 a6 6 0 0 1 12 0 v5" fill="none" stroke="%s" stroke-width="2.6"/>'
                  % (w / 2 - 9, h / 2 - 3, 18, 14, OUTLINE, w / 2 - 6, h / 2 - 3, OUTLINE))
        else:
            d2, b2 = cr.bubbles("#FFFFFF", 0)
            b += '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" fill-opacity="0.85"/>' % (w / 2, h / 2, w * 0.22)
            if kind in ("gold", "silver"):
                b += icon_check(w / 2, h / 2, w * 0.3, "#2E9E5B")
        b += '<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="#FFFFFF" fill-opacity="0.45"/>' % (
            w * 0.38, h * 0.28, w * 0.16, h * 0.08)
        return d, b
    return draw


def star_picture(w, h):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = w * 0.48 if i % 2 == 0 else w * 0.2
        pts.append("%g,%g" % (w / 2 + math.cos(a) * rr, h / 2 + 0.5 + math.sin(a) * rr))
    return "", '<polygon points="%s" fill="#FFD23A" stroke="%s" stroke-width="1.4" stroke-linejoin="round"/>' % (
        " ".join(pts), OUTLINE)


def load_bar(full):
    def draw(w, h):
        if not full:
            return "", ('<rect x="1" y="1" width="%g" height="%g" rx="%g" fill="#071A33" fill-opacity="0.55" '
                        'stroke="%s" stroke-width="2"/>' % (w - 2, h - 2, h / 2 - 1, RIM))
        g = uid("lb")
        d = lin(g, [(0, "#BFF3FF"), (0.5, "#3FC6D9"), (1, "#1B8FB0")])
        b = ('<rect x="3" y="3" width="%g" height="%g" rx="%g" fill="url(#%s)"/>' % (w - 6, h - 6, h / 2 - 3, g))
        for x in range(10, w - 10, 26):
            b += '<circle cx="%g" cy="%g" r="3" fill="#FFFFFF" fill-opacity="0.6"/>' % (x, h / 2)
        return d, b
    return draw


def blink_picture(w, h):
    g = uid("bl")
    d = rad(g, [(0, "#FFFFFF", 0.95), (0.5, "#BFF3FF", 0.5), (1, "#9FE7F5", 0)])
    return d, '<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="url(#%s)"/>' % (w / 2, h / 2, w / 2, h / 2, g)


def selection(colour, ring=True):
    def draw(w, h):
        g = uid("se")
        d = rad(g, [(0, colour, 0), (0.72, colour, 0.0), (0.85, colour, 0.8), (1, colour, 0)])
        b = '<circle cx="%g" cy="%g" r="%g" fill="url(#%s)"/>' % (w / 2, h / 2, w / 2, g)
        if ring:
            b += ('<circle cx="%g" cy="%g" r="%g" fill="none" stroke="#FFFFFF" stroke-width="3" stroke-dasharray="10 8"/>'
                  % (w / 2, h / 2, w * 0.44))
        return d, b
    return draw


def list_bar(fill, alpha, stroke):
    """The profile list's selection bar. The list's lines are as tall as this picture, so the bar keeps a
    clear row above and below it off the names beside it; it reaches lower than it does higher because a
    line's letters sit low in it."""
    def draw(w, h):
        return "", ('<rect x="2" y="3" width="%g" height="%g" rx="10" fill="%s" fill-opacity="%g" stroke="%s" '
                    'stroke-width="2" stroke-opacity="0.6"/>' % (w - 4, h - 5, fill, alpha, stroke))
    return draw


def cell_square(fill, alpha, stroke=None):
    def draw(w, h):
        b = '<rect x="2" y="2" width="%g" height="%g" rx="10" fill="%s" fill-opacity="%g"%s/>' % (
            w - 4, h - 4, fill, alpha, (' stroke="%s" stroke-width="2" stroke-opacity="0.6"' % stroke) if stroke else "")
        return "", b
    return draw


def lock_overlay(w, h):
    b = '<rect x="4" y="4" width="%g" height="%g" rx="10" fill="none" stroke="#C9D3DD" stroke-width="4"/>' % (w - 8, h - 8)
    for x in (w * 0.33, w * 0.66):
        b += '<path d="M%g 4 L%g %g" stroke="#8C99A6" stroke-width="4"/>' % (x, x, h - 4)
    b += ('<g transform="translate(%g %g)"><rect x="-11" y="-3" width="22" height="17" rx="4" fill="#F4C430" '
          'stroke="%s" stroke-width="2.4"/><path d="M-7 -3 v-6 a7 7 0 0 1 14 0 v6" fill="none" stroke="%s" '
          'stroke-width="3.4"/><circle cx="0" cy="5" r="2.6" fill="%s"/></g>' % (w * 0.76, h * 0.7, OUTLINE, OUTLINE, OUTLINE))
    return "", b


def card_back(w, h):
    """The back of a pairs card: a lattice and a golden scallop, a symbol no cell kind uses."""
    g = uid("cbk")
    clip = uid("cbc")
    d = lin(g, [(0, "#2F7BEA"), (1, "#123F6B")])
    d += '<clipPath id="%s"><rect x="9" y="9" width="%g" height="%g" rx="6"/></clipPath>' % (clip, w - 18, h - 18)
    b = ('<rect x="3" y="3" width="%g" height="%g" rx="10" fill="url(#%s)" stroke="%s" stroke-width="2.5"/>'
         % (w - 6, h - 6, g, OUTLINE))
    lattice = ""
    for k in range(-4, 5):
        o = k * w / 4.0
        lattice += '<path d="M%g 0 L%g %g M%g 0 L%g %g" stroke="%s" stroke-width="1.2" stroke-opacity="0.35"/>' % (
            o, o + h, h, o + w, o + w - h, h, RIM)
    b += '<g clip-path="url(#%s)">%s</g>' % (clip, lattice)
    b += '<rect x="9" y="9" width="%g" height="%g" rx="6" fill="none" stroke="%s" stroke-width="1.6"/>' % (
        w - 18, h - 18, RIM)
    cx, cy, r = w / 2.0, h / 2.0 + 2, w * 0.22
    b += ('<path d="M%g %g C %g %g, %g %g, %g %g C %g %g, %g %g, %g %g Z" fill="#F4C430" stroke="%s" '
          'stroke-width="2" stroke-linejoin="round"/>'
          % (cx, cy + r * 0.8, cx - r * 1.5, cy - r * 0.2, cx - r * 0.6, cy - r * 1.3, cx, cy - r * 1.1,
             cx + r * 0.6, cy - r * 1.3, cx + r * 1.5, cy - r * 0.2, cx, cy + r * 0.8, OUTLINE))
    for k in (-2, -1, 0, 1, 2):
        b += '<path d="M%g %g L%g %g" stroke="%s" stroke-width="1.3"/>' % (
            cx, cy + r * 0.7, cx + k * r * 0.42, cy - r * 0.95, darken("#F4C430", 0.45))
    return d, b


def help_marker(w, h):
    """The guided move's marker: the board turns it around the cell to click, so it is a ring with four
    pointers outside a clear middle that leaves the cell's creature in view."""
    cx, cy = w / 2.0, h / 2.0
    r = w * 0.41
    b = ('<circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="7"/>'
         '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="#FFD23A" stroke-width="4" stroke-dasharray="14 6"/>'
         % (cx, cy, r, OUTLINE, cx, cy, r, ))
    for k in range(4):
        a = k * math.pi / 2 + math.pi / 4
        tip = (cx + math.cos(a) * (r - 1), cy + math.sin(a) * (r - 1))
        base = r + 8
        sx, sy = -math.sin(a) * 5, math.cos(a) * 5
        bx, by = cx + math.cos(a) * base, cy + math.sin(a) * base
        b += ('<path d="M%g %g L%g %g L%g %g Z" fill="#FFD23A" stroke="%s" stroke-width="1.8" stroke-linejoin="round"/>'
              % (tip[0], tip[1], bx + sx, by + sy, bx - sx, by - sy, OUTLINE))
    return "", b


def helper_picture(w, h):
    # the hint glow that shows a possible move
    g = uid("hp")
    d = rad(g, [(0, "#FFF6B0", 0), (0.6, "#FFF6B0", 0.15), (0.85, "#FFD23A", 0.85), (1, "#FFD23A", 0)])
    return d, '<circle cx="%g" cy="%g" r="%g" fill="url(#%s)"/>' % (w / 2, h / 2, w / 2, g)


def plate_podloshka(w, h):
    d, b = panel(w, h, 30, 4, PANEL, 0.75)
    for i in range(4):
        b += '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" fill-opacity="0.12"/>' % (
            w * (0.15 + i * 0.22), h - 20 - i * 6, 5 + i)
    return d, b


def profiles_plate(state):
    """The profile plate of the main menu: deep blue at rest; light while hovered or pressed, where the
    menu writes the name in blue."""
    def draw(w, h):
        if state == "normal":
            d, b = panel(w, h, 30, 4, PANEL, 0.9)
        else:
            c = "#EAF9FC" if state == "over" else "#CDEEF5"
            d, b = panel(w, h, 30, 4, c, 0.97, "#FFFFFF")
        d2, b2 = cr.turtle("#7FB069", 0.2)
        d += d2
        # the turtle sits in the right-hand corner, clear of the second line's text
        b += '<g transform="translate(%g %g) scale(0.38)">%s</g>' % (w - 46, h - 48, b2)
        return d, b
    return draw


def next_under(w, h):
    d, b = panel(w, h, 24, 2, PANEL, 0.65)
    return d, b


def scene_figure(fig, scale_pic=1.0, flip=False, phase=0.25):
    def draw(w, h):
        fn, c = cr.FIGURES[fig] if fig in cr.FIGURES else (cr.KINDS[fig][0], cr.KINDS[fig][1])
        d, b = fn(c, phase)
        tf = "translate(%g 0) scale(-1 1)" % w if flip else ""
        return d, '<g transform="%s"><g transform="scale(%g %g)">%s</g></g>' % (tf, w / 100.0, h / 100.0, b)
    return draw


def sign_picture(words, colour):
    def draw(w, h):
        g = uid("sg")
        d = lin(g, [(0, "#C98B57"), (1, "#8A5A33")])
        b = '<rect x="%g" y="%g" width="10" height="%g" fill="#7A4E2B" stroke="%s" stroke-width="2"/>' % (
            w / 2 - 5, h * 0.45, h * 0.55, OUTLINE)
        b += ('<rect x="4" y="4" width="%g" height="%g" rx="10" fill="url(#%s)" stroke="%s" stroke-width="3"/>'
              % (w - 8, h * 0.5, g, OUTLINE))
        b += text(w / 2, h * 0.34, words, h * 0.2, colour, stroke=OUTLINE, sw=3)
        return d, b
    return draw


def story_page(n):
    """A full-screen story page: a big scene framed like a picture book."""
    def draw(w, h):
        d, b = water(w, h, WATER_TOP, WATER_DEEP, rays=5, seed=100 + n)
        rnd = random.Random(n)
        for i in range(5):
            b += seaweed(rnd.random() * w, h * 0.92, 140, "#2FA36B", seed=200 + n * 10 + i)
            b += coral(rnd.random() * w, h * 0.95, 120, rnd.choice(["#FF7B54", "#F25F8B", "#FFB347"]), seed=300 + n * 10 + i)
        cast = {1: [("diver", 300, 260, 300, False), ("turtle", 560, 300, 260, True)],
                2: [("turtle", 200, 320, 240, False), ("octopus", 480, 250, 280, False), ("crab", 760, 480, 180, True)],
                3: [("diver", 220, 300, 260, False), ("shark", 520, 180, 360, True)],
                4: [("turtle", 260, 300, 260, False), ("diver", 560, 280, 260, True)]}[n]
        for fig, x, y, s, flip in cast:
            fn, c = cr.FIGURES[fig]
            d2, b2 = fn(c, 0.3)
            d += d2
            tf = "translate(%g %g) scale(%g %g)" % (x + (s if flip else 0), y, -s / 100.0 if flip else s / 100.0, s / 100.0)
            b += '<g transform="%s">%s</g>' % (tf, b2)
        if n == 4:
            dd, bb = chest(2)(400, 300)
            d += dd
            b += '<g transform="translate(620 420) scale(0.8)">%s</g>' % bb
        # a cream caption band at the bottom (the captions are drawn by the game)
        b += '<rect x="0" y="%g" width="%g" height="%g" fill="#FFF8E7" fill-opacity="0.85"/>' % (h - 130, w, 130)
        b += '<rect x="0" y="%g" width="%g" height="4" fill="%s"/>' % (h - 130, w, CORAL)
        return d, b
    return draw


def found_picture(n):
    """A found picture: a keepsake the player finds after some levels (at most 360 high)."""
    def draw(w, h):
        d, b = panel(w, h, 20, 4, "#FFF8E7", 0.95, CORAL)
        inner = uid("fc")
        d += '<clipPath id="%s"><rect x="20" y="20" width="%g" height="%g" rx="12"/></clipPath>' % (inner, w - 40, h - 40)
        d2, b2 = water(w - 40, h - 40, WATER_TOP, WATER_DEEP, rays=3, seed=400 + n)
        d += d2
        b += '<g clip-path="url(#%s)"><g transform="translate(20 20)">%s' % (inner, b2)
        fig = ["octopus", "turtle", "crab", "jelly", "shark"][n % 5]
        fn, c = cr.FIGURES[fig]
        d3, b3 = fn(c, 0.1)
        d += d3
        s = min(w, h) * 0.7
        b += '<g transform="translate(%g %g) scale(%g)">%s</g>' % ((w - 40 - s) / 2, (h - 40 - s) / 2, s / 100.0, b3)
        b += '</g></g>'
        return d, b
    return draw


def puzzle_scene(w, h):
    """The picture the puzzle pieces are cut from."""
    # an evening lagoon, warm where the backgrounds of the levels are blue, so the pieces stand out
    d, b = water(w, h, "#FFC37A", "#6A3F8F", rays=4, seed=77)
    for i, (fig, x, y, s, fl) in enumerate((("turtle", 40, 60, 200, False), ("octopus", 250, 40, 170, False),
                                            ("crab", 300, 200, 130, True), ("jelly", 60, 220, 110, False))):
        fn, c = cr.FIGURES[fig]
        d2, b2 = fn(c, 0.3)
        d += d2
        b += '<g transform="translate(%g %g) scale(%g %g)">%s</g>' % (x + (s if fl else 0), y, (-1 if fl else 1) * s / 100.0, s / 100.0, b2)
    b += seaweed(440, h, 200, "#2FA36B", seed=9)
    b += text(w / 2, 40, "Tessmere Reef", 30, "#FFFFFF", stroke=OUTLINE, sw=5)
    return d, b


PUZZLE_W, PUZZLE_H, PUZZLE_COLS, PUZZLE_ROWS = 480, 360, 4, 3


def piece_path(c, r):
    """A jigsaw piece outline in picture coordinates; the tabs alternate so neighbours fit."""
    cw, ch = PUZZLE_W / PUZZLE_COLS, PUZZLE_H / PUZZLE_ROWS
    x0, y0 = c * cw, r * ch
    t = min(cw, ch) * 0.18

    def edge(xa, ya, xb, yb, sign):
        if sign == 0:
            return "L%g %g " % (xb, yb)
        dx, dy = xb - xa, yb - ya
        nx, ny = -dy / math.hypot(dx, dy), dx / math.hypot(dx, dy)
        p = lambda f, o: (xa + dx * f + nx * o * sign, ya + dy * f + ny * o * sign)
        s = "L%g %g " % p(0.38, 0)
        s += "C %g %g %g %g %g %g " % (p(0.38, t * 0.6) + p(0.30, t * 1.5) + p(0.5, t * 1.5))
        s += "C %g %g %g %g %g %g " % (p(0.70, t * 1.5) + p(0.62, t * 0.6) + p(0.62, 0))
        return s + "L%g %g " % (xb, yb)

    def sgn(a, b):
        return 1 if (a * 3 + b * 5) % 2 == 0 else -1
    top = 0 if r == 0 else -sgn(c, r - 1 + 100)
    bottom = 0 if r == PUZZLE_ROWS - 1 else sgn(c, r + 100)
    left = 0 if c == 0 else -sgn(c - 1, r)
    right = 0 if c == PUZZLE_COLS - 1 else sgn(c, r)
    # the sign means "tab outward" when positive; edges run clockwise, outward is to the left of travel
    s = "M%g %g " % (x0, y0)
    s += edge(x0, y0, x0 + cw, y0, -top)
    s += edge(x0 + cw, y0, x0 + cw, y0 + ch, -right)
    s += edge(x0 + cw, y0 + ch, x0, y0 + ch, -bottom)
    s += edge(x0, y0 + ch, x0, y0, -left)
    return s + "Z"


def puzzle_piece(c, r):
    cw, ch = PUZZLE_W / PUZZLE_COLS, PUZZLE_H / PUZZLE_ROWS
    m = min(cw, ch) * 0.3

    def draw(w, h):
        clip = uid("pp")
        d, b = puzzle_scene(PUZZLE_W, PUZZLE_H)
        path = piece_path(c, r)
        d += '<clipPath id="%s"><path d="%s"/></clipPath>' % (clip, path)
        out = '<g transform="translate(%g %g)"><g clip-path="url(#%s)">%s</g>' % (m - c * cw, m - r * ch, clip, b)
        out += ('<path d="%s" fill="none" stroke="%s" stroke-width="3.5"/>'
                '<path d="%s" fill="none" stroke="#FFFFFF" stroke-opacity="0.85" stroke-width="1.5"/></g>'
                % (path, OUTLINE, path))
        return d, out
    return draw, int(cw + 2 * m), int(ch + 2 * m), m


# ---------------------------------------------------------------- play area
def board_back(cols, rows, size, holes=(), margin=8, cards=False):
    """The board behind a level's cells: a dark translucent tray with a faint square under each cell, so the
    cells never sit on the corals and weeds of the background."""
    holes = set(holes)

    def draw(w, h):
        g = uid("bd")
        f = uid("bs")
        d = lin(g, [(0, "#0E3558", 0.9), (1, "#071A33", 0.92)]) + shadow(f, 0, 4, 4, 0.5)
        b = ('<g filter="url(#%s)"><rect x="2" y="2" width="%g" height="%g" rx="16" fill="url(#%s)" stroke="%s" '
             'stroke-width="2.5" stroke-opacity="0.85"/></g>' % (f, w - 4, h - 6, g, RIM))
        for r in range(rows):
            for c in range(cols):
                if (c, r) in holes:
                    continue
                x, y = margin + c * size, margin + r * size
                if cards:
                    # the face of a pairs card: the card draws its creature alone and its back over it
                    b += ('<rect x="%g" y="%g" width="%g" height="%g" rx="10" fill="#E6F7FB" fill-opacity="0.72" '
                          'stroke="%s" stroke-width="1.5"/>' % (x + 3, y + 3, size - 6, size - 6, RIM))
                    continue
                shade = 0.10 if (c + r) % 2 == 0 else 0.05
                b += '<rect x="%g" y="%g" width="%g" height="%g" rx="7" fill="#BFF3FF" fill-opacity="%g"/>' % (
                    x + 2, y + 2, size - 4, size - 4, shade)
        return d, b
    return draw


# Where the HUD's parts sit (design pixels); the match board draws its texts and gauge at these places.
GAUGE_X, GAUGE_Y, GAUGE_W, GAUGE_H = 36, 484, 164, 30


def gauge_fill(w, h):
    """The oxygen gauge's fill: the board shows its left part, so it is drawn to be cut anywhere."""
    g = uid("gf")
    d = lin(g, [(0, "#D9FAFF"), (0.45, "#5FD4F4"), (1, "#1B8FB0")])
    b = '<rect x="0" y="3" width="%g" height="%g" rx="%g" fill="url(#%s)"/>' % (w, h - 6, (h - 6) / 2.0, g)
    b += '<rect x="6" y="6" width="%g" height="%g" rx="3" fill="#FFFFFF" fill-opacity="0.45"/>' % (w - 12, (h - 6) * 0.22)
    return d, b


def _trough(x, y, w, h):
    return ('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="#04101F" fill-opacity="0.75" stroke="%s" '
            'stroke-width="2"/>' % (x - 3, y, w + 6, h, h / 2.0, RIM))


def _tag(x, y, w, h=28):
    """A light tag behind a HUD label (the labels are drawn in dark blue)."""
    return ('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="#F2FBFD" fill-opacity="0.95" stroke="%s" '
            'stroke-width="1.5"/>' % (x, y, w, h, h / 2.0, OUTLINE))


def _inset(x, y, w, h):
    return ('<rect x="%g" y="%g" width="%g" height="%g" rx="12" fill="#04101F" fill-opacity="0.35" stroke="%s" '
            'stroke-width="1.2" stroke-opacity="0.45"/>' % (x, y, w, h, RIM))


def hud_left(x0, y0, labels=True, goals=True, time=True):
    """The player's panel on the left; (x0, y0) is where the level puts it."""
    def draw(w, h):
        d, b = panel(w, h, 22, 2, PANEL, 0.96)
        o = lambda x, y: (x - x0, y - y0)
        if time:
            cx, cy = o(36, 236)
            b += _inset(cx - 14, cy, 214, 40)
            # a small clock before the level time
            b += ('<circle cx="%g" cy="%g" r="11" fill="#F2FBFD" stroke="%s" stroke-width="2"/>'
                  '<path d="M%g %g v-7 M%g %g h6" stroke="%s" stroke-width="2.2" stroke-linecap="round"/>'
                  % (cx + 4, cy + 20, OUTLINE, cx + 4, cy + 20, cx + 4, cy + 20, OUTLINE))
        if goals:
            gx, gy = o(20, 281)
            b += _inset(gx, gy, 212, 118)
        if labels:
            # the board writes its labels at x 40 and its values centred on x 150: each tag holds
            # "Oxygen" clear of its rounded ends and ends before "100/100"
            for y in (400, 445):
                tx, ty = o(32, y)
                b += _tag(tx, ty, 82)
        tx, ty = o(GAUGE_X, GAUGE_Y)
        b += _trough(tx, ty, GAUGE_W, GAUGE_H)
        return d, b
    return draw


def hud_right(x0, y0):
    """The opponent's panel on the right (its goals, oxygen and shots)."""
    def draw(w, h):
        d, b = panel(w, h, 22, 2, PANEL, 0.96)
        gx, gy = 832 - x0, 281 - y0
        b += _inset(gx, gy, w - (gx + 8), 118)
        tx, ty = 848 - x0, GAUGE_Y - y0
        b += _trough(tx, ty, GAUGE_W, GAUGE_H)
        return d, b
    return draw
