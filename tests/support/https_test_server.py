#!/usr/bin/env python3
"""A loopback HTTPS server for the updater's tests.

Usage: https_test_server.py CERT KEY FOLDER [REQUEST_LOG]
Serves the files of FOLDER on 127.0.0.1 at a free port and prints "port N" once it listens. With REQUEST_LOG,
the path of every request is appended to that file, one a line, before it is answered. Besides the
files: /_status/CODE answers that status, /_cut/NAME announces the whole file but sends half and closes,
/_stall sends headers and then nothing, /_to_http redirects to a plain-HTTP address, /_endless/CODE answers
that status with a body that never ends (until the client goes away). It ends when its
standard input closes, so it never outlives the test that started it.
"""
import http.server
import os
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, length=None):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        folder = self.server.folder
        path = self.path.split("?")[0]
        if self.server.request_log:
            with self.server.request_log_lock, open(self.server.request_log, "a") as log:
                log.write(path + "\n")
        if path.startswith("/_status/"):
            code = int(path.rsplit("/", 1)[1])
            self.send_response(code)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path.startswith("/_endless/"):
            self.send_response(int(path.rsplit("/", 1)[1]))
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            piece = b"x" * 65536
            chunk = b"%x\r\n" % len(piece) + piece + b"\r\n"
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                self.close_connection = True
            return
        if path == "/_stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            time.sleep(30)
            return
        if path == "/_to_http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:9/x")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        cut = path.startswith("/_cut/")
        name = os.path.basename(path[len("/_cut/"):] if cut else path)
        file = os.path.join(folder, name)
        if not name or not os.path.isfile(file):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(file, "rb") as f:
            body = f.read()
        if cut:
            self.send_body(body[: len(body) // 2], len(body))
            self.close_connection = True
            self.connection.shutdown(2)
            return
        self.send_body(body)


def main():
    cert, key, folder = sys.argv[1:4]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.folder = folder
    server.request_log = sys.argv[4] if len(sys.argv) > 4 else None
    server.request_log_lock = threading.Lock()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("port", server.server_address[1], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
