#!/usr/bin/env bash
# Builds the fuzz targets (clang and libFuzzer, in build-fuzz/) and runs each
# for a given time on its corpus, one after the other, then prints each
# target's executions per second and coverage.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 60 seconds, every target
#
# Inputs that reach new code are kept in build-fuzz/fuzz/found/<target>. A
# finding stops its target and leaves the input that caused it as
# build-fuzz/fuzz/<target>-crash-<hash> (or -leak-, -timeout-); once the fault
# is fixed, copy that input into fuzz/corpus/<target> so every test run
# replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[ $# -gt 0 ] && shift
bash scripts/deps.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz --target fuzzers -j"$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/fuzz_*.cpp; do
        name="$(basename "$f" .cpp)"
        targets+=("${name#fuzz_}")
    done
fi

root="$(pwd)"
status=0
summary=""
for t in "${targets[@]}"; do
    found="$root/build-fuzz/fuzz/found/$t"
    log="$root/build-fuzz/fuzz/$t.log"
    mkdir -p "$found"
    echo "== $t: ${seconds} s"
    if ! "$root/build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$root/build-fuzz/fuzz/$t-" "$found" "$root/fuzz/corpus/$t" \
        >"$log" 2>&1; then
        echo "   FINDING: see $log"
        status=1
    fi
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
    features="$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
    summary+="$(printf '%-16s %8s s %12s runs %8s/s  cov %6s  ft %7s' "$t" "$seconds" "${execs:-?}" "${rate:-?}" \
        "${cov:-?}" "${features:-?}")"$'\n'
done
echo
printf '%s' "$summary"
exit $status
