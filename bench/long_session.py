#!/usr/bin/python3
"""A long session: one flood of many megabytes into the program, then the
switch of the display mode there and back.

    long_session.py HARNESS PROGRAM [--mb 100] [--pattern mixed] [--hex] [--json FILE]

Starts PROGRAM under a private Xvfb with its port Com1 mapped to a pty (the
shared flood harness HARNESS supplies the X server, the ping and the
process helpers), opens the port with velmora_open.sh (first selecting HEX
with --hex) and writes --mb megabytes as fast as the program takes them.
Reports the rate of every tenth of the flood (the last against the first),
resident memory before and after, the longest unanswered _NET_WM_PING
during the flood, and then, for a click on the other display mode button
and one back: the time until the window answers again (a ping sent 1 ms
after the click) and, into HEX, until the "HEX Warning" window is mapped.
"""
import argparse
import json
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ptyflood_patterns  # noqa: E402

# The display mode buttons, in the main window's coordinates.
BUTTONS = {'ASCII': (571, 420), 'HEX': (641, 420)}


def rss_kb(pid):
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('harness')
    ap.add_argument('program')
    ap.add_argument('--mb', type=float, default=100)
    ap.add_argument('--pattern', default='mixed')
    ap.add_argument('--hex', action='store_true')
    ap.add_argument('--json')
    a = ap.parse_args()
    flood = ptyflood_patterns.load(a.harness)
    from Xlib import X, display
    from Xlib.ext import xtest

    res = dict(label='velmora-long' + ('-hex' if a.hex else ''), pattern=a.pattern, MB=a.mb)
    home = tempfile.mkdtemp(prefix='long_session.')
    conf = os.path.join(home, '.config')
    os.makedirs(conf)
    master, sfd = pty.openpty()
    tty.setraw(sfd)
    name = os.ttyname(sfd)
    with open(os.path.join(conf, 'Velmora II.ini'), 'w') as f:
        f.write(f'[Ports]\nCom1={name}\n')
    logf = open(os.path.join(home, 'program.log'), 'wb')
    xv, dpy = flood.start_xvfb(logf)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=conf, XDG_RUNTIME_DIR=home, DISPLAY=dpy, NO_AT_BRIDGE='1')
    proc = subprocess.Popen([os.path.realpath(a.program)], env=env, cwd=home, stdout=logf, stderr=logf,
                            start_new_session=True)
    pinger = None
    try:
        opener = ['sh', os.path.join(HERE, 'velmora_open.sh')] + (['--hex'] if a.hex else [])
        end = time.time() + 60
        while not flood.holders(flood.tree_pids(proc.pid), name):
            if time.time() > end or proc.poll() is not None:
                raise SystemExit('the program did not open its port')
            subprocess.run(opener, env=env, stdout=logf, stderr=logf, timeout=30)
            time.sleep(1)
        time.sleep(2)
        wid = flood.find_windows(dpy, {proc.pid})[0]
        pinger = flood.Pinger(dpy, wid, interval=0.02)
        pinger.start()

        # The flood, timed in tenths.
        block = flood.make_block(a.pattern)
        total = int(a.mb * 1e6)
        tenth = total // 10
        mv = memoryview(block + block[:4096])
        rss0 = rss_kb(proc.pid)
        marks = []
        sent = 0
        t0 = time.perf_counter()
        while sent < total:
            select.select([], [master], [], 1)
            off = sent % len(block)
            sent += os.write(master, mv[off:off + min(4096, total - sent)])
            if sent >= (len(marks) + 1) * tenth:
                marks.append(time.perf_counter())
        while flood.inq(sfd):
            time.sleep(0.001)
        t1 = time.perf_counter()
        rates = [round(tenth / 1e6 / (b - a_), 2) for a_, b in zip([t0] + marks, marks)]
        res.update(MBps=round(total / 1e6 / (t1 - t0), 2), tenths_MBps=rates,
                   last_vs_first=round(rates[-1] / rates[0], 2))
        pinger.stop()
        r = sorted(pinger.rtts)
        res['ping_max_ms'] = round(1000 * r[-1], 1) if r else None
        pinger = None
        time.sleep(1)
        res.update(rss0_mb=round(rss0 / 1024, 1), rss_mb=round(rss_kb(proc.pid) / 1024, 1),
                   rss_growth_mb=round((rss_kb(proc.pid) - rss0) / 1024, 1))

        # The switches: a click made through XTEST, then a ping 1 ms later.
        d = display.Display(dpy)
        root = d.screen().root
        win = d.create_resource_object('window', wid)
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        ping = flood.Pinger(dpy, wid)

        def click(button):
            x, y = BUTTONS[button]
            at = root.translate_coords(win, x, y)
            xtest.fake_input(d, X.MotionNotify, x=at.x, y=at.y)
            xtest.fake_input(d, X.ButtonPress, 1)
            xtest.fake_input(d, X.ButtonRelease, 1)
            d.sync()
            return time.perf_counter()

        def warning_mapped(since, limit=10.0):
            while time.perf_counter() - since < limit:
                while d.pending_events():
                    e = d.next_event()
                    if e.type == X.MapNotify:
                        try:
                            if e.window.get_wm_name() == 'HEX Warning':
                                return time.perf_counter()
                        except Exception:
                            pass
                select.select([d.fileno()], [], [], 0.005)
            return None

        for n, button in enumerate(['ASCII', 'HEX'] if a.hex else ['HEX', 'ASCII']):
            while d.pending_events():
                d.next_event()
            t = click(button)
            time.sleep(0.001)
            rtt = ping.ping_once(900 + n, 60)
            answered = time.perf_counter()
            res[f'to_{button}_answer_ms'] = round(1000 * (answered - t), 1) if rtt is not None else None
            if button == 'HEX':
                shown = warning_mapped(t)
                res['to_HEX_warning_ms'] = round(1000 * (shown - t), 1) if shown else None
                time.sleep(0.5)
                subprocess.run(['xdotool', 'search', '--sync', '--onlyvisible', '--name', '^HEX Warning$',
                                'windowfocus', '--sync', 'key', 'Return'], env=env, timeout=20,
                               stdout=logf, stderr=logf)
            time.sleep(1)
        ping.d.close()
        d.close()
    finally:
        if pinger:
            pinger.stop_ev.set()
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(3)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait(3)
        xv.terminate()
        xv.wait(5)
        os.close(master)
        os.close(sfd)
        logf.close()
        # QSerialPort's lock file, left behind by a program ended by a signal.
        lock = '/var/lock/LCK..' + name[len('/dev/'):].replace('/', '_')
        try:
            with open(lock) as f:
                owner = int((f.read().split() or ['0'])[0])
            if owner and not flood.pid_alive(owner):
                os.unlink(lock)
        except (OSError, ValueError):
            pass
        shutil.rmtree(home, ignore_errors=True)
    print('LONG ' + ' '.join(f'{k}={v}' for k, v in res.items()), flush=True)
    if a.json:
        with open(a.json, 'a') as f:
            f.write(json.dumps(res) + '\n')


if __name__ == '__main__':
    main()
