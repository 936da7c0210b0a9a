#!/bin/bash
# Receive benchmark: floods the program's port (a pty) with MB megabytes of
# mixed bytes and of text lines, with and without a communications log, and
# runs the same floods against picocom and CuteCom in the same session, so the
# figures compare on one machine under one load.
#
#   bash bench/receive_bench.sh [PROGRAM]
#
# PROGRAM defaults to build/velmora. MB (default 20), RUNS (default 1) and
# ONLY (a subset of "velmora velmora+log picocom cutecom") come from the
# environment; PTYFLOOD names the harness (default
# /work/shared/tools/ptyflood2.py). Needs xvfb, xdotool, python3-xlib, picocom
# and cutecom. One line per run and a table at the end; the raw results stay in
# a /tmp/receive_bench.*.json file named at the end.
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:-$here/../build/velmora}")
mb=${MB:-20}
runs=${RUNS:-1}
flood=${PTYFLOOD:-/work/shared/tools/ptyflood2.py}
only=${ONLY:-velmora velmora+log picocom cutecom}
# With a session record (--record): the record must hold every byte received.
[ -n "${ONLY:-}" ] || only="$only velmora+record"
json=$(mktemp /tmp/receive_bench.XXXXXX.json)
: > "$json"

# The port: Com1 (the default port number) mapped to the pty.
prep='mkdir -p "$XDG_CONFIG_HOME" && printf "[Ports]\nCom1=%s\n" {tty} > "$XDG_CONFIG_HOME/Velmora II.ini"'

run() {   # label pattern [harness options...] [-- command]
    local label=$1 pattern=$2
    shift 2
    case " $only " in *" $label "*) ;; *) return ;; esac
    /usr/bin/python3 "$flood" --mb "$mb" --runs "$runs" --pattern "$pattern" --latency 10 \
        --label "$label" --json "$json" "$@" 2>&1 | grep -E '^(RUN|MEDIAN|FAIL)'
}

for pattern in mixed text; do
    run velmora "$pattern" --ping --xvfb --settle 2 --prep "$prep" \
        --open-cmd "sh '$here/velmora_open.sh'" -- "$program"
    run velmora+log "$pattern" --ping --xvfb --settle 2 --prep "$prep && : > {home}/bench.log" \
        --open-cmd "sh '$here/velmora_open.sh' {home}/bench.log" --keep -- "$program"
    run velmora+record "$pattern" --ping --xvfb --settle 2 --prep "$prep" \
        --open-cmd "sh '$here/velmora_open.sh'" --keep -- "$program" --record {home}/bench.jsonl
    run picocom "$pattern" --preset picocom
    run cutecom "$pattern" --ping --preset cutecom
done

/usr/bin/python3 - "$json" "$flood" <<'PY'
import importlib.util, json, os, re, shutil, sys
modspec = importlib.util.spec_from_file_location('ptyflood2', sys.argv[2])
flood = importlib.util.module_from_spec(modspec)
modspec.loader.exec_module(flood)
rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]

# The log must hold every byte sent: the idle probe lines, then the flood.
for r in rows:
    home = r.get('home')
    if r.get('label') != 'velmora+log' or not home:
        continue
    log = open(os.path.join(home, 'bench.log'), 'rb').read()
    block = flood.make_block(r['pattern'])
    total = int(r['MB'] * 1e6) if 'MB' in r else 0
    expected = (block * (total // len(block) + 1))[:total]
    probes = log[:len(log) - len(expected)]
    r['log_exact'] = log.endswith(expected) and re.fullmatch(rb'(LAT\d+\r\n)*', probes) is not None
    shutil.rmtree(home, ignore_errors=True)

# The session record must hold every byte received, in order, in its rx entries.
for r in rows:
    home = r.get('home')
    if r.get('label') != 'velmora+record' or not home:
        continue
    received = bytearray()
    with open(os.path.join(home, 'bench.jsonl'), 'rb') as f:
        for line in f:
            entry = json.loads(line)
            if entry['kind'] == 'rx':
                received += bytes.fromhex(entry['hex'])
    block = flood.make_block(r['pattern'])
    total = int(r['MB'] * 1e6) if 'MB' in r else 0
    expected = (block * (total // len(block) + 1))[:total]
    probes = bytes(received[:len(received) - len(expected)])
    r['log_exact'] = received.endswith(expected) and re.fullmatch(rb'(LAT\d+\r\n)*', probes) is not None
    shutil.rmtree(home, ignore_errors=True)

exact = {}
for r in rows:
    if 'log_exact' in r:
        e = exact.setdefault((r['label'], r['pattern']), [0, 0])
        e[0] += r['log_exact']
        e[1] += 1
keep = {}
for r in rows:
    key = (r.get('label'), r.get('pattern'))
    if r.get('median_of') or key not in keep:
        keep[key] = r
print('\n| Program | Pattern | MB/s | CPU s | Peak RSS MB (at start) | Longest ping ms | Latency median ms | Log exact |')
print('|---|---|---|---|---|---|---|---|')
for (label, pattern), r in keep.items():
    print('| %s | %s | %s | %s | %s (%s) | %s | %s | %s |' % (label, pattern, r.get('MBps'), r.get('cpu'),
          r.get('rss_mb'), r.get('rss0_mb'), r.get('ping_max_ms', '-'), r.get('lat_med_ms', '-'),
          '%d/%d runs' % tuple(exact[(label, pattern)]) if (label, pattern) in exact else ''))
PY
echo "raw results: $json"
