"""A real Wayland display for one test: weston with its headless backend,
reached through a relay of the test's own that passes every message on
unchanged and can ask a window to close, as a dock's "Close" does.

weston's shells never ask a client to close a window and its headless
backend has no seat, so the relay stands in for the compositor's side of
that one request: xdg_toplevel's "close" event. The shell runs with
WAYLAND_DEBUG=1, so what it asks of the compositor (its app id, title and
maximized state) is read from its own protocol log, and the relay finds
which connection is the shell's from the peer's process id."""

import array
import os
import pathlib
import re
import select
import shutil
import socket
import struct
import subprocess
import tempfile
import threading

from . import case, processes
from .display import DisplayError, wait_until

SCREEN = (1920, 1080)

# The event's opcode in xdg_toplevel (configure is 0, close 1).
XDG_TOPLEVEL_CLOSE = 1
_HEADER = struct.Struct("=IHH")  # object id, opcode, size (host byte order)
_MAX_FDS = 28  # the most descriptors libwayland sends at once
_SO_PEERCRED = struct.Struct("3i")


class _Connection:
    """One client's connection, relayed both ways with its file descriptors."""

    def __init__(self, client, server):
        self.client = client
        self.server = server
        pid, _, _ = _SO_PEERCRED.unpack(
            client.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, _SO_PEERCRED.size))
        self.peer_pid = pid
        self._to_client = b""  # bytes of a message not yet complete
        self._held_fds = []
        self._injected = []
        self.lock = threading.Lock()
        self.open = True

    @staticmethod
    def _receive(sock):
        fds = array.array("i")
        data, ancillary, _, _ = sock.recvmsg(65536, socket.CMSG_SPACE(_MAX_FDS * fds.itemsize))
        for level, kind, payload in ancillary:
            if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                fds.frombytes(payload[:len(payload) - len(payload) % fds.itemsize])
        return data, list(fds)

    @staticmethod
    def _send(sock, data, fds):
        ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))] if fds else []
        sent = sock.sendmsg([data], ancillary)
        if sent < len(data):
            sock.sendall(data[sent:])
        for fd in fds:
            os.close(fd)

    def from_client(self):
        data, fds = self._receive(self.client)
        if not data:
            return False
        self._send(self.server, data, fds)
        return True

    def from_server(self):
        """Passes on whole messages only, so that an event of the relay's can
        go between two of the compositor's."""
        data, fds = self._receive(self.server)
        if not data:
            return False
        with self.lock:
            self._to_client += data
            self._held_fds += fds
            whole = 0
            while len(self._to_client) - whole >= _HEADER.size:
                _, _, size = _HEADER.unpack_from(self._to_client, whole)
                if size < _HEADER.size or len(self._to_client) - whole < size:
                    break
                whole += size
            if whole:
                out, self._to_client = self._to_client[:whole], self._to_client[whole:]
                # A descriptor may go ahead of its message: the client queues them.
                self._send(self.client, out, self._held_fds)
                self._held_fds = []
        return True

    def send_event(self, object_id, opcode):
        """Queues an event without arguments; it goes out between two whole
        messages of the compositor's (see flush_injected)."""
        with self.lock:
            self._injected.append((object_id, opcode))

    def flush_injected(self):
        with self.lock:
            if self._to_client or not self._injected or not self.open:
                return
            pending, self._injected = self._injected, []
            for object_id, opcode in pending:
                self._send(self.client, _HEADER.pack(object_id, opcode, _HEADER.size), [])

    def close(self):
        self.open = False
        for sock in (self.client, self.server):
            sock.close()
        for fd in self._held_fds:
            os.close(fd)
        self._held_fds = []


class _Relay:
    def __init__(self, path, compositor_path):
        self.path = str(path)
        self.compositor_path = str(compositor_path)
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(self.path)
        self._listener.listen(16)
        self._wake_read, self._wake_write = os.pipe()
        self.connections = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while True:
            with self._lock:
                live = [c for c in self.connections if c.open]
            watched = {self._listener: None, self._wake_read: None}
            for connection in live:
                watched[connection.client] = (connection, connection.from_client)
                watched[connection.server] = (connection, connection.from_server)
            ready, _, _ = select.select(list(watched), [], [])
            if self._wake_read in ready:
                if os.read(self._wake_read, 1) == b"q":
                    return
                for connection in live:
                    connection.flush_injected()
            for item in ready:
                if item is self._listener:
                    self._accept()
                elif item is not self._wake_read:
                    connection, pump = watched[item]
                    if not connection.open:
                        continue
                    try:
                        alive = pump()
                    except OSError:
                        alive = False
                    if alive:
                        connection.flush_injected()
                    else:
                        connection.close()

    def _accept(self):
        client, _ = self._listener.accept()
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            server.connect(self.compositor_path)
        except OSError:
            client.close()
            server.close()
            return
        with self._lock:
            self.connections.append(_Connection(client, server))

    def connection_of(self, pid):
        with self._lock:
            return next((c for c in self.connections if c.open and c.peer_pid == pid), None)

    def wake(self):
        os.write(self._wake_write, b"w")

    def stop(self):
        os.write(self._wake_write, b"q")
        self._thread.join(10)
        self._listener.close()
        with self._lock:
            for connection in self.connections:
                if connection.open:
                    connection.close()
        os.close(self._wake_read)
        os.close(self._wake_write)


class WaylandDisplay:
    def __init__(self, workdir):
        self.workdir = pathlib.Path(workdir)
        self.workdir.mkdir(parents=True, exist_ok=True)
        self.runtime = None
        self.socket_name = "wayland-e2e"
        self._weston = None
        self._relay = None

    def start(self, timeout=30):
        # Socket paths have a short limit (108 bytes): a short folder, private
        # as a runtime folder must be.
        self.runtime = pathlib.Path(tempfile.mkdtemp(prefix="dorvi-wl-"))
        home = self.workdir / "weston-home"
        home.mkdir(exist_ok=True)
        with open(self.workdir / "weston.log", "wb") as log:
            self._weston = processes.start(
                ["weston", "--backend=headless-backend.so", f"--socket={self.socket_name}",
                 f"--width={SCREEN[0]}", f"--height={SCREEN[1]}", "--idle-time=0",
                 "--no-config"],
                env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home),
                     "XDG_RUNTIME_DIR": str(self.runtime)},
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        compositor = self.runtime / self.socket_name
        if not wait_until(lambda: processes.exit_status(self._weston) is None and
                          _accepts(compositor), timeout):
            raise DisplayError(f"weston did not start:\n{self._log()}")
        self._relay = _Relay(self.runtime / "relay", compositor)
        # The shell may run as an ordinary user: it must reach the relay.
        self.runtime.chmod(0o711)
        os.chmod(self._relay.path, 0o666)

    def stop(self):
        if self._relay:
            self._relay.stop()
        processes.end(self._weston)
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)

    @property
    def env(self):
        """What a program needs to show itself on this display, as in a
        Wayland session: no X display at all."""
        return {"WAYLAND_DISPLAY": self._relay.path, "XDG_SESSION_TYPE": "wayland",
                "WAYLAND_DEBUG": "1"}

    def _log(self):
        try:
            return (self.workdir / "weston.log").read_text(errors="replace")
        except OSError:
            return ""

    def close(self, pid, toplevel_id):
        """Asks the window toplevel_id of process pid to close."""
        connection = self._relay.connection_of(pid)
        if connection is None:
            raise DisplayError(f"process {pid} has no connection to the display")
        connection.send_event(toplevel_id, XDG_TOPLEVEL_CLOSE)
        self._relay.wake()


def _accepts(path):
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(str(path))
        return True
    except OSError:
        return False
    finally:
        probe.close()


# A request in a WAYLAND_DEBUG log: "[time]  -> interface@id.request(args)".
_REQUEST = re.compile(r"^\[[\d. ]+\]\s+-> (\w+)@(\d+)\.(\w+)\((.*)\)$")


def requests(log_text, interface):
    """(object id, request, arguments text) of every request the program
    made on objects of interface, oldest first."""
    found = []
    for line in log_text.splitlines():
        match = _REQUEST.match(line)
        if match and match.group(1) == interface:
            found.append((int(match.group(2)), match.group(3), match.group(4)))
    return found


def string_argument(arguments):
    """The text of a request's one string argument, as the log quotes it."""
    match = re.fullmatch(r'"(.*)"', arguments)
    return None if match is None else match.group(1)


def wait_for_toplevel(process, timeout):
    """The id of the first toplevel the program made and its requests, once
    it has named it; None if it did not in time."""
    def named():
        made = requests(process.stderr(), "xdg_toplevel")
        return made if any(request == "set_app_id" for _, request, _ in made) else None
    made = wait_until(named, timeout, interval=0.1)
    if not made:
        return None
    first = made[0][0]
    return first, [(request, arguments) for object_id, request, arguments in made
                   if object_id == first]


class WaylandTestCase(case.ShellTestCase):
    """A ShellTestCase whose shell shows itself on Wayland."""

    def make_display(self, workdir):
        return WaylandDisplay(workdir)

    def main_toplevel(self, process, timeout=case.START_TIMEOUT):
        """(id, [(request, arguments), ...]) of the shell's window; fails if it
        never names one."""
        found = wait_until(lambda: not process.running() or
                           wait_for_toplevel(process, 0), timeout, interval=0.1)
        if not isinstance(found, tuple):
            self.fail(f"no window from the shell\n{process.describe()}\n"
                      f"requests:\n{self.web.describe()}")
        return found

    def panel_report(self, process):
        return self.wait_for_report(
            lambda r: isinstance(r.body, dict) and r.body.get("page") == "panel",
            "the panel page", process=process)
