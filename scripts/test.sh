#!/usr/bin/env bash
# Builds everything and runs every test headless: once in a normal build and
# once in an AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

# The desktop entry and the software centre's description pass their
# validators; the Debian package builds and installs, and the installed
# program answers from the PATH without a display.
desktop-file-validate resources/invalid.velmora.Velmora.desktop
appstreamcli validate --no-net resources/invalid.velmora.Velmora.metainfo.xml
(cd build && cpack -G DEB)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --reinstall ./build/velmora_*_*.deb </dev/null
version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM velmora --version)"
echo "Installed: $(command -v velmora): $version"
[[ "$version" == "Velmora II "* ]]

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs")
