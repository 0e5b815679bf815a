#!/usr/bin/env python3
"""Firmware volumes: the header we write, files added to the free space with
pad files for their alignment, a file replaced in place, and what is refused."""
import struct
import unittest

import fvtest  # noqa: F401
from kivfv import ffs, volume

FFS2 = bytes.fromhex("78E58C8C3D8A1C4F9935896185C32DD3")  # 8C8CE578-8A3D-4F1C-...


def driver(n, body=b"\x08\x00\x00\x19ABCD", alignment=1):
    return ffs.build_file(bytes([n]) * 16, 7, body, alignment=alignment)


class Header(unittest.TestCase):
    def test_an_empty_volume(self):
        vol = volume.build([], size=0x2000, block_size=0x1000)
        data = bytes(vol.data)
        self.assertEqual(len(data), 0x2000)
        self.assertEqual(data[:16], bytes(16))
        self.assertEqual(data[16:32], FFS2)
        self.assertEqual(struct.unpack_from("<Q", data, 32)[0], 0x2000)
        self.assertEqual(data[40:44], b"_FVH")
        # Read, write and lock bits, memory-mapped, erase polarity 1, 8-byte alignment.
        self.assertEqual(struct.unpack_from("<I", data, 44)[0], 0x0003FEFF)
        self.assertEqual(struct.unpack_from("<H", data, 48)[0], 72)  # through its block map
        self.assertEqual(sum(struct.unpack("<36H", data[:72])) & 0xFFFF, 0)
        self.assertEqual(data[55], 2)  # revision
        self.assertEqual(struct.unpack_from("<4I", data, 56), (2, 0x1000, 0, 0))
        self.assertEqual(data[72:], b"\xff" * (0x2000 - 72))
        self.assertEqual(vol.free_space(), 72)

    def test_a_named_volume_has_an_extended_header(self):
        vol = volume.build([], size=0x1000, name=bytes(range(16)))
        data = bytes(vol.data)
        self.assertEqual(struct.unpack_from("<H", data, 52)[0], 72)
        self.assertEqual(data[72:88], bytes(range(16)))
        self.assertEqual(struct.unpack_from("<I", data, 88)[0], 20)
        self.assertEqual(vol.files_start, 96)

    def test_a_bad_header_checksum_is_refused(self):
        data = bytearray(volume.build([], size=0x1000).data)
        data[44] ^= 1
        with self.assertRaisesRegex(volume.VolumeError, "checksum"):
            volume.Volume(data)


class Adding(unittest.TestCase):
    def test_files_go_one_after_the_other_on_8_byte_boundaries(self):
        vol = volume.build([], size=0x1000)
        first = ffs.build_file(b"\x01" * 16, 7, b"\x05\x00\x00\x19a")  # 29 bytes
        self.assertEqual(vol.add(first), 72)
        self.assertEqual(vol.add(driver(2)), 104)  # 72 + 29, on to 8 bytes
        self.assertEqual(vol.data[72 + 23], 0xF8)  # state 0x07 stored inverted
        found = [(at, f.name[0], f.state) for at, f in vol.files()]
        self.assertEqual(found, [(72, 1, 7), (104, 2, 7)])
        self.assertEqual(vol.free_space(), 136)

    def test_a_file_that_needs_alignment_gets_a_pad_file_before_it(self):
        vol = volume.build([driver(1)], size=0x4000, alignment=4096)
        at = vol.add(driver(2, alignment=4096))
        self.assertEqual((at + 24) % 4096, 0)
        self.assertEqual(at, 4096 - 24)
        files = vol.files()
        self.assertEqual([f.type for _, f in files], [7, 0xF0, 7])
        pad_at, pad = files[1]
        self.assertEqual(pad_at, 72 + 32)
        self.assertEqual(pad.size, at - pad_at)
        self.assertEqual(pad.name, b"\xff" * 16)
        self.assertEqual(pad.file_checksum, 0xAA)
        pad.check()

    def test_refused(self):
        vol = volume.build([driver(1)], size=0x1000)
        with self.assertRaisesRegex(volume.VolumeError, "already holds"):
            vol.add(driver(1))
        with self.assertRaisesRegex(volume.VolumeError, "alignment"):
            vol.add(driver(2, alignment=4096))
        with self.assertRaisesRegex(volume.VolumeError, "does not fit"):
            vol.add(ffs.build_file(b"\x03" * 16, 7, ffs.section(0x19, bytes(0x1000))))
        damaged = bytearray(driver(4))
        damaged[30] ^= 1
        with self.assertRaises(ffs.FfsError):
            vol.add(bytes(damaged))
        stray = bytearray(vol.data)
        stray[0x800] = 0
        with self.assertRaisesRegex(volume.VolumeError, "no file"):
            volume.Volume(stray).add(driver(5))


class Replacing(unittest.TestCase):
    def test_a_smaller_file_leaves_a_pad_file_up_to_the_next(self):
        big = ffs.build_file(b"\x01" * 16, 7, ffs.section(0x19, bytes(100)))
        vol = volume.build([big, driver(2)], size=0x1000)
        next_at = [at for at, f in vol.files()][1]
        vol.replace(b"\x01" * 16, driver(1))
        files = [(at, f.type, f.name[0]) for at, f in vol.files()]
        self.assertEqual(files, [(72, 7, 1), (104, 0xF0, 0xFF), (next_at, 7, 2)])

    def test_the_last_file_may_grow_into_the_free_space(self):
        vol = volume.build([driver(1), driver(2)], size=0x1000)
        bigger = ffs.build_file(b"\x02" * 16, 7, ffs.section(0x19, bytes(200)))
        self.assertEqual(vol.replace(b"\x02" * 16, bigger), 104)
        self.assertEqual(vol.find(b"\x02" * 16)[1].size, 24 + 204)
        self.assertEqual(vol.free_space(), 104 + 232)

    def test_a_file_that_would_overrun_the_next_is_refused(self):
        vol = volume.build([driver(1), driver(2)], size=0x1000)
        bigger = ffs.build_file(b"\x01" * 16, 7, ffs.section(0x19, bytes(200)))
        with self.assertRaisesRegex(volume.VolumeError, "does not fit"):
            vol.replace(b"\x01" * 16, bigger)
        with self.assertRaisesRegex(volume.VolumeError, "no file"):
            vol.replace(b"\x09" * 16, driver(9))


if __name__ == "__main__":
    unittest.main()
