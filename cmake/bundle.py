#!/usr/bin/env python3
"""Writes the release bundle kiv-VERSION.zip: the files it is given, laid out
under one top folder, and SHA256SUMS over them. The archive depends on the
files' contents and names only: entries in sorted order, one fixed time
stamp, fixed permissions, no folder entries, no extra fields, so two builds
of one source tree give the same bytes in any directories.

usage: bundle.py -o ZIP --top NAME ARCHIVE_PATH=FILE ...
"""
import argparse
import hashlib
import os
import sys
import zipfile

# The earliest time a zip entry can hold (MS-DOS dates start in 1980).
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
REGULAR_FILE = 0o100644 << 16


def entry(name):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 3  # the permissions are Unix ones
    info.external_attr = REGULAR_FILE
    return info


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-o", "--output", required=True)
    parser.add_argument("--top", required=True, help="the folder everything lies in")
    parser.add_argument("files", nargs="+", metavar="ARCHIVE_PATH=FILE")
    args = parser.parse_args()
    contents = {}
    for pair in args.files:
        name, sep, path = pair.partition("=")
        if not sep or not name or name.startswith("/") or ".." in name.split("/"):
            sys.exit("bundle.py: %r is not ARCHIVE_PATH=FILE with a relative archive path" % pair)
        if name in contents or name == "SHA256SUMS":
            sys.exit("bundle.py: %s is named twice" % name)
        try:
            with open(path, "rb") as f:
                contents[name] = f.read()
        except OSError as e:
            sys.exit("bundle.py: %s: %s" % (path, e.strerror))
    sums = "".join("%s  %s\n" % (hashlib.sha256(contents[n]).hexdigest(), n)
                   for n in sorted(contents))
    contents["SHA256SUMS"] = sums.encode()
    partial = args.output + ".partial"
    with zipfile.ZipFile(partial, "w") as z:
        for name in sorted(contents):
            z.writestr(entry(args.top + "/" + name), contents[name], compresslevel=9)
    os.replace(partial, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
