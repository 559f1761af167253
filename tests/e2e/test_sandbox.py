"""WebKit's web processes run inside its bubblewrap sandbox: namespaces of
their own, a seccomp filter, and none of the user's files but what WebKit
lets in. A machine that cannot confine them still shows the panel, and the
shell says once that the engine runs unconfined. The machines are made in
the test's own namespaces: its user namespace limit set to 0, bubblewrap
hidden under a file that cannot run, or /proc/sys telling a lie that only a
trial run of bubblewrap can see through."""

import os
import pathlib
import shutil
import subprocess

from harness import fakes
from harness.case import START_TIMEOUT, ShellTestCase
from harness.display import wait_until
from harness.wayland import WaylandTestCase

# WebKit leaves the IPC namespace shared (the X server's shared memory is
# reached through it); the others are the web process's own.
NAMESPACES = ("user", "pid", "net", "uts", "mnt")
USER_NAMESPACE_LIMIT = pathlib.Path("/proc/sys/user/max_user_namespaces")
BUBBLEWRAP = "/usr/bin/bwrap"
UNCONFINED = "the web engine runs without its sandbox"
# A file in the user's home that no page has any business reading.
PRIVATE_FILE = "private-notes.txt"

PANEL = """
const version = await e2e.call("app.version");
e2e.report({kind: "ready", version});
"""


def _read(path):
    try:
        return pathlib.Path(path).read_text()
    except OSError:
        return None


def _name(pid):
    return (_read(f"/proc/{pid}/comm") or "").strip()


def _parent(pid):
    stat = _read(f"/proc/{pid}/stat") or ""
    return int(stat[stat.rindex(")") + 2:].split()[1]) if stat else None


def web_processes(pid):
    return fakes.descendants_named(pid, "WebKitWebProces")  # comm holds 15 characters


def namespace(pid, kind):
    return os.readlink(f"/proc/{pid}/ns/{kind}")


def seccomp_mode(pid):
    for line in (_read(f"/proc/{pid}/status") or "").splitlines():
        if line.startswith("Seccomp:"):
            return int(line.split()[1])
    return None


# A quarter second of a 440 Hz tone, made as a WAV file by the page and
# played to its end: GStreamer loads, decodes and plays in the web process.
MEDIA_PANEL = """
const rate = 8000, samples = rate / 4;
const bytes = new Uint8Array(44 + samples * 2);
const view = new DataView(bytes.buffer);
const text = (at, value) => [...value].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
text(0, "RIFF"); view.setUint32(4, 36 + samples * 2, true); text(8, "WAVEfmt ");
view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
view.setUint32(24, rate, true); view.setUint32(28, rate * 2, true);
view.setUint16(32, 2, true); view.setUint16(34, 16, true);
text(36, "data"); view.setUint32(40, samples * 2, true);
for (let i = 0; i < samples; i++)
  view.setInt16(44 + i * 2, Math.round(8000 * Math.sin(2 * Math.PI * 440 * i / rate)), true);
const audio = new Audio(URL.createObjectURL(new Blob([bytes], {type: "audio/wav"})));
// Muted: the page may then play without a click.
audio.muted = true;
const ended = new Promise((resolve, reject) => {
  audio.onended = resolve;
  audio.onerror = () => reject(new Error("media error " + (audio.error && audio.error.code)));
});
await audio.play();
await ended;
e2e.report({kind: "played", duration: audio.duration, at: audio.currentTime});
"""


class SandboxChecks:
    """What the cases share, on X11 and on Wayland alike."""

    def start_panel(self, env=None):
        (self.workdir / "shell-1" / "home").mkdir(parents=True, exist_ok=True)
        (self.workdir / "shell-1" / "home" / PRIVATE_FILE).write_text("the user's own\n")
        self.serve_panel(PANEL)
        shell = self.launch(env=env)
        self.assertEqual(self.report_of("ready", shell)["version"], {"ok": "1.1.0"})
        found = wait_until(lambda: web_processes(shell.pid), START_TIMEOUT)
        self.assertTrue(found, f"no web process below the shell\n{shell.describe()}")
        return shell, found

    def refuse_user_namespaces(self):
        before = USER_NAMESPACE_LIMIT.read_text()
        USER_NAMESPACE_LIMIT.write_text("0\n")
        self.addCleanup(USER_NAMESPACE_LIMIT.write_text, before)

    def mount_over(self, target, text, mode):
        fake = self.workdir / f"fake-{pathlib.Path(target).name}"
        fake.write_text(text)
        fake.chmod(mode)
        subprocess.run(["mount", "--bind", str(fake), target], check=True)
        self.addCleanup(subprocess.run, ["umount", target], check=True)

    def check_unconfined(self, reason, env=None):
        shell, found = self.start_panel(env)
        for web in found:
            self.assertNotEqual(_name(_parent(web)), "bwrap")
            self.assertEqual(namespace(web, "user"), namespace(shell.pid, "user"))
        said = [line for line in shell.stderr().splitlines() if UNCONFINED in line]
        self.assertEqual(len(said), 1, shell.stderr())
        self.assertIn(reason, said[0])
        self.assertTrue(shell.running(), shell.describe())


class Confined(SandboxChecks, ShellTestCase):
    def test_web_process_runs_in_namespaces_of_its_own(self):
        shell, found = self.start_panel()
        private = shell.home / PRIVATE_FILE
        self.assertTrue(pathlib.Path(f"/proc/{shell.pid}/root{private}").exists())
        for web in found:
            self.assertEqual(_name(_parent(web)), "bwrap", f"web process {web} not started by bubblewrap")
            for kind in NAMESPACES:
                self.assertNotEqual(namespace(web, kind), namespace(shell.pid, kind),
                                    f"web process {web} shares the shell's {kind} namespace")
            self.assertEqual(seccomp_mode(shell.pid), 0)
            self.assertEqual(seccomp_mode(web), 2, f"web process {web} has no seccomp filter")
            # Its root is the sandbox's: the user's home is not in it.
            self.assertFalse(pathlib.Path(f"/proc/{web}/root{private}").exists(),
                             f"web process {web} can reach {private}")
        self.assertNotIn(UNCONFINED, shell.stderr())

    def test_window_is_up_while_the_sandbox_is_tried(self):
        # A bubblewrap whose first run, the shell's trial, waits until the
        # test lets it go: the window is mapped meanwhile, and no web
        # process has started before the trial said it may be confined.
        real = self.workdir / "real" / "bwrap"
        real.parent.mkdir()
        shutil.copy2(BUBBLEWRAP, real)
        release, tried = self.workdir / "release-trial", self.workdir / "trial-began"
        self.mount_over(BUBBLEWRAP, f"""#!/bin/sh
if [ ! -e {tried} ]; then
  : > {tried}
  while [ ! -e {release} ]; do sleep 0.05; done
fi
exec {real} "$@"
""", 0o755)
        self.serve_panel(PANEL)
        shell = self.launch()
        self.main_window(shell)
        self.assertTrue(tried.exists(), "the shell tried no sandbox")
        self.assertEqual(web_processes(shell.pid), [])
        release.touch()
        self.assertEqual(self.report_of("ready", shell)["version"], {"ok": "1.1.0"})
        found = web_processes(shell.pid)
        self.assertTrue(found, f"no web process below the shell\n{shell.describe()}")
        for web in found:
            self.assertEqual(_name(_parent(web)), "bwrap", f"web process {web} not started by bubblewrap")
        self.assertNotIn(UNCONFINED, shell.stderr())

    def test_media_plays_inside(self):
        self.serve_panel(MEDIA_PANEL)
        shell = self.launch()
        played = self.report_of("played", shell)
        self.assertAlmostEqual(played["duration"], 0.25, places=2)
        self.assertAlmostEqual(played["at"], played["duration"], places=2)
        found = web_processes(shell.pid)
        self.assertTrue(found)
        for web in found:
            self.assertNotEqual(namespace(web, "user"), namespace(shell.pid, "user"))


class Unconfined(SandboxChecks, ShellTestCase):
    """On a machine that cannot confine the web process, the window shows
    the panel, which can call the shell, and stderr says why once."""

    def test_user_namespaces_refused(self):
        self.refuse_user_namespaces()
        self.check_unconfined("max_user_namespaces = 0")

    def test_no_bubblewrap(self):
        self.mount_over(BUBBLEWRAP, "", 0o644)
        self.check_unconfined(f"no {BUBBLEWRAP}")

    def test_bubblewrap_refused_where_proc_sys_allows(self):
        # As in a container whose filter refuses new namespaces: only
        # running bubblewrap tells.
        self.refuse_user_namespaces()
        self.mount_over(str(USER_NAMESPACE_LIMIT), "127431\n", 0o644)
        self.check_unconfined(f"{BUBBLEWRAP} fails: bwrap: Creating new namespace failed")


class UnconfinedOnWayland(SandboxChecks, WaylandTestCase):
    """A compositor named by its path, which the sandbox cannot let in."""

    def test_compositor_socket_given_by_its_path(self):
        socket = self.display.env["WAYLAND_DISPLAY"]
        self.assertTrue(os.path.isabs(socket))
        self.check_unconfined(f"WAYLAND_DISPLAY is a path ({socket})", env={"WAYLAND_DISPLAY": socket})
