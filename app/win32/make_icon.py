#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the program's icon from its SVG picture at 16, 32, 48 and 256 pixels with
rsvg-convert and packs the PNG images into one Windows icon file.
Usage: make_icon.py PICTURE.svg ICON.ico"""
import struct
import subprocess
import sys

SIZES = (16, 32, 48, 256)


def main(picture, icon):
    images = [subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), picture],
                             check=True, capture_output=True).stdout for size in SIZES]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, image in zip(SIZES, images):
        # width and height 0 mean 256; no palette; one plane; 32 bits a pixel
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(icon, "wb") as out:
        out.write(header + directory + b"".join(images))


if __name__ == "__main__":
    main(*sys.argv[1:])
