#!/usr/bin/env bash
# Runs a test program on an X server of its own under the openbox window
# manager, so that the frames the manager gives the program's windows can be
# checked. Both are stopped by their process ids when the program ends.
set -euo pipefail
folder="$(mktemp -d)"
xvfb=""
wm=""
stop() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$folder"
}
trap stop EXIT

# The server picks a free display number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$folder/display" 2>"$folder/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
    [ -s "$folder/display" ] && break
    sleep 0.05
done
if [ ! -s "$folder/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$folder/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$folder/display")"
export QT_QPA_PLATFORM=xcb
openbox --sm-disable >"$folder/openbox.log" 2>&1 &
wm=$!
"$@"
