#!/usr/bin/python3
"""A far end for the XMODEM tests, played by the python3-xmodem package on
standard input and output (a terminal device).

    xmodempeer.py send MODE FILE      MODE: xmodem or xmodem1k
    xmodempeer.py receive MODE FILE   MODE: crc or checksum

Exits 0 when the transfer succeeded, 1 when it failed.
"""
import os
import select
import sys
import termios
import tty

from xmodem import XMODEM


def main():
    action, mode, path = sys.argv[1:4]
    fd_in, fd_out = 0, 1
    tty.setraw(fd_in)

    def getc(size, timeout=1):
        data = b""
        while len(data) < size:
            ready, _, _ = select.select([fd_in], [], [], timeout)
            if not ready:
                return data or None
            chunk = os.read(fd_in, size - len(data))
            if not chunk:
                return data or None
            data += chunk
        return data

    def putc(data, timeout=1):
        os.write(fd_out, data)
        return len(data)

    if action == "send":
        modem = XMODEM(getc, putc, mode=mode)
        with open(path, "rb") as stream:
            ok = modem.send(stream, retry=16, timeout=10, quiet=True)
    else:
        modem = XMODEM(getc, putc)
        with open(path, "wb") as stream:
            ok = modem.recv(stream, crc_mode=1 if mode == "crc" else 0, retry=16, timeout=10, quiet=True) is not None
    termios.tcdrain(fd_out)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
