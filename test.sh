#!/usr/bin/env bash
# Builds every preset (EFI, host, and host under AddressSanitizer and
# UndefinedBehaviorSanitizer), checks formatting, runs both test suites and a
# short run of every fuzz target. The stages run side by side, each with a
# log in its build directory (build/PRESET/kiv-*.log): the sanitizer build
# with every core (KIV_JOBS, see scripts/ensure-tools.sh) and the host build
# beside it with three quarters of them, so that the two paths, each a build
# and then its suite, end at about the same time; each suite once its build
# and the EFI image are there, with the tests that take longest first
# (tests/costs/). A failing stage stops the rest, fails the whole and prints
# its log.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-tools.sh
kiv_ensure_tools "${kiv_packages[@]}"
source scripts/stages.sh

jobs=$(kiv_jobs)
host_jobs=$((jobs - jobs / 4))

# Formatting: every C++ source must be as clang-format leaves it.
check_format() {
    local sources
    mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' 2>/dev/null ||
        find driver sim tools tests fuzz bench -name '*.cpp' -o -name '*.h')
    [ ${#sources[@]} -eq 0 ] && return 0
    local out
    if ! out=$(clang-format-14 --dry-run --Werror "${sources[@]}" 2>&1); then
        head -n 40 <<<"$out"
        echo "kiv: files are not clang-formatted (run: clang-format-14 -i <file>)"
        return 1
    fi
}

# configure PRESET: a fresh build directory, or the marks of a run before
# cleared.
configure() {
    mkdir -p "build/$1"
    rm -f "build/$1/.kiv-stage-done"
    cmake --preset "$1"
}

# A suite starts with the tests that took longest the last time (ctest's
# cost data), from tests/costs/PRESET.txt on a first run: a copy of what a
# run wrote (build/PRESET/Testing/Temporary/CTestCostData.txt), the tests
# of a second or more; a test it does not name runs after those it does.
suite() {
    local data=build/$1/Testing/Temporary/CTestCostData.txt
    if [ ! -s "$data" ] && [ -f "tests/costs/$1.txt" ]; then
        mkdir -p "$(dirname "$data")"
        cp "tests/costs/$1.txt" "$data"
    fi
    ctest --preset "$1" -j "$2"
}

chain_format() {
    kiv_stage format build/host/kiv-format.log check_format
}
chain_efi() {
    kiv_stage "efi: configure" build/efi/kiv-configure.log configure efi &&
        kiv_stage "efi: build" build/efi/kiv-build.log cmake --build --preset efi -j "$jobs" &&
        kiv_done build/efi
}
chain_host() {
    kiv_stage "host: configure" build/host/kiv-configure.log configure host &&
        kiv_stage "host: build" build/host/kiv-build.log \
            cmake --build --preset host -j "$host_jobs" &&
        kiv_await build/efi &&
        kiv_stage "host: tests" build/host/kiv-test.log suite host "$jobs"
}
# The same suite under the sanitizers, with every fuzz corpus replayed (the
# real-firmware check ran once, in the host suite); beside it, a short run of
# every fuzz target at once under the same sanitizers (fuzz/run.sh SECONDS
# runs the fast fuzz preset longer).
chain_asan() {
    kiv_stage "host-asan: configure" build/host-asan/kiv-configure.log configure host-asan &&
        kiv_stage "host-asan: build" build/host-asan/kiv-build.log \
            cmake --build --preset host-asan -j "$jobs" &&
        kiv_await build/efi &&
        {
            KIV_FUZZ_PRESET=host-asan KIV_FUZZ_BUILT=1 \
                kiv_stage "host-asan: fuzz smoke run" build/host-asan/kiv-fuzz.log \
                fuzz/run.sh -p 12 &
            local fuzz=$!
            local code=0
            kiv_stage "host-asan: tests" build/host-asan/kiv-test.log suite host-asan "$jobs" ||
                code=$?
            wait $fuzz || code=$?
            return $code
        }
}

kiv_run_chains chain_format chain_efi chain_host chain_asan
