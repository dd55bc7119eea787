"""The request lines a client sends on a connection, as the hostile test servers read them."""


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
