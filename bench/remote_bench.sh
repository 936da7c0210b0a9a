#!/bin/bash
# Receive benchmark for remote ports: floods the program's port with MB
# megabytes of mixed bytes (all 256 values) through ser2net on 127.0.0.1,
# with remote port control (rfc2217://) and raw (socket://), beside the same
# flood on the pty itself, in one session.
#
#   bash bench/remote_bench.sh [PROGRAM]
#
# PROGRAM defaults to build/velmora; MB (default 20), RUNS (default 3),
# PATTERNS (default "mixed") and PTYFLOOD (default: ../shared/tools/ptyflood2.py
# from the project folder) come from the environment. Needs xvfb,
# xdotool, python3-xlib, ser2net. The harness counts the processor time of
# the program's whole process tree, ser2net included; the table also gives
# ser2net's share and the program's own.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
program=$(realpath "${1:-$root/build/velmora}")
mb=${MB:-20}
runs=${RUNS:-3}
patterns=${PATTERNS:-mixed}
flood=${PTYFLOOD:-$root/../shared/tools/ptyflood2.py}
json=$(mktemp /tmp/remote_bench.XXXXXX.json)
: > "$json"
prep='mkdir -p "$XDG_CONFIG_HOME" && printf "[Ports]\nCom1=%s\n" {tty} > "$XDG_CONFIG_HOME/Velmora II.ini"'

run() {   # label pattern [harness options...] -- command
    local label=$1 pattern=$2
    shift 2
    /usr/bin/python3 "$flood" --mb "$mb" --runs "$runs" --pattern "$pattern" --xvfb --settle 2 --keep \
        --label "$label" --json "$json" --open-cmd "sh '$here/velmora_open.sh'" "$@" 2>&1 | grep -E '^(RUN|MEDIAN|FAIL)'
}

for pattern in $patterns; do
    run "pty" "$pattern" --prep "$prep" -- "$program"
    run "rfc2217://" "$pattern" -- sh "$here/remote_serve.sh" rfc2217 {tty} "$program"
    run "socket://" "$pattern" -- sh "$here/remote_serve.sh" socket {tty} "$program"
done

/usr/bin/python3 - "$json" <<'PY'
import json, os, shutil, statistics, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
tck = os.sysconf('SC_CLK_TCK')
by = {}
for r in rows:
    if r.get('median_of') or 'MBps' not in r:
        continue
    home = r.get('home')
    s2n = None
    if home and os.path.exists(os.path.join(home, 'ser2net.ticks')):
        s2n = int(open(os.path.join(home, 'ser2net.ticks')).read().split()[0]) / tck
    by.setdefault((r['label'], r['pattern']), []).append((r['MBps'], r['cpu'], s2n))
    if home:
        shutil.rmtree(home, ignore_errors=True)
print('\n| Port | Pattern | MB/s | CPU s, program and ser2net | ser2net CPU s | program CPU s | runs |')
print('|---|---|---|---|---|---|---|')
for (label, pattern), v in by.items():
    med = lambda xs: statistics.median(xs) if xs else None
    mbps = med([x[0] for x in v])
    cpu = med([x[1] for x in v])
    s2n = med([x[2] for x in v if x[2] is not None])
    own = med([x[1] - x[2] for x in v if x[2] is not None])
    f = lambda x: '-' if x is None else '%.2f' % x
    print('| %s | %s | %s | %s | %s | %s | %d |' % (label, pattern, f(mbps), f(cpu), f(s2n), f(own if s2n is not None else cpu), len(v)))
PY
echo "raw results: $json"
