#!/bin/sh
# Runs the program with its Com1 on a remote port: ser2net, started here,
# serves the flood harness's pty on a free port of 127.0.0.1, with remote
# port control (rfc2217) or raw (socket).
#
#   remote_serve.sh rfc2217|socket TTY PROGRAM
#
# ser2net runs in a session of its own, so the harness's stop reaches this
# script first: it writes ser2net's processor time (clock ticks, user and
# system) to $HOME/ser2net.ticks and then stops it by its process id.
mode=$1 tty=$2 program=$3
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
case $mode in
rfc2217) accepter="telnet(rfc2217),tcp,127.0.0.1,$port" ;;
*) accepter="tcp,127.0.0.1,$port" ;;
esac
cat > "$HOME/ser2net.yaml" <<YAML
connection: &bench
  accepter: $accepter
  connector: serialdev,$tty,115200n81,local
YAML
mkdir -p "$XDG_CONFIG_HOME"
printf '[Ports]\nCom1=%s://127.0.0.1:%s\n' "$mode" "$port" > "$XDG_CONFIG_HOME/Velmora II.ini"
ser2net=$(command -v ser2net || echo /usr/sbin/ser2net)
setsid "$ser2net" -n -u -c "$HOME/ser2net.yaml" -P "$HOME/ser2net.pid" &
server=$!
"$program" &
app=$!
stop() {
    awk '{ print $14 + $15 }' "/proc/$server/stat" > "$HOME/ser2net.ticks" 2>/dev/null
    kill "$app" "$server" 2>/dev/null
}
trap 'stop; exit 0' TERM INT HUP
wait "$app"
stop
