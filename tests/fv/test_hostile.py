#!/usr/bin/env python3
"""kivfv under hostile input: one row per class of bad input, each run as a
user runs the command, each asserting the exit status, the message on
standard error, and that every file that was there before is unchanged and
nothing else is left behind."""
import hashlib
import json
import os
import resource
import subprocess
import sys
import tempfile
import unittest

from fvtest import ROOT, pe32_plus
from kivfv import ffs, volume

TOOL = os.path.join(ROOT, "tools", "fv", "kivfv.py")
ENTRY = os.path.join(ROOT, "tools", "fv", "bin", "kivfv")
GUID = "B9FAA1CB-26D3-4799-96FC-FE5E5171AD10"
PCD = "11B34006-D85B-4D0A-A290-D5A571310EF7"
SOURCE = "guid P = %s\ndepex P\n" % PCD
# PUSH 11B34006-D85B-4D0A-A290-D5A571310EF7, END.
DEPEX = b"\x02" + bytes.fromhex("0640B3115BD80A4DA290D5A571310EF7") + b"\x08"
DXE_CORE = ffs.build_file(b"\xD0" * 16, 5, ffs.section(0x10, b"MZ core"))
DRIVER = ffs.build_file(b"\xE0" * 16, 7, ffs.section(0x10, b"MZ new driver"))
CAP = 64 * 1024 * 1024


def run(args, cwd, stdin=b"", limit=None, stdout=subprocess.PIPE, tool=TOOL):
    def child():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    argv = ([sys.executable, tool] if tool else []) + list(args)
    r = subprocess.run(argv, cwd=cwd, input=stdin, stdout=stdout, stderr=subprocess.PIPE,
                       preexec_fn=child, timeout=60)
    return r.returncode, (r.stdout or b"").decode("utf-8", "replace"), r.stderr.decode("utf-8")


def snapshot(directory):
    """Every name in the directory, with the hash of each regular file."""
    out = {}
    for name in os.listdir(os.fsencode(directory)):
        path = os.path.join(os.fsencode(directory), name)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                out[name] = hashlib.sha256(f.read()).hexdigest()
        else:
            out[name] = os.lstat(path).st_mode
    return out


def dxe_image():
    """A volume of 0x4000 bytes holding a DXE core: the smallest image insert takes."""
    return bytes(volume.build([DXE_CORE], size=0x4000).data)


def damaged(offset, value):
    data = bytearray(dxe_image())
    data[offset] = value
    return bytes(data)


# The image of dxe_image(), by hand from PI 1.8, volume 3: the volume header
# is 72 bytes (its checksum at 50), the DXE core's file header at 72 (header
# checksum at 72 + 16, file checksum at 72 + 17, size at 72 + 20), its one
# PE32 section at 96 (size 11: 4 + "MZ core").
FILE_AT = 72
SECTION_AT = FILE_AT + 24


def section_overrun():
    """The DXE core's section claims 0x40 bytes; the file holds 11. The file
    checksum is mended so that only the section is at fault."""
    data = bytearray(dxe_image())
    data[SECTION_AT] = 0x40
    body = data[SECTION_AT:SECTION_AT + 11]
    data[FILE_AT + 17] = (-sum(body)) & 0xFF
    return bytes(data)


def nested_lzma(levels):
    """A volume whose one file holds LZMA sections nested `levels` deep."""
    import lzma
    import struct
    lzma_guid = bytes.fromhex("98584EEE14395942" "9D6EDC7BD79403CF")
    inner = ffs.section(0x19, b"x")
    for _ in range(levels):
        packed = bytearray(lzma.compress(inner, format=lzma.FORMAT_ALONE, filters=[
            {"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}]))
        packed[5:13] = struct.pack("<Q", len(inner))
        inner = ffs.section(0x02, lzma_guid + struct.pack("<HH", 24, 1) + bytes(packed))
    return bytes(volume.build([ffs.build_file(b"\x01" * 16, 7, inner)]).data)


class Hostile(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="kivfv-hostile-")
        self.files = {
            "S": SOURCE.encode(), "kiv.depex": DEPEX, "kiv.efi": pe32_plus(b"body"),
            "app.efi": pe32_plus(subsystem=10), "pe32.efi": pe32_plus(magic=0x10B),
            "arm.efi": pe32_plus(machine=0xAA64), "README": b"# A text file\n\nNo volume.\n",
            "random": bytes((i * 7919 + 13) % 251 for i in range(5000)),
            "image.fd": dxe_image(), "kiv.ffs": DRIVER,
            "truncated.fd": dxe_image()[:0x3000],
            "bad-volume-checksum.fd": damaged(50, dxe_image()[50] ^ 0xFF),
            "bad-file-checksum.fd": damaged(SECTION_AT + 6, ord("X")),
            "bad-header-checksum.fd": damaged(FILE_AT + 18, 0x07),
            "overrun.fd": section_overrun(),
            "file-overruns-volume.fd": damaged(FILE_AT + 22, 0x01),
            "twice": ("guid P = %s\n" % PCD + SOURCE).encode(),
            "deep-not": ("guid P = %s\ndepex %s P\n" % (PCD, "NOT " * 200)).encode(),
            "deep-paren": ("guid P = %s\ndepex %sP%s\n" % (PCD, "(" * 200, ")" * 200)).encode(),
            "latin1": b"guid P = %s\n# caf\xe9\ndepex P\n" % PCD.encode(),
            "old.ffs": b"the output of an earlier run",
            "deep-lzma.fd": nested_lzma(20),
        }
        for name, data in self.files.items():
            with open(self.path(name), "wb") as f:
                f.write(data)
        with open(self.path("big.efi"), "wb") as f:
            f.truncate(CAP + 1)
        os.mkdir(self.path("directory"))
        os.mkfifo(self.path("fifo"))
        os.symlink("image.fd", self.path("link.fd"))
        os.link(self.path("kiv.efi"), self.path("hard.efi"))
        with open(os.path.join(os.fsencode(self.dir.name), b"caf\xff.efi"), "wb") as f:
            f.write(b"not an image")

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def check(self, args, status, message, outputs=(), **kw):
        before = snapshot(self.dir.name)
        code, out, err = run(args, self.dir.name, **kw)
        self.assertEqual(code, status, err)
        self.assertRegex(err, message)
        for line in err.splitlines():
            self.assertTrue(line.startswith("kivfv: "), line)
        self.assertNotIn("Traceback", err)
        after = snapshot(self.dir.name)
        for name in outputs:
            after.pop(os.fsencode(name), None)
            before.pop(os.fsencode(name), None)
        self.assertEqual(after, before, "an input changed or a file was left behind")
        return out, err

    def test_refused(self):
        ffs_cmd = ["ffs", "-o", "out.ffs", "--guid", GUID, "--pe32"]
        rows = [
            # An output that is one of the inputs, through any name.
            (["ffs", "-o", "kiv.efi", "--guid", GUID, "--pe32", "kiv.efi"], 1,
             r"^kivfv: kiv\.efi: is also an input \(kiv\.efi\)"),
            (["depex", "S", "-o", "S"], 1, r"^kivfv: S: is also an input"),
            (["insert", "image.fd", "kiv.ffs", "-o", "link.fd"], 1,
             r"^kivfv: link\.fd: is also an input \(image\.fd\)"),
            (["ffs", "-o", "hard.efi", "--guid", GUID, "--pe32", "kiv.efi"], 1,
             r"is also an input \(kiv\.efi\)"),
            (["volume", "-o", "kiv.ffs", "kiv.ffs"], 1, r"kiv\.ffs: is also an input"),
            # Inputs that are no regular file, or are too big.
            (ffs_cmd + ["directory"], 1, r"^kivfv: directory: Is a directory\n"),
            (ffs_cmd + ["fifo"], 1, r"^kivfv: fifo: not a regular file\n"),
            (ffs_cmd + ["/dev/zero"], 1, r"^kivfv: /dev/zero: not a regular file\n"),
            (ffs_cmd + ["missing.efi"], 1, r"^kivfv: missing\.efi: No such file or directory\n"),
            (ffs_cmd + ["x" * 300], 1, r"^kivfv: x{300}: File name too long\n"),
            (ffs_cmd + ["big.efi"], 1, r"^kivfv: big\.efi: holds 67108865 bytes; kivfv reads "
                                       r"at most 67108864\n"),
            (["list", "-"], 1, r"^kivfv: standard input: holds more than 67108864 bytes",
             (), {"stdin": bytes(CAP + 1)}),
            # Names that are not UTF-8, escaped.
            (ffs_cmd + [os.fsdecode(b"caf\xff.efi")], 1,
             r"^kivfv: caf\\xff\.efi: not a PE image \(no MZ header\)\n"),
            (ffs_cmd + [os.fsdecode(b"gone\xfe")], 1,
             r"^kivfv: gone\\xfe: No such file or directory\n"),
            # Outputs that cannot be written.
            (["depex", "S", "-o", "directory"], 1, r"^kivfv: directory: Is a directory\n"),
            (["depex", "S", "-o", "no/such/dir/x.depex"], 1,
             r"^kivfv: no/such/dir/x\.depex: No such file or directory\n"),
            # Not a PE32+ image of x86-64 with the subsystem of its file type.
            (ffs_cmd + ["S"], 1, r"^kivfv: S: not a PE image \(no MZ header\)\n"),
            (ffs_cmd + ["pe32.efi"], 1, r"pe32\.efi: optional-header magic 0x10B, not PE32\+"),
            (ffs_cmd + ["arm.efi"], 1, r"arm\.efi: a PE image for machine 0xAA64, not x86-64"),
            (ffs_cmd + ["app.efi"], 1, r"app\.efi: subsystem 10 \(EFI application\); a DRIVER "
                                       r"file takes 11 .* or 12"),
            (["ffs", "-o", "out.ffs", "--guid", GUID, "--type", "APPLICATION", "--pe32",
              "kiv.efi"], 1, r"kiv\.efi: subsystem 11 .*; an? APPLICATION file takes 10"),
            # list: no volume, damage of every kind, named.
            (["list", "README"], 1, r"^kivfv: README: no firmware volume\n$"),
            (["list", "random"], 1, r"^kivfv: random: no firmware volume\n$"),
            (["list", "truncated.fd"], 1, r"^kivfv: truncated\.fd: volume at 0x0: the volume is "
                                          r"0x4000 bytes long but the data ends after 0x3000: "
                                          r"it is cut off\n"),
            (["list", "bad-volume-checksum.fd"], 1,
             r"^kivfv: bad-volume-checksum\.fd: volume at 0x0: bad volume header checksum\n"),
            (["list", "bad-file-checksum.fd"], 1,
             r"volume at 0x0, file D0D0D0D0-D0D0-D0D0-D0D0-D0D0D0D0D0D0 at 0x48: "
             r"bad file checksum\n"),
            (["list", "bad-header-checksum.fd"], 1,
             r"file D0D0D0D0-D0D0-D0D0-D0D0-D0D0D0D0D0D0 at 0x48: bad header checksum\n"),
            (["list", "overrun.fd"], 1, r"at 0x48: a section of 64 bytes at 0 does not fit its "
                                        r"stream of 11\n"),
            (["list", "file-overruns-volume.fd"], 1,
             r"volume at 0x0, file at 0x48: file D0D0D0D0-.*: size 65571 does not fit"),
            (["list", "deep-lzma.fd"], 1, r"(, LZMA section){9}: sections nest more than 8 "
                                          r"deep\n"),
            # insert refuses a damaged or truncated image, and a file that is none.
            (["insert", "truncated.fd", "kiv.ffs", "-o", "out.fd"], 1,
             r"^kivfv: truncated\.fd: volume at 0x0: .* it is cut off\n$"),
            (["insert", "bad-file-checksum.fd", "kiv.ffs", "-o", "out.fd"], 1,
             r"bad file checksum"),
            (["insert", "image.fd", "README", "-o", "out.fd"], 1,
             r"^kivfv: README: a large file's header is cut off\n$"),
            (["insert", "README", "kiv.ffs", "-o", "out.fd"], 1, r"README: no firmware volume"),
            # Dependency expressions.
            (["depex", "twice"], 1, r"^kivfv: twice: line 2: P is defined twice \(first on "
                                    r"line 1\)\n$"),
            (["depex", "deep-not"], 1, r"^kivfv: deep-not: the expression nests parentheses "
                                       r"and NOTs more than 64 deep\n$"),
            (["depex", "deep-paren"], 1, r"more than 64 deep"),
            (["depex", "latin1"], 1, r"^kivfv: latin1: is not UTF-8 text \(byte 0xE9 at offset "
                                     r"51\)\n$"),
            # A command line kivfv does not take.
            (["frob"], 2, r"^kivfv: argument command: invalid choice: 'frob'"),
            (["list"], 2, r"^kivfv: list: the following arguments are required: image"),
        ]
        for row in rows:
            args, status, message = row[:3]
            outputs = row[3] if len(row) > 3 else ()
            kw = row[4] if len(row) > 4 else {}
            with self.subTest(args=" ".join(a[:40] for a in args)):
                self.check(args, status, message, outputs, **kw)

    def test_a_full_disk_leaves_the_old_output_and_no_temporary(self):
        # A file-size limit of 100 bytes in the child: the driver file is
        # larger, so the write fails as it does on a full disk.
        self.check(["ffs", "-o", "old.ffs", "--guid", GUID, "--pe32", "kiv.efi", "--depex",
                    "kiv.depex"], 1, r"^kivfv: old\.ffs: File too large\n$", limit=100)
        with open(self.path("old.ffs"), "rb") as f:
            self.assertEqual(f.read(), b"the output of an earlier run")

    def test_a_closed_pipe_is_quiet(self):
        read, write = os.pipe()
        os.close(read)
        try:
            code, _, err = run(["list", "--json", "image.fd"], self.dir.name, stdout=write)
        finally:
            os.close(write)
        self.assertEqual((code, err), (141, ""))

    def test_standard_input_and_the_forms_of_today(self):
        out, _ = self.check(["depex", "-", "-o", "from-stdin.depex"], 0, r"^$",
                            ["from-stdin.depex"], stdin=SOURCE.encode())
        with open(self.path("from-stdin.depex"), "rb") as f:
            self.assertEqual(f.read(), DEPEX)
        self.check(["ffs", "-o", "old.ffs", "--guid", GUID, "--pe32", "kiv.efi", "--depex",
                    "kiv.depex"], 0, r"^$", ["old.ffs"])
        self.assertEqual(os.stat(self.path("old.ffs")).st_mode & 0o777,
                         os.stat(self.path("S")).st_mode & 0o777)
        out, _ = self.check(["list", "-"], 0, r"^$", stdin=dxe_image())
        self.assertEqual(out, "D0D0D0D0-D0D0-D0D0-D0D0-D0D0D0D0D0D0 DXE_CORE [PE32]\n")

    def test_list_json(self):
        code, out, err = run(["insert", "image.fd", "kiv.ffs", "-o", "new.fd"], self.dir.name)
        self.assertEqual(code, 0, err)
        code, out, err = run(["list", "--json", "new.fd"], self.dir.name)
        self.assertEqual((code, err), (0, ""))
        listing = json.loads(out)
        self.assertEqual(listing["problems"], [])
        self.assertEqual(listing["volumes"], [{"depth": 0, "offset": 0, "length": 0x4000,
                                               "file_system": "8C8CE578-8A3D-4F1C-9935-"
                                                              "896185C32DD3",
                                               "where": "volume at 0x0"}])
        self.assertEqual([(f["guid"][:8], f["type"], f["offset"], f["sections"])
                          for f in listing["files"]],
                         [("D0D0D0D0", "DXE_CORE", 72, ["PE32"]),
                          ("E0E0E0E0", "DRIVER", 72 + 40, ["PE32"])])

    def test_the_kivfv_command(self):
        with tempfile.TemporaryDirectory() as bin_dir:
            os.symlink(ENTRY, os.path.join(bin_dir, "kivfv"))
            env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
            r = subprocess.run(["kivfv", "list", "image.fd"], cwd=self.dir.name, env=env,
                               capture_output=True, text=True, timeout=60)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(r.stdout, "D0D0D0D0-D0D0-D0D0-D0D0-D0D0D0D0D0D0 DXE_CORE [PE32]\n")
        self.assertTrue(os.access(ENTRY, os.X_OK) and os.access(TOOL, os.X_OK))


if __name__ == "__main__":
    unittest.main()
