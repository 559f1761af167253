"""What the shell's children inherit: the speaker and an installer start with
every signal at its default, none blocked, and descriptors 0 to 2 only,
whatever the shell's libraries have open or ignore."""

import json
import unittest

from harness import fakes
from harness.case import START_TIMEOUT, ShellTestCase
from harness.display import wait_until

CLEAN = {"ignored": 0, "blocked": 0}


class ChildState(ShellTestCase):
    def assert_clean(self, states, what):
        for pid, state in states.items():
            self.assertEqual({k: state[k] for k in CLEAN}, CLEAN, f"{what} {pid}: signals {state}")
            self.assertEqual(sorted(state["fds"]), [0, 1, 2], f"{what} {pid}: descriptors {state['fds']}")

    def test_speaker_and_cancel_start_clean(self):
        records = self.workdir / "records"
        engine = fakes.FakePrograms(self.workdir / "bin")
        engine.add_logger("which")
        engine.add_script("spd-say", fakes.state_recorder(records))
        self.serve_panel("""
window.postMessage({type: "dorvi.tts.ping"}, "*");
await e2e.received("dorvi.tts.pong", 1);
window.postMessage({type: "dorvi.tts.speak", text: "hello"}, "*");
""")
        shell = self.launch(path_prefix=[engine.folder])
        # The waited cancel and the speaker it is not waited for.
        if not wait_until(lambda: len(fakes.child_states(records)) == 2, START_TIMEOUT):
            self.fail(f"spd-say did not run twice\n{shell.describe()}")
        self.assert_clean(fakes.child_states(records), "spd-say")

    def test_installer_starts_clean(self):
        records = self.workdir / "records"
        installer = fakes.state_recorder(records).encode()
        name = "Dorvi-videoedit-1.2.0-x86_64.AppImage"
        self.web.add_page(self.settings.panel_host, "/installer", installer, "application/octet-stream")
        self.serve_panel(f"""
const bytes = new Uint8Array(await (await fetch("/installer")).arrayBuffer());
await e2e.call("dorvi_update_begin", {{filename: {json.dumps(name)}, total: bytes.length}});
await e2e.call("dorvi_update_chunk", {{data: e2e.base64(bytes)}});
e2e.report({{kind: "installed", install: await e2e.call("dorvi_update_install")}});
""")
        shell = self.launch()
        self.assertIn("ok", self.report_of("installed", shell)["install"])
        if not wait_until(lambda: fakes.child_states(records), START_TIMEOUT):
            self.fail(f"the installer never ran\n{shell.describe()}")
        self.assert_clean(fakes.child_states(records), "installer")
        self.assertEqual(shell.wait(START_TIMEOUT), 0, shell.describe())


if __name__ == "__main__":
    unittest.main()
