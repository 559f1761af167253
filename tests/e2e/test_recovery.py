"""The window survives what goes wrong on a desktop: a web process that is
killed, a start with the server down or the name not resolving, and a
certificate that does not verify. Each ends on the shell's own page or on
the panel loaded again, with its calls answered."""

import os
import pathlib
import signal
import subprocess
import time
import unittest

from harness import display, fakes, screen
from harness.case import ShellTestCase, variant

# The Retry button's fill, found on no page of the panel's.
RETRY_BUTTON = (0x2f, 0x6f, 0xdf)
# A button is thousands of pixels; a stray anti-aliased edge is a few.
BUTTON_PIXELS = 1000
WEB_PROCESS = "WebKitWebProces"  # process names are cut to 15 bytes
# The shell's first retries come 2, 4 and 8 s apart: waits longer than these
# tell an automatic retry from none.
QUIET_SPELL = 10
# After the failure, automatic retries come at 2, 6, 14 and 30 s: from this
# long after the page showed, the next one is several seconds away.
BETWEEN_RETRIES = 17

def _ip(*argv):
    subprocess.run(["ip", *argv], check=True, stdin=subprocess.DEVNULL, capture_output=True)


PANEL_SCRIPT = """
const call = await e2e.call("app.version");
e2e.report({kind: "panel", call});
"""


class RecoveryCase(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.serve_panel(PANEL_SCRIPT)

    def panel_reports(self):
        return [r for r in self.web.reports
                if isinstance(r.body, dict) and r.body.get("kind") == "panel"]

    def wait_for_panel(self, count, process, timeout=60):
        """The count-th load of the panel, which must have had its call answered."""
        self.wait_for_report(lambda _: len(self.panel_reports()) >= count,
                             f"the panel, load {count}", timeout, process)
        body = self.panel_reports()[count - 1].body
        self.assertEqual(body["call"], {"ok": "1.1.0"}, "the panel's call after the load")

    def panel_requests(self):
        path = self.settings.panel_url_parts().path
        return [r for r in self.web.requests
                if r.method == "GET" and r.host == self.settings.panel_host and r.path == path]

    def builtin_page_shown(self):
        return screen.capture(self.display.env).count(RETRY_BUTTON) >= BUTTON_PIXELS

    def wait_for_builtin_page(self, process, timeout=60, name=""):
        if not display.wait_until(self.builtin_page_shown, timeout, interval=0.5):
            self.fail(f"the shell's own page did not show\nrequests:\n{self.web.describe()}\n"
                      f"{process.describe()}")
        self.keep_screenshot(name)

    def assert_builtin_page_stays(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertTrue(self.builtin_page_shown(), "the shell's own page went away")
            time.sleep(1)

    def keep_screenshot(self, name=""):
        """With DORVI_E2E_SCREENSHOTS set, the screen as it is now, as a PNG
        named after the test, for a person to look at."""
        folder = os.environ.get("DORVI_E2E_SCREENSHOTS")
        if folder:
            pathlib.Path(folder).mkdir(parents=True, exist_ok=True)
            stem = ".".join([*self.id().rsplit(".", 2)[-2:], *([name] if name else [])])
            screen.capture(self.display.env).write_png(pathlib.Path(folder) / f"{stem}.png")

    def kill_web_process(self, process):
        """SIGKILL to every web process of the shell, as the out-of-memory
        killer would send it."""
        found = display.wait_until(lambda: fakes.descendants_named(process.pid, WEB_PROCESS), 30)
        self.assertTrue(found, f"no web process under the shell\n{process.describe()}")
        for pid in found:
            os.kill(pid, signal.SIGKILL)
        display.wait_until(lambda: not set(found) & set(fakes.descendants_named(process.pid, WEB_PROCESS)), 10)


class EngineGone(RecoveryCase):
    def test_panel_loaded_at_the_first_try_shows_no_page_of_the_shell(self):
        process = self.launch()
        self.main_window(process)
        self.wait_for_panel(1, process)
        self.assertFalse(self.builtin_page_shown(), "the shell's own page over a panel that loaded")
        self.assertEqual(len(self.panel_requests()), 1, self.web.describe())

    def test_killed_web_process_loads_the_panel_again(self):
        process = self.launch()
        self.main_window(process)
        self.wait_for_panel(1, process)
        self.kill_web_process(process)
        self.wait_for_panel(2, process)
        self.assertEqual(len(self.panel_requests()), 2, self.web.describe())
        self.assertTrue(process.running(), process.describe())

    def test_web_process_that_keeps_ending_stops_at_the_limit(self):
        process = self.launch()
        window = self.main_window(process)
        for load in (1, 2, 3):
            self.wait_for_panel(load, process)
            self.kill_web_process(process)
        self.wait_for_builtin_page(process)
        self.assert_builtin_page_stays(QUIET_SPELL)
        self.assertEqual(len(self.panel_requests()), 3, f"reloaded past the limit:\n{self.web.describe()}")
        # Its button gives the engine another chance.
        self.display.press(window, "Return")
        self.wait_for_panel(4, process)

    @variant("empty")
    def test_fallback_page_is_loaded_again_up_to_the_limit(self):
        process = self.launch(self.settings.variant_shell("empty"))
        self.main_window(process)
        for _ in range(3):
            # The blank page says nothing when it has loaded. A web process
            # killed before it has told WebKit its id takes the shell with
            # it (WebKit's "readPIDFromPeer" abort), so give it time.
            time.sleep(2)
            self.kill_web_process(process)
            # A new web process comes only with a new load.
            self.assertTrue(display.wait_until(lambda: fakes.descendants_named(process.pid, WEB_PROCESS), 30),
                            f"nothing loaded after the web process ended\n{process.describe()}")
        self.wait_for_builtin_page(process)
        self.assert_no_traffic("the fallback page reached a server")


class Unreachable(RecoveryCase):
    def test_panel_loads_by_itself_once_the_server_is_up(self):
        self.web.stop()
        process = self.launch()
        self.main_window(process)
        self.wait_for_builtin_page(process)
        self.web.start()
        # Within the retry interval, with no input from the user.
        self.wait_for_panel(1, process, timeout=30)

    def test_page_in_the_language_of_the_locale(self):
        # Persian is written right to left: its button sits right of centre.
        self.web.stop()
        for lang, right_to_left in (("en_US.UTF-8", False), ("fa_IR.UTF-8", True)):
            with self.subTest(lang=lang):
                process = self.launch(env={"LANG": lang})
                self.main_window(process)
                self.wait_for_builtin_page(process, name=lang)
                picture = screen.capture(self.display.env)
                left, right = picture.columns(RETRY_BUTTON)
                centre = picture.width // 2
                self.assertEqual((left > centre, right > centre), (right_to_left, right_to_left),
                                 f"button at x {left}-{right} on a screen {picture.width} wide")
                process.stop()

    def test_network_change_retries_at_once(self):
        self.web.stop()
        process = self.launch()
        self.main_window(process)
        self.wait_for_builtin_page(process)
        time.sleep(BETWEEN_RETRIES)
        self.web.start()
        started = len(self.web.connections)
        # A default route appears, as when Wi-Fi comes up: GLib's network
        # monitor now calls the network available. Nothing is sent there.
        _ip("route", "add", "default", "dev", "t0")
        self.addCleanup(_ip, "route", "del", "default", "dev", "t0")
        self.wait_for_panel(1, process, timeout=4)
        self.assertGreater(len(self.web.connections), started)

    def test_unresolved_name_shows_own_page_whose_retry_works(self):
        restore = self.sandbox.unresolvable(self.settings.panel_host)
        self.addCleanup(restore)
        process = self.launch()
        window = self.main_window(process)
        self.wait_for_builtin_page(process)
        shown = time.monotonic()
        self.assert_no_traffic("the panel host resolved nowhere, yet something reached a server")
        time.sleep(max(0, shown + BETWEEN_RETRIES - time.monotonic()))
        restore()
        self.display.press(window, "Return")
        self.wait_for_panel(1, process, timeout=6)


class NotSecure(RecoveryCase):
    def test_certificate_for_another_name_is_not_bypassed_nor_retried(self):
        self.web.stop()
        self.web.start(*self.sandbox.certificate_for("elsewhere.example"))
        process = self.launch()
        window = self.main_window(process)
        self.wait_for_builtin_page(process)
        tried = len(self.web.connections)
        self.assertGreater(tried, 0, "the shell never tried the server")
        self.assert_builtin_page_stays(QUIET_SPELL)
        self.assertEqual(len(self.web.connections), tried, f"retried by itself:\n{self.web.describe()}")
        # The user may try again; it is refused again, never let through.
        self.display.press(window, "Return")
        display.wait_until(lambda: len(self.web.connections) > tried, 15)
        self.assertGreater(len(self.web.connections), tried, "Retry did not try again")
        self.wait_for_builtin_page(process)
        self.assertEqual(self.web.requests, [], "a request went over the unverified connection")


if __name__ == "__main__":
    unittest.main()
