"""Where a program under test runs: its CPUs.

A call round trip wakes the web process, then the shell's main thread, then
the web process again. Left to the scheduler, the two land on the same core
or on two, on idle cores (which wake slowly) or busy ones, and a run's
median moves with that placement (here 130 to 280 us for one program).
Every thread of both processes on one core measures the trip's own cost:
what each side does, not where the scheduler put it.
"""

import os
import pathlib
import time

PROC = pathlib.Path("/proc")


def allowed():
    """The CPUs this process may run on, in order."""
    return sorted(os.sched_getaffinity(0))


def _idle_ticks():
    ticks = {}
    for line in (PROC / "stat").read_text().splitlines():
        name, *fields = line.split()
        if name.startswith("cpu") and name != "cpu":
            # idle and iowait
            ticks[int(name[3:])] = int(fields[3]) + int(fields[4])
    return ticks


def quietest_cpu(window=0.3):
    """The allowed CPU that was idle longest over the last `window` seconds."""
    before = _idle_ticks()
    time.sleep(window)
    after = _idle_ticks()
    return max(allowed(), key=lambda cpu: (after.get(cpu, 0) - before.get(cpu, 0), -cpu))


def _session(pid):
    try:
        stat = (PROC / str(pid) / "stat").read_text()
    except OSError:
        return None
    # The command name, in parentheses, may hold spaces: fields follow the last ')'.
    return int(stat[stat.rindex(")") + 2:].split()[3])


def session_threads(session):
    """Every thread of every process in the session."""
    threads = []
    for entry in PROC.iterdir():
        if entry.name.isdigit() and _session(entry.name) == session:
            try:
                threads += [int(task.name) for task in (entry / "task").iterdir()]
            except OSError:
                pass  # the process ended meanwhile
    return threads


def place(session, cpus):
    """Puts every thread of the session on cpus; threads they start later
    inherit it. Returns how many threads were moved."""
    moved = 0
    for thread in session_threads(session):
        try:
            os.sched_setaffinity(thread, cpus)
            moved += 1
        except OSError:
            pass  # the thread ended meanwhile
    return moved
