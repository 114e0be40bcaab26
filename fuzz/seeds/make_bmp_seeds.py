#!/usr/bin/env python3
"""Writes the small BMP files the BMP and pipeline fuzz targets start from: one per header form
and pixel format the reader knows, each a few pixels, some with transparent pixels beside
opaque ones so that the alpha filter has work to do. Run from anywhere; writes into bmp/."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bmp")
WIDTH, HEIGHT = 5, 3


def row_stride(width, bits):
    return (width * bits + 31) // 32 * 4


def pixels_32(alpha=True):
    """Rows of blue, green, red and a fourth byte: every third pixel transparent, or all 0."""
    rows = []
    for y in range(HEIGHT):
        row = b""
        for x in range(WIDTH):
            a = (255 if (x + y) % 3 else 0) if alpha else 0
            row += bytes([40 * x, 60 * y, 200 - 30 * x, a])
        rows.append(row)
    return rows


def pack_rows(rows, width, bits):
    stride = row_stride(width, bits)
    return b"".join(r + b"\0" * (stride - len(r)) for r in rows)


def info_header(size, width, height, bits, compression=0, colors=0, masks=None, extra=0):
    head = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, 0,
                       2835, 2835, colors, 0)
    if size >= 52:
        m = masks or (0, 0, 0)
        head += struct.pack("<III", *m)
    if size >= 56:
        head += struct.pack("<I", 0xFF000000 if masks else 0)
    head += b"\0" * (size - len(head))
    return head


def bmp(header, table, pixels, gap=0):
    offset = 14 + len(header) + len(table) + gap
    file_header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return file_header + header + table + b"\0" * gap + pixels


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(HERE, exist_ok=True)
    rgba = pack_rows(pixels_32(), WIDTH, 32)
    write("argb32-bottom-up.bmp", bmp(info_header(40, WIDTH, HEIGHT, 32), b"", rgba))
    write("argb32-top-down.bmp", bmp(info_header(40, WIDTH, -HEIGHT, 32), b"", rgba))
    write("argb32-gap.bmp", bmp(info_header(40, WIDTH, HEIGHT, 32), b"", rgba, gap=6))
    write("argb32-v4.bmp", bmp(info_header(108, WIDTH, HEIGHT, 32), b"", rgba))
    write("argb32-v5.bmp", bmp(info_header(124, WIDTH, HEIGHT, 32), b"", rgba))
    write("xrgb32-opaque.bmp",
          bmp(info_header(40, WIDTH, HEIGHT, 32), b"", pack_rows(pixels_32(False), WIDTH, 32)))
    masks = struct.pack("<III", 0x00FF0000, 0x0000FF00, 0x000000FF)
    write("bitfields32.bmp", bmp(info_header(40, WIDTH, HEIGHT, 32, compression=3), masks, rgba))
    write("bitfields32-v5.bmp",
          bmp(info_header(124, WIDTH, HEIGHT, 32, compression=3,
                          masks=(0x00FF0000, 0x0000FF00, 0x000000FF)), b"", rgba))

    rgb = [b"".join(bytes([40 * x, 60 * y, 90]) for x in range(WIDTH)) for y in range(HEIGHT)]
    write("rgb24.bmp", bmp(info_header(40, WIDTH, HEIGHT, 24), b"", pack_rows(rgb, WIDTH, 24)))
    core = struct.pack("<IHHHH", 12, WIDTH, HEIGHT, 1, 24)
    write("rgb24-core.bmp", bmp(core, b"", pack_rows(rgb, WIDTH, 24)))

    rgb555 = [b"".join(struct.pack("<H", (x << 10) | (y << 5) | 7) for x in range(WIDTH))
              for y in range(HEIGHT)]
    write("rgb555.bmp", bmp(info_header(40, WIDTH, HEIGHT, 16), b"", pack_rows(rgb555, WIDTH, 16)))
    masks565 = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    write("rgb565.bmp", bmp(info_header(40, WIDTH, HEIGHT, 16, compression=3), masks565,
                            pack_rows(rgb555, WIDTH, 16)))

    table = b"".join(bytes([i * 16, 255 - i * 16, i * 8, 0]) for i in range(16))
    idx8 = [bytes((x + y) % 16 for x in range(WIDTH)) for y in range(HEIGHT)]
    write("indexed8.bmp", bmp(info_header(40, WIDTH, HEIGHT, 8, colors=16), table,
                              pack_rows(idx8, WIDTH, 8)))
    core8 = struct.pack("<IHHHH", 12, WIDTH, HEIGHT, 1, 8)
    table3 = b"".join(bytes([i, 255 - i, i // 2]) for i in range(256))
    write("indexed8-core.bmp", bmp(core8, table3, pack_rows(idx8, WIDTH, 8)))
    idx4 = [bytes([(x * 16 + x + 1) & 0xFF for x in range(3)]) for _ in range(HEIGHT)]
    write("indexed4.bmp", bmp(info_header(40, WIDTH, HEIGHT, 4), table,
                              pack_rows(idx4, WIDTH, 4)))
    mono_table = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    mono = [bytes([0b10110000 >> y]) for y in range(HEIGHT)]
    write("mono1.bmp", bmp(info_header(40, WIDTH, HEIGHT, 1), mono_table,
                           pack_rows(mono, WIDTH, 1)))


if __name__ == "__main__":
    main()
