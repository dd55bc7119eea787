#!/usr/bin/python3
"""Parses every .eml file of a folder with python's email package, decoding every part, and
prints the processor seconds it took, the number of decoded parts and their bytes without line breaks.
usage: python_parse.py DIR"""
import email, os, sys, time

folder = sys.argv[1]
names = sorted(n for n in os.listdir(folder) if n.endswith(".eml"))
texts = [open(os.path.join(folder, n), "rb").read() for n in names]
payloads = []
start = time.thread_time()
for text in texts:
    msg = email.message_from_bytes(text)
    for part in msg.walk():
        if not part.is_multipart():
            payloads.append(part.get_payload(decode=True))
seconds = time.thread_time() - start
decoded = sum(len(p) - p.count(b"\r") - p.count(b"\n") for p in payloads)
print("%.6f %d %d" % (seconds, len(payloads), decoded))
