"""What went wrong is said on standard error, as warnings of the program's
GLib log domain: a web process that ended, a load tried again, a refused
certificate, refused calls (a loop of them as one line and a count), a
speech engine that hung, a refused download and refused updates; never
what a page sent, asked to be spoken or handed over as an installer, nor
an address's path or query."""

import base64
import json
import re
import unittest

from harness import fakes
from harness.display import wait_until
from test_recovery import RecoveryCase

# GLib's default writer: "(program:pid): dorvi-WARNING **: 12:00:00.000: text".
WARNING = re.compile(r"^\(.*?:\d+\): dorvi-WARNING \*\*: [\d:.]+: (?P<text>.*)$", re.M)
# Guards against a hang, never a measure: a refused call's count comes once
# its spell of ten seconds is over.
LOG_TIMEOUT = 60


def warnings(process):
    """The texts of the shell's warnings, in order."""
    return [match["text"] for match in WARNING.finditer(process.stderr())]


class LogCase(RecoveryCase):
    def wait_for_warning(self, process, pattern):
        """The first warning that matches pattern, once it has been said."""
        found = wait_until(lambda: [t for t in warnings(process) if re.fullmatch(pattern, t)], LOG_TIMEOUT,
                           interval=0.2)
        if not found:
            self.fail(f"no warning matching {pattern!r}\n{process.describe()}")
        return found[0]


class WebProcess(LogCase):
    def test_killed_web_process_is_said_with_its_reason_and_the_reload(self):
        process = self.launch()
        self.main_window(process)
        self.wait_for_panel(1, process)
        self.kill_web_process(process)
        self.wait_for_panel(2, process)
        host = re.escape(self.settings.panel_host)
        self.wait_for_warning(process, rf"the web process crashed: starting it again to load the page of {host}")


class Loads(LogCase):
    def test_failed_load_is_said_with_its_host_error_and_retry(self):
        self.web.stop()
        process = self.launch()
        self.main_window(process)
        self.wait_for_builtin_page(process)
        host = re.escape(self.settings.panel_host)
        said = self.wait_for_warning(process, rf"could not load a page of {host} \((?P<error>.+)\): "
                                              r"trying again in \d+ ms")
        self.assertIn("refused", said.lower(), "the error's text")
        self.assertNotIn("standalone", said, "the address's query went into the log")

    def test_refused_certificate_is_said_with_what_is_wrong(self):
        self.web.stop()
        self.web.start(*self.sandbox.certificate_for("elsewhere.example"))
        process = self.launch()
        self.main_window(process)
        self.wait_for_builtin_page(process)
        host = re.escape(self.settings.panel_host)
        self.wait_for_warning(process, rf"refused the certificate of {host}: (\S+, )*bad-identity(, \S+)*")


# Sent with every refused call and asked to be spoken: neither may reach the log.
PAYLOAD = "payload-that-stays-private"
QUERY = "token=query-that-stays-private"
CALLS = 200


class RefusedCalls(LogCase):
    def test_refused_calls_in_a_loop_give_one_line_and_a_count_without_payload(self):
        s = self.settings
        self.serve(s.foreign_host, "/loop", f"""
const answers = await Promise.all(Array.from({{length: {CALLS}}},
    () => e2e.call("tts_speak", {{text: {json.dumps(PAYLOAD)}, lang: "en"}})));
e2e.report({{kind: "looped", answers: [...new Set(answers.map(JSON.stringify))]}});
""")
        self.serve_panel(f"location.href = 'https://{s.foreign_host}/loop?{QUERY}';")
        process = self.launch()
        self.main_window(process)
        report = self.report_of("looped", process)
        self.assertEqual([json.loads(answer) for answer in report["answers"]],
                         [{"error": "Command tts_speak not allowed by ACL"}])

        said = f'refused the call of "tts_speak" from window main at https://{re.escape(s.foreign_host)}'
        self.wait_for_warning(process, said + r" \d+ more times")
        refused = [t for t in warnings(process) if t.startswith("refused the call")]
        first = [t for t in refused if re.fullmatch(said, t)]
        counts = [int(m[1]) for t in refused for m in [re.fullmatch(said + r" (\d+) more times", t)] if m]
        self.assertEqual(len(first), 1, refused)
        self.assertEqual(len(first) + sum(counts), CALLS, refused)
        self.assertEqual(len(refused), len(first) + len(counts), f"lines of other calls: {refused}")
        stderr = process.stderr()
        for private in (PAYLOAD, QUERY, "/loop"):
            self.assertNotIn(private, stderr)

    def test_call_posted_past_the_api_is_told_by_the_page_shown_and_says_so(self):
        # A frame posts to the channel itself, naming an address of its own
        # choice: the log names the window's page and how the call came.
        s = self.settings
        self.serve(s.foreign_host, "/frame", f"""
const reply = await window.webkit.messageHandlers.dorvi_ipc.postMessage(JSON.stringify(
    {{secret: "guess", url: "https://claimed.example/?{QUERY}", command: "tts_speak", args: {{text: {json.dumps(PAYLOAD)}}}}}));
e2e.report({{kind: "straight", reply}});
""")
        self.serve_panel(f"""
const frame = document.createElement("iframe");
frame.src = "https://{s.foreign_host}/frame";
document.body.append(frame);
""")
        process = self.launch()
        self.main_window(process)
        self.report_of("straight", process)
        panel = re.escape("https://" + s.panel_host)
        self.wait_for_warning(process, rf'refused the call of "tts_speak" from window main at {panel} '
                                       r"\(posted past the command API\)")
        stderr = process.stderr()
        for private in (PAYLOAD, QUERY, "claimed.example", "guess"):
            self.assertNotIn(private, stderr)


SPOKEN = "words-that-stay-private"


class HungSpeechEngine(LogCase):
    def test_hung_engine_is_said_with_the_program_and_its_limit_but_not_the_text(self):
        engine = fakes.hanging_speech_engine(self.workdir / "bin")
        self.serve_panel(f"""
const spoken = await e2e.call("tts_speak", {{text: {json.dumps(SPOKEN)}, lang: "en"}});
e2e.report({{kind: "spoken", spoken}});
""")
        process = self.launch(path_prefix=[engine.folder])
        self.main_window(process)
        answer = self.report_of("spoken", process)["spoken"]
        said = self.wait_for_warning(process, r"speech engine not answering: `spd-say -C` was stopped after \d+ ms")
        self.assertEqual(answer, {"error": said}, "the log says what the page was told")
        self.assertNotIn(SPOKEN, process.stderr())


class Downloads(LogCase):
    def test_refused_download_is_said_with_its_host_and_reason(self):
        # WebKit would write beside the chosen file through a link there.
        folder = self.workdir / "shell-1" / "home" / "Downloads"
        folder.mkdir(parents=True)
        (folder / "clip.bin.wkdownload").symlink_to(self.workdir / "elsewhere")
        self.web.add_page(self.settings.panel_host, "/export", b"clip", "application/octet-stream",
                          headers=[("Content-Disposition", 'attachment; filename="clip.bin"')])
        self.serve_panel(f'location.href = "/export?{QUERY}"; e2e.report({{kind: "clicked"}});')
        process = self.launch()
        window = self.main_window(process)
        self.report_of("clicked", process)
        dialog = wait_until(lambda: set(self.display.windows_of(process.pid)) - {window}, LOG_TIMEOUT)
        self.assertTrue(dialog, f"no save dialog\n{process.describe()}")
        self.display.press(dialog.pop(), "Return")
        host = re.escape(self.settings.panel_host)
        said = self.wait_for_warning(process, rf"refused to save a download from {host}: (?P<reason>.+)")
        self.assertIn("clip.bin.wkdownload", said)
        self.assertNotIn(QUERY, process.stderr())
        self.assertFalse((self.workdir / "elsewhere").exists(), "written through the link")


# The installer's bytes: neither they nor their base64 may reach the log.
INSTALLER = "installer-bytes-that-stay-private"


class RefusedUpdates(LogCase):
    def test_refused_updates_are_said_with_the_folder_and_reason_but_not_the_installer(self):
        self.serve_panel(f"""
const answers = [];
answers.push(await e2e.call("dorvi_update_begin", {{filename: "update.zip", total: 3}}));
answers.push(await e2e.call("dorvi_update_begin", {{filename: "setup.AppImage", total: 1000}}));
const bytes = new TextEncoder().encode({json.dumps(INSTALLER)});
answers.push(await e2e.call("dorvi_update_chunk", {{data: e2e.base64(bytes)}}));
answers.push(await e2e.call("dorvi_update_install"));
e2e.report({{kind: "updates", answers}});
""")
        process = self.launch()
        self.main_window(process)
        answers = self.report_of("updates", process)["answers"]
        self.assertEqual([answers[0], answers[3]], [{"error": "unsupported installer kind"}, {"error": "size mismatch"}])
        said = [t for t in warnings(process) if t.startswith("refused an update")]
        folder = process.tmpdir / "dorvi-update"
        self.assertEqual(said, ["refused an update: unsupported installer kind",
                                f"refused an update in {folder}: size mismatch"])
        for private in (INSTALLER, base64.b64encode(INSTALLER.encode()).decode()):
            self.assertNotIn(private, process.stderr())


if __name__ == "__main__":
    unittest.main()
