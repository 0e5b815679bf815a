#!/usr/bin/env python3
"""kivfv board: a board file's tokens, Setup variable and HOBs packed into
the board driver's file. The expected records are worked out by hand from
the record layout (a 32-bit kind and length, the payload padded to 8 bytes;
a token as its number, value and byte count, 64 bits each, then its bytes),
and the firmware-file layout of PI 1.8, volume 3."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

from fvtest import ROOT, pe32_plus
from kivfv import ffs

TOOL = os.path.join(ROOT, "tools", "fv", "kivfv.py")
DRIVER_GUID = "63A8D33E-ADA0-4178-87B1-89FB17E97513"

BOARD = """// A small board, with the comments board files carry.
{
  "name": "small", /* kivsim's name for it */
  "token_defaults": false,
  "description": "a // in a string is no comment",
  "tokens": {"215": 2, "1": {"string": "Ab"}, "0x10": {"u8": "0x7F"}},
  "setup": {"size": 4, "fill": 255, "bytes": {"1": 7}},
  "hobs": {"reset_data": {"fill": 0, "bytes": {"24": 1, "396": 2}}, "mmio_base": null,
           "heap": [{"handle": "0x1234", "kind": 0, "import": 1, "contents": "DEADBEEF"}]},
  "pci": {"absent_reads": 0},
  "calls": [{"call": "GetMmioBase", "block": 3}]
}
"""


def rec(kind, payload):
    return struct.pack("<II", kind, len(payload)) + payload + bytes(-len(payload) % 8)


def expected_records():
    setup = rec(2, b"\xFF\x07\xFF\xFF")
    token1 = rec(3, struct.pack("<QQQ", 1, 0, 6) + b"A\0b\0\0\0")
    token16 = rec(3, struct.pack("<QQQ", 16, 0x7F, 0))
    token215 = rec(3, struct.pack("<QQQ", 215, 2, 0))
    reset = bytearray(397 - 24)
    reset[0], reset[-1] = 1, 2
    hob_reset = rec(4, struct.pack("<II", 1, 0) + bytes(reset))
    heap = struct.pack("<IIIBBBB", 0x50414548, 0x1234, 4, 0, 1, 0, 0) + b"\xDE\xAD\xBE\xEF"
    hob_heap = rec(4, struct.pack("<II", 3, 0) + heap)
    return (b"KIVSCN01" + setup + token1 + token16 + token215 + hob_reset + hob_heap +
            rec(0, b""))


def kivfv(*args):
    r = subprocess.run([sys.executable, TOOL] + list(args), capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


class Board(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="kivfv-board-")
        self.path = lambda name: os.path.join(self.dir.name, name)
        self.pe32 = pe32_plus(b"board driver")
        self.depex = b"\x01" + bytes(16) + b"\x08"  # BEFORE a file, END
        sections = [ffs.section(0x13, self.depex), ffs.section(0x10, self.pe32),
                    ffs.ui_section("KivTestPlatformDxe"), ffs.version_section("1.1.0", 7)]
        from kivfv import guid
        with open(self.path("driver.ffs"), "wb") as f:
            f.write(ffs.build_file(guid.parse(DRIVER_GUID), 0x07, ffs.join_sections(sections)))

    def tearDown(self):
        self.dir.cleanup()

    def board(self, text=BOARD):
        with open(self.path("board.json"), "w") as f:
            f.write(text)
        return kivfv("board", self.path("board.json"), "-o", self.path("board.ffs"),
                     "--driver", self.path("driver.ffs"))

    def test_the_board_goes_in_as_a_raw_section_after_the_code(self):
        code, _, err = self.board()
        self.assertEqual((code, err), (0, ""))
        with open(self.path("board.ffs"), "rb") as f:
            made = ffs.File(f.read())
        made.check()
        self.assertEqual(made.guid, DRIVER_GUID)
        self.assertEqual(made.type, 0x07)
        sections = [(kind, body) for kind, _, _, body in made.sections()]
        self.assertEqual([k for k, _ in sections], [0x13, 0x10, 0x19, 0x15, 0x14])
        self.assertEqual(sections[0][1], self.depex)
        self.assertEqual(sections[1][1], self.pe32)
        self.assertEqual(sections[2][1], expected_records())
        self.assertEqual(sections[4][1][:2], struct.pack("<H", 7))

    def test_a_board_both_readers_would_read_apart_is_refused(self):
        cases = [
            (BOARD.replace('"token_defaults": false,', ''), "token_defaults"),
            (BOARD.replace('"setup": {"size": 4, "fill": 255, "bytes": {"1": 7}},', ''),
             "name setup"),
            (BOARD.replace('"24": 1', '"23": 1'), "header"),
            (BOARD.replace('"bytes": {"1": 7}', '"bytes": {"4": 7}'), "setup.bytes offset"),
            (BOARD.replace('{"u8": "0x7F"}', '{"u8": "0x17F"}'), "tokens.0x10.u8"),
            (BOARD.replace('"mmio_base": null', '"mmio_base": [1, 2]'), "8 block bases"),
            (BOARD.replace("/* kivsim's name for it */", "/* open"), "not closed"),
            ("[1, 2]", "JSON object"),
        ]
        for text, message in cases:
            code, _, err = self.board(text)
            self.assertEqual(code, 1, message)
            self.assertIn(message, err)
            self.assertFalse(os.path.exists(self.path("board.ffs")), message)

    def test_a_driver_file_that_already_holds_a_board_is_refused(self):
        self.assertEqual(self.board()[0], 0)
        code, _, err = kivfv("board", self.path("board.json"), "-o", self.path("again.ffs"),
                             "--driver", self.path("board.ffs"))
        self.assertEqual(code, 1)
        self.assertIn("already holds a RAW section", err)


if __name__ == "__main__":
    unittest.main()
