#!/bin/bash
# Receive benchmark: floods the program's port (a pty) with MB megabytes of
# mixed bytes, of text lines and of text without any line break, in the ASCII
# and the HEX display and with a communications log, and runs the same floods
# in the same session against `cat` on the pty (the limit: what the pty
# delivers), picocom and CuteCom (plain and hex view), so the figures compare
# on one machine under one load. Then one long session of the program alone:
# a LONG_MB flood with its rate in tenths, memory and the window's answers,
# and the switch of the display mode and back after it.
#
#   bash bench/receive_bench.sh [PROGRAM]
#
# PROGRAM defaults to build/velmora. MB (default 20), RUNS (default 1),
# LONG_MB (default 100) and ONLY (a subset of "cat velmora velmora+log
# velmora-hex picocom cutecom cutecom-hex long velmora+record velmora+views
# velmora-hex+frames") come from the environment;
# PTYFLOOD names the harness (default: ../shared/tools/ptyflood2.py from the
# project folder). Needs xvfb, xdotool, python3-xlib, picocom and cutecom. One
# line per run and a table at the end; the raw results stay in a
# /tmp/receive_bench.*.json file named at the end.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
program=$(realpath "${1:-$root/build/velmora}")
mb=${MB:-20}
runs=${RUNS:-1}
long_mb=${LONG_MB:-100}
flood=${PTYFLOOD:-$root/../shared/tools/ptyflood2.py}
only=${ONLY:-cat velmora velmora+log velmora-hex picocom cutecom cutecom-hex long velmora+record velmora+views velmora-hex+frames}
json=$(mktemp /tmp/receive_bench.XXXXXX.json)
: > "$json"

# The port: Com1 (the default port number) mapped to the pty.
prep='mkdir -p "$XDG_CONFIG_HOME" && printf "[Ports]\nCom1=%s\n" {tty} > "$XDG_CONFIG_HOME/Velmora II.ini"'

# The same with the View options preset: ANSI Colours, UTF-8 and the time
# column; and for HEX, frames at 3.5 character times with the time column.
views="$prep"' && printf "[Options]\nAnsiColours=True\nUtf8=True\nTimestamps=TimeOfDay\n" >> "$XDG_CONFIG_HOME/Velmora II.ini"'
frames="$prep"' && printf "[Options]\nHexFrames=3.5\nTimestamps=TimeOfDay\n" >> "$XDG_CONFIG_HOME/Velmora II.ini"'

wanted() { case " $only " in *" $1 "*) return 0 ;; esac; return 1; }

run() {   # label pattern [harness options...] [-- command]
    local label=$1 pattern=$2
    shift 2
    wanted "$label" || return
    /usr/bin/python3 "$here/ptyflood_patterns.py" "$flood" --mb "$mb" --runs "$runs" --pattern "$pattern" \
        --label "$label" --json "$json" "$@" 2>&1 | grep -E '^(RUN|MEDIAN|FAIL)'
}

velmora() {   # label pattern [velmora_open.sh options...]
    local label=$1 pattern=$2
    shift 2
    run "$label" "$pattern" --latency 10 --ping --xvfb --settle 2 --prep "$prep" \
        --open-cmd "sh '$here/velmora_open.sh' $*" -- "$program"
}

for pattern in mixed text nobreak lscolor; do
    run cat "$pattern" -- sh -c 'cat {tty} > /dev/null'
    velmora velmora "$pattern"
    if [ "$pattern" != nobreak ]; then
        run velmora+views "$pattern" --latency 10 --ping --xvfb --settle 2 --prep "$views" \
            --open-cmd "sh '$here/velmora_open.sh'" -- "$program"
    fi
    [ "$pattern" = lscolor ] && continue
    if [ "$pattern" != nobreak ]; then
        run velmora-hex+frames "$pattern" --latency 10 --ping --xvfb --settle 2 --prep "$frames" \
            --open-cmd "sh '$here/velmora_open.sh' --hex" -- "$program"
        run velmora+log "$pattern" --latency 10 --ping --xvfb --settle 2 --prep "$prep && : > {home}/bench.log" \
            --open-cmd "sh '$here/velmora_open.sh' {home}/bench.log" --keep -- "$program"
        velmora velmora-hex "$pattern" --hex
    fi
    # With a session record (--record): the record must hold every byte received.
    run velmora+record "$pattern" --latency 10 --ping --xvfb --settle 2 --prep "$prep" \
        --open-cmd "sh '$here/velmora_open.sh'" --keep -- "$program" --record {home}/bench.jsonl
    run picocom "$pattern" --latency 10 --preset picocom
    if [ "$pattern" != nobreak ]; then
        run cutecom "$pattern" --latency 10 --ping --preset cutecom
        run cutecom-hex "$pattern" --latency 10 --ping --preset cutecom \
            --open-cmd "sh '$here/cutecom_hex_open.sh' {home}/hex.asked"
    fi
done

if wanted long; then
    /usr/bin/python3 "$here/long_session.py" "$flood" "$program" --mb "$long_mb" --json "$json"
    /usr/bin/python3 "$here/long_session.py" "$flood" "$program" --mb "$long_mb" --hex --json "$json"
fi

/usr/bin/python3 - "$json" "$flood" "$here" <<'PY'
import json, os, re, shutil, sys
sys.path.insert(0, sys.argv[3])
import ptyflood_patterns
flood = ptyflood_patterns.load(sys.argv[2])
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
    if 'tenths_MBps' in r:
        continue
    if r.get('median_of') or key not in keep:
        keep[key] = r
limit = {p: r.get('MBps') for (label, p), r in keep.items() if label == 'cat'}
print('\n| Program | Pattern | MB/s | of cat | CPU s | Peak RSS MB (at start) | Longest ping ms | Latency median ms | Log exact |')
print('|---|---|---|---|---|---|---|---|---|')
for (label, pattern), r in keep.items():
    share = '%d %%' % round(100 * r['MBps'] / limit[pattern]) if limit.get(pattern) and r.get('MBps') else '-'
    print('| %s | %s | %s | %s | %s | %s (%s) | %s | %s | %s |' % (label, pattern, r.get('MBps'), share, r.get('cpu'),
          r.get('rss_mb'), r.get('rss0_mb'), r.get('ping_max_ms', '-'), r.get('lat_med_ms', '-'),
          '%d/%d runs' % tuple(exact[(label, pattern)]) if (label, pattern) in exact else ''))
for r in rows:
    if 'tenths_MBps' in r:
        print('\n%s, %s MB %s: %s MB/s; tenths %s (last/first %s); RSS %s -> %s MB; longest ping %s ms; '
              'switch answered after %s' % (r['label'], r['MB'], r['pattern'], r['MBps'], r['tenths_MBps'],
              r['last_vs_first'], r['rss0_mb'], r['rss_mb'], r['ping_max_ms'],
              ', '.join('%s %s ms' % (k, v) for k, v in r.items() if k.startswith('to_'))))
PY
echo "raw results: $json"
