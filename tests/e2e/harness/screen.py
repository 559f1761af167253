"""What the screen shows: the root window read with xwd, as rows of RGB
pixels, and written as PNG (Python's zlib only) for a person to look at."""

import re
import struct
import subprocess
import zlib

_HEADER_FIELDS = 25  # CARD32 fields of an XWD header, before the window name


class Picture:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows  # rows: bytes of RGB

    def count(self, rgb):
        """How many pixels are exactly rgb: flat fills are, in a window
        without colour management."""
        wanted = bytes(rgb)
        pattern = re.compile(re.escape(wanted))
        found = 0
        for row in self.rows:
            found += sum(1 for match in pattern.finditer(row) if match.start() % 3 == 0)
        return found

    def columns(self, rgb):
        """(leftmost, rightmost) x of the pixels that are exactly rgb, or None."""
        pattern = re.compile(re.escape(bytes(rgb)))
        xs = [match.start() // 3 for row in self.rows for match in pattern.finditer(row)
              if match.start() % 3 == 0]
        return (min(xs), max(xs)) if xs else None

    def write_png(self, path):
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
        raw = b"".join(b"\0" + row for row in self.rows)
        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        with open(path, "wb") as out:
            out.write(png)


def _shift(mask):
    return (mask & -mask).bit_length() - 1


def parse_xwd(data):
    """A Picture of a ZPixmap XWD dump with 24 or 32 bits a pixel."""
    fields = struct.unpack(">" + "I" * _HEADER_FIELDS, data[:4 * _HEADER_FIELDS])
    header_size, _, pixmap_format, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError(f"unexpected XWD dump: format {pixmap_format}, {bits_per_pixel} bits a pixel")
    start = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    shifts = [_shift(mask) for mask in masks]
    fast = step == 4 and order == "little" and masks == (0xff0000, 0xff00, 0xff)
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        row = bytearray(width * 3)
        if fast:
            row[0::3], row[1::3], row[2::3] = line[2::4], line[1::4], line[0::4]
        else:
            for x in range(width):
                pixel = int.from_bytes(line[x * step:(x + 1) * step], order)
                for channel in range(3):
                    row[x * 3 + channel] = (pixel & masks[channel]) >> shifts[channel]
        rows.append(bytes(row))
    return Picture(width, height, rows)


def capture(env, attempts=5):
    """The whole screen of the display that env's DISPLAY names."""
    # xwd asks for the attributes of every window on the screen; one that
    # goes meanwhile (a window of the shell being replaced) fails the run
    # with BadWindow, and the next run no longer sees it.
    for _ in range(attempts):
        done = subprocess.run(["xwd", "-root", "-silent"], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30)
        if done.returncode == 0:
            return parse_xwd(done.stdout)
        if b"BadWindow" not in done.stderr:
            break
    raise AssertionError(f"xwd failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
