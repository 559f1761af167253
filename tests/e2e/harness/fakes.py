"""Fake programs for the shell to find on its PATH: each logs how it was
called, so a test can tell exactly what the shell ran and in which order."""

import json
import os
import pathlib

# One JSON array a line, [name, arg1, ...], written in one append so that
# programs running at the same time cannot mix their lines.
_LOGGER = """#!/usr/bin/python3 -I
import json, os, sys
line = json.dumps([os.path.basename(sys.argv[0]), *sys.argv[1:]]) + "\\n"
fd = os.open({log!r}, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
os.write(fd, line.encode())
sys.exit({status})
"""


class FakePrograms:
    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.log = self.folder.parent / f"{self.folder.name}.log"

    def add_logger(self, name, status=0):
        """A program that logs its arguments and exits with status."""
        return self.add_script(name, _LOGGER.format(log=str(self.log), status=status))

    def add_script(self, name, text):
        path = self.folder / name
        path.write_text(text)
        path.chmod(0o755)
        return path

    def calls(self, name=None):
        """Every logged call as [name, arg, ...], oldest first; only name's when given."""
        try:
            lines = self.log.read_text().splitlines()
        except FileNotFoundError:
            return []
        calls = [json.loads(line) for line in lines]
        return [c for c in calls if name is None or c[0] == name]


def speech_engine(folder, present=True):
    """`which` and `spd-say` that log and succeed; with present=False `which`
    says there is no engine (exit 1) while spd-say is still there to be
    wrongly run."""
    fakes = FakePrograms(folder)
    fakes.add_logger("which", 0 if present else 1)
    fakes.add_logger("spd-say")
    return fakes


# Logs like _LOGGER; on -C it starts a helper of its own and then never
# answers, as a client stuck on a speech service that took the connection.
_HANGING_SPD_SAY = """#!/usr/bin/python3 -I
import json, os, sys
line = json.dumps([os.path.basename(sys.argv[0]), *sys.argv[1:]]) + "\\n"
fd = os.open({log!r}, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
os.write(fd, line.encode())
os.close(fd)
if sys.argv[1:] == ["-C"]:
    if os.fork() == 0:
        os.execv({helper!r}, [{helper!r}, "600"])
    os.execv("/bin/sleep", ["sleep", "60"])
"""


def hanging_speech_engine(folder):
    """A `which` that finds the engine and a spd-say whose every -C hangs
    after starting a helper (a sleep under a name of its own, fakes.helper);
    its other runs log and exit."""
    fakes = FakePrograms(folder)
    fakes.add_logger("which")
    fakes.helper = fakes.folder / "spd-say-helper"
    fakes.helper.symlink_to("/bin/sleep")
    fakes.add_script("spd-say", _HANGING_SPD_SAY.format(log=str(fakes.log), helper=str(fakes.helper)))
    return fakes


def running_programs(program):
    """Ids of the live processes, anyone's, started as the program at this path."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            argv0 = (entry / "cmdline").read_bytes().split(b"\0", 1)[0]
        except OSError:
            continue
        if argv0 == os.fsencode(program) and process_state(entry.name) not in (None, "Z"):
            found.append(int(entry.name))
    return found


def default_handler(fakes, config_home, data_home, schemes=("http", "https", "mailto")):
    """Makes a logging program the desktop's default handler of the schemes,
    the way GIO finds one: a desktop entry in data_home/applications, named
    in config_home/mimeapps.list. Its calls are fakes.calls("url-handler")."""
    program = fakes.add_logger("url-handler")
    applications = pathlib.Path(data_home) / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    types = [f"x-scheme-handler/{scheme}" for scheme in schemes]
    (applications / "dorvi-e2e-url-handler.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=URL handler\nNoDisplay=true\n"
        f"Exec={program} %u\nMimeType={';'.join(types)};\n")
    pathlib.Path(config_home).mkdir(parents=True, exist_ok=True)
    (pathlib.Path(config_home) / "mimeapps.list").write_text(
        "[Default Applications]\n" +
        "".join(f"{kind}=dorvi-e2e-url-handler.desktop\n" for kind in types))
    return program


def _children(pid):
    """(pid, name, state) of every child of pid."""
    found = []
    for children in pathlib.Path(f"/proc/{pid}/task").glob("*/children"):
        try:
            kids = children.read_text().split()
        except OSError:
            continue
        for kid in kids:
            try:
                stat = pathlib.Path(f"/proc/{kid}/stat").read_text()
            except OSError:
                continue
            # "pid (name) state ...": the name may hold spaces or parentheses.
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            found.append((int(kid), name, stat[stat.rindex(")") + 2]))
    return found


def descendants_named(pid, prefix):
    """Ids of the live processes below pid, at any depth, whose name starts
    with prefix: the shell's web processes run under two bubblewrap
    processes of WebKit's sandbox, or right under the shell without it."""
    found, parents = [], [pid]
    while parents:
        for kid, name, state in _children(parents.pop()):
            parents.append(kid)
            if name.startswith(prefix) and state != "Z":
                found.append(kid)
    return found


def zombie_children(pid):
    """(pid, name) of every child of pid that has exited but is not reaped."""
    return [(kid, name) for kid, name, state in _children(pid) if state == "Z"]


def process_state(pid):
    """The one-letter state of a process, or None when it is gone."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    return stat[stat.rindex(")") + 2]


def children_named(pid, prefix):
    """Ids of the live children of pid whose name starts with prefix (a
    process name is cut to 15 bytes: "WebKitWebProces")."""
    return [kid for kid, name, state in _children(pid) if name.startswith(prefix) and state != "Z"]


# Records, as the program was handed them, its ignored and blocked signal
# sets and its open descriptors, under RECORDS/<pid>.*. It is a /bin/sh
# script: dash ignores and blocks nothing of its own at start. The signal
# sets are read with builtins only, before dash forks, because it blocks
# every signal around a fork. find writes its file itself, because dash
# applies a command's redirections in its own process; so the only
# descriptor sh adds is the one it reads this script through, which
# child_states leaves out. An installer script is started through a
# descriptor of its file, which it keeps to be read through (its $0 is
# /dev/fd/3): the script is named by what that resolves to, here.
_STATE_RECORDER = """#!/bin/sh
out={records!r}/$$
while read -r key value; do
  case $key in SigIgn:|SigBlk:) printf '%s %s\\n' "$key" "$value";; esac
done < /proc/$$/status > "$out.status"
find /proc/$$/fd -mindepth 1 -fprintf "$out.fds" '%f %l\\n'
readlink -f -- "$0" > "$out.script"
: > "$out"
"""


def state_recorder(records):
    """The text of a program that records its start state under records."""
    pathlib.Path(records).mkdir(parents=True, exist_ok=True)
    return _STATE_RECORDER.format(records=str(records))


def child_states(records):
    """{pid: {"ignored": mask, "blocked": mask, "fds": {fd: target}}} of every
    finished record, without the descriptor sh read the script through."""
    states = {}
    for done in pathlib.Path(records).iterdir():
        if not done.name.isdigit():
            continue
        status = dict(line.split(": ", 1) for line in done.with_suffix(".status").read_text().splitlines())
        script = os.path.realpath(done.with_suffix(".script").read_text().rstrip("\n"))
        fds = {}
        for line in done.with_suffix(".fds").read_text().splitlines():
            fd, _, target = line.partition(" ")
            if not (int(fd) > 2 and target == script):
                fds[int(fd)] = target
        states[int(done.name)] = {"ignored": int(status["SigIgn"], 16),
                                  "blocked": int(status["SigBlk"], 16), "fds": fds}
    return states
