"""Builds with other panel addresses (variants the main build makes)."""

import time
import unittest

from harness.case import START_TIMEOUT, ShellTestCase, variant
from harness.window_facts import WindowChecks

# Variant build -> why it must show the built-in page: none of these begins
# with the four bytes "http".
FALLBACK_VARIANTS = {
    "empty": "an empty address",
    "short": "an address shorter than four bytes",
    "capitalised_scheme": "HTTPS:// in capitals",
    "other_scheme": "a file:// address",
}

# How long a fallback shell is watched for a request. A shell that wrongly
# loads a web page asks for it within a second or so of its window.
QUIET_PERIOD = 3


class FallbackBuilds(WindowChecks, ShellTestCase):
    def check_fallback(self, name):
        process = self.launch(self.settings.variant_shell(name))
        wid = self.main_window(process)
        self.check_all(wid)
        time.sleep(QUIET_PERIOD)
        self.assertTrue(process.running(), process.describe())
        self.assert_no_traffic("the built-in page must not reach any server")


def _fallback_test(name, why):
    @variant(name)
    def test(self):
        self.check_fallback(name)
    test.__doc__ = f"{why} shows the built-in page, in the same window"
    return test


for _name, _why in FALLBACK_VARIANTS.items():
    setattr(FallbackBuilds, f"test_{_name}", _fallback_test(_name, _why))


class InvalidBuild(ShellTestCase):
    @variant("invalid")
    def test_exits_before_any_window(self):
        """"http" alone begins like a web address but does not parse."""
        spy = self.display.spy_client_list()
        process = self.launch(self.settings.variant_shell("invalid"))
        status = process.wait(START_TIMEOUT)
        spy.stop()
        # Greater than zero: an exit of its own, not a crash.
        self.assertGreater(status, 0, process.describe())
        self.assertRegex(process.stderr(), r"(?m)^invalid DORVI_PANEL_URL: \S")
        self.assertEqual(spy.windows_seen(), set(), "a window was managed")
        self.assert_no_traffic("a shell that refuses its address must not reach any server")


if __name__ == "__main__":
    unittest.main()
