"""The pseudo-terminal side shared by the scripted fax modems: the DTE's commands and data."""
import os
import select
import sys
import time
import tty

DLE, ETX = 0x10, 0x03


class PtyModem:
    def __init__(self):
        self.master, slave = os.openpty()
        tty.setraw(slave)
        self.slave_name = os.ttyname(slave)
        os.set_blocking(self.master, False)
        self.buffer = b""
        self.last_dte = time.monotonic()

    def write(self, data):
        while data:
            try:
                data = data[os.write(self.master, data):]
            except BlockingIOError:
                time.sleep(0.01)

    def reply(self, *lines):
        for line in lines:
            self.write(b"\r\n" + line.encode("latin-1") + b"\r\n")

    def waiting(self):
        """Called while the modem waits for the DTE: unsolicited results go here."""

    def read_some(self, timeout=0.05):
        ready, _, _ = select.select([self.master, sys.stdin], [], [], timeout)
        if sys.stdin in ready and not sys.stdin.buffer.read1(1):
            sys.exit(0)
        if self.master in ready:
            try:
                data = os.read(self.master, 4096)
            except OSError:
                data = b""
            if data:
                self.buffer += data
                self.last_dte = time.monotonic()
        self.waiting()

    def command(self):
        while b"\r" not in self.buffer:
            self.read_some()
        line, _, self.buffer = self.buffer.partition(b"\r")
        return line.strip().decode("latin-1").upper()

    def data_until(self, ends):
        """The DTE's data with DLE DLE undone, up to DLE and one of `ends`; returns (data, end)."""
        data = bytearray()
        while True:
            while len(self.buffer) < 2:
                self.read_some()
            b, n = self.buffer[0], self.buffer[1]
            if b != DLE:
                data.append(b)
                self.buffer = self.buffer[1:]
                continue
            self.buffer = self.buffer[2:]
            if n == DLE:
                data.append(DLE)
            elif n in ends:
                return bytes(data), n
