#!/usr/bin/env bash
# Installs the build as a user would, into scratch roots, and runs the tools
# from there: once through `cmake --install --prefix`, once through the
# Debian package that CPack makes, unpacked with dpkg-deb.
# usage: check_install.sh BUILD_DIR EFI_DIR
set -euo pipefail
build=$1
efi=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run_from() {  # PREFIX: the installed tools work on the installed default board
    local prefix=$1
    "$prefix/bin/kivsim" "$prefix/share/kiv/boards/default.json" >"$scratch/report.txt"
    grep -q '^kivsim: board "default"' "$scratch/report.txt"
    "$prefix/bin/kivsim" check "$prefix/share/kiv/boards/default.json" \
        "$prefix/share/kiv/boards/expected/default.json" >/dev/null
    "$prefix/bin/kivfv" --help | grep -q '^usage: kivfv'
    "$prefix/bin/kivfv" --version | grep -Eq '^kivfv [0-9]+\.[0-9]+\.[0-9]+ \(build [0-9]+, [^)]+\)$'
    test -s "$prefix/share/kiv/schema/board.schema.json"
    test -s "$prefix/share/doc/kiv/README.md"
    if [ -e "$efi/kiv.efi" ]; then  # the firmware side, where the efi preset is built
        cmp "$efi/kiv.efi" "$prefix/share/kiv/efi/kiv.efi"
        cmp "$efi/kiv.ffs" "$prefix/share/kiv/efi/kiv.ffs"
        test -s "$prefix/share/kiv/efi/kivdump.efi"
    fi
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
run_from "$scratch/prefix"
echo "installed with cmake --install: kivsim, kivfv, boards, schema and docs work"

(cd "$build" && cpack -B "$scratch/cpack" >/dev/null 2>&1)
deb=$(ls "$scratch"/cpack/*.deb)
dpkg-deb -f "$deb" Depends | tee "$scratch/depends"
grep -q 'libfmt' "$scratch/depends"
grep -q 'python3' "$scratch/depends"
dpkg-deb -x "$deb" "$scratch/root"
run_from "$scratch/root/usr"
echo "installed from $(basename "$deb"): kivsim, kivfv, boards, schema and docs work"
