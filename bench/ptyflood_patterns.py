#!/usr/bin/python3
"""The shared flood harness with one more data pattern.

    ptyflood_patterns.py HARNESS [harness options...]

runs HARNESS (ptyflood2.py) with its own options, and --pattern may also be
"nobreak": printable ASCII with no CR or LF at all, as a device that streams
without line ends sends it; or "lscolor": the coloured listing `ls --color`
prints on a serial console, with UTF-8 names among the ASCII ones. load(HARNESS) gives the harness as a module with
the same pattern, for checking a log against what was sent.
"""
import argparse
import random
import sys
import types

EXTRA = ('nobreak', 'lscolor')


def nobreak_block():
    alphabet = b'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:;-_=+#'
    rnd = random.Random(11)
    return bytes(rnd.choice(alphabet) for _ in range(1 << 20))   # 1 MiB


def lscolor_block():
    rnd = random.Random(12)
    names = [b'bin', b'etc', b'home', b'usr', b'var', b'notes.txt', b'build.sh', b'core.img',
             'café'.encode(), '日本語'.encode(), 'naïve €'.encode(), b'README.md']
    colours = [b'01;34', b'01;32', b'00', b'01;31', b'01;36', b'40;33;01']
    out = bytearray()
    while len(out) < (1 << 20):
        line = bytearray()
        for _ in range(rnd.randint(2, 6)):
            line += b'\x1b[' + rnd.choice(colours) + b'm' + rnd.choice(names) + b'\x1b[0m  '
        out += bytes(line) + b'\r\n'
    return bytes(out[:1 << 20])


def load(path):
    # The harness is a script, not an installed module: load it from its file.
    flood = types.ModuleType('ptyflood2')
    flood.__file__ = path
    sys.modules['ptyflood2'] = flood
    with open(path) as source:
        exec(compile(source.read(), path, 'exec'), flood.__dict__)
    own = flood.make_block

    def make_block(pattern):
        if pattern == 'nobreak':
            return nobreak_block()
        if pattern == 'lscolor':
            return lscolor_block()
        return own(pattern)
    flood.make_block = make_block
    return flood


def main():
    flood = load(sys.argv[1])
    sys.argv = [sys.argv[1]] + sys.argv[2:]
    # The harness offers its own patterns on the command line; add ours.
    add_argument = argparse.ArgumentParser.add_argument

    def with_extra(self, *names, **kw):
        if '--pattern' in names:
            kw['choices'] = list(kw['choices']) + list(EXTRA)
        return add_argument(self, *names, **kw)
    argparse.ArgumentParser.add_argument = with_extra
    flood.main()


if __name__ == '__main__':
    main()
