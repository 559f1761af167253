"""What the shell's main window must look like to the desktop, whatever page
it shows, and the checks that read it from outside."""

import pathlib
import struct
import zlib

from .display import wait_until

# The editor's Persian name; the zero-width non-joiner (e2 80 8c) belongs to it.
TITLE = bytes.fromhex("d8aa d8af d988 db8c d986 e2808c daaf d8b1")
WM_CLASS = (b"io.dorvi.desktop.videoedit", b"Dorvi-videoedit")
DEFAULT_SIZE = (1280, 800)
MIN_SIZE = (480, 360)
ICON_FILE = pathlib.Path(__file__).resolve().parents[3] / "icons" / "32x32.png"

# Long enough for a window manager round trip on a loaded machine.
SETTLE_TIMEOUT = 20


def read_png_rgba(path):
    """(width, height, [(r, g, b, a), ...]) of an 8-bit RGBA PNG."""
    data = pathlib.Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    pos, chunks, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), f"{path}: not 8-bit RGBA, non-interlaced"
    raw = zlib.decompress(b"".join(chunks))
    stride, bpp = width * 4, 4
    rows, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 0xFF
        rows.append(line)
        previous = line
    pixels = [tuple(row[i:i + 4]) for row in rows for i in range(0, stride, 4)]
    return width, height, pixels


class WindowChecks:
    """Mixed into a ShellTestCase: one check per fact of the window."""

    def check_title(self, wid):
        self.assertEqual(self.display.property_bytes(wid, "_NET_WM_NAME"), TITLE)

    def check_class(self, wid):
        value = self.display.property_bytes(wid, "WM_CLASS")
        self.assertIsNotNone(value, "WM_CLASS is not set")
        self.assertEqual(tuple(value.rstrip(b"\0").split(b"\0")), WM_CLASS)

    def check_maximized(self, wid):
        # The window manager may apply the initial state a moment after mapping.
        wait_until(lambda: self.display.is_maximized(wid), SETTLE_TIMEOUT)
        state = self.display.state(wid)
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", state)
        self.assertIn("_NET_WM_STATE_MAXIMIZED_HORZ", state)

    def check_min_size_hint(self, wid):
        hints = self.display.normal_hints(wid)
        self.assertIsNotNone(hints, "WM_NORMAL_HINTS is not set")
        self.assertEqual(hints.get("min"), MIN_SIZE, f"WM_NORMAL_HINTS: {hints}")

    def check_icon(self, wid):
        icon = self.display.property_cardinals(wid, "_NET_WM_ICON")
        self.assertIsNotNone(icon, "_NET_WM_ICON is not set")
        self.assertEqual(icon[:2], [32, 32], "the first icon is not 32x32")
        argb = icon[2:2 + 32 * 32]
        self.assertEqual(len(argb), 32 * 32, "the icon has fewer pixels than 32x32")
        width, height, rgba = read_png_rgba(ICON_FILE)
        self.assertEqual((width, height), (32, 32))
        # Colour counts only where a pixel is not fully transparent.
        for index, ((r, g, b, a), got) in enumerate(zip(rgba, argb)):
            want = (a << 24) | (r << 16) | (g << 8) | b if a else 0
            seen = got if got >> 24 else 0
            if want != seen:
                self.fail(f"icon pixel {index % 32},{index // 32} is {got:#010x}, "
                          f"{ICON_FILE.name} has {want:#010x}")

    def unmaximize(self, wid):
        """Un-maximizes as a user would (the window manager's key) and waits
        for the window manager to have done it."""
        self.check_maximized(wid)
        self.display.toggle_maximize(wid)
        if not wait_until(lambda: not self.display.is_maximized(wid), SETTLE_TIMEOUT):
            self.fail(f"still maximized: {sorted(self.display.state(wid))}")

    def check_default_size(self, wid):
        self.unmaximize(wid)
        size = wait_until(lambda: self.display.size(wid) == DEFAULT_SIZE and DEFAULT_SIZE,
                          SETTLE_TIMEOUT) or self.display.size(wid)
        self.assertEqual(size, DEFAULT_SIZE, "inner size after un-maximizing")

    def check_resize_stops_at_min(self, wid):
        self.check_default_size(wid)
        self.display.request_size(wid, MIN_SIZE[0] // 2, MIN_SIZE[1] // 2)
        size = wait_until(lambda: self.display.size(wid) != DEFAULT_SIZE and
                          self.display.size(wid), SETTLE_TIMEOUT) or self.display.size(wid)
        self.assertEqual(size, MIN_SIZE, "size after asking for half the minimum")

    def check_all(self, wid):
        """Every fact, for builds whose page differs but whose window must not."""
        for check in (self.check_title, self.check_class, self.check_min_size_hint,
                      self.check_icon, self.check_default_size):
            with self.subTest(check.__name__):
                check(wid)
