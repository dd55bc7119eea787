#!/usr/bin/python3
"""Reads a message file with python's email package and prints what it holds as JSON.

usage: mime_read.py [--exact] FILE
A file is read as python reads one (its line ends made LF); with --exact its bytes are read as they
are, as a mail server hands them over, so text keeps its CR LF line ends.
Every byte value is base64 so nothing is lost: from/to/cc as [name, address] pairs, the subject,
the body (the first text part that is no attachment), the other parts as attachments, and whether
the text names a Bcc header. The "text" object holds the same as text, each header read in the
charsets of its encoded words and the body in the charset its part declares, with the body's
charset and transfer encoding, and the Date (as ISO 8601) and Message-ID headers.
"""
import base64, email, json, sys
from email.header import decode_header, make_header
from email.utils import getaddresses, parseaddr, parsedate_to_datetime


def raw(text):
    """A header value with its encoded words decoded, as the bytes they hold."""
    out = b""
    for chunk, _charset in decode_header(text or ""):
        out += chunk if isinstance(chunk, bytes) else chunk.encode("latin-1", "surrogateescape")
    return out


def text(value):
    """A header value with its encoded words read in their charsets."""
    return str(make_header(decode_header(value or "")))


def b64(data):
    return base64.b64encode(data).decode()


def address_pairs(values):
    return [[b64(raw(n)), a] for n, a in getaddresses(values)]


exact = sys.argv[1] == "--exact"
with open(sys.argv[-1], "rb") as f:
    msg = email.message_from_bytes(f.read()) if exact else email.message_from_binary_file(f)

result = {
    "from": [b64(raw(parseaddr(msg.get("From", ""))[0])), parseaddr(msg.get("From", ""))[1]],
    "to": address_pairs(msg.get_all("To", [])),
    "cc": address_pairs(msg.get_all("Cc", [])),
    "bcc": msg.get("Bcc") is not None,
    "subject": b64(raw(msg.get("Subject", ""))),
    "defects": [type(d).__name__ for part in msg.walk() for d in part.defects],
    "body": None,
    "attachments": [],
}
date = msg.get("Date")
result["text"] = {
    "from": [text(parseaddr(msg.get("From", ""))[0]), parseaddr(msg.get("From", ""))[1]],
    "to": [[text(n), a] for n, a in getaddresses(msg.get_all("To", []))],
    "subject": text(msg.get("Subject", "")),
    "date": parsedate_to_datetime(date).isoformat() if date else None,
    "message_id": msg.get("Message-ID"),
}
for part in msg.walk():
    if part.is_multipart():
        continue
    data = part.get_payload(decode=True) or b""
    is_attachment = part.get_filename() is not None or part.get_content_disposition() == "attachment"
    if result["body"] is None and not is_attachment and part.get_content_type() == "text/plain":
        result["body"] = b64(data)
        charset = part.get_content_charset() or "us-ascii"
        result["text"]["body"] = data.decode(charset, "replace")
        result["text"]["charset"] = charset
        result["text"]["encoding"] = part.get("Content-Transfer-Encoding", "")
        continue
    result["attachments"].append({"name": part.get_filename() or "", "type": part.get_content_type(),
                                  "data": b64(data)})
print(json.dumps(result))
