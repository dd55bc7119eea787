"""What the hostile test servers share: reading a client's request lines, and serving every
connection until the client or the server ends it."""
import socket
import threading


def lines(conn):
    buffer = b""
    while True:
        while b"\n" not in buffer:
            chunk = conn.recv(4096)
            if not chunk:
                return
            buffer += chunk
        line, buffer = buffer.split(b"\n", 1)
        yield line.strip().decode("latin-1")


def say_port(port):
    """Tells the test the port this peer listens on: the first line of standard output."""
    print(port, flush=True)


def serve_forever(serve, threaded=True):
    """Accepts connections on a port of its own on 127.0.0.1 for ever (said with say_port) and closes
    each once `serve` returns or the client goes away; with `threaded`, each connection is served on
    a thread of its own."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    say_port(server.getsockname()[1])
    while True:
        conn, _ = server.accept()
        if threaded:
            threading.Thread(target=_serve_and_close, args=(conn, serve), daemon=True).start()
        else:
            _serve_and_close(conn, serve)


def _serve_and_close(conn, serve):
    try:
        serve(conn)
    except OSError:
        pass
    finally:
        conn.close()
