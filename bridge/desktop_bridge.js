// Desktop bridge: answers the panel's speech messages as a host frame
// would. Panel code posts them to window.parent, which in the desktop shell
// is the panel's own window, so they arrive here; the bridge speaks through
// the shell's native commands.
(function () {
  "use strict";
  if (window.__DORVI_DESKTOP_BRIDGE_INSTALLED__) return;
  window.__DORVI_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__DORVI_DESKTOP__ = true;

  var SERVICE_DOMAIN = "@DORVI_SERVICE_DOMAIN@";
  var MAX_TEXT = 400;
  var PREFIX = "dorvi.tts.";
  var resolved = Promise.resolve.bind(Promise);
  // Taken before the page's scripts run, so the page cannot change it.
  var then = Promise.prototype.then;
  var nativeTtsProbed = false;
  var nativeTtsAvailable = false;

  function isTrustedOrigin(origin) {
    if (origin === window.location.origin) return true;
    var host;
    try {
      host = new URL(origin).hostname;
    } catch (e) {
      return false;
    }
    return host === SERVICE_DOMAIN || host.endsWith("." + SERVICE_DOMAIN) ||
      host === "localhost" || host === "127.0.0.1";
  }

  // A promise of the command's result, or null when the shell's command
  // API is not there.
  function invoke(command, args) {
    var api = window.__DORVI_IPC__;
    if (!api || typeof api.invoke !== "function") return null;
    try {
      return api.invoke(command, args);
    } catch (e) {
      return null;
    }
  }

  // Asks the shell once per document; later callers get the answer known
  // so far without waiting for a probe still in flight.
  function probeNativeTts() {
    if (nativeTtsProbed) return resolved(nativeTtsAvailable);
    nativeTtsProbed = true;
    var pending = invoke("tts_available", {});
    if (!pending || typeof pending.then !== "function") {
      nativeTtsAvailable = false;
      return resolved(false);
    }
    return pending.then(function (available) {
      nativeTtsAvailable = !!available;
      return nativeTtsAvailable;
    }, function () {
      nativeTtsAvailable = false;
      return false;
    });
  }

  // Native failures are the bridge's own business: a rejection left
  // unhandled would reach the panel's unhandledrejection handler.
  function ignoreOutcome(pending) {
    if (!pending) return;
    try {
      then.call(pending, undefined, function () {});
    } catch (e) {
      // Not a native promise, so its rejection cannot reach the panel.
    }
  }

  // The first MAX_TEXT code units, less the first half of a surrogate pair
  // the limit would split: a lone half makes the call message unreadable,
  // and nothing would be spoken at all.
  function cut(text) {
    var end = Math.min(text.length, MAX_TEXT);
    var last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xD800 && last <= 0xDBFF) end -= 1;
    return text.slice(0, end);
  }

  function speak(data) {
    var text = typeof data.text === "string" ? cut(data.text).trim() : "";
    if (!text) return;
    var lang = typeof data.lang === "string" ? data.lang : "fa-IR";
    var rate = typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
    probeNativeTts().then(function (available) {
      if (available) ignoreOutcome(invoke("tts_speak", { text: text, lang: lang, rate: rate }));
    });
  }

  function stop() {
    if (nativeTtsAvailable) ignoreOutcome(invoke("tts_stop", {}));
  }

  function answerPing(event) {
    probeNativeTts().then(function (available) {
      if (!available) return;
      var target = event.source || window;
      try {
        target.postMessage({ type: "dorvi.tts.pong" }, event.origin === "null" ? "*" : event.origin);
      } catch (e) {
        // The sender may have gone away or be unreachable; nobody waits for this.
      }
    });
  }

  window.addEventListener("message", function (event) {
    var data = event.data;
    if (!data || typeof data.type !== "string" || data.type.indexOf(PREFIX) !== 0) return;
    if (!isTrustedOrigin(event.origin)) return;
    if (data.type === "dorvi.tts.speak") speak(data);
    else if (data.type === "dorvi.tts.stop") stop();
    else if (data.type === "dorvi.tts.ping") answerPing(event);
  });
})();
