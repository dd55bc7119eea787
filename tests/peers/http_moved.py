#!/usr/bin/env python3
"""An HTTP server for a distribution that moved: /moved/NAME is sent on to TARGET/NAME (301),
/loop/NAME to itself again and again (302), /away/NAME to a file: address (301); /soft404/NAME is
answered 200 with a server's "404 Not Found" page, /late404/NAME 200 with a file that mentions 404
only further on.

Usage: http_moved.py TARGET (the port it listens on is its first line of output)
"""
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from peer_lines import say_port

TARGET = sys.argv[1]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        kind, _, name = self.path.lstrip("/").partition("/")
        if kind == "moved":
            self.answer(301, location=TARGET + "/" + name)
        elif kind == "loop":
            self.answer(302, location=self.path)
        elif kind == "away":
            self.answer(301, location="file:///etc/passwd")
        elif kind == "soft404":
            self.answer(200, b"<html><title>404 Not Found</title><body>No such file here.</body></html>\n")
        elif kind == "late404":
            self.answer(200, b"A file whose first line is plain,\nthen names room 404.\n")
        else:
            self.answer(404)

    def answer(self, code, body=b"", location=None):
        self.send_response(code)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    say_port(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
