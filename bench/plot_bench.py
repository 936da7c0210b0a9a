#!/usr/bin/python3
"""The program with the plot open against the panes alone, a far end of 16
comma-separated values per line on a pty.

    plot_bench.py PROGRAM [--plot] [--lines 3600000] [--paced 60] [--json FILE]

Starts PROGRAM on an X server of its own (Xvfb) with Com1 mapped to a pty
(os.openpty, raw), opens the port from the keyboard (Port > Port Open) and,
with --plot, the plot window (View > Plot...). Then:

- compressed: writes --lines lines (an hour at 1,000 lines a second by
  default) as fast as the program takes them, and reads the program's peak
  resident memory (VmHWM) after 600,000 lines (ten minutes of data) and at
  the end; reports the lines per second taken;
- paced: writes 1,000 lines a second for --paced seconds and reports the
  program's processor time over them as a share of one core.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import tty


def status_kb(pid, field):
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            if line.startswith(field):
                return int(line.split()[1])
    return 0


def cpu_s(pid):
    with open(f'/proc/{pid}/stat') as f:
        parts = f.read().rsplit(')', 1)[1].split()
    return (int(parts[11]) + int(parts[12])) / os.sysconf('SC_CLK_TCK')


def line_of(n):
    values = [str(n % 1000)] + ['%.3f' % ((n * 7919 + c * 104729) % 20000 / 100.0 - 100) for c in range(1, 16)]
    return (','.join(values) + '\r\n').encode()


def write_all(fd, data):
    view = memoryview(data)
    while view:
        n = os.write(fd, view)
        view = view[n:]


def xdo(env, *args):
    return subprocess.run(['xdotool', *args], env=env, check=False, capture_output=True, text=True).stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('program')
    ap.add_argument('--plot', action='store_true')
    ap.add_argument('--lines', type=int, default=3_600_000)
    ap.add_argument('--paced', type=int, default=60)
    ap.add_argument('--json')
    a = ap.parse_args()
    a.program = os.path.abspath(a.program)

    work = tempfile.mkdtemp(prefix='plotbench-')
    master, slave = os.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    device = os.ttyname(slave)
    with open(os.path.join(work, 'Velmora II.ini'), 'w') as f:
        f.write(f'[Ports]\nCom1={device}\n[Plot]\nReader=Numbers\n')
    display = ':%d' % (90 + os.getpid() % 50)
    xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=work)
    env.pop('QT_QPA_PLATFORM', None)
    time.sleep(1.5)
    prog = subprocess.Popen([a.program], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = {'plot': a.plot, 'lines': a.lines}
    try:
        wid = xdo(env, 'search', '--sync', '--onlyvisible', '--name', '^Velmora II$').split()[0]
        time.sleep(3.5)   # the splash
        xdo(env, 'windowfocus', '--sync', wid, 'key', '--clearmodifiers', 'alt+p', 'o')
        time.sleep(1)
        if a.plot:
            xdo(env, 'windowfocus', '--sync', wid, 'key', '--clearmodifiers', 'alt+v', 'p')
            xdo(env, 'search', '--sync', '--onlyvisible', '--name', '^Plot - Com1$')
            time.sleep(1)
        base_rss = status_kb(prog.pid, 'VmRSS:')
        start = time.monotonic()
        chunk = 1000
        for n in range(0, a.lines, chunk):
            write_all(master, b''.join(line_of(i) for i in range(n, n + chunk)))
            if n + chunk == 600_000:
                time.sleep(1)
                result['hwm_10min_kb'] = status_kb(prog.pid, 'VmHWM:')
        elapsed = time.monotonic() - start
        time.sleep(2)
        result['compressed_lines_per_s'] = round(a.lines / elapsed)
        result['hwm_60min_kb'] = status_kb(prog.pid, 'VmHWM:')
        result['rss_start_kb'] = base_rss
        # Paced: 1,000 lines a second.
        c0 = cpu_s(prog.pid)
        t0 = time.monotonic()
        n = a.lines
        while True:
            now = time.monotonic() - t0
            if now >= a.paced:
                break
            due = int(now * 1000)
            target = a.lines + due
            if target > n:
                write_all(master, b''.join(line_of(i) for i in range(n, target)))
                n = target
            time.sleep(0.002)
        result['paced_cpu_share'] = round((cpu_s(prog.pid) - c0) / (time.monotonic() - t0), 4)
        result['alive'] = prog.poll() is None
    finally:
        prog.terminate()
        try:
            prog.wait(10)
        except subprocess.TimeoutExpired:
            prog.kill()
        xvfb.terminate()
        xvfb.wait()
    print(json.dumps(result))
    if a.json:
        with open(a.json, 'w') as f:
            json.dump(result, f)


if __name__ == '__main__':
    sys.exit(main())
