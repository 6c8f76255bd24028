#!/usr/bin/python3
"""Builds the notation font assets/Zoza.ttf.

Every outline is drawn here from simple geometry (ellipses, polygons and
strokes along smooth centre lines), so the font owes nothing to any other
font. The renderer addresses the symbols by 8-bit character codes; the table
at the end of this file says which symbol each code carries.

Units: 1000 to the em. The renderer scales glyphs by pixel size, so a symbol's
size in units is its intended size in pixels at the pixel size it is drawn at,
times 1000 / that pixel size. The staff gap (1.55 mm, 5.858 px) is therefore
194 units for note heads (drawn at 8 mm), 260 for accidentals (22.5 px), 215
for rests (7.2 mm), 238 for flags (6.5 mm) and 240 for clefs (6.45 mm).

Run with Debian's python3-fontforge and python3-fonttools:
    /usr/bin/python3 tools/font/make_font.py [output.ttf]
The output is byte-for-byte reproducible.
"""

import math
import os
import sys
import tempfile

import fontforge
from fontTools.ttLib import TTFont

EM = 1000
FAMILY = "Zoza Notation"
VERSION = "1.0"
FIXED_TIME = 0x7C259DC0  # head.created / modified, seconds since 1904


# ---------------------------------------------------------------------------
# Geometry: every shape is a list of closed polygons (lists of (x, y)).

def signed_area(poly):
    a = 0.0
    for i in range(len(poly)):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % len(poly)]
        a += x0 * y1 - x1 * y0
    return a / 2


def oriented(poly, ccw):
    if (signed_area(poly) > 0) != ccw:
        return list(reversed(poly))
    return list(poly)


def transform(polys, fn):
    return [[fn(x, y) for (x, y) in p] for p in polys]


def move(polys, dx, dy):
    return transform(polys, lambda x, y: (x + dx, y + dy))


def scale(polys, sx, sy=None, ox=0.0, oy=0.0):
    sy = sx if sy is None else sy
    return transform(polys, lambda x, y: (ox + (x - ox) * sx, oy + (y - oy) * sy))


def shear(polys, k, oy=0.0):
    return transform(polys, lambda x, y: (x + k * (y - oy), y))


def mirror_y(polys):
    return transform(polys, lambda x, y: (x, -y))


def rotate(polys, deg, cx=0.0, cy=0.0):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return transform(polys, lambda x, y: (cx + (x - cx) * c - (y - cy) * s,
                                          cy + (x - cx) * s + (y - cy) * c))


def ellipse_pts(cx, cy, rx, ry, angle=0.0, n=72):
    a = math.radians(angle)
    c, s = math.cos(a), math.sin(a)
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x, y = rx * math.cos(t), ry * math.sin(t)
        pts.append((cx + x * c - y * s, cy + x * s + y * c))
    return pts


class Shape:
    """Filled outlines with holes. A shape is made of parts; a hole cuts only
    the fills of its own part, so that a ring keeps a digit drawn inside it."""

    def __init__(self):
        self.parts = [([], [])]

    def add(self, polys):
        self.parts[-1][0].extend(polys)
        return self

    def cut(self, polys):
        self.parts[-1][1].extend(polys)
        return self

    def extend(self, other):
        self.parts.extend((list(f), list(h)) for f, h in other.parts)
        self.parts.append(([], []))
        return self

    def mapped(self, fn):
        out = Shape()
        out.parts = [(fn(f), fn(h)) for f, h in self.parts]
        return out


def ellipse(cx, cy, rx, ry, angle=0.0):
    return [ellipse_pts(cx, cy, rx, ry, angle)]


def rect(x0, y0, x1, y1):
    return [[(x0, y0), (x1, y0), (x1, y1), (x0, y1)]]


def polygon(*pts):
    return [list(pts)]


def catmull_rom(points, closed=False, steps=14):
    """Dense points of a Catmull-Rom spline through the given points."""
    pts = list(points)
    if len(pts) < 3:
        return pts
    out = []
    n = len(pts)
    segs = n if closed else n - 1
    for i in range(segs):
        p0 = pts[(i - 1) % n] if (closed or i > 0) else pts[0]
        p1 = pts[i]
        p2 = pts[(i + 1) % n]
        p3 = pts[(i + 2) % n] if (closed or i + 2 < n) else pts[-1]
        for k in range(steps):
            t = k / steps
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * ((2 * p1[j]) + (-p0[j] + p2[j]) * t
                                    + (2 * p0[j] - 5 * p1[j] + 4 * p2[j] - p3[j]) * t2
                                    + (-p0[j] + 3 * p1[j] - 3 * p2[j] + p3[j]) * t3)
                             for j in range(2)))
    if not closed:
        out.append(tuple(pts[-1]))
    return out


def stroke_line(pts, width, width_end=None):
    """A polygon along an open centre line, its width interpolated from
    `width` at the start to `width_end` at the end (flat ends)."""
    width_end = width if width_end is None else width_end
    # Cumulative length, for the width profile.
    lengths = [0.0]
    for i in range(1, len(pts)):
        lengths.append(lengths[-1] + math.dist(pts[i - 1], pts[i]))
    total = lengths[-1] or 1.0
    left, right = [], []
    for i, (x, y) in enumerate(pts):
        if i == 0:
            dx, dy = pts[1][0] - x, pts[1][1] - y
        elif i == len(pts) - 1:
            dx, dy = x - pts[i - 1][0], y - pts[i - 1][1]
        else:
            dx, dy = pts[i + 1][0] - pts[i - 1][0], pts[i + 1][1] - pts[i - 1][1]
        d = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / d, dx / d
        w = (width + (width_end - width) * lengths[i] / total) / 2
        left.append((x + nx * w, y + ny * w))
        right.append((x - nx * w, y - ny * w))
    return [left + list(reversed(right))]


def curve(points, width, width_end=None, closed=False):
    return stroke_line(catmull_rom(points, closed), width, width_end)


def seg(p, q, width, round_caps=False):
    polys = stroke_line([p, q], width)
    if round_caps:
        polys += ellipse(p[0], p[1], width / 2, width / 2)
        polys += ellipse(q[0], q[1], width / 2, width / 2)
    return polys


def polyline(points, width, round_joins=True):
    polys = []
    for i in range(len(points) - 1):
        polys += seg(points[i], points[i + 1], width)
    if round_joins:
        for p in points[1:-1]:
            polys += ellipse(p[0], p[1], width / 2, width / 2)
    return polys


def ring(cx, cy, rx, ry, thickness, angle=0.0):
    s = Shape().add(ellipse(cx, cy, rx, ry, angle))
    s.cut(ellipse(cx, cy, rx - thickness, ry - thickness, angle))
    return s


# ---------------------------------------------------------------------------
# A small stroke alphabet for digits and the few letters the symbols need.
# Coordinates are in a box of height 1; each entry is (advance, strokes),
# a stroke being ('c', points) for a smooth curve, ('l', points) for a
# polyline or ('o', cx, cy, rx, ry) for an elliptic ring.

ALPHABET = {
    "0": (0.62, [("o", 0.31, 0.5, 0.24, 0.44)]),
    "1": (0.62, [("l", [(0.36, 0.0), (0.36, 0.97)]), ("l", [(0.36, 0.97), (0.14, 0.78)]),
                 ("l", [(0.16, 0.02), (0.56, 0.02)])]),
    "2": (0.62, [("c", [(0.08, 0.74), (0.17, 0.91), (0.32, 0.97), (0.47, 0.92), (0.54, 0.76),
                        (0.47, 0.56), (0.29, 0.36), (0.08, 0.06)]),
                 ("l", [(0.06, 0.04), (0.58, 0.04)])]),
    "3": (0.62, [("c", [(0.08, 0.84), (0.24, 0.97), (0.43, 0.94), (0.51, 0.78), (0.44, 0.61),
                        (0.25, 0.55)]),
                 ("c", [(0.25, 0.55), (0.47, 0.49), (0.56, 0.29), (0.47, 0.09), (0.27, 0.03),
                        (0.06, 0.15)])]),
    "4": (0.62, [("l", [(0.44, 0.0), (0.44, 0.97), (0.04, 0.3), (0.6, 0.3)])]),
    "5": (0.62, [("l", [(0.52, 0.96), (0.15, 0.96), (0.11, 0.55)]),
                 ("c", [(0.11, 0.55), (0.3, 0.62), (0.49, 0.56), (0.57, 0.33), (0.5, 0.1),
                        (0.29, 0.03), (0.06, 0.12)])]),
    "6": (0.62, [("c", [(0.5, 0.94), (0.31, 0.96), (0.15, 0.78), (0.08, 0.45), (0.12, 0.15),
                        (0.3, 0.03), (0.49, 0.1), (0.56, 0.31), (0.49, 0.51), (0.31, 0.58),
                        (0.14, 0.5), (0.09, 0.38)])]),
    "7": (0.62, [("l", [(0.05, 0.95), (0.57, 0.95)]),
                 ("c", [(0.57, 0.95), (0.38, 0.6), (0.25, 0.0)])]),
    "8": (0.62, [("o", 0.31, 0.75, 0.2, 0.2), ("o", 0.31, 0.27, 0.25, 0.26)]),
    "9": (0.62, "rot6"),
    "x": (0.56, [("l", [(0.07, 0.03), (0.49, 0.6)]), ("l", [(0.07, 0.6), (0.49, 0.03)])]),
    "(": (0.36, [("c", [(0.3, 1.05), (0.14, 0.78), (0.1, 0.45), (0.14, 0.12), (0.3, -0.15)])]),
    ")": (0.36, [("c", [(0.06, 1.05), (0.22, 0.78), (0.26, 0.45), (0.22, 0.12), (0.06, -0.15)])]),
    "t": (0.36, [("c", [(0.14, 0.9), (0.14, 0.3), (0.16, 0.08), (0.26, 0.01), (0.36, 0.06)]),
                 ("l", [(0.0, 0.6), (0.32, 0.6)])]),
    "r": (0.42, [("l", [(0.08, 0.0), (0.08, 0.62)]),
                 ("c", [(0.08, 0.38), (0.18, 0.56), (0.32, 0.63), (0.44, 0.58)])]),
    "v": (0.52, [("l", [(0.02, 0.62), (0.26, 0.02), (0.5, 0.62)])]),
    "a": (0.56, [("o", 0.25, 0.3, 0.21, 0.28), ("l", [(0.47, 0.62), (0.47, 0.0)])]),
    "m": (0.84, [("l", [(0.07, 0.0), (0.07, 0.62)]),
                 ("c", [(0.07, 0.42), (0.2, 0.6), (0.33, 0.6), (0.42, 0.48), (0.42, 0.0)]),
                 ("c", [(0.42, 0.42), (0.55, 0.6), (0.68, 0.6), (0.77, 0.48), (0.77, 0.0)])]),
    "b": (0.56, [("l", [(0.08, 0.0), (0.08, 1.0)]), ("o", 0.3, 0.3, 0.22, 0.28)]),
    "T": (0.66, [("l", [(0.02, 0.95), (0.64, 0.95)]), ("l", [(0.33, 0.95), (0.33, 0.0)])]),
    "A": (0.7, [("l", [(0.03, 0.0), (0.35, 0.98), (0.67, 0.0)]), ("l", [(0.15, 0.34), (0.55, 0.34)])]),
    "B": (0.64, [("l", [(0.08, 0.0), (0.08, 0.97)]),
                 ("c", [(0.08, 0.97), (0.38, 0.97), (0.52, 0.88), (0.55, 0.74), (0.48, 0.6),
                        (0.3, 0.53), (0.08, 0.53)]),
                 ("c", [(0.08, 0.53), (0.36, 0.53), (0.56, 0.44), (0.6, 0.26), (0.52, 0.09),
                        (0.36, 0.02), (0.08, 0.02)])]),
}


def glyph_strokes(ch, height, weight, x0=0.0, y0=0.0, wide=1.0):
    """Shape of one alphabet character at a height, stroke width `weight`
    (units), its box's bottom-left at (x0, y0). `wide` stretches it sideways."""
    advance, strokes = ALPHABET[ch]
    if strokes == "rot6":
        s6 = glyph_strokes("6", height, weight, 0, 0, wide)
        w = advance * height * wide
        s = s6.mapped(lambda p: rotate(p, 180, w / 2, height / 2))
        return s.mapped(lambda p: move(p, x0, y0))
    s = Shape()

    def pt(p):
        return (x0 + p[0] * height * wide, y0 + p[1] * height)

    for st in strokes:
        if st[0] == "c":
            s.add(curve([pt(p) for p in st[1]], weight))
            s.add(ellipse(*pt(st[1][0]), weight / 2, weight / 2))
            s.add(ellipse(*pt(st[1][-1]), weight / 2, weight / 2))
        elif st[0] == "l":
            s.add(polyline([pt(p) for p in st[1]], weight))
            s.add(ellipse(*pt(st[1][0]), weight / 2, weight / 2))
            s.add(ellipse(*pt(st[1][-1]), weight / 2, weight / 2))
        else:
            _, cx, cy, rx, ry = st
            c = pt((cx, cy))
            s.extend(ring(c[0], c[1], rx * height * wide + weight / 2, ry * height + weight / 2, weight))
    return s


def text_shape(text, height, weight, x0=0.0, y0=0.0, spacing=0.06, wide=1.0):
    s = Shape()
    x = x0
    for ch in text:
        s.extend(glyph_strokes(ch, height, weight, x, y0, wide))
        x += (ALPHABET[ch][0] * wide + spacing) * height
    return s, x


# ---------------------------------------------------------------------------
# The symbols.

def head_filled(cx=150, cy=0):
    return Shape().add(ellipse(cx, cy, 136, 91, 20))


def head_half(cx=150, cy=0):
    return Shape().add(ellipse(cx, cy, 136, 91, 20)).cut(ellipse(cx, cy, 112, 42, 28))


def head_whole(cx=180, cy=0):
    return Shape().add(ellipse(cx, cy, 176, 100)).cut(ellipse(cx, cy, 86, 60, -55))


def cross(cx, cy, rx, ry, w):
    return Shape().add(seg((cx - rx, cy - ry), (cx + rx, cy + ry), w, True)
                       + seg((cx - rx, cy + ry), (cx + rx, cy - ry), w, True))


def sharp(x0=0, y0=0):
    s = Shape()
    s.add(rect(x0 + 58, y0 - 360, x0 + 86, y0 + 330))
    s.add(rect(x0 + 150, y0 - 330, x0 + 178, y0 + 360))
    for cy in (-108, 108):
        s.add(polygon((x0 + 10, y0 + cy - 58), (x0 + 226, y0 + cy - 8),
                      (x0 + 226, y0 + cy + 58), (x0 + 10, y0 + cy + 8)))
    return s


def flat(x0=0, y0=0):
    s = Shape()
    s.add(rect(x0 + 30, y0 - 125, x0 + 62, y0 + 620))
    outer = catmull_rom([(x0 + 46, y0 + 150), (x0 + 120, y0 + 200), (x0 + 195, y0 + 180),
                         (x0 + 222, y0 + 95), (x0 + 165, y0 - 20), (x0 + 46, y0 - 125)])
    inner = catmull_rom([(x0 + 62, y0 - 62), (x0 + 135, y0 + 5), (x0 + 165, y0 + 80),
                         (x0 + 150, y0 + 128), (x0 + 105, y0 + 135), (x0 + 62, y0 + 100)])
    s.add([outer + [(x0 + 40, y0 - 125)]])
    s.cut([inner])
    return s


def natural(x0=0, y0=0):
    s = Shape()
    s.add(rect(x0 + 30, y0 - 110, x0 + 58, y0 + 370))
    s.add(rect(x0 + 148, y0 - 370, x0 + 176, y0 + 110))
    for cy in (-95, 95):
        s.add(polygon((x0 + 30, y0 + cy - 55), (x0 + 176, y0 + cy - 15),
                      (x0 + 176, y0 + cy + 55), (x0 + 30, y0 + cy + 15)))
    return s


def stroke_profile(pts, width_at):
    """A polygon along an open centre line whose width is width_at(t), t
    running from 0 at the start to 1 at the end, with round ends."""
    lengths = [0.0]
    for i in range(1, len(pts)):
        lengths.append(lengths[-1] + math.dist(pts[i - 1], pts[i]))
    total = lengths[-1] or 1.0
    left, right = [], []
    for i, (x, y) in enumerate(pts):
        j0, j1 = max(i - 1, 0), min(i + 1, len(pts) - 1)
        dx, dy = pts[j1][0] - pts[j0][0], pts[j1][1] - pts[j0][1]
        d = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / d, dx / d
        w = width_at(lengths[i] / total) / 2
        left.append((x + nx * w, y + ny * w))
        right.append((x - nx * w, y - ny * w))
    polys = [left + list(reversed(right))]
    for i in (0, len(pts) - 1):
        r = width_at(lengths[i] / total) / 2
        polys += ellipse(pts[i][0], pts[i][1], r, r)
    return polys


def treble_clef():
    # G line at y = 0, staff lines every 240 units.
    s = Shape()
    body = catmull_rom([(300, 1210), (245, 1120), (205, 980), (215, 830), (280, 680), (345, 560),
                        (300, 420), (180, 300), (85, 150), (60, -20), (120, -170), (260, -250),
                        (410, -225), (510, -120), (530, 30), (460, 150), (330, 190), (225, 135),
                        (195, 35), (240, -45)], steps=16)
    # A broad nib held across the strokes: thick where the pen runs down and
    # to the left, thin on the hairlines; the widths are smoothed so that the
    # outline has no steps.
    raw = []
    for i in range(len(body)):
        j0, j1 = max(i - 1, 0), min(i + 1, len(body) - 1)
        dx, dy = body[j1][0] - body[j0][0], body[j1][1] - body[j0][1]
        raw.append(34 + 82 * abs(math.sin(math.atan2(dy, dx) - math.radians(118))))
    widths = []
    for i in range(len(raw)):
        window = raw[max(0, i - 4):i + 5]
        widths.append(sum(window) / len(window))
    s.add(stroke_profile(body, lambda t: widths[min(int(t * (len(widths) - 1) + 0.5), len(widths) - 1)]))
    # The stem from the top of the loop down through the body, ending in a hook.
    stem = catmull_rom([(300, 1210), (352, 1080), (360, 900), (330, 600), (330, 200), (350, -200),
                        (360, -480), (320, -590), (230, -620), (150, -575)], steps=16)
    s.add(stroke_profile(stem, lambda t: 36 - 6 * t))
    s.add(ellipse(175, -520, 72, 68))
    return s


def bass_clef():
    # F line at y = 0; the top line is at +240.
    s = Shape()
    pts = catmull_rom([(80, 60), (110, 180), (250, 250), (400, 200), (470, 40), (430, -200),
                       (300, -420), (80, -600)], steps=18)
    s.add(stroke_profile(pts, lambda t: 24 + 64 * math.sin(math.pi * min(1.0, t ** 0.75))))
    s.add(ellipse(112, 40, 78, 78))
    s.add(ellipse(560, 120, 40, 40))
    s.add(ellipse(560, -120, 40, 40))
    return s


def rest_quarter():
    # A thin stroke down to the right, a heavy one back down to the left, a
    # thin one down to the right again, and the hook at the foot.
    s = Shape()
    s.add(seg((65, 665), (205, 490), 42))
    s.add(seg((205, 490), (105, 350), 105))
    s.add(seg((105, 350), (215, 185), 42))
    s.add(ellipse(205, 490, 21, 21) + ellipse(105, 350, 21, 21))
    s.add(curve([(215, 185), (130, 190), (82, 120), (100, 40), (170, -10)], 72, 26))
    s.add(ellipse(70, 662, 23, 23))
    return s


def rest_flags(count):
    """Eighth (1) to sixty-fourth (4) rests: a slanted stem with hooks and dots."""
    s = Shape()
    step = 215
    top = 430 + step * (count - 1)
    slope = 0.28
    xtop = 150 + slope * top
    s.add(seg((xtop, top), (150, 0), 36))
    for k in range(count):
        y = top - k * step
        x = xtop - slope * (top - y)
        s.add(curve([(x - 215, y - 40), (x - 140, y - 85), (x - 60, y - 70), (x, y)], 40, 30))
        s.add(ellipse(x - 205, y - 25, 58, 56))
    return s


def flag_up(count):
    """Flags of an up stem, hanging from the stem tip at the origin: each is
    attached along the stem, swells to the right and ends in a thin tail."""
    s = Shape()
    f = 1.0 if count == 1 else 0.78
    for k in range(count):
        oy = -k * 190
        outer = catmull_rom([(0, oy), (45, oy - 80 * f), (160, oy - 210 * f), (250, oy - 380 * f),
                             (262, oy - 540 * f), (215, oy - 720 * f)])
        inner = catmull_rom([(215, oy - 720 * f), (228, oy - 570 * f), (205, oy - 440 * f),
                             (130, oy - 320 * f), (45, oy - 250 * f), (0, oy - 225 * f)])
        s.add([[(-12, oy)] + outer + inner + [(-12, oy - 225 * f)]])
    return s


def tremolo(count):
    s = Shape()
    for k in range(count):
        y = -k * 115
        s.add(polygon((0, y - 35), (280, y + 35), (280, y + 95), (0, y + 25)))
    return s


def wave():
    # One period of the vibrato line plus a tenth, so that copies set 0.9 of
    # the glyph width apart join without a step.
    width, amp, half = 300.0, 42.0, 26.0
    period = 0.9 * width
    top, bottom = [], []
    n = 60
    for i in range(n + 1):
        x = width * i / n
        y = 80 + amp * math.sin(2 * math.pi * x / period)
        top.append((x, y + half))
        bottom.append((x, y - half))
    return Shape().add([bottom + list(reversed(top))])


def trill():
    s, _ = text_shape("tr", 400, 78, 10, 0, spacing=0.1)
    return s.mapped(lambda p: shear(p, 0.18))


def pick_up():
    return Shape().add(seg((0, 260), (110, 0), 46) + seg((110, 0), (220, 260), 24)
                       + ellipse(110, 6, 20, 20))


def pick_down():
    return Shape().add(rect(0, 190, 240, 265) + rect(0, 0, 30, 265) + rect(210, 0, 240, 265))


def accent():
    return Shape().add(seg((0, 150), (260, 82), 32) + seg((260, 82), (0, 14), 32)
                       + ellipse(258, 82, 16, 16))


def marcato():
    return Shape().add(polygon((0, 0), (120, 300), (240, 0), (160, 0), (120, 120), (80, 0)))


def wah_closed():
    return Shape().add(rect(160, 0, 215, 375) + rect(0, 160, 375, 215))


def quarter_note():
    s = Shape().add(ellipse(150, 100, 145, 98, 20))
    s.add(rect(262, 110, 296, 730))
    return s


def tab_sign():
    s = Shape()
    h, w = 680, 100
    for i, ch in enumerate("TAB"):
        s.extend(glyph_strokes(ch, h, w, 40 if ch != "A" else 20, 720 - i * (h + 180), wide=1.0))
    return s


def circled(number):
    s = ring(130, 110, 118, 118, 18)
    t = str(number)
    # Two digits are set smaller, so that they stay clear of the ring.
    h, weight = (140, 24) if len(t) == 1 else (100, 20)
    w = sum(ALPHABET[c][0] for c in t) * h + 0.06 * h * (len(t) - 1)
    d, _ = text_shape(t, h, weight, 130 - w / 2, 110 - h / 2)
    return s.extend(d)


def octave_sign(number, letters):
    s, x = text_shape(number, 500, 82, 0, 0, spacing=0.04)
    t, _ = text_shape(letters, 300, 58, x + 20, 0, spacing=0.05)
    return s.extend(t).mapped(lambda p: shear(p, 0.16))


# Small notes for the triplet-feel marks: head centre (x, 0), stem up.
def small_note(x, stem_top=380, filled=True):
    s = Shape().add(ellipse(x, 60, 68, 47, 20))
    s.add(rect(x + 50, 66, x + 70, stem_top))
    return s


def beam(x0, x1, y, thick=52):
    return Shape().add(rect(x0, y - thick, x1, y))


def small_flag(x, stem_top=380):
    return Shape().add(curve([(x + 60, stem_top - 10), (x + 95, stem_top - 80), (x + 150, stem_top - 150),
                              (x + 140, stem_top - 230)], 46, 14))


def equals(x):
    return Shape().add(rect(x, 150, x + 120, 180) + rect(x, 235, x + 120, 265))


def beamed_pair(x, sixteenth):
    s = small_note(x).extend(small_note(x + 200))
    s.extend(beam(x + 50, x + 270, 380))
    if sixteenth:
        s.extend(beam(x + 50, x + 270, 300))
    return s


def triplet_bracket(x0, x1):
    # The bracket is open in the middle, where its number stands. The gap is
    # left out of the line rather than cut from it: a hole reaching beyond
    # the fill it cuts would itself become ink.
    mid = (x0 + x1) / 2
    s = Shape().add(rect(x0, 455, mid - 70, 475) + rect(mid + 70, 455, x1, 475)
                    + rect(x0, 405, x0 + 20, 475) + rect(x1 - 20, 405, x1, 475))
    d, _ = text_shape("3", 150, 26, mid - 47, 490)
    return s, d


def triplet_feel(kind):
    """kind 'd': eighths swung; 'e': sixteenths swung; 'f', 'g': straight."""
    sixteenth = kind in "eg"
    s = beamed_pair(40, sixteenth)
    s.extend(equals(395))
    if kind in "de":
        s.extend(small_note(630))
        s.extend(small_note(830))
        if sixteenth:
            s.extend(beam(680, 900, 380))
            s.extend(beam(830, 900, 300))
        else:
            s.extend(small_flag(830))
        b, d = triplet_bracket(590, 960)
        s.extend(b)
        s.extend(d)
    else:
        s.extend(beamed_pair(630, sixteenth))
    return s


def bend_arrow(up):
    p = polygon((0, 0), (240, 0), (120, 300))
    return Shape().add(p if up else mirror_y(p))


# Percussion heads, centred on the baseline like the note heads.
def drum_cross():
    return cross(150, 0, 104, 84, 40)


def drum_circled_cross():
    return ring(150, 0, 130, 130, 28).extend(cross(150, 0, 72, 72, 34))


def drum_crash():
    return cross(150, 0, 104, 84, 40).add(seg((10, 0), (290, 0), 36))


def drum_diamond():
    return Shape().add(polygon((20, 0), (150, 110), (280, 0), (150, -110)))


def drum_triangle():
    return Shape().add(polygon((25, -90), (275, -90), (150, 115)))


def dead_head():
    return cross(150, 0, 108, 72, 46)


# code -> (advance, shape)
def build_glyphs():
    g = {}
    for d in range(10):
        s, x = text_shape(str(d), 530, 108, 30, 54)
        g[33 + d] = (x + 20, s)
    s, x = text_shape("x", 530, 100, 30, 50)
    g[43] = (x + 20, s)
    for code, ch in ((44, "("), (45, ")")):
        s, x = text_shape(ch, 560, 90, 20, 45)
        g[code] = (x + 20, s)
    g[47] = (420, wah_closed())
    for d in range(10):
        s, x = text_shape(str(d), 385, 112, 40, 56, wide=1.3)
        g[48 + d] = (x + 40, s)
    g[58] = (720, treble_clef())
    g[59] = (700, bass_clef())
    g[60] = (280, pick_up())
    g[61] = (380, head_whole())
    g[62] = (300, accent())
    g[63] = (260, bend_arrow(True))
    g[64] = (260, bend_arrow(False))
    g[65] = (300, head_half())
    g[66] = (300, head_filled())
    g[67] = (300, dead_head())
    g[68] = (260, sharp())
    g[69] = (230, flat())
    g[70] = (220, natural())
    for k in range(1, 5):
        g[71 + k] = (300, flag_up(k))
        g[75 + k] = (300, flag_up(k).mapped(mirror_y))
    g[80] = (300, rest_quarter())
    for k in range(1, 5):
        g[80 + k] = (400, rest_flags(k))
    g[85] = (300, drum_crash())
    g[86] = (300, drum_diamond())
    g[87] = (300, tremolo(3))
    g[88] = (300, tremolo(2))
    g[89] = (300, tremolo(1))
    g[90] = (300, wave())
    g[92] = (460, trill())
    g[94] = (300, drum_cross())
    g[96] = (300, drum_triangle())
    g[97] = (300, drum_circled_cross())
    g[99] = (700, tab_sign())
    for code in (100, 101, 102, 103):
        g[code] = (1040, triplet_feel(chr(code)))
    g[104] = (340, quarter_note())
    for i in range(7):
        g[110 + i] = (270, circled(i + 1))
    # String i is drawn with code 110 + i - 1 on tracks of up to 16 strings;
    # the codes of strings 8 to 11 and 15 carry the octave signs and the
    # down stroke, the others get their circled numbers here.
    for string in (12, 13, 14, 16):
        g[109 + string] = (270, circled(string))
    # Strings 8 to 11 and 15 take their circled numbers from the private
    # range instead, at U+E000 + string - 1, clear of every other symbol.
    for string in (8, 9, 10, 11, 15):
        g[0xE000 + string - 1] = (270, circled(string))
    g[117] = (900, octave_sign("8", "va"))
    g[118] = (900, octave_sign("8", "vb"))
    g[119] = (1200, octave_sign("15", "ma"))
    g[120] = (1200, octave_sign("15", "mb"))
    g[124] = (280, pick_down())
    g[127] = (260, marcato())
    return g


# Codes and what they carry, for the font's own record (glyph names).
NAMES = {
    33: "tab0", 34: "tab1", 35: "tab2", 36: "tab3", 37: "tab4", 38: "tab5", 39: "tab6",
    40: "tab7", 41: "tab8", 42: "tab9", 43: "tabX", 44: "tabParenLeft", 45: "tabParenRight",
    47: "wahClosed", 48: "time0", 49: "time1", 50: "time2", 51: "time3", 52: "time4",
    53: "time5", 54: "time6", 55: "time7", 56: "time8", 57: "time9", 58: "clefG",
    59: "clefF", 60: "strokeUp", 61: "headWhole", 62: "accent", 63: "arrowUp",
    64: "arrowDown", 65: "headHalf", 66: "headBlack", 67: "headDead", 68: "sharp",
    69: "flat", 70: "natural", 72: "flag8Up", 73: "flag16Up", 74: "flag32Up",
    75: "flag64Up", 76: "flag8Down", 77: "flag16Down", 78: "flag32Down", 79: "flag64Down",
    80: "rest4", 81: "rest8", 82: "rest16", 83: "rest32", 84: "rest64", 85: "headCrash",
    86: "headDiamond", 87: "tremolo3", 88: "tremolo2", 89: "tremolo1", 90: "vibrato",
    92: "trill", 94: "headCross", 96: "headTriangle", 97: "headCircledCross", 99: "tabSign",
    100: "swingEighths", 101: "swingSixteenths", 102: "straightEighths",
    103: "straightSixteenths", 104: "tempoQuarter", 110: "string1", 111: "string2",
    112: "string3", 113: "string4", 114: "string5", 115: "string6", 116: "string7",
    121: "string12", 122: "string13", 123: "string14", 125: "string16",
    0xE007: "string8", 0xE008: "string9", 0xE009: "string10", 0xE00A: "string11",
    0xE00E: "string15",
    117: "ottavaAlta", 118: "ottavaBassa", 119: "quindicesimaAlta", 120: "quindicesimaBassa",
    124: "strokeDown", 127: "marcato",
}


def contour(poly):
    c = fontforge.contour()
    c.moveTo(*(round(v, 2) for v in poly[0]))
    for pt in poly[1:]:
        c.lineTo(*(round(v, 2) for v in pt))
    c.closed = True
    return c


def draw(glyph, shape):
    result = fontforge.layer()
    for fills, holes in shape.parts:
        if not fills:
            continue
        part = fontforge.layer()
        for poly in fills:
            part += contour(oriented(poly, False))
        part.removeOverlap()
        if holes:
            # Holes run against the fills: removing overlaps subtracts them,
            # also where one hole crosses several fills.
            for poly in holes:
                part += contour(oriented(poly, True))
            part.removeOverlap()
        result += part
    glyph.foreground = result
    glyph.removeOverlap()
    glyph.simplify(0.6, ("mergelines", "smoothcurves"))
    glyph.round()
    glyph.correctDirection()


def build(path):
    font = fontforge.font()
    font.em = EM
    font.encoding = "UnicodeBmp"
    font.familyname = FAMILY
    font.fontname = "ZozaNotation"
    font.fullname = FAMILY
    font.weight = "Regular"
    font.version = VERSION
    font.copyright = "Copyright (c) the Zoza Zororo developers. Drawn by tools/font/make_font.py."
    font.ascent = 800
    font.descent = 200
    # The line box is centred on the time-signature digits (which stand on the
    # baseline, half an em high), so that a digit set vertically centred as
    # text sits where its outline centred by its box would; the Windows
    # metrics hold the tallest symbols (clefs, the tablature sign, flags).
    font.os2_winascent = 1700
    font.os2_winascent_add = False
    font.os2_windescent = 1200
    font.os2_windescent_add = False
    font.hhea_ascent = 1700
    font.hhea_ascent_add = False
    font.hhea_descent = -1200
    font.hhea_descent_add = False
    font.os2_typoascent = 1500
    font.os2_typoascent_add = False
    font.os2_typodescent = -1000
    font.os2_typodescent_add = False
    font.os2_typolinegap = 0
    font.hhea_linegap = 0

    space = font.createChar(32, "space")
    space.width = 300
    for code, (advance, shape) in sorted(build_glyphs().items()):
        glyph = font.createChar(code, NAMES[code])
        draw(glyph, shape)
        glyph.width = int(round(advance))

    tmp = tempfile.NamedTemporaryFile(suffix=".ttf", delete=False)
    tmp.close()
    try:
        font.generate(tmp.name, flags=("opentype", "omit-instructions", "no-FFTM-table"))
        font.close()
        # Fixed time stamps make the file reproducible.
        tt = TTFont(tmp.name, recalcTimestamp=False)
        tt["head"].created = FIXED_TIME
        tt["head"].modified = FIXED_TIME
        tt.save(path, reorderTables=True)
    finally:
        os.unlink(tmp.name)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets", "Zoza.ttf")
    build(os.path.abspath(out))
