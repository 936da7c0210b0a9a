#!/usr/bin/env python3
"""A small line-oriented device on a pseudo-terminal, for tests.

It serves the master side of a pty and puts a link to the slave at --link,
then prints "ready <link>" on standard output. The program under test opens
the link as its serial device.

The device sleeps until it gets a CR, then shows its boot line and a login
prompt. User "admin" with password "secret" logs in to a "> " prompt.
Commands:
  status      a multi-line answer: UPTIME, TEMP, MODE and OK lines
  echo TEXT   TEXT on a line of its own
  late        DONE, but only after --late seconds
  hang        no answer at all
  logout      back to the login prompt
anything else: "ERR 12 unknown command". Typed characters are echoed, as a
shell does, except the password (and all of them with --no-echo).

--transcript PREFIX keeps every byte the device received in PREFIX.rx and
every byte it sent in PREFIX.tx. SIGTERM or SIGINT ends it and removes the
link.
"""

import argparse
import contextlib
import os
import select
import signal
import sys
import time
import tty


@contextlib.contextmanager
def stops_held():
    """Holds SIGTERM and SIGINT back while the body runs: a stop never
    falls between a write or read and its transcript, which would leave out
    bytes the peer has already seen."""
    stops = {signal.SIGTERM, signal.SIGINT}
    signal.pthread_sigmask(signal.SIG_BLOCK, stops)
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, stops)


class Device:
    def __init__(self, fd, late, echo, rx, tx):
        self.fd = fd
        self.late = late
        self.echo = echo
        self.rx = rx
        self.tx = tx
        self.state = "asleep"
        self.line = b""
        self.user = b""
        self.pending = []  # (due, bytes), in order

    def say(self, data, after=0.0):
        now = time.monotonic()
        due = now + after
        if self.pending:
            due = max(due, self.pending[-1][0])
        self.pending.append((due, data))

    def flush_due(self):
        now = time.monotonic()
        while self.pending and self.pending[0][0] <= now:
            _, data = self.pending.pop(0)
            with stops_held():
                os.write(self.fd, data)
                if self.tx:
                    self.tx.write(data)
                    self.tx.flush()

    def next_due(self):
        return self.pending[0][0] if self.pending else None

    def feed(self, data):
        if self.rx:
            self.rx.write(data)
            self.rx.flush()
        for i in range(len(data)):
            self.byte(data[i:i + 1])

    def byte(self, b):
        if self.state == "asleep":
            if b == b"\r":
                self.state = "login"
                self.say(b"\r\nboot: ROM v1.2, RAM 64K ok\r\nlogin: ")
            return
        if b == b"\n":
            return
        if b != b"\r":
            self.line += b
            if self.echo and self.state != "password":
                self.say(b)
            return
        line, self.line = self.line, b""
        self.enter(line)

    def enter(self, line):
        if self.state == "login":
            self.user = line
            self.state = "password"
            self.say(b"\r\nPassword: ")
        elif self.state == "password":
            if self.user == b"admin" and line == b"secret":
                self.state = "shell"
                self.say(b"\r\nWelcome, admin\r\n> ")
            else:
                self.state = "login"
                self.say(b"\r\nLogin incorrect\r\nlogin: ")
        elif self.state == "shell":
            self.command(line)

    def command(self, line):
        if line == b"status":
            self.say(b"\r\nUPTIME 1234 s\r\nTEMP 41.5 C\r\nMODE run\r\nOK\r\n> ")
        elif line.startswith(b"echo "):
            self.say(b"\r\n" + line[5:] + b"\r\n> ")
        elif line == b"late":
            self.say(b"\r\n")
            self.say(b"DONE\r\n> ", self.late)
        elif line == b"hang":
            pass
        elif line == b"logout":
            self.state = "login"
            self.say(b"\r\nbye\r\nlogin: ")
        elif line == b"":
            self.say(b"\r\n> ")
        else:
            self.say(b"\r\nERR 12 unknown command\r\n> ")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--link", required=True)
    parser.add_argument("--late", type=float, default=1.0)
    parser.add_argument("--no-echo", action="store_true")
    parser.add_argument("--transcript")
    args = parser.parse_args()

    master, slave = os.openpty()
    tty.setraw(slave)
    # The slave stays open here, so the master never reads a hang-up while
    # no program has the device open.
    slave_name = os.ttyname(slave)
    if os.path.lexists(args.link):
        os.remove(args.link)
    os.symlink(slave_name, args.link)

    rx = tx = None
    if args.transcript:
        rx = open(args.transcript + ".rx", "wb")
        tx = open(args.transcript + ".tx", "wb")

    class Stop(Exception):
        pass

    def on_signal(*_):
        raise Stop()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    device = Device(master, args.late, not args.no_echo, rx, tx)
    print("ready " + args.link, flush=True)
    try:
        while True:
            due = device.next_due()
            timeout = None if due is None else max(0.0, due - time.monotonic())
            readable, _, _ = select.select([master], [], [], timeout)
            if readable:
                with stops_held():
                    try:
                        data = os.read(master, 4096)
                    except OSError:
                        data = b""
                    if data:
                        device.feed(data)
            device.flush_due()
    except Stop:
        pass
    finally:
        if os.path.islink(args.link):
            os.remove(args.link)
        for f in (rx, tx):
            if f:
                f.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
