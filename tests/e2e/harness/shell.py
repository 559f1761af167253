"""Starting the shell as a user would, in a home and temp folder of the
test's own, and always ending it."""

import os
import pathlib
import shutil
import subprocess
import tempfile

from . import locales, processes, users

SYSTEM_PATH = "/usr/local/bin:/usr/bin:/bin"

# Set by the sanitized group (tests/sanitized): the shell under test is built
# with ASan and UBSan, takes their settings from the test's environment, and
# any report it writes fails the test.
SANITIZED = os.environ.get("DORVI_E2E_SANITIZED") == "1"
SANITIZER_SETTINGS = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
# The first line of each kind of report.
SANITIZER_MARKERS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def sanitizer_reports(text):
    """The lines of text that start a sanitizer report, in order."""
    return [line for line in text.splitlines() if any(m in line for m in SANITIZER_MARKERS)]


class ShellProcess:
    def __init__(self, executable, workdir, display_env, path_prefix=(), env=None, args=(),
                 user=None):
        """path_prefix: folders put before the system PATH (fake programs);
        env: extra variables, on top of the user's environment we build;
        args: the command line after the executable (the benchmarks start
        other programs the same way); user: the uid it runs as, given its
        folders (None: as the test process)."""
        self.executable = pathlib.Path(executable)
        self.args = [str(arg) for arg in args]
        self.workdir = pathlib.Path(workdir)
        self.home = self.workdir / "home"
        self.tmpdir = self.workdir / "tmp"
        for folder in (self.home, self.tmpdir):
            folder.mkdir(parents=True, exist_ok=True)
        # Short, as /run/user/<uid> is: WebKit makes the sockets of its
        # sandbox's bus proxies here, and a socket's path holds 107 bytes.
        self.runtime = pathlib.Path(tempfile.mkdtemp(prefix="dorvi-run-"))
        self.user = user
        if user is not None:
            users.hand_over(self.workdir, user)
            users.hand_over(self.runtime, user)
        self.env = {
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_STATE_HOME": str(self.home / ".local/state"),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "TMPDIR": str(self.tmpdir),
            "PATH": ":".join([*map(str, path_prefix), SYSTEM_PATH]),
            "LANG": "C.UTF-8",
            "USER": os.environ.get("USER", "user"),
            **display_env,
            **({name: os.environ[name] for name in SANITIZER_SETTINGS if name in os.environ}
               if SANITIZED else {}),
            **(env or {}),
        }
        if "LOCPATH" not in self.env:
            self.env.update(locales.locale_env(self.env))
        display = display_env.get("WAYLAND_DISPLAY", "")
        if os.path.isabs(display) and "WAYLAND_DISPLAY" not in (env or {}):
            # A compositor's socket is a name in the runtime folder on a
            # desktop, and WebKit's sandbox lets in only such a one.
            (self.runtime / "wayland-0").symlink_to(display)
            self.env["WAYLAND_DISPLAY"] = "wayland-0"
        self.stdout_path = self.workdir / "shell.stdout"
        self.stderr_path = self.workdir / "shell.stderr"
        self.process = None

    def start(self):
        if not os.access(self.executable, os.X_OK):
            raise AssertionError(f"no shell to test at {self.executable}")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = processes.start(
                [*users.run_as(self.user), str(self.executable), *self.args], cwd=self.home, env=self.env,
                stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        return self

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return processes.exit_status(self.process) is None

    def wait(self, timeout=30):
        """The exit status (negative: killed by that signal); fails on timeout."""
        status = processes.wait(self.process, timeout)
        if status is None:
            raise AssertionError(f"the shell did not exit within {timeout} s\n{self.describe()}")
        return status

    def stdout(self):
        return self.stdout_path.read_text(errors="replace")

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def describe(self):
        if self.process is None:
            status = "not started"
        else:
            code = processes.exit_status(self.process)
            status = "running" if code is None else f"exit status {code}"
        return f"shell {self.executable} ({status}); stderr:\n{self.stderr()[-4000:]}"

    def stop(self):
        """Ends the shell with the web and network processes it started; in
        the sanitized group, fails if the shell reported anything."""
        processes.end(self.process)
        shutil.rmtree(self.runtime, ignore_errors=True)
        if SANITIZED and self.process is not None:
            self.check_sanitizers()

    def check_sanitizers(self):
        """Fails with the report, from its first line, when the shell's
        stderr holds one."""
        text = self.stderr()
        reports = sanitizer_reports(text)
        if reports:
            start = text.index(reports[0])
            raise AssertionError(f"sanitizer report from the shell {self.executable}:\n"
                                 f"{text[start:start + 30000]}")
