#!/usr/bin/env python3
"""The seam's header is for the register primitives and the two backends
only; the driver's own includes are freestanding, and so are those of the
other freestanding files named after the driver folder (the register map's
headers, which EFI applications include). The include direction between the
driver's folders is enforced by the build itself (each folder's target sees
only the folders below it)."""
import pathlib
import re
import sys

SEAM_USERS = ("hw/", "arch/")
FREESTANDING = {"stdint.h", "stddef.h", "stdarg.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def main(driver, *freestanding):
    root = pathlib.Path(driver)
    failures = []
    files = [(path, path.relative_to(root).as_posix()) for path in sorted(root.rglob("*"))
             if path.suffix in (".h", ".cpp")]
    files += [(pathlib.Path(name), "other/" + pathlib.Path(name).name) for name in freestanding]
    for path, relative in files:
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            if kind == '"' and name == "hw/cpu.h" and not relative.startswith(SEAM_USERS):
                failures.append(f"{relative}:{number}: reaches the seam outside hw/")
            if kind == "<" and name not in FREESTANDING:
                failures.append(f"{relative}:{number}: <{name}> is not freestanding")
    for failure in failures:
        print(failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
