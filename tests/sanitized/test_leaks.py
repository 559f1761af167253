"""LeakSanitizer on the sanitized shell, ended the normal way: a panel makes
calls of every kind, then the window manager closes the window, so the shell
leaves through its event loop and std::exit and LeakSanitizer checks the
whole process. Registered by tests/sanitized only; run by hand as
tests/e2e/README.md shows, with PYTHONPATH=../e2e and the variables that
tests/sanitized/CMakeLists.txt sets."""

import json
import pathlib
import re
import unittest

from harness import fakes, shell
from harness.case import START_TIMEOUT, ShellTestCase
from harness.display import wait_until

PROGRESS = "dorvi://update-progress"

# The lsan.supp entry for WebKit's own cycle of four objects, and the most
# it may hide: more means something made in our Window constructor leaks.
WEB_VIEW_CYCLE_ENTRY = "dorvi::runtime::Window::Window"
WEB_VIEW_CYCLE_ALLOCATIONS = 4

# A piece long enough to travel lifted, after the JSON (4096 characters or
# more), and one short enough to stay inside it.
LONG_PIECE = "QUJD" * 1500
SHORT_PIECE = "QUJD"

PAGE = f"""
const ipc = window.__DORVI_IPC__;
const heard = [];
const progress = [];
await ipc.listen("leak-topic", event => heard.push(event.payload));
await ipc.listen({json.dumps(PROGRESS)}, event => progress.push(event.payload));
const results = {{
  version: await e2e.call("app.version"),
  emit: await e2e.call("event.emit", {{event: "leak-topic", payload: {{n: 1, list: [1, "two"]}}}}),
  speak: await e2e.call("tts_speak", {{text: "leak check", lang: "en"}}),
  refused: await e2e.call("window.set_title", {{title: "x"}}),
  bad_args: await e2e.call("tts_speak", {{text: 5}}),
  begin: await e2e.call("dorvi_update_begin", {{filename: "a.AppImage", total: 4503}}),
  long_chunk: await e2e.call("dorvi_update_chunk", {{data: {json.dumps(LONG_PIECE)}}}),
  short_chunk: await e2e.call("dorvi_update_chunk", {{data: {json.dumps(SHORT_PIECE)}}}),
  straight: await window.webkit.messageHandlers.dorvi_ipc.postMessage("{{}}"),
}};
window.postMessage({{type: "dorvi.tts.speak", text: "bridge speech", lang: "en"}}, "*");
await e2e.poll(() => heard.length >= 1 && progress.length >= 2);
e2e.report({{kind: "calls", results, heard, progress}});
"""


def suppressions_used(text):
    """{template: (count, bytes)} from the table LeakSanitizer prints at exit."""
    table = text.partition("Suppressions used:")[2]
    return {template: (int(count), int(size)) for count, size, template in
            re.findall(r"^\s+(\d+)\s+(\d+)\s+(\S+)\s*$", table.split("-----")[0], re.M)}


class CleanExit(ShellTestCase):
    def test_close_after_calls_leaks_nothing(self):
        engine = fakes.speech_engine(self.workdir / "bin")
        self.serve_panel(PAGE)
        process = self.launch(path_prefix=[engine.folder])
        wid = self.main_window(process)
        maps = pathlib.Path(f"/proc/{process.pid}/maps").read_text()
        self.assertIn("libasan", maps, f"{process.executable} is not the sanitized shell")

        report = self.report_of("calls", process)
        results = report["results"]
        self.assertEqual(results["version"], {"ok": "1.1.0"})
        self.assertEqual(results["emit"], {"ok": None})
        self.assertEqual(results["speak"], {"ok": None})
        self.assertEqual(results["refused"], {"error": "Command window.set_title not allowed by ACL"})
        self.assertIn("error", results["bad_args"])
        self.assertIn("ok", results["begin"])
        self.assertEqual((results["long_chunk"], results["short_chunk"]), ({"ok": 4500}, {"ok": 4503}))
        self.assertIn("error", json.loads(results["straight"]))
        self.assertEqual(report["heard"], [{"n": 1, "list": [1, "two"]}])
        self.assertEqual([p["received"] for p in report["progress"]], [4500, 4503])
        said = ["spd-say", "-r", "0", "-l", "en", "--", "bridge speech"]
        if not wait_until(lambda: said in engine.calls(), START_TIMEOUT):
            self.fail(f"the bridge's speech never ran: {engine.calls()}")

        self.display.close(wid)
        status = process.wait(START_TIMEOUT)
        stderr = process.stderr()
        self.assertEqual(shell.sanitizer_reports(stderr), [], stderr[-30000:])
        self.assertEqual(status, 0, process.describe())
        # The system libraries always leave leaks to suppress, so no table
        # means LeakSanitizer never looked (the shell left without exit()).
        used = suppressions_used(stderr)
        self.assertTrue(used, f"LeakSanitizer did not check the shell at exit\n{process.describe()}")
        count, _ = used.get(WEB_VIEW_CYCLE_ENTRY, (0, 0))
        self.assertLessEqual(count, WEB_VIEW_CYCLE_ALLOCATIONS,
                             f"the {WEB_VIEW_CYCLE_ENTRY} entry hid more than WebKit's cycle: {used}")


if __name__ == "__main__":
    unittest.main()
