"""WebKit's remote inspector, as a test reads a page through it: the shell
started with WebKit's own WEBKIT_INSPECTOR_HTTP_SERVER lists its pages over
http and lets a client evaluate script in them over a WebSocket. The shell
knows nothing of it; WebKit does all of it."""

import base64
import html
import json
import os
import re
import socket
import struct
import urllib.request

# Where WebKit serves the inspector inside the test's own network.
ADDRESS = ("127.0.0.1", 9223)
ENV = {"WEBKIT_INSPECTOR_HTTP_SERVER": f"{ADDRESS[0]}:{ADDRESS[1]}"}


def targets(timeout=5):
    """[(url, socket path)] of every inspectable page, from WebKit's list."""
    with urllib.request.urlopen(f"http://{ADDRESS[0]}:{ADDRESS[1]}/", timeout=timeout) as answer:
        page = answer.read().decode()
    urls = [html.unescape(u) for u in re.findall(r'class="targeturl">([^<]*)<', page)]
    paths = re.findall(r"(/socket/\d+/\d+/WebPage)", page)
    return list(zip(urls, paths))


class _WebSocket:
    """Just enough of RFC 6455 for text messages from a client."""

    def __init__(self, path, timeout):
        self.sock = socket.create_connection(ADDRESS, timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: {ADDRESS[0]}:{ADDRESS[1]}\r\n"
                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the inspector closed the connection during the handshake")
            head += chunk
        head, self.pending = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError(f"no WebSocket from the inspector: {head[:200]!r}")

    def _read(self, count):
        while len(self.pending) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the inspector closed the connection")
            self.pending += chunk
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        size = len(payload)
        if size < 126:
            header = struct.pack("!BB", 0x81, 0x80 | size)
        elif size < 1 << 16:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, size)
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, size)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def receive(self):
        """The next whole text message."""
        message = b""
        while True:
            first, second = self._read(2)
            size = second & 0x7F
            if size == 126:
                size = struct.unpack("!H", self._read(2))[0]
            elif size == 127:
                size = struct.unpack("!Q", self._read(8))[0]
            mask = self._read(4) if second & 0x80 else None
            data = self._read(size)
            if mask:
                data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
            opcode = first & 0x0F
            if opcode == 8:
                raise ConnectionError("the inspector closed the WebSocket")
            if opcode in (0, 1, 2):
                message += data
                if first & 0x80:
                    return message.decode()

    def close(self):
        self.sock.close()


class PageInspector:
    """One page, seen through the inspector: evaluate() runs an expression
    in it and gives back its value, as JSON allows."""

    def __init__(self, socket_path, timeout=30):
        self.ws = _WebSocket(socket_path, timeout)
        self.next_id = 1
        self.target = None

    def close(self):
        self.ws.close()

    def _wait(self, accept):
        while True:
            message = json.loads(self.ws.receive())
            found = accept(message)
            if found is not None:
                return found

    def _call(self, method, params):
        """The page's reply to one inspector command."""
        if self.target is None:
            # WebKit announces the page itself as a target first of all.
            self.target = self._wait(lambda m: m.get("method") == "Target.targetCreated" and
                                     m["params"]["targetInfo"]["type"] == "page" and
                                     m["params"]["targetInfo"]["targetId"] or None)
        inner_id, self.next_id = self.next_id, self.next_id + 2
        inner = {"id": inner_id, "method": method, "params": params}
        self.ws.send(json.dumps({"id": inner_id + 1, "method": "Target.sendMessageToTarget",
                                 "params": {"targetId": self.target, "message": json.dumps(inner)}}))

        def answer(message):
            if message.get("id") == inner_id + 1 and "error" in message:
                raise AssertionError(f"the inspector refused {method}: {message['error']}")
            if message.get("method") != "Target.dispatchMessageFromTarget":
                return None
            reply = json.loads(message["params"]["message"])
            return reply if reply.get("id") == inner_id else None

        reply = self._wait(answer)
        if "error" in reply:
            raise AssertionError(f"the inspector could not run {method}: {reply['error']}")
        return reply["result"]

    def evaluate(self, expression):
        """The value of expression, run in the page as a page script would,
        once it settles when it is a promise; fails when it throws."""
        promise = self._call("Runtime.evaluate", {"expression": f"Promise.resolve(({expression}))"})
        if promise.get("wasThrown"):
            raise AssertionError(f"{expression!r} threw: {promise['result']}")
        settled = self._call("Runtime.awaitPromise", {"promiseObjectId": promise["result"]["objectId"],
                                                      "returnByValue": True})
        if settled.get("wasThrown"):
            raise AssertionError(f"{expression!r} was rejected: {settled['result']}")
        return settled["result"].get("value")
