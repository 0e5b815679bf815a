#!/usr/bin/env python3
"""kivfv as the build runs it: a driver file from an image of any size, the
EDK2 binary-module INF and the FDF statement."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

from fvtest import ROOT, pe32_plus
from kivfv import ffs

TOOL = os.path.join(ROOT, "tools", "fv", "kivfv.py")
FILE_GUID = "B9FAA1CB-26D3-4799-96FC-FE5E5171AD10"


def kivfv(*args):
    r = subprocess.run([sys.executable, TOOL] + list(args), capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


class Tool(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="kivfv-")
        self.path = lambda name: os.path.join(self.dir.name, name)
        with open(self.path("kiv.dxs"), "w") as f:
            f.write("guid P = 11B34006-D85B-4D0A-A290-D5A571310EF7\ndepex P AND TRUE\n")
        self.assertEqual(kivfv("depex", self.path("kiv.dxs"), "-o", self.path("kiv.depex"))[0], 0)

    def tearDown(self):
        self.dir.cleanup()

    def test_the_image_goes_in_byte_for_byte_whatever_its_size(self):
        # An image of an odd length, as any file alignment gives one.
        pe32 = pe32_plus(bytes(range(256)) * 4 + b"end")
        with open(self.path("kiv.efi"), "wb") as f:
            f.write(pe32)
        code, _, err = kivfv("ffs", "-o", self.path("kiv.ffs"), "--guid", FILE_GUID,
                             "--pe32", self.path("kiv.efi"), "--depex", self.path("kiv.depex"),
                             "--ui", "KivDxe", "--version", "1.0")
        self.assertEqual(code, 0, err)
        with open(self.path("kiv.ffs"), "rb") as f:
            f = ffs.File(f.read())
        f.check()
        self.assertEqual((f.guid, f.type, f.attributes), (FILE_GUID, 7, ffs.ATTRIB_CHECKSUM))
        sections = [(kind, body) for kind, _, _, body in f.sections()]
        with open(self.path("kiv.depex"), "rb") as d:
            self.assertEqual(sections, [
                (0x13, d.read()),
                (0x10, pe32),
                (0x15, "KivDxe\0".encode("utf-16-le")),
                (0x14, b"\0\0" + "1.0\0".encode("utf-16-le"))])

    def test_a_bad_depex_or_guid_is_an_error_not_a_file(self):
        with open(self.path("bad.depex"), "wb") as f:
            f.write(b"\x02\x01")
        with open(self.path("kiv.efi"), "wb") as f:
            f.write(pe32_plus())
        code, _, err = kivfv("ffs", "-o", self.path("x.ffs"), "--guid", FILE_GUID,
                             "--pe32", self.path("kiv.efi"), "--depex", self.path("bad.depex"))
        self.assertEqual(code, 1)
        self.assertIn("lacks its GUID", err)
        code, _, err = kivfv("ffs", "-o", self.path("x.ffs"), "--guid", "B9FAA1CB",
                             "--pe32", self.path("kiv.efi"))
        self.assertEqual(code, 1)
        self.assertFalse(os.path.exists(self.path("x.ffs")))

    def test_inf_declares_the_binary_module(self):
        code, _, err = kivfv("inf", "-o", self.path("KivDxe.inf"), "--guid", FILE_GUID.lower(),
                             "--name", "KivDxe", "--version", "1.0", "--pe32", "kiv.efi",
                             "--depex", self.path("kiv.depex"),
                             "--depex-source", self.path("kiv.dxs"))
        self.assertEqual(code, 0, err)
        with open(self.path("KivDxe.inf")) as f:
            text = f.read()
        sections = {}
        current = None
        for line in text.splitlines():
            line = line.split("#", 1)[0].strip()
            if re.fullmatch(r"\[[^\]]+\]", line):
                current = sections.setdefault(line[1:-1], [])
            elif line and current is not None:
                current.append(line)
        defines = dict(re.split(r"\s*=\s*", line, 1) for line in sections["Defines"])
        self.assertEqual(defines, {"INF_VERSION": "0x0001001B", "BASE_NAME": "KivDxe",
                                   "FILE_GUID": FILE_GUID, "MODULE_TYPE": "DXE_DRIVER",
                                   "VERSION_STRING": "1.0"})
        self.assertEqual(sections["Binaries.X64"], ["PE32|kiv.efi|*", "DXE_DEPEX|kiv.depex|*"])
        self.assertIn("#    PUSH P\n#    TRUE\n#    AND\n#    END\n", text)

    def test_fdf_statement(self):
        code, _, err = kivfv("fdf", "-o", self.path("kiv.fdf.inc"), "--guid", FILE_GUID,
                             "--name", "KivDxe", "--version", "1.0", "--inf", "KivDxe.inf",
                             "--pe32", "kiv.efi", "--depex", "kiv.depex", "--prefix", "Kiv")
        self.assertEqual(code, 0, err)
        with open(self.path("kiv.fdf.inc")) as f:
            lines = f.read().splitlines()
        self.assertEqual([l for l in lines if not l.startswith("#")],
                         ["INF  USE = X64 Kiv/KivDxe.inf"])
        self.assertIn("#  FILE DRIVER = %s {" % FILE_GUID, lines)
        self.assertIn("#    SECTION PE32 = Kiv/kiv.efi", lines)
        self.assertIn("#    SECTION DXE_DEPEX = Kiv/kiv.depex", lines)


if __name__ == "__main__":
    unittest.main()
