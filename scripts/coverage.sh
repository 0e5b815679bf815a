#!/usr/bin/env bash
# Line and branch coverage of driver/ and sim/ by the host tests: builds the
# `coverage` preset (gcc --coverage, no optimisation), runs the tests and
# writes the report with gcovr to build/coverage/report/ (index.html with a
# page per source file, summary.txt, coverage.json). A tool for finding
# untested behaviour, not a gate: it fails only when it cannot build, run or
# report. docs/coverage.md says how to read it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-tools.sh
kiv_ensure_tools "${kiv_packages[@]}" "${kiv_coverage_packages[@]}"

jobs=$(kiv_jobs)
[ "$jobs" -gt 6 ] && jobs=6
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j "$jobs"
# Counters from an earlier run would add to this one's.
find build/coverage -name '*.gcda' -delete
# The checks of kiv.efi need the efi preset's output and say nothing about
# driver/ or sim/ lines on the host.
ctest --preset coverage -j "$jobs" -E 'EfiImage|efi_seam|ovmf' || true

out=build/coverage/report
rm -rf "$out"
mkdir -p "$out"
# Branches the compiler adds for exceptions (unwinding through the driver's
# frames) and branches it proves unreachable are left out: they are no
# behaviour of the code.
gcovr --root . --object-directory build/coverage \
    --filter 'driver/' --filter 'sim/' \
    --exclude-throw-branches --exclude-unreachable-branches \
    --html-details "$out/index.html" --txt "$out/summary.txt" --json "$out/coverage.json" \
    --print-summary
echo "coverage report: $out/index.html (per file), $out/summary.txt" >&2
