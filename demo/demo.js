"use strict";

function show(id, text) {
  document.getElementById(id).textContent = text;
}

show("origin", location.origin);
show("href", location.href);
show("top", window.top === window ? "yes" : "no");
show("secure", window.isSecureContext ? "yes" : "no");
