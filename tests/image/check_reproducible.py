#!/usr/bin/env python3
"""Builds kiv.efi twice, from this source tree into two fresh build
directories of different paths, and checks that the two images, and the
two PDBs beside them, are the same bytes.

usage: check_reproducible.py SOURCE_DIR WORK_DIR
Exit 0 when they are, 1 when they are not, 77 when the EFI toolchain
(clang++, lld-link) is missing."""
import os
import shutil
import subprocess
import sys


def main(source, work):
    if not (shutil.which("clang++-14") or shutil.which("clang++")) or not (
            shutil.which("lld-link-14") or shutil.which("lld-link")):
        print("skipped: clang++ and lld-link are not installed (Debian clang-14, lld-14)")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    builds = [os.path.join(work, "a"), os.path.join(work, "another", "longer", "path")]
    for build in builds:
        configure = ["cmake", "-S", source, "-B", build, "-G", "Ninja",
                     "--toolchain", os.path.join(source, "cmake", "efi-toolchain.cmake"),
                     "-DCMAKE_BUILD_TYPE=Release", "-DKIV_TARGET=efi"]
        for command in (configure, ["cmake", "--build", build, "--target", "kiv", "-j", "3"]):
            r = subprocess.run(command, capture_output=True, text=True)
            if r.returncode != 0:
                print("FAILED %s\n%s%s" % (" ".join(command), r.stdout[-3000:], r.stderr[-3000:]))
                return 1
    failed = 0
    for name in ("kiv.efi", "kiv.pdb"):
        first, second = (open(os.path.join(b, name), "rb").read() for b in builds)
        same = first == second
        differ = [i for i in range(min(len(first), len(second))) if first[i] != second[i]]
        print("%s %s of %d bytes is the same in both builds%s" % (
            "ok    " if same else "FAILED", name, len(first),
            "" if same else " (%d and %d bytes; first differences at %s)" % (
                len(first), len(second), ", ".join("0x%X" % i for i in differ[:8]))))
        failed += not same
    shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (2 - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
