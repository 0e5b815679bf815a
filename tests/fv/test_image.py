#!/usr/bin/env python3
"""Flash images in OVMF's shape: a volume whose one file holds an
LZMA-compressed GUID-defined section, inside it a raw section and the DXE
volume; files go into the DXE volume and the image is built again."""
import lzma
import struct
import unittest

import fvtest  # noqa: F401
from kivfv import ffs, guid, image, volume

LZMA = guid.parse("EE4E5898-3914-4259-9D6E-DC7BD79403CF")
DXE_CORE = ffs.build_file(b"\xD0" * 16, 5, ffs.section(0x10, b"MZ core"))
OTHER = ffs.build_file(b"\xD1" * 16, 7, ffs.section(0x10, b"MZ other"))
NEW = ffs.build_file(b"\xE0" * 16, 7, ffs.section(0x10, b"MZ new driver"))
PROPS = bytes([0x5D])  # lc 3, lp 0, pb 2


def lzma_alone(payload, dictionary=1 << 20):
    out = bytearray(lzma.compress(payload, format=lzma.FORMAT_ALONE, filters=[{
        "id": lzma.FILTER_LZMA1, "dict_size": dictionary, "lc": 3, "lp": 0, "pb": 2}]))
    out[5:13] = struct.pack("<Q", len(payload))
    return bytes(out)


def ovmf_like():
    """(image, DXE volume): a compressed volume of 0x10000 bytes, then a
    second volume standing for the boot code."""
    dxe = volume.build([DXE_CORE, OTHER], size=0x8000)
    payload = ffs.join_sections([ffs.section(0x19, bytes(12)),
                                 ffs.section(0x17, bytes(dxe.data))])
    guided = ffs.section(0x02, LZMA + struct.pack("<HH", 24, 1) + lzma_alone(payload))
    outer = volume.build([ffs.build_file(b"\x9E" * 16, 0x0B, guided, checksum=False)],
                         size=0x10000)
    boot = volume.build([ffs.build_file(b"\x5E" * 16, 3, ffs.section(0x10, b"MZ sec"))],
                        size=0x1000)
    return bytes(outer.data) + bytes(boot.data), dxe


def compressed_stream(img):
    outer = volume.Volume(img)
    (_, f), = outer.files()
    f.check()
    (kind, _, header, body), = f.sections()
    data_offset = struct.unpack_from("<H", body, 16)[0]
    return body[data_offset - header:]


class Insert(unittest.TestCase):
    def test_the_file_lands_in_the_dxe_volume_behind_its_files(self):
        img, dxe = ovmf_like()
        out, placed = image.insert(img, [NEW])
        self.assertEqual(len(out), len(img))
        self.assertEqual(placed, [(guid.text(b"\xE0" * 16), dxe.free_space())])
        names = [(depth, f.name[0]) for depth, f in image.walk(out)]
        self.assertEqual(names, [(0, 0x9E), (1, 0xD0), (1, 0xD1), (1, 0xE0), (0, 0x5E)])

    def test_the_stream_keeps_its_properties_and_holds_the_real_size(self):
        img, _ = ovmf_like()
        out, _ = image.insert(img, [NEW])
        before, after = compressed_stream(img), compressed_stream(out)
        self.assertEqual(after[:5], before[:5])  # properties and dictionary size
        payload = lzma.decompress(after, format=lzma.FORMAT_ALONE)
        self.assertEqual(struct.unpack_from("<Q", after, 5)[0], len(payload))
        self.assertEqual(len(payload), len(lzma.decompress(before, format=lzma.FORMAT_ALONE)))
        # The raw section in front of the volume is untouched, so the volume
        # stays where it was.
        self.assertEqual(payload[:16], b"\x10\x00\x00\x19" + bytes(12))

    def test_the_rest_of_the_image_is_untouched(self):
        img, _ = ovmf_like()
        out, _ = image.insert(img, [NEW])
        self.assertEqual(out[0x10000:], img[0x10000:])
        self.assertEqual(out[:72], img[:72])  # the outer volume's header
        outer = volume.Volume(out)
        self.assertEqual(len(outer.files()), 1)
        outer.free_space()  # the tail after the rebuilt file is erased

    def test_a_volume_holding_the_dxe_core_directly(self):
        dxe = volume.build([DXE_CORE], size=0x4000)
        out, placed = image.insert(bytes(dxe.data), [NEW, OTHER])
        self.assertEqual([f.name[0] for _, f in image.walk(out)], [0xD0, 0xE0, 0xD1])

    def test_refused(self):
        plain = bytes(volume.build([OTHER], size=0x1000).data)
        with self.assertRaisesRegex(image.ImageError, "DXE core"):
            image.insert(plain, [NEW])
        img, _ = ovmf_like()
        with self.assertRaisesRegex(volume.VolumeError, "already holds"):
            image.insert(img, [OTHER])


if __name__ == "__main__":
    unittest.main()
