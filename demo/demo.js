"use strict";

function show(id, text) {
  document.getElementById(id).textContent = text;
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
