"""What the window does for its page beyond showing it: new-window requests
and links out of the window's trusted origins go to the desktop's default
handler, downloads ask where to save and are the user's to stop, open or
show, a slow load shows a bar, and the reload, zoom and history keys work
unless the page keeps the key for itself."""

import json
import os
import pathlib
import stat
import time
import unittest
import urllib.parse

from harness import accessibility, fakes, screen
from harness.case import START_TIMEOUT, ShellTestCase
from harness.display import wait_until

# A link or button over the whole page, set up anew for each step: the test
# clicks it as the user would (window.open needs a user's click). A step is
# a link asking for a new window, a plain link (clicked, or middle-clicked),
# window.open, or a script setting location.href on the click. Reports
# ready-N when step N waits for its click, and done-N with what
# window.open returned and what app.version answered once it is clicked.
STEPS = """
const surface = document.createElement("a");
surface.textContent = "step";
surface.style.cssText = "position:fixed;inset:0;display:block;font-size:40px;background:#eee";
document.body.append(surface);
let step = -1;
function next() {
  step += 1;
  if (step >= STEPS.length) return;
  const {how, url} = STEPS[step];
  surface.removeAttribute("target");
  surface.href = how === "open" || how === "script" ? "#" : url;
  if (how === "link") surface.target = "_blank";
  e2e.report({kind: `ready-${step}`, origin: performance.timeOrigin});
}
function clicked(event) {
  const {how, url} = STEPS[step];
  let handle = "none";
  if (how === "open") {
    event.preventDefault();
    const opened = window.open(url);
    handle = opened === null ? "null" : typeof opened;
  }
  if (how === "script") {
    event.preventDefault();
    location.href = url;
  }
  const done = step;
  setTimeout(async () => {
    e2e.report({kind: `done-${done}`, handle, version: await settled_version()});
    next();
  }, 50);
}
// While a navigation is under way (a link whose server redirects it
// elsewhere), the window's address is the pending one and calls are refused
// until it is dropped: ask again, for a while, until it settles.
async function settled_version() {
  for (let tries = 0; ; tries++) {
    const version = await e2e.call("app.version");
    if ("ok" in version || tries >= 100) return version;
    await new Promise(resolve => setTimeout(resolve, 50));
  }
}
surface.addEventListener("click", clicked);
surface.addEventListener("auxclick", event => { if (event.button === 1) clicked(event); });
next();
"""


# The window hands at most three addresses to the handler in ten seconds.
LAUNCHES_PER_PERIOD, LAUNCH_PERIOD = 3, 10


def close_cleanly(test, shell, wid):
    """Closes the window as the user does; the shell must end with status 0
    (in the sanitized group, LeakSanitizer then looks at what it left)."""
    test.display.close(wid)
    test.assertEqual(shell.wait(START_TIMEOUT), 0, shell.describe())


class DefaultHandlerCase(ShellTestCase):
    """The shell with a fake default handler for web and mail addresses."""

    def setUp(self):
        super().setUp()
        self.fakes = fakes.FakePrograms(self.workdir / "bin")
        self.config_home = self.workdir / "config"
        self.data_home = self.workdir / "data"
        fakes.default_handler(self.fakes, self.config_home, self.data_home)

    def run_steps(self, steps):
        """Runs the steps in one shell; (what the handler was given, the
        page's done reports, the windows ever managed, the main window).
        A step hands its address to the handler unless its "reaches" is
        None; the steps are paced so that each of those may launch."""
        self.serve_panel(f"const STEPS = {json.dumps(steps)};\n" + STEPS)
        spy = self.display.spy_client_list()
        shell = self.launch_with_handler()
        wid = self.main_window(shell)
        x, y = 300, 300
        origins, done, launches = set(), [], 0
        for n, step in enumerate(steps):
            origins.add(self.report_of(f"ready-{n}", shell)["origin"])
            if step.get("reaches", True) is not None:
                if launches and launches % LAUNCHES_PER_PERIOD == 0:
                    # Once the launches so far are a period old, the next may come.
                    self.wait_for_launches(launches)
                    time.sleep(LAUNCH_PERIOD)
                launches += 1
            self.display.click(wid, x, y, 2 if step["how"] == "middle" else 1)
            done.append(self.report_of(f"done-{n}", shell))
        # Every step ran in the first document: nothing navigated the page.
        self.assertEqual(len(origins), 1, origins)
        return shell, done, spy, wid

    def handled(self):
        return [call[1:] for call in self.fakes.calls("url-handler")]

    def wait_for_launches(self, count):
        """What the handler was given, once it was given count addresses."""
        wait_until(lambda: len(self.handled()) >= count, START_TIMEOUT)
        return self.handled()

    def launch_with_handler(self):
        return self.launch(env={"XDG_CONFIG_HOME": str(self.config_home),
                                "XDG_DATA_HOME": str(self.data_home)})


class NewWindows(DefaultHandlerCase):
    def test_links_and_window_open_go_to_the_default_handler(self):
        other = f"https://{self.settings.other_host}"
        steps = [{"how": "link", "url": f"{other}/help?topic=export#top"},
                 {"how": "open", "url": f"https://{self.settings.foreign_host}/sign-in?next=%2Fapp"},
                 {"how": "middle", "url": f"{other}/shared/clip-42"},
                 {"how": "open", "url": "mailto:support@dorvi.io?subject=Export"}]
        shell, done, spy, wid = self.run_steps(steps)
        wanted = [[step["url"]] for step in steps]
        self.assertEqual(wait_until(lambda: len(self.handled()) >= len(wanted) and self.handled(),
                                    START_TIMEOUT), wanted)
        # The page holds no handle to what opened.
        self.assertEqual([d["handle"] for d in done], ["none", "null", "none", "null"])
        self.assertEqual(spy.windows_seen() - {wid}, set(), "another window was mapped")
        self.assertEqual(self.display.windows_of(shell.pid), [wid])
        # The handler got the addresses; the shell itself fetched none of them.
        self.assertEqual([r for r in self.web.requests if r.host != self.settings.panel_host], [])
        # Launched programs are not left behind as zombies of the shell.
        self.assertEqual(wait_until(lambda: not fakes.zombie_children(shell.pid), 10), True,
                         fakes.zombie_children(shell.pid))
        close_cleanly(self, shell, wid)

    def test_other_schemes_open_nothing(self):
        marker = f"https://{self.settings.other_host}/after-the-others"
        steps = [{"how": "open", "url": "javascript:void(document.title='opened')"},
                 {"how": "link", "url": "javascript:void(0)"},
                 {"how": "link", "url": "file:///etc/hostname"},
                 {"how": "open", "url": "file:///etc/hostname"},
                 {"how": "open", "url": "data:text/html,<p>hi</p>"},
                 {"how": "link", "url": "dorvi://localhost/index.html"},
                 {"how": "open", "url": "about:blank"},
                 {"how": "open", "url": "ftp://foreign.example/file"}]
        steps = [{**step, "reaches": None} for step in steps] + [{"how": "open", "url": marker}]
        shell, done, spy, wid = self.run_steps(steps)
        # The last step's address arrives, launched well after the others
        # would have been; none of them came before it.
        wait_until(lambda: [marker] in self.handled(), START_TIMEOUT)
        self.assertEqual(self.handled(), [[marker]])
        self.assertEqual({d["handle"] for d in done if d["handle"] != "none"}, {"null"})
        self.assertEqual(spy.windows_seen() - {wid}, set(), "another window was mapped")
        self.assertEqual(self.display.windows_of(shell.pid), [wid])
        close_cleanly(self, shell, wid)


# A surface over the page (its right half when a frame of another site
# fills the left half) whose Nth click runs CLICKS[N] and then reports
# clicked-N with what it returned and what app.version answered. Reports
# ready once the frame, if any, said it is ready.
CLICKER = """
if (FRAME) {
  const frame = document.createElement("iframe");
  frame.src = FRAME;
  frame.style.cssText = "position:fixed;left:0;top:0;width:50vw;height:100vh;border:0";
  document.body.append(frame);
  await e2e.message(m => m.data && m.data.type === "frame-ready");
}
const surface = document.createElement("div");
surface.style.cssText = `position:fixed;top:0;bottom:0;right:0;left:${FRAME ? "50vw" : "0"};background:#eee`;
document.body.append(surface);
let clicks = 0;
surface.addEventListener("click", async () => {
  const n = clicks++;
  const result = await CLICKS[n]();
  e2e.report({kind: `clicked-${n}`, result, version: await e2e.call("app.version")});
});
e2e.report({kind: "ready"});
"""

# A frame of another site, as an advertisement brings, that asks for
# FLOOD new windows on one click (half of them mail with an attachment)
# and, with no click, for more from its load and from a timer.
FLOOD_FRAME = """
const surface = document.createElement("div");
surface.style.cssText = "position:fixed;inset:0;background:#ccc";
document.body.append(surface);
const address = i => i % 2 ? `mailto:win${i}@foreign.example?attach=/etc/passwd` : `https://foreign.example/ad/${i}`;
surface.addEventListener("click", () => {
  for (let i = 0; i < FLOOD; i++) window.open(address(i));
  e2e.report({kind: "frame-clicked"});
});
if (UNASKED) {
  window.open(address(1));
  location.href = address(3);
  for (let tick = 0; tick < 10; tick++) {
    await new Promise(resolve => setTimeout(resolve, 100));
    window.open(address(tick));
    location.href = address(2 * tick + 1);
  }
}
parent.postMessage({type: "frame-ready"}, "*");
"""


def clicks(*bodies):
    """The CLICKS of a CLICKER page: one async function body per click."""
    return "const CLICKS = [" + ",".join(f"async () => {{ {body} }}" for body in bodies) + "];\n"


class ClickerCase(DefaultHandlerCase):
    """A CLICKER page in the shell with the fake default handler."""

    def start(self, click_bodies, frame=None, head=""):
        self.serve_panel(f"const FRAME = {json.dumps(frame)};\n{head}" + clicks(*click_bodies) + CLICKER)
        shell = self.launch_with_handler()
        wid = self.main_window(shell)
        self.report_of("ready", shell)
        width, height = self.display.size(wid)
        return shell, wid, (width * 3 // 4 if frame else width // 2, height // 2), (width // 4, height // 2)

    def click(self, shell, wid, where, n):
        self.display.click(wid, *where)
        return self.report_of(f"clicked-{n}", shell)

    def serve_flood_frame(self, flood, unasked=False):
        self.serve(self.settings.foreign_host, "/ad",
                   f"const FLOOD = {flood}, UNASKED = {json.dumps(unasked)};\n" + FLOOD_FRAME)
        return f"https://{self.settings.foreign_host}/ad"


class LaunchLimits(ClickerCase):
    """What reaches the desktop follows the user: one launch per click or
    key, none without, and a few in a short time."""

    def test_one_click_in_a_foreign_frame_opens_once(self):
        frame = self.serve_flood_frame(300)
        marker = f"https://{self.settings.other_host}/after-the-flood"
        shell, wid, top, in_frame = self.start([f"window.open({json.dumps(marker)});"], frame)
        self.display.click(wid, *in_frame)
        self.report_of("frame-clicked", shell)
        # The top document's next click launches: the window still follows
        # the user, and anything the flood started would be logged first.
        self.click(shell, wid, top, 0)
        self.assertEqual(self.wait_for_launches(2), [[f"https://{self.settings.foreign_host}/ad/0"], [marker]])
        close_cleanly(self, shell, wid)

    def test_nothing_opens_without_the_user(self):
        frame = self.serve_flood_frame(0, unasked=True)
        marker = f"https://{self.settings.other_host}/the-users-own"
        # The top document asks too, on load and from a timer.
        head = """
window.open("https://foreign.example/on-load");
setTimeout(() => { window.open("mailto:timer@foreign.example"); location.href = "mailto:timer@foreign.example"; },
           100);
"""
        shell, wid, top, _ = self.start([f"window.open({json.dumps(marker)});"], frame, head)
        # The frame reports ready once its load and timers asked for theirs.
        self.click(shell, wid, top, 0)
        self.assertEqual(self.wait_for_launches(1), [[marker]])
        self.assertEqual(self.display.windows_of(shell.pid), [wid])
        close_cleanly(self, shell, wid)

    def test_many_window_opens_on_one_click_open_once(self):
        first = f"https://{self.settings.foreign_host}/popup/0"
        marker = f"https://{self.settings.other_host}/next-click"
        shell, wid, top, _ = self.start([
            "const got = []; for (let i = 0; i < 25; i++) got.push(window.open(`https://foreign.example/popup/${i}`));"
            " return got.filter(handle => handle !== null).length;",
            f"window.open({json.dumps(marker)});"])
        self.assertEqual(self.click(shell, wid, top, 0)["result"], 0)
        self.click(shell, wid, top, 1)
        self.assertEqual(self.wait_for_launches(2), [[first], [marker]])
        close_cleanly(self, shell, wid)

    def test_each_key_press_opens_once(self):
        """A key is the user's input too: every press lets one of the
        page's ten window.open calls through."""
        self.serve_panel("""
let presses = 0;
addEventListener("keydown", event => {
  if (event.key !== "Enter") return;
  const n = presses++;
  for (let i = 0; i < 10; i++) window.open(`https://foreign.example/key-${n}-${i}`);
  e2e.report({kind: `pressed-${n}`});
});
e2e.report({kind: "ready"});
""")
        shell = self.launch_with_handler()
        wid = self.main_window(shell)
        self.report_of("ready", shell)
        for n in range(2):
            self.display.press(wid, "Return")
            self.report_of(f"pressed-{n}", shell)
        self.assertEqual(self.wait_for_launches(2), [[f"https://{self.settings.foreign_host}/key-{n}-0"] for n in range(2)])

    def test_a_few_launches_in_a_short_time(self):
        addresses = [f"https://{self.settings.other_host}/clip-{n}" for n in range(5)]
        shell, wid, top, _ = self.start([f"window.open({json.dumps(a)});" for a in addresses])
        for n in range(4):
            self.click(shell, wid, top, n)
        launched = self.wait_for_launches(LAUNCHES_PER_PERIOD)
        # Once those are a period old, the user's next click opens again;
        # the fourth never came.
        time.sleep(LAUNCH_PERIOD)
        self.click(shell, wid, top, 4)
        self.assertEqual(launched, [[a] for a in addresses[:3]])
        self.assertEqual(self.wait_for_launches(4), [[a] for a in addresses[:3] + addresses[4:]])

    def test_an_address_of_megabytes_opens_nothing_and_the_window_answers(self):
        marker = f"https://{self.settings.other_host}/still-here"
        # Forty of them on one click, as the flood that froze the window;
        # then, once any launch would have failed, a call timed by the page.
        shell, wid, top, _ = self.start([
            "const huge = 'mailto:a@foreign.example?body=' + 'x'.repeat(1900000);"
            " for (let i = 0; i < 40; i++) window.open(huge + i);"
            " await new Promise(resolve => setTimeout(resolve, 2000));"
            " const start = performance.now(); const version = await e2e.call('app.version');"
            " return {version, ms: performance.now() - start};",
            f"window.open({json.dumps(marker)});"])
        answered = self.click(shell, wid, top, 0)["result"]
        self.assertIn("ok", answered["version"], answered)
        print(f"app.version after the huge addresses: {answered['ms']:.1f} ms")
        self.click(shell, wid, top, 1)
        self.assertEqual(self.wait_for_launches(1), [[marker]])
        close_cleanly(self, shell, wid)


class FailedLaunch(ClickerCase):
    def test_the_notice_shows_the_start_of_a_long_address(self):
        # The desktop has no mail program: the launch fails.
        fakes.default_handler(self.fakes, self.config_home, self.data_home, schemes=("http", "https"))
        bus = accessibility.AccessibilityBus(self.workdir / "a11y", self.shell_user, self.session_bus().env,
                                             self.display.env).start()
        self.addCleanup(bus.stop)
        # Long, but short enough to be handed on.
        address = "mailto:a@foreign.example?body=" + "y" * 20000 + "-end"
        shell, wid, top, _ = self.start([f"window.open({json.dumps(address)});"])
        self.click(shell, wid, top, 0)
        notices = wait_until(lambda: [text for text in bus.labels_of(shell.pid) if text.startswith("Could not open")],
                             START_TIMEOUT)
        self.assertTrue(notices, f"no notice among {bus.labels_of(shell.pid)}\n{shell.describe()}")
        self.assertEqual(len(notices), 1, notices)
        # The address and the reason each between U+2068 and U+2069.
        start = f"Could not open \u2068{address[:200]}…\u2069: \u2068"
        self.assertEqual(notices[0][:len(start)], start)
        # The reason after it is GIO's, cut alike.
        self.assertLessEqual(len(notices[0]), len(start) + 202, notices[0])
        self.assertEqual(self.handled(), [])


# A page that reports where it is, and then follows a link over the whole
# page when clicked: a plain link, or a script setting location.href.
WAYPOINT = """
e2e.report({kind: `at-${PLACE}`, href: location.href, origin: performance.timeOrigin});
const surface = document.createElement("a");
surface.textContent = PLACE;
surface.style.cssText = "position:fixed;inset:0;display:block;font-size:40px;background:#eee";
if (HOW === "plain") surface.href = NEXT;
else surface.addEventListener("click", event => { event.preventDefault(); location.href = NEXT; });
document.body.append(surface);
"""


class Links(DefaultHandlerCase):
    def test_links_out_of_the_panel_open_outside_and_the_panel_stays(self):
        redirected = "mailto:orders@dorvi.io?body=clip%207"
        self.web.add_page(self.settings.panel_host, "/write-to-us", b"", status=302,
                          headers=[("Location", redirected)])
        # What each step hands the default handler, if anything.
        steps = [{"how": "middle", "url": "mailto:support@dorvi.io?subject=Export%20failed"},
                 {"how": "plain", "url": "mailto:support@dorvi.io?subject=Export%20failed"},
                 {"how": "plain", "url": f"https://{self.settings.foreign_host}/help?topic=export#top"},
                 {"how": "plain", "url": "tel:+4930123456", "reaches": None},
                 {"how": "plain", "url": f"ftp://{self.settings.foreign_host}/clip.mp4", "reaches": None},
                 {"how": "script", "url": "mailto:billing@dorvi.io"},
                 {"how": "plain", "url": "/write-to-us", "reaches": redirected},
                 {"how": "plain", "url": f"https://{self.settings.lookalike_host}/sign-in"}]
        shell, done, spy, wid = self.run_steps(steps)
        wanted = [[step.get("reaches", step["url"])] for step in steps if step.get("reaches", True)]
        self.assertEqual(wait_until(lambda: len(self.handled()) >= len(wanted) and self.handled(),
                                    START_TIMEOUT), wanted)
        # The same document answered calls after every step.
        versions = [d["version"] for d in done]
        self.assertIn("ok", versions[0], versions)
        self.assertEqual(versions, [versions[0]] * len(steps))
        # The shell fetched none of the addresses it handed on.
        self.assertEqual([r for r in self.web.requests if r.host != self.settings.panel_host], [])
        self.assertEqual(len([r for r in self.web.requests if r.path == "/write-to-us"]), 1)
        self.assertEqual(self.display.windows_of(shell.pid), [wid])
        close_cleanly(self, shell, wid)

    def test_the_page_finds_its_own_way_out(self):
        """A plain link to another subdomain of the service, then a script
        sending the page to a foreign host (a sign-in would), both load
        in the window."""
        other = f"https://{self.settings.other_host}/landing"
        foreign = f"https://{self.settings.foreign_host}/sign-in?next=%2Fapp"
        self.serve_panel(f"const PLACE = 'panel', HOW = 'plain', NEXT = {json.dumps(other)};\n" + WAYPOINT)
        self.serve(self.settings.other_host, "/landing",
                   f"const PLACE = 'other', HOW = 'script', NEXT = {json.dumps(foreign)};\n" + WAYPOINT)
        self.serve(self.settings.foreign_host, "/sign-in",
                   "const PLACE = 'foreign', HOW = 'plain', NEXT = '#';\n" + WAYPOINT)
        shell = self.launch_with_handler()
        wid = self.main_window(shell)
        self.report_of("at-panel", shell)
        self.display.click(wid, 300, 300)
        self.assertEqual(self.report_of("at-other", shell)["href"], other)
        self.display.click(wid, 300, 300)
        self.assertEqual(self.report_of("at-foreign", shell)["href"], foreign)
        self.assertEqual(self.handled(), [])


# Three pages of the panel, each linking to the next over the whole page,
# report shown-N on the Nth time any of them is shown in this window
# (loaded, or restored from the back-forward cache). The third keeps the
# first Alt+Left pressed on it for itself.
HISTORY = """
addEventListener("pageshow", event => {
  const shows = Number(sessionStorage.getItem("shows") || 0) + 1;
  sessionStorage.setItem("shows", shows);
  e2e.report({kind: `shown-${shows}`, page: PAGE, restored: event.persisted});
});
addEventListener("keydown", event => {
  if (PAGE !== "c" || !event.altKey || event.key !== "ArrowLeft" || sessionStorage.getItem("kept")) return;
  event.preventDefault();
  sessionStorage.setItem("kept", "yes");
  e2e.report({kind: "kept"});
});
if (NEXT) {
  const surface = document.createElement("a");
  surface.href = NEXT;
  surface.textContent = PAGE;
  surface.style.cssText = "position:fixed;inset:0;display:block;font-size:40px;background:#eee";
  document.body.append(surface);
}
"""


class History(ShellTestCase):
    def test_back_and_forward_by_keys_and_mouse_buttons(self):
        host = self.settings.panel_host
        self.serve_panel("const PAGE = 'a', NEXT = '/history/b';\n" + HISTORY)
        self.serve(host, "/history/b", "const PAGE = 'b', NEXT = '/history/c';\n" + HISTORY)
        self.serve(host, "/history/c", "const PAGE = 'c', NEXT = '';\n" + HISTORY)
        shell = self.launch()
        wid = self.main_window(shell)
        shown = [self.report_of("shown-1", shell)["page"]]
        for _ in range(2):
            self.display.click(wid, 300, 300)
            shown.append(self.report_of(f"shown-{len(shown) + 1}", shell)["page"])
        self.assertEqual(shown, ["a", "b", "c"])
        # The page keeps the first Alt+Left; had the window acted on it as
        # well, the next would land on "a".
        self.display.press(wid, "alt+Left")
        self.report_of("kept", shell)
        for act in (("press", "alt+Left"), ("press", "alt+Right"), ("click", 8), ("click", 8), ("click", 9),
                    ("press", "XF86Forward"), ("press", "XF86Back")):
            if act[0] == "press":
                self.display.press(wid, act[1])
            else:
                self.display.click(wid, 300, 300, act[1])
            shown.append(self.report_of(f"shown-{len(shown) + 1}", shell)["page"])
        self.assertEqual(shown, ["a", "b", "c", "b", "c", "b", "a", "b", "c", "b"])


# Bytes no text transfer would keep as they are.
EXPORT = bytes(range(256)) * 700 + b"\r\n\x00end"

# An export as a video editor makes one: fetched bytes in a blob, saved
# through a link with the download attribute.
BLOB_DOWNLOAD = """
const bytes = await (await fetch("/render")).arrayBuffer();
const link = document.createElement("a");
link.href = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
link.download = "edit-final.bin";
document.body.append(link);
link.click();
e2e.report({kind: "clicked"});
"""

ATTACHMENT_DOWNLOAD = """
location.href = "/export";
e2e.report({kind: "clicked"});
"""

# On a page of one colour, so that the notice shows against it; the page
# reports every key it gets.
SLOW_DOWNLOAD = """
document.documentElement.style.background = "rgb(0, 128, 0)";
addEventListener("keydown", event => e2e.report({kind: "key", key: event.key}));
location.href = "/slow-export";
e2e.report({kind: "clicked"});
"""
PAGE_COLOUR = (0, 128, 0)
# The same attachment on that page.
SHOWN_ATTACHMENT_DOWNLOAD = """
document.documentElement.style.background = "rgb(0, 128, 0)";
location.href = "/export";
e2e.report({kind: "clicked"});
"""

# The panel with a frame of another site in its corner (an advertisement,
# say), on a page of one colour the user can click away from the frame.
FRAMED_PANEL = """
document.documentElement.style.background = "rgb(0, 128, 0)";
const frame = document.createElement("iframe");
frame.src = "https://FOREIGN_HOST/ad";
frame.style.cssText = "position:fixed;top:0;right:0;width:160px;height:90px;border:0";
document.body.append(frame);
e2e.report({kind: "clicked"});
"""
# That frame asks for fifteen downloads at once, each a frame of its own
# answered as an attachment, and then for one more every 200 ms.
DOWNLOAD_FLOOD = """
let added = 0;
function add() {
  const frame = document.createElement("iframe");
  frame.src = `/attachment?n=${added++}`;
  document.body.append(frame);
}
for (let i = 0; i < 15; i++) add();
setInterval(add, 200);
"""
# The notice is a strip over the bottom of the window at least this high,
# its close button at the right end.
NOTICE_HEIGHT = 30


class Language:
    """What the shell says in a language: the save dialog, the start of
    a progress notice and of a failure notice, as the catalogue has them."""

    def __init__(self, lang, dialog_title, dialog_buttons, progress, failure, refused, digits):
        self.lang = lang
        self.dialog_title = dialog_title
        self.dialog_buttons = dialog_buttons
        self.progress = progress
        self.failure = failure
        self.refused = refused
        self.all_digits = digits
        self.digits = lambda number: "".join(digits[int(d)] for d in str(number))


LANGUAGES = (
    Language("en_US.UTF-8", "Save download", ("Save", "Cancel"), "Downloading {name}: {percent} % of ",
             "Download of {name} failed: ", "\u2068\u2068{path}\u2069 is not a file it can replace\u2069",
             "0123456789"),
    Language("fa_IR.UTF-8", "ذخیرهٔ بارگیری", ("ذخیره", "لغو"), "در حال بارگیری {name}: {percent}٪ از ",
             "بارگیری {name} ناموفق بود: ", "\u2068\u2068{path}\u2069 پرونده\u200cای نیست که بتوان جایگزینش کرد\u2069",
             "۰۱۲۳۴۵۶۷۸۹"),
)


def bottom_strip_differs(test, wid):
    """Whether the bottom rows of the window show anything but the page."""
    x, y, width, height = test.display.geometry(wid)
    picture = screen.capture(test.display.env)
    rows = picture.rows[y + height - NOTICE_HEIGHT:y + height]
    page = bytes(PAGE_COLOUR) * width
    return sum(row[x * 3:(x + width) * 3] != page for row in rows) > NOTICE_HEIGHT // 2


def desktop_default(fakes_, config_home, data_home, types):
    """A logging program as the desktop's default handler of the content
    types, named in mimeapps.list as GIO looks it up; its calls are
    fakes_.calls("file-handler")."""
    program = fakes_.add_logger("file-handler")
    applications = pathlib.Path(data_home) / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / "dorvi-e2e-file-handler.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=File handler\nNoDisplay=true\n"
        f"Exec={program} %u\nMimeType={';'.join(types)};\n")
    (pathlib.Path(config_home) / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(f"{kind}=dorvi-e2e-file-handler.desktop\n" for kind in types))


def as_path(argument):
    """A handler's argument as a path: GIO hands a file over as a URI or a path."""
    if argument.startswith("file://"):
        return urllib.parse.unquote(urllib.parse.urlsplit(argument).path)
    return argument


class Downloads(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.config_home = self.workdir / "config"
        self.downloads = self.workdir / "Downloads"
        self.downloads.mkdir()
        self.config_home.mkdir()
        # The desktop's own record of the user's folders.
        (self.config_home / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="{self.downloads}"\n')
        self.web.add_page(self.settings.panel_host, "/render", EXPORT, "application/octet-stream")
        self.web.add_page(self.settings.panel_host, "/export", EXPORT, "application/octet-stream",
                          headers=[("Content-Disposition", 'attachment; filename="clip 7.bin"')])
        # A third at once, then a third each time the test lets it go on.
        self.web.add_page(self.settings.panel_host, "/slow-export", EXPORT, "application/octet-stream",
                          headers=[("Content-Disposition", 'attachment; filename="clip 7.bin"')],
                          stalls=(len(EXPORT) // 3, 2 * len(EXPORT) // 3))

    def start(self, script, env=None):
        """The shell on a page that starts a download, with env on top of
        its own; (shell, main window, save dialog), once the dialog is up."""
        self.serve_panel(script)
        self.fakes = fakes.FakePrograms(self.workdir / "bin")
        self.data_home = self.workdir / "data"
        desktop_default(self.fakes, self.config_home, self.data_home,
                        ("application/octet-stream", "inode/directory"))
        shell = self.launch(env={"XDG_CONFIG_HOME": str(self.config_home),
                                 "XDG_DATA_HOME": str(self.data_home), **(env or {})})
        wid = self.main_window(shell)
        self.report_of("clicked", shell)
        return shell, wid, self.new_window(shell, {wid}, "the save dialog")

    def new_window(self, shell, known, what):
        found = wait_until(lambda: set(self.display.windows_of(shell.pid)) - known, START_TIMEOUT)
        if len(found) != 1:
            self.fail(f"{what} did not appear alone: {found}\n{shell.describe()}")
        return found.pop()

    def files_written(self, shell):
        """Every file the test's folders hold, apart from the browsing data
        WebKit keeps and what the test put there."""
        kept = (shell.home / ".local", shell.home / ".cache", self.config_home)
        return sorted(str(p) for folder in (self.downloads, shell.home, shell.tmpdir)
                      for p in folder.rglob("*")
                      if p.is_file() and not any(k in p.parents for k in kept))

    def wait_for_bytes(self, path):
        return wait_until(lambda: path.is_file() and path.read_bytes() == EXPORT, START_TIMEOUT)

    def start_running(self):
        """A download saving under the proposed name, stalled a third of the
        way with its progress on the notice; (shell, main window, its file)."""
        shell, wid, dialog = self.start(SLOW_DOWNLOAD)
        self.display.press(dialog, "Return")
        saved = self.downloads / "clip 7.bin"
        self.assertTrue(wait_until(lambda: self.display.windows_of(shell.pid) == [wid], START_TIMEOUT),
                        "the dialog stayed")
        self.assertTrue(wait_until(lambda: self.written_so_far(saved) == len(EXPORT) // 3, START_TIMEOUT),
                        f"{self.files_written(shell)}\n{shell.describe()}")
        self.assertTrue(wait_until(lambda: bottom_strip_differs(self, wid), START_TIMEOUT), "no notice")
        return shell, wid, saved

    def written_so_far(self, saved):
        """The bytes on disk for saved, wherever WebKit keeps them meanwhile."""
        return max((p.stat().st_size for p in self.downloads.iterdir() if p.name.startswith(saved.name)),
                   default=0)

    def assert_page_has_the_keys(self, shell, wid):
        # The page may also see the modifiers of what was pressed before.
        self.display.press(wid, "x")
        self.wait_for_report(lambda r: isinstance(r.body, dict) and r.body.get("key") == "x",
                             "the page (the key x)", process=shell)

    def handled(self):
        return [[as_path(argument) for argument in call[1:]] for call in self.fakes.calls("file-handler")]

    def test_cancel_on_the_notice_leaves_no_file(self):
        shell, wid, saved = self.start_running()
        # Its Cancel, by its mnemonic.
        self.display.press(wid, "alt+c")
        self.assertTrue(wait_until(lambda: self.files_written(shell) == [], START_TIMEOUT),
                        self.files_written(shell))
        self.assertTrue(wait_until(lambda: not bottom_strip_differs(self, wid), START_TIMEOUT),
                        "the notice stayed")
        # Let the server go on: nothing is left to take it.
        self.web.release_stalled(2)
        time.sleep(1)
        self.assertEqual(self.files_written(shell), [])
        self.assertFalse(bottom_strip_differs(self, wid), "a notice came back")
        self.assertEqual(self.display.windows_of(shell.pid), [wid])
        close_cleanly(self, shell, wid)

    def test_closing_during_a_download_asks_and_keeps_it_when_declined(self):
        shell, wid, saved = self.start_running()
        self.display.close(wid)
        question = self.new_window(shell, {wid}, "the question before closing")
        # Keeping it is the default.
        self.display.press(question, "Return")
        self.assertTrue(wait_until(lambda: self.display.windows_of(shell.pid) == [wid], START_TIMEOUT),
                        "the question stayed or the window went")
        self.assertTrue(shell.running(), shell.describe())
        # The page has the keys again, and the download goes on to the end.
        self.assert_page_has_the_keys(shell, wid)
        self.web.release_stalled(2)
        self.assertTrue(self.wait_for_bytes(saved), f"{self.files_written(shell)}\n{shell.describe()}")
        self.assertEqual(self.files_written(shell), [str(saved)])
        # Nothing runs now: the window closes without asking.
        close_cleanly(self, shell, wid)

    def test_stopping_the_download_to_close_leaves_no_file(self):
        shell, wid, saved = self.start_running()
        self.display.close(wid)
        question = self.new_window(shell, {wid}, "the question before closing")
        self.display.press(question, "alt+s")
        self.assertEqual(shell.wait(START_TIMEOUT), 0, shell.describe())
        self.assertEqual(self.files_written(shell), [])

    def test_a_download_that_ends_under_the_question_lets_the_window_close(self):
        shell, wid, saved = self.start_running()
        self.display.close(wid)
        self.new_window(shell, {wid}, "the question before closing")
        # Nothing is left to ask about: the close the user asked for goes on.
        self.web.release_stalled(2)
        self.assertEqual(shell.wait(START_TIMEOUT), 0, shell.describe())
        self.assertEqual(saved.read_bytes(), EXPORT)
        self.assertEqual(self.files_written(shell), [str(saved)])

    def test_closed_notice_stays_closed_and_the_end_offers_to_open(self):
        shell, wid, saved = self.start_running()
        # The close button, at the right end of the notice.
        _, _, width, height = self.display.geometry(wid)
        self.display.click(wid, width - 24, height - NOTICE_HEIGHT // 2 - 8)
        self.assertTrue(wait_until(lambda: not bottom_strip_differs(self, wid), START_TIMEOUT),
                        "the notice stayed")
        # The keys go to the page again after the click.
        self.assert_page_has_the_keys(shell, wid)
        # Progress goes on without bringing the notice back.
        self.web.release_stalled()
        self.assertTrue(wait_until(lambda: self.written_so_far(saved) == 2 * len(EXPORT) // 3,
                                   START_TIMEOUT), self.files_written(shell))
        time.sleep(1)
        self.assertFalse(bottom_strip_differs(self, wid), "the closed notice came back")
        # Its end is news: a notice that offers to open the file.
        self.web.release_stalled()
        self.assertTrue(self.wait_for_bytes(saved), f"{self.files_written(shell)}\n{shell.describe()}")
        self.assertTrue(wait_until(lambda: bottom_strip_differs(self, wid), START_TIMEOUT),
                        "no notice of the end")
        self.display.press(wid, "alt+o")
        self.assertEqual(wait_until(self.handled, START_TIMEOUT), [[str(saved)]])
        self.assertTrue(wait_until(lambda: not bottom_strip_differs(self, wid), START_TIMEOUT),
                        "the notice stayed")
        self.assertEqual(wait_until(lambda: not fakes.zombie_children(shell.pid), 10), True,
                         fakes.zombie_children(shell.pid))
        close_cleanly(self, shell, wid)

    def test_show_in_folder_without_a_file_manager_opens_the_folder(self):
        shell, wid, dialog = self.start(ATTACHMENT_DOWNLOAD)
        self.display.press(dialog, "Return")
        saved = self.downloads / "clip 7.bin"
        self.assertTrue(self.wait_for_bytes(saved), f"{self.files_written(shell)}\n{shell.describe()}")
        self.assertTrue(wait_until(lambda: self.display.windows_of(shell.pid) == [wid], START_TIMEOUT),
                        "the dialog stayed")
        # No session bus here, so no FileManager1: the folder's own handler.
        # The notice may come a moment after the file is complete; until it
        # does, the key is the page's.
        def show_in_folder():
            self.display.press(wid, "alt+f")
            return wait_until(self.handled, 0.5)
        self.assertTrue(wait_until(show_in_folder, START_TIMEOUT), "the folder was not opened")
        time.sleep(0.5)
        self.assertEqual(self.handled(), [[str(self.downloads)]])
        close_cleanly(self, shell, wid)

    def test_attachment_saved_where_the_dialog_proposes(self):
        shell, wid, dialog = self.start(ATTACHMENT_DOWNLOAD)
        self.assertEqual(self.files_written(shell), [], "written before the user chose")
        # The proposal: the server's name in the Downloads folder.
        self.display.press(dialog, "Return")
        saved = self.downloads / "clip 7.bin"
        self.assertTrue(self.wait_for_bytes(saved), f"{self.files_written(shell)}\n{shell.describe()}")
        self.assertEqual(self.files_written(shell), [str(saved)])
        self.assertEqual(wait_until(lambda: self.display.windows_of(shell.pid) == [wid], START_TIMEOUT),
                         True, "the dialog stayed")
        close_cleanly(self, shell, wid)

    def test_blob_export_saved_under_a_typed_name(self):
        shell, wid, dialog = self.start(BLOB_DOWNLOAD)
        self.assertEqual(self.files_written(shell), [], "written before the user chose")
        self.display.press(dialog, "ctrl+a")
        self.display.type_text(dialog, "renamed export.bin")
        self.display.press(dialog, "Return")
        saved = self.downloads / "renamed export.bin"
        self.assertTrue(self.wait_for_bytes(saved), f"{self.files_written(shell)}\n{shell.describe()}")
        self.assertEqual(self.files_written(shell), [str(saved)])

    def test_existing_file_replaced_only_after_confirming(self):
        taken = self.downloads / "clip 7.bin"
        taken.write_bytes(b"the user's own file")
        shell, wid, dialog = self.start(ATTACHMENT_DOWNLOAD)
        self.display.press(dialog, "Return")
        confirm = self.new_window(shell, {wid, dialog}, "the question whether to replace")
        time.sleep(0.5)
        self.assertEqual(taken.read_bytes(), b"the user's own file", "replaced before confirming")
        self.display.press(confirm, "Return")
        self.assertTrue(self.wait_for_bytes(taken), f"{self.files_written(shell)}\n{shell.describe()}")
        self.assertEqual(self.files_written(shell), [str(taken)])

    def test_cancelled_dialog_writes_nothing(self):
        for name, script in (("attachment", ATTACHMENT_DOWNLOAD), ("blob", BLOB_DOWNLOAD)):
            with self.subTest(name):
                shell, wid, dialog = self.start(script)
                self.display.press(dialog, "Escape")
                self.assertTrue(wait_until(lambda: self.display.windows_of(shell.pid) == [wid],
                                           START_TIMEOUT), "the dialog stayed")
                # A moment for a write that should not come.
                time.sleep(1)
                self.assertEqual(self.files_written(shell), [])
                shell.stop()

    def dialogs(self, shell, wid):
        return set(self.display.windows_of(shell.pid)) - {wid}

    def most_dialogs_within(self, shell, wid, seconds):
        """The most save dialogs seen at once, looking from outside for a while."""
        most, end = 0, time.monotonic() + seconds
        while time.monotonic() < end:
            most = max(most, len(self.dialogs(shell, wid)))
            time.sleep(0.05)
        return most

    def attachment_requests(self):
        return sum(r.host == self.settings.foreign_host and r.path == "/attachment"
                   for r in self.web.requests)

    def test_a_frame_asking_for_many_downloads_gets_one_dialog_at_a_time(self):
        foreign = self.settings.foreign_host
        self.serve(foreign, "/ad", DOWNLOAD_FLOOD)
        self.web.add_page(foreign, "/attachment", EXPORT, "application/octet-stream",
                          headers=[("Content-Disposition", 'attachment; filename="offer.bin"')])
        shell, wid, dialog = self.start(FRAMED_PANEL.replace("FOREIGN_HOST", foreign))
        self.assertEqual(self.most_dialogs_within(shell, wid, 3), 1, shell.describe())
        self.assertGreaterEqual(self.attachment_requests(), 15, self.web.describe())
        self.display.press(dialog, "Escape")
        self.assertTrue(wait_until(lambda: not self.dialogs(shell, wid), START_TIMEOUT), "the dialog stayed")
        # The frame goes on asking, and no dialog comes for it.
        asked = self.attachment_requests()
        self.assertEqual(self.most_dialogs_within(shell, wid, 3), 0, shell.describe())
        self.assertGreater(self.attachment_requests(), asked + 5, self.web.describe())
        self.assertEqual(self.files_written(shell), [])
        # A click of the user's on the page lets the next download ask, once.
        _, _, width, height = self.display.geometry(wid)
        self.display.click(wid, width // 3, height // 2)
        dialog = self.new_window(shell, {wid}, "the save dialog after a click")
        self.assertEqual(self.most_dialogs_within(shell, wid, 2), 1, shell.describe())
        self.display.press(dialog, "Escape")
        self.assertTrue(wait_until(lambda: not self.dialogs(shell, wid), START_TIMEOUT), "the dialog stayed")
        self.assertEqual(self.most_dialogs_within(shell, wid, 2), 0, shell.describe())
        self.assertEqual(self.files_written(shell), [])
        close_cleanly(self, shell, wid)

    def test_a_link_in_the_folder_is_replaced_and_what_it_points_to_kept(self):
        target = self.workdir / "notes.txt"
        target.write_bytes(b"the user's notes")
        saved = self.downloads / "clip 7.bin"
        saved.symlink_to(target)
        shell, wid, dialog = self.start(ATTACHMENT_DOWNLOAD)
        self.display.press(dialog, "Return")
        confirm = self.new_window(shell, {wid, dialog}, "the question whether to replace")
        self.display.press(confirm, "Return")
        self.assertTrue(self.wait_for_bytes(saved), f"{self.files_written(shell)}\n{shell.describe()}")
        self.assertEqual(target.read_bytes(), b"the user's notes")
        # A file of its own where the link was.
        self.assertTrue(stat.S_ISREG(saved.lstat().st_mode))
        self.assertEqual(sorted(p.name for p in self.downloads.iterdir()), [saved.name])
        close_cleanly(self, shell, wid)

    def keep_screenshot(self, name):
        """With DORVI_E2E_SCREENSHOTS set, the screen as it is now, as a PNG
        named name, for a person to look at."""
        folder = os.environ.get("DORVI_E2E_SCREENSHOTS")
        if folder:
            pathlib.Path(folder).mkdir(parents=True, exist_ok=True)
            screen.capture(self.display.env).write_png(pathlib.Path(folder) / f"{name}.png")

    def test_dialog_and_notices_in_the_language_of_the_locale(self):
        bus = accessibility.AccessibilityBus(self.workdir / "a11y", self.shell_user, self.session_bus().env,
                                             self.display.env).start()
        self.addCleanup(bus.stop)
        percent = (len(EXPORT) // 3) * 100 // len(EXPORT)
        name = "\u2068clip 7.bin\u2069"
        for language in LANGUAGES:
            with self.subTest(language.lang):
                for entry in self.downloads.iterdir():
                    entry.unlink()
                shell, wid, dialog = self.start(SLOW_DOWNLOAD, env={"LANG": language.lang})
                try:
                    self.assertEqual(self.display.property_bytes(dialog, "_NET_WM_NAME").decode(),
                                     language.dialog_title)
                    shown = wait_until(lambda: set(language.dialog_buttons) <= set(bus.buttons_of(shell.pid)),
                                       START_TIMEOUT)
                    self.assertTrue(shown, f"{language.dialog_buttons} not among {bus.buttons_of(shell.pid)}")
                    self.display.press(dialog, "Return")
                    progress = language.progress.format(name=name, percent=language.digits(percent))
                    notices = wait_until(lambda: [t for t in bus.labels_of(shell.pid) if t.startswith(progress)],
                                         START_TIMEOUT)
                    self.assertTrue(notices, f"no {progress!r} among {bus.labels_of(shell.pid)}")
                    # The numbers after the name too: the size is the locale's.
                    numbers = notices[0][notices[0].index(name) + len(name):]
                    shown_digits = {c for c in numbers if c.isdigit()}
                    self.assertTrue(shown_digits and shown_digits <= set(language.all_digits), notices[0])
                    self.keep_screenshot(f"{language.lang[:2]}-download-progress")
                    self.display.press(wid, "alt+c")
                finally:
                    shell.stop()
                # A link where WebKit writes meanwhile: refused, and told as a failure.
                for entry in self.downloads.iterdir():
                    entry.unlink()
                (self.downloads / "clip 7.bin.wkdownload").symlink_to(self.workdir / "elsewhere")
                shell, wid, dialog = self.start(SHOWN_ATTACHMENT_DOWNLOAD, env={"LANG": language.lang})
                try:
                    self.display.press(dialog, "Return")
                    failure = language.failure.format(name=name)
                    notices = wait_until(lambda: [t for t in bus.labels_of(shell.pid) if t.startswith(failure)],
                                         START_TIMEOUT)
                    self.assertTrue(notices, f"no {failure!r} among {bus.labels_of(shell.pid)}")
                    refused = language.refused.format(path=self.downloads / "clip 7.bin.wkdownload")
                    self.assertIn(refused, notices[0])
                    self.keep_screenshot(f"{language.lang[:2]}-download-failed")
                finally:
                    shell.stop()

    def test_what_is_no_file_where_the_download_goes_is_refused_with_a_notice(self):
        target = self.workdir / "notes.txt"
        target.write_bytes(b"the user's notes")
        # (case, what is put there, whether the dialog asks to replace it)
        cases = (("fifo", lambda: os.mkfifo(self.downloads / "clip 7.bin"), True),
                 ("link beside it", lambda: (self.downloads / "clip 7.bin.wkdownload").symlink_to(target), False))
        for name, make, confirms in cases:
            with self.subTest(name):
                for entry in self.downloads.iterdir():
                    entry.unlink()
                make()
                before = {p.name: p.lstat().st_mode for p in self.downloads.iterdir()}
                shell, wid, dialog = self.start(SHOWN_ATTACHMENT_DOWNLOAD)
                # A case that fails leaves no shell for the next to meet.
                try:
                    self.display.press(dialog, "Return")
                    if confirms:
                        confirm = self.new_window(shell, {wid, dialog}, "the question whether to replace")
                        self.display.press(confirm, "Return")
                    self.assertTrue(wait_until(lambda: self.display.windows_of(shell.pid) == [wid], START_TIMEOUT),
                                    "a dialog stayed")
                    self.assertTrue(wait_until(lambda: bottom_strip_differs(self, wid), START_TIMEOUT), "no notice")
                    self.assertEqual({p.name: p.lstat().st_mode for p in self.downloads.iterdir()}, before)
                    self.assertEqual(target.read_bytes(), b"the user's notes")
                    self.assertEqual([p for p in self.files_written(shell)
                                      if pathlib.Path(p).parent != self.downloads], [])
                    # Nothing runs: the window closes without asking.
                    close_cleanly(self, shell, wid)
                finally:
                    shell.stop()

# Reports load-N for the Nth load of the page in this window, and
# width-N-M each time the width it lays out in changes: zooming in makes
# it narrower in CSS pixels. Keys in CONSUME are the page's own: it
# prevents their default and reports consumed-K for the Kth.
KEYS = """
const loads = Number(sessionStorage.getItem("loads") || 0) + 1;
sessionStorage.setItem("loads", loads);
let consumed = 0;
addEventListener("keydown", event => {
  const name = (event.ctrlKey ? "ctrl+" : "") + event.key;
  if (!CONSUME.includes(name)) return;
  event.preventDefault();
  consumed += 1;
  e2e.report({kind: `consumed-${consumed}`, name});
});
let width = innerWidth, changes = 0;
e2e.report({kind: `load-${loads}`, width});
setInterval(() => {
  if (innerWidth === width) return;
  width = innerWidth;
  changes += 1;
  e2e.report({kind: `width-${loads}-${changes}`, width});
}, 20);
"""


class Keys(ShellTestCase):
    def start(self, consume=()):
        self.serve_panel(f"const CONSUME = {json.dumps(list(consume))};\n" + KEYS)
        self.shell = self.launch()
        self.wid = self.main_window(self.shell)
        return self.report_of("load-1", self.shell)["width"]

    def press(self, keys):
        self.display.press(self.wid, keys)

    def width(self, kind):
        return self.report_of(kind, self.shell)["width"]

    def assert_zoom(self, width, base, zoom):
        # innerWidth is whole CSS pixels: within one of the exact width.
        self.assertAlmostEqual(width, base / zoom, delta=1.5, msg=f"not zoomed to {zoom}")

    def page_requests(self):
        path = self.settings.panel_url_parts().path
        return [r for r in self.web.requests if r.path == path]

    def test_zoom_keys_and_reload_keep_the_zoom(self):
        base = self.start()
        self.press("ctrl+plus")
        self.assert_zoom(self.width("width-1-1"), base, 1.1)
        self.press("ctrl+plus")
        self.assert_zoom(self.width("width-1-2"), base, 1.25)
        self.press("ctrl+0")
        self.assert_zoom(self.width("width-1-3"), base, 1.0)
        self.press("ctrl+minus")
        self.assert_zoom(self.width("width-1-4"), base, 0.9)
        # Each reload key loads the page again, still at the zoom chosen.
        self.press("ctrl+r")
        self.assert_zoom(self.width("load-2"), base, 0.9)
        self.press("F5")
        self.assert_zoom(self.width("load-3"), base, 0.9)
        self.assertEqual(len(self.page_requests()), 3)

    def test_keys_the_page_handles_stay_the_pages(self):
        base = self.start(consume=["ctrl++", "ctrl+=", "ctrl+0", "F5", "ctrl+r"])
        for n, keys in enumerate(("ctrl+plus", "F5", "ctrl+r"), start=1):
            self.press(keys)
            self.report_of(f"consumed-{n}", self.shell)
        # Keys are handled in order: had any of those acted, this one would
        # land elsewhere than one step out from the start.
        self.press("ctrl+minus")
        self.assert_zoom(self.width("width-1-1"), base, 0.9)
        self.press("ctrl+0")
        self.assertEqual(self.report_of("consumed-4", self.shell)["name"], "ctrl+0")
        time.sleep(1)
        self.assertEqual(len(self.page_requests()), 1, "the page was loaded again")
        self.assertFalse([r for r in self.web.reports if (r.body or {}).get("kind") == "load-2"])
        self.assertFalse([r for r in self.web.reports if (r.body or {}).get("kind") == "width-1-2"])


# Green pages; the first goes to /slow or /fast on the keys s and f.
LOADS = """
document.documentElement.style.background = "rgb(0, 128, 0)";
addEventListener("keydown", event => {
  if (event.key === "s") location.href = "/slow";
  if (event.key === "f") location.href = "/fast";
});
e2e.report({kind: `loaded-${location.pathname}`});
"""
# The bar is a strip over the top of the window, far thinner than this.
INDICATOR_ROOM = 20


def top_strip_shows(test, wid):
    """Whether the top rows of the window show something over the page
    while the rows under them show the page."""
    x, y, width, _ = test.display.geometry(wid)
    rows = [row[x * 3:(x + width) * 3] for row in screen.capture(test.display.env).rows]
    page = bytes(PAGE_COLOUR) * width
    under = rows[y + INDICATOR_ROOM:y + 2 * INDICATOR_ROOM]
    return (any(row != page for row in rows[y:y + INDICATOR_ROOM])
            and all(row == page for row in under))


class LoadIndicator(ShellTestCase):
    def test_a_slow_load_shows_the_bar_and_a_fast_one_never(self):
        self.serve_panel(LOADS)
        host = self.settings.panel_host
        self.serve(host, "/slow", LOADS, delay=4)
        # Held a little, well under the half second after which the bar shows.
        self.serve(host, "/fast", LOADS, delay=0.2)
        shell = self.launch()
        wid = self.main_window(shell)
        self.report_of(f"loaded-{self.settings.panel_url_parts().path}", shell)
        self.assertTrue(wait_until(lambda: not top_strip_shows(self, wid), START_TIMEOUT),
                        "something over the top of the loaded page")
        # The server holds the page back: the bar shows while it waits, over
        # the page still shown.
        self.display.press(wid, "s")
        self.assertTrue(wait_until(lambda: top_strip_shows(self, wid), START_TIMEOUT), "no bar")
        self.report_of("loaded-/slow", shell)
        self.assertTrue(wait_until(lambda: not top_strip_shows(self, wid), START_TIMEOUT),
                        "the bar stayed after the load")
        # A page that comes at once shows none, from the key to a while after it is up.
        self.display.press(wid, "f")
        seen = []
        done = lambda: any((r.body or {}).get("kind") == "loaded-/fast" for r in self.web.reports)
        while not done():
            seen.append(top_strip_shows(self, wid))
        deadline = time.monotonic() + 1
        while time.monotonic() < deadline:
            seen.append(top_strip_shows(self, wid))
        self.assertEqual(set(seen), {False})
        close_cleanly(self, shell, wid)


if __name__ == "__main__":
    unittest.main()
