"""The shell on Wayland (weston, headless), as in a GNOME or KDE session:
its window named after the desktop entry, the panel loaded, calls answered,
speech reaching the engine, an update handed over, and a close ending the
shell cleanly."""

import json
import pathlib
import unittest

from harness import fakes, wayland
from harness.case import START_TIMEOUT
from harness.wayland import WaylandTestCase
from harness.display import wait_until
from harness.window_facts import TITLE
from test_update import _stream

DESKTOP_ID = next((pathlib.Path(__file__).resolve().parents[2] / "data")
                  .glob("*.desktop.in")).name.removesuffix(".desktop.in")


class Window(WaylandTestCase):
    def setUp(self):
        super().setUp()
        self.shell = self.launch()
        self.toplevel, self.requests = self.main_toplevel(self.shell)

    def arguments_of(self, request):
        return [wayland.string_argument(args) for name, args in self.requests if name == request]

    def test_app_id_is_desktop_id(self):
        # Docks match the app id with the desktop entry's file name.
        self.assertEqual(self.arguments_of("set_app_id"), [DESKTOP_ID])
        self.assertEqual(DESKTOP_ID, "io.dorvi.desktop.videoedit")

    def test_titled_and_maximized(self):
        self.assertEqual(self.arguments_of("set_title"), [TITLE.decode()])
        self.assertIn("set_maximized", [name for name, _ in self.requests])

    def test_panel_loaded(self):
        report = self.panel_report(self.shell)
        self.assertEqual(report.body, {"page": "panel", "top": True,
                                       "href": self.settings.panel_url, "protocol": "https:"})
        self.assertEqual(report.host, self.settings.panel_host)

    def test_close_exits_zero(self):
        # Closed once it has finished starting, as the dock's "Close" would.
        self.panel_report(self.shell)
        self.display.close(self.shell.pid, self.toplevel)
        self.assertEqual(self.shell.wait(START_TIMEOUT), 0, self.shell.describe())


class Calls(WaylandTestCase):
    def test_call_answered(self):
        self.serve_panel("""
e2e.report({kind: "answers", identifier: await e2e.call("app.identifier"),
            title: await e2e.call("window.title"),
            maximized: await e2e.call("window.is_maximized"),
            maximizable: await e2e.call("window.is_maximizable"),
            unknown: await e2e.call("no_such_command")});
""")
        shell = self.launch()
        answers = self.report_of("answers", shell)
        self.assertEqual(answers["identifier"], {"ok": "io.dorvi.desktop.videoedit"})
        self.assertEqual(answers["title"], {"ok": TITLE.decode()})
        self.assertEqual(answers["maximized"], {"ok": True})
        # The compositor lists no allowed actions the toolkit could read.
        self.assertEqual(answers["maximizable"], {"ok": True})
        self.assertIn("error", answers["unknown"])

    def test_speak_reaches_the_engine(self):
        engine = fakes.speech_engine(self.workdir / "bin")
        message = {"type": "dorvi.tts.speak", "text": "salam", "lang": "en-US"}
        self.serve_panel(f"window.postMessage({json.dumps(message)}, '*');")
        shell = self.launch(path_prefix=[engine.folder])
        said = ["spd-say", "-r", "0", "-l", "en", "--", "salam"]
        if not wait_until(lambda: said in engine.calls(), START_TIMEOUT):
            self.fail(f"never ran {said}; ran {engine.calls()}\n{shell.describe()}")
        self.assertEqual(engine.calls("spd-say"), [["spd-say", "-C"], said])

    def test_update_handed_over_and_shell_exits_zero(self):
        opener = fakes.FakePrograms(self.workdir / "bin")
        opener.add_logger("xdg-open")
        name = "dorvi-videoedit_1.2.0_amd64.deb"
        self.web.add_page(self.settings.panel_host, "/installer", b"!<arch>\n",
                          "application/octet-stream")
        self.serve_panel(_stream(name, [8]))
        shell = self.launch(path_prefix=[opener.folder])
        path = shell.tmpdir / "dorvi-update" / name
        self.assertEqual(self.report_of("installed", shell)["install"], {"ok": str(path)})
        self.assertEqual(shell.wait(START_TIMEOUT), 0, shell.describe())
        self.assertEqual(opener.calls(), [["xdg-open", str(path)]])
        self.assertEqual(path.read_bytes(), b"!<arch>\n")


if __name__ == "__main__":
    unittest.main()
