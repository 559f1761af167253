"""A session bus for one user of a test, as a desktop session has: a
dbus-daemon of the test's own, run as that user (the bus lets no other uid
connect), that the shell finds through DBUS_SESSION_BUS_ADDRESS."""

import os
import pathlib
import select
import shutil
import subprocess
import tempfile
import time

from . import processes, users

# The session bus's own rules, without its service folders: nothing on the
# machine is started on demand inside a test (accessibility, portals, ...).
_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <{own} own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    def __init__(self, workdir, user, names_owned=True):
        """workdir: for the bus's log and configuration; user: who runs it
        and may use it (None: the namespace's root, when the run has no
        ordinary users); names_owned=False: a bus that lets no one own a
        name."""
        self.workdir = pathlib.Path(workdir)
        self.user = user
        self.names_owned = names_owned
        self.folder = None
        self.address = None
        self._daemon = None

    def start(self, timeout=30):
        self.workdir.mkdir(parents=True, exist_ok=True)
        # Socket paths have a short limit (108 bytes): a short folder, the
        # user's alone, as a runtime folder is.
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="dorvi-bus-"))
        config = self.workdir / "session.conf"
        config.write_text(_CONFIG.format(socket=self.folder / "bus",
                                         own="allow" if self.names_owned else "deny"))
        if self.user is not None:
            users.hand_over(self.folder, self.user)
            users.hand_over(self.workdir, self.user)
        read_end, write_end = os.pipe()
        try:
            with open(self.workdir / "dbus-daemon.log", "wb") as log:
                self._daemon = processes.start(
                    [*users.run_as(self.user), "dbus-daemon", f"--config-file={config}",
                     "--nofork", "--nopidfile", f"--print-address={write_end}"],
                    pass_fds=(write_end,), env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")},
                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
            os.close(write_end)
            write_end = None
            address = b""
            deadline = time.monotonic() + timeout
            while not address.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise AssertionError(f"dbus-daemon gave no address:\n{self._log()}")
                chunk = os.read(read_end, 256)
                if not chunk:
                    raise AssertionError(f"dbus-daemon ended:\n{self._log()}")
                address += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.address = address.decode().strip()
        return self

    def stop(self):
        processes.end(self._daemon)
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)

    @property
    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def _log(self):
        try:
            return (self.workdir / "dbus-daemon.log").read_text(errors="replace")
        except OSError:
            return ""
