"""Small SVG building blocks shared by the picture tables.

Every picture of the game is a function that returns SVG text; these helpers
keep the look in one place: the palette, the translucent panels, the pill
buttons with their four states and the soft underwater backgrounds.
"""
import math

# The palette of the whole game (one sunlit reef seen through water).
WATER_TOP = "#3FC6D9"
WATER_DEEP = "#0B2E59"
PANEL = "#123F6B"
RIM = "#9FE7F5"
CORAL = "#FF7B54"
SAND = "#E9D3A0"
INK = "#0A2540"
OUTLINE = "#10263F"

_uid = [0]


def uid(stem):
    _uid[0] += 1
    return "%s%d" % (stem, _uid[0])


def doc(w, h, body, defs=""):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
            '<defs>%s</defs>%s</svg>' % (w, h, w, h, defs, body))


def lin(gid, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join('<stop offset="%g" stop-color="%s" stop-opacity="%g"/>' % (o, c, a) for o, c, a in _stops(stops))
    return ('<linearGradient id="%s" x1="%g" y1="%g" x2="%g" y2="%g">%s</linearGradient>'
            % (gid, x1, y1, x2, y2, s))


def rad(gid, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    s = "".join('<stop offset="%g" stop-color="%s" stop-opacity="%g"/>' % (o, c, a) for o, c, a in _stops(stops))
    f = ""
    if fx is not None:
        f = ' fx="%g" fy="%g"' % (fx, fy)
    return '<radialGradient id="%s" cx="%g" cy="%g" r="%g"%s>%s</radialGradient>' % (gid, cx, cy, r, f, s)


def _stops(stops):
    for st in stops:
        if len(st) == 2:
            yield st[0], st[1], 1.0
        else:
            yield st


def blur(fid, sd):
    return ('<filter id="%s" x="-50%%" y="-50%%" width="200%%" height="200%%">'
            '<feGaussianBlur stdDeviation="%g"/></filter>' % (fid, sd))


def shadow(fid, dx=0, dy=3, sd=3, opacity=0.45):
    return ('<filter id="%s" x="-20%%" y="-20%%" width="140%%" height="150%%">'
            '<feGaussianBlur in="SourceAlpha" stdDeviation="%g"/>'
            '<feOffset dx="%g" dy="%g" result="o"/>'
            '<feComponentTransfer><feFuncA type="linear" slope="%g"/></feComponentTransfer>'
            '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>'
            % (fid, sd, dx, dy, opacity))


def text(x, y, s, size, fill="#FFFFFF", bold=True, anchor="middle", stroke=None, sw=0, extra=""):
    st = ""
    if stroke:
        st = ' stroke="%s" stroke-width="%g" stroke-linejoin="round" paint-order="stroke"' % (stroke, sw)
    return ('<text x="%g" y="%g" font-family="DejaVu Sans" font-size="%g" font-weight="%s" '
            'text-anchor="%s" fill="%s"%s%s>%s</text>'
            % (x, y, size, "bold" if bold else "normal", anchor, fill, st, extra, esc(s)))


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def mix(c1, c2, t):
    a = [int(c1[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i:i + 2], 16) for i in (1, 3, 5)]
    return "#%02X%02X%02X" % tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def lighten(c, t):
    return mix(c, "#FFFFFF", t)


def darken(c, t):
    return mix(c, "#000000", t)


def grey(c):
    r, g, b = (int(c[i:i + 2], 16) for i in (1, 3, 5))
    y = int(0.3 * r + 0.59 * g + 0.11 * b)
    y = int(y * 0.8 + 40)
    return "#%02X%02X%02X" % (y, y, y)


def state_colour(c, state):
    """The fill of a control in one of its states."""
    # hovered labels turn blue: the hovered face is light enough to carry them
    return {"normal": c, "over": lighten(c, 0.45), "down": darken(c, 0.18), "off": grey(c)}[state]


def panel(w, h, r=22, inset=6, fill=PANEL, alpha=0.88, rim=RIM):
    """A rounded translucent panel with a thin light rim and a soft shadow."""
    g = uid("pg")
    f = uid("ps")
    defs = (lin(g, [(0, lighten(fill, 0.12), alpha), (1, darken(fill, 0.2), alpha)])
            + shadow(f, 0, 4, 4, 0.5))
    x, y = inset, inset
    pw, ph = w - 2 * inset, h - 2 * inset - 3
    body = ('<g filter="url(#%s)"><rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="url(#%s)"/></g>'
            '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="none" stroke="%s" stroke-width="2" stroke-opacity="0.9"/>'
            '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="#FFFFFF" fill-opacity="0.07"/>'
            % (f, x, y, pw, ph, r, g, x + 1, y + 1, pw - 2, ph - 2, r - 1, rim,
               x + 6, y + 5, pw - 12, ph * 0.28, r - 5))
    return defs, body


def pill(w, h, colour, state, inset=3, icon=""):
    """A pill-shaped button in one of the four states; every state has the same outline."""
    c = state_colour(colour, state)
    g = uid("bg")
    f = uid("bs")
    defs = (lin(g, [(0, lighten(c, 0.35)), (0.5, c), (1, darken(c, 0.22))]) + shadow(f, 0, 2, 1.6, 0.45))
    r = (h - 2 * inset) / 2.0
    dy = 1 if state == "down" else 0
    body = ('<g filter="url(#%s)"><rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="url(#%s)" '
            'stroke="%s" stroke-width="2"/></g>'
            '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="#FFFFFF" fill-opacity="%g"/>'
            % (f, inset, inset + dy, w - 2 * inset, h - 2 * inset - 2, r, g, darken(c, 0.45),
               inset + r * 0.6, inset + 3 + dy, w - 2 * inset - r * 1.2, (h - 2 * inset) * 0.3, r * 0.5,
               0.35 if state != "off" else 0.15))
    if icon:
        body += '<g transform="translate(0,%d)">%s</g>' % (dy, icon)
    return defs, body


def round_button(d, colour, state, icon=""):
    c = state_colour(colour, state)
    g = uid("rb")
    f = uid("rs")
    defs = rad(g, [(0, lighten(c, 0.45)), (0.6, c), (1, darken(c, 0.25))], 0.5, 0.4, 0.6, 0.4, 0.3) + shadow(f, 0, 2, 1.4, 0.45)
    rr = d / 2.0 - 3
    dy = 1 if state == "down" else 0
    body = ('<g filter="url(#%s)"><circle cx="%g" cy="%g" r="%g" fill="url(#%s)" stroke="%s" stroke-width="2"/></g>'
            % (f, d / 2.0, d / 2.0 - 1 + dy, rr, g, darken(c, 0.45)))
    if icon:
        body += '<g transform="translate(0,%d)">%s</g>' % (dy, icon)
    return defs, body


def water(w, h, top=WATER_TOP, deep=WATER_DEEP, rays=5, seed=1, sand=True):
    """The common background: water from turquoise to deep blue, light rays, a sandy floor."""
    import random
    rnd = random.Random(seed)
    g = uid("wg")
    rg = uid("ray")
    bl = uid("rb")
    sg = uid("sand")
    defs = (lin(g, [(0, top), (0.55, mix(top, deep, 0.55)), (1, deep)])
            + lin(rg, [(0, "#FFFFFF", 0.35), (1, "#FFFFFF", 0.0)])
            + blur(bl, 6)
            + lin(sg, [(0, SAND), (1, darken(SAND, 0.35))]))
    body = '<rect width="%d" height="%d" fill="url(#%s)"/>' % (w, h, g)
    body += '<g filter="url(#%s)">' % bl
    for i in range(rays):
        x = w * (0.1 + 0.8 * (i + rnd.random() * 0.6) / rays)
        spread = w * (0.04 + rnd.random() * 0.05)
        body += ('<polygon points="%g,-10 %g,-10 %g,%g %g,%g" fill="url(#%s)"/>'
                 % (x - spread * 0.3, x + spread * 0.3, x + spread * 1.6 + w * 0.08, h * 0.85,
                    x - spread * 0.6 + w * 0.08, h * 0.85, rg))
    body += "</g>"
    # drifting specks
    for i in range(int(w * h / 9000)):
        body += '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" fill-opacity="%g"/>' % (
            rnd.random() * w, rnd.random() * h * 0.9, 0.6 + rnd.random() * 1.4, 0.08 + rnd.random() * 0.15)
    if sand:
        pts = []
        n = 16
        for i in range(n + 1):
            x = w * i / n
            y = h * 0.86 + math.sin(i * 1.3 + seed) * h * 0.025 + rnd.random() * h * 0.01
            pts.append("%g,%g" % (x, y))
        body += '<polygon points="0,%d %s %d,%d" fill="url(#%s)"/>' % (h, " ".join(pts), w, h, sg)
        for i in range(int(w / 12)):
            body += '<circle cx="%g" cy="%g" r="%g" fill="%s" fill-opacity="0.35"/>' % (
                rnd.random() * w, h * 0.9 + rnd.random() * h * 0.09, 1 + rnd.random() * 2,
                darken(SAND, 0.4))
    return defs, body


def seaweed(x, base, height, colour, sway=0.0, blades=3, seed=0):
    import random
    rnd = random.Random(seed)
    out = ""
    for b in range(blades):
        bx = x + (b - blades / 2.0) * 9
        hh = height * (0.7 + rnd.random() * 0.3)
        bend = (rnd.random() - 0.5) * 40 + sway
        c = mix(colour, "#0B3B2A", rnd.random() * 0.4)
        out += ('<path d="M%g %g C %g %g, %g %g, %g %g C %g %g, %g %g, %g %g Z" fill="%s" '
                'stroke="%s" stroke-width="1.5"/>'
                % (bx - 5, base, bx - 10 + bend * 0.3, base - hh * 0.4, bx + bend, base - hh * 0.7,
                   bx + bend * 0.8, base - hh, bx + bend * 0.6 + 8, base - hh * 0.6,
                   bx + 10 + bend * 0.2, base - hh * 0.3, bx + 6, base, c, darken(c, 0.4)))
    return out


def coral(x, base, size, colour, seed=0):
    """A branching coral made of rounded strokes, outlined."""
    import random
    rnd = random.Random(seed)
    segs = []

    def branch(x0, y0, ang, length, width, depth):
        x1 = x0 + math.cos(ang) * length
        y1 = y0 - math.sin(ang) * length
        segs.append((x0, y0, x1, y1, width))
        if depth > 0:
            for k in (-1, 1):
                branch(x1, y1, ang + k * (0.35 + rnd.random() * 0.3), length * 0.72, width * 0.72, depth - 1)

    branch(x, base, math.pi / 2, size * 0.38, size * 0.12, 3)
    out = ""
    for c, extra in ((darken(colour, 0.45), 3), (colour, 0), (lighten(colour, 0.35), -0.6)):
        for x0, y0, x1, y1, wd in segs:
            w = wd + extra if extra >= 0 else wd * 0.3
            dx = -wd * 0.15 if extra < 0 else 0
            out += ('<path d="M%g %g L%g %g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>'
                    % (x0 + dx, y0, x1 + dx, y1, c, max(w, 0.5)))
    return out


def rock(x, y, w, h, colour="#6B7C8F", seed=0):
    import random
    rnd = random.Random(seed)
    pts = []
    n = 9
    for i in range(n):
        a = math.pi + math.pi * i / (n - 1)
        rr = 1 + (rnd.random() - 0.5) * 0.25
        pts.append("%g,%g" % (x + math.cos(a) * w / 2 * rr, y + math.sin(a) * h * rr))
    g = uid("rk")
    return (lin(g, [(0, lighten(colour, 0.25)), (1, darken(colour, 0.35))]),
            '<polygon points="%s" fill="url(#%s)" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
            % (" ".join(pts), g, darken(colour, 0.5)))
