"""The product's main window as the desktop sees it."""

import unittest

from harness.case import START_TIMEOUT, ShellTestCase
from harness.window_facts import WindowChecks


class MainWindow(WindowChecks, ShellTestCase):
    def setUp(self):
        super().setUp()
        self.shell = self.launch()
        self.wid = self.main_window(self.shell)

    def test_title_bytes(self):
        self.check_title(self.wid)

    def test_wm_class(self):
        self.check_class(self.wid)

    def test_opens_maximized(self):
        self.check_maximized(self.wid)

    def test_min_size_hint(self):
        self.check_min_size_hint(self.wid)

    def test_resize_stops_at_min_size(self):
        self.check_resize_stops_at_min(self.wid)

    def test_default_size_when_unmaximized(self):
        self.check_default_size(self.wid)

    def test_icon(self):
        self.check_icon(self.wid)

    def test_close_exits_zero(self):
        # Close a shell that has finished starting, as a user would.
        self.wait_for_report(lambda r: (r.body or {}).get("page") == "panel", "the panel",
                             process=self.shell)
        self.display.close(self.wid)
        self.assertEqual(self.shell.wait(START_TIMEOUT), 0, self.shell.describe())


if __name__ == "__main__":
    unittest.main()
