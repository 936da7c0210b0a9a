#!/bin/sh
# Opens the port of the program under test from the keyboard (Port menu,
# "Port Open"), and first, with --hex, selects the HEX display mode (a click on
# its button), and, when a log path is given, opens the communications log
# (File menu, third item "Open Log...", the path typed into the file dialog,
# "No" to keep the existing empty file). The flood harness runs this every two
# seconds until the port stays open; the log is asked for once.
#
#   velmora_open.sh [--hex] [LOG]
hex=
if [ "${1:-}" = --hex ]; then
    hex=1
    shift
fi
log="${1:-}"
wid=$(xdotool search --sync --onlyvisible --name '^Velmora II$' | head -1)
[ -n "$wid" ] || exit 1
if [ -n "$hex" ]; then
    # The HEX option button, in window coordinates (menu bar included).
    xdotool mousemove --sync --window "$wid" 641 420 click 1
fi
if [ -n "$log" ] && [ ! -e "$log.asked" ]; then
    : > "$log.asked"
    xdotool windowfocus --sync "$wid" key --clearmodifiers alt+f Down Down Return
    dialog=$(xdotool search --sync --onlyvisible --name '^Open Communications Log File$' | head -1)
    xdotool windowfocus --sync "$dialog" type --delay 5 "$log"
    xdotool key Return
    sleep 1
    xdotool key alt+n
    xdotool search --sync --onlyvisible --name '^Corvane Terminal - ' >/dev/null
    wid=$(xdotool search --onlyvisible --name '^Corvane Terminal - ' | head -1)
fi
xdotool windowfocus --sync "$wid" key --clearmodifiers alt+p o
