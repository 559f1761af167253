"""One window per user: started again in the same desktop session, the
shell shows the window it already has and the new start ends; without a
session bus each start runs on its own, as before."""

import time
import unittest

from harness import session_bus
from harness.case import START_TIMEOUT, ShellTestCase
from harness.display import wait_until

# Reports once loaded, then, when the test serves /go, answers a call.
PANEL = """
e2e.report({kind: "loaded"});
while ((await fetch("/go")).status !== 200) await new Promise(resolve => setTimeout(resolve, 50));
e2e.report({kind: "answers", version: await e2e.call("app.version")});
"""

# A start that wrongly opened a window of its own or loaded the page would
# have done so well within this, after it ended.
QUIET_PERIOD = 3


class SecondStart(ShellTestCase):
    def panel_loads(self):
        path = self.settings.panel_url_parts().path
        return [str(r) for r in self.web.requests
                if r.host == self.settings.panel_host and r.path == path]

    def test_second_start_shows_the_first_window_and_ends(self):
        self.serve_panel(PANEL)
        first = self.launch()
        wid = self.main_window(first)
        self.report_of("loaded", first)
        # Minimized: presenting the window has to bring it back.
        self.display.minimize(wid)
        if not wait_until(lambda: not self.display.windows_of(first.pid), START_TIMEOUT):
            self.fail("the window did not minimize")
        spy = self.display.spy_client_list()

        second = self.launch()
        self.assertEqual(second.wait(START_TIMEOUT), 0, second.describe())
        if not wait_until(lambda: self.display.windows_of(first.pid) == [wid], START_TIMEOUT):
            self.fail(f"the running window was not shown again\n{first.describe()}")
        time.sleep(QUIET_PERIOD)
        self.assertEqual(spy.windows_seen(), {wid}, "the second start mapped a window")
        self.assertEqual(len(self.panel_loads()), 1, f"the panel was loaded again:\n{self.web.describe()}")

        self.web.add_page(self.settings.panel_host, "/go", "go", "text/plain")
        self.assertEqual(self.report_of("answers", first)["version"], {"ok": "1.1.0"})
        self.assertTrue(first.running(), first.describe())

    def test_without_session_bus_each_start_opens_its_window(self):
        # No bus at all, a bus address where nothing listens, and a bus that
        # will not let the shell have its name: none may keep the window
        # from opening, nor a second one from opening beside it.
        self.serve_panel(PANEL)
        nothing_there = f"unix:path={self.workdir / 'no-bus'}"
        refusing = session_bus.SessionBus(self.workdir / "refusing-bus", self.shell_user,
                                          names_owned=False)
        self.addCleanup(refusing.stop)
        cases = (("unset", None), ("nothing listening", {"DBUS_SESSION_BUS_ADDRESS": nothing_there}),
                 ("name refused", refusing.start().env))
        for name, env in cases:
            with self.subTest(name):
                loads = len(self.panel_loads())
                shells = [self.launch(env=env, session_bus=False) for _ in range(2)]
                windows = [self.main_window(shell) for shell in shells]
                self.assertNotEqual(windows[0], windows[1])
                if not wait_until(lambda: len(self.panel_loads()) >= loads + 2, START_TIMEOUT):
                    self.fail(f"each start should load the panel:\n{self.web.describe()}")
                for shell in shells:
                    self.assertTrue(shell.running(), shell.describe())
                    shell.stop()


if __name__ == "__main__":
    unittest.main()
