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
    # kivsim and kivfv name one version, build and commit.
    local kivfv_version kivsim_version
    kivfv_version=$("$prefix/bin/kivfv" --version | sed -E 's/^kivfv ([^ ]+ \(build [0-9]+, [^)]+)\)$/\1/')
    kivsim_version=$("$prefix/bin/kivsim" --version | sed -E 's/^kivsim ([^ ]+ \(build [0-9]+, [^;]+);.*/\1/')
    test "$kivfv_version" = "$kivsim_version"
    for schema in board golden explain tokens report dump; do
        test -s "$prefix/share/kiv/schema/$schema.schema.json"
    done
    test -s "$prefix/share/doc/kiv/README.md"
    # A man page for kivsim, each of its commands and kivfv, each rendering.
    local man1=$prefix/share/man/man1 page
    for page in kivsim kivsim-report kivsim-check kivsim-explain kivsim-schema kivfv; do
        test -s "$man1/$page.1"
    done
    for page in "$man1"/*.1; do
        MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^NAME'
    done
    MANWIDTH=80 man -l "$man1/kivsim.1" 2>/dev/null | grep -q 'kivsim-explain(1)'
    # The completion where bash-completion and zsh look for it.
    grep -q '^complete .* kivsim$' "$prefix/share/bash-completion/completions/kivsim"
    grep -q '^complete .* kivfv$' "$prefix/share/bash-completion/completions/kivfv"
    grep -q '^#compdef kivsim' "$prefix/share/zsh/vendor-completions/_kivsim"
    grep -q '^#compdef kivfv' "$prefix/share/zsh/vendor-completions/_kivfv"
    if [ -e "$efi/kiv.efi" ]; then  # the firmware side, where the efi preset is built
        cmp "$efi/kiv.efi" "$prefix/share/kiv/efi/kiv.efi"
        cmp "$efi/kiv.ffs" "$prefix/share/kiv/efi/kiv.ffs"
        test -s "$prefix/share/kiv/efi/kivdump.efi"
    fi
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
run_from "$scratch/prefix"
echo "installed with cmake --install: kivsim, kivfv, boards, schema, docs, man pages and completion work"

(cd "$build" && cpack -B "$scratch/cpack" >/dev/null 2>&1)
deb=$(ls "$scratch"/cpack/*.deb)
dpkg-deb -f "$deb" Depends | tee "$scratch/depends"
grep -q 'libfmt' "$scratch/depends"
grep -q 'python3' "$scratch/depends"
dpkg-deb -x "$deb" "$scratch/root"
run_from "$scratch/root/usr"
echo "installed from $(basename "$deb"): kivsim, kivfv, boards, schema, docs, man pages and completion work"
