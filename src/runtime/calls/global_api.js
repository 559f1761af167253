// The global command API, injected into the top-level document before any
// of its own scripts. Everything it needs is captured now, so page code that
// runs later cannot intercept or forge what crosses to the shell.
(function () {
  "use strict";
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, "__DORVI_IPC__")) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.dorvi_ipc;
  if (!channel) return;

  // Replaced by the shell with a secret of this run; it lives only in this
  // closure, so a frame or script that posts to the channel directly lacks it.
  const secret = "@DORVI_CALL_SECRET@";
  const documentUrl = String(window.location.href);
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const fromCharCode = String.fromCharCode;
  const toBase64 = window.btoa.bind(window);
  const isView = ArrayBuffer.isView;
  const Uint8 = Uint8Array;
  const PromiseType = Promise;
  const then = Promise.prototype.then;
  const hasOwn = Object.prototype.hasOwnProperty;
  const listeners = new Map();
  let nextListener = 1;

  function bytesOf(value) {
    if (value instanceof ArrayBuffer) return new Uint8(value);
    if (isView(value)) return new Uint8(value.buffer, value.byteOffset, value.byteLength);
    return null;
  }

  // Typed arrays do not survive the message channel, so raw bodies travel
  // as base64 in a field of their own.
  function base64Of(bytes) {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return toBase64(binary);
  }

  // Long strings among the arguments (base64 pieces of an installer, say)
  // travel after the JSON, unescaped, so that neither side has to scan them
  // as JSON text. JSON.stringify never writes a raw line feed, so the first
  // one ends the JSON part; the shell cuts the rest by the lengths given, in
  // UTF-16 units. A lone surrogate has no UTF-8 form: it crosses as U+FFFD,
  // one unit as well, the way the platform carries such strings and the
  // shell reads them in the JSON part. Both steps cost nothing for the
  // one-byte strings btoa makes, where a scan of a megabyte took
  // milliseconds; without toWellFormed, only well-formed strings are lifted.
  const LIFT_AT = 4096;
  const keysOf = Object.keys;
  const toWellFormed = typeof String.prototype.toWellFormed === "function"
    ? Function.prototype.call.bind(String.prototype.toWellFormed)
    : null;
  const isWellFormed = typeof String.prototype.isWellFormed === "function"
    ? Function.prototype.call.bind(String.prototype.isWellFormed)
    : RegExp.prototype.test.bind(/^[\x20-\x7e]*$/);

  function liftable(value) {
    return typeof value === "string" && value.length >= LIFT_AT && (toWellFormed !== null || isWellFormed(value));
  }

  // '"args":{...}' plus the lifted strings, or null when nothing is lifted.
  function liftedArgs(args) {
    if (args === null || typeof args !== "object" || typeof args.toJSON === "function") return null;
    let members = "";
    let lifted = "";
    let tail = "";
    for (const key of keysOf(args)) {
      const value = args[key];
      if (liftable(value)) {
        lifted += (lifted ? "," : "") + "[" + stringify(key) + "," + value.length + "]";
        tail += toWellFormed !== null ? toWellFormed(value) : value;
        continue;
      }
      const text = stringify(value);
      if (text !== undefined) members += (members ? "," : "") + stringify(key) + ":" + text;
    }
    if (!lifted) return null;
    return { json: '"args":{' + members + '},"lifted":[' + lifted + "]", tail: tail };
  }

  // A call whose lifted strings are long sends them ahead as the body of a
  // POST to the shell's upload scheme, which WebKit carries more cheaply
  // than a string through the channel. The shell checks the upload as the
  // call itself and keeps its arguments; the call then takes its turn on
  // the channel, in the order the calls were made: every call made while
  // an upload is on its way waits for it. Each upload spends a key that
  // the shell gave this closure (on the channel, or with the answer to the
  // previous upload). An upload the page's policy blocks goes by the
  // channel instead.
  const UPLOAD_AT = 1 << 19;
  const UPLOAD_URL = "dorvi-upload://localhost/";
  const fetchNow = typeof window.fetch === "function" ? window.fetch.bind(window) : null;
  const textOf = typeof Response === "function" ? Function.prototype.call.bind(Response.prototype.text) : null;
  const bare = Object.create.bind(Object, null);
  const resolved = PromiseType.resolve.bind(PromiseType);
  const rejected = PromiseType.reject.bind(PromiseType);
  // Spare upload keys, kept where no page-defined setter can see them.
  const keys = bare();
  let spareKeys = 0;

  // Settles once the last call made has posted; null when none waits.
  let lastTurn = null;
  let waiting = 0;

  function answerOf(reply) {
    const answer = parse(reply);
    if (hasOwn.call(answer, "error")) throw answer.error;
    return answer.value;
  }

  function send(message) {
    return then.call(post(message), answerOf);
  }

  function keyFor(head) {
    if (spareKeys > 0) return resolved(keys[--spareKeys]);
    return send("upload-key\n" + head + '"args":{}}');
  }

  // Uploads go one at a time, each with the key the one before it brought.
  let lastUpload = resolved();

  // What the upload came to: {ticket}, {error}, or null when it did not
  // reach the shell.
  function upload(message, head) {
    const outcome = then.call(lastUpload, function () { return uploadNow(message, head); });
    lastUpload = outcome;
    return outcome;
  }

  function uploadNow(message, head) {
    const failed = function () { return null; };
    const refused = function (error) {
      const outcome = bare();
      outcome.error = error;
      return outcome;
    };
    return then.call(keyFor(head), function (key) {
      const init = bare();
      init.method = "POST";
      init.body = message;
      init.mode = "cors";
      init.credentials = "omit";
      init.cache = "no-store";
      init.redirect = "error";
      return then.call(then.call(fetchNow(UPLOAD_URL + key, init), textOf), function (reply) {
        let staged;
        try {
          staged = answerOf(reply);
        } catch (error) {
          return refused(error);
        }
        if (hasOwn.call(staged, "key") && typeof staged.key === "string") keys[spareKeys++] = staged.key;
        const outcome = bare();
        outcome.ticket = String(staged.ticket);
        return outcome;
      }, failed);
    }, refused);
  }

  // Posts once every earlier call has posted and `ready` has settled;
  // `turn` makes the post from what `ready` gave.
  function inTurn(ready, turn) {
    const before = lastTurn === null ? resolved() : lastTurn;
    waiting += 1;
    const posted = then.call(then.call(before, function () { return ready; }), function (value) {
      if (--waiting === 0) lastTurn = null;
      const sent = bare();
      try {
        sent.reply = turn(value);
      } catch (error) {
        sent.reply = rejected(String(error));
      }
      return sent;
    });
    lastTurn = posted;
    return then.call(posted, function (sent) { return sent.reply; });
  }

  function staged(message, head) {
    return inTurn(upload(message, head), function (outcome) {
      if (outcome === null) return send(message);
      if (hasOwn.call(outcome, "error")) return rejected(outcome.error);
      return send("staged:" + outcome.ticket + "\n" + head + '"args":{}}');
    });
  }

  // The message is assembled from primitive strings only: no object that
  // holds the secret is ever exposed to page-defined getters, setters or
  // toJSON methods.
  function invoke(command, args) {
    let message;
    let head;
    let lifted = null;
    try {
      head = '{"secret":' + stringify(secret) + ',"url":' + stringify(documentUrl) +
        ',"command":' + stringify(String(command)) + ",";
      const bytes = bytesOf(args);
      lifted = bytes ? null : liftedArgs(args);
      if (bytes) message = head + '"bytes":' + stringify(base64Of(bytes)) + "}";
      else if (lifted) message = head + lifted.json + "}\n" + lifted.tail;
      else message = head + '"args":' + (args === undefined ? "{}" : stringify(args)) + "}";
    } catch (error) {
      return rejected(String(error));
    }
    if (lifted && lifted.tail.length >= UPLOAD_AT && fetchNow && textOf) return staged(message, head);
    if (lastTurn === null) return send(message);
    return inTurn(null, function () { return send(message); });
  }

  function listen(event, handler) {
    const name = String(event);
    const id = nextListener++;
    listeners.set(id, { event: name, handler: handler });
    return then.call(
      invoke("event.listen", { event: name, handler: id }),
      function () {
        return function unlisten() {
          if (!listeners.delete(id)) return PromiseType.resolve();
          return invoke("event.unlisten", { event: name, eventId: id });
        };
      },
      function (error) {
        listeners.delete(id);
        throw error;
      }
    );
  }

  // Called by the shell to hand an event to the listeners it knows of; the
  // payload comes as JSON text, so it arrives exactly as it was emitted.
  function deliver(event, ids, payloadText) {
    const payload = parse(payloadText);
    for (const id of ids) {
      const listener = listeners.get(id);
      if (!listener || listener.event !== event) continue;
      try {
        listener.handler({ event: event, id: id, payload: payload });
      } catch (error) {
        setTimeout(function () { throw error; });
      }
    }
  }

  // A document back from the back/forward cache still has its listeners,
  // but the shell forgot them when another document replaced it: name them
  // again. This listener is the document's first, so page code cannot stop
  // it.
  window.addEventListener("pageshow", function (event) {
    if (!event.persisted) return;
    listeners.forEach(function (listener, id) {
      then.call(invoke("event.listen", { event: listener.event, handler: id }), null, function () {});
    });
  }, true);

  const api = Object.freeze(Object.defineProperties({}, {
    invoke: { value: invoke, enumerable: true },
    listen: { value: listen, enumerable: true },
    deliverEvent: { value: deliver },
  }));
  Object.defineProperty(window, "__DORVI_IPC__", { value: api, enumerable: false, writable: false, configurable: false });
})();
