#!/usr/bin/env python3
"""Mail servers that never stop talking.

  mail_hostile.py pop3 FOLDER
    A POP3 mailbox of the files of FOLDER in name order. DELE marks a message, QUIT removes the
    marked files (a dropped connection removes nothing, as real servers do). The user name chooses
    the fault:
      USER endless     -> RETR of the last message sends lines forever, never the end line
      USER endlesstop  -> TOP of the last message does the same
    (in both, LIST announces that message at 256 MB, the largest the client takes)
      anything else    -> a well-behaved mailbox
  mail_hostile.py smtp
    An SMTP server whose greeting is one multi-line reply that never ends ("220-" lines).
Each says the port it listens on as its first line of output.
"""
import os
import sys

from peer_lines import lines, serve_forever

ENDLESS_LINE = b"y" * 998 + b"\r\n"


def endless(conn, head):
    conn.sendall(b"+OK\r\n" + head)
    block = ENDLESS_LINE * 256
    while True:
        conn.sendall(block)


def stuffed(text):
    out = b""
    for line in text.split(b"\r\n"):
        out += (b"." + line if line.startswith(b".") else line) + b"\r\n"
    return out


def pop3(conn, folder):
    send = lambda text: conn.sendall(text.encode("latin-1") + b"\r\n")
    names = sorted(os.listdir(folder))
    texts = [open(os.path.join(folder, name), "rb").read() for name in names]
    marked = set()
    mode = ""

    def size(number):
        # The endless message is announced at the largest size taken, so the client's deadline
        # leaves room for that much and the size limit, not the clock, ends it on a slow machine.
        endless_one = number == len(texts) and mode in ("endless", "endlesstop")
        return 256 << 20 if endless_one else len(texts[number - 1])
    send("+OK hostile")
    for line in lines(conn):
        command, _, argument = line.partition(" ")
        command = command.upper()
        words = argument.split()
        number = int(words[0]) if words and words[0].isdigit() else 0
        if command == "USER":
            mode = argument
            send("+OK")
        elif command == "PASS":
            send("+OK")
        elif command == "STAT":
            send("+OK %d %d" % (len(texts), sum(map(len, texts))))
        elif command == "UIDL" and not words:
            listing = "".join("%d %s\r\n" % (n + 1, name) for n, name in enumerate(names))
            conn.sendall(b"+OK\r\n" + listing.encode("latin-1") + b".\r\n")
        elif command == "LIST" and not words:
            listing = "".join("%d %d\r\n" % (n, size(n)) for n in range(1, len(texts) + 1))
            conn.sendall(b"+OK\r\n" + listing.encode("latin-1") + b".\r\n")
        elif command == "QUIT":
            for index in marked:
                os.remove(os.path.join(folder, names[index]))
            send("+OK bye")
            return
        elif not 1 <= number <= len(texts):
            send("-ERR no such message")
        elif command == "LIST":
            send("+OK %d %d" % (number, size(number)))
        elif command == "UIDL":
            send("+OK %d %s" % (number, names[number - 1]))
        elif command == "DELE":
            marked.add(number - 1)
            send("+OK")
        elif command in ("RETR", "TOP"):
            text = texts[number - 1]
            head = text[: text.find(b"\r\n\r\n") + 2]
            if number == len(texts) and mode == ("endless" if command == "RETR" else "endlesstop"):
                endless(conn, stuffed(head.rstrip(b"\r\n")) + b"\r\n")
            conn.sendall(b"+OK\r\n" + stuffed((text if command == "RETR" else head).rstrip(b"\r\n")) + b".\r\n")
        else:
            send("-ERR what?")


def smtp(conn):
    conn.sendall(b"220-hostile\r\n")
    block = b"220-" + b"z" * 60 + b"\r\n"
    while True:
        conn.sendall(block * 512)


def main():
    serve_forever((lambda conn: pop3(conn, sys.argv[2])) if sys.argv[1] == "pop3" else smtp)


if __name__ == "__main__":
    main()
