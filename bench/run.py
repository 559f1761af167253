#!/usr/bin/python3
"""The benchmark suite behind `./dev bench`: prints one table and writes it,
with every run's figures, as JSON.

  bench/run.py --build build-bench [--quick]

The scenarios run inside the end-to-end sandbox (inside.py). This process
stays outside it, because counting each physical page once needs page
frame numbers, which the kernel shows only to root of the first user
namespace: the sandbox sends the session id of a program under test over a
socket, and this process answers with dorvi-bench-tree-memory's figures.
"""

import argparse
import datetime
import json
import os
import pathlib
import platform
import socket
import statistics
import subprocess
import sys
import threading

import startup_steps

HERE = pathlib.Path(__file__).resolve().parent
SIDES = ("shell", "baseline", "bare", "chromium", "floor")
HEADINGS = {"shell": "shell", "baseline": "baseline shell", "bare": "bare WebKitGTK", "chromium": "Chromium --app",
            "floor": "in-process"}
ONE_MIB, SIXTY_FOUR_KIB = "1048576", "65536"
SCRATCH = "/dev/shm"


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=HERE.parent / "build-bench")
    parser.add_argument("--quick", action="store_true", help="fewer rounds, for trying the suite out")
    parser.add_argument("--markdown", type=pathlib.Path, help="also write the table as Markdown here")
    parser.add_argument("--budget", type=float, default=300,
                        help="seconds the scenarios may take in all; later rounds are dropped past it")
    parser.add_argument("--baseline-shell", type=pathlib.Path,
                        help="another build of dorvi-videoedit to run beside this one (before/after a change)")
    # Set by the outer process for the one inside the sandbox.
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--fd", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--out", help=argparse.SUPPRESS)
    for name in ("shell", "bare", "floor", "fake-stamp", "tree-memory", "window-watch", "panel-url",
                 "service-domain"):
        parser.add_argument(f"--{name}", help=argparse.SUPPRESS)
    for name, full, quick in (("startup", 7, 5), ("memory", 3, 1), ("ipc", 5, 2), ("speech", 3, 1)):
        parser.add_argument(f"--{name}-rounds", type=int, default=None, help=argparse.SUPPRESS)
        parser.set_defaults(**{f"default_{name}": (full, quick)})
    args = parser.parse_args()
    for name in ("startup", "memory", "ipc", "speech"):
        if getattr(args, f"{name}_rounds") is None:
            full, quick = getattr(args, f"default_{name}")
            setattr(args, f"{name}_rounds", quick if args.quick else full)
    return args


# -- outside: the memory server, the inner run, the table ---------------------

def cache_value(build, name):
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    raise SystemExit(f"{name} is not in {build}/CMakeCache.txt: configure {build} first")


def serve_memory(sock, tool):
    """Answers each session id with the memory of that session's processes."""
    with sock, sock.makefile("rwb", buffering=0) as stream:
        for line in stream:
            done = subprocess.run([tool, line.decode().strip()], capture_output=True, text=True)
            answer = done.stdout.strip() if done.returncode == 0 else json.dumps({"error": done.stderr})
            stream.write(answer.encode() + b"\n")


def run_inside(args):
    build = args.build.resolve()
    out = build / "bench-raw.json"
    programs = {"shell": build / "dorvi-videoedit", "bare": build / "bench" / "dorvi-bench-bare-webview",
                "floor": build / "bench" / "dorvi-bench-update-floor",
                "fake-stamp": build / "bench" / "dorvi-bench-fake-stamp",
                "tree-memory": build / "bench" / "dorvi-bench-tree-memory",
                "window-watch": build / "bench" / "dorvi-bench-window-watch"}
    for path in programs.values():
        if not os.access(path, os.X_OK):
            raise SystemExit(f"no {path}: build {build} first (./dev bench does)")
    ours, theirs = socket.socketpair()
    server = threading.Thread(target=serve_memory, args=(ours, str(programs["tree-memory"])), daemon=True)
    server.start()
    argv = [sys.executable, str(HERE / "run.py"), "--inside", "--fd", str(theirs.fileno()), "--out", str(out),
            "--panel-url", cache_value(build, "DORVI_PANEL_URL"),
            "--service-domain", cache_value(build, "DORVI_SERVICE_DOMAIN"),
            *(f"--{name}={path}" for name, path in programs.items() if name != "tree-memory"),
            *([f"--baseline-shell={args.baseline_shell.resolve()}"] if args.baseline_shell else []),
            f"--budget={args.budget}",
            *(f"--{name}-rounds={getattr(args, name + '_rounds')}" for name in ("startup", "memory", "ipc", "speech"))]
    # The sandbox's scratch root goes to /dev/shm, out of the way of clean-ups
    # in the shared /tmp; its path stays short, since Chromium puts a socket
    # in it (at most 107 bytes). Not /var/tmp: WebKit's web process sandbox
    # makes that a link to its /tmp, and bubblewrap then stops on the
    # shell's folders there.
    child = subprocess.run(argv, pass_fds=(theirs.fileno(),), env={**os.environ, "TMPDIR": SCRATCH})
    theirs.close()
    if child.returncode != 0:
        raise SystemExit(f"the benchmarks inside the sandbox failed ({child.returncode})")
    return json.loads(out.read_text())


def stats(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


def ok(runs):
    return [run for run in runs if "error" not in run]


def first_error(runs):
    return next((run["error"] for run in runs if "error" in run), None)


def column(results, key, side, pick):
    """One figure of each round of side; None where the round failed."""
    def value(run):
        try:
            return pick(run)
        except (KeyError, TypeError):
            return None
    return [value(run) if "error" not in run else None for run in results.get(key, {}).get(side, [])]


def paired(a, b):
    """Ratios of runs made in the same round: index i of both lists."""
    return [x / y for x, y in zip(a, b) if x is not None and y]


def figures(results):
    """Rows of the table: each a figure per side and the ratios, from the raw runs."""
    rows = []
    chromium_missing = results.get("chromium_missing")

    def add(figure, unit, key, pick, sides, ratios=(), target=None, scale=1.0, missing=None):
        cells, raw = {}, {}
        if "shell" in sides and "baseline" in results.get(key, {}):
            sides = ("shell", "baseline", *sides[1:])
            ratios = (("shell", "baseline"), *ratios)
        for side in sides:
            values = column(results, key, side, pick)
            raw[side] = [v * scale if v is not None else None for v in values]
            cells[side] = stats(raw[side])
            failed = [run["error"] for run in results.get(key, {}).get(side, []) if "error" in run]
            if cells[side] is not None and failed:
                cells[side] |= {"failed": len(failed), "why": failed[0]}
            if cells[side] is None:
                reason = chromium_missing if side == "chromium" and chromium_missing else \
                    first_error(results.get(key, {}).get(side, [])) or missing or "no figure"
                cells[side] = {"n/a": reason}
        ratio_cells = {}
        for top, bottom in ratios:
            ratio_cells[f"{top}/{bottom}"] = stats(paired(raw.get(top, []), raw.get(bottom, []))) or \
                {"n/a": "one side has no figure"}
        row = {"figure": figure, "unit": unit, "cells": cells, "ratios": ratio_cells}
        if target:
            text, check = target
            row["target"] = text
            row["met"] = check(row)
        rows.append(row)
        return row

    def median(row, side_or_ratio):
        cell = row["cells"].get(side_or_ratio) or row["ratios"].get(side_or_ratio) or {}
        return cell.get("median")

    three = ("shell", "bare", "chromium")
    vs_both = (("shell", "bare"), ("shell", "chromium"))
    add("start-up: exec -> load event", "ms", "startup", lambda r: r["load_ms"], three, vs_both)
    add("start-up: exec -> first frame after load", "ms", "startup", lambda r: r["frame_ms"], three, vs_both)
    for step, label in startup_steps.STEPS:
        add(f"  start-up step: exec -> {label}", "ms", "startup", lambda r, s=step: r["steps"][s], three, vs_both)
    add("start-up, page sent with COOP/COEP: exec -> load event", "ms", "startup_isolated",
        lambda r: r["load_ms"], three, vs_both)
    mib = 1 / 1024
    for moment, label in (("idle", "2 s after load"), ("after", "4 s after 1,000 calls + 64 MiB")):
        add(f"memory PSS, {label}", "MiB", "memory", lambda r, m=moment: r[m]["pss_kib"], three, vs_both, scale=mib)
        add(f"memory, each page once, {label}", "MiB", "memory",
            lambda r, m=moment: r[m]["unique_kib"], three, vs_both, scale=mib,
            missing="needs root: the kernel shows page frame numbers only to root")

    def within(limit):
        return lambda row: (median(row, "shell/bare") or float("inf")) <= limit
    add("call round trip app.version, median, one core", "us", "ipc", lambda r: r["one-core"]["median_us"],
        ("shell", "bare"), (("shell", "bare"),), ("<= 1.2x bare", within(1.2)))
    add("call round trip app.version, p99, one core", "us", "ipc", lambda r: r["one-core"]["p99_us"],
        ("shell", "bare"), (("shell", "bare"),),
        ("< 2000 us", lambda row: (median(row, "shell") or float("inf")) < 2000))
    add("call round trip app.version, median, any core", "us", "ipc", lambda r: r["free"]["median_us"],
        ("shell", "bare"), (("shell", "bare"),))
    at_least = lambda row: (median(row, "shell/bare") or 0) >= 0.8  # noqa: E731
    add("update stream 64 MiB, 1 MiB pieces", "MB/s", "ipc", lambda r: r["update_mbps"][ONE_MIB],
        ("shell", "bare", "floor"), (("shell", "bare"), ("shell", "floor")), (">= 0.8x bare", at_least))
    add("update stream 64 MiB, 64 KiB pieces", "MB/s", "ipc", lambda r: r["update_mbps"][SIXTY_FOUR_KIB],
        ("shell", "bare", "floor"), (("shell", "bare"), ("shell", "floor")))
    add("speech: post -> spd-say started, median of 100", "ms", "speech", lambda r: r["total"], ("shell",), (),
        ("< 20 ms", lambda row: (median(row, "shell") or float("inf")) < 20))
    add("  speech: page post -> `which spd-say` started", "ms", "speech", lambda r: r["to_which"], ("shell",))
    add("  speech: `which` (waited), started -> `spd-say -C` started", "ms", "speech",
        lambda r: r["which_to_cancel"], ("shell",))
    add("  speech: `spd-say -C` (waited), started -> speaking spd-say started", "ms", "speech",
        lambda r: r["cancel_to_speak"], ("shell",))
    return rows


def number(value, unit):
    if unit == "x":
        return f"{value:.2f}"
    if unit == "us" or abs(value) >= 10:
        return f"{value:.0f}"
    return f"{value:.1f}" if abs(value) >= 1 else f"{value:.2f}"


def cell_text(cell, unit):
    if cell is None:
        return ""
    if "n/a" in cell:
        # The reason's head; the notes under the table give it whole.
        return f"n/a: {cell['n/a'].split(':')[0][:48]}"
    suffix = "x" if unit == "x" else ""
    failed = f", {cell['failed']} failed" if cell.get("failed") else ""
    return (f"{number(cell['median'], unit)}{suffix} "
            f"({number(cell['min'], unit)}-{number(cell['max'], unit)}) n={cell['n']}{failed}")


RATIO_COLUMNS = ("shell/baseline", "shell/bare", "shell/chromium", "shell/floor")


def table_lines(rows, markdown=False):
    # Columns that no row fills (the baseline, when there is none) are left out.
    sides = [s for s in SIDES if any(s in row["cells"] for row in rows)]
    ratios = [r for r in RATIO_COLUMNS if any(r in row["ratios"] for row in rows)]
    headings = ["figure", "unit", *(HEADINGS[s] for s in sides), *ratios, "target"]
    body = []
    for row in rows:
        target = ""
        if "target" in row:
            target = f"{row['target']}: {'met' if row['met'] else 'NOT met'}"
        body.append([row["figure"], row["unit"], *(cell_text(row["cells"].get(s), row["unit"]) for s in sides),
                     *(cell_text(row["ratios"].get(r), "x") for r in ratios), target])
    if markdown:
        lines = ["| " + " | ".join(headings) + " |", "|" + "---|" * len(headings)]
        lines += ["| " + " | ".join(cell.strip() for cell in line) + " |" for line in body]
        return lines
    widths = [max(len(line[i]) for line in [headings, *body]) for i in range(len(headings))]
    fmt = lambda line: "  ".join(c.ljust(w) if i in (0, 1, len(widths) - 1) else c.rjust(w)  # noqa: E731
                                  for i, (c, w) in enumerate(zip(line, widths))).rstrip()
    return [fmt(headings), "  ".join("-" * w for w in widths), *map(fmt, body)]


def notes(results, rows):
    """What the table does not say by itself: n/a reasons and how it was measured."""
    lines = ["Each cell: median (min-max) over rounds; a ratio is taken within each round, sides alternating."]
    flags = " ".join(results.get("chromium_flags", []))
    lines.append(f"Chromium: {results.get('chromium') or 'not installed'} {flags}; it trusts the test CA "
                 "through an NSS database made in its fresh HOME.")
    lines.append("Pages are served with COOP/COEP (cross-origin isolated), which gives performance.now() "
                 "a 20 us resolution in WebKit; a call's median is interpolated within that step. The start-up "
                 "page is served without them, as the panel is; its COOP/COEP row makes WebKit start a second "
                 "web process.")
    lines.append("Calls: 10,000 round trips after 200 to warm up, first with every thread of the program's "
                 "session on one CPU (the quietest of the moment, picked anew for each side), then in the same "
                 "launch on any CPU, as the scheduler places them.")
    warm = ", ".join(f"{side} {w['seconds']} s" for side, w in results.get("warm_up", {}).items() if "seconds" in w)
    lines.append(f"Each program was started once before anything was timed ({warm or 'none started'}).")
    lines.append("Memory: all processes of the program's session; 'each page once' counts every physical "
                 "page (/proc/PID/pagemap frame numbers) of the tree once. Chromium's page has no native "
                 "channel: it only makes and drops the same 64 MiB of base64 pieces.")
    lines.append("Update stream: bare answers the same strings on the raw channel and discards them (no "
                 "progress events); in-process is update_floor.cpp decoding and appending.")
    seen = set()
    for row in rows:
        for side, cell in [*row["cells"].items(), *row["ratios"].items()]:
            why = cell and (cell.get("n/a") or cell.get("why"))
            if why and (side, why) not in seen and not side.startswith("shell/"):
                seen.add((side, why))
                lines.append(f"{'n/a' if 'n/a' in cell else 'a failed round'} for {side} ({row['figure']}): {why}")
    for retry in results.get("retried", []):
        lines.append(f"retried: {retry['scenario']} {retry['side']} after: {retry['error']}")
    for side, warm in results.get("warm_up", {}).items():
        if "error" in warm:
            lines.append(f"warm-up start of {side} failed: {warm['error']}")
    return lines


def machine():
    def first(path, key):
        try:
            for line in pathlib.Path(path).read_text().splitlines():
                if line.startswith(key):
                    return line.split(":", 1)[1].strip()
        except OSError:
            pass
        return "unknown"

    def version(package):
        done = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
        return done.stdout.strip() or "not installed"
    mem_kib = int(first("/proc/meminfo", "MemTotal").split()[0])
    return {"nproc": os.cpu_count(), "cpu": first("/proc/cpuinfo", "model name"),
            "memory_gib": round(mem_kib / 1024 / 1024, 1), "kernel": platform.release(),
            "webkitgtk": version("libwebkit2gtk-4.1-0"), "chromium": version("chromium"),
            "date": datetime.datetime.now().astimezone().isoformat(timespec="seconds")}


def main():
    args = parse_args()
    if args.inside:
        sys.path.insert(0, str(HERE))
        sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
        from harness import sandbox
        sandbox.reexec_inside()
        import inside
        inside.main(args)
        return
    # Other load weighs on every figure: the machine line gives it.
    load_before = os.getloadavg()[0]
    results = run_inside(args)
    rows = figures(results)
    host = machine() | {"load_average": [round(load_before, 1), round(os.getloadavg()[0], 1)]}
    lines = [f"Machine: {host['nproc']} CPUs ({host['cpu']}), {host['memory_gib']} GiB, kernel {host['kernel']}, "
             f"WebKitGTK {host['webkitgtk']}, Chromium {host['chromium']}, {host['date']}, "
             f"load average {host['load_average'][0]} at the start, {host['load_average'][1]} at the end", "",
             *table_lines(rows), "", *notes(results, rows)]
    print("\n".join(lines))
    report = {"machine": host, "rows": rows, "notes": notes(results, rows), "runs": results}
    out = args.build / "bench.json"
    out.write_text(json.dumps(report, indent=1) + "\n")
    if args.markdown:
        args.markdown.write_text("\n".join(table_lines(rows, markdown=True)) + "\n")
    print(f"\nwritten to {out}")


if __name__ == "__main__":
    main()
