#!/usr/bin/env python3
"""Checks the icon files that the build renders from the drawing.

  icon_check.py ICON_BUILD_DIR [APP_ID]

The PNGs must have their exact sizes: the window icon's, and with APP_ID the
desktop's sizes named after it. The Windows icon must keep its form: one
image, 255 x 255 with 255 in the directory, 24 bits per pixel with no palette
and a 1-bit mask, 204,040 bytes of image data; and its pixels must be the
drawing's, the right way up and in the right colour order, which a few points
of known colour show. The .ico is read here byte by byte, with no decoder of
the build's.
"""
import os
import struct
import sys

SIZE = 255
COLOUR_STRIDE = 768
MASK_STRIDE = 32

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def png_header(path):
    with open(path, "rb") as f:
        data = f.read(33)
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">IIBB", data[16:26])  # width, height, depth, colour type


def check_pngs(build_dir, app_id):
    expected = [(os.path.join(build_dir, "vpo-analyzer-255.png"), 255)]
    for size in (16, 24, 32, 48, 64, 128, 256) if app_id else ():
        expected.append((os.path.join(build_dir, "hicolor", f"{size}x{size}", "apps", f"{app_id}.png"), size))
    for path, size in expected:
        if not os.path.exists(path):
            failures.append(f"missing: {path}")
            continue
        header = png_header(path)
        check(header is not None, f"{path}: not a PNG file")
        if header:
            width, height, depth, colour_type = header
            check((width, height) == (size, size), f"{path}: {width} x {height}, not {size} x {size}")
            check((depth, colour_type) == (8, 6), f"{path}: depth {depth}, colour type {colour_type}, not 8-bit RGBA")


# Points of the drawing (x, y from the top left) and what the icon holds there.
POINTS = [
    # (x, y, what, expected colour (r, g, b) or None for transparent)
    (0, 0, "the corner outside the rounded square", None),
    (254, 254, "the opposite corner", None),
    (90, 170, "the chip", (244, 248, 242)),
    (90, 128, "the pulse line's level part", (22, 128, 58)),
    (116, 104, "the pulse line's upward peak", (22, 128, 58)),
    (116, 150, "the chip under the upward peak", (244, 248, 242)),
    (132, 155, "the pulse line's downward peak", (22, 128, 58)),
    (62, 128, "a pin on the left", (214, 232, 214)),
]


def ico_pixel(data, image_offset, x, y):
    """Colour (r, g, b) and whether the mask leaves it visible."""
    row = SIZE - 1 - y  # rows are stored bottom-up
    colour_at = image_offset + 40 + row * COLOUR_STRIDE + x * 3
    b, g, r = data[colour_at:colour_at + 3]
    mask_at = image_offset + 40 + SIZE * COLOUR_STRIDE + row * MASK_STRIDE + x // 8
    transparent = bool(data[mask_at] & (0x80 >> (x % 8)))
    return (r, g, b), not transparent


def check_ico(path):
    if not os.path.exists(path):
        failures.append(f"missing: {path}")
        return
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    check((reserved, kind, count) == (0, 1, 1), f"{path}: directory {reserved}, {kind}, {count}: want one icon")
    width, height, colours, reserved2, planes, bits, length, offset = struct.unpack("<BBBBHHII", data[6:22])
    check((width, height) == (255, 255), f"{path}: directory says {width} x {height}, not 255 x 255")
    check((colours, reserved2, planes, bits) == (0, 0, 1, 24),
          f"{path}: directory entry colours {colours}, planes {planes}, {bits} bits per pixel")
    check(length == 204040, f"{path}: {length} bytes of image data, not 204040")
    check(offset == 22 and len(data) == offset + length, f"{path}: image at {offset}, file of {len(data)} bytes")
    if failures:
        return
    (header_size, bmp_width, bmp_height, bmp_planes, bmp_bits, compression, _, _, _, used, _) = struct.unpack(
        "<IiiHHIIiiII", data[offset:offset + 40])
    check((header_size, bmp_width, bmp_height) == (40, 255, 510),
          f"{path}: bitmap header {header_size} bytes, {bmp_width} x {bmp_height}")
    check((bmp_planes, bmp_bits, compression, used) == (1, 24, 0, 0),
          f"{path}: bitmap planes {bmp_planes}, {bmp_bits} bits, compression {compression}, palette {used}")
    for x, y, what, expected in POINTS:
        colour, visible = ico_pixel(data, offset, x, y)
        if expected is None:
            check(not visible and colour == (0, 0, 0), f"{path}: ({x}, {y}), {what}: {colour}, not transparent")
        else:
            near = all(abs(a - b) <= 6 for a, b in zip(colour, expected))
            check(visible and near, f"{path}: ({x}, {y}), {what}: {colour} visible={visible}, want {expected}")


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write("usage: icon_check.py ICON_BUILD_DIR [APP_ID]\n")
        return 2
    build_dir = argv[1]
    app_id = argv[2] if len(argv) == 3 else None
    check_ico(os.path.join(build_dir, "vpo-analyzer.ico"))
    check_pngs(build_dir, app_id)
    for failure in failures:
        print(failure)
    if not failures:
        print("icon files ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
