#!/bin/sh
# Opens CuteCom's port (Alt+O), first ticking its "Hex output" box (Alt+X)
# once, so the flood lands in its hex view. The flood harness runs this every
# two seconds until the port stays open; MARKER records the tick.
#
#   cutecom_hex_open.sh MARKER
marker="$1"
wid=$(xdotool search --sync --onlyvisible --name '^CuteCom - ' | head -1)
[ -n "$wid" ] || exit 1
if [ ! -e "$marker" ]; then
    : > "$marker"
    xdotool windowfocus --sync "$wid" key --clearmodifiers alt+x
fi
xdotool windowfocus --sync "$wid" key --clearmodifiers alt+o
