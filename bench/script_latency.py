#!/usr/bin/env python3
"""How fast a script answers: the far end of a pseudo-terminal asks a line,
the script under test expects its line end and answers one byte. The time is
taken at the far end, from its write of the question's last byte to the
arrival of the answer's first byte, so it holds both trips through the
pseudo-terminal. The same exchange is driven by velmora --script and by
Debian's expect.

    python3 bench/script_latency.py [--velmora build/velmora] [--count 1000]
"""
import argparse
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time
import tty

LUA = """-- answers each question with one byte
send("R")
for i = 1, {count} do
  if not expect("\\n", 5) then fail("no question " .. i) end
  send("A")
end
"""

EXP = """set timeout 5
set fd [open [lindex $argv 0] {{RDWR NOCTTY}}]
fconfigure $fd -translation binary -buffering none
spawn -noecho -open $fd
log_user 0
send "R"
for {{set i 1}} {{$i <= {count}}} {{incr i}} {{
    expect {{
        -ex "\\n" {{}}
        timeout {{ puts stderr "no question $i"; exit 1 }}
    }}
    send "A"
}}
exit 0
"""


def read_byte(fd, want, deadline):
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"no {want!r}")
        r, _, _ = select.select([fd], [], [], left)
        if r:
            data = os.read(fd, 1)
            if data == want:
                return time.perf_counter_ns()


def run(command, count):
    master, slave = os.openpty()
    tty.setraw(slave)
    path = os.ttyname(slave)
    proc = subprocess.Popen(command + [path] if command[0] == "expect" else
                            [a.replace("@DEVICE@", path) for a in command],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        read_byte(master, b"R", time.monotonic() + 20)
        times = []
        for i in range(count):
            os.write(master, b"Q%d\r\n" % i)
            t0 = time.perf_counter_ns()
            t1 = read_byte(master, b"A", time.monotonic() + 5)
            times.append((t1 - t0) / 1000.0)
        status = proc.wait(timeout=20)
        if status != 0:
            sys.exit(f"{command[0]} ended with {status}: {proc.stderr.read().decode()}")
        return times
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait()
        os.close(master)
        os.close(slave)


def report(name, times):
    times = sorted(times)
    p99 = times[int(len(times) * 0.99) - 1]
    over = sum(1 for t in times if t > 2000)
    print(f"{name:8s} median {statistics.median(times):8.1f} us   p99 {p99:8.1f} us   max {times[-1]:8.1f} us"
          f"   over 2 ms: {over} of {len(times)}")


LOGIN = """-- logs in and out of the test device, counting misses
local misses = 0
local function must(text)
  if not expect(text, 5) then misses = misses + 1 end
end
send("\\r")
for i = 1, {count} do
  must("login: ")
  send("admin\\r") must("Password: ")
  send("secret\\r") must("> ")
  send("logout\\r") must("bye")
end
if misses > 0 then fail(misses .. " misses") end
"""


def logins(velmora, count, folder):
    lua = os.path.join(folder, "logins.lua")
    with open(lua, "w") as f:
        f.write(LOGIN.format(count=count))
    link = os.path.join(folder, "device")
    here = os.path.dirname(os.path.abspath(__file__))
    device = subprocess.Popen([sys.executable, os.path.join(here, "..", "tests", "support", "fakedevice.py"),
                               "--link", link], stdout=subprocess.PIPE)
    try:
        if not device.stdout.readline().startswith(b"ready"):
            sys.exit("the test device did not start")
        t0 = time.monotonic()
        done = subprocess.run([velmora, "--script", lua, "--device", link],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds = time.monotonic() - t0
        print(f"logins   {count} cycles in {seconds:.2f} s, exit status {done.returncode}"
              f" {done.stderr.decode().strip()}")
    finally:
        device.terminate()
        device.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velmora", default="build/velmora")
    ap.add_argument("--count", type=int, default=1000)
    ap.add_argument("--logins", type=int, default=1000, help="login cycles against the test device")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as d:
        lua = os.path.join(d, "answer.lua")
        with open(lua, "w") as f:
            f.write(LUA.format(count=args.count))
        exp = os.path.join(d, "answer.exp")
        with open(exp, "w") as f:
            f.write(EXP.format(count=args.count))
        env_cmd = [args.velmora, "--script", lua, "--device", "@DEVICE@"]
        os.environ.pop("DISPLAY", None)
        os.environ["XDG_CONFIG_HOME"] = d
        report("velmora", run(env_cmd, args.count))
        report("expect", run(["expect", "-f", exp], args.count))
        if args.logins:
            logins(args.velmora, args.logins, d)


if __name__ == "__main__":
    main()
