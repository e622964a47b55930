#!/usr/bin/env python3
"""tools/serve-page.py serves the page and nothing else, to 127.0.0.1 and
localhost only, refuses a request with two Hosts, says nothing of clients
that leave, closes idle connections, a port in use says so in one line, and
each stop signal ends it with 0 and nothing said.

    tests/page_server_test.py SERVER
"""
import http.client
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

server_script = sys.argv[1]
failures = []


def check(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: got {got!r}, wanted {wanted!r}")


with tempfile.TemporaryDirectory() as folder:
    page = os.path.join(folder, "orvelix.html")
    with open(page, "wb") as f:
        f.write(b"<!doctype html><title>Orvelix</title>")
    with open(os.path.join(folder, "CMakeCache.txt"), "w") as f:
        f.write("CMAKE_HOME_DIRECTORY:INTERNAL=/secret/path\n")
    server = subprocess.Popen([sys.executable, server_script, page, "0"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        ready = server.stdout.readline()
        port = int(ready.split("http://127.0.0.1:")[1].split("/")[0])
        cases = [
            ("the page at /", "/", f"127.0.0.1:{port}", 200, b"<!doctype html><title>Orvelix</title>"),
            ("the page by name", "/orvelix.html?x=1", f"localhost:{port}", 200, None),
            ("a file beside it", "/CMakeCache.txt", f"127.0.0.1:{port}", 404, b"not found\n"),
            ("a way out of the folder", "/../CMakeCache.txt", f"127.0.0.1:{port}", 404, None),
            ("a folder listing", "/?C=M", f"127.0.0.1:{port}", 200, None),
            ("another site's name", "/", f"rebind.example:{port}", 403, b"forbidden\n"),
            ("another port", "/", "127.0.0.1:1", 403, None),
            ("no Host at all", "/", None, 403, None),
        ]
        for what, path, host, status, body in cases:
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            connection.putrequest("GET", path, skip_host=True)
            if host is not None:
                connection.putheader("Host", host)
            connection.endheaders()
            answer = connection.getresponse()
            got = answer.read()
            check(what + ": status", answer.status, status)
            if body is not None:
                check(what + ": body", got, body)
            connection.close()

        # Two Host headers, the first a good one: 400.
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
        connection.putrequest("GET", "/", skip_host=True)
        connection.putheader("Host", f"127.0.0.1:{port}")
        connection.putheader("Host", "rebind.example")
        connection.endheaders()
        check("two Host headers: status", connection.getresponse().status, 400)
        connection.close()

        # A connection that asks nothing is closed within the idle limit.
        idle = socket.create_connection(("127.0.0.1", port), timeout=10)
        started = time.monotonic()
        try:
            closed = idle.recv(1) == b""
        except OSError:
            closed = False
        check("an idle connection: closed", closed, True)
        check("an idle connection: within 8 s", time.monotonic() - started < 8, True)
        idle.close()

        # The same port again: one line, exit 1.
        second = subprocess.run([sys.executable, server_script, page, str(port)],
                                capture_output=True, text=True, timeout=10)
        check("a port in use: exit code", second.returncode, 1)
        check("a port in use: one line", second.stderr.count("\n"), 1)
        check("a port in use: says so", "set PORT to another port" in second.stderr, True)
    finally:
        server.terminate()
        server.wait(timeout=10)

    # Clients that leave before their answer, as a closed tab does: the
    # page is larger than a socket takes at once, and each client resets
    # its connection as soon as it has asked.
    with open(page, "wb") as f:
        f.write(b"<!doctype html>" + b"x" * (8 << 20))
    server = subprocess.Popen([sys.executable, server_script, page, "0"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline().split("http://127.0.0.1:")[1].split("/")[0])
        for _ in range(20):
            client = socket.create_connection(("127.0.0.1", port), timeout=5)
            client.sendall(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
            client.recv(1)
            client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            client.close()
        # Still serving, and having said nothing.
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        connection.request("HEAD", "/")
        check("after clients left: status", connection.getresponse().status, 200)
        connection.close()
    finally:
        server.terminate()
        _, said = server.communicate(timeout=10)
    check("clients that leave: said", said, "")

    # Ctrl+C, a SIGTERM and a closed terminal's SIGHUP: each ends it with 0.
    # Each starts with the three at their defaults, as from a terminal,
    # whatever this test was started with.
    def default_stop_signals():
        for stop_signal in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(stop_signal, signal.SIG_DFL)
    for stop_signal in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        server = subprocess.Popen([sys.executable, server_script, page, "0"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  preexec_fn=default_stop_signals)
        server.stdout.readline()
        server.send_signal(stop_signal)
        _, said = server.communicate(timeout=10)
        check(f"{stop_signal.name}: exit code", server.returncode, 0)
        check(f"{stop_signal.name}: said", said, "")

for failure in failures:
    print(failure, file=sys.stderr)
print(f"page server: {len(failures)} failures")
sys.exit(1 if failures else 0)
