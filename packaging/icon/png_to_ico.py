#!/usr/bin/env python3
"""Packs the rendered 255 x 255 PNG of the program icon into the Windows icon.

  png_to_ico.py INPUT.png OUTPUT.ico

The .ico holds one image: 255 x 255 (the directory says 255), 24 bits per
pixel, no palette, and a 1-bit mask; 204,040 bytes of image data (a 40-byte
BITMAPINFOHEADER with height 510, 255 rows of 768 bytes of colour, 255 rows
of 32 bytes of mask), rows bottom-up. A pixel at least half opaque keeps its
colour; any other is black and masked out. The pixels are the renderer's:
this script only reads the PNG and rearranges its bytes. Standard library
only, so that the Windows build needs nothing more than Python 3 on the host.
"""
import os
import struct
import sys
import zlib

SIZE = 255
IMAGE_BYTES = 204040


def read_png(path):
    """Rows of (r, g, b, a) tuples from an 8-bit RGB or RGBA, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos = 8
    header = None
    idat = bytearray()
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError(f"{path}: no IHDR chunk")
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: wants 8-bit RGB or RGBA without interlacing, "
                         f"not depth {depth}, colour type {colour_type}, interlace {interlace}")
    channels = 4 if colour_type == 6 else 3
    stride = width * channels
    raw = zlib.decompress(bytes(idat))
    if len(raw) != height * (stride + 1):
        raise ValueError(f"{path}: {len(raw)} bytes of image data, not {height * (stride + 1)}")

    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 0:
                continue
            if kind == 1:
                predictor = left
            elif kind == 2:
                predictor = up
            elif kind == 3:
                predictor = (left + up) // 2
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
            else:
                raise ValueError(f"{path}: row {y} has unknown filter {kind}")
            line[i] = (line[i] + predictor) & 0xFF
        previous = line
        if channels == 4:
            rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
        else:
            rows.append([tuple(line[x:x + 3]) + (255,) for x in range(0, stride, 3)])
    return width, height, rows


def ico_bytes(rows):
    colour_stride = (SIZE * 3 + 3) // 4 * 4   # 768
    mask_stride = (SIZE + 31) // 32 * 4       # 32
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            if a >= 128:
                line += bytes((b, g, r))
            else:
                line += b"\x00\x00\x00"
                bits[x // 8] |= 0x80 >> (x % 8)  # 1: transparent
        line += bytes(colour_stride - len(line))
        colour += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 24, 0, len(colour), 0, 0, 0, 0)
    image = header + colour + mask
    if len(image) != IMAGE_BYTES:
        raise AssertionError(f"{len(image)} bytes of image data, not {IMAGE_BYTES}")
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(image), 6 + 16)
    return directory + entry + image


def convert(argv, usage, to_bytes):
    """The command line of a converter of the rendered icon: INPUT.png OUTPUT,
    OUTPUT holding to_bytes(rows) of the 255 x 255 image. The exit status."""
    name = os.path.basename(argv[0])
    if len(argv) != 3:
        sys.stderr.write(f"usage: {name} {usage}\n")
        return 2
    try:
        width, height, rows = read_png(argv[1])
        if (width, height) != (SIZE, SIZE):
            raise ValueError(f"{argv[1]}: {width} x {height}, not {SIZE} x {SIZE}")
        data = to_bytes(rows)
    except (OSError, ValueError, zlib.error) as e:
        sys.stderr.write(f"{name}: {e}\n")
        return 1
    with open(argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(convert(sys.argv, "INPUT.png OUTPUT.ico", ico_bytes))
