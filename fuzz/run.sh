#!/usr/bin/env bash
# Runs the fuzz targets: fuzz/run.sh [-p] SECONDS [TARGET...] (default: all
# seven, each for SECONDS). Without -p they run one after the other; with -p
# all at once, each on one core under `nice`. Builds the fuzz preset first.
# Corpora start from fuzz/corpus/TARGET and grow in build/fuzz/corpus/TARGET;
# a finding leaves its input in build/fuzz/findings/ and makes the script
# fail. Each target's log is build/fuzz/TARGET.log.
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
[ ${#targets[@]} -eq 0 ] && targets=(setup tokens hobs flash registers board dump)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 6 >/dev/null
mkdir -p build/fuzz/findings

# One target: its options, its corpus, its log; the exit status says
# whether it found something.
run_target() {
    local t=$1
    local corpus=build/fuzz/corpus/$t
    local extra=()
    mkdir -p "$corpus"
    cp -n fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
    # Board files are JSON: the keys as a dictionary, room for a full board.
    [ "$t" = board ] && extra=(-dict=fuzz/board.dict -max_len=8192)
    # Dumps too, the default board's about 50 KB.
    [ "$t" = dump ] && extra=(-dict=fuzz/dump.dict -max_len=65536)
    nice -n 10 build/fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=60 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=build/fuzz/findings/"$t"- \
        "${extra[@]}" "$corpus" >build/fuzz/"$t".log 2>&1
}

report() {
    local t=$1 ok=$2
    local log=build/fuzz/$t.log
    if [ "$ok" -eq 0 ]; then
        local runs
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
        echo "fuzz_$t: clean, $runs runs in ${seconds} s"
    else
        echo "fuzz_$t: FINDING (see $log)"
        tail -n 20 "$log"
    fi
}

status=0
if [ $parallel -eq 1 ]; then
    declare -A pids
    for t in "${targets[@]}"; do
        run_target "$t" &
        pids[$t]=$!
    done
    for t in "${targets[@]}"; do
        ok=0
        wait "${pids[$t]}" || ok=1
        report "$t" $ok
        [ $ok -eq 0 ] || status=1
    done
else
    for t in "${targets[@]}"; do
        ok=0
        run_target "$t" || ok=1
        report "$t" $ok
        [ $ok -eq 0 ] || status=1
    done
fi
exit $status
