"""Every program the harness starts runs in a session of its own, so that
ending it also ends what it started (WebKit's helper processes, say), and
is ended when the test process exits, however a test ended.

A started program is reaped only when it is ended: until then its process,
even once it has exited, holds its id, so signalling its group can never
reach a stranger's processes that were given the same id later."""

import atexit
import os
import signal
import subprocess
import sys
import time

_started = []


def start(argv, **popen_args):
    process = subprocess.Popen(argv, start_new_session=True, **popen_args)
    _started.append(process)
    return process


def exit_status(process):
    """None while the process runs, else its exit status (negative: the
    signal that killed it). Does not reap it."""
    if process.returncode is not None:
        return process.returncode
    info = os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
    if info is None or info.si_pid == 0:
        return None
    return info.si_status if info.si_code == os.CLD_EXITED else -info.si_status


def wait(process, timeout):
    """The exit status, or None if the process still runs after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        status = exit_status(process)
        if status is not None or time.monotonic() >= deadline:
            return status
        time.sleep(0.02)


def end(process, grace=5):
    """Ends the process and the rest of its group, then reaps the process."""
    if process is None or process.returncode is not None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        os.killpg(process.pid, sig)
        if wait(process, grace) is not None:
            break
    os.killpg(process.pid, signal.SIGKILL)  # members that outlived it
    process.wait()


def _end_all():
    while _started:
        end(_started.pop())


atexit.register(_end_all)
# A terminated run still ends its programs: SIGTERM becomes a normal exit.
if signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
