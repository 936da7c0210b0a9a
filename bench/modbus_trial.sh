#!/usr/bin/env bash
# A Modbus RTU exchange in the HEX view, tried as a user would: mbpoll (the
# master) polls a python3-pymodbus slave (modbus_slave.py) on a bus of pty
# pairs paced at 9600 baud (modbus_tap.py), and the program, started on an
# X server of its own with HEX Frames 3.5 and Timestamps Time of Day, listens
# on the bus's tap in HEX. Writes a picture of the window to OUT.png.
#
#   bench/modbus_trial.sh PROGRAM OUT.png [POLLS]
#
# Needs socat, mbpoll, python3-pymodbus, python3-xlib, xdotool and Xvfb.
# Everything started here is stopped by its process id at the end.
set -euo pipefail
program="$(realpath "$1")"
out="$(realpath -m "$2")"
polls="${3:-4}"
here="$(cd "$(dirname "$0")" && pwd)"
dir="$(mktemp -d)"
pids=()
stop() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap stop EXIT

# Three pty pairs: master to bus, slave to bus, bus to the program.
for side in master slave tap; do
    socat pty,raw,echo=0,link="$dir/$side" pty,raw,echo=0,link="$dir/$side-bus" 2>"$dir/socat-$side.log" &
    pids+=($!)
done
for side in master slave tap; do
    for _ in $(seq 100); do [ -e "$dir/$side-bus" ] && [ -e "$dir/$side" ] && break; sleep 0.05; done
done
/usr/bin/python3 "$here/modbus_slave.py" "$dir/slave" 2>"$dir/slave.log" &
pids+=($!)
/usr/bin/python3 "$here/modbus_tap.py" --baud 9600 "$dir/master-bus" "$dir/slave-bus" "$dir/tap-bus" 2>"$dir/bus.log" &
pids+=($!)

mkdir -p "$dir/config"
cat >"$dir/config/Velmora II.ini" <<INI
[Ports]
Com1=$dir/tap
[Properties]
Settings=9600,n,8,1
CommPort=1
[Options]
HexFrames=3.5
Timestamps=TimeOfDay
INI

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
for _ in $(seq 200); do [ -s "$dir/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$dir/display")"
(cd "$dir" && XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=xcb exec "$program" >"$dir/program.log" 2>&1) &
pids+=($!)
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Velmora II$' | head -1)
[ -n "$wid" ] || { echo "the window did not show" >&2; cat "$dir/program.log" >&2; exit 1; }
sleep 1
# No window manager, so no Alt keys: the mouse clicks HEX (the display mode
# button), then the Port menu and its first item, Port Open, at their places
# in the window (menu bar included).
click() { xdotool mousemove --sync --window "$wid" "$1" "$2" click 1; sleep 0.5; }
click 641 420
click 56 8
click 98 29
for _ in $(seq "$polls"); do
    mbpoll -m rtu -a 1 -b 9600 -P none -t 4 -r 1 -c 4 -1 "$dir/master" >>"$dir/mbpoll.log" 2>&1
    sleep 0.7
done
mbpoll -m rtu -a 1 -b 9600 -P none -t 4 -r 1 -c 10 -1 "$dir/master" >>"$dir/mbpoll.log" 2>&1
sleep 1
/usr/bin/python3 "$here/xshot.py" "$out" "$wid"
grep -c "Polling slave" "$dir/mbpoll.log" >/dev/null
