"""Builds with other panel addresses (variants the main build makes)."""

import pathlib
import re
import time
import unittest

from harness import fakes, inspector
from harness.case import START_TIMEOUT, ShellTestCase, variant
from harness.window_facts import WindowChecks

FALLBACK_URL = "dorvi://localhost/index.html"
# The page as the shell carries it, from the source tree.
FALLBACK_SOURCE = pathlib.Path(__file__).resolve().parents[2] / "dist-stub" / "index.html"

# Variant build -> why it must show the built-in page: none of these begins
# with the four bytes "http".
FALLBACK_VARIANTS = {
    "empty": "an empty address",
    "short": "an address shorter than four bytes",
    "capitalised_scheme": "HTTPS:// in capitals",
    "other_scheme": "a file:// address",
}

# How long a fallback shell is watched for a request. A shell that wrongly
# loads a web page asks for it within a second or so of its window.
QUIET_PERIOD = 3


# What the shown document is made of, read in the page itself.
_DOCUMENT = """({
  href: location.href,
  type: document.contentType,
  nodes: Array.from(document.childNodes, node => [node.nodeType, node.nodeType === 8 ? node.data : node.nodeName]),
  head: document.head ? document.head.childNodes.length : null,
  body: document.body ? document.body.innerHTML : null,
  invoke: typeof (window.__DORVI_IPC__ && window.__DORVI_IPC__.invoke),
  desktop: window.__DORVI_DESKTOP__,
  installed: window.__DORVI_DESKTOP_BRIDGE_INSTALLED__,
})"""

# The desktop bridge answers a ping of its own document once the engine
# probe, a native call, says there is speech.
_PING = """new Promise(resolve => {
  addEventListener("message", event => {
    if (event.data && event.data.type === "dorvi.tts.pong") resolve(true);
  });
  setTimeout(() => resolve(false), 10000);
  postMessage({type: "dorvi.tts.ping"}, "*");
})"""


class FallbackBuilds(WindowChecks, ShellTestCase):
    def check_fallback(self, name):
        engine = fakes.speech_engine(self.workdir / "bin")
        process = self.launch(self.settings.variant_shell(name), path_prefix=[engine.folder],
                              env=inspector.ENV)
        wid = self.main_window(process)
        self.check_all(wid)
        time.sleep(QUIET_PERIOD)
        self.assertTrue(process.running(), process.describe())
        self.assert_no_traffic("the built-in page must not reach any server")
        self.check_shows_the_built_in_page(engine)

    def check_shows_the_built_in_page(self, engine):
        """Read through WebKit's inspector: the window's one page is the
        built-in one, with its own content, the command API and the bridge."""
        pages = inspector.targets()
        self.assertEqual([url for url, _ in pages], [FALLBACK_URL])
        page = inspector.PageInspector(pages[0][1])
        self.addCleanup(page.close)
        seen = page.evaluate(_DOCUMENT)
        comment = re.search(r"<!--(.*?)-->", FALLBACK_SOURCE.read_text(), re.S).group(1)
        self.assertEqual((seen["href"], seen["type"]), (FALLBACK_URL, "text/html"))
        self.assertEqual(seen["nodes"], [[10, "html"], [8, comment], [1, "HTML"]])
        self.assertEqual((seen["head"], seen["body"].strip()), (0, ""))
        self.assertEqual((seen["invoke"], seen["desktop"], seen["installed"]), ("function", True, True))
        # The built-in page is admitted like the panel.
        self.assertEqual(page.evaluate('window.__DORVI_IPC__.invoke("app.version")'), "1.1.0")
        self.assertTrue(page.evaluate(_PING), "the desktop bridge sent no pong")
        self.assertEqual(engine.calls(), [["which", "spd-say"]])


def _fallback_test(name, why):
    @variant(name)
    def test(self):
        self.check_fallback(name)
    test.__doc__ = f"{why} shows the built-in page, in the same window"
    return test


for _name, _why in FALLBACK_VARIANTS.items():
    setattr(FallbackBuilds, f"test_{_name}", _fallback_test(_name, _why))


class InvalidBuild(ShellTestCase):
    @variant("invalid")
    def test_exits_before_any_window(self):
        """"http" alone begins like a web address but does not parse."""
        spy = self.display.spy_client_list()
        process = self.launch(self.settings.variant_shell("invalid"))
        status = process.wait(START_TIMEOUT)
        spy.stop()
        # Greater than zero: an exit of its own, not a crash.
        self.assertGreater(status, 0, process.describe())
        self.assertRegex(process.stderr(), r"(?m)^invalid DORVI_PANEL_URL: \S")
        self.assertEqual(spy.windows_seen(), set(), "a window was managed")
        self.assert_no_traffic("a shell that refuses its address must not reach any server")


if __name__ == "__main__":
    unittest.main()
