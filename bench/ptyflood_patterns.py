#!/usr/bin/python3
"""The shared flood harness with one more data pattern.

    ptyflood_patterns.py HARNESS [harness options...]

runs HARNESS (ptyflood2.py) with its own options, and --pattern may also be
"nobreak": printable ASCII with no CR or LF at all, as a device that streams
without line ends sends it. load(HARNESS) gives the harness as a module with
the same pattern, for checking a log against what was sent.
"""
import argparse
import random
import sys
import types

EXTRA = ('nobreak',)


def nobreak_block():
    alphabet = b'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:;-_=+#'
    rnd = random.Random(11)
    return bytes(rnd.choice(alphabet) for _ in range(1 << 20))   # 1 MiB


def load(path):
    # The harness is a script, not an installed module: load it from its file.
    flood = types.ModuleType('ptyflood2')
    flood.__file__ = path
    sys.modules['ptyflood2'] = flood
    with open(path) as source:
        exec(compile(source.read(), path, 'exec'), flood.__dict__)
    own = flood.make_block

    def make_block(pattern):
        return nobreak_block() if pattern == 'nobreak' else own(pattern)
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
