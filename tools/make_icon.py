#!/usr/bin/env python3
"""Renders res/icon/chip.txt into res/porvik.ico: 256 px (PNG-compressed), 48, 32, 24 and 16 px
images, all 32 bits per pixel with alpha. Standard library only."""

import argparse
import pathlib
import struct
import sys
import zlib

SIZES = (256, 48, 32, 24, 16)
SAMPLES = 4  # per pixel and axis, for smooth edges


def parse_colour(text):
    digits = text.lstrip("#")
    if len(digits) not in (6, 8):
        raise ValueError(f"bad colour {text}")
    values = [int(digits[i:i + 2], 16) for i in range(0, len(digits), 2)]
    if len(values) == 3:
        values.append(255)
    return tuple(v / 255.0 for v in values)


def parse_drawing(path):
    canvas = None
    shapes = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        # colours start with '#' too, so only whole lines are comments
        words = [] if line.lstrip().startswith("#") else line.split()
        if not words:
            continue
        kind, args = words[0], words[1:]
        try:
            if kind == "canvas":
                canvas = float(args[0])
            elif kind == "rect":
                x0, y0, x1, y1, radius = map(float, args[:5])
                shapes.append(("rect", (x0, y0, x1, y1, radius), parse_colour(args[5])))
            elif kind == "circle":
                cx, cy, radius = map(float, args[:3])
                shapes.append(("circle", (cx, cy, radius), parse_colour(args[3])))
            else:
                raise ValueError(f"unknown shape {kind}")
        except (IndexError, ValueError) as error:
            sys.exit(f"{path}:{number}: {error}")
    if canvas is None:
        sys.exit(f"{path}: no canvas line")
    return canvas, shapes


def bounds(kind, geometry):
    if kind == "rect":
        return geometry[:4]
    cx, cy, radius = geometry
    return cx - radius, cy - radius, cx + radius, cy + radius


def inside(kind, geometry, x, y):
    if kind == "circle":
        cx, cy, radius = geometry
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    x0, y0, x1, y1, radius = geometry
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    # distance into the nearest corner's square decides the rounding
    dx = max(x0 + radius - x, x - (x1 - radius), 0.0)
    dy = max(y0 + radius - y, y - (y1 - radius), 0.0)
    return dx * dx + dy * dy <= radius * radius


def render(canvas, shapes, size):
    """Premultiplied RGBA floats, row-major from the top."""
    pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]
    scale = canvas / size
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    for kind, geometry, (r, g, b, a) in shapes:
        left, top, right, bottom = bounds(kind, geometry)
        for py in range(max(0, int(top / scale)), min(size, int(bottom / scale) + 1)):
            for px in range(max(0, int(left / scale)), min(size, int(right / scale) + 1)):
                hits = sum(
                    inside(kind, geometry, (px + ox) * scale, (py + oy) * scale)
                    for oy in offsets for ox in offsets)
                if not hits:
                    continue
                alpha = a * hits / (SAMPLES * SAMPLES)
                pixel = pixels[py * size + px]
                keep = 1.0 - alpha
                pixel[0] = r * alpha + pixel[0] * keep
                pixel[1] = g * alpha + pixel[1] * keep
                pixel[2] = b * alpha + pixel[2] * keep
                pixel[3] = alpha + pixel[3] * keep
    return pixels


def straight_rgba(pixel):
    """One pixel as straight (not premultiplied) 8-bit RGBA."""
    alpha = pixel[3]
    if alpha <= 0.0:
        return 0, 0, 0, 0
    return tuple(round(min(1.0, c / alpha) * 255) for c in pixel[:3]) + (round(alpha * 255),)


def png_image(pixels, size):
    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    rows = bytearray()
    for y in range(size):
        rows.append(0)  # no filter
        for x in range(size):
            rows.extend(straight_rgba(pixels[y * size + x]))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def bmp_image(pixels, size):
    """A DIB as icons hold it: header with doubled height, BGRA rows bottom-up, AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    for y in reversed(range(size)):
        mask_row = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = straight_rgba(pixels[y * size + x])
            colour.extend((b, g, r, a))
            if a == 0:
                mask_row[x // 8] |= 0x80 >> (x % 8)
        mask.extend(mask_row)
    return header + bytes(colour) + bytes(mask)


def ico_file(images):
    """images: (size, data) pairs, in directory order."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = bytearray()
    for size, data in images:
        entries.extend(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                                   len(data), offset))
        offset += len(data)
    return directory + bytes(entries) + b"".join(data for _, data in images)


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", type=pathlib.Path, default=root / "res/icon/chip.txt")
    parser.add_argument("--output", type=pathlib.Path, default=root / "res/porvik.ico")
    parser.add_argument("--icon-theme", type=pathlib.Path,
                        help="also write each size as DIR/<n>x<n>/apps/porvik.png, the layout "
                             "of a freedesktop icon theme")
    options = parser.parse_args()

    canvas, shapes = parse_drawing(options.source)
    images = []
    for size in SIZES:
        pixels = render(canvas, shapes, size)
        images.append((size, png_image(pixels, size) if size >= 256 else bmp_image(pixels, size)))
        if options.icon_theme:
            png = options.icon_theme / f"{size}x{size}" / "apps" / "porvik.png"
            png.parent.mkdir(parents=True, exist_ok=True)
            png.write_bytes(png_image(pixels, size))
    options.output.write_bytes(ico_file(images))
    print(f"wrote {options.output} ({', '.join(str(s) for s in SIZES)} px)")


if __name__ == "__main__":
    main()
