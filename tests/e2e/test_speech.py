"""The speech bridge: window messages "dorvi.tts.*" turned into spd-say runs.

spd-say and `which` are fakes that log their arguments (harness.fakes), so
every run the shell makes is seen, in order. A page waits on its own message
marker after an IPC round trip: whatever the bridge posts for an earlier
message has been posted by then."""

import json
import os
import struct
import subprocess
import unittest

from harness import fakes
from harness.case import START_TIMEOUT, ShellTestCase
from harness.display import wait_until

PROBE = ["which", "spd-say"]
CANCEL = ["spd-say", "-C"]

# Waits until the bridge has answered whatever was posted before it.
SETTLE = """
await e2e.call("tts_available");
const marks = e2e.count("e2e.mark");
window.postMessage({type: "e2e.mark"}, "*");
await e2e.received("e2e.mark", marks + 1);
"""


def _js(value):
    return json.dumps(value)


class SpeechTestCase(ShellTestCase):
    def start(self, script, engine_present=True, head_script=""):
        self.engine = fakes.speech_engine(self.workdir / "bin", engine_present)
        self.serve_panel(script, head_script)
        self.shell = self.launch(path_prefix=[self.engine.folder])
        return self.shell

    def wait_for_call(self, call, matches=None):
        """Waits for the call (or any call that matches) to be logged."""
        matches = matches or (lambda logged: logged == call)
        if not wait_until(lambda: any(map(matches, self.engine.calls())), START_TIMEOUT):
            self.fail(f"never ran {call}; ran {self.engine.calls()}\n{self.shell.describe()}")


class Ping(SpeechTestCase):
    def check_pongs(self, pings):
        self.start("window.postMessage({type: 'dorvi.tts.ping'}, '*');\n" * pings + """
await e2e.received("dorvi.tts.pong", 1);
""" + SETTLE + """
e2e.report({kind: "pongs", pongs: e2e.count("dorvi.tts.pong")});
""")
        self.assertEqual(self.report_of("pongs", self.shell)["pongs"], 1)
        self.assertEqual(self.engine.calls(), [PROBE], "the engine is probed once")

    def test_one_ping_one_pong(self):
        self.check_pongs(1)

    def test_two_pings_before_the_probe_settles_one_pong(self):
        self.check_pongs(2)


# name -> (fields of the speak message, what spd-say must be given to say it)
SPEAKS = {
    "padded_text_language_and_rate": (
        {"text": "  salam  ", "lang": "en-US", "rate": 1.5},
        ["-r", "50", "-l", "en", "--", "salam"]),
    "defaults": ({"text": "salam"}, ["-r", "0", "-l", "fa", "--", "salam"]),
    "top_rate_and_underscore_language": (
        {"text": "salam", "lang": "pt_BR", "rate": 2}, ["-r", "100", "-l", "pt", "--", "salam"]),
    "half_rate": ({"text": "salam", "rate": 0.5}, ["-r", "-50", "-l", "fa", "--", "salam"]),
    "rate_out_of_range": ({"text": "salam", "rate": 2.5}, ["-r", "0", "-l", "fa", "--", "salam"]),
    "rate_not_a_number": ({"text": "salam", "rate": "2"}, ["-r", "0", "-l", "fa", "--", "salam"]),
    # Cut to 400 UTF-16 units first (2 spaces and 199 two-unit characters),
    # trimmed after: neither the x's nor the spaces are said.
    "long_text_cut_then_trimmed": (
        {"text": "  " + "\U0001F600" * 199 + "x" * 10},
        ["-r", "0", "-l", "fa", "--", "\U0001F600" * 199]),
    # The cut would split the pair: the whole character goes, the rest is said.
    "emoji_at_the_cut": ({"text": "a" * 399 + "\U0001F600"}, ["-r", "0", "-l", "fa", "--", "a" * 399]),
    # A NUL would end spd-say's argument there.
    "nul_in_text": ({"text": "one\u0000two", "lang": "en"}, ["-r", "0", "-l", "en", "--", "one two"]),
}


class Speak(SpeechTestCase):
    def check_speak(self, message, argv):
        self.start(f"window.postMessage({_js({'type': 'dorvi.tts.speak', **message})}, '*');")
        said = ["spd-say", *argv]
        self.wait_for_call(said, lambda logged: logged[:2] == ["spd-say", "-r"])
        calls = self.engine.calls()
        self.assertEqual([c for c in calls if c[0] == "spd-say"], [CANCEL, said])
        self.assertEqual({tuple(c) for c in calls if c[0] == "which"}, {tuple(PROBE)})


def _speak_test(message, argv):
    def test(self):
        self.check_speak(message, argv)
    return test


for _name, _row in SPEAKS.items():
    setattr(Speak, f"test_{_name}", _speak_test(*_row))


class Stop(SpeechTestCase):
    def test_stop_before_any_probe_runs_nothing(self):
        # The second stop, after the probe said yes, is what must run; the
        # first, before any probe, must have left nothing in the log.
        self.start("""
window.postMessage({type: "dorvi.tts.stop"}, "*");
window.postMessage({type: "dorvi.tts.ping"}, "*");
await e2e.received("dorvi.tts.pong", 1);
window.postMessage({type: "dorvi.tts.stop"}, "*");
""")
        self.wait_for_call(CANCEL)
        self.assertEqual(self.engine.calls(), [PROBE, PROBE, CANCEL])


class Frames(SpeechTestCase):
    """A frame inside the panel pings and speaks to its parent. The panel has
    probed already, so a ping that is heard is answered at once."""

    # name -> (address of the frame, whether the bridge listens to it)
    ORIGINS = {
        "service_domain": ("https://{domain}", True),
        "subdomain": ("https://{other}", True),
        "subdomain_on_other_port": ("https://{other}:8443", True),
        "localhost": ("https://localhost", True),
        "loopback_address": ("https://127.0.0.1", True),
        "foreign_host": ("https://{foreign}", False),
        "lookalike_host": ("https://{lookalike}", False),
    }

    def check_frame(self, template, heard):
        s = self.settings
        origin = template.format(domain=s.service_domain, other=s.other_host,
                                 foreign=s.foreign_host, lookalike=s.lookalike_host)
        self.serve(origin.split("//")[1].split(":")[0], "/frame", """
parent.postMessage({type: "dorvi.tts.ping"}, "*");
parent.postMessage({type: "dorvi.tts.speak", text: "frame speech", lang: "en"}, "*");
parent.postMessage({type: "e2e.posted"}, "*");
await e2e.message(m => m.data && m.data.type === "e2e.check");
e2e.report({kind: "frame", href: location.href, pongs: e2e.count("dorvi.tts.pong")});
""")
        self.start(f"""
window.postMessage({{type: "dorvi.tts.ping"}}, "*");
await e2e.received("dorvi.tts.pong", 1);
const frame = document.createElement("iframe");
frame.src = {_js(origin + "/frame")};
document.body.append(frame);
await e2e.message(m => m.data && m.data.type === "e2e.posted");
// The panel's own ping goes the same way as the frame's: once it is
// answered, so is the frame's.
window.postMessage({{type: "dorvi.tts.ping"}}, "*");
await e2e.received("dorvi.tts.pong", 2);
frame.contentWindow.postMessage({{type: "e2e.check"}}, "*");
window.postMessage({{type: "dorvi.tts.speak", text: "own speech", lang: "en"}}, "*");
""")
        report = self.report_of("frame", self.shell)
        self.assertEqual(report["href"], origin + "/frame")
        self.assertEqual(report["pongs"], 1 if heard else 0, f"pongs in a frame at {origin}")
        own = ["spd-say", "-r", "0", "-l", "en", "--", "own speech"]
        frame = ["spd-say", "-r", "0", "-l", "en", "--", "frame speech"]
        self.wait_for_call(own)
        if heard:
            self.wait_for_call(frame)
        else:
            self.assertNotIn(frame, self.engine.calls())


def _frame_test(template, heard):
    def test(self):
        self.check_frame(template, heard)
    return test


for _name, _row in Frames.ORIGINS.items():
    setattr(Frames, f"test_{_name}", _frame_test(*_row))


# Languages that must never reach spd-say's -l: its value goes unescaped
# into a line of the speech service's protocol, shared by every client.
BAD_LANGUAGES = ["en\r\nSET ALL RATE 100\r\nSET ALL PITCH 100", "en US", "en\tx", "fa\u0000IR",
                 "abcdefghi"]


class Refused(SpeechTestCase):
    def test_bad_languages_refused_and_nothing_run(self):
        # Messages first, then the page's own calls; the page's unhandled
        # rejection handler (the helper's) would fail the test on a leak.
        self.start(f"""
window.postMessage({{type: "dorvi.tts.ping"}}, "*");
await e2e.received("dorvi.tts.pong", 1);
for (const lang of {_js(BAD_LANGUAGES)})
  window.postMessage({{type: "dorvi.tts.speak", text: "message", lang}}, "*");
window.postMessage({{type: "e2e.mark"}}, "*");
await e2e.received("e2e.mark", 1);
const own = [];
for (const lang of {_js(BAD_LANGUAGES)}) own.push(await e2e.call("tts_speak", {{text: "call", lang}}));
own.push(await e2e.call("tts_speak", {{text: "last", lang: "en"}}));
await new Promise(resolve => setTimeout(resolve, 200));
e2e.report({{kind: "refused", own}});
""")
        own = self.report_of("refused", self.shell)["own"]
        self.assertEqual(own[-1], {"ok": None})
        for lang, answer in zip(BAD_LANGUAGES, own):
            self.assertTrue(answer.get("error", "").startswith("invalid args `lang` for command `tts_speak`"),
                            f"{lang!r} gave {answer}")
        last = ["spd-say", "-r", "0", "-l", "en", "--", "last"]
        self.wait_for_call(last)
        self.assertEqual([c for c in self.engine.calls() if c != PROBE], [CANCEL, last])


def _window_pixel(display_env, wid, x, y):
    """(r, g, b) of the window's picture at x, y, read with xwd."""
    done = subprocess.run(["xwd", "-silent", "-id", str(wid)], env={**os.environ, **display_env},
                          capture_output=True, timeout=15, check=True)
    data = done.stdout
    fields = struct.unpack(">25I", data[:100])
    header_size, byte_order, bits_per_pixel, bytes_per_line = fields[0], fields[7], fields[11], fields[12]
    masks, colours = fields[14:17], fields[19]
    offset = header_size + colours * 12 + y * bytes_per_line + x * bits_per_pixel // 8
    pixel = int.from_bytes(data[offset:offset + bits_per_pixel // 8], "little" if byte_order == 0 else "big")
    return tuple((pixel & mask) >> ((mask & -mask).bit_length() - 1) for mask in masks)


# The page turns green on the key "g"; meanwhile it asks for app.version
# every 50 ms until its stop is answered.
STUCK_PAGE = """
await e2e.call("tts_available");
addEventListener("keydown", event => {
  if (event.key === "g") document.body.style.background = "rgb(0, 255, 0)";
});
const started = performance.now();
let stopped = null;
e2e.call("tts_stop").then(answer => stopped = answer);
const latencies = [];
while (stopped === null) {
  const asked = performance.now();
  const version = await e2e.call("app.version");
  if (!version.ok) throw new Error("app.version: " + JSON.stringify(version));
  latencies.push(performance.now() - asked);
  await new Promise(resolve => setTimeout(resolve, 50));
}
e2e.report({kind: "stopped", stopped, latencies, took: performance.now() - started});
"""


class StuckEngine(SpeechTestCase):
    def test_window_lives_while_the_cancel_hangs_and_the_cancel_is_killed(self):
        hung = self.workdir / "hung"
        self.engine = fakes.speech_engine(self.workdir / "bin")
        # A speech service that takes the connection and never answers.
        self.engine.add_script("spd-say", f"""#!/bin/sh
case "$1" in -C) echo $$ > '{hung}.part'; mv '{hung}.part' '{hung}'; exec sleep 60;; esac
""")
        self.serve_panel(STUCK_PAGE)
        self.shell = self.launch(path_prefix=[self.engine.folder])
        wid = self.main_window(self.shell)
        if not wait_until(hung.exists, START_TIMEOUT):
            self.fail(f"spd-say -C never ran\n{self.shell.describe()}")
        pid = int(hung.read_text())

        # Input reaches the page and the window repaints, while the cancel hangs.
        self.display.press(wid, "g")
        width, height = self.display.size(wid)
        green = wait_until(lambda: _window_pixel(self.display.env, wid, width // 2, height // 2) == (0, 255, 0),
                           1.5, interval=0.1)
        still_hung = fakes.process_state(pid) not in (None, "Z")
        self.assertTrue(green, "the window did not repaint while the cancel hung")
        self.assertTrue(still_hung, "too slow to tell: the cancel had ended before the window was seen")

        report = self.report_of("stopped", self.shell)
        self.assertEqual(report["stopped"],
                         {"error": "speech engine not answering: `spd-say -C` was stopped after 2000 ms"})
        self.assertGreaterEqual(len(report["latencies"]), 10, report)
        self.assertLess(max(report["latencies"]), 500, report)
        self.assertLess(report["took"], 4000, report)
        # Killed and reaped: gone, not a zombie of the shell.
        self.assertIsNone(fakes.process_state(pid))
        self.assertEqual(fakes.zombie_children(self.shell.pid), [])


# How long the shell lets `spd-say -C` run (the engine's time limit), and
# what a cancel killed there answers.
ENGINE_LIMIT_MS = 2000
OVER_TIME = {"error": "speech engine not answering: `spd-say -C` was stopped after 2000 ms"}
SPEAKS_IN_A_FLOOD = 20


class Flood(SpeechTestCase):
    """Speaks pile up behind a `spd-say -C` that never answers: only the
    newest may wait, a stop drops it and runs next, and nothing the killed
    engine started is left running."""

    def start_hanging(self, script):
        self.engine = fakes.hanging_speech_engine(self.workdir / "bin")
        self.serve_panel(script)
        self.shell = self.launch(path_prefix=[self.engine.folder])

    def test_a_frames_speaks_do_not_hold_up_the_panels_stop(self):
        self.serve(self.settings.other_host, "/frame", f"""
for (let n = 0; n < {SPEAKS_IN_A_FLOOD}; ++n)
  parent.postMessage({{type: "dorvi.tts.speak", text: "frame speech " + n, lang: "en"}}, "*");
parent.postMessage({{type: "e2e.posted"}}, "*");
""")
        self.start_hanging(f"""
window.postMessage({{type: "dorvi.tts.ping"}}, "*");
await e2e.received("dorvi.tts.pong", 1);
const frame = document.createElement("iframe");
frame.src = {_js("https://" + self.settings.other_host + "/frame")};
document.body.append(frame);
await e2e.message(m => m.data && m.data.type === "e2e.posted");
const asked = performance.now();
const stopped = await e2e.call("tts_stop");
e2e.report({{kind: "stopped", stopped, took: performance.now() - asked}});
""")
        helpers = wait_until(lambda: fakes.running_programs(self.engine.helper), START_TIMEOUT, interval=0.02)
        self.assertTrue(helpers, f"the hung spd-say -C never started its helper\n{self.shell.describe()}")

        report = self.report_of("stopped", self.shell)
        self.assertEqual(report["stopped"], OVER_TIME)
        # A hang guard, not a measure: the speak already running may take a
        # limit, the stop's own cancel another, and one more is slack; each
        # speak still queued would add a whole limit.
        self.assertLess(report["took"], 3 * ENGINE_LIMIT_MS, report)
        # The first speak's cancel and the stop's; nothing was said.
        self.assertEqual(self.engine.calls("spd-say"), [CANCEL, CANCEL])
        # Both cancels were killed at the limit, each with its helper.
        left = wait_until(lambda: not fakes.running_programs(self.engine.helper), 5)
        self.assertTrue(left, f"helpers of the killed engine still run: "
                              f"{fakes.running_programs(self.engine.helper)}")
        self.assertEqual(fakes.zombie_children(self.shell.pid), [])

    def test_speaks_waiting_behind_a_hung_cancel_are_answered_at_once(self):
        texts = [f"speech {n}" for n in range(SPEAKS_IN_A_FLOOD)]
        self.start_hanging(f"""
await e2e.call("tts_available");
const answers = [];
const order = [];
const speaks = {_js(texts)}.map((text, n) =>
  e2e.call("tts_speak", {{text, lang: "en"}}).then(answer => {{ answers[n] = answer; order.push(n); }}));
const stop = e2e.call("tts_stop").then(answer => {{ order.push("stop"); return answer; }});
await Promise.all(speaks);
e2e.report({{kind: "answers", answers, order, stop: await stop}});
""")
        report = self.report_of("answers", self.shell)
        last = SPEAKS_IN_A_FLOOD - 1
        # Each waiting speak is answered when the next replaces it, the last
        # when the stop arrives: all before the running speak and the stop
        # end on the hung engine.
        self.assertEqual(report["order"], [*range(1, SPEAKS_IN_A_FLOOD), 0, "stop"])
        self.assertEqual(report["answers"], [OVER_TIME] + [{"ok": None}] * last)
        self.assertEqual(report["stop"], OVER_TIME)
        self.assertEqual(self.engine.calls("spd-say"), [CANCEL, CANCEL])


class Page(SpeechTestCase):
    def test_globals_set_before_the_first_script(self):
        self.start('e2e.report({kind: "globals", seen});', head_script="""
var seen = {desktop: window.__DORVI_DESKTOP__,
            bridge: window.__DORVI_DESKTOP_BRIDGE_INSTALLED__,
            invoke: typeof (window.__DORVI_IPC__ || {}).invoke,
            listen: typeof (window.__DORVI_IPC__ || {}).listen};
""")
        self.assertEqual(self.report_of("globals", self.shell)["seen"],
                         {"desktop": True, "bridge": True, "invoke": "function",
                          "listen": "function"})

    def test_no_engine_no_pong_and_nothing_said(self):
        # `which` says there is no spd-say, though a fake one is on the PATH
        # to be wrongly run. The page's own tts_speak runs `which` once more.
        self.start("""
window.postMessage({type: "dorvi.tts.ping"}, "*");
window.postMessage({type: "dorvi.tts.speak", text: "salam"}, "*");
""" + SETTLE + """
const own = await e2e.call("tts_speak", {text: "own"});
e2e.report({kind: "absent", pongs: e2e.count("dorvi.tts.pong"), own,
            available: await e2e.call("tts_available")});
""", engine_present=False)
        report = self.report_of("absent", self.shell)
        self.assertEqual(report["pongs"], 0)
        self.assertEqual(report["available"], {"ok": False})
        self.assertEqual(report["own"], {"error": "no tts backend"})
        self.assertEqual(self.engine.calls(), [PROBE, PROBE])

    def test_no_zombie_after_speaking(self):
        speeches = [f"speech {n}" for n in range(5)]
        self.start(f"""
for (const text of {_js(speeches)}) await e2e.call("tts_speak", {{text, lang: "en"}});
""")
        for text in speeches:
            self.wait_for_call(["spd-say", "-r", "0", "-l", "en", "--", text])
        # Each spd-say has exited once it logged; the shell must reap it.
        if not wait_until(lambda: not fakes.zombie_children(self.shell.pid), START_TIMEOUT):
            self.fail(f"unreaped children of the shell: {fakes.zombie_children(self.shell.pid)}")


if __name__ == "__main__":
    unittest.main()
