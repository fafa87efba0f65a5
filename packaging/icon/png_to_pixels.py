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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_to_ico import convert  # noqa: E402


def pixel_bytes(rows):
    out = bytearray()
    for row in rows:
        for r, g, b, a in row:
            out += struct.pack("<I", (a << 24) | ((r * a + 127) // 255 << 16) | ((g * a + 127) // 255 << 8) |
                               (b * a + 127) // 255)
    return bytes(out)


if __name__ == "__main__":
    sys.exit(convert(sys.argv, "INPUT.png OUTPUT.argb", pixel_bytes))
