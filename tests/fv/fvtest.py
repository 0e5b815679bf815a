"""Shared by the tests of tools/fv: puts the package on the path."""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "fv"))


def pe32_plus(tail=b"", subsystem=11, machine=0x8664, magic=0x20B):
    """The headers of a PE32+ image, worked out from the PE/COFF layout: the
    MZ header pointing at 0x40, the PE signature, the COFF header (machine,
    no sections, a 240-byte optional header), the optional header with its
    magic and, 68 bytes in, the subsystem; then `tail`."""
    import struct
    mz = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40)
    coff = struct.pack("<HHIIIHH", machine, 0, 0, 0, 0, 240, 0x22)
    optional = bytearray(240)
    struct.pack_into("<H", optional, 0, magic)
    struct.pack_into("<H", optional, 68, subsystem)
    return mz + b"PE\0\0" + coff + bytes(optional) + tail
