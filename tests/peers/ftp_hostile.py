#!/usr/bin/env python3
"""An FTP server that misbehaves in one way per connection, chosen by the user name it is given.

  USER longline  -> the next reply is one endless line
  USER pasvwrap  -> PASV names port bytes above 255 (they wrap onto a real listening port)
  USER oversize  -> SIZE says 10 bytes, RETR sends megabytes
  USER nosize    -> SIZE is refused, RETR sends forever
  USER negsize, badsize, hugesize -> SIZE says -5, "lots" or 10**15; RETR sends forever

Usage: ftp_hostile.py (the port it listens on is its first line of output)
"""
import socket
import sys

from peer_lines import lines, serve_forever


def data_listener(wrap):
    """A listening socket; with `wrap` on a port reachable as 300 * 256 + low modulo 65536."""
    ports = range(300 * 256 - 65536, 300 * 256 - 65536 + 256) if wrap else [0]
    for port in ports:
        # Without SO_REUSEADDR: a port another program holds is skipped, never shared.
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            listener.bind(("127.0.0.1", port))
            listener.listen(1)
            return listener
        except OSError:
            listener.close()
    raise OSError("no port to listen on")


def serve(conn):
    send = lambda text: conn.sendall(text.encode("latin-1") + b"\r\n")
    send("220 hostile")
    mode = ""
    listener = None
    for line in lines(conn):
        command, _, argument = line.partition(" ")
        command = command.upper()
        if command == "USER":
            mode = argument
            if mode == "longline":
                try:
                    while True:
                        conn.sendall(b"331 " + b"x" * 65536)
                except OSError:
                    return
            send("230 in")
        elif command in ("CWD", "TYPE"):
            send("250 ok")
        elif command == "SIZE":
            send({"nosize": "550 no size", "negsize": "213 -5", "badsize": "213 lots",
                  "hugesize": "213 1000000000000000"}.get(mode, "213 10"))
        elif command == "PASV":
            listener = data_listener(mode == "pasvwrap")
            port = listener.getsockname()[1]
            high, low = (300, port - (300 * 256 - 65536)) if mode == "pasvwrap" else divmod(port, 256)
            send("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (high, low))
        elif command == "RETR":
            send("150 here it comes")
            data, _ = listener.accept()
            try:
                blocks = 4096 if mode == "oversize" else 1
                endless = mode in ("nosize", "negsize", "badsize", "hugesize")
                while endless or blocks > 0:
                    data.sendall(b"y" * (8192 if endless or mode == "oversize" else 10))
                    blocks -= 1
            except OSError:
                pass
            data.close()
            send("226 done")
        elif command == "QUIT":
            send("221 bye")
            return
        else:
            send("502 no")


def main():
    serve_forever(serve)


if __name__ == "__main__":
    main()
