#!/usr/bin/env python3
"""Unpacks the rendered 255 x 255 PNG of the program icon into bare pixels.

  png_to_pixels.py INPUT.png OUTPUT.argb

The output is what a window needs without decoding anything: 255 rows of
255 pixels, top-down, each a 32-bit little-endian word 0xAARRGGBB with the
colour premultiplied by alpha (Qt's QImage::Format_ARGB32_Premultiplied on
the x86 machines the program runs on); 260,100 bytes, no header. The Qt
window wraps these bytes where they lie in the program, so no PNG decoder
runs (nor Qt's image plugins load) before the window shows.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_to_ico import SIZE, read_png  # noqa: E402


def pixel_bytes(rows):
    out = bytearray()
    for row in rows:
        for r, g, b, a in row:
            out += struct.pack("<I", (a << 24) | ((r * a + 127) // 255 << 16) | ((g * a + 127) // 255 << 8) |
                               (b * a + 127) // 255)
    return bytes(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: png_to_pixels.py INPUT.png OUTPUT.argb\n")
        return 2
    try:
        width, height, rows = read_png(argv[1])
        if (width, height) != (SIZE, SIZE):
            raise ValueError(f"{argv[1]}: {width} x {height}, not {SIZE} x {SIZE}")
        data = pixel_bytes(rows)
    except (OSError, ValueError, zlib.error) as e:
        sys.stderr.write(f"png_to_pixels.py: {e}\n")
        return 1
    with open(argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
