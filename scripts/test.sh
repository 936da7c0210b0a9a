#!/usr/bin/env bash
# Builds everything and runs every test headless: once in a normal build
# (gcc) and once in an AddressSanitizer + UndefinedBehaviorSanitizer build
# (clang), which also runs each fuzz target for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs="$(nproc)"
# Most suites wait on ptys, servers and timers, so more of them run at once
# than there are cores; the suites that measure time take turns, and at most
# two suites with peer programs run at once (see tests/CMakeLists.txt).
test_jobs=$((jobs * 2))
run_suites() {
    (cd "$1" && ctest --output-on-failure -j"$test_jobs")
}
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$jobs"
run_suites build

# The desktop entry and the software centre's description pass their
# validators.
desktop-file-validate resources/invalid.velmora.Velmora.desktop
appstreamcli validate --no-net resources/invalid.velmora.Velmora.metainfo.xml

# The Debian package builds and installs, and the installed program answers
# from the PATH without a display: beside the sanitizer build's compile, with
# its own log; its status is checked before the sanitizer suites run.
package() {
    (cd build && cpack -G DEB)
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --reinstall ./build/velmora_*_*.deb </dev/null
    local version
    version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM velmora --version)"
    echo "Installed: $(command -v velmora): $version"
    [[ "$version" == "Velmora II "* ]]
}
package >build/package.log 2>&1 </dev/null &
package_pid=$!
# Should the script stop early, it still waits for the package job, so no
# apt-get is left running behind it.
trap '[ -z "${package_pid:-}" ] || wait "$package_pid" || true' EXIT

# The sanitizer build: clang, the library code also instrumented for the
# fuzzers, which it links with libFuzzer. (A tree an earlier test command
# made with gcc is made again.)
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' build-asan/CMakeCache.txt; then
    rm -rf build-asan
fi
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_FUZZ=ON \
    -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j"$jobs"

status=0
wait "$package_pid" || status=$?
package_pid=""
cat build/package.log
if [ "$status" -ne 0 ]; then
    echo "Packaging failed (status $status)" >&2
    exit "$status"
fi

# Every suite again under the sanitizers, every corpus replayed, and each
# fuzz target run for a few seconds on its corpus (scripts/fuzz.sh runs them
# for longer).
run_suites build-asan
