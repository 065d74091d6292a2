"""The cell kinds and the other sea creatures, drawn in a 100 x 100 box.

Each kind has its own silhouette and its own colour so that kinds stay apart
at small sizes and for colour-blind players; all share a dark outline and one
highlight. phase runs from 0 to 1 over one animation loop.
"""
import math

from svg import OUTLINE, darken, lighten, lin, rad, uid

SW = 3.4  # outline width in the 100-unit box (2 px at 60 px)


def shape(d, fill, width=SW):
    """One outlined part of a creature."""
    return ('<path d="%s" fill="%s" stroke="%s" stroke-width="%g" stroke-linejoin="round"/>'
            % (d, fill, OUTLINE, width))


def eye(x, y, r=6.0, look=1.0):
    return ('<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF" stroke="%s" stroke-width="%g"/>'
            '<circle cx="%g" cy="%g" r="%g" fill="#101820"/>'
            '<circle cx="%g" cy="%g" r="%g" fill="#FFFFFF"/>'
            % (x, y, r, OUTLINE, SW * 0.6, x + r * 0.25 * look, y, r * 0.55, x + r * 0.05, y - r * 0.3, r * 0.2))


def shine(x, y, rx, ry, rot=-20, a=0.55):
    return ('<ellipse cx="%g" cy="%g" rx="%g" ry="%g" transform="rotate(%g %g %g)" fill="#FFFFFF" fill-opacity="%g"/>'
            % (x, y, rx, ry, rot, x, y, a))


def body_grad(colour):
    g = uid("cg")
    return g, lin(g, [(0, lighten(colour, 0.35)), (0.55, colour), (1, darken(colour, 0.3))])


def fish_torpedo(colour, phase):
    """Slim fast fish (the blue kind)."""
    g, d = body_grad(colour)
    sw = math.sin(phase * 2 * math.pi) * 7
    body = shape("M22 50 L6 %g L10 50 L6 %g Z" % (34 + sw, 66 + sw), darken(colour, 0.15))
    body += shape("M40 36 Q52 20 66 34 Z", darken(colour, 0.2))
    body += shape("M16 50 C 26 30, 70 26, 92 48 C 72 70, 28 70, 16 50 Z", "url(#%s)" % g)
    body += '<path d="M24 54 C 40 64, 70 64, 88 52 C 70 66, 34 68, 24 54 Z" fill="#FFFFFF" fill-opacity="0.7"/>'
    body += shape("M46 56 Q 52 %g 58 56" % (66 + sw * 0.3), darken(colour, 0.25), SW * 0.6)
    body += shine(54, 38, 14, 4)
    body += eye(76, 45, 6)
    return d, body


def fish_disc(colour, phase):
    """Tall round fish with a snout and a white spine at the tail (yellow_tang)."""
    g, d = body_grad(colour)
    sw = math.sin(phase * 2 * math.pi) * 6
    body = shape("M24 50 L8 %g Q12 50 8 %g Z" % (32 + sw, 68 + sw), darken(colour, 0.1))
    body += shape("M30 28 Q50 4 72 26 L70 74 Q50 96 30 72 Z", darken(colour, 0.12))
    body += shape("M22 50 C 22 22, 70 18, 84 42 L94 48 L84 54 C 70 82, 22 78, 22 50 Z", "url(#%s)" % g)
    body += shape("M26 50 L34 46 L34 54 Z", "#FFFFFF", 1.5)
    body += shape("M50 54 Q 56 %g 62 54" % (64 + sw * 0.4), darken(colour, 0.2), SW * 0.6)
    body += shine(50, 32, 14, 5)
    body += eye(72, 42, 6)
    return d, body


def fish_striped(colour, phase):
    """Butterfly fish with bold dark bands and a pointed snout (yellow)."""
    g, d = body_grad(colour)
    clip = uid("cl")
    sw = math.sin(phase * 2 * math.pi) * 6
    outline = "M20 50 C 22 26, 62 20, 78 40 L96 47 L96 53 L78 60 C 62 80, 22 74, 20 50 Z"
    d += '<clipPath id="%s"><path d="%s"/></clipPath>' % (clip, outline)
    body = shape("M24 50 L8 %g L12 50 L8 %g Z" % (36 + sw, 64 + sw), colour)
    body += shape("M32 30 Q54 8 70 34 Z M32 70 Q54 92 70 66 Z", darken(colour, 0.1))
    body += '<path d="%s" fill="url(#%s)"/>' % (outline, g)
    body += ('<g clip-path="url(#%s)" fill="#1B1B2A">'
             '<rect x="34" y="0" width="8" height="100"/><rect x="52" y="0" width="7" height="100"/>'
             '<rect x="67" y="0" width="6" height="100"/></g>' % clip)
    body += shape(outline, "none")
    body += shine(48, 33, 12, 4)
    body += eye(80, 44, 5)
    return d, body


def seahorse(colour, phase):
    g, d = body_grad(colour)
    bob = math.sin(phase * 2 * math.pi) * 2.5
    outline = ("M52 16 C 64 12, 74 18, 76 26 L90 30 L88 36 L74 36 C 70 42, 62 44, 62 52 "
               "C 72 58, 72 76, 58 82 C 48 86, 42 92, 48 96 C 38 96, 36 86, 44 80 "
               "C 54 74, 50 64, 44 60 C 36 54, 36 42, 42 32 C 44 24, 46 18, 52 16 Z")
    body = '<g transform="translate(0,%g)">' % bob
    body += shape("M42 40 C 28 40, 26 54, 40 56 Z", lighten(colour, 0.3), SW * 0.8)
    body += shape(outline, "url(#%s)" % g)
    for i in range(5):
        body += '<path d="M%g %g q5 2 8 0" stroke="%s" stroke-width="2" fill="none"/>' % (
            50 + i * 1.5, 48 + i * 7, darken(colour, 0.35))
    body += shape("M50 18 L46 8 L54 14 L56 6 L60 14", darken(colour, 0.1), 2)
    body += shine(50, 34, 4, 9, 15)
    body += eye(64, 26, 5)
    body += "</g>"
    return d, body


def crayfish(colour, phase):
    """The crayfish ("rak"): claws to the right, a fanned tail to the left."""
    g, d = body_grad(colour)
    op = (math.sin(phase * 2 * math.pi) + 1) * 0.5 * 10
    body = ""
    # antennae
    body += '<path d="M78 42 Q 92 20 98 %g M78 46 Q 96 34 99 %g" stroke="%s" stroke-width="2" fill="none"/>' % (
        10 + op * 0.5, 30 + op * 0.4, darken(colour, 0.3))
    # legs
    for i in range(4):
        x = 42 + i * 8
        body += '<path d="M%g 58 l-4 14" stroke="%s" stroke-width="3" stroke-linecap="round"/>' % (x, OUTLINE)
    # claws (upper and lower), opening with the phase
    for sgn in (-1, 1):
        cy = 50 + sgn * 20
        body += ('<path d="M70 %g Q 78 %g 82 %g" stroke="%s" stroke-width="7" fill="none" stroke-linecap="round"/>'
                 % (50 + sgn * 6, 50 + sgn * 16, cy, OUTLINE))
        body += ('<path d="M70 %g Q 78 %g 82 %g" stroke="%s" stroke-width="4" fill="none" stroke-linecap="round"/>'
                 % (50 + sgn * 6, 50 + sgn * 16, cy, colour))
        body += ('<path d="M80 %g C 90 %g, 100 %g, 96 %g L 88 %g Z" fill="url(#%s)" stroke="%s" stroke-width="%g" '
                 'stroke-linejoin="round"/>' % (cy - 6, cy - 12 - op * sgn * 0.2, cy - 4, cy + 2, cy, g, OUTLINE, SW * 0.8))
        body += ('<path d="M82 %g C 92 %g, 100 %g, 96 %g Z" fill="url(#%s)" stroke="%s" stroke-width="%g" '
                 'stroke-linejoin="round"/>' % (cy + 4, cy + 10 + op * 0.6, cy + 8, cy + 2, g, OUTLINE, SW * 0.8))
    # tail fan
    body += ('<path d="M26 50 L6 36 Q2 50 6 64 Z" fill="%s" stroke="%s" stroke-width="%g" stroke-linejoin="round"/>'
             % (darken(colour, 0.1), OUTLINE, SW))
    # segmented body
    body += ('<path d="M20 50 C 20 38, 50 34, 66 38 C 82 40, 82 60, 66 62 C 50 66, 20 62, 20 50 Z" '
             'fill="url(#%s)" stroke="%s" stroke-width="%g"/>' % (g, OUTLINE, SW))
    for x in (30, 38, 46):
        body += '<path d="M%g 39 Q %g 50 %g 62" stroke="%s" stroke-width="2" fill="none"/>' % (
            x, x + 3, x, darken(colour, 0.35))
    body += shine(56, 43, 10, 3)
    body += eye(70, 42, 4.5)
    return d, body


def puffer(colour, phase):
    g = uid("pf")
    d = rad(g, [(0, lighten(colour, 0.45)), (0.6, colour), (1, darken(colour, 0.3))], 0.45, 0.4, 0.6)
    r = 30 + math.sin(phase * 2 * math.pi) * 2.5
    body = ""
    for i in range(14):
        a = i * 2 * math.pi / 14
        x0, y0 = 50 + math.cos(a) * (r - 2), 52 + math.sin(a) * (r - 2)
        x1, y1 = 50 + math.cos(a) * (r + 9), 52 + math.sin(a) * (r + 9)
        body += '<path d="M%g %g L%g %g" stroke="%s" stroke-width="3" stroke-linecap="round"/>' % (
            x0, y0, x1, y1, OUTLINE)
    body += ('<path d="M22 52 L8 42 L10 62 Z" fill="%s" stroke="%s" stroke-width="%g" stroke-linejoin="round"/>'
             % (darken(colour, 0.1), OUTLINE, SW))
    body += '<circle cx="50" cy="52" r="%g" fill="url(#%s)" stroke="%s" stroke-width="%g"/>' % (r, g, OUTLINE, SW)
    body += '<ellipse cx="50" cy="%g" rx="%g" ry="%g" fill="#FFFFFF" fill-opacity="0.45"/>' % (
        52 + r * 0.45, r * 0.7, r * 0.35)
    for (x, y) in ((38, 46), (46, 62), (58, 44), (62, 60), (34, 58)):
        body += '<circle cx="%g" cy="%g" r="2.2" fill="%s"/>' % (x, y, darken(colour, 0.45))
    body += '<path d="M74 60 q4 3 8 0" stroke="%s" stroke-width="2.5" fill="none"/>' % OUTLINE
    body += shine(42, 34, 10, 5)
    body += eye(70, 44, 7)
    return d, body


def starfish(colour, phase, points=5):
    g = uid("sf")
    d = rad(g, [(0, lighten(colour, 0.4)), (0.7, colour), (1, darken(colour, 0.2))])
    rot = math.sin(phase * 2 * math.pi) * 8
    pts = []
    for i in range(points * 2):
        a = -math.pi / 2 + i * math.pi / points
        rr = 44 if i % 2 == 0 else 19
        pts.append((50 + math.cos(a) * rr, 52 + math.sin(a) * rr))
    path = "M%g %g " % pts[0]
    for i in range(1, len(pts) + 1):
        p = pts[i % len(pts)]
        q = pts[(i - 1) % len(pts)]
        path += "Q %g %g %g %g " % ((p[0] + q[0]) / 2 + (50 - (p[0] + q[0]) / 2) * 0.12,
                                    (p[1] + q[1]) / 2 + (52 - (p[1] + q[1]) / 2) * 0.12, p[0], p[1])
    body = '<g transform="rotate(%g 50 52)">' % rot
    body += ('<path d="%sZ" fill="url(#%s)" stroke="%s" stroke-width="%g" stroke-linejoin="round"/>'
             % (path, g, OUTLINE, SW))
    for i in range(points):
        a = -math.pi / 2 + i * 2 * math.pi / points
        for k in (12, 22, 32):
            body += '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (
                50 + math.cos(a) * k, 52 + math.sin(a) * k, 2.6 - k * 0.04, lighten(colour, 0.55))
    body += "</g>"
    body += shine(40, 36, 8, 4)
    return d, body


def bubbles(colour, phase):
    """The oxygen kind: a cluster of glossy air bubbles."""
    d = ""
    body = ""
    w = math.sin(phase * 2 * math.pi)
    for (cx, cy, r) in ((44 + w, 56, 27), (74, 30 - w * 1.5, 13), (76 - w, 72, 10), (24, 26 + w, 8)):
        g = uid("ob")
        d += rad(g, [(0, "#FFFFFF", 0.9), (0.5, lighten(colour, 0.3), 0.75), (0.9, colour, 0.9), (1, darken(colour, 0.3), 1)],
                 0.5, 0.5, 0.5, 0.38, 0.32)
        body += '<circle cx="%g" cy="%g" r="%g" fill="url(#%s)" stroke="%s" stroke-width="%g"/>' % (
            cx, cy, r, g, darken(colour, 0.55), SW * 0.8)
        body += shine(cx - r * 0.35, cy - r * 0.4, r * 0.35, r * 0.16, -35, 0.85)
    body += ('<text x="44" y="64" font-family="DejaVu Sans" font-weight="bold" font-size="22" text-anchor="middle" '
             'fill="#FFFFFF" stroke="%s" stroke-width="3" paint-order="stroke">O2</text>' % darken(colour, 0.55))
    return d, body


def coin(colour, phase):
    g = uid("co")
    d = rad(g, [(0, lighten(colour, 0.55)), (0.7, colour), (1, darken(colour, 0.25))], 0.4, 0.35, 0.7)
    sx = max(0.25, abs(math.cos(phase * math.pi)))
    body = '<g transform="translate(50 50) scale(%g 1) translate(-50 -50)">' % sx
    body += '<circle cx="50" cy="50" r="38" fill="url(#%s)" stroke="%s" stroke-width="%g"/>' % (g, OUTLINE, SW)
    body += '<circle cx="50" cy="50" r="29" fill="none" stroke="%s" stroke-width="3"/>' % darken(colour, 0.3)
    # a scallop shell emblem
    body += ('<path d="M50 32 C 36 34, 32 48, 36 60 L64 60 C 68 48, 64 34, 50 32 Z" fill="%s" stroke="%s" '
             'stroke-width="2"/>' % (lighten(colour, 0.2), darken(colour, 0.4)))
    for x in (42, 50, 58):
        body += '<path d="M50 35 L%g 60" stroke="%s" stroke-width="1.6"/>' % (x, darken(colour, 0.4))
    body += '<rect x="44" y="60" width="12" height="6" rx="2" fill="%s" stroke="%s" stroke-width="1.6"/>' % (
        lighten(colour, 0.2), darken(colour, 0.4))
    body += shine(36, 30, 9, 4, -40, 0.8)
    body += "</g>"
    return d, body


def stone(colour, phase):
    g, d = body_grad(colour)
    body = ('<path d="M14 64 C 10 44, 24 22, 46 18 C 70 14, 90 30, 88 54 C 92 72, 74 86, 50 86 '
            'C 28 88, 16 80, 14 64 Z" fill="url(#%s)" stroke="%s" stroke-width="%g"/>' % (g, OUTLINE, SW))
    body += '<path d="M40 30 L48 44 L42 56 M66 50 L58 62 L64 74" stroke="%s" stroke-width="2.5" fill="none"/>' % (
        darken(colour, 0.45))
    for (x, y, r) in ((30, 70, 5), (70, 30, 4), (76, 66, 3)):
        body += '<circle cx="%g" cy="%g" r="%g" fill="%s" fill-opacity="0.6"/>' % (x, y, r, darken(colour, 0.25))
    body += '<path d="M22 60 C 24 40, 34 30, 46 26" stroke="#6FAF6A" stroke-width="5" fill="none" stroke-linecap="round" stroke-opacity="0.7"/>'
    body += shine(40, 30, 12, 5)
    return d, body


def clam(colour, phase):
    """The collect part: an open shell holding a pearl."""
    g, d = body_grad(colour)
    p = uid("pe")
    d += rad(p, [(0, "#FFFFFF"), (0.7, "#F2ECF7"), (1, "#B9AECB")], 0.5, 0.5, 0.5, 0.35, 0.3)
    glow = 0.35 + 0.25 * math.sin(phase * 2 * math.pi)
    body = ('<path d="M12 56 C 12 20, 88 20, 88 56 Z" fill="url(#%s)" stroke="%s" stroke-width="%g" '
            'stroke-linejoin="round"/>' % (g, OUTLINE, SW))
    for i in range(7):
        x = 18 + i * 10.7
        body += '<path d="M50 54 L%g 30" stroke="%s" stroke-width="2"/>' % (x, darken(colour, 0.3))
    body += ('<path d="M12 60 C 16 86, 84 86, 88 60 Z" fill="%s" stroke="%s" stroke-width="%g" stroke-linejoin="round"/>'
             % (darken(colour, 0.12), OUTLINE, SW))
    body += '<circle cx="50" cy="60" r="18" fill="#FFFFFF" fill-opacity="%g"/>' % glow
    body += '<circle cx="50" cy="60" r="13" fill="url(#%s)" stroke="%s" stroke-width="2.4"/>' % (p, OUTLINE)
    body += shine(45, 55, 4, 2.5, -30, 0.95)
    return d, body


def urchin(colour, phase):
    g = uid("ur")
    d = rad(g, [(0, lighten(colour, 0.35)), (0.7, colour), (1, darken(colour, 0.4))], 0.45, 0.4, 0.6)
    body = ""
    glow = uid("ug")
    d += rad(glow, [(0, "#FFB347", 0.55), (1, "#FFB347", 0)])
    body += '<circle cx="50" cy="52" r="%g" fill="url(#%s)"/>' % (46 + math.sin(phase * 2 * math.pi) * 3, glow)
    for i in range(22):
        a = i * 2 * math.pi / 22 + (0.07 if i % 2 else 0)
        ln = 44 if i % 2 == 0 else 36
        body += '<path d="M50 52 L%g %g" stroke="%s" stroke-width="3.2" stroke-linecap="round"/>' % (
            50 + math.cos(a) * ln, 52 + math.sin(a) * ln, OUTLINE)
        body += '<path d="M50 52 L%g %g" stroke="%s" stroke-width="1.4" stroke-linecap="round"/>' % (
            50 + math.cos(a) * (ln - 2), 52 + math.sin(a) * (ln - 2), lighten(colour, 0.3))
    body += '<circle cx="50" cy="52" r="22" fill="url(#%s)" stroke="%s" stroke-width="%g"/>' % (g, OUTLINE, SW)
    body += '<circle cx="50" cy="52" r="5" fill="#FFB347" stroke="%s" stroke-width="1.5"/>' % OUTLINE
    body += shine(42, 42, 7, 3.5)
    return d, body


def goldfish(colour, phase):
    """The bonus kind: a golden fish with a sparkle."""
    d, body = fish_torpedo(colour, phase)
    s = 8 + 4 * math.sin(phase * 2 * math.pi)
    spark = ('<path d="M80 %g L82 16 L%g 18 L82 20 L80 %g L78 20 L%g 18 L78 16 Z" fill="#FFFFFF" '
             'stroke="%s" stroke-width="1"/>' % (18 - s, 80 + s, 18 + s, 80 - s, darken(colour, 0.4)))
    crown = ('<path d="M58 30 L60 18 L66 26 L70 16 L74 26 L80 18 L80 32 Z" fill="%s" stroke="%s" stroke-width="2" '
             'stroke-linejoin="round"/>' % (lighten(colour, 0.3), OUTLINE))
    return d, body + crown + spark


def jelly(colour, phase):
    g = uid("je")
    d = rad(g, [(0, lighten(colour, 0.6), 0.95), (1, colour, 0.9)], 0.5, 0.3, 0.7)
    p = math.sin(phase * 2 * math.pi)
    body = ""
    for i in range(5):
        x = 30 + i * 10
        body += '<path d="M%g 52 C %g 66, %g 76, %g 94" stroke="%s" stroke-width="3" fill="none" stroke-linecap="round"/>' % (
            x, x + 6 * p, x - 6 * p, x + 3 * p, darken(colour, 0.15))
    body += ('<path d="M18 54 C 18 14, 82 14, 82 54 C 72 50, 62 58, 50 54 C 38 58, 28 50, 18 54 Z" fill="url(#%s)" '
             'stroke="%s" stroke-width="%g"/>' % (g, OUTLINE, SW))
    body += shine(38, 30, 10, 5)
    body += eye(40, 42, 4) + eye(60, 42, 4)
    return d, body


def turtle(colour, phase):
    g, d = body_grad(colour)
    f = math.sin(phase * 2 * math.pi) * 8
    body = ""
    for (x, y, a) in ((62, 30, -30 - f), (62, 72, 30 + f), (30, 34, -150 + f * 0.5), (30, 68, 150 - f * 0.5)):
        body += ('<ellipse cx="%g" cy="%g" rx="14" ry="6" transform="rotate(%g %g %g)" fill="%s" stroke="%s" '
                 'stroke-width="%g"/>' % (x, y, a, x, y, lighten(colour, 0.2), OUTLINE, SW * 0.8))
    body += ('<ellipse cx="84" cy="50" rx="12" ry="10" fill="%s" stroke="%s" stroke-width="%g"/>'
             % (lighten(colour, 0.2), OUTLINE, SW))
    shell = uid("sh")
    d += rad(shell, [(0, "#9CC46B"), (1, "#3F6B2C")])
    body += '<ellipse cx="48" cy="50" rx="30" ry="24" fill="url(#%s)" stroke="%s" stroke-width="%g"/>' % (
        shell, OUTLINE, SW)
    body += ('<path d="M36 36 L50 30 L62 38 L60 56 L46 64 L34 56 Z" fill="none" stroke="#2E4F1F" stroke-width="2.4"/>')
    body += shine(40, 34, 10, 4)
    body += eye(88, 46, 3.5)
    body += '<path d="M88 54 q3 2 5 -1" stroke="%s" stroke-width="1.8" fill="none"/>' % OUTLINE
    return d, body


def octopus(colour, phase):
    g, d = body_grad(colour)
    p = math.sin(phase * 2 * math.pi)
    body = ""
    for i in range(6):
        x = 24 + i * 10.5
        body += ('<path d="M%g 58 C %g 76, %g 84, %g 94" stroke="%s" stroke-width="9" fill="none" stroke-linecap="round"/>'
                 % (x, x - 6 + p * 4 * (1 if i % 2 else -1), x + 8, x + (i - 2.5) * 4, OUTLINE))
        body += ('<path d="M%g 58 C %g 76, %g 84, %g 94" stroke="%s" stroke-width="5.5" fill="none" stroke-linecap="round"/>'
                 % (x, x - 6 + p * 4 * (1 if i % 2 else -1), x + 8, x + (i - 2.5) * 4, colour))
    body += ('<path d="M18 60 C 12 20, 88 20, 82 60 C 70 68, 30 68, 18 60 Z" fill="url(#%s)" stroke="%s" '
             'stroke-width="%g"/>' % (g, OUTLINE, SW))
    body += shine(36, 32, 10, 5)
    body += eye(40, 50, 6) + eye(62, 50, 6)
    body += '<path d="M46 60 q5 4 10 0" stroke="%s" stroke-width="2" fill="none"/>' % OUTLINE
    return d, body


def shark(colour, phase):
    g, d = body_grad(colour)
    sw = math.sin(phase * 2 * math.pi) * 6
    body = shape("M20 50 L4 %g L10 50 L6 %g Z" % (28 + sw, 68 + sw), darken(colour, 0.1))
    body += shape("M42 36 L52 12 L62 36 Z", darken(colour, 0.1))
    body += shape("M14 50 C 30 30, 74 28, 96 48 C 80 66, 30 68, 14 50 Z", "url(#%s)" % g)
    body += '<path d="M40 56 C 56 64, 80 60, 92 52 C 80 66, 50 68, 40 56 Z" fill="#FFFFFF" fill-opacity="0.85"/>'
    body += shape("M50 58 L46 70 L58 60 Z", darken(colour, 0.15), 2)
    for x in (66, 70, 74):
        body += '<path d="M%g 44 q-2 5 0 10" stroke="%s" stroke-width="1.6" fill="none"/>' % (x, darken(colour, 0.4))
    body += shape("M80 54 L90 52 L84 56 Z", "#FFFFFF", 1.2)
    body += shine(54, 36, 14, 4)
    body += eye(84, 44, 4)
    return d, body


def crab(colour, phase):
    g, d = body_grad(colour)
    p = math.sin(phase * 2 * math.pi) * 5
    body = ""
    for sgn in (-1, 1):
        for i in range(3):
            x0 = 50 + sgn * (18 + i * 4)
            body += '<path d="M%g 60 l%g 16" stroke="%s" stroke-width="3.4" stroke-linecap="round"/>' % (
                x0, sgn * 8, OUTLINE)
        body += ('<path d="M%g 50 L%g %g" stroke="%s" stroke-width="5" stroke-linecap="round"/>'
                 % (50 + sgn * 24, 50 + sgn * 34, 32 - p, OUTLINE))
        body += ('<circle cx="%g" cy="%g" r="10" fill="url(#%s)" stroke="%s" stroke-width="%g"/>'
                 % (50 + sgn * 36, 26 - p, g, OUTLINE, SW * 0.8))
        body += '<path d="M%g %g l%g -6" stroke="%s" stroke-width="2.4"/>' % (50 + sgn * 36, 26 - p, sgn * 8, OUTLINE)
    body += ('<ellipse cx="50" cy="56" rx="28" ry="18" fill="url(#%s)" stroke="%s" stroke-width="%g"/>'
             % (g, OUTLINE, SW))
    body += '<path d="M42 40 L42 30 M58 40 L58 30" stroke="%s" stroke-width="3"/>' % OUTLINE
    body += eye(42, 30, 5) + eye(58, 30, 5)
    body += '<path d="M44 62 q6 5 12 0" stroke="%s" stroke-width="2" fill="none"/>' % OUTLINE
    body += shine(40, 48, 9, 3.5)
    return d, body


def diver(colour, phase):
    """A friendly little diver for the story pages and comics."""
    g, d = body_grad(colour)
    p = math.sin(phase * 2 * math.pi) * 6
    body = ""
    body += '<path d="M30 70 L14 %g L22 %g Z M38 74 L28 %g L36 %g Z" fill="#FFC93C" stroke="%s" stroke-width="2.4"/>' % (
        84 + p, 90 + p, 94 - p, 96 - p, OUTLINE)
    body += ('<rect x="30" y="40" width="36" height="34" rx="14" fill="url(#%s)" stroke="%s" stroke-width="%g"/>'
             % (g, OUTLINE, SW))
    body += '<rect x="22" y="42" width="10" height="26" rx="5" fill="#C9D3DD" stroke="%s" stroke-width="2.4"/>' % OUTLINE
    body += '<circle cx="58" cy="30" r="18" fill="#F2C9A0" stroke="%s" stroke-width="%g"/>' % (OUTLINE, SW)
    body += ('<rect x="48" y="20" width="24" height="14" rx="6" fill="#9FE7F5" fill-opacity="0.8" stroke="%s" '
             'stroke-width="2.6"/>' % OUTLINE)
    body += eye(56, 27, 3) + eye(66, 27, 3)
    body += '<path d="M56 40 q5 4 10 0" stroke="%s" stroke-width="2" fill="none"/>' % OUTLINE
    body += '<path d="M66 50 L84 %g" stroke="%s" stroke-width="6" stroke-linecap="round"/>' % (44 - p * 0.5, OUTLINE)
    body += '<path d="M66 50 L84 %g" stroke="#F2C9A0" stroke-width="3" stroke-linecap="round"/>' % (44 - p * 0.5)
    body += '<circle cx="76" cy="12" r="3" fill="#FFFFFF" fill-opacity="0.7"/><circle cx="82" cy="6" r="2" fill="#FFFFFF" fill-opacity="0.6"/>'
    return d, body


def eel(colour, phase):
    """A moray eel curling out of its rock, mouth open."""
    g, d = body_grad(colour)
    p = math.sin(phase * 2 * math.pi) * 3
    body = ('<path d="M8 96 C 8 70, 30 66, 40 56 C 50 46, 36 30, 48 18 C 58 8, 80 10, 88 22 L 90 34 '
            'C 82 30, 76 30, 72 34 C 66 40, 74 50, 66 62 C 56 78, 34 78, 30 96 Z" fill="url(#%s)" stroke="%s" '
            'stroke-width="%g" stroke-linejoin="round"/>' % (g, OUTLINE, SW))
    # the lower jaw, the teeth and the spots
    body += ('<path d="M72 34 C 78 %g, 88 %g, 94 %g L 90 34 Z" fill="%s" stroke="%s" stroke-width="2.4" '
             'stroke-linejoin="round"/>' % (38 + p, 40 + p, 36 + p, darken(colour, 0.2), OUTLINE))
    body += '<path d="M76 33 l2 4 l2 -4 l2 4 l2 -4" stroke="#FFFFFF" stroke-width="1.6" fill="none"/>'
    for (x, y, r) in ((44, 62, 3), (56, 40, 2.5), (24, 80, 3), (62, 22, 2.5), (38, 84, 2)):
        b = '<circle cx="%g" cy="%g" r="%g" fill="%s" fill-opacity="0.8"/>' % (x, y, r, lighten(colour, 0.45))
        body += b
    body += '<path d="M48 18 C 40 34, 52 44, 40 56" stroke="%s" stroke-width="3" fill="none" stroke-opacity="0.5"/>' % (
        lighten(colour, 0.5))
    body += eye(70, 22, 5)
    body += shine(60, 16, 8, 3)
    return d, body


def manta(colour, phase):
    """A manta ray gliding, wide wings and a long tail."""
    g, d = body_grad(colour)
    p = math.sin(phase * 2 * math.pi) * 6
    body = '<path d="M50 70 C 52 82, 60 92, 74 98" stroke="%s" stroke-width="3" fill="none" stroke-linecap="round"/>' % OUTLINE
    body += ('<path d="M50 22 C 60 22, 66 34, 72 40 C 80 46, 92 %g, 98 %g C 86 58, 70 64, 58 70 C 54 74, 46 74, 42 70 '
             'C 30 64, 14 58, 2 %g C 8 %g, 20 46, 28 40 C 34 34, 40 22, 50 22 Z" fill="url(#%s)" stroke="%s" '
             'stroke-width="%g" stroke-linejoin="round"/>' % (46 + p, 44 + p, 44 + p, 46 + p, g, OUTLINE, SW))
    # the horns in front of the head and the pale belly line
    body += ('<path d="M42 26 C 38 18, 40 12, 44 12 M58 26 C 62 18, 60 12, 56 12" stroke="%s" stroke-width="4" '
             'fill="none" stroke-linecap="round"/>' % OUTLINE)
    body += '<path d="M30 52 C 42 60, 58 60, 70 52" stroke="%s" stroke-width="2.4" fill="none"/>' % lighten(colour, 0.55)
    # a captain's cap
    body += ('<path d="M38 30 C 40 20, 60 20, 62 30 Z" fill="#FFFFFF" stroke="%s" stroke-width="2.4"/>'
             '<rect x="36" y="29" width="28" height="5" rx="2" fill="#1D2B53" stroke="%s" stroke-width="1.6"/>'
             '<circle cx="50" cy="25" r="2.4" fill="#F4C430"/>' % (OUTLINE, OUTLINE))
    body += eye(40, 40, 4) + eye(60, 40, 4)
    body += shine(34, 44, 8, 3, -10)
    return d, body


# The cell kinds: name -> (draw function, colour, animated)
KINDS = {
    "rak": (crayfish, "#D8433B", True),
    "yellow_tang": (fish_disc, "#FFD23A", True),
    "yellow": (fish_striped, "#F6E27A", True),
    "blue": (fish_torpedo, "#2F7BEA", True),
    "green": (seahorse, "#3DBA6F", True),
    "puffer": (puffer, "#9B5DE5", True),
    "star": (starfish, "#FF8C2B", True),
    "oxygen": (bubbles, "#5FD4F4", True),
    "coin": (coin, "#F4C430", True),
    "stone": (stone, "#7D8A99", False),
    "pearl": (clam, "#F29CB7", True),
    "urchin": (urchin, "#4B2A6B", True),
    "goldfish": (goldfish, "#FFB000", True),
}

FIGURES = {
    "turtle": (turtle, "#7FB069"),
    "octopus": (octopus, "#E56B9F"),
    "crab": (crab, "#E4572E"),
    "diver": (diver, "#FF7B54"),
    "shark": (shark, "#6C8EA4"),
    "jelly": (jelly, "#C3A6F2"),
    "eel": (eel, "#8C9A3C"),
    "manta": (manta, "#3B5B92"),
}
