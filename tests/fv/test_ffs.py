#!/usr/bin/env python3
"""Sections and firmware files, checked against headers worked out by hand
from PI 1.8, volume 3, 2.2.3 and 2.2.4."""
import struct
import unittest

import fvtest  # noqa: F401
from kivfv import ffs

NAME = bytes(range(1, 17))  # the GUID bytes 01 02 .. 10
RAW_ABCD = b"\x08\x00\x00\x19ABCD"  # a RAW section of 8 bytes


class Sections(unittest.TestCase):
    def test_common_header_is_size_and_type(self):
        self.assertEqual(ffs.section(0x19, b"abcde"), b"\x09\x00\x00\x19abcde")

    def test_user_interface_is_nul_terminated_ucs2(self):
        self.assertEqual(ffs.ui_section("Kiv"), b"\x0c\x00\x00\x15K\x00i\x00v\x00\x00\x00")
        for bad in ("", "a\0b", "\U0001F600"):
            with self.subTest(bad=bad), self.assertRaises(ffs.FfsError):
                ffs.ui_section(bad)

    def test_version_is_build_number_then_string(self):
        self.assertEqual(ffs.version_section("1.0", 5),
                         b"\x0e\x00\x00\x14\x05\x00" + "1.0\0".encode("utf-16-le"))
        with self.assertRaises(ffs.FfsError):
            ffs.version_section("1.0", 0x10000)

    def test_extended_header_from_0xffffff_bytes_on(self):
        below = ffs.section(0x19, bytes(0xFFFFFA))  # 0xFFFFFE bytes in all
        self.assertEqual(below[:4], b"\xfe\xff\xff\x19")
        at = ffs.section(0x19, bytes(0xFFFFFB))  # 0xFFFFFF: the size field's escape value
        self.assertEqual(at[:8], b"\xff\xff\xff\x19" + struct.pack("<I", 8 + 0xFFFFFB))
        self.assertEqual(len(at), 8 + 0xFFFFFB)

    def test_each_section_starts_on_a_four_byte_boundary(self):
        joined = ffs.join_sections([ffs.section(0x19, b"a"), ffs.section(0x19, b"bcde")])
        self.assertEqual(joined, b"\x05\x00\x00\x19a" + b"\0\0\0" + b"\x08\x00\x00\x19bcde")
        kinds = [(k, at, body) for k, at, _, body in ffs.parse_sections(joined)]
        self.assertEqual(kinds, [(0x19, 0, b"a"), (0x19, 8, b"bcde")])

    def test_a_section_larger_than_its_stream_is_refused(self):
        with self.assertRaises(ffs.FfsError):
            ffs.parse_sections(b"\x10\x00\x00\x19abc")


class Files(unittest.TestCase):
    def test_header_and_file_checksums(self):
        # Header bytes summed with both checksums and the state taken as 0:
        # 1+..+16 = 136, type 7, attributes 0x40, size 0x20: 239, so the
        # header checksum is 0x11. The body sums to 8+0x19+'A'+'B'+'C'+'D' =
        # 299 = 0x2B modulo 256, so the file checksum is 0xD5.
        data = ffs.build_file(NAME, 7, RAW_ABCD)
        self.assertEqual(data, NAME + b"\x11\xd5\x07\x40\x20\x00\x00\x07" + RAW_ABCD)
        f = ffs.File(data)
        f.check()
        self.assertEqual((f.type, f.size, f.state, f.alignment), (7, 32, 7, 1))

    def test_without_the_checksum_attribute_the_file_checksum_is_0xaa(self):
        data = ffs.build_file(NAME, 7, RAW_ABCD, checksum=False)
        self.assertEqual(data[16:24], b"\x51\xaa\x07\x00\x20\x00\x00\x07")
        ffs.File(data).check()

    def test_data_alignment_attribute(self):
        for alignment, bits in ((1, 0x00), (16, 0x08), (4096, 0x28), (65536, 0x38),
                                (128 * 1024, 0x02), (16 * 1024 * 1024, 0x3A)):
            with self.subTest(alignment=alignment):
                self.assertEqual(ffs.alignment_attributes(alignment), bits)
                self.assertEqual(ffs.data_alignment(bits), alignment)
        with self.assertRaises(ffs.FfsError):
            ffs.alignment_attributes(8)

    def test_a_file_of_16_mib_or_more_has_the_large_header(self):
        body = ffs.section(0x19, bytes(0xFFFFF0))
        data = ffs.build_file(NAME, 7, body)
        self.assertEqual(data[19] & ffs.ATTRIB_LARGE_FILE, ffs.ATTRIB_LARGE_FILE)
        self.assertEqual(data[20:24], b"\0\0\0\x07")
        self.assertEqual(struct.unpack_from("<Q", data, 24)[0], 32 + len(body))
        f = ffs.File(data)
        f.check()
        self.assertEqual((f.header_size, f.size), (32, 32 + len(body)))

    def test_damage_is_found(self):
        data = bytearray(ffs.build_file(NAME, 7, RAW_ABCD))
        body = bytearray(data)
        body[30] ^= 1
        with self.assertRaisesRegex(ffs.FfsError, "file checksum"):
            ffs.File(body).check()
        header = bytearray(data)
        header[18] = 6
        with self.assertRaisesRegex(ffs.FfsError, "header checksum"):
            ffs.File(header).check()
        deleted = bytearray(data)
        deleted[23] = 0x17  # marked deleted
        with self.assertRaisesRegex(ffs.FfsError, "state"):
            ffs.File(deleted).check()

    def test_state_reads_through_the_erase_polarity(self):
        stored = bytearray(ffs.build_file(NAME, 7, RAW_ABCD))
        stored[23] = 0xF8
        f = ffs.File(stored, erase_polarity=1)
        self.assertEqual(f.state, 7)
        f.check()


if __name__ == "__main__":
    unittest.main()
