"""Firmware volumes (PI 1.8, volume 3, 3.2.1 "Firmware Volume Header" and
2.1.3 on the firmware file system): reading their files, adding files to
their free space, replacing a file in place, and making a small volume.

Files lie one after the other from the end of the header (or of the extended
header), each from an 8-byte boundary counted from the volume's start; the
free space is the erased tail. A file's data alignment counts from the
volume's start too, so it may be no greater than the volume's own alignment.
"""
import struct

from . import ffs
from . import guid as guids

SIGNATURE = b"_FVH"
FFS2_GUID = guids.parse("8C8CE578-8A3D-4F1C-9935-896185C32DD3")
FFS3_GUID = guids.parse("5473C07A-3DCB-4DCA-BD6F-1E9689E7349A")
ATTRIB_ERASE_POLARITY = 0x00000800
ATTRIB_ALIGNMENT = 0x001F0000
# What our own volumes declare besides their alignment, as OVMF's volumes
# do: every read, write and lock capability and status bit, sticky write,
# memory-mapped, erase polarity 1 (EFI_FVB2_* of PI 1.8, volume 3, 3.2.1.1).
_OWN_ATTRIBUTES = 0x0000FEFF
HEADER_FIXED = 56  # the header up to its block map


class VolumeError(ValueError):
    pass


def is_volume(data, at=0):
    return len(data) >= at + HEADER_FIXED + 8 and data[at + 40:at + 44] == SIGNATURE


def header_checksum16(header):
    total = sum(struct.unpack("<%dH" % (len(header) // 2), header))
    return (-total) & 0xFFFF


class Volume:
    """A firmware volume held in a bytearray that the editing methods change."""

    def __init__(self, data):
        data = bytearray(data)
        if not is_volume(data):
            raise VolumeError("no volume signature _FVH")
        (self.filesystem, self.length, _, self.attributes, self.header_length,
         self.checksum, self.ext_header_offset, _, self.revision) = struct.unpack_from(
             "<16sQ4sIHHHBB", data, 16)
        if self.length > len(data) or self.length < self.header_length:
            raise VolumeError("volume length 0x%X does not fit %d bytes" % (self.length, len(data)))
        if self.filesystem not in (FFS2_GUID, FFS3_GUID):
            raise VolumeError("volume file system %s is not FFS2 or FFS3"
                              % guids.text(self.filesystem))
        if header_checksum16(bytes(data[:self.header_length])) != 0:
            raise VolumeError("bad volume header checksum")
        self.data = data[:self.length]
        self.name = None
        self.files_start = self.header_length
        if self.ext_header_offset:
            at = self.ext_header_offset
            if at < self.header_length or at + 20 > self.length:
                raise VolumeError("the extended header at 0x%X lies outside the volume" % at)
            self.name = bytes(self.data[at:at + 16])
            ext_size = struct.unpack_from("<I", self.data, at + 16)[0]
            self.files_start = ffs.align(at + ext_size, 8)

    @property
    def erase_byte(self):
        return 0xFF if self.attributes & ATTRIB_ERASE_POLARITY else 0x00

    @property
    def alignment(self):
        return 1 << ((self.attributes & ATTRIB_ALIGNMENT) >> 16)

    def _erased(self, start, end):
        chunk = self.data[start:end]
        return chunk.count(self.erase_byte) == len(chunk)

    def files(self):
        """[(offset, File)] in volume order."""
        out = []
        at = self.files_start
        while True:
            at = ffs.align(at, 8)
            if at + ffs.HEADER_SIZE > self.length or self._erased(at, at + ffs.HEADER_SIZE):
                return out
            f = ffs.File(self.data[at:], self.erase_byte == 0xFF)
            out.append((at, f))
            at += f.size

    def free_space(self):
        """The offset where the erased tail begins; raise when bytes other
        than erased ones follow it (a file the volume's walk cannot reach)."""
        files = self.files()
        end = ffs.align(files[-1][0] + files[-1][1].size, 8) if files else self.files_start
        end = min(end, self.length)
        if not self._erased(end, self.length):
            raise VolumeError("the free space at 0x%X holds data that is no file" % end)
        return end

    def find(self, name):
        for at, f in self.files():
            if f.name == name:
                return at, f
        return None

    def _stored(self, raw_file):
        """A file as built (state written for erase polarity 0) as this volume stores it."""
        out = bytearray(raw_file)
        if self.erase_byte == 0xFF:
            out[23] = ~out[23] & 0xFF
        return out

    def pad_file(self, size):
        if size < ffs.HEADER_SIZE or size % 8:
            raise VolumeError("a pad file of %d bytes cannot be made" % size)
        body = bytes([self.erase_byte]) * (size - ffs.HEADER_SIZE)
        return self._stored(ffs.build_file(bytes([self.erase_byte]) * 16, ffs.FILE_TYPES["FFS_PAD"],
                                           body, checksum=False))

    def _placement(self, at, f):
        """Where a file goes at or after `at`, and the pad file that fills the gap."""
        at = ffs.align(at, 8)
        if f.alignment > self.alignment:
            raise VolumeError("file %s needs %d-byte alignment; the volume has %d"
                              % (f.guid, f.alignment, self.alignment))
        if (at + f.header_size) % f.alignment == 0:
            return at, b""
        place = at + ffs.HEADER_SIZE
        while (place + f.header_size) % f.alignment:
            place += 8
        return place, self.pad_file(place - at)

    def add(self, raw_file):
        """Put a file (as build_file makes it) into the free space."""
        f = ffs.File(raw_file)
        f.check()
        if self.find(f.name) is not None:
            raise VolumeError("the volume already holds a file %s" % f.guid)
        if f.size > ffs.MAX_SMALL_SIZE and self.filesystem != FFS3_GUID:
            raise VolumeError("file %s is a large file, which needs an FFS3 volume" % f.guid)
        start = self.free_space()
        place, pad = self._placement(start, f)
        if place + f.size > self.length:
            raise VolumeError("file %s (%d bytes) does not fit the %d free bytes"
                              % (f.guid, f.size, self.length - start))
        self.data[start:start + len(pad)] = pad
        self.data[place:place + f.size] = self._stored(f.raw)
        return place

    def replace(self, name, raw_file):
        """Put a new file (as build_file makes it) where file `name` lies; the
        bytes up to the next file become a pad file, or free space when no
        file follows."""
        found = self.find(name)
        if found is None:
            raise VolumeError("no file %s in the volume" % guids.text(name))
        at, old = found
        new = ffs.File(raw_file)
        place, pad = self._placement(at, new)
        files = self.files()
        following = [o for o, f in files if o > at]
        end = following[0] if following else self.length
        if place + new.size > end:
            raise VolumeError("file %s (%d bytes) does not fit the %d bytes up to the next file"
                              % (guids.text(name), new.size, end - at))
        self.data[at:end] = bytes([self.erase_byte]) * (end - at)
        self.data[at:at + len(pad)] = pad
        self.data[place:place + new.size] = self._stored(new.raw)
        gap = ffs.align(place + new.size, 8)
        if following and gap < end:
            self.data[gap:end] = self.pad_file(end - gap)
        return place


def build(files, size=None, name=None, alignment=8, block_size=0x1000):
    """A volume of erase polarity 1 with an FFS2 file system holding `files`
    (as build_file makes them), its length a multiple of `block_size`, with
    an extended header carrying `name` when given."""
    block_map = struct.pack("<IIII", 0, 0, 0, 0)  # filled below
    header_length = HEADER_FIXED + len(block_map)
    ext = b""
    if name is not None:
        ext = struct.pack("<16sI", bytes(name), 20)
    files_start = ffs.align(header_length + len(ext), 8)
    attributes = _OWN_ATTRIBUTES | (alignment.bit_length() - 1) << 16
    # Room for each file, for the 8-byte step before it and for a pad file
    # in front of it when its data alignment asks for one.
    need = files_start + sum(ffs.align(len(f), 8) + ffs.File(f).alignment + ffs.HEADER_SIZE
                             for f in files)
    length = size or ffs.align(need, block_size)
    if length % block_size:
        raise VolumeError("volume size 0x%X is not a multiple of its 0x%X-byte blocks"
                          % (length, block_size))
    data = bytearray(b"\xFF" * length)
    header = bytearray(struct.pack("<16s16sQ4sIHHHBB", b"\0" * 16, FFS2_GUID, length, SIGNATURE,
                                   attributes, header_length, 0, header_length if ext else 0,
                                   0, 2))
    header += struct.pack("<IIII", length // block_size, block_size, 0, 0)
    struct.pack_into("<H", header, 50, header_checksum16(bytes(header)))
    data[:header_length] = header
    data[header_length:header_length + len(ext)] = ext
    volume = Volume(data)
    for f in files:
        volume.add(f)
    return volume
