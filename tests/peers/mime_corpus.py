#!/usr/bin/python3
"""Writes messages made by python's email package, each with what a reader must find in it.

usage: mime_corpus.py OUTDIR            the test cases: NAME.eml and NAME.json
       mime_corpus.py OUTDIR --bench N  N varied messages bench_NNNNN.eml for the parse benchmark
       mime_corpus.py OUTDIR --bench N P  N messages of P parts each (a text, then files and texts)
NAME.json: sender, recipients, subject, body (the text lines), attachments (name, type, data),
content_type (what the message reports), uu (plain text with uuencoded files), error (a parse
error the reader keeps in the body, with the whole text attached). Bytes are base64.
"""
import base64, binascii, re, email, email.encoders, email.policy, json, os, random, sys
from email.message import EmailMessage, Message
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.header import Header

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def b64(data):
    return base64.b64encode(data).decode()


def crlf(text):
    """Message bytes with CR LF line ends, as mail travels."""
    return text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def addressed(msg, subject="Test"):
    msg["From"] = "Ann Sender <ann@example.org>"
    msg["To"] = "bob@example.org, \"Doe, John\" <john@example.org>"
    msg["Subject"] = subject
    return msg


def pdf(size=3000):
    rnd = random.Random(size)
    return b"%PDF-1.4\n" + bytes(rnd.randrange(256) for _ in range(size))


def attachment(data, name, maintype="application", subtype="octet-stream", in_type=True):
    part = MIMEApplication(data, subtype) if maintype == "application" else MIMEText(data.decode("latin-1"), subtype, "latin-1")
    if in_type:
        part.set_param("name", name)
    part.add_header("Content-Disposition", "attachment", filename=name)
    return part


def write(name, raw, **expected):
    with open(os.path.join(out, name + ".eml"), "wb") as f:
        f.write(raw)
    expected.setdefault("sender", "ann@example.org")
    expected.setdefault("recipients", ["bob@example.org", "john@example.org"])
    expected.setdefault("subject", b64(b"Test"))
    expected.setdefault("attachments", [])
    expected.setdefault("uu", False)
    with open(os.path.join(out, name + ".json"), "w") as f:
        json.dump(expected, f)


def att(name, type_, data):
    return {"name": name, "type": type_, "data": b64(data)}


def cases():
    body = b"First line\nSecond line, = not decoded =41\n.\n..two dots\nlast"
    raw = crlf(b"From: Ann Sender <ann@example.org>\nTo: bob@example.org, \"Doe, John\" <john@example.org>\n"
               b"Subject: Test\n\n" + body + b"\n")
    write("plain_nomime", raw, body=b64(body))

    text = "Caf\xe9 au lait = 3 \u20ac? no: " + "long " * 60 + "\nnext line"
    text = text.replace("\u20ac", "E")
    msg = addressed(MIMEText(text, "plain", "latin-1"))
    write("qp_latin1", crlf(msg.as_bytes()), body=b64(text.encode("latin-1")))

    text = "\u00e9t\u00e9 " * 80 + "\nsecond"
    msg = addressed(MIMEText(text, "plain", "utf-8"))
    write("base64_utf8", crlf(msg.as_bytes()), body=b64(text.encode("utf-8")))

    data = pdf()
    notes = b"line one\nline = two\n\xe9t\xe9\n"
    msg = addressed(MIMEMultipart())
    msg.attach(MIMEText("See the files.\n"))
    msg.attach(attachment(data, "report.pdf", "application", "pdf"))
    msg.attach(attachment(notes, "notes.txt", "text", "plain", in_type=False))
    msg.attach(attachment(b"", "empty.bin", "application", "octet-stream"))
    write("mixed", crlf(msg.as_bytes()), body=b64(b"See the files."), content_type="multipart/mixed",
          attachments=[att("report.pdf", "application/pdf", data), att("notes.txt", "text/plain", notes),
                       att("empty.bin", "application/octet-stream", b"")])

    msg = addressed(MIMEMultipart("alternative"))
    msg.attach(MIMEText("Plain version\n"))
    msg.attach(MIMEText("<p>HTML version</p>\n", "html"))
    write("alternative", crlf(msg.as_bytes()), body=b64(b"Plain version"), content_type="multipart/alternative",
          attachments=[att("_alt.0", "text/html", b"<p>HTML version</p>\n")])

    def nested(extra, html=True):
        msg = addressed(MIMEMultipart())
        alt = MIMEMultipart("alternative")
        alt.attach(MIMEText("Nested plain\n"))
        if html:
            alt.attach(MIMEText("<p>Nested</p>\n", "html"))
        msg.attach(alt)
        for part in extra:
            msg.attach(part)
        return msg
    data = pdf(500)
    write("nested", crlf(nested([attachment(data, "r.pdf", "application", "pdf")]).as_bytes()),
          body=b64(b"Nested plain"), content_type="multipart/mixed",
          attachments=[att("_alt.0", "text/html", b"<p>Nested</p>\n"), att("r.pdf", "application/pdf", data)])
    write("nested_text_only", crlf(nested([attachment(data, "r.pdf", "application", "pdf")], html=False).as_bytes()),
          body=b64(b"Nested plain"), content_type="multipart/mixed",
          attachments=[att("r.pdf", "application/pdf", data)])
    write("nested_closed", crlf(nested([]).as_bytes()), body=b64(b"Nested plain"),
          content_type="multipart/alternative", attachments=[att("_alt.0", "text/html", b"<p>Nested</p>\n")])
    raw = crlf(nested([]).as_bytes())
    raw = raw[:raw.rstrip().rfind(b"\r\n--")] + b"\r\n"  # the outer closing delimiter is lost
    write("nested_unclosed", raw, body=b64(b"Nested plain"), error="Cannot find closing boundary",
          attachments=[att("_alt.0", "text/html", b"<p>Nested</p>\n")])

    msg = Message()
    msg["From"] = Header("Jos\u00e9 \u00c1lvarez", "utf-8").encode() + " <ann@example.org>"
    msg["To"] = "john_doe@example.com"
    msg["Subject"] = Header("caf\u00e9 time for_all", "utf-8").encode()
    msg["MIME-Version"] = "1.0"
    msg.set_payload("Body\n")
    write("encoded_words", crlf(msg.as_bytes()), recipients=["john_doe@example.com"], body=b64(b"Body"),
          subject=b64("caf\u00e9 time for_all".encode("utf-8")))
    msg.replace_header("Subject", "=?utf-8?b?" + b64("\u00e9t\u00e9_x".encode()) + "?= and_more")
    write("encoded_b_word", crlf(msg.as_bytes()), recipients=["john_doe@example.com"], body=b64(b"Body"),
          subject=b64("\u00e9t\u00e9_xand_more".encode("utf-8")))

    data = bytes(range(59))  # one full line of 45 bytes and one of 14
    uu = b"".join(binascii.b2a_uu(data[i:i + 45]) for i in range(0, len(data), 45))
    body = b"Here is the file:"
    plain = (b"From: Ann Sender <ann@example.org>\nTo: bob@example.org, john@example.org\nSubject: Test\n\n"
             + body + b"\nbegin 644 data.bin\n" + uu + b"`\nend\ntrailing text\n")
    write("uu_plain", crlf(plain), body=b64(body), uu=True,
          attachments=[att("data.bin", "application/octet-stream", data)])
    mime = plain.replace(b"Subject: Test\n", b"Subject: Test\nMIME-Version: 1.0\nContent-Type: text/plain\n")
    write("uu_in_mime", crlf(mime), body=b64(body), uu=True,
          attachments=[att("data.bin", "application/octet-stream", data)])

    msg = addressed(MIMEMultipart())
    msg.attach(MIMEText("Text\n"))
    part = Message()
    part["Content-Type"] = "application/octet-stream; name=\"x.bin\""
    part["Content-Transfer-Encoding"] = "x-uuencode"
    part.set_payload(b"begin 600 x.bin\n" + uu + b"`\nend\n")
    msg.attach(part)
    write("x_uue_part", crlf(msg.as_bytes()), body=b64(b"Text"),
          attachments=[att("x.bin", "application/octet-stream", data)])

    raw = crlf(b"From: Ann Sender <ann@example.org>\nTo: bob@example.org, john@example.org\nSubject: Test\n"
               b"MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"never\"\n\nno parts at all\n")
    write("missing_boundary", raw, body=b64(b""), error="Cannot find boundary")

    data = pdf(4000)
    msg = addressed(MIMEMultipart())
    msg.attach(MIMEText("Cut short\n"))
    msg.attach(attachment(data, "cut.pdf", "application", "pdf"))
    raw = crlf(msg.as_bytes())
    cut = raw.find(b"\r\n", len(raw) // 2 + 400) + 2
    lines = raw[:cut].split(b"\r\n\r\n")[-1].split(b"\r\n")
    kept = base64.b64decode(b"".join(l for l in lines if l))
    write("truncated", raw[:cut], body=b64(b"Cut short"), attachments=[att("cut.pdf", "application/pdf", kept)])

    # Characters outside the alphabet (blanks left at line ends, a stray mark) are passed over.
    raw = crlf(msg.as_bytes())
    at = raw.find(b"\r\n", raw.find(b"filename=")) + 4 + 20
    raw = raw[:at] + b"*\t" + raw[at:]
    head, _, rest = raw.partition(b"filename=")
    rest = re.sub(rb"(?m)^([A-Za-z0-9+/=]{60,})\r$", rb"\1  \t\r", rest)
    raw = head + b"filename=" + rest
    decoded = email.message_from_bytes(raw).get_payload()[1].get_payload(decode=True)
    assert decoded == data
    write("stray_base64", raw, body=b64(b"Cut short"), attachments=[att("cut.pdf", "application/pdf", data)])

    long_line = b"x" * 20000
    msg = addressed(MIMEMultipart())
    msg.attach(MIMEText("Long\n"))
    part = Message()
    part["Content-Type"] = "application/octet-stream; name=\"long.dat\""
    part["Content-Transfer-Encoding"] = "7bit"
    part.set_payload(long_line + b"\n" + b"y" * 300 + b"\n")
    msg.attach(part)
    write("long_lines", crlf(msg.as_bytes()), body=b64(b"Long"),
          attachments=[att("long.dat", "application/octet-stream", long_line + b"\r\n" + b"y" * 300 + b"\r\n")])

    msg = addressed(MIMEMultipart())
    msg.attach(MIMEText("Unsafe names\n"))
    msg.attach(attachment(b"abc", "../../etc/evil.bin"))
    msg.attach(attachment(b"def", "..", "application", "octet-stream"))
    write("unsafe_names", crlf(msg.as_bytes()), body=b64(b"Unsafe names"),
          attachments=[att("evil.bin", "application/octet-stream", b"abc"),
                       att("attachment", "application/octet-stream", b"def")])


    # Names as encoded words (as Outlook and Gmail write them) in the type and the disposition.
    msg = addressed(MIMEMultipart())
    msg.attach(MIMEText("Encoded names\n"))
    part = MIMEApplication(data, "octet-stream")
    part.set_param("name", Header("\u00e9t\u00e9.pdf", "utf-8").encode())
    part.add_header("Content-Disposition", "attachment", filename=Header("\u00e9t\u00e9.pdf", "utf-8").encode())
    msg.attach(part)
    part = MIMEApplication(b"latin", "octet-stream")
    part.add_header("Content-Disposition", "attachment", filename=Header("r\u00e9sum\u00e9.bin", "iso-8859-1").encode())
    msg.attach(part)
    write("encoded_word_names", crlf(msg.as_bytes()), body=b64(b"Encoded names"),
          attachments=[att("\u00e9t\u00e9.pdf", "application/pdf", data),
                       att("r\u00e9sum\u00e9.bin", "application/octet-stream", b"latin")])

    # Blanks and tabs after the delimiters (RFC 2046 transport padding).
    raw = crlf(b"From: Ann Sender <ann@example.org>\nTo: bob@example.org, john@example.org\nSubject: Test\n"
               b"MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"pad\"\n\n--pad  \n"
               b"Content-Type: text/plain\n\nPadded\n--pad\t\nContent-Type: application/octet-stream; name=\"p.bin\"\n"
               b"Content-Transfer-Encoding: base64\n\naGVsbG8=\n--pad-- \n")
    write("delimiter_padding", raw, body=b64(b"Padded"), attachments=[att("p.bin", "application/octet-stream", b"hello")])


    # A text line that starts with the delimiter but is not it stays in the text.
    raw = crlf(b"From: Ann Sender <ann@example.org>\nTo: bob@example.org, john@example.org\nSubject: Test\n"
               b"MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
               b"Content-Type: text/plain\n\nhello\n--bogus line\nmore\n--b\nContent-Type: text/plain;"
               b" name=\"q.txt\"\n\n--b-- not the end\n--b--\n")
    text, last = [p.get_payload(decode=True) for p in email.message_from_bytes(raw).walk() if not p.is_multipart()]
    write("delimiter_prefix", raw, body=b64(text), attachments=[att("q.txt", "text/plain", last)])

    # Multiparts nested as mailers write them: the first plain text is the body, every other
    # leaf an attachment, in order; python's email decodes each leaf for comparison.
    def leaves(raw):
        return [part.get_payload(decode=True) for part in email.message_from_bytes(raw).walk()
                if not part.is_multipart()]
    picture = pdf(700)
    alt = MIMEMultipart("alternative")
    alt.attach(MIMEText("Hallo J\u00fcrgen\n", "plain", "utf-8"))
    alt.attach(MIMEText("<p>Hallo J\u00fcrgen <img src=cid:bild></p>\n", "html", "utf-8"))
    related = MIMEMultipart("related")
    related.attach(alt)
    related.attach(attachment(picture, "bild.png", "application", "octet-stream"))
    msg = addressed(MIMEMultipart())
    msg.attach(related)
    msg.attach(attachment(data, "brief.pdf", "application", "pdf"))
    raw = crlf(msg.as_bytes())
    text, html, png, brief = leaves(raw)
    write("thunderbird_related", raw, body=b64(text), content_type="multipart/mixed",
          attachments=[att("_alt.0", "text/html", html), att("bild.png", "image/png", png),
                       att("brief.pdf", "application/pdf", brief)])

    inner = MIMEMultipart()
    inner.attach(MIMEText("Vertrag anbei \u2013 bitte pr\u00fcfen.\n", "plain", "utf-8"))
    inner.get_payload()[0].replace_header("Content-Transfer-Encoding", "quoted-printable")
    inner.get_payload()[0].set_payload(b"Vertrag anbei =E2=80=93 bitte pr=C3=BCfen.\n")
    inner.attach(attachment(data, "contract.pdf", "application", "pdf"))
    signed = MIMEMultipart("signed", protocol="application/pgp-signature", micalg="pgp-sha256")
    signed.attach(inner)
    signature = MIMEApplication(b"-----BEGIN PGP SIGNATURE-----\nabc\n-----END PGP SIGNATURE-----\n", "pgp-signature",
                                email.encoders.encode_7or8bit, name="OpenPGP_signature.asc")
    signed.attach(signature)
    raw = crlf(addressed(signed).as_bytes())
    text, contract, sig = leaves(raw)
    write("pgp_signed", raw, body=b64(text), content_type="multipart/mixed",
          attachments=[att("contract.pdf", "application/pdf", contract),
                       att("OpenPGP_signature.asc", "text/plain", sig)])

    related = MIMEMultipart("related")
    related.attach(MIMEText("<p>Apple</p>\n", "html"))
    related.attach(attachment(picture, "image.png", "application", "octet-stream"))
    msg = addressed(MIMEMultipart("alternative"))
    msg.attach(MIMEText("Apple text\n"))
    msg.attach(related)
    raw = crlf(msg.as_bytes())
    text, html, png = leaves(raw)
    write("apple_alternative", raw, body=b64(text), content_type="multipart/mixed",
          attachments=[att("_alt.0", "text/html", html), att("image.png", "image/png", png)])

    msg = addressed(MIMEMultipart("alternative"))
    for subtype, content in (("plain", "\u041f\u0440\u0438\u0432\u0435\u0442\n\u6f22\u5b57\n"),
                             ("html", "<p>\u041f\u0440\u0438\u0432\u0435\u0442</p>\n")):
        part = MIMEText(content, subtype, "utf-8")
        assert part["Content-Transfer-Encoding"] == "base64"
        msg.attach(part)
    raw = crlf(msg.as_bytes())
    text, html = leaves(raw)
    write("base64_alternative", raw, body=b64(text), content_type="multipart/alternative",
          attachments=[att("_alt.0", "text/html", html)])

    raw = crlf(b"From: Ann Sender <ann@example.org>\nTo: bob@example.org, john@example.org\nSubject: Test\n"
               b"MIME-Version: 1.0\nContent-Type: multipart/mixed;boundary=XYZ;charset=us-ascii\n\n--XYZ\n"
               b"Content-Type: text/plain;charset=us-ascii\n\nTight\n--XYZ\nContent-Type: application/octet-stream;name=t.bin;x=y\n"
               b"Content-Transfer-Encoding: base64\n\naGVsbG8=\n--XYZ--\n")
    assert email.message_from_bytes(raw).get_boundary() == "XYZ"
    write("tight_parameters", raw, body=b64(b"Tight"), attachments=[att("t.bin", "application/octet-stream", b"hello")])

    # Base64 lines whose length is no multiple of four (RFC 2045 asks only for at most 76).
    msg = addressed(MIMEMultipart())
    msg.attach(MIMEText("Odd lines\n"))
    data = pdf(3000)
    msg.attach(attachment(data, "odd.pdf", "application", "pdf"))
    head, _, rest = crlf(msg.as_bytes()).partition(b'filename="odd.pdf"\r\n\r\n')
    encoded, _, tail = rest.partition(b"\r\n\r\n--")
    flat = encoded.replace(b"\r\n", b"")
    encoded = b"\r\n".join(flat[i:i + 75] for i in range(0, len(flat), 75))
    raw = head + b'filename="odd.pdf"\r\n\r\n' + encoded + b"\r\n\r\n--" + tail
    assert email.message_from_bytes(raw).get_payload()[1].get_payload(decode=True) == data
    write("base64_odd_lines", raw, body=b64(b"Odd lines"), attachments=[att("odd.pdf", "application/pdf", data)])

    # Names too long for a file name keep their extension and whole letters (RFC 2231 and plain UTF-8).
    def kept(name):
        stem, ext = name.rsplit(".", 1)
        return stem.encode()[:255 - len(ext) - 1].decode("utf-8", "ignore") + "." + ext
    msg = addressed(MIMEMultipart())
    msg.attach(MIMEText("Long names\n"))
    names = ["\u0391" + "\u0391\u03bd\u03b1\u03c6\u03bf\u03c1\u03ac " * 20 + ".pdf", "\u5831\u544a\u66f8" * 90 + ".pdf"]
    for name in names:
        part = MIMEApplication(b"x", "pdf")
        part.add_header("Content-Disposition", "attachment", filename=("utf-8", "", name))
        msg.attach(part)
    raw = crlf(msg.as_bytes())
    assert [p.get_filename() for p in email.message_from_bytes(raw).get_payload()[1:]] == names
    write("long_names", raw, body=b64(b"Long names"),
          attachments=[att(kept(name), "application/pdf", b"x") for name in names])

    # Address groups, a comment holding a comma, a quoted name on a folded line; the recipients
    # are the addresses python's default policy finds.
    raw = crlf(b"From: Ann Sender <ann@example.org>\nTo: undisclosed-recipients:;,\n Team: bob@example.org,\n"
               b" \"Doe, John\" <john@example.org>;, carl@example.org (Carl, the builder)\nSubject: Test\n\nGroups\n")
    parsed = email.message_from_bytes(raw, policy=email.policy.default)
    write("address_groups", raw, body=b64(b"Groups"), recipients=[a.addr_spec for a in parsed["To"].addresses])

    # RFC 6532: UTF-8 headers and file names without encoded words.
    msg = EmailMessage(policy=email.policy.SMTPUTF8)
    msg["From"] = "J\u00fcrgen <jm@example.org>"
    msg["To"] = "Zo\u00eb <zoe@example.org>"
    msg["Subject"] = "Gr\u00fc\u00dfe \u5317\u4eac"
    msg.set_content("Hallo\n")
    msg.add_attachment(b"data", maintype="application", subtype="octet-stream", filename="\u00e9t\u00e9.bin")
    write("utf8_headers", crlf(msg.as_bytes()), sender="jm@example.org", recipients=["zoe@example.org"],
          subject=b64("Gr\u00fc\u00dfe \u5317\u4eac".encode()), body=b64(b"Hallo"), content_type="multipart/mixed",
          attachments=[att("\u00e9t\u00e9.bin", "application/octet-stream", b"data")])


def bench(count):
    rnd = random.Random(7)
    words = ["mail", "office", "letter", "caf\u00e9", "report", "meeting", "the", "and", "of", "budget"]
    for i in range(count):
        text = "\n".join(" ".join(rnd.choice(words) for _ in range(rnd.randrange(5, 14)))
                         for _ in range(rnd.randrange(5, 80))) + "\n"
        kind = i % 4
        if kind == 0:
            msg = MIMEText(text, "plain", "latin-1")
        elif kind == 1:
            msg = MIMEMultipart("alternative")
            msg.attach(MIMEText(text, "plain", "latin-1"))
            msg.attach(MIMEText("<p>" + text + "</p>", "html", "latin-1"))
        else:
            msg = MIMEMultipart()
            msg.attach(MIMEText(text, "plain", "latin-1"))
            for k in range(kind - 1):
                msg.attach(attachment(pdf(rnd.randrange(2000, 60000)), "file%d.pdf" % k, "application", "pdf"))
        addressed(msg, "Message %d" % i)
        with open(os.path.join(out, "bench_%05d.eml" % i), "wb") as f:
            f.write(crlf(msg.as_bytes()))


def bench_parts(count, parts):
    rnd = random.Random(11)
    words = ["mail", "office", "letter", "caf\u00e9", "report", "meeting", "the", "and", "of", "budget"]
    def text(lines):
        return "\n".join(" ".join(rnd.choice(words) for _ in range(rnd.randrange(5, 14))) for _ in range(lines)) + "\n"
    for i in range(count):
        msg = MIMEMultipart()
        msg.attach(MIMEText(text(rnd.randrange(5, 40)), "plain", "latin-1"))
        for k in range(1, parts):
            kind = k % 4
            if kind == 0:
                msg.attach(MIMEText(text(rnd.randrange(2, 20)), "plain", "latin-1"))
            elif kind == 1:
                msg.attach(attachment(b"%PDF-1.4\n" + rnd.randbytes(rnd.randrange(500, 6000)), "file%d.pdf" % k, "application", "pdf"))
            elif kind == 2:
                msg.attach(attachment(text(rnd.randrange(2, 30)).encode("latin-1"), "note%d.txt" % k, "text", "plain"))
            else:
                msg.attach(attachment(rnd.randbytes(rnd.randrange(300, 3000)), "picture%d.png" % k, "application", "octet-stream"))
        addressed(msg, "Message %d" % i)
        with open(os.path.join(out, "bench_%05d.eml" % i), "wb") as f:
            f.write(crlf(msg.as_bytes()))


if len(sys.argv) > 4 and sys.argv[2] == "--bench":
    bench_parts(int(sys.argv[3]), int(sys.argv[4]))
elif len(sys.argv) > 3 and sys.argv[2] == "--bench":
    bench(int(sys.argv[3]))
else:
    cases()
