"""The demo panel that `./dev run` starts (dorvi-videoedit-demo), used as a
person would: with the keyboard, in the order its controls come."""

import os
import pathlib
import unittest

from harness import fakes
from harness.case import START_TIMEOUT, ShellTestCase
from harness.display import wait_until

DEMO_TEXT = "سلام! این یک آزمایش صدای تدوینگر است."
# Tab stops before the Speak button: the text, the language, the rate.
TABS_TO_SPEAK = 4


def demo_shell():
    value = os.environ.get("DORVI_E2E_DEMO")
    if not value:
        raise RuntimeError("DORVI_E2E_DEMO is not set; run the end-to-end tests through CTest")
    return pathlib.Path(value)


class DemoPanel(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.engine = fakes.speech_engine(self.workdir / "bin")
        self.shell = self.launch(demo_shell(), path_prefix=[self.engine.folder])
        self.wid = self.main_window(self.shell)
        # The page pings the bridge as it loads; the probe shows it is up.
        self.wait_for(lambda: ["which", "spd-say"] in self.engine.calls(), "the speech probe")

    def wait_for(self, probe, what):
        if not wait_until(lambda: probe() or not self.shell.running(), START_TIMEOUT) or not probe():
            self.fail(f"never saw {what}; the fakes ran {self.engine.calls()}\n{self.shell.describe()}")

    def press(self, *keys):
        for key in keys:
            self.display.press(self.wid, key)

    def test_speech_card_reaches_the_engine(self):
        self.press(*["Tab"] * TABS_TO_SPEAK, "space")
        said = ["spd-say", "-r", "0", "-l", "fa", "--", DEMO_TEXT]
        self.wait_for(lambda: said in self.engine.calls(), f"{said}")
        calls = self.engine.calls("spd-say")
        self.assertEqual(calls[calls.index(said) - 1], ["spd-say", "-C"], "speech is cancelled first")
        self.assertTrue(self.shell.running(), self.shell.describe())

    def test_update_card_installs_and_the_shell_exits(self):
        # Past the Speak and Stop buttons to "Send demo installer".
        self.press(*["Tab"] * (TABS_TO_SPEAK + 2), "space")
        installed = self.shell.tmpdir / "dorvi-update" / "dorvi-demo.AppImage"
        log = self.shell.tmpdir / "dorvi-demo-installer.log"
        # "Install and restart" is enabled once the last piece is answered,
        # a round trip after the file is whole: a second covers it.
        self.wait_for(lambda: installed.is_file() and installed.stat().st_size > 600_000,
                      "the whole demo installer in the update folder")
        wait_until(lambda: False, 1)
        self.press("Tab", "space")
        self.wait_for(log.exists, "the demo installer's note")
        self.assertEqual(self.shell.wait(START_TIMEOUT), 0, self.shell.describe())
        self.assertRegex(log.read_text(), r"^Dorvi demo installer ran at ")


if __name__ == "__main__":
    unittest.main()
