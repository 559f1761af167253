"""Self-update: the panel streams an installer in base64 chunks, then asks
the shell to start it; the shell hands over and exits."""

import json
import os
import pathlib
import shutil
import stat
import subprocess
import sys
import unittest

from harness import fakes, processes, sandbox, users
from harness.case import START_TIMEOUT, ShellTestCase
from harness.display import wait_until

PROGRESS = "dorvi://update-progress"

# Streams the bytes at /installer as NAME in chunks ending at ENDS, keeps
# every progress event, and reports before and after the install call.
STREAM = """
const bytes = new Uint8Array(await (await fetch("/installer")).arrayBuffer());
const events = [];
await window.__DORVI_IPC__.listen(%(event)s, event => events.push(event));
const begin = await e2e.call("dorvi_update_begin", {filename: NAME, total: bytes.length});
const chunks = [];
let at = 0;
for (const end of ENDS) {
  chunks.push(await e2e.call("dorvi_update_chunk", {data: e2e.base64(bytes.subarray(at, end))}));
  at = end;
}
await e2e.poll(() => events.length >= ENDS.length);
e2e.report({kind: "streamed", begin, chunks});
const install = await e2e.call("dorvi_update_install");
e2e.report({kind: "installed", install, events});
""" % {"event": json.dumps(PROGRESS)}


def _stream(name, ends):
    return f"const NAME = {json.dumps(name)};\nconst ENDS = {json.dumps(ends)};\n" + STREAM


def _installer(marker, release):
    """A stand-in AppImage: records its pid, its $0, the file that names and
    its arguments, then stays until the test releases it (at most a minute,
    so it never lingers)."""
    script = (f"#!/bin/sh\n"
              f"printf '%s\\n' \"$$\" \"$0\" \"$(readlink -f -- \"$0\")\" \"$@\" > '{marker}.part'\n"
              f"mv '{marker}.part' '{marker}'\n"
              f"i=0\n"
              f"while [ ! -e '{release}' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n"
              f"#")
    # A length that is a multiple of 20, so the percentages below are whole.
    return (script + "#" * (-(len(script) + 1) % 20) + "\n").encode()


def _update_folder(shell):
    return shell.tmpdir / "dorvi-update"


class UpdateTestCase(ShellTestCase):
    def setUp(self):
        super().setUp()
        if self.shell_user is None:
            # Under --map-root-user the folders above the test's, root's
            # outside, belong to an id the namespace does not map: as they
            # could be anyone's, the shell puts no update under them.
            self.skipTest("needs the machine's root (as CI runs): in a namespace of one ordinary user "
                          "no folder is safe for an update")


class Install(UpdateTestCase):
    def test_appimage_streamed_installed_and_shell_exits(self):
        marker, release = self.workdir / "marker", self.workdir / "release"
        installer = _installer(marker, release)
        total = len(installer)
        ends = [total * 25 // 100, total * 60 // 100, total]
        name = "Dorvi-videoedit-1.2.0-x86_64.AppImage"
        self.web.add_page(self.settings.panel_host, "/installer", installer,
                          "application/octet-stream")
        self.serve_panel(_stream(name, ends))
        shell = self.launch()
        path = _update_folder(shell) / name

        streamed = self.report_of("streamed", shell)
        self.assertEqual(streamed["begin"], {"ok": str(path)})
        self.assertEqual(streamed["chunks"], [{"ok": end} for end in ends])
        self.assertEqual(stat.S_IMODE(_update_folder(shell).stat().st_mode), 0o700)

        # The answer reached the page, and the page the server: the shell
        # answered before it went.
        installed = self.report_of("installed", shell)
        self.assertEqual(installed["install"], {"ok": str(path)})
        self.assertEqual([e["payload"] for e in installed["events"]],
                         [{"received": end, "total": total, "percent": end * 100 // total}
                          for end in ends])
        self.assertEqual({e["event"] for e in installed["events"]}, {PROGRESS})

        if not wait_until(marker.exists, START_TIMEOUT):
            self.fail(f"the installer never ran\n{shell.describe()}")
        pid, argv0, started, *args = marker.read_text().splitlines()
        # Started through the descriptor of the file checked, not by its
        # path: its interpreter reads it there.
        self.assertEqual((argv0, started, args), ("/dev/fd/3", str(path), []))
        self.assertEqual(path.read_bytes(), installer)
        self.assertEqual(stat.S_IMODE(path.stat().st_mode), 0o755)

        try:
            self.assertEqual(shell.wait(START_TIMEOUT), 0, shell.describe())
            self.assertNotIn(fakes.process_state(int(pid)), (None, "Z"),
                             "the installer ended with the shell")
        finally:
            release.touch()
        if not wait_until(lambda: fakes.process_state(int(pid)) in (None, "Z"), START_TIMEOUT):
            self.fail(f"the installer {pid} did not end once released")

    def test_deb_opened_with_xdg_open(self):
        opener = fakes.FakePrograms(self.workdir / "bin")
        opener.add_logger("xdg-open")
        name = "dorvi-videoedit_1.2.0_amd64.deb"
        self.web.add_page(self.settings.panel_host, "/installer", b"!<arch>\n",
                          "application/octet-stream")
        self.serve_panel(_stream(name, [8]))
        shell = self.launch(path_prefix=[opener.folder])
        path = _update_folder(shell) / name
        self.assertEqual(self.report_of("installed", shell)["install"], {"ok": str(path)})
        if not wait_until(opener.calls, START_TIMEOUT):
            self.fail(f"xdg-open never ran\n{shell.describe()}")
        self.assertEqual(opener.calls(), [["xdg-open", str(path)]])
        self.assertEqual(shell.wait(START_TIMEOUT), 0, shell.describe())


# name -> (calls in order, the error the last one must give; the others must
# succeed). Run in this order in one shell: the first needs a fresh one.
FAILURES = {
    "chunk_before_begin": ([["dorvi_update_chunk", {"data": "AAAA"}]], "no download in progress"),
    "bad_base64": ([["dorvi_update_begin", {"filename": "a.AppImage", "total": 3}],
                    ["dorvi_update_chunk", {"data": "*not base64*"}]], "bad base64"),
    "empty_name": ([["dorvi_update_begin", {"filename": "", "total": 3}]], "bad installer name"),
    "dot_dot_name": ([["dorvi_update_begin", {"filename": "..", "total": 3}]],
                     "bad installer name"),
    "unsupported_kind": ([["dorvi_update_begin", {"filename": "update.zip", "total": 3}]],
                         "unsupported installer kind"),
    "install_of_empty_file": ([["dorvi_update_begin", {"filename": "a.AppImage", "total": 3}],
                               ["dorvi_update_install", None]], "incomplete download"),
    "size_mismatch": ([["dorvi_update_begin", {"filename": "a.AppImage", "total": 10}],
                       ["dorvi_update_chunk", {"data": "AAAA"}],
                       ["dorvi_update_install", None]], "size mismatch"),
    # A fresh download has no exec bit, and an .exe is run as it is.
    "exe_not_executable": ([["dorvi_update_begin", {"filename": "setup.exe", "total": 3}],
                            ["dorvi_update_chunk", {"data": "AAAA"}],
                            ["dorvi_update_install", None]], "Permission denied (os error 13)"),
    "deb_without_xdg_open": ([["dorvi_update_begin", {"filename": "a.deb", "total": 3}],
                              ["dorvi_update_chunk", {"data": "AAAA"}],
                              ["dorvi_update_install", None]],
                             "No such file or directory (os error 2)"),
}

# The shell exits about a second after an install it started; a slow page
# gives a wrongly scheduled exit the time to happen before the last call.
SETTLE_PAGE_DELAY = 3


class Failures(UpdateTestCase):
    def test_each_failure_answered_and_shell_stays(self):
        rows = [[name, calls] for name, (calls, _) in FAILURES.items()]
        self.serve(self.settings.panel_host, "/later", "", delay=SETTLE_PAGE_DELAY)
        self.serve_panel(f"""
const results = {{}};
for (const [name, calls] of {json.dumps(rows)}) {{
  results[name] = [];
  for (const [command, args] of calls) {{
    const result = await e2e.call(command, args === null ? undefined : args);
    results[name].push(result);
    if (!("ok" in result)) break;
  }}
}}
await fetch("/later");
e2e.report({{kind: "failures", results, version: await e2e.call("app.version")}});
""")
        # Only an empty folder on the PATH: no xdg-open, whatever the machine has.
        empty = self.workdir / "empty-bin"
        empty.mkdir()
        shell = self.launch(env={"PATH": str(empty)})
        report = self.report_of("failures", shell)
        for name, (calls, error) in FAILURES.items():
            with self.subTest(name):
                results = report["results"][name]
                self.assertEqual(len(results), len(calls), f"stopped early: {results}")
                self.assertTrue(all("ok" in r for r in results[:-1]), results)
                self.assertEqual(results[-1], {"error": error})
        self.assertEqual(report["version"], {"ok": "1.1.0"})
        self.assertTrue(shell.running(), shell.describe())

    def test_progress_without_total_and_past_it(self):
        # percent is -1 with no total, never above 100, and rounded: 1/3 is
        # 33 and 2/3 is 67.
        self.serve_panel(f"""
const events = [];
await window.__DORVI_IPC__.listen({json.dumps(PROGRESS)}, event => events.push(event.payload));
const chunk = bytes => e2e.call("dorvi_update_chunk", {{data: e2e.base64(new Uint8Array(bytes))}});
const answers = [];
answers.push(await e2e.call("dorvi_update_begin", {{filename: "a.AppImage"}}));
answers.push(await chunk(3), await chunk(3));
answers.push(await e2e.call("dorvi_update_begin", {{filename: "a.AppImage", total: 2}}));
answers.push(await chunk(3));
answers.push(await e2e.call("dorvi_update_begin", {{filename: "a.AppImage", total: 3}}));
answers.push(await chunk(1), await chunk(1));
await e2e.poll(() => events.length >= 5);
e2e.report({{kind: "progress", answers, events}});
""")
        shell = self.launch()
        report = self.report_of("progress", shell)
        path = {"ok": str(_update_folder(shell) / "a.AppImage")}
        self.assertEqual(report["answers"], [path, {"ok": 3}, {"ok": 6}, path, {"ok": 3},
                                             path, {"ok": 1}, {"ok": 2}])
        self.assertEqual(report["events"], [
            {"received": 3, "total": 0, "percent": -1},
            {"received": 6, "total": 0, "percent": -1},
            {"received": 3, "total": 2, "percent": 100},
            {"received": 1, "total": 3, "percent": 33},
            {"received": 2, "total": 3, "percent": 67},
        ])


def _shell_uid(test):
    """The uid the test's shells run as: the namespace's root in a run
    without ordinary users."""
    return os.geteuid() if test.shell_user is None else test.shell_user


def _second_user(test):
    """The other ordinary user, besides the shells' own."""
    found = sandbox.ordinary_users()
    if len(found) < 2:
        test.skipTest("needs a second ordinary user, whom only the machine's root (as CI runs) "
                      "can map into the test's namespaces")
    return found[1]


def _folder_of(user, parent, name, mode):
    """parent/name, a folder of user's with mode."""
    folder = parent / name
    folder.mkdir()
    folder.chmod(mode)
    os.chown(folder, user, user)
    return folder


def _beside_workdir(test, name, mode):
    """A folder of root's with mode beside the test's folder, whose every
    folder from the root down is root's: the test's folder itself belongs to
    the user its last shell ran as, and would be another user's to the next."""
    folder = test.sandbox.root / f"{test.workdir.name}-{name}"
    folder.mkdir()
    folder.chmod(mode)
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


def _shared_temp(test):
    """A folder like /tmp: root's, open to all, sticky."""
    return _beside_workdir(test, "shared-tmp", 0o1777)


# Run as the other user: swaps what TARGET names, as fast as it can, until
# ended. With two folders, RENAME_EXCHANGE trades them atomically, so that
# the name is never missing; a symbolic link is replaced by a fresh one
# pointing at the other target, renamed over it.
_SWAPPER = """
import ctypes, os, sys, time
target, *others = sys.argv[1:]
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
link = os.path.islink(target)
turn = 0
while True:
    if link:
        turn += 1
        os.symlink(others[turn % len(others)], target + ".new")
        os.rename(target + ".new", target)
    elif libc.renameat2(AT_FDCWD, target.encode(), AT_FDCWD, others[0].encode(), RENAME_EXCHANGE) != 0:
        sys.exit(f"exchange failed: {os.strerror(ctypes.get_errno())}")
    time.sleep(0.0005)
"""


def _start_swapper(test, user, target, *others):
    """The other user's program that keeps swapping target for others,
    ended with the test."""
    swapper = processes.start([*users.run_as(user), sys.executable, "-c", _SWAPPER,
                               str(target), *map(str, others)],
                              stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    test.addCleanup(processes.end, swapper)
    return swapper


def _marking_installer(marker):
    """A stand-in AppImage that records that it ran."""
    return (f"#!/bin/sh\nid -u > '{marker}.part'\nmv '{marker}.part' '{marker}'\n").encode()


# Page script: waits until the test serves /go.
WAIT_FOR_GO = ("while ((await fetch('/go')).status !== 200) "
               "await new Promise(resolve => setTimeout(resolve, 50));\n")


class SafeFolder(UpdateTestCase):
    def _stream_and_install(self, shell_env):
        """Streams a marking installer in two chunks and installs it."""
        marker = self.workdir / "marker"
        installer = _marking_installer(marker)
        self.web.add_page(self.settings.panel_host, "/installer", installer,
                          "application/octet-stream")
        self.serve_panel(_stream("Tool.AppImage", [len(installer) // 2, len(installer)]))
        shell = self.launch(env=shell_env)
        return (self.report_of("streamed", shell), self.report_of("installed", shell), installer,
                marker, shell)

    def _assert_installed_from(self, folder, streamed, installed, installer, marker, shell):
        """The page got the path in `folder`, which is private, and the
        installer started from there with the bytes sent."""
        path = folder / "Tool.AppImage"
        self.assertEqual(streamed["begin"], {"ok": str(path)})
        self.assertEqual(installed["install"], {"ok": str(path)})
        self.assertEqual(stat.S_IMODE(folder.stat().st_mode), 0o700)
        self.assertEqual(path.read_bytes(), installer)
        if not wait_until(marker.exists, START_TIMEOUT):
            self.fail(f"the installer never ran\n{shell.describe()}")
        self.assertEqual(shell.wait(START_TIMEOUT), 0, shell.describe())

    def test_tmpdir_open_to_everyone_gives_way_to_cache_folder(self):
        # Another user could rename the folder away and put their own in
        # its place: nothing goes there.
        open_temp = self.workdir / "open-temp"
        open_temp.mkdir()
        open_temp.chmod(0o777)
        *result, shell = self._stream_and_install({"TMPDIR": str(open_temp)})
        self._assert_installed_from(shell.home / ".cache" / "dorvi-update", *result, shell)
        self.assertEqual(list(open_temp.iterdir()), [])

    def test_shared_folder_of_another_user_gives_way_to_own_folder(self):
        temp = _shared_temp(self)
        shared = _folder_of(_second_user(self), temp, "dorvi-update", 0o755)
        *result, shell = self._stream_and_install({"TMPDIR": str(temp)})
        self._assert_installed_from(temp / f"dorvi-update-{_shell_uid(self)}", *result, shell)
        self.assertEqual(list(shared.iterdir()), [])

    def test_folder_one_user_made_gives_way_for_the_next(self):
        # Two users of one machine, both updating through the same /tmp: the
        # first one's shell makes dorvi-update, private; the second's cannot
        # even look into it, and must take a folder of its own.
        first, second = self.shell_user, _second_user(self)
        temp = _shared_temp(self)
        data = b"the second user's installer"
        self.web.add_page(self.settings.panel_host, "/installer", data, "application/octet-stream")
        self.serve_panel("""
const bytes = new Uint8Array(await (await fetch("/installer")).arrayBuffer());
const begin = await e2e.call("dorvi_update_begin", {filename: "Tool.AppImage", total: bytes.length});
const chunk = await e2e.call("dorvi_update_chunk", {data: e2e.base64(bytes)});
e2e.report({kind: "begun", begin, chunk});
""")
        first_shell = self.launch(env={"TMPDIR": str(temp)})
        earlier = self.wait_for_report(lambda r: r.body.get("kind") == "begun", "the first user's page",
                                       process=first_shell)
        self.assertEqual(earlier.body["begin"], {"ok": str(temp / "dorvi-update" / "Tool.AppImage")})
        made = (temp / "dorvi-update").stat()
        self.assertEqual((made.st_uid, stat.S_IMODE(made.st_mode)), (first, 0o700))
        first_shell.stop()

        second_shell = self.launch(env={"TMPDIR": str(temp)}, user=second)
        later = self.wait_for_report(lambda r: r is not earlier and r.body.get("kind") == "begun",
                                     "the second user's page", process=second_shell)
        own = temp / f"dorvi-update-{second}"
        self.assertEqual(later.body, {"kind": "begun", "begin": {"ok": str(own / "Tool.AppImage")},
                                      "chunk": {"ok": len(data)}})
        self.assertEqual((own / "Tool.AppImage").read_bytes(), data)
        self.assertEqual((own.stat().st_uid, stat.S_IMODE(own.stat().st_mode)), (second, 0o700))

    def test_tmpdir_of_another_user_gives_way_to_cache_folder(self):
        # Like /tmp/alice made by someone else before alice came: its owner
        # could swap anything in it.
        alice = _folder_of(_second_user(self), self.workdir, "alice", 0o777)
        *result, shell = self._stream_and_install({"TMPDIR": str(alice)})
        self._assert_installed_from(shell.home / ".cache" / "dorvi-update", *result, shell)
        self.assertEqual(list(alice.iterdir()), [])

    def test_folder_renamed_and_replaced_after_begin(self):
        # What another user would do where the folder's holder let them:
        # the rest of the download still reaches the genuine file, and the
        # install starts nothing.
        genuine_marker, planted_marker = self.workdir / "genuine", self.workdir / "planted"
        genuine = _marking_installer(genuine_marker)
        planted = _marking_installer(planted_marker)
        self.assertEqual(len(genuine), len(planted))
        half = len(genuine) // 2
        self.web.add_page(self.settings.panel_host, "/installer", genuine,
                          "application/octet-stream")
        self.serve_panel(f"""
const bytes = new Uint8Array(await (await fetch("/installer")).arrayBuffer());
const chunk = part => e2e.call("dorvi_update_chunk", {{data: e2e.base64(part)}});
const begin = await e2e.call("dorvi_update_begin", {{filename: "Tool.AppImage", total: bytes.length}});
const first = await chunk(bytes.subarray(0, {half}));
e2e.report({{kind: "begun", begin, first}});
{WAIT_FOR_GO}
const rest = await chunk(bytes.subarray({half}));
const install = await e2e.call("dorvi_update_install");
e2e.report({{kind: "after swap", rest, install}});
""")
        shell = self.launch()
        folder = _update_folder(shell)
        begun = self.report_of("begun", shell)
        self.assertEqual(begun, {"kind": "begun", "begin": {"ok": str(folder / "Tool.AppImage")},
                                 "first": {"ok": half}})

        moved = shell.tmpdir / "moved"
        folder.rename(moved)
        folder.mkdir(mode=0o700)
        (folder / "Tool.AppImage").write_bytes(planted)
        (folder / "Tool.AppImage").chmod(0o755)
        self.web.add_page(self.settings.panel_host, "/go", "go", "text/plain")

        after = self.report_of("after swap", shell)
        self.assertEqual(after["rest"], {"ok": len(genuine)})
        self.assertEqual(after["install"], {"error": f"update folder {folder} was moved or "
                                                     "replaced after the download began"})
        self.assertEqual((moved / "Tool.AppImage").read_bytes(), genuine)
        self.assertEqual((folder / "Tool.AppImage").read_bytes(), planted)
        # A started installer would have exited the shell within a second.
        wait_until(lambda: not shell.running(), 2)
        self.assertTrue(shell.running(), shell.describe())
        self.assertFalse(planted_marker.exists(), "the planted installer ran")
        self.assertFalse(genuine_marker.exists(), "an installer ran although the install was refused")

    def _race(self, name, shell_env, tries, check, path_prefix=()):
        """tries updates, one shell each, streaming an installer of name
        whose begin and install are a moment apart while another user
        swaps the way to TMPDIR; check(try, begin, install, shell) judges each."""
        self.web.add_page(self.settings.panel_host, "/installer", self.genuine, "application/octet-stream")
        self.serve_panel(f"""
const bytes = new Uint8Array(await (await fetch("/installer")).arrayBuffer());
const begin = await e2e.call("dorvi_update_begin", {{filename: {json.dumps(name)}, total: bytes.length}});
const chunk = await e2e.call("dorvi_update_chunk", {{data: e2e.base64(bytes)}});
await new Promise(resolve => setTimeout(resolve, 100));
e2e.report({{kind: "raced", begin, chunk, install: await e2e.call("dorvi_update_install")}});
""")
        seen = []
        for attempt in range(tries):
            with self.subTest(attempt=attempt):
                shell = self.launch(env=shell_env, path_prefix=path_prefix)
                # Ended whatever happened: a shell left running would take
                # the next start's window as its own.
                try:
                    report = self.wait_for_report(
                        lambda r: r.body.get("kind") == "raced" and all(r is not s for s in seen),
                        f"the page of try {attempt}", process=shell)
                    seen.append(report)
                    self.assertEqual(report.body["chunk"], {"ok": len(self.genuine)})
                    check(attempt, report.body["begin"], report.body["install"], shell)
                    self.assertEqual(shell.wait(START_TIMEOUT), 0, shell.describe())
                finally:
                    shell.stop()

    def test_folder_above_tmpdir_of_another_user_never_starts_their_installer(self):
        # TMPDIR is the user's own folder, but it sits in one of another
        # user's, who keeps exchanging it for a folder of theirs holding
        # their own AppImage, between begin and install.
        other = _second_user(self)
        genuine_marker, planted_marker = self.workdir / "genuine", self.workdir / "planted"
        self.genuine = _marking_installer(genuine_marker)
        above = _folder_of(other, _beside_workdir(self, "above", 0o755), "bob", 0o755)
        temp = _folder_of(self.shell_user, above, "tmp", 0o700)
        planted = _folder_of(other, _folder_of(other, above, "planted", 0o755), "dorvi-update", 0o755)
        (planted / "Tool.AppImage").write_bytes(_marking_installer(planted_marker))
        (planted / "Tool.AppImage").chmod(0o755)
        os.chown(planted / "Tool.AppImage", other, other)
        swapper = _start_swapper(self, other, temp, above / "planted")

        def check(attempt, begin, install, shell):
            cache = shell.home / ".cache" / "dorvi-update" / "Tool.AppImage"
            self.assertEqual((begin, install), ({"ok": str(cache)}, {"ok": str(cache)}))
            if not wait_until(lambda: genuine_marker.exists() or planted_marker.exists(), START_TIMEOUT):
                self.fail(f"the installer never ran\n{shell.describe()}")
            self.assertFalse(planted_marker.exists(), "the other user's installer ran")
            genuine_marker.unlink()
            self.assertIsNone(swapper.poll(), "the swapper stopped")

        self._race("Tool.AppImage", {"TMPDIR": str(temp)}, 20, check)
        self.assertFalse(planted_marker.exists(), "the other user's installer ran")

    def test_tmpdir_link_of_another_user_never_hands_over_their_package(self):
        # TMPDIR is a symbolic link of another user's in a shared folder,
        # which they keep pointing now at the user's own folder, now at one
        # of theirs holding a package of the same name.
        other = _second_user(self)
        shared = _shared_temp(self)
        own = _folder_of(self.shell_user, shared, "alice-tmp", 0o700)
        theirs = _folder_of(other, _folder_of(other, shared, "bob-tmp", 0o755), "dorvi-update", 0o755)
        (theirs / "Tool.deb").write_bytes(b"!<arch>\nplanted")
        os.chown(theirs / "Tool.deb", other, other)
        link = shared / "tmp"
        link.symlink_to(own)
        os.lchown(link, other, other)
        self.genuine = b"!<arch>\ngenuine"
        opened = self.workdir / "opened"
        opener = fakes.FakePrograms(self.workdir / "bin")
        # What xdg-open was handed, and what it found there.
        opener.add_script("xdg-open", f"#!/bin/sh\n{{ printf '%s\\n' \"$1\"; cat -- \"$1\"; }} > '{opened}.part'\n"
                                      f"mv '{opened}.part' '{opened}'\n")
        swapper = _start_swapper(self, other, link, own, shared / "bob-tmp")

        def check(attempt, begin, install, shell):
            # The folder the link led to when the download began, by its
            # real path; the cache folder when that was the other user's.
            allowed = [str(own / "dorvi-update" / "Tool.deb"),
                       str(shell.home / ".cache" / "dorvi-update" / "Tool.deb")]
            self.assertIn(begin.get("ok"), allowed, begin)
            self.assertEqual(install, begin)
            if not wait_until(opened.exists, START_TIMEOUT):
                self.fail(f"xdg-open never ran\n{shell.describe()}")
            self.assertEqual(opened.read_bytes(), begin["ok"].encode() + b"\n" + self.genuine)
            opened.unlink()
            self.assertIsNone(swapper.poll(), "the swapper stopped")

        self._race("Tool.deb", {"TMPDIR": str(link)}, 20, check, path_prefix=[opener.folder])
        self.assertEqual((theirs / "Tool.deb").read_bytes(), b"!<arch>\nplanted")

    def test_full_file_system_fails_the_chunk_and_the_install(self):
        # A file system of 64 KiB, in this test's own mount namespace.
        small = self.workdir / "small"
        small.mkdir()
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size=64k,mode=0700,uid={_shell_uid(self)}",
                        "tmpfs", str(small)],
                       check=True, capture_output=True)
        self.addCleanup(subprocess.run, ["umount", "-l", str(small)], capture_output=True)
        piece = 48 * 1024
        self.serve_panel(f"""
const chunk = () => e2e.call("dorvi_update_chunk", {{data: e2e.base64(new Uint8Array({piece}))}});
const answers = [await e2e.call("dorvi_update_begin", {{filename: "Tool.AppImage", total: {2 * piece}}})];
answers.push(await chunk(), await chunk(), await e2e.call("dorvi_update_install"));
e2e.report({{kind: "full", answers}});
""")
        shell = self.launch(env={"TMPDIR": str(small)})
        answers = self.report_of("full", shell)["answers"]
        path = small / "dorvi-update" / "Tool.AppImage"
        self.assertEqual(answers, [{"ok": str(path)}, {"ok": piece},
                                   {"error": "No space left on device (os error 28)"},
                                   {"error": "incomplete download"}])
        self.assertTrue(shell.running(), shell.describe())


if __name__ == "__main__":
    unittest.main()
