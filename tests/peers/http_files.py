#!/usr/bin/env python3
"""python3's http.server serving the files of FOLDER, on a port of its own on 127.0.0.1.

Usage: http_files.py FOLDER (the port it listens on is its first line of output)
"""
import functools
import sys
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

from peer_lines import say_port


def main():
    handler = functools.partial(SimpleHTTPRequestHandler, directory=sys.argv[1])
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    say_port(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
