# SPDX-License-Identifier: MIT
"""The X screen's pixels through xwd (TrueColor, blue in the lowest byte), and PNG files."""
import struct
import subprocess
import zlib


class Screen:
    """A snapshot of the whole screen of DISPLAY."""

    def __init__(self, display):
        data = subprocess.run(["xwd", "-root", "-silent", "-display", display],
                              check=True, capture_output=True).stdout
        fields = struct.unpack(">25I", data[:100])
        header_size, self.bytes_per_pixel, self.bytes_per_line = fields[0], fields[11] // 8, fields[12]
        self.width, self.height, ncolors = fields[4], fields[5], fields[19]
        if self.bytes_per_pixel < 3 or fields[7] != 0 or fields[14] != 0xFF0000:
            raise RuntimeError("expected little-endian TrueColor pixels from xwd")
        self.pixels = data[header_size + 12 * ncolors:]

    def pixel(self, x, y):
        """(red, green, blue) at x, y."""
        at = y * self.bytes_per_line + self.bytes_per_pixel * x
        blue, green, red = self.pixels[at:at + 3]
        return red, green, blue

    def save_png(self, path, left, top, width, height):
        rows = b"".join(b"\0" + b"".join(bytes(self.pixel(x, y)) for x in range(left, left + width))
                        for y in range(top, top + height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                      + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
