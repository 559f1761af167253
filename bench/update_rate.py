#!/usr/bin/python3
"""Streams a 64 MiB installer through the real shell and prints decoded MB/s.

A panel page served over https, as in production, builds the bytes, encodes
each piece in base64 before timing starts, and sends them with
dorvi_update_begin / dorvi_update_chunk while a progress listener runs. The
shell runs inside the end-to-end sandbox (private network, test CA, Xvfb).

  bench/update_rate.py --shell build/dorvi-videoedit [--runs 3]
"""

import argparse
import json
import os
import pathlib
import statistics
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))

from harness import display, sandbox, servers, shell  # noqa: E402

PAGE = """<!doctype html>
<script>
"use strict";
const TOTAL = 64 * 1024 * 1024;
const PIECES = [1024 * 1024, 64 * 1024];

function piecesOf(size) {
  const bytes = new Uint8Array(TOTAL);
  for (let i = 0; i < TOTAL; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
  const pieces = [];
  for (let at = 0; at < TOTAL; at += size) {
    const part = bytes.subarray(at, at + size);
    let binary = "";
    for (let i = 0; i < part.length; i += 0x8000) binary += String.fromCharCode.apply(null, part.subarray(i, i + 0x8000));
    pieces.push(btoa(binary));
  }
  return pieces;
}

async function run() {
  const ipc = window.__DORVI_IPC__;
  const results = {};
  let events = 0;
  await ipc.listen("dorvi://update-progress", () => { events += 1; });
  for (const size of PIECES) {
    const pieces = piecesOf(size);
    events = 0;
    const start = performance.now();
    await ipc.invoke("dorvi_update_begin", { filename: "bench.AppImage", total: TOTAL });
    for (const data of pieces) await ipc.invoke("dorvi_update_chunk", { data });
    const seconds = (performance.now() - start) / 1000;
    await new Promise((resolve) => setTimeout(resolve, 50));
    results[size] = { mbps: TOTAL / seconds / 1e6, events: events, pieces: pieces.length };
  }
  await fetch("/report", { method: "POST", body: JSON.stringify({ kind: "update-rate", results }) });
}
run().catch((error) => fetch("/report", { method: "POST", body: JSON.stringify({ kind: "update-rate", error: String(error) }) }));
</script>
"""


def one_run(shell_path, panel_host, service_domain, workdir):
    hosts = {panel_host: "panel", service_domain: "domain"}
    box = sandbox.enter(hosts)
    web = servers.WebServers(box.root, hosts, box.server_cert, box.server_key)
    web.add_page(panel_host, "/app/videoedit", PAGE)
    web.start()
    screen = display.Display(workdir / "display")
    screen.start()
    process = shell.ShellProcess(shell_path, workdir / "shell", screen.env).start()
    try:
        found = web.wait_for_report(
            lambda r: isinstance(r.body, dict) and r.body.get("kind") == "update-rate", 600)
        if found is None:
            raise SystemExit(f"no result from the page\n{process.describe()}")
        report = found.body
        if "error" in report:
            raise SystemExit(f"the page failed: {report['error']}")
        return report["results"]
    finally:
        process.stop()
        screen.stop()
        web.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True, type=pathlib.Path)
    parser.add_argument("--panel-host", default="panel.dorvi.io")
    parser.add_argument("--service-domain", default="dorvi.io")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    args.shell = args.shell.resolve()
    sandbox.reexec_inside()

    rates = {}
    for run in range(args.runs):
        workdir = pathlib.Path(os.environ.get("TMPDIR", "/tmp")) / f"dorvi-bench-update-{os.getpid()}-{run}"
        workdir.mkdir(parents=True, exist_ok=True)
        for size, result in one_run(args.shell, args.panel_host, args.service_domain, workdir).items():
            if result["events"] != result["pieces"]:
                raise SystemExit(f"{result['events']} progress events for {result['pieces']} pieces")
            rates.setdefault(int(size), []).append(result["mbps"])

    print(f"{'through the shell (page)':28} {'median':>10} {'min':>10} {'max':>10}")
    for size, values in sorted(rates.items(), reverse=True):
        print(f"{str(size >> 10) + ' KiB pieces':28} {statistics.median(values):7.0f} MB/s "
              f"{min(values):5.0f} MB/s {max(values):5.0f} MB/s")
    print(json.dumps({"update_rate_mbps": {str(k): statistics.median(v) for k, v in rates.items()}}))


if __name__ == "__main__":
    main()
