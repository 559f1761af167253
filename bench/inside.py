"""The benchmark scenarios, run inside the end-to-end sandbox: private
namespaces, a test CA, the panel page over https on 127.0.0.1:443, Xvfb and
openbox (tests/e2e/harness). Started by run.py, which measures memory for
us from outside the namespaces (frame numbers need the first namespace's
root) and turns what this writes into the table.

Each scenario launches one program at a time on the panel address: the
shell, the bare WebKitGTK program, or Chromium; the sides of a comparison
alternate round by round (A B, B A, ...), so a machine getting busier or
quieter weighs on both alike.
"""

import json
import os
import pathlib
import shutil
import socket
import statistics
import subprocess
import sys
import time
import urllib.parse

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
sys.path.insert(0, str(HERE))

from harness import display, processes, sandbox, servers, shell  # noqa: E402
import pages  # noqa: E402
import placement  # noqa: E402
import startup_steps  # noqa: E402

# Guards against a hang, never a measure.
TIMEOUT = 90
# Seconds after the page's work before memory is read again.
AFTER_WORK = 4

CHROMIUM_FLAGS = ["--no-first-run", "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--disable-gpu"]


def log(text):
    print(f"bench: {text}", file=sys.stderr, flush=True)


class Failed(Exception):
    pass


class Measurer:
    """Asks run.py, outside the namespaces, for the memory of a session."""

    def __init__(self, fd):
        self._stream = socket.socket(fileno=fd).makefile("rwb", buffering=0) if fd is not None else None

    def tree(self, session):
        if self._stream is None:
            return None
        self._stream.write(f"{session}\n".encode())
        line = self._stream.readline()
        if not line:
            raise Failed("run.py stopped answering memory requests")
        return json.loads(line)


class Program:
    """One launch of a program under test, with a home of its own: the
    shell's end-to-end environment (harness/shell.py), for every side."""

    def __init__(self, side, argv, workdir, display_env, path_prefix=()):
        self.side = side
        self.launch = shell.ShellProcess(argv[0], workdir, display_env, path_prefix, args=argv[1:])
        self.home = self.launch.home
        self.exec_ms = None

    @property
    def process(self):
        return self.launch.process

    def start(self):
        self.exec_ms = time.time() * 1000
        self.launch.start()
        return self

    def describe(self):
        return f"{self.side}: {self.launch.describe()}"

    def stop(self):
        self.launch.stop()


class Bench:
    def __init__(self, args, measurer):
        self.args = args
        self.measurer = measurer
        self.panel_url = args.panel_url
        parts = urllib.parse.urlsplit(self.panel_url)
        self.panel_host, self.panel_path = parts.hostname, parts.path
        hosts = {self.panel_host: "panel", args.service_domain: "domain"}
        self.box = sandbox.enter(hosts)
        self.web = servers.WebServers(self.box.root / "no-pages", hosts, self.box.server_cert,
                                      self.box.server_key)
        self.web.start()
        self.screen = display.Display(self.box.root / "display")
        self.screen.start()
        self.launches = 0
        self.chromium = shutil.which("chromium")
        self.euid = os.geteuid()
        self.fakes = self._make_fakes()

    def close(self):
        self.screen.stop()
        self.web.stop()

    # -- programs -----------------------------------------------------------

    def _make_fakes(self):
        folder = self.box.root / "fakes"
        folder.mkdir()
        for name in ("which", "spd-say"):
            shutil.copy(self.args.fake_stamp, folder / name)
        return folder

    def program(self, side, path_prefix=()):
        self.launches += 1
        workdir = self.box.root / f"run-{self.launches}-{side}"
        if side in ("shell", "baseline"):
            executable = self.args.shell if side == "shell" else self.args.baseline_shell
            return Program(side, [executable], workdir, self.screen.env, path_prefix)
        if side == "bare":
            return Program(side, [self.args.bare, self.panel_url], workdir, self.screen.env, path_prefix)
        if side == "chromium":
            program = Program(side, [self.chromium, *self.chromium_flags(), f"--user-data-dir={workdir / 'profile'}",
                                     f"--app={self.panel_url}"], workdir, self.screen.env)
            self._trust_test_ca(program.home)
            return program
        raise ValueError(side)

    def chromium_flags(self):
        # Inside the sandbox the user is mapped to root, and Chromium will not
        # start its own sandbox as root.
        return CHROMIUM_FLAGS + (["--no-sandbox"] if self.euid == 0 else [])

    def _trust_test_ca(self, home):
        """Chromium reads its trust from NSS, not the bundle: a fresh user
        database in the fresh home that trusts the test CA."""
        if not shutil.which("certutil"):
            raise Failed("certutil (libnss3-tools) is not installed, so Chromium cannot trust the test CA")
        db = home / ".pki" / "nssdb"
        db.mkdir(parents=True)
        for argv in (["certutil", "-N", "-d", f"sql:{db}", "--empty-password"],
                     ["certutil", "-A", "-d", f"sql:{db}", "-n", "dorvi-bench-ca", "-t", "C,,",
                      "-i", str(self.box.ca_cert)]):
            done = subprocess.run(argv, capture_output=True, text=True)
            if done.returncode != 0:
                raise Failed(f"{' '.join(argv[:2])}: {done.stderr.strip()}")

    def serve(self, scenario, isolated):
        self.web.add_page(self.panel_host, self.panel_path, pages.page(scenario),
                          headers=pages.ISOLATION_HEADERS if isolated else ())
        for name in ("work", "speak", "stream", *(f"calls-{p}" for p in pages.PLACEMENTS)):
            self.web.add_page(self.panel_host, f"/bench/{name}", b"", status=404)

    def go_on(self, name):
        self.web.add_page(self.panel_host, f"/bench/{name}", b"go", content_type="text/plain")

    def report(self, program, kind, since, timeout=TIMEOUT):
        """The first report of kind among those after index `since` of the log."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for found in self.web.reports[since:]:
                body = found.body
                if not isinstance(body, dict):
                    continue
                if body.get("kind") == "fault":
                    raise Failed(f"the page in {program.side} failed: {body['fault']}")
                if body.get("kind") == kind:
                    return body
            if processes.exit_status(program.process) is not None:
                raise Failed(f"{program.side} ended before reporting {kind}\n{program.describe()}")
            time.sleep(0.02)
        raise Failed(f"no {kind} report from {program.side}\n{program.describe()}\n"
                     f"{self.web.describe()[-2000:]}")

    def run_page(self, side, scenario, body, path_prefix=(), isolated=True):
        """Serves the scenario's page, starts side on it, hands the program
        to body(program, first_report_index) and always ends it."""
        self.serve(scenario, isolated)
        since = len(self.web.reports)
        program = self.program(side, path_prefix)
        program.start()
        try:
            return body(program, since)
        finally:
            program.stop()

    # -- scenarios ----------------------------------------------------------

    def startup(self, side, timeout=TIMEOUT, isolated=False):
        try:
            watch = startup_steps.WindowWatch(self.args.window_watch, self.screen.env)
        except RuntimeError as failure:
            raise Failed(str(failure)) from failure

        def body(program, since):
            try:
                found = self.report(program, "startup", since, timeout)
                starts = startup_steps.process_starts(program.process.pid)
            finally:
                window = watch.stop()
            if found.get("isolated") != isolated:
                raise Failed(f"the start-up page in {side} was {'not ' if isolated else ''}cross-origin isolated")
            steps = startup_steps.steps(program.exec_ms, found, starts, window, self.web.connections,
                                        self.web.requests, self.panel_path)
            return {"load_ms": found["load"] - program.exec_ms, "frame_ms": found["frame"] - program.exec_ms,
                    "steps": steps}
        try:
            return self.run_page(side, "startup", body, isolated=isolated)
        finally:
            watch.stop()

    def memory(self, side):
        def body(program, since):
            self.report(program, "loaded", since)
            time.sleep(2)
            idle = self.measurer.tree(program.process.pid)
            self.go_on("work")
            self.report(program, "worked", since)
            # JavaScriptCore frees the page's 64 MiB of pieces within a second
            # or two of the stream's end; later, what is left is held.
            time.sleep(AFTER_WORK)
            after = self.measurer.tree(program.process.pid)
            return {"idle": idle, "after": after}
        return self.run_page(side, "memory", body)

    def ipc(self, side):
        def body(program, since):
            self.report(program, "ipc-ready", since)
            figures = {}
            for name in pages.PLACEMENTS:
                cpus = {placement.quietest_cpu()} if name == "one-core" else set(placement.allowed())
                placement.place(program.process.pid, cpus)
                self.go_on(f"calls-{name}")
                trips = sorted(t * 1000 for t in self.report(program, f"calls-{name}", since)["trips_ms"])
                figures[name] = call_figures(trips) | {"cpus": sorted(cpus)}
            self.go_on("stream")
            found = self.report(program, "ipc", since)
            for size, rate in found["rates"].items():
                if side in ("shell", "baseline") and rate["events"] != rate["pieces"]:
                    raise Failed(f"{rate['events']} progress events for {rate['pieces']} pieces")
            return {
                **figures,
                "isolated": found["isolated"],
                "update_mbps": {size: rate["mbps"] for size, rate in found["rates"].items()},
            }
        return self.run_page(side, "ipc", body)

    def floor(self):
        # /usr/bin/time adds the floor's peak memory to the record.
        peak_file = self.box.root / "floor.time"
        timed = ["/usr/bin/time", "-f", "%M", "-o", str(peak_file)] if os.access("/usr/bin/time", os.X_OK) else []
        done = subprocess.run([*timed, self.args.floor, "--runs", "1", "--json"],
                              capture_output=True, text=True, env={**os.environ, "TMPDIR": str(self.box.root)})
        if done.returncode != 0:
            raise Failed(f"the floor benchmark failed: {done.stderr.strip()}")
        result = json.loads(done.stdout)
        peak = peak_file.read_text().split() if timed else []
        return {"update_mbps": {size: rates[0] for size, rates in result["mbps"].items()},
                "max_rss_kib": int(peak[-1]) if peak else None}

    def speech(self, side="shell"):
        stamps = self.fakes / "stamps.log"

        def body(program, since):
            self.report(program, "speech-warm", since)
            time.sleep(0.2)
            stamps.unlink(missing_ok=True)
            self.go_on("speak")
            found = self.report(program, "speech", since)
            time.sleep(0.1)
            return speech_figures(found["posted"], stamps.read_text())
        return self.run_page(side, "speech", body, path_prefix=[self.fakes])


def call_figures(trips):
    """The figures of one run of calls, from its sorted round trips in us."""
    return {
        "median_us": grouped_median(trips),
        "raw_median_us": statistics.median(trips),
        "p99_us": trips[int(len(trips) * 0.99) - 1],
        "mean_us": statistics.fmean(trips),
        "calls": len(trips),
    }


def grouped_median(values):
    """The median of values that the page's clock rounded to a grid (20 us
    steps in WebKit), interpolated within the median's step: a plain median
    jumps a whole step at a time, which for a 150 us round trip is 13%."""
    values = sorted(round(v, 1) for v in values)  # the clock's float noise off
    steps = [b - a for a, b in zip(values, values[1:]) if b > a]
    if not steps:
        return values[len(values) // 2]
    step = min(steps)
    middle = values[len(values) // 2]  # on the grid
    low, high = middle - step / 2, middle + step / 2
    below = sum(1 for v in values if v < low)
    within = sum(1 for v in values if low <= v < high)
    return low + (len(values) / 2 - below) / within * step if within else middle


def speech_figures(posted_ms, log_text):
    """Per speak, in ms: page post -> `which` start, `which` started ->
    `spd-say -C` started, that -> the speaking spd-say's start, and the
    parts of each; the medians of those per-speak figures.

    Each speak runs `which`, `spd-say -C` and the speaking spd-say, one
    after the other, and the page posts the next only after that: the
    stamps fall in threes in the order of the posts, which pairs them with
    no regard to clocks. Only the way from the post to `which` compares the
    page's clock with the stamps' (the page gives its posts in wall clock
    time); every other figure is between stamps of one clock, each taken
    after the one before it had ended, so none can be negative."""
    calls = []
    for line in log_text.splitlines():
        name, start, end, *options = line.split()
        kind = name if name == "which" else "cancel" if options == ["-C"] else "speak"
        calls.append((int(start) / 1e6, int(end) / 1e6, kind))
    calls.sort()
    kinds = [kind for _, _, kind in calls]
    if kinds != ["which", "cancel", "speak"] * len(posted_ms):
        raise Failed(f"{len(posted_ms)} speaks left stamps out of turn: {kinds[:12]}...")
    speaks = []
    for i, posted in enumerate(posted_ms):
        which, cancel, speaking = calls[3 * i:3 * i + 3]
        speaks.append({
            "total": speaking[0] - posted,
            "to_which": which[0] - posted,
            "which_to_cancel": cancel[0] - which[0],
            "cancel_to_speak": speaking[0] - cancel[0],
            "which": which[1] - which[0],
            "to_cancel": cancel[0] - which[1],
            "cancel": cancel[1] - cancel[0],
            "to_speak": speaking[0] - cancel[1],
        })
    return {key: statistics.median(s[key] for s in speaks) for key in speaks[0]} | {"speaks": len(speaks)}


# Shares of the time budget, by scenario: on a slow machine later rounds are
# dropped rather than the suite overrunning (a figure's n says how many ran).
SHARES = {"startup": 0.12, "startup_isolated": 0.05, "memory": 0.33, "ipc": 0.45, "speech": 0.1}
# Start-up rounds are never dropped below this; later scenarios give way.
STARTUP_ROUNDS = 5
# Then each side starts a few times on the page served cross-origin
# isolated, as a panel sending COOP/COEP is.
ISOLATED_STARTUP_ROUNDS = 3
# The first start after an install builds caches (fonts, shaders, a
# browser profile's databases) that a user pays once: it may take long.
WARM_UP_TIMEOUT = 240


class Budget:
    def __init__(self, seconds):
        self.start = time.monotonic()
        self.seconds = seconds
        self.waiting = dict(SHARES)

    def rounds(self, scenario, rounds, sides, at_least=1):
        """Round r runs sides in order, or reversed on odd rounds; past
        at_least rounds, only while the scenario is within its share of
        the time left (what earlier scenarios saved or overran)."""
        left = self.seconds - (time.monotonic() - self.start)
        share = max(0.0, left) * self.waiting[scenario] / sum(self.waiting.values())
        del self.waiting[scenario]
        begun = time.monotonic()
        for r in range(rounds):
            spent = time.monotonic() - begun
            if r >= at_least and spent * (r + 1) / r > share:
                log(f"{scenario}: stopping after {r} of {rounds} rounds to keep within the time budget")
                break
            yield r, (sides if r % 2 == 0 else list(reversed(sides)))


def attempt(results, key, side, run):
    """One round of side, tried a second time if it fails: a side that
    fails twice gets the reason in its record."""
    for tries in (1, 2):
        try:
            value = run()
        except (Failed, OSError) as failure:
            log(f"{key} {side}, try {tries}: {failure}")
            if tries == 1:
                results.setdefault("retried", []).append({"scenario": key, "side": side,
                                                          "error": str(failure).splitlines()[0]})
                continue
            value = {"error": str(failure).splitlines()[0]}
        results.setdefault(key, {}).setdefault(side, []).append(value)
        return


def warm_up(bench, results, sides):
    """Starts each program once on the start-up page before anything is
    timed; how long that took is kept, not counted."""
    for side in sides:
        begun = time.monotonic()
        try:
            bench.startup(side, timeout=WARM_UP_TIMEOUT)
            record = {"seconds": round(time.monotonic() - begun, 2)}
        except Failed as failure:
            log(f"warm-up {side}: {failure}")
            record = {"error": str(failure).splitlines()[0]}
        results.setdefault("warm_up", {})[side] = record
        log(f"warm-up {side}: {record}")


def main(args):
    measurer = Measurer(args.fd)
    bench = Bench(args, measurer)
    results = {"chromium_flags": bench.chromium_flags() + ["--user-data-dir=<fresh>", "--app=URL"],
               "chromium": bench.chromium, "euid_inside": bench.euid}
    # A second shell build (--baseline-shell) runs beside the first wherever
    # the shell does: before/after figures of a change, in the same run.
    shells = ["shell"] + (["baseline"] if args.baseline_shell else [])
    sides = shells + ["bare"] + (["chromium"] if bench.chromium else [])
    if not bench.chromium:
        results["chromium_missing"] = "chromium is not installed"
    budget = Budget(args.budget)
    try:
        warm_up(bench, results, sides)
        at_least = min(args.startup_rounds, STARTUP_ROUNDS)
        for r, order in budget.rounds("startup", args.startup_rounds, sides, at_least=at_least):
            log(f"start-up round {r + 1}/{args.startup_rounds}")
            for side in order:
                attempt(results, "startup", side, lambda: bench.startup(side))
        isolated_rounds = min(args.startup_rounds, ISOLATED_STARTUP_ROUNDS)
        for r, order in budget.rounds("startup_isolated", isolated_rounds, sides, at_least=isolated_rounds):
            log(f"cross-origin isolated start-up round {r + 1}/{isolated_rounds}")
            for side in order:
                attempt(results, "startup_isolated", side, lambda: bench.startup(side, isolated=True))
        for r, order in budget.rounds("memory", args.memory_rounds, sides):
            log(f"memory round {r + 1}/{args.memory_rounds}")
            for side in order:
                attempt(results, "memory", side, lambda: bench.memory(side))
        for r, order in budget.rounds("ipc", args.ipc_rounds, shells + ["bare", "floor"]):
            log(f"calls and updates round {r + 1}/{args.ipc_rounds}")
            for side in order:
                attempt(results, "ipc", side, bench.floor if side == "floor" else (lambda: bench.ipc(side)))
        for r, order in budget.rounds("speech", args.speech_rounds, shells):
            log(f"speech round {r + 1}/{args.speech_rounds}")
            for side in order:
                attempt(results, "speech", side, lambda: bench.speech(side))
    finally:
        bench.close()
    pathlib.Path(args.out).write_text(json.dumps(results, indent=1))
