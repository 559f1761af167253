"""Hostile pages: floods of calls, huge arguments, malformed posts straight
to the channel, calls across a navigation and in the exit delay after an
install. The shell must answer every call once, stay up, and run or write
nothing that a well-formed, admitted call did not ask for."""

import json
import pathlib
import stat
import unittest

from harness import fakes
from harness.case import START_TIMEOUT, ShellTestCase
from harness.display import wait_until
from harness.shell import SANITIZED

MIB = 1 << 20
ACL_REFUSAL = "Command {} not allowed by ACL"
MALFORMED = "invalid call message: "

# Waits until the test serves /go, so the test can look at the shell first.
GO = """
const go = async () => {
  while ((await fetch("/go")).status !== 200) await new Promise(done => setTimeout(done, 50));
};
"""

# Generous: the flood leaves some 30 MiB with the allocator. This catches
# memory kept in bulk (a buffer or a context a call); leaks of a few bytes a
# call are LeakSanitizer's, in the sanitized group.
FLOOD_GROWTH_LIMIT = 100 * MIB

# A long wait for a page that sends hundreds of megabytes through the channel.
HEAVY_TIMEOUT = 150


def _js(value):
    return json.dumps(value)


def _rss(pid):
    """The resident size of a process, in bytes."""
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) * 1024
    raise AssertionError(f"no VmRSS for {pid}")


def _tree(folder):
    """Every path under folder, relative to it."""
    return {str(path.relative_to(folder)) for path in pathlib.Path(folder).rglob("*")}


class HostileTestCase(ShellTestCase):
    def start(self, script, env=None):
        # One log for the speech engine and the .deb hand-off: every run of
        # either lands in self.engine.calls().
        self.engine = fakes.speech_engine(self.workdir / "bin")
        self.engine.add_logger("xdg-open")
        self.serve_panel(GO + script)
        self.shell = self.launch(path_prefix=[self.engine.folder], env=env)
        return self.shell

    def release(self):
        """Lets a page that waits in go() carry on."""
        self.web.add_page(self.settings.panel_host, "/go", "go", "text/plain")

    def update_folder(self):
        return self.shell.tmpdir / "dorvi-update"

    def check_nothing_ran(self):
        self.assertEqual(self.engine.calls(), [], "a fake program ran")
        self.assertFalse(self.update_folder().exists(), sorted(_tree(self.shell.tmpdir)))


# command -> (arguments, how it settles), fired in turn 10,000 times.
FLOOD = {
    "app.version": (None, "ok 1.1.0"),
    "made_up_command": (None, "error " + ACL_REFUSAL.format("made_up_command")),
    "dorvi_update_chunk": ({"data": 5}, "error invalid args `data` for command `dorvi_update_chunk`: "
                                        "expected a string, found the number 5"),
}
FLOOD_CALLS = 10_000


class Flood(HostileTestCase):
    def test_ten_thousand_unawaited_calls_each_answered_once(self):
        self.start(f"""
e2e.report({{kind: "ready"}});
await go();
const kinds = Object.entries({_js({c: a for c, (a, _) in FLOOD.items()})});
const outcomes = {{}};
const settle = (text) => {{ outcomes[text] = (outcomes[text] || 0) + 1; }};
const pending = [];
for (let i = 0; i < {FLOOD_CALLS}; i++) {{
  const [command, args] = kinds[i % kinds.length];
  pending.push(window.__DORVI_IPC__.invoke(command, args === null ? undefined : args).then(
      value => settle(command + " ok " + value), error => settle(command + " error " + error)));
}}
await Promise.all(pending);
e2e.report({{kind: "flood", outcomes, later: await e2e.call("app.version")}});
""")
        self.report_of("ready", self.shell)
        before = _rss(self.shell.pid)
        self.release()
        report = self.report_of("flood", self.shell, HEAVY_TIMEOUT)
        after = _rss(self.shell.pid)

        expected = {}
        for index in range(FLOOD_CALLS):
            command, (_, outcome) = list(FLOOD.items())[index % len(FLOOD)]
            key = f"{command} {outcome}"
            expected[key] = expected.get(key, 0) + 1
        self.assertEqual(report["outcomes"], expected)
        self.assertEqual(report["later"], {"ok": "1.1.0"})
        # ASan holds freed memory back in its quarantine: there the resident
        # size says nothing of what the shell keeps.
        if not SANITIZED:
            self.assertLessEqual(after - before, FLOOD_GROWTH_LIMIT,
                                 f"resident size {before // MIB} MiB before, {after // MIB} MiB after")
        self.check_nothing_ran()


class Huge(HostileTestCase):
    def test_64_mib_arguments(self):
        # ASCII and non-ASCII texts: they may travel differently (after the
        # JSON or inside it), and both must arrive whole.
        self.start(f"""
const ascii = "a".repeat({64 * MIB});
const wide = "\\u00e9".repeat({32 * MIB});
let heard = -1;
await window.__DORVI_IPC__.listen("huge", event => {{ heard = event.payload.length; }});
const results = {{
  version_ascii: await e2e.call("app.version", {{pad: ascii}}),
  version_wide: await e2e.call("app.version", {{pad: wide}}),
  speak: await e2e.call("tts_speak", {{text: ascii, lang: "en"}}),
  begin: await e2e.call("dorvi_update_begin", {{filename: ascii}}),
  emit: await e2e.call("event.emit", {{event: "huge", payload: wide}}),
}};
const named = await e2e.call(ascii);
results.name = named.error ? [named.error.length, named.error.slice(0, 12)] : named;
await e2e.poll(() => heard >= 0);
e2e.report({{kind: "huge", results, heard, later: await e2e.call("app.version")}});
""")
        report = self.report_of("huge", self.shell, HEAVY_TIMEOUT)
        results = report["results"]
        self.assertEqual(results["version_ascii"], {"ok": "1.1.0"})
        self.assertEqual(results["version_wide"], {"ok": "1.1.0"})
        self.assertEqual(results["speak"], {"ok": None})
        self.assertEqual(results["begin"], {"error": "bad installer name"})
        self.assertEqual(results["emit"], {"ok": None})
        refusal = ACL_REFUSAL.format("a" * (64 * MIB))
        self.assertEqual(results["name"], [len(refusal), refusal[:12]])
        self.assertEqual(report["heard"], 32 * MIB)
        self.assertEqual(report["later"], {"ok": "1.1.0"})
        # The engine is given the text cut to its first 400 characters.
        said = ["spd-say", "-r", "0", "-l", "en", "--", "a" * 400]
        if not wait_until(lambda: said in self.engine.calls(), START_TIMEOUT):
            self.fail(f"never said the cut text; ran {[c[:6] for c in self.engine.calls()]}")
        self.assertFalse(self.update_folder().exists())

    def test_64_mib_chunk(self):
        # 64 MiB of base64 is 48 MiB of "ABC"; a bad chunk as large changes nothing.
        self.start(f"""
const good = "QUJD".repeat({16 * MIB});
const bad = good.slice(0, -4) + "*AAA";
const results = {{
  begin: await e2e.call("dorvi_update_begin", {{filename: "big.AppImage"}}),
  good: await e2e.call("dorvi_update_chunk", {{data: good}}),
  bad: await e2e.call("dorvi_update_chunk", {{data: bad}}),
  after: await e2e.call("dorvi_update_chunk", {{data: "QUJD"}}),
}};
e2e.report({{kind: "chunk", results}});
""")
        results = self.report_of("chunk", self.shell, HEAVY_TIMEOUT)["results"]
        path = self.update_folder() / "big.AppImage"
        size = 48 * MIB
        self.assertEqual(results, {"begin": {"ok": str(path)}, "good": {"ok": size},
                                   "bad": {"error": "bad base64"}, "after": {"ok": size + 3}})
        self.assertEqual(path.stat().st_size, size + 3)
        with open(path, "rb") as data:
            self.assertEqual(data.read(6), b"ABCABC")
            data.seek(size - 3)
            self.assertEqual(data.read(), b"ABCABC")


class Deep(HostileTestCase):
    def test_payload_nesting_is_bounded(self):
        # The message object and `args` are two of the thousand levels a
        # message may have; copying a payload far deeper overflowed the
        # stack of debug and sanitized builds.
        self.start("""
const nested = n => JSON.parse("[".repeat(n) + "]".repeat(n));
const depth = value => { let d = 0; for (; Array.isArray(value); value = value[0]) d++; return d; };
let heard = -1;
await window.__DORVI_IPC__.listen("deep", event => { heard = depth(event.payload); });
const deepest = await e2e.call("event.emit", {event: "deep", payload: nested(998)});
await e2e.poll(() => heard >= 0);
const deeper = await e2e.call("event.emit", {event: "deep", payload: nested(999)});
const far = await e2e.call("event.emit", {event: "deep", payload: nested(10000)});
e2e.report({kind: "deep", deepest, heard, deeper, far, later: await e2e.call("app.version")});
""")
        report = self.report_of("deep", self.shell)
        refusal = {"error": MALFORMED + "nested too deeply"}
        self.assertEqual((report["deepest"], report["heard"]), ({"ok": None}, 998))
        self.assertEqual((report["deeper"], report["far"]), (refusal, refusal))
        self.assertEqual(report["later"], {"ok": "1.1.0"})


# Posted straight to the channel, as JavaScript expressions; `msg(fields,
# tail)` is JSON.stringify(fields), then "\n" + tail when a tail is given.
# name -> (expression, what it must be: "malformed", "refused" or either)
_LIE = '{secret: "guess", url: location.href, command: "tts_speak", args: {}, lifted: %s}'
_WRONG = '{secret: %s, url: location.href, command: %s, args: {text: "x", filename: "a.AppImage"}}'
STRAIGHT = {
    "number": ("42", "malformed"),
    "object": ('({secret: "guess", command: "tts_speak", args: {text: "x"}})', "malformed"),
    "array": ('["tts_speak", {text: "x"}]', "malformed"),
    "null": ("null", "malformed"),
    "undefined": ("undefined", "malformed"),
    "boolean": ("true", "malformed"),
    "empty": ('""', "malformed"),
    "truncated_header": ("msg(" + _WRONG % ('"guess"', '"tts_speak"') + ").slice(0, -1)",
                         "malformed"),
    "truncated_in_a_string": ("'{\"secret\":\"guess\",\"url\":\"' + location.href", "malformed"),
    "huge_garbage": ('"x".repeat(64 << 20)', "malformed"),
    "huge_argument_wrong_secret": (
        'msg({secret: "guess", url: location.href, command: "tts_speak", '
        'args: {text: "a".repeat(64 << 20)}})', "refused"),
    "deep_unclosed": ('"[".repeat(100000)', "malformed"),
    "deep_array": ('"[".repeat(100000) + "]".repeat(100000)', "malformed"),
    "deep_object": ("'{\"a\":'.repeat(100000) + '1' + '}'.repeat(100000)", "malformed"),
    "deep_arguments": (
        "'{\"secret\":\"guess\",\"url\":\"u\",\"command\":\"tts_speak\",\"args\":{\"a\":' + "
        "'['.repeat(100000) + ']'.repeat(100000) + '}}'", "malformed"),
    "no_secret": ('msg({url: location.href, command: "tts_speak", args: {text: "x"}})',
                  "malformed"),
    "numeric_secret": ("msg(" + _WRONG % ("1", '"tts_speak"') + ")", "malformed"),
    "wrong_secret": ("msg(" + _WRONG % ('"guess"', '"tts_speak"') + ")", "refused"),
    "empty_secret": ("msg(" + _WRONG % ('""', '"tts_speak"') + ")", "refused"),
    "secret_of_the_right_length": ("msg(" + _WRONG % ('"0".repeat(64)', '"tts_speak"') + ")",
                                   "refused"),
    "wrong_secret_update_begin": ("msg(" + _WRONG % ('"guess"', '"dorvi_update_begin"') + ")",
                                  "refused"),
    "wrong_secret_install": ("msg(" + _WRONG % ('"guess"', '"dorvi_update_install"') + ")",
                             "refused"),
    "args_and_bytes": ('msg({secret: "guess", url: "u", command: "tts_speak", args: {}, '
                       'bytes: "AAAA"})', "malformed"),
    "neither_args_nor_bytes": ('msg({secret: "guess", url: "u", command: "tts_speak"})',
                               "malformed"),
    "args_not_an_object": ('msg({secret: "guess", url: "u", command: "tts_speak", args: [1]})',
                           "malformed"),
    "bytes_not_base64": ('msg({secret: "guess", url: "u", command: "tts_speak", bytes: "*"})',
                         "malformed"),
    "lifted_without_tail": ("msg(" + _LIE % '[["text", 1]]' + ")", "malformed"),
    "tail_without_lifted": ("msg(" + _WRONG % ('"guess"', '"tts_speak"') + ', "abc")',
                            "malformed"),
    "lifted_shorter_than_said": ("msg(" + _LIE % '[["text", 10]]' + ', "abc")', "malformed"),
    "lifted_longer_than_said": ("msg(" + _LIE % '[["text", 1]]' + ', "abc")', "malformed"),
    "lifted_not_an_array": ("msg(" + _LIE % "5" + ', "abc")', "malformed"),
    "lifted_entry_without_length": ("msg(" + _LIE % '[["text"]]' + ', "abc")', "malformed"),
    "lifted_negative_length": ("msg(" + _LIE % '[["text", -1]]' + ', "abc")', "malformed"),
    "lifted_fractional_length": ("msg(" + _LIE % '[["text", 1.5]]' + ', "abc")', "malformed"),
    "lifted_largest_length": (
        "msg(" + _LIE % "[]" + ', "abc").replace("[]", "[[\\"text\\",18446744073709551615]]")',
        "malformed"),
    "lifted_beyond_largest_length": (
        "msg(" + _LIE % "[]" + ', "abc").replace("[]", "[[\\"text\\",18446744073709551616]]")',
        "malformed"),
    "lifted_key_also_in_args": (
        'msg({secret: "guess", url: "u", command: "tts_speak", args: {text: "x"}, '
        'lifted: [["text", 3]]}, "abc")', "malformed"),
    "lifted_key_twice": ("msg(" + _LIE % '[["text", 1], ["text", 1]]' + ', "ab")', "malformed"),
    "lifted_with_bytes": ('msg({secret: "guess", url: "u", command: "tts_speak", bytes: "AAAA", '
                          'lifted: [["text", 3]]}, "abc")', "malformed"),
    "lifted_lone_surrogate": ("msg(" + _LIE % '[["text", 1]]' + ', "\\ud800")', "either"),
    "lifted_nul": ("msg(" + _LIE % '[["text", 3]]' + ', "a\\u0000b")', "either"),
    "lifted_well_formed_wrong_secret": ("msg(" + _LIE % '[["text", 3]]' + ', "abc")', "refused"),
    "long_lifted_wrong_secret": ("msg(" + _LIE % '[["text", 100000]]' + ', "a".repeat(100000))',
                                 "refused"),
    # The turn of a call whose arguments went ahead by the upload scheme.
    "staged_turn_wrong_secret": ('"staged:1\\n" + msg(' + _WRONG % ('"guess"', '"tts_speak"') + ")",
                                 "refused"),
    "staged_turn_without_ticket": ('"staged:\\n" + msg(' + _WRONG % ('"guess"', '"tts_speak"') + ")",
                                   "malformed"),
    "upload_key_wrong_secret": ('"upload-key\\n" + msg(' + _WRONG % ('"guess"', '"tts_speak"') + ")",
                                "refused"),
}

# Where the command API sends the long arguments of a call ahead of it,
# with a key after the last '/'.
UPLOAD_URL = "dorvi-upload://localhost/"


class StraightPosts(HostileTestCase):
    """Each case of STRAIGHT sent by `send(text)`, which gives the reply text."""

    def check_straight(self, send):
        cases = ",\n".join(f"  [{_js(name)}, () => {expression}]"
                           for name, (expression, _) in STRAIGHT.items())
        self.start(f"""
const msg = (fields, tail) => JSON.stringify(fields) + (tail === undefined ? "" : "\\n" + tail);
{send}
const replies = {{}};
for (const [name, make] of [
{cases}
]) {{
  try {{
    const reply = await send(make());
    replies[name] = typeof reply === "string" ? {{reply}} : {{notString: String(reply)}};
  }} catch (error) {{
    replies[name] = {{thrown: String(error)}};
  }}
}}
e2e.report({{kind: "straight", replies, later: await e2e.call("app.version")}});
""")
        report = self.report_of("straight", self.shell, HEAVY_TIMEOUT)
        for name, (_, expected) in STRAIGHT.items():
            with self.subTest(name):
                reply = report["replies"][name]
                self.assertEqual(set(reply), {"reply"}, reply)
                answer = json.loads(reply["reply"])
                self.assertEqual(set(answer), {"error"}, answer)
                error = answer["error"]
                kind = ("malformed" if error.startswith(MALFORMED) else
                        "refused" if error.startswith("Command ") and
                        error.endswith(" not allowed by ACL") else error)
                self.assertIn(kind, ("malformed", "refused") if expected == "either" else
                              (expected,), error)
        self.assertEqual(report["later"], {"ok": "1.1.0"})
        self.check_nothing_ran()


class StraightToTheChannel(StraightPosts):
    def test_malformed_and_lying_posts_answered_and_nothing_runs(self):
        self.check_straight("const send = text => window.webkit.messageHandlers.dorvi_ipc.postMessage(text);")


class StraightToTheUpload(HostileTestCase):
    def test_uploads_without_a_key_are_not_read_and_nothing_runs(self):
        # The page's own script, past the API: without a key the shell
        # gave out it reads no body (WebKit crashes reading a Blob's), and
        # each fails as a load. Every case of STRAIGHT, a Blob, bytes, a
        # guessed key and no key, by POST, GET and PUT.
        cases = ",\n".join(f"  [{_js(name)}, () => {expression}]"
                           for name, (expression, _) in STRAIGHT.items())
        self.start(f"""
const msg = (fields, tail) => JSON.stringify(fields) + (tail === undefined ? "" : "\\n" + tail);
const call = msg({{secret: "guess", url: location.href, command: "tts_speak", args: {{}},
                  lifted: [["text", 100000]]}}, "a".repeat(100000));
const bodies = [
{cases},
  ["blob", () => new Blob([call])],
  ["typed_blob", () => new Blob([call], {{type: "text/plain;charset=UTF-8"}})],
  ["bytes", () => new TextEncoder().encode(call)],
];
const results = {{}};
for (const [name, make] of bodies)
  for (const [where, method] of [["guess", "POST"], ["", "POST"], ["guess", "PUT"]]) {{
    try {{
      const response = await fetch({_js(UPLOAD_URL)} + where, {{method, body: make()}});
      results[name + " " + where + " " + method] = "answered " + response.status + " " + await response.text();
    }} catch (error) {{
      results[name + " " + where + " " + method] = "failed";
    }}
  }}
try {{
  await fetch({_js(UPLOAD_URL)} + "guess");
  results.get = "answered";
}} catch (error) {{
  results.get = "failed";
}}
e2e.report({{kind: "uploads", results, later: await e2e.call("app.version")}});
""")
        report = self.report_of("uploads", self.shell, HEAVY_TIMEOUT)
        results = report["results"]
        self.assertEqual(len(results), 3 * (len(STRAIGHT) + 3) + 1)
        self.assertEqual({name: result for name, result in results.items() if result != "failed"}, {})
        self.assertEqual(report["later"], {"ok": "1.1.0"})
        self.check_nothing_ran()


class Navigation(HostileTestCase):
    def test_calls_then_navigating_away(self):
        # Five documents in turn each fire calls and leave at once; the sixth
        # must find a working API and hear only its own listener.
        self.start("""
const round = Number(new URLSearchParams(location.search).get("round") || 0);
const ipc = window.__DORVI_IPC__;
if (round < 5) {
  ipc.listen("nav-topic", () => {}).catch(() => {});
  for (let i = 0; i < 300; i++) {
    for (const [command, args] of [["app.version"], ["made_up_command"], ["window.title"],
                                   ["event.emit", {event: "nav-topic", payload: i}],
                                   ["dorvi_update_chunk", {data: 5}]])
      ipc.invoke(command, args).catch(() => {});
  }
  location.href = location.pathname + "?round=" + (round + 1);
} else {
  const heard = [];
  await ipc.listen("nav-topic", event => heard.push(event.payload));
  const version = await e2e.call("app.version");
  await e2e.call("event.emit", {event: "nav-topic", payload: "last"});
  await e2e.poll(() => heard.length >= 1);
  await e2e.call("app.version");
  e2e.report({kind: "last", round, version, heard});
}
""")
        report = self.report_of("last", self.shell)
        self.assertEqual(report["round"], 5)
        self.assertEqual(report["version"], {"ok": "1.1.0"})
        self.assertEqual(report["heard"], ["last"])
        self.assertTrue(self.shell.running(), self.shell.describe())


class AfterInstall(HostileTestCase):
    def test_calls_in_the_exit_delay_answered_and_exit_zero(self):
        marker = self.workdir / "marker"
        installer = (f"#!/bin/sh\nprintf '%s\\n' \"$0\" > '{marker}.part'\n"
                     f"mv '{marker}.part' '{marker}'\n").encode()
        self.web.add_page(self.settings.panel_host, "/installer", installer,
                          "application/octet-stream")
        self.start("""
const bytes = new Uint8Array(await (await fetch("/installer")).arrayBuffer());
await e2e.call("dorvi_update_begin", {filename: "a.AppImage", total: bytes.length});
await e2e.call("dorvi_update_chunk", {data: e2e.base64(bytes)});
const install = await e2e.call("dorvi_update_install");
const calls = [];
for (let i = 0; i < 20; i++) calls.push(e2e.call("app.version"));
calls.push(e2e.call("made_up_command"), e2e.call("tts_available"), e2e.call("window.title"),
           e2e.call("dorvi_update_begin", {filename: "b.AppImage"}),
           e2e.call("dorvi_update_chunk", {data: "QUJD"}));
e2e.report({kind: "after", install, answers: await Promise.all(calls)});
""")
        report = self.report_of("after", self.shell)
        folder = self.update_folder()
        self.assertEqual(report["install"], {"ok": str(folder / "a.AppImage")})
        answers = report["answers"]
        self.assertEqual(answers[:20], [{"ok": "1.1.0"}] * 20)
        self.assertEqual(answers[20], {"error": ACL_REFUSAL.format("made_up_command")})
        self.assertEqual(answers[21], {"ok": True})
        self.assertIn("ok", answers[22])
        self.assertEqual(answers[23:], [{"ok": str(folder / "b.AppImage")}, {"ok": 3}])
        self.assertEqual(self.shell.wait(START_TIMEOUT), 0, self.shell.describe())
        if not wait_until(marker.exists, START_TIMEOUT):
            self.fail("the installer never ran")


SPEAKS_EACH_WAY = 100


class SpeakFlood(HostileTestCase):
    def test_no_zombie_children_after_200_speaks(self):
        # The bridge drops speech until its first probe has answered: a
        # pong says it has. Speaks that wait while another runs give way to
        # the next one, so only some are said; the page's own last one,
        # made once the rest have been answered, always is.
        self.start(f"""
window.postMessage({{type: "dorvi.tts.ping"}}, "*");
await e2e.received("dorvi.tts.pong", 1);
for (let i = 0; i < {SPEAKS_EACH_WAY}; i++)
  window.postMessage({{type: "dorvi.tts.speak", text: "bridge " + i, lang: "en"}}, "*");
window.postMessage({{type: "e2e.mark"}}, "*");
const direct = [];
for (let i = 0; i < {SPEAKS_EACH_WAY}; i++)
  direct.push(e2e.call("tts_speak", {{text: "direct " + i, lang: "en"}}));
const answers = await Promise.all(direct);
// The bridge has made its calls by the time the mark after them arrives.
await e2e.received("e2e.mark", 1);
answers.push(await e2e.call("tts_speak", {{text: "last", lang: "en"}}));
e2e.report({{kind: "spoken", direct: answers}});
""")
        report = self.report_of("spoken", self.shell)
        self.assertEqual(report["direct"], [{"ok": None}] * (SPEAKS_EACH_WAY + 1))
        texts = {f"{way} {n}" for way in ("bridge", "direct") for n in range(SPEAKS_EACH_WAY)}

        def said():
            return [c[-1] for c in self.engine.calls("spd-say") if c[1:2] == ["-r"]]
        if not wait_until(lambda: "last" in said(), HEAVY_TIMEOUT):
            self.fail(f"the last speak was never said; said {len(said())}")
        self.assertEqual(said()[-1], "last")
        self.assertEqual(len(set(said())), len(said()), "a speak was said twice")
        self.assertLessEqual(set(said()[:-1]), texts)
        # Every spd-say has exited once it logged; the shell must reap each.
        if not wait_until(lambda: not fakes.zombie_children(self.shell.pid), START_TIMEOUT):
            self.fail(f"unreaped children: {fakes.zombie_children(self.shell.pid)}")
        self.assertTrue(self.shell.running(), self.shell.describe())


class InterleavedStreams(HostileTestCase):
    def test_second_begin_resets_and_nothing_lands_outside_the_folder(self):
        long_piece = "R0hJ" * 2000  # lifted: after the JSON
        calls = [
            ["dorvi_update_begin", {"filename": "first.AppImage"}],
            ["dorvi_update_chunk", {"data": "QUJD"}],
            ["dorvi_update_chunk", {"data": "QUJD"}],
            ["dorvi_update_begin", {"filename": "second.AppImage", "total": 6}],
            ["dorvi_update_chunk", {"data": "REVG"}],
            # A failed begin leaves the download in progress alone.
            ["dorvi_update_begin", {"filename": "update.zip"}],
            ["dorvi_update_chunk", {"data": "REVG"}],
            ["dorvi_update_begin", {"filename": "second.AppImage"}],
            ["dorvi_update_chunk", {"data": long_piece}],
            # Whatever the path, the file is made inside the update folder.
            ["dorvi_update_begin", {"filename": "../../escape.AppImage"}],
            ["dorvi_update_begin", {"filename": "/etc/escape.deb"}],
            ["dorvi_update_begin", {"filename": "..\\..\\escape.exe"}],
            ["dorvi_update_chunk", {"data": "QUJD"}],
        ]
        # Mesa's shader cache in HOME grows whenever the page is drawn.
        self.start(f"""
e2e.report({{kind: "ready"}});
await go();
const answers = await Promise.all({_js(calls)}.map(([command, args]) => e2e.call(command, args)));
e2e.report({{kind: "streams", answers}});
""", env={"MESA_SHADER_CACHE_DISABLE": "true"})
        self.report_of("ready", self.shell)
        before = {"home": _tree(self.shell.home), "tmp": _tree(self.shell.tmpdir)}
        self.release()
        answers = self.report_of("streams", self.shell)["answers"]
        folder = self.update_folder()

        def path(name):
            return {"ok": str(folder / name)}
        self.assertEqual(answers, [
            path("first.AppImage"), {"ok": 3}, {"ok": 6},
            path("second.AppImage"), {"ok": 3},
            {"error": "unsupported installer kind"}, {"ok": 6},
            path("second.AppImage"), {"ok": 6000},
            path("escape.AppImage"), path("escape.deb"), path("escape.exe"), {"ok": 3},
        ])
        self.assertEqual((folder / "first.AppImage").read_bytes(), b"ABCABC")
        self.assertEqual((folder / "second.AppImage").read_bytes(), b"GHI" * 2000)
        self.assertEqual((folder / "escape.AppImage").read_bytes(), b"")
        self.assertEqual((folder / "escape.exe").read_bytes(), b"ABC")
        self.assertEqual(stat.S_IMODE(folder.stat().st_mode), 0o700)
        new_in_tmp = _tree(self.shell.tmpdir) - before["tmp"]
        self.assertEqual(new_in_tmp, {"dorvi-update"} | {
            f"dorvi-update/{name}" for name in ("first.AppImage", "second.AppImage",
                                                "escape.AppImage", "escape.deb", "escape.exe")})
        self.assertEqual(_tree(self.shell.home), before["home"])


# Refused or invalid from the panel: each must leave no folder and run nothing.
REFUSED_CALLS = [
    ["dorvi_update_begin", {}],
    ["dorvi_update_begin", {"filename": 5}],
    ["dorvi_update_begin", {"filename": "a.AppImage", "total": -1}],
    ["dorvi_update_begin", {"filename": "a.AppImage", "total": 1.5}],
    ["dorvi_update_begin", {"filename": ""}],
    ["dorvi_update_begin", {"filename": ".."}],
    ["dorvi_update_begin", {"filename": "update.zip"}],
    ["dorvi_update_begin", {"filename": "a" * 200 + ".AppImage"}],
    ["dorvi_update_chunk", {"data": "QUJD"}],
    ["dorvi_update_install", None],
    ["tts_speak", {"text": 5}],
    ["tts_speak", {"text": "x", "lang": 5}],
    ["tts_speak", {"text": "x", "rate": "fast"}],
    ["window.set_title", {"title": "x"}],
]


class Refused(HostileTestCase):
    def test_refused_calls_change_nothing(self):
        # The same calls again from a foreign page, which may call nothing.
        foreign = self.settings.foreign_host
        self.serve(foreign, "/landing", f"""
const results = [];
for (const [command, args] of {_js([["dorvi_update_begin", {"filename": "a.AppImage"}],
                                    ["tts_speak", {"text": "x"}]] + REFUSED_CALLS)})
  results.push(await e2e.call(command, args === null ? undefined : args));
e2e.report({{kind: "foreign", results}});
""")
        self.start(f"""
const results = [];
for (const [command, args] of {_js(REFUSED_CALLS)})
  results.push(await e2e.call(command, args === null ? undefined : args));
e2e.report({{kind: "panel", results}});
location.href = "https://{foreign}/landing";
""")
        panel = self.report_of("panel", self.shell)["results"]
        self.assertEqual(len(panel), len(REFUSED_CALLS))
        for (command, args), result in zip(REFUSED_CALLS, panel):
            with self.subTest(command=command, args=args):
                self.assertEqual(set(result), {"error"}, result)
        results = self.report_of("foreign", self.shell)["results"]
        self.assertEqual(results, [{"error": ACL_REFUSAL.format(command)}
                                   for command, _ in [["dorvi_update_begin", 0], ["tts_speak", 0]]
                                   + REFUSED_CALLS])
        self.check_nothing_ran()


if __name__ == "__main__":
    unittest.main()
