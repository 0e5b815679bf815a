#!/usr/bin/env python3
"""The release bundle: builds the efi preset's `bundle` target twice, from
this source tree into two fresh build directories of different paths, and
checks that the two kiv-VERSION.zip are the same bytes, that the bundle holds
what an integrator needs, that `sha256sum -c` passes on its SHA256SUMS, that
its C headers compile from the bundle alone, and that every file in it that
names the version names the same one.

usage: check_bundle.py SOURCE_DIR WORK_DIR
Exit 0 when all hold, 1 when one does not, 77 when the EFI toolchain
(clang++, lld-link) or sha256sum is missing."""
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile

# What an integrator takes from the bundle, by path under its top folder.
EXPECTED = [
    "KivPkg/KivPkg.dec",
    "KivPkg/KivDxe/KivDxe.inf", "KivPkg/KivDxe/kiv.efi", "KivPkg/KivDxe/kiv.depex",
    "KivPkg/KivDxe/kiv.pdb", "KivPkg/KivDxe/kiv.ffs", "KivPkg/KivDxe/kiv.fdf.inc",
    "KivPkg/KivDxe/kiv.dsc.inc",
    "KivPkg/Include/Protocol/KivInit.h", "KivPkg/Include/Protocol/KivMmioBase.h",
    "KivPkg/Include/Guid/KivResetDataHob.h", "KivPkg/Include/Guid/KivMmioBaseHob.h",
    "KivPkg/Include/Guid/KivHeapHandOver.h", "KivPkg/Include/KivDataBlock.h",
    "KivPkg/Include/kiv/base.h", "KivPkg/Include/kiv/init_protocol.h",
    "KivPkg/Include/kiv/data_block.h", "KivPkg/Include/kiv/guids.h",
    "kivdump.efi", "README.md", "CHANGELOG.md", "docs/integration.md", "docs/kivdump.md",
    "SHA256SUMS",
]
SECTION_VERSION = 0x14  # EFI_SECTION_VERSION (PI 1.8, volume 3, 2.1.5)


def git(source, *args):
    r = subprocess.run(["git", "-C", source] + list(args), capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else None


def version_sections(ffs):
    """(build number, string) of each VERSION section of a driver file: a
    24-byte file header, then sections on 4-byte boundaries, each with a
    3-byte size and a type."""
    size = int.from_bytes(ffs[20:23], "little")
    at, out = 24, []
    while at + 4 <= size:
        length, kind = int.from_bytes(ffs[at:at + 3], "little"), ffs[at + 3]
        if length < 4:
            break
        if kind == SECTION_VERSION:
            body = ffs[at + 4:at + length]
            out.append((struct.unpack("<H", body[:2])[0],
                        body[2:].decode("utf-16-le").rstrip("\0")))
        at += (length + 3) & ~3
    return out


def main(source, work):
    if not (shutil.which("clang++-14") or shutil.which("clang++")) or not (
            shutil.which("lld-link-14") or shutil.which("lld-link")):
        print("skipped: clang++ and lld-link are not installed (Debian clang-14, lld-14)")
        return 77
    if not shutil.which("sha256sum"):
        print("skipped: sha256sum is not installed (Debian coreutils)")
        return 77
    with open(os.path.join(source, "CMakeLists.txt")) as f:
        version = re.search(r"project\(kiv VERSION ([0-9.]+)", f.read()).group(1)
    count = git(source, "rev-list", "--count", "HEAD")
    describe = git(source, "describe", "--always", "--tags", "--dirty") or "unknown"
    build_number = int(count) if count else 0
    shutil.rmtree(work, ignore_errors=True)
    builds = [os.path.join(work, "a"), os.path.join(work, "another", "longer", "path")]
    for build in builds:
        configure = ["cmake", "-S", source, "-B", build, "-G", "Ninja",
                     "--toolchain", os.path.join(source, "cmake", "efi-toolchain.cmake"),
                     "-DCMAKE_BUILD_TYPE=Release", "-DKIV_TARGET=efi"]
        for command in (configure, ["cmake", "--build", build, "--target", "bundle", "-j", "3"]):
            r = subprocess.run(command, capture_output=True, text=True)
            if r.returncode != 0:
                print("FAILED %s\n%s%s" % (" ".join(command), r.stdout[-3000:], r.stderr[-3000:]))
                return 1
    failed = []

    def check(ok, what):
        print("%s %s" % ("ok    " if ok else "FAILED", what))
        if not ok:
            failed.append(what)
        return ok

    name = "kiv-%s.zip" % version
    zips = [os.path.join(b, name) for b in builds]
    if not check(all(os.path.exists(z) for z in zips), "both builds wrote %s" % name):
        return 1
    first, second = (open(z, "rb").read() for z in zips)
    check(first == second, "%s is the same %d bytes in both build directories" %
          (name, len(first)))

    top = "kiv-%s/" % version
    with zipfile.ZipFile(zips[0]) as z:
        names = z.namelist()
        check(all(n.startswith(top) for n in names), "every entry lies under %s" % top)
        inside = [n[len(top):] for n in names]
        missing = [n for n in EXPECTED if n not in inside]
        check(not missing, "the bundle holds the driver, its package files, the headers, "
              "kivdump.efi, the docs and SHA256SUMS%s" % (
                  "" if not missing else " (missing: %s)" % ", ".join(missing)))
        check(inside == sorted(inside), "the entries are in sorted order")
        check(all(i.date_time == (1980, 1, 1, 0, 0, 0) and i.external_attr >> 16 == 0o100644
                  for i in z.infolist()), "every entry has the one fixed time and mode 0644")
        unpacked = os.path.join(work, "unpacked")
        z.extractall(unpacked)
    root = os.path.join(unpacked, top)
    listed = sorted(line.split("  ", 1)[1] for line in
                    open(os.path.join(root, "SHA256SUMS")).read().splitlines())
    check(listed == sorted(n for n in inside if n != "SHA256SUMS"),
          "SHA256SUMS lists every other file of the bundle")
    r = subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=root,
                       capture_output=True, text=True)
    check(r.returncode == 0, "sha256sum -c passes in the unpacked bundle" +
          ("" if r.returncode == 0 else ": " + (r.stdout + r.stderr)[-500:]))

    # The built files in the bundle are the build's own.
    for built, packed in (("kiv.efi", "KivPkg/KivDxe/kiv.efi"), ("kiv.ffs", "KivPkg/KivDxe/kiv.ffs"),
                          ("kivdump.efi", "kivdump.efi")):
        check(open(os.path.join(builds[0], built), "rb").read() ==
              open(os.path.join(root, packed), "rb").read(), "%s is the build's %s" %
              (packed, built))

    # One version everywhere, with the commit's build number.
    inf = open(os.path.join(root, "KivPkg/KivDxe/KivDxe.inf")).read()
    check(re.search(r"^\s*VERSION_STRING\s*=\s*(\S+)", inf, re.M).group(1) == version,
          "KivDxe.inf's VERSION_STRING is %s" % version)
    dec = open(os.path.join(root, "KivPkg/KivPkg.dec")).read()
    check(re.search(r"^\s*PACKAGE_VERSION\s*=\s*(\S+)", dec, re.M).group(1) ==
          ".".join(version.split(".")[:2]), "KivPkg.dec's PACKAGE_VERSION is its major.minor")
    ffs = open(os.path.join(root, "KivPkg/KivDxe/kiv.ffs"), "rb").read()
    check(version_sections(ffs) == [(build_number, version)],
          "kiv.ffs has one VERSION section: %s, build %d (the commit count)" %
          (version, build_number))
    text = "kivdump.efi %s (build %d, %s)" % (version, build_number, describe)
    check(text.encode() in open(os.path.join(root, "kivdump.efi"), "rb").read(),
          "kivdump.efi names itself \"%s\" in its dumps" % text)

    # The headers compile from the bundle alone, with our own Uefi.h in
    # place of MdePkg's.
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang-14") or "cc"
    include = os.path.join(root, "KivPkg", "Include")
    uefi = os.path.join(source, "tests", "edk2", "include")
    for header in ("Protocol/KivInit.h", "Protocol/KivMmioBase.h", "Guid/KivResetDataHob.h",
                   "Guid/KivMmioBaseHob.h", "Guid/KivHeapHandOver.h", "KivDataBlock.h"):
        r = subprocess.run([cc, "-std=c99", "-pedantic", "-fsyntax-only", "-Wall", "-Wextra",
                            "-Werror", "-I" + uefi, "-I" + include, "-include", "Uefi.h",
                            "-include", header, "-x", "c", os.devnull],
                           capture_output=True, text=True)
        check(r.returncode == 0, "%s compiles as C99 from the bundle's Include/%s" %
              (header, "" if r.returncode == 0 else ": " + r.stderr[-400:]))
    shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
