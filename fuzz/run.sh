#!/usr/bin/env bash
# Runs the fuzz targets: fuzz/run.sh SECONDS [TARGET...] (default: all five,
# one after the other, each for SECONDS). Builds the fuzz preset first.
# Corpora start from fuzz/corpus/TARGET and grow in build/fuzz/corpus/TARGET;
# a finding leaves its input in build/fuzz/findings/ and makes the script
# fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(setup tokens hobs flash registers)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
mkdir -p build/fuzz/findings
status=0
for t in "${targets[@]}"; do
    corpus=build/fuzz/corpus/$t
    mkdir -p "$corpus"
    cp -n fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
    log=build/fuzz/$t.log
    if build/fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix=build/fuzz/findings/"$t"- "$corpus" >"$log" 2>&1; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
        echo "fuzz_$t: clean, $runs runs in ${seconds} s"
    else
        echo "fuzz_$t: FINDING (see $log)"
        tail -n 20 "$log"
        status=1
    fi
done
exit $status
