#!/usr/bin/python3
"""A Modbus RTU bus for trying the HEX view by hand: joins a master and a
slave that sit on two serial devices, and hands a copy of everything on the
bus to a third device, as a terminal tapped onto an RS-485 pair sees it.

    modbus_tap.py [--baud N] MASTER_SIDE SLAVE_SIDE TAP_SIDE

Each is a device path (the far ends of pty pairs made with socat). A pty
carries bytes at once, so the bus paces them as the wire would: one
character (10 bits, 8N1) at a time at the given speed (9600 unless
given), and one talker at a time. A talker's frame goes on the bus only
after 3.5 character times of silence, counted from the last byte actually
written, the gap RTU frames are told apart by. The slave here answers as
soon as its request is complete, which an RTU device cannot do: it knows
that the request has ended only once the line has been quiet for 3.5
characters. So its answer is held for that long before it counts as
given, and the bus then shows the silence a device gives, 3.5 characters
and its own time to answer. Runs until killed.
"""
import argparse
import os
import select
import sys
import termios
import time
import tty


def open_raw(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    return fd


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--baud", type=int, default=9600)
    parser.add_argument("master")
    parser.add_argument("slave")
    parser.add_argument("tap")
    args = parser.parse_args()
    char_s = 10.0 / args.baud
    master, slave, tap = (open_raw(p) for p in (args.master, args.slave, args.tap))
    other = {master: slave, slave: master}
    due = []             # (when the byte has crossed the bus, its talker, the byte)
    bus_free = 0.0       # when the last byte queued will have crossed the bus
    last_written = 0.0   # when the last byte was actually written
    talker = None
    while True:
        now = time.monotonic()
        while due and due[0][0] <= now:
            _, source, byte = due.pop(0)
            os.write(other[source], byte)
            os.write(tap, byte)
            last_written = time.monotonic()
        timeout = max(0.0, due[0][0] - now) if due else None
        ready, _, _ = select.select([master, slave, tap], [], [], timeout)
        now = time.monotonic()
        for fd in ready:
            data = os.read(fd, 4096)
            if fd == tap:
                continue   # the terminal only listens
            start = max(now, bus_free)
            if fd == slave:
                # The slave starts on its answer once it has seen the
                # request end.
                start = max(start, now + 3.5 * char_s)
            if talker is not None and talker != fd:
                start = max(start, bus_free + 3.5 * char_s, last_written + 3.5 * char_s)
            talker = fd
            for i in range(len(data)):
                bus_free = start + (i + 1) * char_s
                due.append((bus_free, fd, data[i:i + 1]))

if __name__ == "__main__":
    sys.exit(main())
