"""Which renderer WebKit starts with, seen in the environment of the web
process the shell started, on a machine whose graphics driver the test
shows through /sys/module and /proc/driver (mounted over, in the test's own
mount namespace)."""

import pathlib
import subprocess
import unittest

from harness import fakes
from harness.display import wait_until
from harness.case import START_TIMEOUT
from harness.wayland import WaylandTestCase

VARIABLE = "WEBKIT_DISABLE_DMABUF_RENDERER"
NVIDIA_VERSION = "NVRM version: NVIDIA UNIX x86_64 Kernel Module  535.183.01\n"


def _environment(pid):
    try:
        raw = pathlib.Path(f"/proc/{pid}/environ").read_bytes()
    except OSError:
        return None
    return dict(entry.split(b"=", 1) for entry in raw.split(b"\0") if b"=" in entry)


def _web_process(pid):
    found = fakes.descendants_named(pid, "WebKitWebProces")  # comm holds 15 characters
    return found[0] if found else None


# name -> (what the machine shows, the user's own variables, the value the
# web process must see, None: unset)
CASES = {
    "nvidia_module": ({"module"}, {}, "1"),
    "nvidia_proc_entry": ({"proc"}, {}, "1"),
    "nouveau": ({"nouveau"}, {}, None),
    "no_gpu_driver": (set(), {}, None),
    "user_keeps_dmabuf": ({"module", "proc"}, {VARIABLE: "0"}, "0"),
    "user_turned_compositing_off": ({"module", "proc"}, {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"},
                                    None),
}


class Renderer(WaylandTestCase):
    def show_driver(self, shown):
        """Mounts a /sys/module and a /proc/driver that show only what the
        case names, whatever the machine under the test has."""
        fake = self.workdir / "system"
        for target, folder, entries in (
                ("/sys/module", fake / "module", ["snd", *(["nvidia"] if "module" in shown else []),
                                                  *(["nouveau"] if "nouveau" in shown else [])]),
                ("/proc/driver", fake / "driver", ["rtc", *(["nvidia"] if "proc" in shown else [])])):
            folder.mkdir(parents=True)
            for entry in entries:
                (folder / entry).mkdir()
            if "proc" in shown and target == "/proc/driver":
                (folder / "nvidia" / "version").write_text(NVIDIA_VERSION)
            subprocess.run(["mount", "--bind", str(folder), target], check=True)
            self.addCleanup(subprocess.run, ["umount", target], check=True)

    def check(self, shown, user_variables, expected):
        self.show_driver(shown)
        shell = self.launch(env=user_variables)
        # The page shows with whichever renderer was chosen.
        self.panel_report(shell)
        web = wait_until(lambda: _web_process(shell.pid), START_TIMEOUT)
        self.assertIsNotNone(web, f"no web process under the shell\n{shell.describe()}")
        environment = _environment(web)
        self.assertIsNotNone(environment, "the web process is gone")
        value = environment.get(VARIABLE.encode())
        self.assertEqual(None if value is None else value.decode(), expected)


def _case(shown, user_variables, expected):
    def test(self):
        self.check(shown, user_variables, expected)
    return test


for _name, _row in CASES.items():
    setattr(Renderer, f"test_{_name}", _case(*_row))


if __name__ == "__main__":
    unittest.main()
