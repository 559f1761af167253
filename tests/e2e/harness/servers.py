"""The test web servers: https on 127.0.0.1:443 (and :8443) and plain http on :80.

Pages come from a folder per host (pages/<role>/<path>) or are added by a
test. Every connection and request is logged, and JSON that pages POST to
/report is kept for the test to wait on: that is how a page tells the test
what it saw.
"""

import dataclasses
import http.server
import json
import pathlib
import ssl
import threading
import time
import urllib.parse

REPORT_PATH = "/report"
_IDLE_TIMEOUT = 30  # seconds a kept-alive connection may sit idle
_STALL_LIMIT = 120  # seconds a stalled answer waits at most
_NO_MORE_STALLS = 1 << 20


@dataclasses.dataclass(frozen=True)
class Request:
    scheme: str
    host: str          # from the Host header, without a port
    method: str
    target: str        # path with query, as sent
    headers: tuple     # (name, value) pairs in order
    body: bytes
    status: int
    at: float = 0.0    # wall clock (epoch seconds) when its head had been read

    @property
    def path(self):
        return urllib.parse.urlsplit(self.target).path

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def __str__(self):
        return f"{self.method} {self.scheme}://{self.host}{self.target} -> {self.status}"


@dataclasses.dataclass(frozen=True)
class Connection:
    scheme: str
    peer: tuple
    error: str = ""    # a failed TLS handshake, for instance
    at: float = 0.0    # wall clock (epoch seconds) when it was accepted


@dataclasses.dataclass(frozen=True)
class Report:
    host: str
    origin: str
    body: object       # the parsed JSON, or None when it did not parse
    raw: bytes


@dataclasses.dataclass(frozen=True)
class Page:
    body: bytes
    content_type: str = "text/html; charset=utf-8"
    status: int = 200
    headers: tuple = ()
    delay: float = 0   # seconds to hold the answer back: a navigation that stays pending
    stalls: tuple = ()  # offsets in the body where the answer waits for release_stalled()


_TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
          ".json": "application/json", ".css": "text/css", ".png": "image/png",
          ".txt": "text/plain; charset=utf-8"}


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = _IDLE_TIMEOUT
    server_version = "dorvi-e2e"

    def do_GET(self):
        self._handle()

    def do_HEAD(self):
        self._handle()

    def do_POST(self):
        self._handle()

    def do_PUT(self):
        self._handle()

    def do_OPTIONS(self):
        self._handle()

    def log_message(self, *args):
        pass  # the request log is the record

    def _handle(self):
        web = self.server.web
        received = time.time()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        host = (self.headers.get("Host") or "").rsplit(":", 1)[0].lower()
        path = urllib.parse.urlsplit(self.path).path
        if path == REPORT_PATH:
            status, page = self._report(web, host, body)
        else:
            page = web.page(host, path)
            status = page.status if page else 404
            if page and page.delay:
                time.sleep(page.delay)
        web._note_request(Request(self.server.scheme, host, self.command, self.path,
                                  tuple(self.headers.items()), body, status, received))
        self.send_response(status)
        payload = page.body if page else b""
        if page:
            self.send_header("Content-Type", page.content_type)
            for name, value in page.headers:
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        # Nothing is cached unless a page says otherwise.
        if not (page and any(name.lower() == "cache-control" for name, _ in page.headers)):
            self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command == "HEAD":
            return
        # A transfer that stays running (a download under way) at each stall
        # until the test lets it go on, or the client goes.
        sent = 0
        for number, offset in enumerate(page.stalls if page else ()):
            self.wfile.write(payload[sent:offset])
            self.wfile.flush()
            sent = offset
            web._wait_for_release(number + 1)
        self.wfile.write(payload[sent:])

    def _report(self, web, host, body):
        cors = (("Access-Control-Allow-Origin", "*"),
                ("Access-Control-Allow-Methods", "POST, OPTIONS"),
                ("Access-Control-Allow-Headers", "Content-Type"))
        empty = Page(b"", "text/plain", 204, cors)
        if self.command == "OPTIONS":
            return 204, empty
        if self.command != "POST":
            return 405, Page(b"", "text/plain", 405, cors)
        try:
            parsed = json.loads(body)
        except ValueError:
            parsed = None
        web._note_report(Report(host, self.headers.get("Origin") or "", parsed, body))
        return 204, empty


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, web, scheme, port, tls):
        self.web = web
        self.scheme = scheme
        self.tls = tls
        super().__init__(("127.0.0.1", port), _Handler)

    def get_request(self):
        sock, peer = super().get_request()
        sock.settimeout(_IDLE_TIMEOUT)
        return sock, peer

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, in the connection's own thread, so a
        # slow or failing client never holds up the accept loop.
        accepted = time.time()
        if self.tls is None:
            self.web._note_connection(Connection(self.scheme, client_address, at=accepted))
            return super().finish_request(request, client_address)
        try:
            request = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.web._note_connection(Connection(self.scheme, client_address, str(error), accepted))
            return
        self.web._note_connection(Connection(self.scheme, client_address, at=accepted))
        try:
            super().finish_request(request, client_address)
        finally:
            request.close()

    def handle_error(self, request, client_address):
        pass  # a client that hangs up mid-request is not the server's failure


# https on a port other than the default, for origins that differ only there.
OTHER_HTTPS_PORT = 8443


class WebServers:
    """https on :443 and :8443 and http on :80, sharing one page store and one log."""

    def __init__(self, pages_dir, host_roles, cert, key):
        self.pages_dir = pathlib.Path(pages_dir).resolve()
        self.host_roles = dict(host_roles)
        self._cert, self._key = cert, key
        self._pages = {}
        self._requests = []
        self._connections = []
        self._reports = []
        self._changed = threading.Condition()
        self._servers = []
        self._threads = []
        self._releases = 0

    # -- pages --------------------------------------------------------------

    def add_page(self, host, path, body, content_type="text/html; charset=utf-8",
                 status=200, headers=(), delay=0, stalls=()):
        """Serves body at host+path (path without query), before the folder.
        stalls: ascending offsets in body; the answer stops at the Nth until
        release_stalled() has been called N times."""
        if isinstance(body, str):
            body = body.encode()
        with self._changed:
            self._pages[(host, path)] = Page(body, content_type, status, tuple(headers), delay, tuple(stalls))

    def release_stalled(self, times=1):
        """Lets every stalled answer go on to its next stall (or its end)."""
        with self._changed:
            self._releases += times
            self._changed.notify_all()

    def _wait_for_release(self, count):
        deadline = time.monotonic() + _STALL_LIMIT
        with self._changed:
            while self._releases < count and time.monotonic() < deadline:
                self._changed.wait(deadline - time.monotonic())

    def page(self, host, path):
        with self._changed:
            page = self._pages.get((host, path))
        if page is not None:
            return page
        role = self.host_roles.get(host)
        if role is None:
            return None
        folder = (self.pages_dir / role).resolve()
        candidate = (folder / path.lstrip("/")).resolve()
        if folder != candidate and folder not in candidate.parents:
            return None
        if candidate.is_dir():
            candidate = candidate / "index.html"
        elif not candidate.is_file() and candidate.with_name(candidate.name + ".html").is_file():
            candidate = candidate.with_name(candidate.name + ".html")
        if not candidate.is_file():
            return None
        return Page(candidate.read_bytes(),
                    _TYPES.get(candidate.suffix, "application/octet-stream"))

    # -- life ---------------------------------------------------------------

    def start(self, cert=None, key=None):
        """Serves until stop(); may start again after it, with the log kept,
        and with another certificate (cert, key) when given."""
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cert or self._cert, key or self._key)
        tls.set_alpn_protocols(["http/1.1"])
        for scheme, port, context in (("https", 443, tls), ("https", OTHER_HTTPS_PORT, tls),
                                      ("http", 80, None)):
            server = _Server(self, scheme, port, context)
            thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1},
                                      name=f"{scheme}-server", daemon=True)
            thread.start()
            self._servers.append(server)
            self._threads.append(thread)

    def stop(self):
        self.release_stalled(_NO_MORE_STALLS)
        for server in self._servers:
            server.shutdown()
            server.server_close()
        for thread in self._threads:
            thread.join(5)
        self._servers.clear()
        self._threads.clear()

    # -- what happened ------------------------------------------------------

    def _note_request(self, request):
        with self._changed:
            self._requests.append(request)
            self._changed.notify_all()

    def _note_connection(self, connection):
        with self._changed:
            self._connections.append(connection)
            self._changed.notify_all()

    def _note_report(self, report):
        with self._changed:
            self._reports.append(report)
            self._changed.notify_all()

    @property
    def requests(self):
        with self._changed:
            return list(self._requests)

    @property
    def connections(self):
        with self._changed:
            return list(self._connections)

    @property
    def reports(self):
        with self._changed:
            return list(self._reports)

    def _wait(self, items, predicate, timeout):
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for item in items:
                    if predicate(item):
                        return item
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._changed.wait(left)

    def wait_for_report(self, predicate=lambda report: True, timeout=30):
        """The first report that satisfies predicate, or None after timeout."""
        return self._wait(self._reports, predicate, timeout)

    def wait_for_request(self, predicate=lambda request: True, timeout=30):
        return self._wait(self._requests, predicate, timeout)

    def describe(self):
        """The log, for failure messages."""
        lines = [f"  {request}" for request in self.requests]
        lines += [f"  connection {c.scheme} from {c.peer}" + (f": {c.error}" if c.error else "")
                  for c in self.connections]
        return "\n".join(lines) if lines else "  (nothing reached the servers)"
