#!/usr/bin/env python3
"""Draws the application icon and writes res/app.ico, res/icons/tarvelo-<N>.png and
res/icons/tarvelo.svg.

The picture is the front of a nine-pin D-sub serial connector (metal shell, dark insulator,
five pins over four) under an orange square-wave pulse train.  The 16 x 16 image is drawn
pixel by pixel so that every pin and edge is crisp; the larger ones are rendered from the
same shapes as vectors (signed distance fields, analytic anti-aliasing) with the straight
strokes snapped to whole pixels.

Outputs:
  app.ico   three images, in this order: 32 x 32 at 24 bits per pixel, 16 x 16 and 48 x 48 at
            8 bits per pixel with a 256-entry palette; each a bitmap image (header with doubled
            height, colour bitmap, one-bit AND mask, rows padded to 4 bytes).
  icons/    PNGs with full alpha at 16, 32, 48 and 128 pixels for the desktop entry, and the
            scalable icon (SVG) drawn from the same shapes as the 128-pixel image.

Only the standard library is used; the output is byte-for-byte reproducible.
Usage: python3 make_icon.py [--preview DIR]   (--preview also writes enlarged check images)
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Palette of the picture (sRGB).
OUTLINE = (0x22, 0x31, 0x44)
METAL_TOP = (0xEC, 0xF0, 0xF4)
METAL_BOTTOM = (0x98, 0xA4, 0xB3)
INSULATOR = (0x1B, 0x27, 0x36)
PIN = (0xFF, 0xCC, 0x3D)
PIN_SHADE = (0xB0, 0x7A, 0x10)
PULSE = (0xFF, 0x85, 0x1B)

# 16 x 16, drawn by hand.  Symmetric about column 7.
SMALL_ART = [
    "................",
    "...pppp.pppp....",
    "...p..p.p..p....",
    "...p..p.p..p....",
    "pppp..ppp..pppp.",
    "................",
    ".ooooooooooooo..",
    "oMMMMMMMMMMMMMo.",
    "omnnnnnnnnnnnmo.",
    "omngngngngngnmo.",
    ".omnnnnnnnnnmo..",
    ".omngngngngnmo..",
    "..omnnnnnnnmo...",
    "...odddddddo....",
    "....ooooooo.....",
    "................",
]
SMALL_LEGEND = {
    "o": OUTLINE,
    "M": (0xDD, 0xE3, 0xEA),
    "m": (0xBF, 0xC8, 0xD3),
    "d": (0xA3, 0xAE, 0xBC),
    "n": INSULATOR,
    "g": PIN,
    "p": PULSE,
}


def draw_small():
    """The 16 x 16 picture as rows of (r, g, b, a) with a in 0..1."""
    rows = []
    for line in SMALL_ART:
        assert len(line) == 16
        rows.append([SMALL_LEGEND[ch] + (1.0,) if ch != "." else (0, 0, 0, 0.0) for ch in line])
    assert len(rows) == 16
    return rows


# ---------------------------------------------------------------- vector rendering


def sd_polygon(px, py, pts):
    """Signed distance from (px, py) to a closed polygon (negative inside)."""
    d = (px - pts[0][0]) ** 2 + (py - pts[0][1]) ** 2
    s = 1.0
    n = len(pts)
    j = n - 1
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[j]
        ex, ey = bx - ax, by - ay
        wx, wy = px - ax, py - ay
        t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        bx2, by2 = wx - ex * t, wy - ey * t
        d = min(d, bx2 * bx2 + by2 * by2)
        c1 = py >= ay
        c2 = py < by
        c3 = ex * wy > ey * wx
        if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
            s = -s
        j = i
    return s * math.sqrt(d)


def sd_circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def sd_box(px, py, x0, y0, x1, y1):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2, (y1 - y0) / 2
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0)


class Canvas:
    """Straight-alpha RGBA canvas; shapes are composited with 'over'."""

    def __init__(self, size):
        self.size = size
        self.px = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]

    def fill(self, sdf, colour):
        """Fills the shape sdf(x, y) < 0; colour is an (r, g, b) or a function of (x, y)."""
        for y in range(self.size):
            row = self.px[y]
            for x in range(self.size):
                cx, cy = x + 0.5, y + 0.5
                cov = max(0.0, min(1.0, 0.5 - sdf(cx, cy)))
                if cov <= 0.0:
                    continue
                c = colour(cx, cy) if callable(colour) else colour
                r, g, b, a = row[x]
                oa = cov + a * (1.0 - cov)
                row[x] = (
                    (c[0] * cov + r * a * (1.0 - cov)) / oa,
                    (c[1] * cov + g * a * (1.0 - cov)) / oa,
                    (c[2] * cov + b * a * (1.0 - cov)) / oa,
                    oa,
                )

    def rows(self):
        return [[(round(r), round(g), round(b), a) for (r, g, b, a) in row] for row in self.px]


def lerp(c0, c1, t):
    t = max(0.0, min(1.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


class Shapes:
    """The picture's shapes at one size, shared by the raster images and the SVG."""

    def __init__(self, size):
        u = size / 16.0
        cx = size / 2.0
        self.size = size

        # Pulse train: the stroke edges land on whole pixels so the lines stay sharp.
        t = max(2, round(u * 1.1))

        def snap(centre):
            lo = round(centre - t / 2.0)
            return lo, lo + t

        high = snap(1.6 * u)
        low = snap(4.5 * u)
        xs = [snap(cx + k * u) for k in (-7.0, -4.5, -1.0, 1.0, 4.5, 7.0)]
        self.pulse_boxes = [
            (xs[0][0], low[0], xs[1][1], low[1]),  # low, left
            (xs[1][0], high[0], xs[1][1], low[1]),  # rise
            (xs[1][0], high[0], xs[2][1], high[1]),  # high
            (xs[2][0], high[0], xs[2][1], low[1]),  # fall
            (xs[2][0], low[0], xs[3][1], low[1]),  # low, middle
            (xs[3][0], high[0], xs[3][1], low[1]),  # rise
            (xs[3][0], high[0], xs[4][1], high[1]),  # high
            (xs[4][0], high[0], xs[4][1], low[1]),  # fall
            (xs[4][0], low[0], xs[5][1], low[1]),  # low, right
        ]

        # Connector shell: a trapezoid, wider at the top, with rounded corners.  Each layer is the
        # same core polygon grown or shrunk, so the rims keep an even width.
        self.top, self.bottom = 6.7 * u, 14.6 * u
        half_top, half_bottom = 6.55 * u, 4.0 * u
        self.core = [
            (cx - half_top, self.top),
            (cx + half_top, self.top),
            (cx + half_bottom, self.bottom),
            (cx - half_bottom, self.bottom),
        ]
        grow = 1.0 * u
        rim = max(1.0, round(0.55 * u))
        metal = 1.05 * u
        # How far each layer's edge lies outside the core polygon (negative: inside).
        self.outline_offset = grow
        self.metal_offset = grow - rim
        self.insulator_offset = grow - rim - metal

        # Pins: five over four on a 2-unit pitch, as (x, y) centres.
        self.pin_radius = 0.62 * u
        self.pins = []
        for py, offsets in ((9.35 * u, (-2, -1, 0, 1, 2)), (11.75 * u, (-1.5, -0.5, 0.5, 1.5))):
            for k in offsets:
                self.pins.append((cx + 2.0 * k * u, py))
        # At 48 pixels and up a pin is a darker rim under a lit face, which gives it some depth.
        self.round_pins = size >= 48
        self.pin_face_shift = 0.12 * u
        self.pin_face_radius = self.pin_radius * 0.72


def draw_large(size):
    """The picture at 32 pixels or more, as rows of (r, g, b, a)."""
    sh = Shapes(size)
    cv = Canvas(size)
    cv.fill(lambda x, y: min(sd_box(x, y, *b) for b in sh.pulse_boxes), PULSE)

    def shell(offset):
        return lambda x, y: sd_polygon(x, y, sh.core) - offset

    cv.fill(shell(sh.outline_offset), OUTLINE)
    cv.fill(shell(sh.metal_offset), lambda x, y: lerp(METAL_TOP, METAL_BOTTOM, (y - sh.top) / (sh.bottom - sh.top)))
    cv.fill(shell(sh.insulator_offset), INSULATOR)

    r = sh.pin_radius
    for pxc, py in sh.pins:
        if sh.round_pins:
            cv.fill(lambda x, y, pxc=pxc, py=py: sd_circle(x, y, pxc, py, r), PIN_SHADE)
            shift = sh.pin_face_shift
            cv.fill(lambda x, y, pxc=pxc, py=py: sd_circle(x, y, pxc - shift, py - shift, sh.pin_face_radius), PIN)
        else:
            # Too small for round pins: a 2 x 2 pixel square on the grid stays sharp.
            x0, y0 = round(pxc) - 1, round(py) - 1
            cv.fill(lambda x, y, x0=x0, y0=y0: sd_box(x, y, x0, y0, x0 + 2, y0 + 2), PIN)
    return cv.rows()


# ---------------------------------------------------------------- file formats


def png_bytes(rows):
    """An 8-bit RGBA PNG of the picture, alpha kept."""
    h = len(rows)
    w = len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, round(a * 255)))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


def opaque(pixel):
    """The icon formats have one-bit transparency: a pixel shows when it is at least half covered."""
    return pixel[3] >= 0.5


def median_cut(colours, count):
    """Reduces a list of distinct (r, g, b) to at most count representative colours."""
    boxes = [list(colours)]
    while len(boxes) < count:
        # Split the box with the widest channel range.
        best, best_range, best_ch = None, -1, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for ch in range(3):
                rng = max(c[ch] for c in box) - min(c[ch] for c in box)
                if rng > best_range:
                    best, best_range, best_ch = i, rng, ch
        if best is None or best_range == 0:
            break
        box = sorted(boxes.pop(best), key=lambda c: c[best_ch])
        mid = len(box) // 2
        boxes += [box[:mid], box[mid:]]
    return [tuple(round(sum(c[ch] for c in box) / len(box)) for ch in range(3)) for box in boxes]


def palette_for(rows):
    """A 256-entry palette and a pixel-to-index map; index 0 is black, used for clear pixels."""
    seen = sorted({(r, g, b) for row in rows for (r, g, b, a) in row if opaque((r, g, b, a))})
    chosen = seen if len(seen) <= 255 else median_cut(seen, 255)
    palette = [(0, 0, 0)] + chosen
    palette += [(0, 0, 0)] * (256 - len(palette))

    def index_of(c):
        if c in chosen:
            return 1 + chosen.index(c)
        return 1 + min(range(len(chosen)), key=lambda i: sum((a - b) ** 2 for a, b in zip(chosen[i], c)))

    cache = {}

    def lookup(pixel):
        if not opaque(pixel):
            return 0
        c = pixel[:3]
        if c not in cache:
            cache[c] = index_of(c)
        return cache[c]

    return palette, lookup


def pad4(n):
    return (n + 3) & ~3


def ico_image(rows, bits):
    """One icon image: BITMAPINFOHEADER (height doubled), palette, colour rows, AND mask rows."""
    size = len(rows)
    colour_stride = pad4(size * bits // 8)
    mask_stride = pad4((size + 7) // 8)
    body = bytearray()
    if bits == 8:
        palette, lookup = palette_for(rows)
        for r, g, b in palette:
            body += bytes((b, g, r, 0))
    # Both bitmaps are stored bottom row first.
    for row in reversed(rows):
        line = bytearray()
        for p in row:
            if bits == 24:
                line += bytes((p[2], p[1], p[0])) if opaque(p) else b"\0\0\0"
            else:
                line.append(lookup(p))
        body += line + b"\0" * (colour_stride - len(line))
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, p in enumerate(row):
            if not opaque(p):
                line[x // 8] |= 0x80 >> (x % 8)
        body += line
    image_size = size * colour_stride + size * mask_stride
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, image_size, 0, 0, 0, 0)
    return header + bytes(body)


def ico_bytes(images):
    """An .ico file from (rows, bits) pairs, in the given order."""
    blobs = [ico_image(rows, bits) for rows, bits in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (rows, bits), blob in zip(images, blobs):
        size = len(rows)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def inset_polygon(pts, distance):
    """A convex polygon (clockwise on screen) with every edge moved inwards by distance."""
    lines = []
    n = len(pts)
    for i in range(n):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
        length = math.hypot(bx - ax, by - ay)
        nx, ny = -(by - ay) / length, (bx - ax) / length  # inward normal
        lines.append((nx, ny, nx * ax + ny * ay + distance))
    out = []
    for i in range(n):
        n1x, n1y, c1 = lines[i - 1]
        n2x, n2y, c2 = lines[i]
        det = n1x * n2y - n1y * n2x
        out.append(((c1 * n2y - n1y * c2) / det, (n1x * c2 - c1 * n2x) / det))
    return out


def svg_number(value):
    text = ("%.3f" % value).rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def svg_colour(c):
    return "#%02x%02x%02x" % tuple(c)


def svg_text():
    """The picture as a scalable icon: the same shapes as the 128 x 128 image, in its coordinates.

    A layer grown out of the core polygon is the polygon stroked with round joins (its edge is
    then at an even distance with round corners, as the distance field draws it); the insulator,
    shrunk into it, keeps sharp corners.
    """
    sh = Shapes(128)

    def points(pts):
        return " ".join("%s,%s" % (svg_number(x), svg_number(y)) for x, y in pts)

    core = points(sh.core)
    out = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        "<!-- Written by res/make_icon.py: edit the drawing there. -->",
        '<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">',
        "  <defs>",
        '    <linearGradient id="metal" gradientUnits="userSpaceOnUse" x1="0" y1="%s" x2="0" y2="%s">'
        % (svg_number(sh.top), svg_number(sh.bottom)),
        '      <stop offset="0" stop-color="%s"/>' % svg_colour(METAL_TOP),
        '      <stop offset="1" stop-color="%s"/>' % svg_colour(METAL_BOTTOM),
        "    </linearGradient>",
        "  </defs>",
        '  <g fill="%s">' % svg_colour(PULSE),
    ]
    for x0, y0, x1, y1 in sh.pulse_boxes:
        out.append('    <rect x="%d" y="%d" width="%d" height="%d"/>' % (x0, y0, x1 - x0, y1 - y0))
    out.append("  </g>")
    for paint, offset in ((svg_colour(OUTLINE), sh.outline_offset), ("url(#metal)", sh.metal_offset)):
        out.append(
            '  <polygon points="%s" fill="%s" stroke="%s" stroke-width="%s" stroke-linejoin="round"/>'
            % (core, paint, paint, svg_number(2 * offset))
        )
    out.append('  <polygon points="%s" fill="%s"/>' % (points(inset_polygon(sh.core, -sh.insulator_offset)), svg_colour(INSULATOR)))
    out.append('  <g fill="%s">' % svg_colour(PIN_SHADE))
    for x, y in sh.pins:
        out.append('    <circle cx="%s" cy="%s" r="%s"/>' % (svg_number(x), svg_number(y), svg_number(sh.pin_radius)))
    out.append("  </g>")
    out.append('  <g fill="%s">' % svg_colour(PIN))
    for x, y in sh.pins:
        out.append(
            '    <circle cx="%s" cy="%s" r="%s"/>'
            % (svg_number(x - sh.pin_face_shift), svg_number(y - sh.pin_face_shift), svg_number(sh.pin_face_radius))
        )
    out.append("  </g>")
    out.append("</svg>")
    return "\n".join(out) + "\n"


def preview(rows, scale, background):
    """The picture enlarged over a background colour, as the icon shows it (one-bit mask) and
    as the PNG shows it (full alpha), side by side."""
    out = []
    for row in rows:
        line_bits, line_alpha = [], []
        for p in row:
            line_bits.append(p[:3] + (1.0,) if opaque(p) else background + (1.0,))
            a = p[3]
            line_alpha.append(tuple(round(c * a + bg * (1 - a)) for c, bg in zip(p[:3], background)) + (1.0,))
        line = [q for q in line_bits for _ in range(scale)] + [background + (1.0,)] * scale
        line += [q for q in line_alpha for _ in range(scale)]
        out += [line] * scale
    return out


def main():
    pictures = {16: draw_small()}
    for size in (32, 48, 128):
        pictures[size] = draw_large(size)

    with open(os.path.join(HERE, "app.ico"), "wb") as f:
        f.write(ico_bytes([(pictures[32], 24), (pictures[16], 8), (pictures[48], 8)]))
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    for size, rows in pictures.items():
        with open(os.path.join(HERE, "icons", "tarvelo-%d.png" % size), "wb") as f:
            f.write(png_bytes(rows))
    with open(os.path.join(HERE, "icons", "tarvelo.svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(svg_text())

    if len(sys.argv) == 3 and sys.argv[1] == "--preview":
        os.makedirs(sys.argv[2], exist_ok=True)
        for size, rows in pictures.items():
            for name, bg in (("light", (0xF2, 0xF2, 0xF2)), ("dark", (0x30, 0x30, 0x30))):
                path = os.path.join(sys.argv[2], "preview-%d-%s.png" % (size, name))
                with open(path, "wb") as f:
                    f.write(png_bytes(preview(rows, max(2, 256 // size), bg)))


if __name__ == "__main__":
    main()
