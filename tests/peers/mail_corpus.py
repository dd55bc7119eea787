#!/usr/bin/python3
"""Writes COUNT messages made by python3's email package into OUTDIR as 000.eml, 001.eml, ...

usage: mail_corpus.py OUTDIR COUNT [SPAM]
A mix of plain texts, multiparts with attachments, encoded headers in UTF-8 and Latin-1, and lines
that start with "."; with SPAM, every twentieth message has the subject "WIN money now" and every twentieth
(shifted by ten) comes from "Promo <spammer@bad.test>".
"""
import os, sys
from email.message import EmailMessage
from email import policy
from email.utils import format_datetime
from datetime import datetime, timezone, timedelta

outdir, count = sys.argv[1], int(sys.argv[2])
spam = len(sys.argv) > 3
os.makedirs(outdir, exist_ok=True)
start = datetime(2024, 3, 1, 9, 30, tzinfo=timezone.utc)
for i in range(count):
    m = EmailMessage()
    m["From"] = "Promo <spammer@bad.test>" if spam and i % 20 == 10 else f"J\u00fcrgen {i} <sender{i}@example.test>"
    m["To"] = "testuser@example.test"
    m["Subject"] = "WIN money now" if spam and i % 20 == 0 else f"Gr\u00fc\u00dfe {i} aus K\u00f6ln"
    m["Date"] = format_datetime(start + timedelta(minutes=7 * i))
    m["Message-ID"] = f"<msg{i}@example.test>"
    body = f"Message {i}\n.a line that starts with a dot\n..and two\nSch\u00f6ne Gr\u00fc\u00dfe\n"
    if i % 3 == 0:
        m.set_content(body, charset="iso-8859-1")
    else:
        m.set_content(body)
    if i % 4 == 1:
        m.add_attachment(bytes(range(256)) * 4, maintype="application", subtype="octet-stream", filename=f"data{i}.bin")
        m.add_attachment(f"text {i}\n", filename=f"Z\u00fcrich {i}.txt")
    with open(os.path.join(outdir, "%03d.eml" % i), "wb") as f:
        f.write(m.as_bytes(policy=policy.SMTP))
