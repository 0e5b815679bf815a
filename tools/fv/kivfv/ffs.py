"""Firmware files and their sections (PI 1.8, volume 3, 2.2.3 "Firmware File"
and 2.2.4 "Firmware File Section").

A file is a 24-byte header (32 bytes for a file of 16 MiB or more) and its
sections; every section starts on a 4-byte boundary counted from the start of
the file. The header's checksum makes the header sum to zero with its State
and file-checksum bytes taken as zero; with FFS_ATTRIB_CHECKSUM the file
checksum makes the bytes after the header sum to zero, without it the file
checksum byte holds 0xAA.
"""
import struct

from . import guid as guids

# File types (PI 1.8, volume 3, 2.1.4.1).
FILE_TYPES = {
    "RAW": 0x01, "FREEFORM": 0x02, "SECURITY_CORE": 0x03, "PEI_CORE": 0x04, "DXE_CORE": 0x05,
    "PEIM": 0x06, "DRIVER": 0x07, "COMBINED_PEIM_DRIVER": 0x08, "APPLICATION": 0x09, "MM": 0x0A,
    "FIRMWARE_VOLUME_IMAGE": 0x0B, "COMBINED_MM_DXE": 0x0C, "MM_CORE": 0x0D,
    "MM_STANDALONE": 0x0E, "MM_CORE_STANDALONE": 0x0F, "FFS_PAD": 0xF0,
}
FILE_TYPE_NAMES = {v: k for k, v in FILE_TYPES.items()}

# Section types (PI 1.8, volume 3, 2.1.5.1).
SECTION_TYPES = {
    "COMPRESSION": 0x01, "GUID_DEFINED": 0x02, "DISPOSABLE": 0x03, "PE32": 0x10, "PIC": 0x11,
    "TE": 0x12, "DXE_DEPEX": 0x13, "VERSION": 0x14, "USER_INTERFACE": 0x15,
    "COMPATIBILITY16": 0x16, "FIRMWARE_VOLUME_IMAGE": 0x17, "FREEFORM_SUBTYPE_GUID": 0x18,
    "RAW": 0x19, "PEI_DEPEX": 0x1B, "MM_DEPEX": 0x1C,
}
SECTION_TYPE_NAMES = {v: k for k, v in SECTION_TYPES.items()}

# File attributes.
ATTRIB_LARGE_FILE = 0x01
ATTRIB_DATA_ALIGNMENT_2 = 0x02
ATTRIB_FIXED = 0x04
ATTRIB_DATA_ALIGNMENT = 0x38
ATTRIB_CHECKSUM = 0x40
FIXED_CHECKSUM = 0xAA

# File states as written while a volume is built; a volume whose erase
# polarity is 1 stores each state bit inverted.
STATE_HEADER_CONSTRUCTION = 0x01
STATE_HEADER_VALID = 0x02
STATE_DATA_VALID = 0x04
STATE_VALID = STATE_HEADER_CONSTRUCTION | STATE_HEADER_VALID | STATE_DATA_VALID

HEADER_SIZE = 24
LARGE_HEADER_SIZE = 32
MAX_SMALL_SIZE = 0xFFFFFF

# The data alignments the three attribute bits name, without and with
# FFS_ATTRIB_DATA_ALIGNMENT_2.
_ALIGNMENTS = [1, 16, 128, 512, 1024, 4096, 32768, 65536]
_ALIGNMENTS_2 = [1 << n for n in range(17, 25)]


class FfsError(ValueError):
    pass


def align(value, boundary):
    return (value + boundary - 1) // boundary * boundary


def checksum8(data):
    """The byte that makes `data` and itself sum to zero, modulo 256."""
    return (-sum(data)) & 0xFF


# --- sections -------------------------------------------------------------------------------

def section(section_type, body):
    """One section: its common header (the extended form from 16 MiB on) and body."""
    size = 4 + len(body)
    if size < MAX_SMALL_SIZE:
        return struct.pack("<I", size | section_type << 24) + bytes(body)
    return struct.pack("<II", MAX_SMALL_SIZE | section_type << 24, 8 + len(body)) + bytes(body)


def ucs2(text):
    try:
        return text.encode("utf-16-le") + b"\0\0" if all(ord(c) < 0x10000 for c in text) else None
    except UnicodeEncodeError:
        return None


def ui_section(name):
    """EFI_SECTION_USER_INTERFACE: the file's name as a NUL-terminated UCS-2 string."""
    data = ucs2(name)
    if data is None or not name or "\0" in name:
        raise FfsError("a user-interface name is a non-empty UCS-2 string: %r" % name)
    return section(SECTION_TYPES["USER_INTERFACE"], data)


def version_section(version, build_number=0):
    """EFI_SECTION_VERSION: a 16-bit build number and a NUL-terminated UCS-2 string."""
    data = ucs2(version)
    if data is None or "\0" in version:
        raise FfsError("a version is a UCS-2 string: %r" % version)
    if not 0 <= build_number <= 0xFFFF:
        raise FfsError("the build number is 16 bits wide: %d" % build_number)
    return section(SECTION_TYPES["VERSION"], struct.pack("<H", build_number) + data)


def join_sections(sections):
    """Sections laid one after the other, each from a 4-byte boundary. Offsets
    count from the start of the file, whose header (24 or 32 bytes) is itself
    a multiple of 4, so aligning within the stream is aligning in the file."""
    out = bytearray()
    for s in sections:
        out += b"\0" * (align(len(out), 4) - len(out))
        out += s
    return bytes(out)


def parse_sections(data, base=0):
    """[(type, offset, header size, body)] of a section stream; `base` is the
    stream's offset in its file, to which the 4-byte alignment refers."""
    out = []
    at = 0
    while True:
        at = align(base + at, 4) - base
        if at >= len(data):
            return out
        if at + 4 > len(data):
            raise FfsError("a section header is cut off at %d" % at)
        size = data[at] | data[at + 1] << 8 | data[at + 2] << 16
        kind = data[at + 3]
        header = 4
        if size == MAX_SMALL_SIZE:
            if at + 8 > len(data):
                raise FfsError("an extended section header is cut off at %d" % at)
            size = struct.unpack_from("<I", data, at + 4)[0]
            header = 8
        if size < header or at + size > len(data):
            raise FfsError("a section of %d bytes at %d does not fit its stream of %d"
                           % (size, at, len(data)))
        out.append((kind, at, header, bytes(data[at + header:at + size])))
        at += size


# --- files ----------------------------------------------------------------------------------

def alignment_attributes(alignment):
    """The attribute bits that request `alignment` bytes for the file's data."""
    if alignment in _ALIGNMENTS:
        return _ALIGNMENTS.index(alignment) << 3
    if alignment in _ALIGNMENTS_2:
        return _ALIGNMENTS_2.index(alignment) << 3 | ATTRIB_DATA_ALIGNMENT_2
    raise FfsError("a file's data alignment is one of %s, not %d"
                   % (", ".join(map(str, _ALIGNMENTS + _ALIGNMENTS_2)), alignment))


def data_alignment(attributes):
    index = (attributes & ATTRIB_DATA_ALIGNMENT) >> 3
    return (_ALIGNMENTS_2 if attributes & ATTRIB_DATA_ALIGNMENT_2 else _ALIGNMENTS)[index]


def build_file(name, file_type, body, checksum=True, alignment=1, state=STATE_VALID, fixed=False):
    """A firmware file: `name` (16 GUID bytes), `file_type` (a number), `body`
    (its sections, joined), the file checksum on request, the data alignment
    in bytes, FFS_ATTRIB_FIXED on request. The state is written as a volume of
    erase polarity 0 holds it."""
    attributes = alignment_attributes(alignment) | (ATTRIB_CHECKSUM if checksum else 0)
    attributes |= ATTRIB_FIXED if fixed else 0
    size = HEADER_SIZE + len(body)
    if size <= MAX_SMALL_SIZE:
        header = bytearray(struct.pack("<16sBBBB", bytes(name), 0, 0, file_type, attributes))
        header += struct.pack("<I", size)[:3] + b"\0"
    else:
        size = LARGE_HEADER_SIZE + len(body)
        attributes |= ATTRIB_LARGE_FILE
        header = bytearray(struct.pack("<16sBBBB", bytes(name), 0, 0, file_type, attributes))
        header += b"\0\0\0\0" + struct.pack("<Q", size)
    header[16] = checksum8(header)
    header[17] = checksum8(body) if checksum else FIXED_CHECKSUM
    header[23] = state
    return bytes(header) + bytes(body)


class File:
    """A firmware file read back: its header fields, its body and, for the
    types that hold sections, its sections."""

    def __init__(self, data, erase_polarity=0):
        if len(data) < HEADER_SIZE:
            raise FfsError("a file header has %d bytes, not %d" % (HEADER_SIZE, len(data)))
        self.name = bytes(data[0:16])
        self.header_checksum, self.file_checksum, self.type, self.attributes = data[16:20]
        raw_state = data[23]
        self.state = (~raw_state & 0xFF) if erase_polarity else raw_state
        if self.attributes & ATTRIB_LARGE_FILE:
            if len(data) < LARGE_HEADER_SIZE:
                raise FfsError("a large file's header is cut off")
            self.header_size = LARGE_HEADER_SIZE
            self.size = struct.unpack_from("<Q", data, 24)[0]
        else:
            self.header_size = HEADER_SIZE
            self.size = data[20] | data[21] << 8 | data[22] << 16
        if self.size < self.header_size or self.size > len(data):
            raise FfsError("file %s: size %d does not fit %d bytes"
                           % (guids.text(self.name), self.size, len(data)))
        self.header = bytes(data[:self.header_size])
        self.body = bytes(data[self.header_size:self.size])
        self.raw = bytes(data[:self.size])

    @property
    def guid(self):
        return guids.text(self.name)

    @property
    def alignment(self):
        return data_alignment(self.attributes)

    def header_checksum_ok(self):
        header = bytearray(self.header)
        header[17] = 0
        header[23] = 0
        return sum(header) & 0xFF == 0

    def file_checksum_ok(self):
        if self.attributes & ATTRIB_CHECKSUM:
            return (sum(self.body) + self.file_checksum) & 0xFF == 0
        return self.file_checksum == FIXED_CHECKSUM

    def sections(self):
        if self.type in (FILE_TYPES["RAW"], FILE_TYPES["FFS_PAD"]):
            return []
        return parse_sections(self.body, self.header_size)

    def check(self):
        """Raise on a bad checksum or a state other than valid."""
        if not self.header_checksum_ok():
            raise FfsError("file %s: bad header checksum" % self.guid)
        if not self.file_checksum_ok():
            raise FfsError("file %s: bad file checksum" % self.guid)
        if self.state & ~0x07 or not self.state & STATE_DATA_VALID:
            raise FfsError("file %s: state 0x%02X is not a valid file" % (self.guid, self.state))
