"""The panel pages the benchmarks serve, one per scenario.

The same page runs in the shell, in the bare WebKitGTK program and in
Chromium. In the shell it calls through window.__DORVI_IPC__; in the bare
program it posts to the raw channel the very strings the command API would
post (same JSON head, same lifted tail), so that both sides carry the same
bytes; in Chromium there is no channel and a call settles at once.

Pages are served with cross-origin isolation headers: WebKit then gives
performance.now() a 20 us resolution instead of 1 ms, which a single round
trip of a few hundred microseconds needs. The start-up page is served as the
product's panel is, without them: for such an answer WebKit starts a second
web process and ends the first, which a panel sending them pays (the bench
times that start too, in fewer rounds). Every time a page reports is
performance.timeOrigin + performance.now(), in epoch milliseconds.
"""

import json

# What makes a page cross-origin isolated (and its clock fine-grained).
ISOLATION_HEADERS = (("Cross-Origin-Opener-Policy", "same-origin"),
                     ("Cross-Origin-Embedder-Policy", "require-corp"))

TOTAL = 64 * 1024 * 1024
CALLS = 10_000
WARM_UP_CALLS = 200
MEMORY_CALLS = 1_000
SPEAKS = 100
# The CPU placements of the call round trip, in the order measured.
PLACEMENTS = ("one-core", "free")

_COMMON = r"""
"use strict";
const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const report = (body) => fetch("/report", {method: "POST", headers: {"Content-Type": "text/plain"},
                                           body: JSON.stringify(body)});
// The benchmark tells the page to go on by serving /bench/<name>.
async function step(name) {
  while (!(await fetch("/bench/" + name, {cache: "no-store"})).ok) await sleep(100);
}
const ipc = window.__DORVI_IPC__;
const raw = !ipc && window.webkit && window.webkit.messageHandlers &&
            window.webkit.messageHandlers.dorvi_ipc;
const side = ipc ? "shell" : raw ? "bare" : "none";

// What the command API posts, built the same way: a JSON head and, for long
// ASCII arguments, the text after a line feed.
const SECRET = JSON.stringify("0".repeat(64));
const DOCUMENT = JSON.stringify(String(location.href));
function rawMessage(command, args) {
  const head = '{"secret":' + SECRET + ',"url":' + DOCUMENT + ',"command":' + JSON.stringify(command) + ",";
  if (args && typeof args.data === "string" && args.data.length >= 4096)
    return head + '"args":{},"lifted":[["data",' + args.data.length + "]]}\n" + args.data;
  return head + '"args":' + JSON.stringify(args || {}) + "}";
}
function invoke(command, args) {
  if (ipc) return ipc.invoke(command, args);
  if (!raw) return Promise.resolve(null);
  return raw.postMessage(rawMessage(command, args)).then((reply) => {
    const answer = JSON.parse(reply);
    if (Object.prototype.hasOwnProperty.call(answer, "error")) throw answer.error;
    return answer.value;
  });
}

// Base64 pieces of TOTAL random bytes, made before any timing starts.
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

let progressEvents = 0;
async function listenToProgress() {
  if (ipc) await ipc.listen("dorvi://update-progress", () => { progressEvents += 1; });
}

// Seconds to send every piece, one call at a time, as the panel does.
async function stream(pieces) {
  progressEvents = 0;
  const start = performance.now();
  await invoke("dorvi_update_begin", {filename: "bench.AppImage", total: TOTAL});
  let received = 0;
  for (const data of pieces) received = await invoke("dorvi_update_chunk", {data});
  const seconds = (performance.now() - start) / 1000;
  if (raw || ipc) {
    if (received !== TOTAL) throw new Error("the stream ended at " + received + " bytes of " + TOTAL);
  }
  return seconds;
}

async function main() {
  await new Promise((resolve) => document.readyState === "complete" ? resolve() : addEventListener("load", resolve));
  await run();
}
main().catch((error) => report({kind: "fault", fault: String(error && error.stack || error)}));
"""

_SCENARIOS = {
    # exec -> load, and -> the first animation frame after it; with the
    # navigation's own timing and paint entries, in epoch milliseconds.
    "startup": r"""
const NAVIGATION_STEPS = ["fetchStart", "connectStart", "secureConnectionStart", "requestStart",
                          "responseStart", "responseEnd", "domInteractive", "domContentLoadedEventStart",
                          "loadEventStart"];
function navigationTiming() {
  const entry = performance.getEntriesByType("navigation")[0];
  const timing = {timeOrigin: performance.timeOrigin};
  for (const name of NAVIGATION_STEPS)
    if (entry && entry[name]) timing[name] = performance.timeOrigin + entry[name];
  return timing;
}
// An engine may enter its first paint a frame or two after it presented
// it: the page waits for it a little, after its own figures are taken.
async function paintTiming() {
  const paints = {};
  const take = (entries) => { for (const e of entries) paints[e.name] = performance.timeOrigin + e.startTime; };
  take(performance.getEntriesByType("paint"));
  if (!("first-contentful-paint" in paints) && PerformanceObserver.supportedEntryTypes.includes("paint")) {
    await new Promise((resolve) => {
      const observer = new PerformanceObserver((list) => { take(list.getEntries()); observer.disconnect(); resolve(); });
      observer.observe({type: "paint", buffered: true});
      setTimeout(() => { observer.disconnect(); resolve(); }, 500);
    });
  }
  return paints;
}
addEventListener("load", () => {
  const load = now();
  requestAnimationFrame(async () => {
    const frame = now();
    report({kind: "startup", load, frame, timing: navigationTiming(), paint: await paintTiming(),
            isolated: self.crossOriginIsolated});
  });
});
async function run() {}
""",

    # Idle memory, then memory after MEMORY_CALLS calls and one 64 MiB stream.
    "memory": r"""
async function run() {
  await report({kind: "loaded", side});
  await step("work");
  await listenToProgress();
  for (let i = 0; i < MEMORY_CALLS; i++) await invoke("app.version");
  let pieces = piecesOf(1024 * 1024);
  await stream(pieces);
  pieces = null;
  await report({kind: "worked", side});
}
""",

    # Round trips one at a time, once for each placement the benchmark sets
    # (it serves /bench/calls-<placement>), then the update stream in two
    # piece sizes.
    "ipc": r"""
async function calls() {
  for (let i = 0; i < WARM_UP_CALLS; i++) await invoke("app.version");
  const trips = new Float64Array(CALLS);
  for (let i = 0; i < CALLS; i++) {
    const start = performance.now();
    const version = await invoke("app.version");
    trips[i] = performance.now() - start;
    if (typeof version !== "string") throw new Error("app.version gave " + JSON.stringify(version));
  }
  return Array.from(trips);
}
async function run() {
  await report({kind: "ipc-ready", side});
  for (const placement of PLACEMENTS) {
    await step("calls-" + placement);
    await report({kind: "calls-" + placement, side, trips_ms: await calls()});
  }
  await step("stream");
  await listenToProgress();
  const rates = {};
  for (const size of [1024 * 1024, 64 * 1024]) {
    const pieces = piecesOf(size);
    const seconds = await stream(pieces);
    await sleep(50);  // late progress events still count
    rates[size] = {mbps: TOTAL / seconds / 1e6, pieces: pieces.length, events: progressEvents};
  }
  await report({kind: "ipc", side, rates,
                isolated: self.crossOriginIsolated});
}
""",

    # A speech message as the panel sends it; the fake spd-say stamps its start.
    "speech": r"""
let seen = 0;
addEventListener("message", (event) => {
  if (event.data && event.data.type === "dorvi.tts.speak") seen += 1;
});
// The fake programs stamp the wall clock, which the page's clock
// (timeOrigin + now()) drifts from by milliseconds over a run. The instant
// Date.now() steps to a new millisecond, the wall clock reads just that.
function wallOffset() {
  const start = Date.now();
  let wall;
  while ((wall = Date.now()) === start) {}
  return wall - now();
}
// The wall clock time of the post.
async function speak(text) {
  const offset = wallOffset();
  const before = seen;
  const posted = now();
  window.postMessage({type: "dorvi.tts.speak", text, lang: "fa-IR", rate: 1}, "*");
  // Our listener runs after the bridge's (registered at document start), and
  // the bridge's call is posted before ours: when this call returns, the
  // shell has handled the speech command.
  while (seen === before) await sleep(0);
  await invoke("app.version");
  await sleep(5);
  return posted + offset;
}
async function run() {
  await invoke("tts_available");
  await speak("warm up");
  await report({kind: "speech-warm", side});
  await step("speak");
  const posted = [];
  for (let i = 0; i < SPEAKS; i++) posted.push(await speak("sentence " + i));
  await report({kind: "speech", side, posted});
}
""",
}


def page(scenario):
    """The HTML of the page for one scenario."""
    constants = "".join(f"const {name} = {json.dumps(value)};\n" for name, value in (
        ("TOTAL", TOTAL), ("CALLS", CALLS), ("WARM_UP_CALLS", WARM_UP_CALLS),
        ("MEMORY_CALLS", MEMORY_CALLS), ("SPEAKS", SPEAKS), ("PLACEMENTS", PLACEMENTS)))
    return ("<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>bench</title></head>\n"
            f"<body><p>{scenario}</p>\n<script>\n{constants}{_COMMON}{_SCENARIOS[scenario]}</script>\n"
            "</body></html>\n")
