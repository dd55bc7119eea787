#!/usr/bin/env python3
"""A scripted Class 1 fax modem on a pseudo-terminal that misbehaves at a chosen point.

It plays the modem and a far fax machine at 9600 bit/s well enough to take the engine through a
call, and at the reply point named by --at it does what --do says instead of the right reply.

    fax_class1.py call --at POINT --do ACTION      the DTE receives: the far end calls (RING)
                  [--pages N]                      ... and sends N pages (MPS between them)
    fax_class1.py answer --at POINT --do ACTION    the DTE sends: ATD reaches the far end

Reply points, in call order. call: ata, dcs, training, page, (mps, page2, ...) eop, dcn; answer:
atd, cfr, mcf.
Actions:
    silence     nothing more is said: the modem is dead
    quiet       the far fax says nothing more: the modem answers its own commands, never a carrier
    nocarrier   a bare NO CARRIER, then nothing
    garbage     a line of noise every second, for ever
    shortframes a frame too short to be one every second, for ever
    hangup      NO CARRIER, then every command is answered OK
    cut         CONNECT and 500 bytes of training, then nothing
    cutnc       CONNECT and 500 bytes of training, then a bare NO CARRIER
    flood       CONNECT and training bytes without end, until the DTE hangs up
    lateetx     the training's DLE, then its ETX a second later; the call then goes on as it should
    noisepage   CONNECT and the start of a page, then a line of noise every second, for ever
    vanish      the modem's side of the line closes: the device is gone
    cutframe    CONNECT, then NO CARRIER before the frame (its carrier was heard at its end); the far
                end then repeats the frame and the call goes on as it should
    fcerror     +FCERROR where the training or the page should start: the far end missed our answer
                and says its last command again (a DCS then trains again); the call then goes on
    missedmcf   (at dcn) EOP again: the far end missed our MCF; it goes on once MCF comes, and any
                other command is left unanswered
    missedmcfgone  (at dcn) EOP again, then the far end hangs up before our MCF: NO CARRIER
    missedpage  (at page) +FCERROR: the page went by before the DTE listened; the far end then says EOP
                for it, and again after any answer but RTN; after RTN it trains and sends the page again
    missedpages (at page) as missedpage, but after RTN it says EOP again, never sending the page
After the misbehaviour (except garbage, quiet and hangup) every command is left unanswered.

The first line on standard output is "PTY path"; then "RESULT point" once the misbehaviour has
happened and "ONHOOK" when the DTE hangs up (ATH).
"""
import argparse
import os
import time

from fax_pty import DLE, ETX, PtyModem

DIS = bytes([0xFF, 0x13, 0x80, 0x00, 0x4E, 0xF9, 0x00])
DCS = bytes([0xFF, 0x13, 0x83, 0x00, 0x06, 0x88, 0x00])
CFR = bytes([0xFF, 0x13, 0x85])
MCF = bytes([0xFF, 0x13, 0x8D])
MPS = bytes([0xFF, 0x13, 0x4F])
EOP = bytes([0xFF, 0x13, 0x2F])
DCN = bytes([0xFF, 0x13, 0xFB])


class Modem(PtyModem):
    def __init__(self, args):
        super().__init__()
        self.args = args
        self.rang = False
        self.mode = "normal"  # then "dead", "garbage", "quiet", "hungup", "awaitmcf" or "awaitrtn"
        self.counts = {}
        self.next_garbage = 0.0
        self.repeated = False  # cutframe: the cut frame has been repeated
        self.last_command = ""  # the reply point of the far end's last frame

    def frame(self, frame):
        self.reply("CONNECT")
        self.write(frame.replace(bytes([DLE]), bytes([DLE, DLE])) + bytes([DLE, ETX]))
        self.reply("OK")

    def waiting(self):
        if self.mode == "flood":
            self.write(bytes(64))
            time.sleep(0.01)
        if self.mode in ("garbage", "shortframes") and time.monotonic() >= self.next_garbage:
            if self.mode == "garbage":
                self.reply("#%!GARBAGE 42")
            else:
                self.write(bytes([0xFF, DLE, ETX]))
            self.next_garbage = time.monotonic() + 1.0
        if self.args.role == "call" and not self.rang and time.monotonic() - self.last_dte > 1.5:
            self.reply("RING")
            self.rang = True

    def data_to_etx(self):
        """The DTE's data up to DLE ETX (HDLC frames, training, page data)."""
        return self.data_until((ETX,))[0]

    def hdlc_out(self):
        """The DTE sends frames after CONNECT: CONNECT after each non-final one, OK after the final.
        Returns the final frame."""
        while True:
            frame = self.data_to_etx()
            final = len(frame) > 1 and frame[1] & 0x10
            self.reply("OK" if final else "CONNECT")
            if final:
                return frame

    def point(self, name):
        """Counts reply points; true when the misbehaviour happens here."""
        self.counts[name] = self.counts.get(name, 0) + 1
        label = name if self.counts[name] == 1 else f"{name}{self.counts[name]}"
        if label != self.args.at or self.repeated:
            return False
        act = self.args.do
        if act in ("missedpage", "missedpages"):
            self.reply("+FCERROR")
            self.mode = "awaitrtn"
            self.repeated = True
            print("RESULT point", flush=True)
            return True
        if act in ("cutframe", "fcerror", "missedmcf", "missedmcfgone"):
            self.counts[name] -= 1  # the next listen hears the same frame again
            if act == "cutframe":
                self.reply("CONNECT", "NO CARRIER")
            elif act == "fcerror":
                self.reply("+FCERROR")
                self.counts[self.last_command] -= 1  # the next listen hears it again
                if self.last_command == "dcs":
                    self.counts["training"] = 0
            else:
                self.frame(EOP)
                self.mode = "awaitmcf"
            self.repeated = True
            print("RESULT point", flush=True)
            return True
        if act in ("nocarrier", "hangup"):
            self.reply("NO CARRIER")
        elif act == "flood":
            self.reply("CONNECT")
        elif act == "noisepage":
            self.reply("CONNECT")
            self.write(bytes([0, 0x80, 0xB2, 0x59, 1, 0]) * 20)
        elif act in ("cut", "cutnc"):
            self.reply("CONNECT")
            self.write(bytes(500))
            if act == "cutnc":
                self.reply("NO CARRIER")
        self.mode = {"garbage": "garbage", "noisepage": "garbage", "shortframes": "shortframes", "hangup": "hungup", "quiet": "quiet",
                     "flood": "flood"}.get(act, "dead")
        print("RESULT point", flush=True)
        if act == "vanish":
            os._exit(0)
        return True

    def transmit(self, cmd):
        """AT+FTH and AT+FTM: the DTE's frames or data go down the line; false for other commands."""
        if cmd == "AT+FTH=3":
            self.reply("CONNECT")
            self.hdlc_out()
        elif cmd.startswith("AT+FTM="):
            self.reply("CONNECT")
            self.data_to_etx()
            time.sleep(1.0)  # a real modem says OK once it has sent the data down the line
            self.reply("OK")
        else:
            return False
        return True

    def quiet_reply(self, cmd):
        """A live modem with a silent far end: what it sends goes out, nothing ever comes in."""
        if cmd.startswith(("AT+FRH", "AT+FRM", "ATD", "ATA")) or self.transmit(cmd):
            return
        self.reply("OK")

    def far_reply(self, name, action):
        if not self.point(name):
            action()

    def run(self):
        print("PTY", self.slave_name, flush=True)
        while True:
            cmd = self.command()
            if "ATH" in cmd:
                print("ONHOOK", flush=True)
                if self.mode == "flood":
                    self.mode = "dead"
            if not cmd or self.mode in ("dead", "flood"):
                continue
            if self.mode == "awaitmcf":
                if cmd == "AT+FTH=3" and self.args.do == "missedmcfgone":
                    self.reply("NO CARRIER")
                    self.mode = "hungup"
                elif cmd == "AT+FTH=3":
                    self.mode = "normal"
                    self.transmit(cmd)
                continue
            if self.mode == "awaitrtn":
                if cmd == "AT+FRH=3":
                    self.frame(EOP)
                elif cmd == "AT+FTH=3":
                    self.reply("CONNECT")
                    answer = self.hdlc_out()
                    rtn = len(answer) > 2 and answer[2] & 0xFE == 0x4C
                    if rtn and self.args.do == "missedpages":
                        pass  # EOP again at the next listen
                    elif rtn:  # the call starts again from DCS
                        self.mode = "normal"
                        self.counts = {}
                    else:
                        self.mode = "dead"
                elif cmd.startswith("AT+FRM="):
                    self.reply("+FCERROR")  # the far end's EOP again, not a page
                else:
                    self.reply("OK")
                continue
            if self.mode == "quiet":
                self.quiet_reply(cmd)
                continue
            if self.mode in ("garbage", "shortframes", "hungup"):
                self.reply("OK")
                continue
            if cmd == "AT+FCLASS=?":
                self.reply("0,1", "OK")
            elif cmd in ("AT+FTM=?", "AT+FRM=?"):
                self.reply("24,48,72,96", "OK")
            elif cmd == "ATA":
                self.far_reply("ata", lambda: (self.reply("CONNECT"), self.hdlc_out()))
            elif cmd.startswith("ATD"):
                self.far_reply("atd", lambda: (self.frame(DIS)))
            elif self.transmit(cmd):
                pass
            elif cmd == "AT+FRH=3":
                if self.args.role == "call":
                    order = [("dcs", DCS)] + [("mps", MPS)] * (self.args.pages - 1) + [("eop", EOP), ("dcn", DCN)]
                    n = sum(self.counts.get(name, 0) for name in ("dcs", "mps", "eop", "dcn"))
                    name, frame = order[min(n, len(order) - 1)]
                    self.last_command = name
                else:
                    n = self.counts.get("cfr", 0) + self.counts.get("mcf", 0)
                    name, frame = [("cfr", CFR), ("mcf", MCF), ("mcf", MCF)][min(n, 2)]
                self.far_reply(name, lambda: self.frame(frame))
            elif cmd.startswith("AT+FRM="):
                if self.counts.get("training", 0) == 0 and self.args.do == "lateetx":
                    self.counts["training"] = 1
                    self.reply("CONNECT")
                    self.write(bytes(1800) + bytes([DLE]))
                    time.sleep(1.0)
                    self.write(bytes([ETX]))
                    self.reply("NO CARRIER")
                elif self.counts.get("training", 0) == 0:
                    self.far_reply("training", lambda: (self.reply("CONNECT"), self.write(bytes(1800) + bytes([DLE, ETX])),
                                                        self.reply("NO CARRIER")))
                else:
                    self.far_reply("page", lambda: (self.reply("CONNECT"), self.write(bytes([0, 0x80, 0xB2, 0x59, 1, 0]) * 20 +
                                                                                     bytes([0, 0x08, 0x80]) * 6 + bytes([DLE, ETX])),
                                                    self.reply("NO CARRIER")))
            else:
                self.reply("OK")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("role", choices=["call", "answer"])
    parser.add_argument("--at", default="")
    parser.add_argument("--do", default="silence")
    parser.add_argument("--pages", type=int, default=1)
    Modem(parser.parse_args()).run()


if __name__ == "__main__":
    main()
