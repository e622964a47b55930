#!/usr/bin/env python3
"""Serves the browser page alone, on 127.0.0.1.

GET / or /orvelix.html answers the page and every other path 404. A request
whose Host is not 127.0.0.1 or localhost on this port is refused with 403,
so that a page of another site cannot reach it through a name that it points
at 127.0.0.1 (DNS rebinding); one with more than one Host with 400. A client
that leaves before its answer is let go in silence, and a connection that
stays idle for IDLE_SECONDS is closed. SIGINT, SIGTERM and SIGHUP end it
with 0.

    tools/serve-page.py PAGE PORT     (PORT 0: a free port, printed)
"""
import errno
import http.server
import signal
import sys

IDLE_SECONDS = 5


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit() or int(sys.argv[2]) > 65535:
        print("usage: tools/serve-page.py PAGE PORT", file=sys.stderr)
        return 2
    page_path, port = sys.argv[1], int(sys.argv[2])
    try:
        with open(page_path, "rb") as f:
            page = f.read()
    except OSError as e:
        print(f"orvelix: cannot read {page_path}: {e.strerror}", file=sys.stderr)
        return 1

    class Handler(http.server.BaseHTTPRequestHandler):
        # Each connection's thread waits this long for a request at most.
        timeout = IDLE_SECONDS

        def do_GET(self):
            self.answer(True)

        def do_HEAD(self):
            self.answer(False)

        def answer(self, with_body):
            allowed = {f"127.0.0.1:{self.server.server_port}",
                       f"localhost:{self.server.server_port}"}
            hosts = self.headers.get_all("Host") or []
            if len(hosts) > 1:
                status, body, kind = 400, b"bad request\n", "text/plain"
            elif "".join(hosts) not in allowed:
                status, body, kind = 403, b"forbidden\n", "text/plain"
            elif self.path.split("?", 1)[0] in ("/", "/orvelix.html"):
                status, body, kind = 200, page, "text/html; charset=utf-8"
            else:
                status, body, kind = 404, b"not found\n", "text/plain"
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.send_header("X-Content-Type-Options", "nosniff")
            self.end_headers()
            if with_body:
                self.wfile.write(body)

        def log_message(self, *args):
            pass

    class Server(http.server.ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            # A client that went away (a closed tab, a reload) is no error.
            if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
                return
            print(f"orvelix: a request failed: {sys.exc_info()[1]}", file=sys.stderr)

    try:
        server = Server(("127.0.0.1", port), Handler)
    except OSError as e:
        hint = "; set PORT to another port" if e.errno == errno.EADDRINUSE else ""
        print(f"orvelix: cannot serve on 127.0.0.1:{port}: {e.strerror}{hint}", file=sys.stderr)
        return 1
    # SIGTERM, and SIGHUP from a terminal that closes, stop it as Ctrl+C
    # does; one ignored at the start (nohup) stays ignored.
    def stop(signum, frame):
        raise KeyboardInterrupt
    for stop_signal in (signal.SIGTERM, signal.SIGHUP):
        if signal.getsignal(stop_signal) != signal.SIG_IGN:
            signal.signal(stop_signal, stop)
    # A stop as soon as the line is out is caught too.
    try:
        print(f"orvelix: serving it at http://127.0.0.1:{server.server_port}/orvelix.html "
              "(Ctrl+C stops)", flush=True)
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
