#!/usr/bin/env python3
"""tools/serve-page.py serves the page and nothing else, to 127.0.0.1 and
localhost only, and a port in use says so in one line.

    tests/page_server_test.py SERVER
"""
import http.client
import os
import subprocess
import sys
import tempfile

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

        # The same port again: one line, exit 1.
        second = subprocess.run([sys.executable, server_script, page, str(port)],
                                capture_output=True, text=True, timeout=10)
        check("a port in use: exit code", second.returncode, 1)
        check("a port in use: one line", second.stderr.count("\n"), 1)
        check("a port in use: says so", "set PORT to another port" in second.stderr, True)
    finally:
        server.terminate()
        server.wait(timeout=10)

for failure in failures:
    print(failure, file=sys.stderr)
print(f"page server: {len(failures)} failures")
sys.exit(1 if failures else 0)
