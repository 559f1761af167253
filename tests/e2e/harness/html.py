"""Pages that tests make: a small helper script first, then the test's own.

A page tells the test what it saw by POSTing JSON to /report on its own
host; the test waits for that report (see servers.py)."""

HELPER = r"""
const e2e = {
  report(body) {
    return fetch("/report", {method: "POST", headers: {"Content-Type": "text/plain"},
                             body: JSON.stringify(body), keepalive: true});
  },
  // {ok: value} or {error: text}. The API rejects with strings only, so
  // anything else comes back as notString and fails any comparison.
  async call(command, args) {
    try {
      const value = await window.__DORVI_IPC__.invoke(command, args);
      return {ok: value === undefined ? null : value};
    } catch (error) {
      return typeof error === "string" ? {error} : {notString: String(error)};
    }
  },
  // Every message this window got, as {data, origin}, oldest first.
  messages: [],
  waiters: [],
  // Resolves with check()'s value once it is true, checked again on every message.
  until(check) {
    const value = check();
    return value ? Promise.resolve(value)
                 : new Promise(resolve => e2e.waiters.push({check, resolve}));
  },
  // The first message ever received that matches.
  message(match) {
    return e2e.until(() => e2e.messages.find(match));
  },
  count(type) {
    return e2e.messages.filter(m => m.data && m.data.type === type).length;
  },
  // Once this window has received n messages of type.
  received(type, n) {
    return e2e.until(() => e2e.count(type) >= n);
  },
  // For what no message announces: resolves once check() is true, looking every 20 ms.
  poll(check) {
    return new Promise(resolve => {
      const look = () => check() ? resolve() : setTimeout(look, 20);
      look();
    });
  },
  // Full base64 of bytes, as the update commands take them.
  base64(bytes) {
    let text = "";
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  },
};
addEventListener("message", event => {
  e2e.messages.push({data: event.data, origin: event.origin});
  e2e.waiters = e2e.waiters.filter(waiter => {
    const value = waiter.check();
    if (value) waiter.resolve(value);
    return !value;
  });
});
// A page that breaks says so at once instead of leaving the test to time out.
addEventListener("error", event => e2e.report({fault: String(event.message)}));
addEventListener("unhandledrejection", event => e2e.report({fault: String(event.reason)}));
"""


def document(script, head_script=""):
    """An HTML page: head_script runs first of the page's own scripts, before
    the helper; script runs after it, as a module-less async body."""
    head = f"<script>{head_script}</script>" if head_script else ""
    return (f'<!doctype html>\n<html><head><meta charset="utf-8"><title>e2e</title>{head}</head>\n'
            f"<body>\n<script>{HELPER}\n(async () => {{\n{script}\n}})();\n</script>\n"
            f"</body></html>\n")
