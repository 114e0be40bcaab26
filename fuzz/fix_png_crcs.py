#!/usr/bin/env python3
"""Rewrites the CRC of every complete chunk of a PNG stream in place.

The fuzz build accepts chunks whatever their CRC, so an input it found may stop at the first
CRC check in the normal build. Run this on such an input before it goes into
tests/data/regress/, so that the replay reaches the same code:
    fuzz/fix_png_crcs.py FILE...
For the pipeline target the last byte of a file holds the settings, not PNG data; it is kept.
"""
import struct
import sys
import zlib


def fix(data: bytearray) -> int:
    fixed = 0
    at = 8
    while at + 12 <= len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        end = at + 8 + length
        if end + 4 > len(data):
            break
        crc = zlib.crc32(bytes(data[at + 4:end])) & 0xFFFFFFFF
        if data[end:end + 4] != struct.pack(">I", crc):
            data[end:end + 4] = struct.pack(">I", crc)
            fixed += 1
        at = end + 4
    return fixed


def main() -> None:
    for name in sys.argv[1:]:
        with open(name, "rb") as f:
            data = bytearray(f.read())
        count = fix(data)
        with open(name, "wb") as f:
            f.write(data)
        print(f"{name}: {count} CRC(s) rewritten")


if __name__ == "__main__":
    main()
