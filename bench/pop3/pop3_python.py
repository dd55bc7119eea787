#!/usr/bin/python3
"""Retrieves every message of a POP3 mailbox with poplib, leaving them on the server, and parses
each with the email package, decoding every part. Prints the seconds from connecting to QUIT, the
messages retrieved and their bytes. usage: pop3_python.py PORT USER PASSWORD"""
import email, poplib, sys, time

port, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3]
start = time.perf_counter()
pop = poplib.POP3("127.0.0.1", port)
pop.user(user)
pop.pass_(password)
count, _ = pop.stat()
received = 0
size = 0
for n in range(1, count + 1):
    _, lines, octets = pop.retr(n)
    text = b"\r\n".join(lines) + b"\r\n"
    msg = email.message_from_bytes(text)
    for part in msg.walk():
        if not part.is_multipart():
            part.get_payload(decode=True)
    received += 1
    size += len(text)
pop.quit()
print("%.6f %d %d" % (time.perf_counter() - start, received, size))
