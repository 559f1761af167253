"use strict";

function show(id, text) {
  document.getElementById(id).textContent = text;
}

function element(id) {
  return document.getElementById(id);
}

show("origin", location.origin);
show("href", location.href);
show("top", window.top === window ? "yes" : "no");
show("secure", window.isSecureContext ? "yes" : "no");

const ipc = window.__DORVI_IPC__;
if (ipc) {
  Promise.all([ipc.invoke("app.name"), ipc.invoke("app.version")]).then(
    ([name, version]) => show("shell", name + " " + version),
    (error) => show("shell", "unavailable: " + error));
} else {
  show("shell", "not running inside the shell");
}

// Speech, exactly as panel code asks a host frame for it.
window.addEventListener("message", (event) => {
  if (event.data && event.data.type === "dorvi.tts.pong") {
    show("speech-badge", "native speech ready");
    element("speech-badge").classList.add("on");
  }
});
setTimeout(() => {
  if (!element("speech-badge").classList.contains("on")) show("speech-badge", "no native speech");
}, 3000);
window.parent.postMessage({ type: "dorvi.tts.ping" }, "*");

element("speech-rate").addEventListener("input", (event) => {
  show("speech-rate-value", Number(event.target.value).toFixed(1));
});
element("speak").addEventListener("click", () => {
  window.parent.postMessage({
    type: "dorvi.tts.speak",
    text: element("speech-text").value,
    lang: element("speech-lang").value,
    rate: Number(element("speech-rate").value),
  }, "*");
});
element("stop").addEventListener("click", () => {
  window.parent.postMessage({ type: "dorvi.tts.stop" }, "*");
});

// Self-update: a shell script dressed as an AppImage, padded so that the
// progress bar has something to show.
function demoInstaller() {
  const script = "#!/bin/sh\n" +
    "echo \"Dorvi demo installer ran at $(date)\" >> \"${TMPDIR:-/tmp}/dorvi-demo-installer.log\"\n" +
    "exit 0\n";
  const padding = ("# padding so that the download takes a few pieces\n").repeat(12000);
  return new TextEncoder().encode(script + padding);
}

function base64Of(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

async function sendDemoInstaller() {
  const bytes = demoInstaller();
  const pieceSize = 48 * 1024;
  element("update-send").disabled = true;
  try {
    const unlisten = await ipc.listen("dorvi://update-progress", ({ payload }) => {
      element("update-progress").value = payload.percent;
      show("update-status", payload.received + " of " + payload.total + " bytes");
    });
    const path = await ipc.invoke("dorvi_update_begin", { filename: "dorvi-demo.AppImage", total: bytes.length });
    for (let at = 0; at < bytes.length; at += pieceSize) {
      await ipc.invoke("dorvi_update_chunk", { data: base64Of(bytes.subarray(at, at + pieceSize)) });
    }
    await unlisten();
    show("update-status", "ready: " + path);
    element("update-install").disabled = false;
  } catch (error) {
    show("update-status", "failed: " + error);
  } finally {
    element("update-send").disabled = false;
  }
}

async function installDemo() {
  try {
    const path = await ipc.invoke("dorvi_update_install");
    show("update-status", "started " + path + "; the shell closes now");
  } catch (error) {
    show("update-status", "install failed: " + error);
  }
}

if (ipc) {
  element("update-send").addEventListener("click", sendDemoInstaller);
  element("update-install").addEventListener("click", installDemo);
} else {
  element("update-send").disabled = true;
}

// Media: the formats a video editor meets, as the engine answers for them.
const mediaFormats = [
  ["H.264 + AAC (MP4)", 'video/mp4; codecs="avc1.42E01E, mp4a.40.2"'],
  ["H.265 (MP4)", 'video/mp4; codecs="hvc1.1.6.L93.B0"'],
  ["AV1 (MP4)", 'video/mp4; codecs="av01.0.05M.08"'],
  ["VP9 + Opus (WebM)", 'video/webm; codecs="vp9, opus"'],
  ["VP8 + Vorbis (WebM)", 'video/webm; codecs="vp8, vorbis"'],
  ["AAC audio", 'audio/mp4; codecs="mp4a.40.2"'],
  ["MP3 audio", "audio/mpeg"],
  ["Opus audio (Ogg)", 'audio/ogg; codecs="opus"'],
  ["FLAC audio", "audio/flac"],
];

function supportCell(answer) {
  const cell = document.createElement("td");
  cell.textContent = answer || "no";
  cell.className = answer ? "yes" : "no";
  return cell;
}

const probe = document.createElement("video");
for (const [label, type] of mediaFormats) {
  const row = document.createElement("tr");
  const name = document.createElement("td");
  name.textContent = label;
  const code = document.createElement("td");
  code.textContent = type;
  const stream = window.MediaSource && MediaSource.isTypeSupported(type) ? "yes" : "";
  row.append(name, code, supportCell(probe.canPlayType(type)), supportCell(stream));
  element("media-table").append(row);
}

// Downloads: an export made in the page, saved where the user says.
element("export").addEventListener("click", () => {
  const text = "Dorvi demo export, " + new Date().toISOString() + "\n";
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
  link.download = "dorvi-demo-export.txt";
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
});
