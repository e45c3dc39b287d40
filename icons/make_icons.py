#!/usr/bin/env python3
"""Draws the application icon into this folder: 32x32.png, 128x128.png and 128x128@2x.png.

A developer's tool (Python's standard library only), run by hand when the icon changes; the
PNG files are committed and the build only reads them. The icon: a rounded square in the
interface's ink colour with a "V" whose left stroke has the window's paper colour and whose
right stroke has the teal accent. Each pixel is the mean of SAMPLES x SAMPLES points, which
smooths the edges.
"""
import pathlib
import struct
import zlib

INK = (0x37, 0x35, 0x2F)
PAPER = (0xF7, 0xF6, 0xF3)
TEAL = (0x31, 0x97, 0x95)
SAMPLES = 4

INSET, RADIUS = 0.06, 0.2  # of the square's side
STROKE = 0.065  # half the width of a stroke of the V
LEFT_TOP, RIGHT_TOP, BOTTOM = (0.29, 0.29), (0.71, 0.29), (0.5, 0.73)


def in_rounded_square(x, y):
    lo, hi = INSET + RADIUS, 1 - INSET - RADIUS
    dx = max(lo - x, 0, x - hi)
    dy = max(lo - y, 0, y - hi)
    return dx * dx + dy * dy <= RADIUS * RADIUS


def near_segment(x, y, a, b, r):
    ax, ay = a
    bx, by = b
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
    px, py = ax + t * vx - x, ay + t * vy - y
    return px * px + py * py <= r * r


def colour_at(x, y):
    """The colour (r, g, b) at a point of the unit square, or None outside the icon."""
    if not in_rounded_square(x, y):
        return None
    if near_segment(x, y, RIGHT_TOP, BOTTOM, STROKE):
        return TEAL
    if near_segment(x, y, LEFT_TOP, BOTTOM, STROKE):
        return PAPER
    return INK


def render(size):
    rows = []
    n = SAMPLES
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        r, g, b, covered = r + c[0], g + c[1], b + c[2], covered + 1
            if covered:
                row += bytes((round(r / covered), round(g / covered), round(b / covered), round(255 * covered / (n * n))))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    raw = b"".join(b"\0" + row for row in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    here = pathlib.Path(__file__).resolve().parent
    for name, size in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
        (here / name).write_bytes(png(size, render(size)))
        print(f"wrote {name} ({size}x{size})")


if __name__ == "__main__":
    main()
