#!/usr/bin/env bash
# Builds both presets (host and EFI), checks formatting and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-tools.sh
kiv_ensure_tools "${kiv_packages[@]}"

jobs=$(kiv_jobs)
cmake --preset efi >/dev/null
cmake --build --preset efi -j "$jobs"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"

# Formatting: every C++ source must be as clang-format leaves it.
mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' 2>/dev/null ||
    find driver sim tools tests fuzz bench -name '*.cpp' -o -name '*.h')
if [ ${#sources[@]} -gt 0 ]; then
    if ! clang-format-14 --dry-run --Werror "${sources[@]}" 2>/tmp/kiv-format.$$; then
        head -n 40 /tmp/kiv-format.$$ >&2
        rm -f /tmp/kiv-format.$$
        echo "kiv: files are not clang-formatted (run: clang-format-14 -i <file>)" >&2
        exit 1
    fi
    rm -f /tmp/kiv-format.$$
fi

ctest --preset host -j "$jobs"

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer (clang),
# with every fuzz corpus replayed; the real-firmware check ran once above.
cmake --preset host-asan >/dev/null
cmake --build --preset host-asan -j "$jobs"
ctest --preset host-asan -j "$jobs"

# A short run of every fuzz target at once, under the same sanitizers
# (fuzz/run.sh SECONDS runs the fast fuzz preset longer).
KIV_FUZZ_PRESET=host-asan fuzz/run.sh -p 12
