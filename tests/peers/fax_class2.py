#!/usr/bin/env python3
"""A scripted Class 2 / Class 2.0 fax modem on a pseudo-terminal, for the fax engine's tests.

No software modem speaks these classes, so this one plays the T.32 dialogue of a modem whose far
end is a fax machine: it answers the DTE's commands, takes page data when the DTE sends and
delivers page data when it receives.

    fax_class2.py --fclass 2|2.0 send OUTDIR [--page-status 1,2,...]
        the DTE sends; each page's data (DLE escapes removed) is written to OUTDIR/pageN.g3
    fax_class2.py --fclass 2|2.0 receive PAGE.g3 [PAGE.g3...] [--page-status ...] [--data-call]
        the far end calls once the DTE has been quiet for 2.5 s and sends the pages; with
        --data-call the caller is a data modem, which the modem answers itself (CONNECT, no RING)

Misbehaviour: --noise-page (receive: the first page turns into a line of noise every second, until
the DTE hangs up), --silent-last-fdr (receive: the AT+FDR after the last page gets no answer),
--vanish-last-fdr (receive: the modem's side of the line closes at the AT+FDR after the last page),
--no-carrier-at atd|fdt (send: NO CARRIER instead of the answer), --ring-in-setup (receive: a
caller rings while the DTE sets the receive capabilities), --dcs VR,BR,WD,LN,DF,EC,BF,ST (receive: the
session parameters the caller's DCS gives), --ident ID / --caller-ident ID (the far end's station ID
when we call / when it calls), --silent-after-last-pts (send, Class 2: once the last page is
confirmed the modem says nothing more). "ONHOOK" is printed on ATH; the modem's side of the line
closes when standard input ends.

The first line on standard output is "PTY path". Page status codes are used in turn (default 1).
"""
import argparse
import os
import time

from fax_pty import DLE, ETX, PtyModem

DC1, DC2 = 0x11, 0x12
REVERSED = bytes(int(f"{b:08b}"[::-1], 2) for b in range(256))  # each byte's bit order reversed


class Modem(PtyModem):
    def __init__(self, args):
        super().__init__()
        self.args = args
        self.two0 = args.fclass == "2.0"
        self.statuses = [int(s) for s in args.page_status.split(",")] if args.page_status else []
        self.page = 0
        self.rang = False

    def word(self, class2, class20):
        return class20 if self.two0 else class2

    def status(self):
        return self.statuses.pop(0) if self.statuses else 1

    def waiting(self):
        if self.args.mode == "receive" and not self.rang and time.monotonic() - self.last_dte > 2.5:
            self.reply("CONNECT 9600" if self.args.data_call else "RING")
            self.rang = True

    def page_data(self):
        """Data up to DLE ETX (Class 2) or DLE , / DLE . (Class 2.0); returns (data, last)."""
        data, end = self.data_until((ETX, ord(","), ord(".")))
        return data, None if end == ETX else end == ord(".")

    def send_page(self, data):
        if not self.two0:
            data = data.translate(REVERSED)
        self.write(data.replace(bytes([DLE]), bytes([DLE, DLE])) + bytes([DLE, ETX]))

    def noise(self, start):
        """Half a page, then a line of noise every second until the DTE hangs up."""
        os.write(self.master, start.replace(bytes([DLE]), bytes([DLE, DLE])))
        while b"ATH" not in self.buffer.upper():
            self.reply("#%!GARBAGE 42")
            deadline = time.monotonic() + 1.0
            while time.monotonic() < deadline and b"ATH" not in self.buffer.upper():
                self.read_some()
        self.buffer = self.buffer[self.buffer.upper().index(b"ATH"):]

    def run(self):
        print("PTY", self.slave_name, flush=True)
        pages = list(self.args.files) if self.args.mode == "receive" else []
        while True:
            cmd = self.command()
            if not cmd:
                continue
            if "ATH" in cmd:
                print("ONHOOK", flush=True)
            if getattr(self, "mode_silent", False):
                continue
            if (cmd.startswith("ATD") and self.args.no_carrier_at == "atd") or \
                    (cmd == "AT+FDT" and self.args.no_carrier_at == "fdt"):
                self.reply("NO CARRIER")
                continue
            if self.args.ring_in_setup and cmd.startswith(("AT+FDCC=", "AT+FCC=")):
                self.args.ring_in_setup = False
                self.reply("RING", "OK")
                continue
            if cmd.startswith(("AT+FLID=", "AT+FLI=")) and cmd.count('"') != 2:
                self.reply("ERROR")  # a string is one quoted string
                continue
            if cmd == "AT+FCLASS=?":
                self.reply("0,1,2,2.0" if self.two0 else "0,1,2", "OK")
            elif cmd.startswith("ATD"):
                self.reply(self.word("+FCON", "+FCO"), self.word('+FCSI: "%s"' % self.args.ident, '+FCI: "%s"' % self.args.ident),
                           self.word("+FDIS:", "+FIS:") + "0,5,0,2,0,0,0,0", "OK")
            elif cmd == "AT+FDT":
                self.reply(self.word("+FDCS:", "+FCS:") + "0,3,0,2,0,0,0,0", "CONNECT")
                if not self.two0:
                    os.write(self.master, bytes([DC1]))
                data, last = self.page_data()
                self.page += 1
                with open(os.path.join(self.args.files[0], f"page{self.page}.g3"), "wb") as out:
                    out.write(data)
                if self.two0:
                    status = self.status()
                    self.reply("OK" if status in (1, 3) else "ERROR")
                    self.two0_status = status
                else:
                    self.reply("OK")
            elif cmd.startswith("AT+FET=") and cmd.endswith("2") and self.args.silent_after_last_pts:
                self.reply(f"+FPTS:{self.status()}")
                self.mode_silent = True
            elif cmd.startswith("AT+FET="):
                status = self.status()
                lines = [f"+FPTS:{status}"]
                if cmd.endswith("2") and status in (1, 3):
                    lines.append("+FHNG:0")
                self.reply(*lines, "OK")
            elif cmd == "AT+FPS?":
                self.reply(f"+FPS:{self.two0_status}", "OK")
            elif cmd == "ATA":
                self.reply(self.word("+FCON", "+FCO"), self.word('+FTSI: "%s"' % self.args.caller_ident, '+FTI: "%s"' % self.args.caller_ident),
                           self.word("+FDCS:", "+FCS:") + self.args.dcs, "OK")
            elif cmd == "AT+FDR":
                if not pages:
                    if self.args.vanish_last_fdr:
                        os._exit(0)
                    if not self.args.silent_last_fdr:
                        self.reply(self.word("+FHNG:0", "+FHS:00"), "OK")
                    continue
                self.reply("CONNECT")
                while DC2 not in self.buffer:
                    self.read_some()
                self.buffer = self.buffer[self.buffer.index(DC2) + 1:]
                with open(pages.pop(0), "rb") as page:
                    data = page.read()
                if self.args.noise_page:
                    self.noise(data[:len(data) // 2])
                    continue
                self.send_page(data)
                status = self.status()
                self.reply(self.word("+FPTS:", "+FPS:") + str(status), "+FET:" + ("2" if not pages else "0"), "OK")
            elif cmd == "AT+FKS":
                self.reply("OK")
            else:
                self.reply("OK")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fclass", default="2")
    parser.add_argument("--page-status", default="")
    parser.add_argument("--data-call", action="store_true")
    parser.add_argument("--noise-page", action="store_true")
    parser.add_argument("--silent-last-fdr", action="store_true")
    parser.add_argument("--vanish-last-fdr", action="store_true")
    parser.add_argument("--no-carrier-at", default="")
    parser.add_argument("--ring-in-setup", action="store_true")
    parser.add_argument("--dcs", default="0,3,0,2,0,0,0,0")
    parser.add_argument("--ident", default="REMOTE")
    parser.add_argument("--silent-after-last-pts", action="store_true")
    parser.add_argument("--caller-ident", default="SENDER")
    parser.add_argument("mode", choices=["send", "receive"])
    parser.add_argument("files", nargs="+")
    Modem(parser.parse_args()).run()


if __name__ == "__main__":
    main()
