#!/usr/bin/python3
"""A long session: one flood of many megabytes into the program, then the
switch of the display mode there and back; or, with --day, a day of
commands and replies in a few minutes.

    long_session.py HARNESS PROGRAM [--mb 100] [--pattern mixed] [--hex] [--json FILE]
    long_session.py HARNESS PROGRAM --day 50000 [--hex] [--record] [--json FILE]

Starts PROGRAM under a private Xvfb with its port Com1 mapped to a pty (the
shared flood harness HARNESS supplies the X server, the ping and the
process helpers), opens the port with velmora_open.sh (first selecting HEX
with --hex) and writes --mb megabytes as fast as the program takes them.
Reports the rate of every tenth of the flood (the last against the first),
resident memory before and after, the longest unanswered _NET_WM_PING
during the flood, and then, for a click on the other display mode button
and one back: the time until the window answers again (a ping sent 1 ms
after the click) and, into HEX, until the "HEX Warning" window is mapped.

With --day COUNT the far end on the pty answers every line: the program,
with its window and panes, runs a Lua script from the Script menu (Run
Script..., the path typed into the file dialog) that sends a 100-character
command (99 characters and CR) and waits for the 100-character reply (98
characters and CR LF), COUNT times. Reported: the time of each exchange at
the far end (from one command's arrival to the next one's: the reply read,
shown and matched, and the next command sent), the first 5,000 against the
last 5,000; the time from each reply's write to the next drawing on the
screen (X DAMAGE on the root window: text on screen); the longest
unanswered _NET_WM_PING throughout; and resident memory at the start and
the end, sampled every tenth.
"""
import argparse
import bisect
import json
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import statistics
import tempfile
import threading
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


# The script of the day run: a 100-character command (99 characters and CR),
# then the reply's line end, COUNT times.
DAY_LUA = """-- a day of commands and replies
for i = 1, {count} do
  send(string.format("%06d", i) .. string.rep("c", 93) .. "\\r")
  if not expect("\\r\\n", 10) then fail("no reply " .. i) end
end
"""

# The far end's reply: 98 characters and CR LF; the first six count.
REPLY_FILL = b'r' * 92


def percentile(values, share):
    v = sorted(values)
    return v[min(len(v) - 1, int(share * len(v)))] if v else None


def day(a, flood, proc, home, env, logf, master, dpy, wid, pinger, res):
    """The day run; returns the pinger, stopped."""
    n = a.day
    script = os.path.join(home, 'day.lua')
    with open(script, 'w') as f:
        f.write(DAY_LUA.format(count=n))
    # A HEX Warning left by the opener is answered first.
    subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^HEX Warning$', 'windowfocus', '--sync', 'key',
                    'Return'], env=env, stdout=logf, stderr=logf, timeout=20)
    # Every drawing on the screen, timed where the far end is timed.
    dw = flood.DamageWatch(dpy)
    drawn = []
    stop = threading.Event()

    def watch():
        while not stop.is_set():
            drawn.extend(t for t, _ in dw.events(0.05))
    watcher = threading.Thread(target=watch, daemon=True)
    watcher.start()
    rss = [rss_kb(proc.pid)]
    subprocess.run(['xdotool', 'windowfocus', '--sync', str(wid), 'key', '--clearmodifiers', 'alt+s', 'Return'],
                   env=env, stdout=logf, stderr=logf, timeout=20)
    dialog = subprocess.run(['xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Run Script$'], env=env,
                            stdout=subprocess.PIPE, stderr=logf, timeout=20).stdout.split()[0].decode()
    subprocess.run(['xdotool', 'windowfocus', '--sync', dialog, 'type', '--delay', '5', script], env=env,
                   stdout=logf, stderr=logf, timeout=30)
    subprocess.run(['xdotool', 'key', 'Return'], env=env, stdout=logf, stderr=logf, timeout=10)

    buf = bytearray()
    came, answered, reads = [], [], []
    tenth = max(1, n // 10)
    deadline = time.time() + 60
    while len(came) < n:
        ready, _, _ = select.select([master], [], [], 1)
        if not ready:
            if time.time() > deadline or proc.poll() is not None:
                raise SystemExit(f'no command after {len(came)} exchanges')
            continue
        got = os.read(master, 65536)
        reads.append(got.count(b"\r"))
        buf += got
        while len(came) < n:
            end = buf.find(b'\r')
            if end < 0:
                break
            came.append(time.perf_counter())
            del buf[:end + 1]
            k = len(came)
            os.write(master, b'%06d' % k + REPLY_FILL + b'\r\n')
            answered.append(time.perf_counter())
            if k % tenth == 0:
                rss.append(rss_kb(proc.pid))
        deadline = time.time() + 30
    time.sleep(1)
    rss.append(rss_kb(proc.pid))
    pinger.stop()
    stop.set()
    watcher.join(5)
    dw.close()

    cycles = [b - a_ for a_, b in zip(came, came[1:])]
    w = min(5000, max(1, len(cycles) // 10))
    first, last = statistics.median(cycles[:w]), statistics.median(cycles[-w:])
    drawn.sort()
    to_screen = []
    for t in answered:
        i = bisect.bisect_left(drawn, t)
        if i < len(drawn):
            to_screen.append(drawn[i] - t)
    res.update(seconds=round(came[-1] - came[0], 1), window=w,
               exchange_first_ms=round(1000 * first, 3), exchange_last_ms=round(1000 * last, 3),
               last_vs_first=round(last / first, 3),
               exchange_mean_first_ms=round(1000 * statistics.mean(cycles[:w]), 3),
               exchange_mean_last_ms=round(1000 * statistics.mean(cycles[-w:]), 3),
               exchange_p99_ms=round(1000 * percentile(cycles, 0.99), 2),
               exchange_max_ms=round(1000 * max(cycles), 1),
               screen_med_ms=round(1000 * statistics.median(to_screen), 2) if to_screen else None,
               screen_p99_ms=round(1000 * percentile(to_screen, 0.99), 2) if to_screen else None,
               screen_max_ms=round(1000 * max(to_screen), 1) if to_screen else None,
               screen_within_17ms=round(sum(d <= 0.017 for d in to_screen) / len(to_screen), 4) if to_screen else None,
               rss0_mb=round(rss[0] / 1024, 1), rss_mb=round(rss[-1] / 1024, 1),
               rss_growth_mb=round((rss[-1] - rss[0]) / 1024, 1),
               rss_tenths_mb=[round(r / 1024, 1) for r in rss])
    res.update(pinger.summary())
    res["commands_per_read_max"] = max(reads)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('harness')
    ap.add_argument('program')
    ap.add_argument('--mb', type=float, default=100)
    ap.add_argument('--pattern', default='mixed')
    ap.add_argument('--hex', action='store_true')
    ap.add_argument('--json')
    ap.add_argument('--day', type=int, default=0, help='exchanges of a command and its reply, instead of the flood')
    ap.add_argument('--record', action='store_true', help='with a session record (--record)')
    a = ap.parse_args()
    flood = ptyflood_patterns.load(a.harness)
    from Xlib import X, display
    from Xlib.ext import xtest

    if a.day:
        res = dict(label='velmora-day' + ('-hex' if a.hex else '') + ('+record' if a.record else ''), exchanges=a.day)
    else:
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
    extra = ['--record', os.path.join(home, 'day.jsonl')] if a.record else []
    proc = subprocess.Popen([os.path.realpath(a.program)] + extra, env=env, cwd=home, stdout=logf, stderr=logf,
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

        if a.day:
            pinger = day(a, flood, proc, home, env, logf, master, dpy, wid, pinger, res)
        else:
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
