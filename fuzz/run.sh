#!/usr/bin/env bash
# Runs the fuzz targets: fuzz/run.sh [-p] SECONDS [TARGET...] (default: all
# of them, one after the other, each for SECONDS; with -p all at once, each
# on a core of its own). Builds the fuzz preset first (KIV_FUZZ_PRESET=host-asan:
# the targets of the sanitizer build instead). Corpora start from
# fuzz/corpus/TARGET and grow in build/PRESET/corpus/TARGET; a finding leaves
# its input in build/PRESET/findings/ and makes the script fail. Each
# target's line gives its executions per second over the run.
set -euo pipefail
cd "$(dirname "$0")/.."
parallel=0
if [ "${1:-}" = "-p" ]; then
    parallel=1
    shift
fi
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(setup tokens hobs flash stuck registers board dump)
preset=${KIV_FUZZ_PRESET:-fuzz}
out=build/$preset
# KIV_FUZZ_BUILT=1: the preset is built already (test.sh, whose suite runs
# from the same build directory meanwhile).
if [ "${KIV_FUZZ_BUILT:-}" != 1 ]; then
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
fi
mkdir -p "$out"/findings

run() {
    local t=$1 corpus=$out/corpus/$1
    mkdir -p "$corpus"
    cp -n fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
    local extra=()
    # Board files are JSON: the keys as a dictionary, room for a full board.
    [ "$t" = board ] && extra=(-dict=fuzz/board.dict -max_len=8192)
    # Dumps too, the default board's about 50 KB.
    [ "$t" = dump ] && extra=(-dict=fuzz/dump.dict -max_len=65536)
    "$out"/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$out"/findings/"$t"- "${extra[@]}" "$corpus" \
        >"$out"/"$t".log 2>&1
}

report() {
    local t=$1 log=$out/$1.log
    if [ "$2" -eq 0 ]; then
        local runs
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
        echo "fuzz_$t: clean, $runs runs in $seconds s, $((runs / seconds)) exec/s"
    else
        echo "fuzz_$t: FINDING (see $log)"
        tail -n 20 "$log"
        status=1
    fi
}

status=0
if [ $parallel -eq 1 ]; then
    pids=()
    for t in "${targets[@]}"; do
        run "$t" &
        pids+=($!)
    done
    for i in "${!targets[@]}"; do
        code=0
        wait "${pids[$i]}" || code=$?
        report "${targets[$i]}" $code
    done
else
    for t in "${targets[@]}"; do
        code=0
        run "$t" || code=$?
        report "$t" $code
    done
fi
exit $status
