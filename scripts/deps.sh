#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# when any is missing. Runs as root (or through sudo), with no questions.
set -euo pipefail
pkgs=(cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev libqt6svg6
      qt6-charts-dev libqt6charts6 libqt6opengl6-dev
      libgl-dev python3 fonts-dejavu-core fonts-symbola xvfb xauth
      desktop-file-utils appstream dpkg-dev openbox x11-utils clang-14 libclang-rt-14-dev
      ser2net socat libudev-dev liblua5.4-dev pkg-config expect ccache)
# The far ends of the file transfer protocol tests.
pkgs+=(lrzsz python3-xmodem)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q </dev/null
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi
