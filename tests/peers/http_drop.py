#!/usr/bin/env python3
"""An HTTP server whose every answer breaks off: it announces 100000 bytes, sends 1000 and closes.
A request for a path under /endless/ gets an answer without length whose body never ends.

Usage: http_drop.py (the port it listens on is its first line of output)
"""
from peer_lines import serve_forever


def serve(conn):
    request = b""
    while b"\r\n\r\n" not in request:
        chunk = conn.recv(4096)
        if not chunk:
            return
        request += chunk
    if request.split(b" ")[1].startswith(b"/endless/"):
        conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/plain\r\n\r\n")
        while True:
            conn.sendall(b"z" * 65536)
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nContent-Type: application/octet-stream\r\n\r\n")
    conn.sendall(b"x" * 1000)


def main():
    # One connection at a time, as it always was: an endless answer holds the others back.
    serve_forever(serve, threaded=False)


if __name__ == "__main__":
    main()
