"""The command bridge as pages see it: what a page may call, from where, and
what comes back."""

import json
import pathlib
import unittest

from harness import fakes, servers
from harness.case import START_TIMEOUT, ShellTestCase
from harness.display import wait_until
from harness.window_facts import TITLE, WindowChecks

ACL_REFUSAL = "Command {} not allowed by ACL"
CONFIG = pathlib.Path(__file__).resolve().parents[2] / "config"


def _js(value):
    return json.dumps(value)


class Ok:
    def __init__(self, value):
        self.value = value

    def check(self, test, result):
        test.assertEqual(result, {"ok": self.value})


class Error:
    def __init__(self, text, whole=True):
        self.text, self.whole = text, whole

    def check(self, test, result):
        test.assertEqual(set(result), {"error"}, f"not a string rejection: {result}")
        if self.whole:
            test.assertEqual(result["error"], self.text)
        else:
            test.assertTrue(result["error"].startswith(self.text), result["error"])


# name -> (command, arguments as a JavaScript expression or None, what must come back)
CALLS = {
    "app_version": ("app.version", None, Ok("1.1.0")),
    "app_name": ("app.name", None, Ok("Dorvi-videoedit")),
    "app_identifier": ("app.identifier", None, Ok("io.dorvi.desktop.videoedit")),
    # Outside the policy is refused before anyone looks for the command.
    "name_outside_policy": ("made_up_command", None, Error(ACL_REFUSAL.format("made_up_command"))),
    "write_outside_policy": ("window.set_title", '{title: "x"}',
                             Error(ACL_REFUSAL.format("window.set_title"))),
    "admitted_but_not_offered": ("image.size", None, Error("Command image.size not found")),
    "missing_argument": ("tts_speak", "{}", Error(
        "invalid args `text` for command `tts_speak`: "
        "command tts_speak missing required key text")),
    "bytes_body_where_keys_are_needed": ("dorvi_update_chunk", "new Uint8Array([1]).buffer", Error(
        "invalid args `data` for command `dorvi_update_chunk`: command dorvi_update_chunk "
        "expected a value for key data but the IPC call used a bytes payload")),
    # The fake engine is there, so the answer is true, not merely a boolean.
    "bytes_body_to_command_without_arguments": ("tts_available", "new Uint8Array([1])", Ok(True)),
    "negative_total": ("dorvi_update_begin", '{filename: "a.AppImage", total: -1}', Error(
        "invalid args `total` for command `dorvi_update_begin`: ", whole=False)),
}


class PanelCalls(ShellTestCase):
    """One call from the panel page per test, checked against CALLS."""

    def check_call(self, command, args, expected):
        engine = fakes.speech_engine(self.workdir / "bin")
        self.serve_panel(f"e2e.report({{kind: 'call', result: await e2e.call({_js(command)}, "
                         f"{args or 'undefined'})}});")
        shell = self.launch(path_prefix=[engine.folder])
        expected.check(self, self.report_of("call", shell)["result"])


def _call_test(command, args, expected):
    def test(self):
        self.check_call(command, args, expected)
    test.__doc__ = f"{command} from the panel"
    return test


for _name, _row in CALLS.items():
    setattr(PanelCalls, f"test_{_name}", _call_test(*_row))


def _own_commands_granted_to_the_panel(settings):
    """The program's own commands whose allow permission a capability of the
    main window gives the panel host, read from the manifests."""
    own = json.loads((CONFIG / "permissions" / "videoedit.json").read_text())
    granted = set()
    for file in (CONFIG / "capabilities").glob("*.json"):
        capability = json.loads(file.read_text())
        urls = [url.replace("${DORVI_PANEL_HOST}", settings.panel_host)
                for url in capability.get("remote", {}).get("urls", [])]
        if "main" in capability["windows"] and f"https://{settings.panel_host}" in urls:
            granted.update(capability["permissions"])
    return [command for command in own["commands"]
            if "allow-" + command.replace("_", "-") in granted]


class OwnCommands(ShellTestCase):
    def test_every_command_granted_to_the_panel_is_served(self):
        # Called without arguments: a command may refuse them, but must be there.
        commands = _own_commands_granted_to_the_panel(self.settings)
        self.assertIn("tts_speak", commands)
        engine = fakes.speech_engine(self.workdir / "bin")
        self.serve_panel(f"""
const answers = {{}};
for (const command of {_js(commands)}) answers[command] = await e2e.call(command, {{}});
e2e.report({{kind: "answers", answers}});
""")
        shell = self.launch(path_prefix=[engine.folder])
        answers = self.report_of("answers", shell)["answers"]
        self.assertEqual(sorted(answers), sorted(commands))
        for command, answer in answers.items():
            self.assertNotIn(answer.get("error"), (f"Command {command} not found", ACL_REFUSAL.format(command)),
                             command)


class PanelWindow(WindowChecks, ShellTestCase):
    def test_title_readable_and_not_writable(self):
        self.serve_panel("""
const before = await e2e.call("window.title");
const write = await e2e.call("window.set_title", {title: "changed by the page"});
e2e.report({kind: "title", before, write, after: await e2e.call("window.title")});
""")
        shell = self.launch()
        wid = self.main_window(shell)
        report = self.report_of("title", shell)
        self.assertEqual(report["before"]["ok"].encode(), TITLE)
        self.assertEqual(report["write"], {"error": ACL_REFUSAL.format("window.set_title")})
        self.assertEqual(report["after"]["ok"].encode(), TITLE)
        # The refusal came back after the call was judged, so a title it had
        # changed would be on the window by now.
        self.check_title(wid)

    def test_inner_size_is_the_window_size(self):
        # Reported at once and after every resize: the window manager may
        # still be maximizing the window when the page starts.
        self.serve_panel("""
const tell = async () => e2e.report({kind: "size", size: await e2e.call("window.inner_size")});
addEventListener("resize", tell);
tell();
""")
        shell = self.launch()
        wid = self.main_window(shell)
        self.check_maximized(wid)
        width, height = self.display.size(wid)
        self.report_of("size", shell)  # fails at once on a page fault
        report = self.web.wait_for_report(
            lambda r: (r.body or {}).get("size") == {"ok": {"width": width, "height": height}})
        if report is None:
            seen = [r.body for r in self.web.reports]
            self.fail(f"no inner_size of {width}x{height}, the X window's size; seen: {seen}")

    def test_maximizable_while_the_window_manager_allows_it(self):
        # Full screen, openbox takes maximizing off the window's allowed
        # actions, while the window stays resizable. The page tells each
        # change of the answers.
        self.serve_panel("""
let last = "";
const ask = async () => {
  const answers = {maximizable: await e2e.call("window.is_maximizable"),
                   resizable: await e2e.call("window.is_resizable"),
                   fullscreen: await e2e.call("window.is_fullscreen")};
  const text = JSON.stringify(answers);
  if (text !== last) e2e.report({kind: "maximizable", ...answers});
  last = text;
  setTimeout(ask, 200);
};
ask();
""")
        shell = self.launch()
        wid = self.main_window(shell)
        self.check_maximized(wid)

        def answered(fullscreen, maximizable):
            """Waits for the answers, told after the step before."""
            want = {"maximizable": {"ok": maximizable}, "resizable": {"ok": True},
                    "fullscreen": {"ok": fullscreen}}
            earlier = list(self.web.reports)
            report = self.web.wait_for_report(
                lambda r: isinstance(r.body, dict) and r.body.get("kind") == "maximizable" and
                all(r.body.get(key) == value for key, value in want.items()) and
                not any(r is old for old in earlier))
            if report is None:
                seen = [r.body for r in self.web.reports]
                self.fail(f"no answers {want}; seen: {seen}\n{shell.describe()}")

        answered(fullscreen=False, maximizable=True)
        self.display.toggle_fullscreen(wid)
        answered(fullscreen=True, maximizable=False)
        self.display.toggle_fullscreen(wid)
        answered(fullscreen=False, maximizable=True)


class PageEvents(ShellTestCase):
    def test_emit_reaches_own_listener_until_unlisten(self):
        # The second event is a marker: events arrive in the order they are
        # emitted, so once it is seen, a first event after unlisten would
        # have been seen too.
        self.serve_panel("""
const ipc = window.__DORVI_IPC__;
const heard = [];
let firstHeard, markerHeard;
const firstArrived = new Promise(resolve => firstHeard = resolve);
const marker = new Promise(resolve => markerHeard = resolve);
const unlisten = await ipc.listen("e2e-topic", event => { heard.push(event); firstHeard(); });
await ipc.listen("e2e-marker", () => markerHeard());
const first = await e2e.call("event.emit", {event: "e2e-topic", payload: {n: 1, text: "yek"}});
await firstArrived;
await unlisten();
const second = await e2e.call("event.emit", {event: "e2e-topic", payload: {n: 2}});
await e2e.call("event.emit", {event: "e2e-marker", payload: null});
await marker;
e2e.report({kind: "events", first, second, heard});
""")
        shell = self.launch()
        report = self.report_of("events", shell)
        self.assertEqual(report["first"], {"ok": None})
        self.assertEqual(report["second"], {"ok": None})
        heard = report["heard"]
        self.assertEqual(len(heard), 1, f"heard after unlisten: {heard}")
        self.assertEqual(heard[0].get("event"), "e2e-topic")
        self.assertEqual(heard[0].get("payload"), {"n": 1, "text": "yek"})
        self.assertIn("id", heard[0])


# Argument sizes that cross differently: in the JSON, after it on the
# channel, and ahead of the call on the upload scheme (the first and last).
_ORDER_SIZES = (600_000, 10, 5_000, 100_000, 0, 1_000_000)
_ORDER_ROUNDS = 20


class CallOrder(ShellTestCase):
    def test_calls_by_every_way_run_in_the_order_made(self):
        # Fired without waiting: each emit runs when the shell takes its
        # call, so the events arrive in the order the calls ran.
        self.serve_panel(f"""
const sizes = {_js(_ORDER_SIZES)};
const heard = [];
let allHeard;
const total = sizes.length * {_ORDER_ROUNDS};
const done = new Promise(resolve => allHeard = resolve);
await window.__DORVI_IPC__.listen("e2e-order", event => {{
  const text = event.payload;
  heard.push([parseInt(text, 10), text.length]);
  if (heard.length === total) allHeard();
}});
const calls = [];
const sent = [];
for (let i = 0; i < total; i++) {{
  const text = i + ":" + "x".repeat(sizes[i % sizes.length]);
  sent.push([i, text.length]);
  calls.push(e2e.call("event.emit", {{event: "e2e-order", payload: text}}));
}}
const results = await Promise.all(calls);
await done;
e2e.report({{kind: "order", heard, sent, results}});
""")
        shell = self.launch()
        report = self.report_of("order", shell, 120)
        self.assertEqual(report["results"], [{"ok": None}] * len(report["sent"]))
        self.assertEqual(report["heard"], report["sent"])


class PanelAddress(ShellTestCase):
    def test_stray_percent_in_the_fragment_keeps_the_panel_admitted(self):
        # The web view's address changes, the document stays: the check
        # reads the new address.
        self.serve_panel("""
const before = await e2e.call("app.version");
history.replaceState(null, "", location.pathname + location.search + "#zoom=50%");
e2e.report({kind: "zoomed", href: location.href, before, after: await e2e.call("app.version")});
""")
        shell = self.launch()
        report = self.report_of("zoomed", shell)
        self.assertTrue(report["href"].endswith("?standalone=1#zoom=50%"), report["href"])
        self.assertEqual((report["before"], report["after"]), ({"ok": "1.1.0"}, {"ok": "1.1.0"}))


class LoneSurrogates(ShellTestCase):
    """A stray half of a surrogate pair costs its character, which arrives as
    U+FFFD, and never the call: in short strings, which cross inside the
    JSON text, and in long ones, which cross after it."""

    def test_arguments_with_lone_surrogates_are_answered(self):
        engine = fakes.speech_engine(self.workdir / "bin")
        self.serve_panel(r"""
const ipc = window.__DORVI_IPC__;
const long = "\ud83d" + "L".repeat(5000) + "\ude00";
let heard;
const arrived = new Promise(resolve => heard = resolve);
await ipc.listen("e2e-topic", event => heard(event.payload));
const version = await e2e.call("app.version", {note: "\udc00"});
const emit = await e2e.call("event.emit", {event: "e2e-topic", payload: {text: "a\ud83db", long}});
const payload = "ok" in emit ? await arrived : {};
const speakShort = await e2e.call("tts_speak", {text: "x\ud83dy", lang: "en", rate: 1});
const speakLong = await e2e.call("tts_speak", {text: long, lang: "en", rate: 1});
e2e.report({kind: "surrogates", version, emit, speakShort, speakLong, text: payload.text,
            longIntact: payload.long === "\ufffd" + "L".repeat(5000) + "\ufffd"});
""")
        shell = self.launch(path_prefix=[engine.folder])
        report = self.report_of("surrogates", shell)
        self.assertEqual(report["version"], {"ok": "1.1.0"})
        self.assertEqual(report["emit"], {"ok": None})
        self.assertEqual((report["text"], report["longIntact"]), ("a\ufffdb", True))
        self.assertEqual((report["speakShort"], report["speakLong"]), ({"ok": None}, {"ok": None}))
        # Speech says the first 400 characters of a text.
        def said():
            return [call[-1] for call in engine.calls("spd-say") if call[1:2] == ["-r"]]
        wait_until(lambda: len(said()) >= 2, START_TIMEOUT)
        self.assertEqual(said(), ["x\ufffdy", "\ufffd" + "L" * 399])


# The emitted payload: JSON.parse gives it an own "__proto__" key, which
# JSON.stringify writes like any other.
_PROTO_PAYLOAD = '{"__proto__":{"polluted":true},"n":1}'


class EventPayloads(ShellTestCase):
    def test_proto_key_arrives_as_a_key(self):
        self.serve_panel(f"""
let heard;
const arrived = new Promise(resolve => heard = resolve);
await window.__DORVI_IPC__.listen("e2e-topic", event => heard(event.payload));
const payload = JSON.parse({_js(_PROTO_PAYLOAD)});
const emit = await e2e.call("event.emit", {{event: "e2e-topic", payload}});
const got = "ok" in emit ? await arrived : {{}};
e2e.report({{kind: "proto", emit, text: JSON.stringify(got),
            ownKey: Object.prototype.hasOwnProperty.call(got, "__proto__"),
            plainPrototype: Object.getPrototypeOf(got) === Object.prototype,
            polluted: got.polluted === true}});
""")
        shell = self.launch()
        report = self.report_of("proto", shell)
        self.assertEqual(report["emit"], {"ok": None})
        self.assertEqual(report["text"], _PROTO_PAYLOAD)
        self.assertEqual((report["ownKey"], report["plainPrototype"], report["polluted"]),
                         (True, True, False))


# How long the restored page waits for its own event before it reports
# what it has: ample for any working delivery, well short of the timeout.
_RESTORED_WAIT_MS = 10000


class BackForwardCache(ShellTestCase):
    def test_restored_document_still_hears_its_listener(self):
        """The panel page, served cacheable, listens, leaves for another
        page, comes back from WebKit's back/forward cache, and emits."""
        s = self.settings
        self.serve(s.panel_host, "/away", "history.back();")
        self.serve(s.panel_host, s.panel_url_parts().path, f"""
if (sessionStorage.getItem("e2e-left")) {{
  e2e.report({{kind: "restored", reloaded: true}});
  return;
}}
const heard = [];
let onHeard = () => {{}};
await window.__DORVI_IPC__.listen("e2e-topic", event => {{ heard.push(event.payload); onHeard(); }});
addEventListener("pageshow", async event => {{
  if (!event.persisted) return;
  const arrived = new Promise(resolve => onHeard = resolve);
  const emit = await e2e.call("event.emit", {{event: "e2e-topic", payload: {{n: "after"}}}});
  await Promise.race([arrived, new Promise(resolve => setTimeout(resolve, {_RESTORED_WAIT_MS}))]);
  e2e.report({{kind: "restored", emit, heard}});
}});
sessionStorage.setItem("e2e-left", "1");
location.href = "/away";
""", headers=(("Cache-Control", "private, max-age=600"),))
        shell = self.launch()
        report = self.report_of("restored", shell)
        self.assertNotIn("reloaded", report, "the page was loaded again, not restored from the cache")
        self.assertEqual(report["emit"], {"ok": None})
        self.assertEqual(report["heard"], [{"n": "after"}])


# The channel's own reply to a post without the API's secret, and what
# comes of sending a call's long text ahead without an upload key.
_STRAIGHT_POST = """
const reply = await window.webkit.messageHandlers.dorvi_ipc.postMessage(JSON.stringify(
    {secret: "guess", url: location.href, command: "tts_speak", args: {text: "straight post"}}));
const long = "a".repeat(100000);
const uploaded = await fetch("dorvi-upload://localhost/guess", {method: "POST", body: JSON.stringify(
    {secret: "guess", url: location.href, command: "tts_speak", args: {}, lifted: [["text", long.length]]})
    + "\\n" + long}).then(response => response.text(), () => "failed");
"""


class StraightToTheChannel(ShellTestCase):
    """Posts that skip the API are refused and run nothing: the fake engine's
    log holds only the panel's own speech, which comes after them."""

    def check_refused(self, post_from_frame):
        engine = fakes.speech_engine(self.workdir / "bin")
        panel = "https://" + self.settings.panel_host
        frame = self.settings.foreign_host
        self.serve(frame, "/frame", _STRAIGHT_POST + f"""
e2e.report({{kind: "straight", reply, uploaded, ipc: typeof window.__DORVI_IPC__,
            desktop: typeof window.__DORVI_DESKTOP__}});
parent.postMessage({{type: "e2e.posted"}}, {_js(panel)});
""")
        if post_from_frame:
            posting = f"""
const frame = document.createElement("iframe");
frame.src = "https://{frame}/frame";
document.body.append(frame);
await e2e.message(m => m.data && m.data.type === "e2e.posted");
"""
        else:
            posting = _STRAIGHT_POST + 'e2e.report({kind: "straight", reply, uploaded});\n'
        self.serve_panel(posting + """
e2e.report({kind: "own", result: await e2e.call("tts_speak", {text: "own", lang: "en", rate: 1})});
""")
        shell = self.launch(path_prefix=[engine.folder])
        straight = self.report_of("straight", shell)
        self.assertEqual(json.loads(straight["reply"]), {"error": ACL_REFUSAL.format("tts_speak")})
        self.assertEqual(straight["uploaded"], "failed")
        if post_from_frame:
            # The API and the desktop bridge are the top document's only.
            self.assertEqual((straight["ipc"], straight["desktop"]), ("undefined", "undefined"))
        self.assertEqual(self.report_of("own", shell)["result"], {"ok": None})
        own = ["spd-say", "-r", "0", "-l", "en", "--", "own"]
        if not wait_until(lambda: own in engine.calls(), START_TIMEOUT):
            self.fail(f"the panel's own speech never ran: {engine.calls()}")
        self.assertEqual(engine.calls(), [["which", "spd-say"], ["spd-say", "-C"], own])

    def test_cross_origin_frame_is_refused(self):
        self.check_refused(post_from_frame=True)

    def test_top_document_without_the_secret_is_refused(self):
        self.check_refused(post_from_frame=False)


class PageOrigins(ShellTestCase):
    """Pages the panel navigates to call app.version as their first script."""

    # name -> (address of the page, whether it may call)
    ORIGINS = {
        "other_subdomain": ("https://{other}/landing", True),
        "service_domain_itself": ("https://{domain}/landing", False),
        "foreign_host": ("https://{foreign}/landing", False),
        "lookalike_host": ("https://{lookalike}/landing", False),
        "plain_http_panel_host": ("http://{panel}/landing", False),
        "subdomain_on_other_port": (f"https://{{other}}:{servers.OTHER_HTTPS_PORT}/landing", False),
        # WebKit keeps a "%" that starts no escape as it is: data, not a fault.
        "panel_host_with_stray_percents": ("https://{panel}/landing?q=100%#zoom=50%", True),
        "service_domain_with_stray_percents": ("https://{domain}/landing?q=100%#zoom=50%", False),
    }

    def address(self, template):
        s = self.settings
        return template.format(other=s.other_host, domain=s.service_domain, foreign=s.foreign_host,
                               lookalike=s.lookalike_host, panel=s.panel_host)

    def serve_landing(self, host, path="/landing", delay=0):
        # Once with no arguments, once with a long one that goes ahead of
        # its call on the upload scheme: both are judged alike.
        self.serve(host, path, """
e2e.report({kind: "landing", href: location.href, top: window.top === window,
            result: await e2e.call("app.version"),
            long: await e2e.call("app.version", {pad: "p".repeat(600000)})});
""", delay=delay)

    def check_origin(self, template, admitted):
        target = self.address(template)
        self.serve_landing(target.split("/")[2].split(":")[0])
        self.serve_panel(f"location.href = {_js(target)};")
        shell = self.launch()
        report = self.report_of("landing", shell)
        self.assertEqual((report["href"], report["top"]), (target, True))
        expected = {"ok": "1.1.0"} if admitted else {"error": ACL_REFUSAL.format("app.version")}
        self.assertEqual((report["result"], report["long"]), (expected, expected))

    def test_foreign_page_calling_as_it_leaves_for_the_panel(self):
        # While the panel page is on its way (held back by the server), the
        # web view already names the panel, but the calling document is still
        # the foreign one: every call it makes must be refused.
        s = self.settings
        panel_later = f"https://{s.panel_host}/later"
        self.serve(s.foreign_host, "/landing", f"""
const long = {{pad: "p".repeat(600000)}};
const results = [await e2e.call("app.version"), await e2e.call("app.version", long)];
location.href = {_js(panel_later)};
for (let i = 0; i < 20; i++) results.push(await e2e.call("app.version", i % 2 ? long : undefined));
e2e.report({{kind: "leaving", results}});
""")
        self.serve_landing(s.panel_host, "/later", delay=5)
        self.serve_panel(f"location.href = 'https://{s.foreign_host}/landing';")
        shell = self.launch()
        refused = {"error": ACL_REFUSAL.format("app.version")}
        results = self.report_of("leaving", shell)["results"]
        self.assertEqual(results, [refused] * len(results))
        # And the panel page that arrives after them may call again.
        report = self.report_of("landing", shell)
        self.assertEqual((report["href"], report["result"], report["long"]),
                         (panel_later, {"ok": "1.1.0"}, {"ok": "1.1.0"}))

    def test_panel_calling_as_it_leaves_for_a_foreign_site(self):
        # The panel page calls while the foreign page is on its way; the
        # foreign page, once there, must be refused from its first script on.
        s = self.settings
        self.serve_landing(s.foreign_host, delay=3)
        self.serve_panel(f"""
location.href = "https://{s.foreign_host}/landing";
for (let i = 0; i < 20; i++) e2e.call("app.version", i % 2 ? {{pad: "p".repeat(600000)}} : undefined);
""")
        shell = self.launch()
        report = self.report_of("landing", shell)
        refused = {"error": ACL_REFUSAL.format("app.version")}
        self.assertEqual((report["result"], report["long"]), (refused, refused))


def _origin_test(template, admitted):
    def test(self):
        self.check_origin(template, admitted)
    return test


for _name, (_template, _admitted) in PageOrigins.ORIGINS.items():
    setattr(PageOrigins, f"test_{_name}", _origin_test(_template, _admitted))


if __name__ == "__main__":
    unittest.main()
