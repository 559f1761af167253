"""What a program shows in its own widgets, read through the desktop's
accessibility bus (AT-SPI), as a screen reader reads it: a bus of the
test's own, run as the shell's user and found through its session bus."""

import json
import os
import subprocess
import sys

from . import processes, users

# Prints, as JSON, the name of every widget of one role (LABEL, PUSH_BUTTON)
# of the program with the given pid, leaving out the page: the web view's
# content is the page's own.
_READER = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib

def labels(node, depth, found):
    # A widget may go while it is read (a dialog closing, a notice
    # changing): what is gone is left out, and the caller asks again.
    try:
        role = node.get_role()
        if depth > 40 or role == Atspi.Role.DOCUMENT_WEB:
            return found
        if role == wanted:
            found.append(node.get_name())
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return found
    for child in children:
        if child is not None:
            labels(child, depth + 1, found)
    return found

wanted = getattr(Atspi.Role, sys.argv[2])
desktop = Atspi.get_desktop(0)
apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
print(json.dumps([labels(app, 0, []) for app in apps if app and app.get_process_id() == int(sys.argv[1])]))
"""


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
        return self._names_of(pid, "LABEL")

    def buttons_of(self, pid):
        """The name of every button in the windows of pid, as labels_of."""
        return self._names_of(pid, "PUSH_BUTTON")

    def _names_of(self, pid, role):
        done = subprocess.run([*users.run_as(self.user), sys.executable, "-c", _READER, str(pid), role],
                              env=self.env, cwd=self.workdir, capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise AssertionError(f"the accessibility reader failed:\n{done.stderr}")
        found = json.loads(done.stdout)
        return found[0] if found else []
