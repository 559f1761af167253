"""What a program shows in its own widgets, read through the desktop's
accessibility bus (AT-SPI), as a screen reader reads it: a bus of the
test's own, run as the shell's user and found through its session bus,
walked with GLib's gdbus tool (the harness uses Python's standard library
only)."""

import ast
import os
import re
import subprocess

from . import processes, users

# AT-SPI's role numbers (AtspiRole) of what is read, and of the web view's
# document, whose content is the page's own and is left out.
ROLES = {"LABEL": 29, "PUSH_BUTTON": 43}
_DOCUMENT_WEB = 95
_ACCESSIBLE = "org.a11y.atspi.Accessible"
_ROOT = "/org/a11y/atspi/accessible/root"
# A node's children as GVariant text prints them: ('bus name', objectpath
# '/path'), the type named before the first element only.
_REFERENCE = re.compile(r"\('([^']*)', (?:objectpath )?'([^']*)'\)")


def _first_value(text):
    """The one value of a reply such as "(uint32 29,)" or "(<'name'>,)"."""
    inner = text.strip()[1:-1].rstrip(",").strip()
    if inner.startswith("<") and inner.endswith(">"):
        inner = inner[1:-1]
    for prefix in ("uint32 ", "objectpath "):
        if inner.startswith(prefix):
            inner = inner[len(prefix):]
    # GVariant's string literals escape as Python's do (\\, \', \n, \uXXXX).
    return ast.literal_eval(inner)


class AccessibilityBus:
    def __init__(self, workdir, user, session_env, display_env):
        self.workdir = workdir
        self.user = user
        # A home of its own: the launcher's settings look for one.
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(workdir),
                    "GSETTINGS_BACKEND": "memory", **display_env, **session_env}
        self._launcher = None

    def start(self):
        """Starts the bus's launcher on the session bus; the toolkit of a
        program started after it connects to the bus by itself."""
        self.workdir.mkdir(parents=True, exist_ok=True)
        if self.user is not None:
            users.hand_over(self.workdir, self.user)
        with open(self.workdir / "at-spi-bus-launcher.log", "wb") as log:
            self._launcher = processes.start(
                [*users.run_as(self.user), "/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                env=self.env, cwd=self.workdir, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        return self

    def stop(self):
        processes.end(self._launcher)

    def labels_of(self, pid):
        """The text of every label in the windows of pid, [] when it has no
        accessible application (yet)."""
        return self.names_of(pid, "LABEL")

    def buttons_of(self, pid):
        """The name of every button in the windows of pid, as labels_of."""
        return self.names_of(pid, "PUSH_BUTTON")

    def names_of(self, pid, role):
        """The names of pid's widgets of one role (a key of ROLES), walking
        its tree over the bus with gdbus, as a screen reader walks it."""
        address = _first_value(self._call(("--session",), "org.a11y.Bus", "/org/a11y/bus",
                                          "org.a11y.Bus.GetAddress"))
        bus = ("--address", address)
        found = []
        apps = self._call(bus, "org.a11y.atspi.Registry", _ROOT, f"{_ACCESSIBLE}.GetChildren")
        for app, path in _REFERENCE.findall(apps):
            owner = self._call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.GetConnectionUnixProcessID", app, check=False)
            if owner is not None and _first_value(owner) == pid:
                self._walk(bus, app, path, ROLES[role], 0, found)
        return found

    def _walk(self, bus, app, path, role, depth, found):
        here = self._call(bus, app, path, f"{_ACCESSIBLE}.GetRole", check=False)
        if here is None or depth > 40 or _first_value(here) == _DOCUMENT_WEB:
            return
        if _first_value(here) == role:
            name = self._call(bus, app, path, "org.freedesktop.DBus.Properties.Get", _ACCESSIBLE, "Name",
                              check=False)
            if name is not None:
                found.append(_first_value(name))
        children = self._call(bus, app, path, f"{_ACCESSIBLE}.GetChildren", check=False) or ""
        for child_app, child in _REFERENCE.findall(children):
            self._walk(bus, child_app, child, role, depth + 1, found)

    def _call(self, bus, dest, path, method, *args, check=True):
        """gdbus's reply to one call, as GVariant text; None when the call
        was refused (a widget gone since its parent listed it), unless check."""
        done = subprocess.run([*users.run_as(self.user), "gdbus", "call", *bus, "--dest", dest,
                               "--object-path", path, "--method", method, *args],
                              # gdbus writes text in the locale's charset.
                              env={**self.env, "LC_ALL": "C.UTF-8"}, cwd=self.workdir,
                              capture_output=True, text=True, timeout=30)
        if done.returncode == 0:
            return done.stdout
        if check:
            raise AssertionError(f"the accessibility reader failed ({method}):\n{done.stderr}")
        return None
