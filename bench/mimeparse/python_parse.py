#!/usr/bin/python3
"""Parses every .eml file of a folder with python's email package, decoding every part, and
prints the seconds it took. usage: python_parse.py DIR"""
import email, os, sys, time

folder = sys.argv[1]
names = sorted(n for n in os.listdir(folder) if n.endswith(".eml"))
texts = [open(os.path.join(folder, n), "rb").read() for n in names]
start = time.perf_counter()
for text in texts:
    msg = email.message_from_bytes(text)
    for part in msg.walk():
        if not part.is_multipart():
            part.get_payload(decode=True)
print("%.6f" % (time.perf_counter() - start))
