"""A real X display for one test: Xvfb and openbox, and ways to look at a
window from outside with the standard X tools."""

import os
import pathlib
import re
import select
import subprocess
import time

from . import processes

SCREEN = (1920, 1080)

# Keys of our own openbox configuration: a user's close, maximize and full
# screen.
CLOSE_KEY = "alt+F4"
TOGGLE_MAXIMIZE_KEY = "alt+F10"
TOGGLE_FULLSCREEN_KEY = "alt+F11"

_OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
    <keybind key="A-F10"><action name="ToggleMaximize"/></keybind>
    <keybind key="A-F11"><action name="ToggleFullscreen"/></keybind>
  </keyboard>
  <mouse></mouse>
</openbox_config>
"""


class DisplayError(AssertionError):
    pass


def wait_until(probe, timeout, interval=0.05):
    """Calls probe until it returns something true or timeout passes; returns
    the last value either way, so a failure can show what was seen."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


class Display:
    def __init__(self, workdir):
        self.workdir = pathlib.Path(workdir)
        self.workdir.mkdir(parents=True, exist_ok=True)
        self.name = None
        self._xvfb = None
        self._wm = None
        self._spies = []

    # -- life ---------------------------------------------------------------

    def start(self, timeout=30):
        read_end, write_end = os.pipe()
        try:
            # -displayfd lets the server take the first free display number;
            # the lock files it uses are shared with every other test run.
            with open(self.workdir / "xvfb.log", "wb") as log:
                self._xvfb = processes.start(
                    ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                     f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log,
                    stderr=subprocess.STDOUT)
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + timeout
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise DisplayError(f"Xvfb gave no display number:\n{self._log('xvfb.log')}")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise DisplayError(f"Xvfb ended:\n{self._log('xvfb.log')}")
                number += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.name = f":{int(number)}"

        home = self.workdir / "wm-home"
        home.mkdir(exist_ok=True)
        rc = self.workdir / "openbox-rc.xml"
        rc.write_text(_OPENBOX_RC)
        with open(self.workdir / "openbox.log", "wb") as log:
            self._wm = processes.start(
                ["openbox", "--sm-disable", "--config-file", str(rc)],
                env=self._tool_env(HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
                                   XDG_CACHE_HOME=str(home / "cache"),
                                   XDG_DATA_HOME=str(home / "data")),
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        # The shell must meet a running window manager, as on a desktop.
        if not wait_until(lambda: processes.exit_status(self._wm) is None and
                          "window id #" in self._xprop("-root", "_NET_SUPPORTING_WM_CHECK"),
                          timeout):
            raise DisplayError(f"openbox did not start:\n{self._log('openbox.log')}")

    def stop(self):
        for spy in self._spies:
            spy.stop()
        processes.end(self._wm)
        processes.end(self._xvfb)

    @property
    def env(self):
        """What a program needs to show itself on this display."""
        return {"DISPLAY": self.name}

    def _tool_env(self, **extra):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.name}
        env.update(extra)
        return env

    def _log(self, name):
        try:
            return (self.workdir / name).read_text(errors="replace")
        except OSError:
            return ""

    # -- running the X tools ------------------------------------------------

    def _tool(self, *argv, check=False, timeout=15):
        done = subprocess.run(argv, env=self._tool_env(), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout)
        if check and done.returncode != 0:
            raise DisplayError(f"{' '.join(argv)} failed: {done.stderr.strip()}")
        return done

    def _xprop(self, *argv):
        return self._tool("xprop", *argv).stdout

    # -- finding windows ----------------------------------------------------

    def windows_of(self, pid):
        """Visible windows whose _NET_WM_PID is pid."""
        done = self._tool("xdotool", "search", "--onlyvisible", "--pid", str(pid))
        return [int(line) for line in done.stdout.split()]

    def windows_named(self, name):
        done = self._tool("xdotool", "search", "--onlyvisible", "--name", name)
        return [int(line) for line in done.stdout.split()]

    def client_list(self):
        """The windows the window manager manages, from _NET_CLIENT_LIST."""
        out = self._xprop("-root", "_NET_CLIENT_LIST")
        return [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", out)]

    def spy_client_list(self):
        """Starts recording every change of _NET_CLIENT_LIST; see ClientListSpy."""
        spy = ClientListSpy(self)
        self._spies.append(spy)
        return spy

    # -- reading properties -------------------------------------------------

    def _property_values(self, wid, prop, fmt):
        """The values of prop as xprop prints them in fmt, or None when unset."""
        # An explicit layout: without one, xprop prints some types its own way.
        out = self._xprop("-id", str(wid), "-notype", "-f", prop, fmt, " = $0+\n", prop)
        head, sep, values = out.partition(" = ")
        if not sep or not head.startswith(prop):
            return None
        return [v.strip() for v in values.strip().split(",") if v.strip()]

    def property_bytes(self, wid, prop):
        """The exact bytes of an 8-bit property (a string property, say)."""
        values = self._property_values(wid, prop, "8x")
        return None if values is None else bytes(int(v, 16) for v in values)

    def property_cardinals(self, wid, prop):
        values = self._property_values(wid, prop, "32c")
        return None if values is None else [int(v) for v in values]

    def property_atoms(self, wid, prop):
        return self._property_values(wid, prop, "32a")

    def normal_hints(self, wid):
        """WM_NORMAL_HINTS as a dict of what is set: min, max, base, size, ..."""
        values = self._property_values(wid, "WM_NORMAL_HINTS", "32i")
        if values is None:
            return None
        v = [int(x) for x in values] + [0] * 18
        flags = v[0]
        fields = {  # flag bit -> (name, offset of its first value)
            1 << 3: ("size", 3), 1 << 4: ("min", 5), 1 << 5: ("max", 7),
            1 << 6: ("increment", 9), 1 << 8: ("base", 15),
        }
        hints = {name: (v[at], v[at + 1]) for bit, (name, at) in fields.items() if flags & bit}
        if flags & (1 << 9):
            hints["gravity"] = v[17]
        return hints

    def geometry(self, wid):
        """(x, y, width, height) of a window, relative to the root window."""
        out = self._tool("xwininfo", "-id", str(wid)).stdout
        found = {key: int(value) for key, value in
                 re.findall(r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)",
                            out)}
        if len(found) != 4:
            return None
        return (found["Absolute upper-left X"], found["Absolute upper-left Y"],
                found["Width"], found["Height"])

    def size(self, wid):
        geometry = self.geometry(wid)
        return None if geometry is None else geometry[2:]

    def state(self, wid):
        return set(self.property_atoms(wid, "_NET_WM_STATE") or ())

    def is_maximized(self, wid):
        return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= self.state(wid)

    # -- acting as the user -------------------------------------------------

    def activate(self, wid):
        self._tool("xdotool", "windowactivate", "--sync", str(wid), check=True)

    def press(self, wid, keys):
        """Focuses the window and presses keys, which the window manager sees."""
        self.activate(wid)
        self._tool("xdotool", "key", "--clearmodifiers", keys, check=True)

    def click(self, wid, x, y, button=1):
        """Moves the pointer to (x, y) inside the window and clicks there."""
        self.activate(wid)
        self._tool("xdotool", "mousemove", "--window", str(wid), str(x), str(y),
                   "click", str(button), check=True)

    def type_text(self, wid, text):
        """Types text into the window's focused widget, key by key."""
        self.activate(wid)
        self._tool("xdotool", "type", "--delay", "20", text, check=True)

    def close(self, wid):
        self.press(wid, CLOSE_KEY)

    def minimize(self, wid):
        """Iconifies the window, as its title bar's button would."""
        self._tool("xdotool", "windowminimize", str(wid), check=True)

    def toggle_maximize(self, wid):
        self.press(wid, TOGGLE_MAXIMIZE_KEY)

    def toggle_fullscreen(self, wid):
        self.press(wid, TOGGLE_FULLSCREEN_KEY)

    def request_size(self, wid, width, height):
        """Asks for a size as a program would (a ConfigureRequest the window
        manager may adjust)."""
        self._tool("xdotool", "windowsize", str(wid), str(width), str(height), check=True)


class ClientListSpy:
    """Records every value _NET_CLIENT_LIST takes while it runs, so a test can
    tell that a window was never managed, not merely gone by the end."""

    def __init__(self, display):
        self._log = display.workdir / f"client-list-spy-{id(self)}.log"
        with open(self._log, "wb") as out:
            self._process = processes.start(
                ["xprop", "-root", "-spy", "_NET_CLIENT_LIST"], env=display._tool_env(),
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        # xprop prints the current value first; once it has, it is listening.
        wait_until(lambda: self._log.stat().st_size > 0, 10)

    def stop(self):
        processes.end(self._process)

    def windows_seen(self):
        text = self._log.read_text(errors="replace")
        return {int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", text)}
