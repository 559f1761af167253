"""The desktop entry we install against the window the shell really opens:
an X desktop ties a window to its menu entry, icon and launch feedback by
matching StartupWMClass with the window's WM_CLASS."""

import unittest

from harness.case import ShellTestCase

DESKTOP_ID = "io.dorvi.desktop.videoedit"


def desktop_entry_keys(path):
    """The keys of the [Desktop Entry] group, values as written."""
    keys, group = {}, None
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("["):
            group = line.strip()
        elif group == "[Desktop Entry]":
            key, _, value = line.partition("=")
            keys[key.strip()] = value.strip()
    return keys


class DesktopEntry(ShellTestCase):
    def setUp(self):
        super().setUp()
        # As the build merged it with the catalogues, beside the program.
        self.entry = desktop_entry_keys(self.settings.shell.parent / "data" / f"{DESKTOP_ID}.desktop")
        self.shell = self.launch()
        self.wid = self.main_window(self.shell)

    def test_startup_wm_class_is_window_class(self):
        value = self.display.property_bytes(self.wid, "WM_CLASS")
        self.assertIsNotNone(value, "WM_CLASS is not set")
        parts = value.rstrip(b"\0").split(b"\0")
        self.assertEqual(len(parts), 2, f"WM_CLASS is {value!r}")
        # Desktops compare StartupWMClass with res_class, the second string.
        self.assertEqual(self.entry.get("StartupWMClass", "").encode(), parts[1],
                         f"WM_CLASS is {value!r}")

    def test_persian_name_is_window_title(self):
        self.assertEqual(self.entry.get("Name[fa]", "").encode(),
                         self.display.property_bytes(self.wid, "_NET_WM_NAME"))


if __name__ == "__main__":
    unittest.main()
