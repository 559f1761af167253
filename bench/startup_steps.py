"""Where a start goes: the steps from the exec to the page's `load`, each
observed from outside the program where it can be (its processes' start
times, the X display, the https server's log) and from the page's own
navigation timing, so that the shell, the bare WebKitGTK program and
Chromium are measured alike.
"""

import os
import pathlib
import subprocess
import threading
import time

# The steps in the order a start goes through them, with what the table
# calls them; each is milliseconds after the exec.
STEPS = (
    ("network_process", "network process started"),
    ("web_process", "last web (renderer) process started"),
    ("mapped", "window mapped"),
    ("painted", "window first drawn into"),
    ("navigation", "navigation started (page's timeOrigin)"),
    ("connected", "https connection accepted by the server"),
    ("requested", "panel request read by the server"),
    ("response", "first byte of the response (page's responseStart)"),
    ("dom_content_loaded", "DOMContentLoaded"),
    ("first_paint", "first contentful paint"),
)

_TICKS = os.sysconf("SC_CLK_TCK")


def _boot_time():
    """The wall clock at boot, in seconds: /proc/stat's btime is rounded to
    a whole second, and a process start is counted from the boot."""
    return time.time() - time.clock_gettime(time.CLOCK_BOOTTIME)


def _stat_fields(pid):
    text = pathlib.Path(f"/proc/{pid}/stat").read_text()
    # The name is in parentheses and may hold spaces; the fields follow it.
    name = text[text.index("(") + 1:text.rindex(")")]
    return name, text[text.rindex(")") + 2:].split()


def _role(pid, name):
    """What a process of the session is: for Chromium's helpers the --type
    it was given, else its program's name (the kernel cuts the process name
    to 15 bytes)."""
    try:
        argv = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
    except OSError:
        return name
    # Chromium writes its helpers' command lines back as one string.
    words = [word for arg in argv for word in arg.split(b" ")]
    for word in words:
        if word.startswith(b"--type="):
            return word[len(b"--type="):].decode(errors="replace")
    return os.path.basename(words[0].decode(errors="replace")) or name


def process_starts(session):
    """Start times (epoch ms, to the kernel's clock tick) of the processes
    of the session still running, by role."""
    boot = _boot_time()
    starts = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            name, fields = _stat_fields(entry.name)
        except (OSError, ValueError):
            continue
        # fields[3] is the session id, fields[19] the start time in ticks.
        if int(fields[3]) != session:
            continue
        at = (boot + int(fields[19]) / _TICKS) * 1000
        starts.setdefault(_role(entry.name, name), []).append(at)
    return starts


# The process that is each side's network and web process.
_NETWORK_ROLES = ("WebKitNetworkProcess", "utility")
_WEB_ROLES = ("WebKitWebProcess", "renderer")


class WindowWatch:
    """dorvi-bench-window-watch on the display, started before the program:
    when the program's first window is mapped and first drawn into."""

    def __init__(self, program, display_env):
        self._process = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         env={**os.environ, **display_env}, text=True)
        self.seen = {}
        first = self._process.stdout.readline().strip()
        if first != "ready":
            self._process.kill()
            self._process.wait()
            raise RuntimeError(f"the window watch did not start: {first} {self._process.stderr.read().strip()}")
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self._process.stdout:
            what, _, at = line.partition(" ")
            self.seen[what] = float(at)

    def stop(self):
        """What was seen, by then."""
        self._process.terminate()
        self._process.wait()
        self._reader.join(timeout=2)
        return dict(self.seen)


def steps(exec_ms, report, processes, window, connections, requests, panel_path):
    """Each step's milliseconds after the exec, None where a side did not
    show it (a browser that gives no paint timing, say)."""
    timing = report.get("timing", {})
    after = lambda at: at - exec_ms if at is not None else None  # noqa: E731
    first = lambda items: min(items) if items else None  # noqa: E731
    last = lambda items: max(items) if items else None  # noqa: E731
    # Only what came after this exec counts, in the log shared by all starts.
    begun = exec_ms / 1000
    return {
        "network_process": after(first([at for r in _NETWORK_ROLES for at in processes.get(r, [])])),
        # WebKit starts a second web process when the answer is cross-origin
        # isolated and ends the first: the last one shows the page.
        "web_process": after(last([at for r in _WEB_ROLES for at in processes.get(r, [])])),
        "mapped": after(window.get("map")),
        "painted": after(window.get("paint")),
        "navigation": after(timing.get("timeOrigin")),
        "connected": after(first([c.at * 1000 for c in connections if c.at >= begun and c.scheme == "https"])),
        "requested": after(first([r.at * 1000 for r in requests if r.at >= begun and r.path == panel_path])),
        "response": after(timing.get("responseStart")),
        "dom_content_loaded": after(timing.get("domContentLoadedEventStart")),
        "first_paint": after(report.get("paint", {}).get("first-contentful-paint")),
    }
