#!/usr/bin/python3
"""A person's plot session, under Xvfb, against a sensor on a socat pty.

    plot_trial.py PROGRAM OUT_DIR [--hour-lines 3600000]

A sensor on one end of a socat pty pair prints "t:21.5 h:40.2" lines 50
times a second; the program has Com1 mapped to the other end and the Labels
reader in section [Plot] of its settings. From the keyboard and mouse
(xdotool) it opens the port and View > Plot..., fixes the Y scale at 15 to
45, zooms with the wheel, hovers, pauses and runs, exports the CSV (Ctrl+S)
and the picture (Ctrl+Shift+S), then takes an hour of lines as fast as it
reads them (compressed). Pictures of the screen go to OUT_DIR
(plot-*.png), with the CSV and the picture the program saved.
"""
import argparse
import math
import os
import random
import subprocess
import sys
import tempfile
import threading
import time


def run(env, *args):
    return subprocess.run(list(args), env=env, check=False, capture_output=True, text=True).stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('program')
    ap.add_argument('out')
    ap.add_argument('--hour-lines', type=int, default=3_600_000)
    a = ap.parse_args()
    a.program = os.path.abspath(a.program)
    os.makedirs(a.out, exist_ok=True)
    out = os.path.abspath(a.out)
    work = tempfile.mkdtemp(prefix='plottrial-')
    dev, sensor_end = os.path.join(work, 'dev'), os.path.join(work, 'sensor')
    socat = subprocess.Popen(['socat', f'pty,raw,echo=0,link={dev}', f'pty,raw,echo=0,link={sensor_end}'],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(50):
        if os.path.exists(dev) and os.path.exists(sensor_end):
            break
        time.sleep(0.1)
    with open(os.path.join(work, 'Velmora II.ini'), 'w') as f:
        f.write(f'[Ports]\nCom1={dev}\n[Plot]\nReader=Labels\n')
    display = ':%d' % (150 + os.getpid() % 50)
    xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', '1600x900x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=work)
    env.pop('QT_QPA_PLATFORM', None)
    time.sleep(1.5)
    prog = subprocess.Popen([a.program], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    stop = threading.Event()
    fast = threading.Event()
    sent = [0]

    def sensor():
        fd = os.open(sensor_end, os.O_WRONLY)
        n = 0
        rnd = random.Random(1)
        while not stop.is_set():
            if fast.is_set() and sent[0] < a.hour_lines:
                block = []
                for _ in range(1000):
                    s = n / 50.0
                    block.append('t:%.2f h:%.2f\r\n' % (21.5 + 2 * math.sin(s / 30), 40 + 5 * math.cos(s / 45)))
                    n += 1
                os.write(fd, ''.join(block).encode())
                sent[0] += 1000
                continue
            s = n / 50.0
            t = 21.5 + 2 * math.sin(s / 3) + rnd.uniform(-0.2, 0.2)
            h = 40.2 + 6 * math.cos(s / 5) + rnd.uniform(-0.5, 0.5)
            os.write(fd, b't:%.1f h:%.1f\r\n' % (t, h))
            if n % 250 == 0:
                os.write(fd, b'sensor ok\r\n')
            n += 1
            time.sleep(0.02)
        os.close(fd)

    def shot(name):
        run(env, 'import', '-window', 'root', os.path.join(out, name))

    try:
        wid = run(env, 'xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Velmora II$').split()[0]
        time.sleep(3.5)
        run(env, 'xdotool', 'windowmove', wid, '0', '0')
        run(env, 'xdotool', 'windowfocus', '--sync', wid, 'key', '--clearmodifiers', 'alt+p', 'o')
        time.sleep(0.5)
        threading.Thread(target=sensor, daemon=True).start()
        run(env, 'xdotool', 'windowfocus', '--sync', wid, 'key', '--clearmodifiers', 'alt+v', 'p')
        plot = run(env, 'xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Plot - Com1$').split()[0]
        time.sleep(12)
        shot('plot-auto.png')
        # Y fixed: Tab from the reader box to Auto, then the two limits.
        run(env, 'xdotool', 'windowfocus', '--sync', plot, 'key', 'Tab', 'Tab', 'Tab', 'space', 'Tab')
        run(env, 'xdotool', 'type', '--delay', '30', '15')
        run(env, 'xdotool', 'key', 'Tab')
        run(env, 'xdotool', 'type', '--delay', '30', '45')
        time.sleep(2)
        geo = run(env, 'xdotool', 'getwindowgeometry', plot)
        x, y = [int(v) for v in geo.split('Position: ')[1].split()[0].split(',')]
        w, h = [int(v) for v in geo.split('Geometry: ')[1].split()[0].split('x')]
        cx, cy = x + w // 2, y + h // 2
        run(env, 'xdotool', 'mousemove', str(cx + 200), str(cy))
        for _ in range(3):
            run(env, 'xdotool', 'click', '4')
            time.sleep(0.3)
        time.sleep(3)
        run(env, 'xdotool', 'mousemove', str(cx + 150), str(cy + 20))
        time.sleep(1)
        shot('plot-sensor-full.png')
        # Pause, wait, run.
        # From the maximum box: Right Y's Auto, then Pause.
        run(env, 'xdotool', 'windowfocus', '--sync', plot, 'key', 'Tab', 'Tab', 'space')
        time.sleep(3)
        shot('plot-paused.png')
        run(env, 'xdotool', 'key', 'space')
        time.sleep(1)
        # Export: Ctrl+S, then the picture with Ctrl+Shift+S.
        csv = os.path.join(out, 'plot-trial.csv')
        png = os.path.join(out, 'plot-trial-saved.png')
        for path in (csv, png):
            if os.path.exists(path):
                os.remove(path)
        run(env, 'xdotool', 'windowfocus', '--sync', plot, 'key', '--clearmodifiers', 'ctrl+s')
        dialog = run(env, 'xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Export Plot to CSV$').split()[0]
        run(env, 'xdotool', 'windowfocus', '--sync', dialog, 'type', '--delay', '5', csv)
        run(env, 'xdotool', 'key', 'Return')
        time.sleep(2)
        run(env, 'xdotool', 'windowfocus', '--sync', plot, 'key', '--clearmodifiers', 'ctrl+shift+s')
        dialog = run(env, 'xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Save Plot Image$').split()[0]
        run(env, 'xdotool', 'windowfocus', '--sync', dialog, 'type', '--delay', '5', png)
        run(env, 'xdotool', 'key', 'Return')
        time.sleep(2)
        print('csv lines', sum(1 for _ in open(csv)) if os.path.exists(csv) else 'missing')
        print('png bytes', os.path.getsize(png) if os.path.exists(png) else 'missing')
        # An hour of lines, as fast as the program takes them.
        t0 = time.monotonic()
        fast.set()
        while sent[0] < a.hour_lines and prog.poll() is None:
            time.sleep(1)
        print('hour of lines: %d in %.0f s, program %s' % (sent[0], time.monotonic() - t0,
                                                          'running' if prog.poll() is None else 'ended'))
        time.sleep(3)
        shot('plot-after-hour.png')
        with open(f'/proc/{prog.pid}/status') as f:
            for line in f:
                if line.startswith(('VmHWM', 'VmRSS')):
                    print(line.strip())
    finally:
        stop.set()
        prog.terminate()
        try:
            prog.wait(10)
        except subprocess.TimeoutExpired:
            prog.kill()
        socat.terminate()
        xvfb.terminate()
        xvfb.wait()


if __name__ == '__main__':
    sys.exit(main())
