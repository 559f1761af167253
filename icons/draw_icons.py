#!/usr/bin/env python3
"""Draw the Dorvi-videoedit application icons.

Writes the PNG sizes used by the desktop shell plus a Windows .ico next to
this script. Standard library only, and fully deterministic, so the icons
can be regenerated and diffed at any time:

    python3 icons/draw_icons.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Scene geometry lives in a unit square so every size is drawn from the same
# shapes instead of being resampled from one big bitmap.
TILE_MARGIN = 1.0 / 16.0          # lands on whole pixels at 16 and 32 px
TILE_RADIUS = 0.22
TILE_TOP = (0x25, 0x82, 0xa1)     # gentle top-to-bottom gradient around #1f6f8b
TILE_BOTTOM = (0x1a, 0x5e, 0x77)
WHITE = (0xff, 0xff, 0xff)

# Play triangle, pointing right. The centroid sits a little right of the
# middle on purpose: a triangle centred by its bounding box looks off to the left.
PLAY = ((0.385, 0.195), (0.385, 0.565), (0.695, 0.38))
PLAY_ROUND = 0.03

# Film strip along the bottom: sprocket holes on both edges and three frame
# windows between them; a plain row of holes alone looks like a keyboard.
STRIP_CENTER = (0.5, 0.765)
STRIP_HALF = (0.33, 0.105)
STRIP_ROUND = 0.03
HOLE_COUNT = 8
HOLE_HALF = (0.017, 0.014)
HOLE_ROWS = (0.697, 0.833)
FRAME_COUNT = 3
FRAME_INSET = 0.035
FRAME_HALF_H = 0.031

SUPERSAMPLE = 4                   # 4x4 samples on pixels that straddle an edge


def _cutouts():
    """(cx, cy, hx, hy, r) boxes punched out of the strip."""
    x0 = STRIP_CENTER[0] - STRIP_HALF[0]
    width = 2.0 * STRIP_HALF[0]
    step = width / HOLE_COUNT
    boxes = []
    for row in HOLE_ROWS:
        for i in range(HOLE_COUNT):
            boxes.append((x0 + step * (i + 0.5), row, HOLE_HALF[0], HOLE_HALF[1], 0.005))
    frame_w = (width - FRAME_INSET * (FRAME_COUNT + 1)) / FRAME_COUNT
    for i in range(FRAME_COUNT):
        cx = x0 + FRAME_INSET * (i + 1) + frame_w * (i + 0.5)
        boxes.append((cx, STRIP_CENTER[1], frame_w / 2.0, FRAME_HALF_H, 0.012))
    return boxes


CUTOUTS = _cutouts()


def sd_round_box(x, y, cx, cy, hx, hy, r):
    """Signed distance to a rounded rectangle (negative inside)."""
    qx = abs(x - cx) - (hx - r)
    qy = abs(y - cy) - (hy - r)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def sd_triangle(x, y, pts):
    """Exact signed distance to a triangle (negative inside)."""
    best = float("inf")
    signs = []
    for i in range(3):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % 3]
        ex, ey = bx - ax, by - ay
        wx, wy = x - ax, y - ay
        t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        dx, dy = wx - ex * t, wy - ey * t
        best = min(best, dx * dx + dy * dy)
        signs.append(ex * wy - ey * wx >= 0.0)
    d = math.sqrt(best)
    inside = all(signs) or not any(signs)
    return -d if inside else d


def fields(x, y):
    """Signed distances of every shape edge at (x, y)."""
    tile = sd_round_box(x, y, 0.5, 0.5, 0.5 - TILE_MARGIN, 0.5 - TILE_MARGIN,
                        TILE_RADIUS)
    play = sd_triangle(x, y, PLAY) - PLAY_ROUND
    strip = sd_round_box(x, y, STRIP_CENTER[0], STRIP_CENTER[1],
                         STRIP_HALF[0], STRIP_HALF[1], STRIP_ROUND)
    if strip < 0.1:
        hole = min(sd_round_box(x, y, cx, cy, hx, hy, r)
                   for cx, cy, hx, hy, r in CUTOUTS)
    else:
        hole = 1.0                # far from the strip, cutouts cannot matter
    return tile, play, strip, hole


def paint(x, y, f):
    """Straight-alpha colour at (x, y) given its shape distances."""
    tile, play, strip, hole = f
    if tile > 0.0:
        return None
    if play <= 0.0 or (strip <= 0.0 and hole > 0.0):
        return WHITE
    t = min(1.0, max(0.0, (y - TILE_MARGIN) / (1.0 - 2.0 * TILE_MARGIN)))
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(TILE_TOP, TILE_BOTTOM))


def render(size):
    """Return size*size RGBA pixels as bytes, rows top to bottom."""
    px = 1.0 / size
    near = px * 0.75              # just over half a pixel diagonal
    n = SUPERSAMPLE
    offsets = [(k + 0.5) / n for k in range(n)]
    out = bytearray()
    for j in range(size):
        for i in range(size):
            cx, cy = (i + 0.5) * px, (j + 0.5) * px
            f = fields(cx, cy)
            if min(abs(d) for d in f) > near:
                c = paint(cx, cy, f)
                out += bytes((0, 0, 0, 0)) if c is None else bytes(c + (255,))
                continue
            # Edge pixel: average premultiplied samples so colour doesn't
            # bleed dark into the transparent corners.
            r = g = b = a = 0
            for oy in offsets:
                for ox in offsets:
                    sx, sy = (i + ox) * px, (j + oy) * px
                    c = paint(sx, sy, fields(sx, sy))
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            if a == 0:
                out += bytes((0, 0, 0, 0))
            else:
                out += bytes((int(round(r / a)), int(round(g / a)),
                              int(round(b / a)), int(round(255 * a / (n * n)))))
    return bytes(out)


def png_bytes(size, rgba):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[y * stride:(y + 1) * stride] for y in range(size))
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)   # 8-bit RGBA
    # No tIME/tEXt chunks: output must not depend on when it was made.
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(pngs):
    """Pack (size, png) pairs into an ICO; Vista+ accepts PNG payloads."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries, blobs = b"", b""
    for size, data in pngs:
        dim = 0 if size >= 256 else size      # 0 means 256 in the entry
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def main():
    cache = {}

    def png(size):
        if size not in cache:
            cache[size] = png_bytes(size, render(size))
        return cache[size]

    outputs = {
        "32x32.png": png(32),
        "48x48.png": png(48),           # for the hicolor 48x48 folder of the installed icon
        "128x128.png": png(128),
        "128x128@2x.png": png(256),
        "icon.png": png(512),
        "icon.ico": ico_bytes([(s, png(s)) for s in (16, 32, 48, 256)]),
    }
    for name, data in outputs.items():
        with open(os.path.join(HERE, name), "wb") as fh:
            fh.write(data)
        print("%-16s %7d bytes" % (name, len(data)))


if __name__ == "__main__":
    main()
