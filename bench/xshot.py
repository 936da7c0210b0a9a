#!/usr/bin/python3
"""Writes a picture of an X screen (the whole root window, or one window
and what covers it) as PNG, with python3-xlib and nothing else.

    DISPLAY=:N xshot.py OUT.png [WINDOW_ID]
"""
import struct
import sys
import zlib

from Xlib import X, display


def png(width, height, rgb_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rgb_rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    d = display.Display()
    root = d.screen().root
    x = y = 0
    geometry = root.get_geometry()
    width, height = geometry.width, geometry.height
    if len(sys.argv) == 3:
        window = d.create_resource_object("window", int(sys.argv[2], 0))
        g = window.get_geometry()
        at = window.translate_coords(root, 0, 0)
        x, y, width, height = -at.x, -at.y, g.width, g.height
    image = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    stride = len(data) // height
    rows = []
    for r in range(height):
        line = data[r * stride:r * stride + 4 * width]
        # 32-bit pixels, blue green red x in memory.
        rgb = bytearray(3 * width)
        rgb[0::3] = line[2::4]
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(bytes(rgb))
    with open(sys.argv[1], "wb") as f:
        f.write(png(width, height, rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
