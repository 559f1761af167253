"""The base of every end-to-end test: its own namespaces, servers, display
and folder, set up fresh for each test and always torn down."""

import pathlib
import re
import unittest

from . import config, display, html, sandbox, servers, session_bus, shell, users

PAGES = pathlib.Path(__file__).resolve().parent.parent / "pages"

# Guards against a hang, never a measure: a loaded machine is slow.
START_TIMEOUT = 60


def variant(name):
    """Marks a test as needing the variant `name`: a shell of the main build
    (tests/e2e/CMakeLists.txt), or what a CTest fixture makes."""
    def mark(test):
        test.dorvi_variant = name
        return test
    return mark


class ShellTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Before the first test of the run: re-executes the whole run inside.
        sandbox.reexec_inside()

    def setUp(self):
        self.settings = config.load()
        self.sandbox = sandbox.enter(self.settings.host_roles())
        name = re.sub(r"[^A-Za-z0-9_.-]", "_", self.id())
        self.workdir = self.sandbox.root / name
        self.workdir.mkdir()

        self.web = servers.WebServers(PAGES, self.settings.host_roles(),
                                      self.sandbox.server_cert, self.sandbox.server_key)
        self.web.start()
        self.addCleanup(self.web.stop)

        self.display = self.make_display(self.workdir / "display")
        self.addCleanup(self.display.stop)
        self.display.start()
        # Programs run as the first ordinary user unless a case says
        # otherwise; None in a run without ordinary users (see sandbox).
        self.shell_user = next(iter(sandbox.ordinary_users()), None)
        self._buses = {}

    def make_display(self, workdir):
        """The display the shell shows itself on: X11 unless a case says otherwise."""
        return display.Display(workdir)

    def launch(self, executable=None, path_prefix=(), env=None, user=None, session_bus=True):
        """Starts the shell (the product build unless told otherwise); it is
        ended and reaped when the test ends, however it ends. It runs as
        user (by default self.shell_user), who is given what the test made
        in its folder, and meets that user's session bus of this test
        unless session_bus is False."""
        self._launches = getattr(self, "_launches", 0) + 1
        user = self.shell_user if user is None else user
        extra = {**(self.session_bus(user).env if session_bus else {}), **(env or {})}
        process = shell.ShellProcess(executable or self.settings.shell,
                                     self.workdir / f"shell-{self._launches}",
                                     self.display.env, path_prefix, extra, user=user)
        if user is not None:
            users.hand_over(self.workdir, user)
        self.addCleanup(process.stop)
        return process.start()

    def session_bus(self, user=None):
        """The session bus of user (by default self.shell_user) in this
        test, started the first time it is asked for."""
        user = self.shell_user if user is None else user
        if user not in self._buses:
            bus = session_bus.SessionBus(self.workdir / f"bus-{user if user is not None else 'root'}", user)
            self.addCleanup(bus.stop)
            self._buses[user] = bus.start()
        return self._buses[user]

    def main_window(self, process, timeout=START_TIMEOUT):
        """The shell's one visible window; fails if it does not appear."""
        found = display.wait_until(lambda: not process.running() or
                                   self.display.windows_of(process.pid), timeout)
        if not isinstance(found, list) or not found:
            self.fail(f"no window from the shell\n{process.describe()}\n"
                      f"requests:\n{self.web.describe()}")
        self.assertEqual(len(found), 1, f"more than one window: {found}")
        return found[0]

    def wait_for_report(self, predicate, what, timeout=START_TIMEOUT, process=None):
        report = self.web.wait_for_report(predicate, timeout)
        if report is None:
            shell_state = process.describe() if process else ""
            self.fail(f"no report from {what}\nrequests:\n{self.web.describe()}\n{shell_state}")
        return report

    def assert_no_traffic(self, why):
        """Nothing at all reached the servers: no connection, let alone a request."""
        if self.web.connections:
            self.fail(f"{why}:\n{self.web.describe()}")

    # -- pages a test makes -------------------------------------------------

    def serve(self, host, path, script, head_script="", **page):
        """Serves a page made by html.document at host+path (see add_page)."""
        self.web.add_page(host, path, html.document(script, head_script), **page)

    def serve_panel(self, script, head_script=""):
        """Makes the page the product build opens: the panel address."""
        self.serve(self.settings.panel_host, self.settings.panel_url_parts().path,
                   script, head_script)

    def report_of(self, kind, process=None, timeout=START_TIMEOUT):
        """The body of the first report {"kind": kind, ...}; a page that
        reported a fault of its own fails the test at once."""
        def wanted(report):
            body = report.body
            return isinstance(body, dict) and (body.get("kind") == kind or "fault" in body)
        report = self.wait_for_report(wanted, f"a page (report {kind!r})", timeout, process)
        if "fault" in report.body:
            self.fail(f"the page on {report.host} failed: {report.body['fault']}")
        return report.body
