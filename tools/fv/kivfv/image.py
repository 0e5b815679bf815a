"""Flash images made of firmware volumes, as OVMF's is: finding the volume
that holds the DXE core, through firmware-volume-image files and their
LZMA-compressed GUID-defined sections, putting files into it, and building
the image again around it.

The compressed form is the one EDK2's LZMA section GUID names: the ".lzma
alone" stream, a properties byte (lc, lp, pb), a 32-bit dictionary size and
the 64-bit uncompressed size, then the data. Python's lzma module writes that
form with FORMAT_ALONE and FILTER_LZMA1, leaving the size "unknown"
(all ones); it is patched to the real size, which the firmware's decoder
needs.
"""
import lzma
import struct

from . import ffs
from . import guid as guids
from . import volume as volumes

LZMA_GUID = guids.parse("EE4E5898-3914-4259-9D6E-DC7BD79403CF")
_FV_IMAGE_FILE = ffs.FILE_TYPES["FIRMWARE_VOLUME_IMAGE"]
_FV_IMAGE_SECTION = ffs.SECTION_TYPES["FIRMWARE_VOLUME_IMAGE"]
_GUID_DEFINED = ffs.SECTION_TYPES["GUID_DEFINED"]
_DXE_CORE = ffs.FILE_TYPES["DXE_CORE"]


class ImageError(ValueError):
    pass


# --- LZMA ---------------------------------------------------------------------------------

# The most an LZMA section may unpack to: far more than any firmware volume,
# and a bound on what a hostile stream can make kivfv hold.
MAX_DECOMPRESSED = 256 * 1024 * 1024


def lzma_decompress(data):
    if len(data) < 13:
        raise ImageError("an LZMA stream has a 13-byte header")
    decompressor = lzma.LZMADecompressor(format=lzma.FORMAT_ALONE)
    try:
        out = decompressor.decompress(bytes(data), max_length=MAX_DECOMPRESSED)
    except lzma.LZMAError as e:
        raise ImageError("LZMA data does not decompress: %s" % e) from None
    if not decompressor.eof:
        if len(out) >= MAX_DECOMPRESSED:
            raise ImageError("LZMA data unpacks to more than %d bytes" % MAX_DECOMPRESSED)
        raise ImageError("LZMA data does not decompress: the stream is cut off")
    return out


def lzma_compress(payload, like):
    """`payload` compressed with the properties and dictionary size of the
    stream `like`, its header holding the real uncompressed size."""
    props = like[0]
    if props >= 9 * 5 * 5:
        raise ImageError("LZMA properties byte 0x%02X is not valid" % props)
    lc, lp, pb = props % 9, props // 9 % 5, props // 45
    dict_size = struct.unpack_from("<I", like, 1)[0]
    out = bytearray(lzma.compress(bytes(payload), format=lzma.FORMAT_ALONE, filters=[{
        "id": lzma.FILTER_LZMA1, "preset": 6, "dict_size": dict_size, "lc": lc, "lp": lp,
        "pb": pb}]))
    out[5:13] = struct.pack("<Q", len(payload))
    return bytes(out)


# --- sections -------------------------------------------------------------------------------

def _guid_section_fields(body):
    """(definition GUID, data offset from the section start, attributes) of a
    GUID-defined section's body."""
    if len(body) < 20:
        raise ImageError("a GUID-defined section is cut off")
    return bytes(body[:16]), struct.unpack_from("<HH", body, 16)


def _rebuild_guid_section(header_size, body, new_data):
    definition, (data_offset, attributes) = _guid_section_fields(body)
    header_extra = bytes(body[20:data_offset - header_size])
    new_header_size = 4 if 4 + 20 + len(header_extra) + len(new_data) < ffs.MAX_SMALL_SIZE else 8
    fields = definition + struct.pack("<HH", new_header_size + 20 + len(header_extra), attributes)
    return ffs.section(_GUID_DEFINED, fields + header_extra + new_data)


def _holds_dxe_core(vol):
    return any(f.type == _DXE_CORE for _, f in vol.files())


def _edit_stream(stream, base, edit):
    """The section stream with the volume that holds the DXE core changed by
    `edit(Volume)`, or None when the stream holds no such volume."""
    sections = ffs.parse_sections(stream, base)
    out = []
    changed = False
    for kind, at, header, body in sections:
        raw = bytes(stream[at:at + header + len(body)])
        new = None
        if not changed and kind == _FV_IMAGE_SECTION and volumes.is_volume(body):
            vol = volumes.Volume(body)
            if _holds_dxe_core(vol):
                edit(vol)
                new = raw[:header] + bytes(vol.data) + body[vol.length:]
            else:
                inner = _edit_volume(vol, edit)
                if inner is not None:
                    new = raw[:header] + bytes(inner.data) + body[vol.length:]
        elif not changed and kind == _GUID_DEFINED:
            definition, (data_offset, _) = _guid_section_fields(body)
            if definition == LZMA_GUID:
                compressed = body[data_offset - header:]
                payload = lzma_decompress(compressed)
                new_payload = _edit_stream(payload, 0, edit)
                if new_payload is not None:
                    if len(new_payload) != len(payload):
                        raise ImageError("the compressed payload changed its size")
                    new = _rebuild_guid_section(header, body,
                                                lzma_compress(new_payload, compressed))
        if new is not None:
            changed = True
            if len(new) != len(raw) and (kind, at) != sections[-1][:2]:
                raise ImageError("a section that changes its size must be its stream's last")
            out.append(new)
        else:
            out.append(raw)
    if not changed:
        return None
    return ffs.join_sections(out)


def _edit_volume(vol, edit):
    """`vol` with the DXE-core volume inside it changed, or None when it holds none."""
    if _holds_dxe_core(vol):
        edit(vol)
        return vol
    for at, f in vol.files():
        if f.type != _FV_IMAGE_FILE:
            continue
        new_body = _edit_stream(f.body, f.header_size, edit)
        if new_body is None:
            continue
        checksum = bool(f.attributes & ffs.ATTRIB_CHECKSUM)
        rebuilt = ffs.build_file(f.name, f.type, new_body, checksum=checksum,
                                 alignment=f.alignment, state=f.state,
                                 fixed=bool(f.attributes & ffs.ATTRIB_FIXED))
        vol.replace(f.name, rebuilt)
        return vol
    return None


def top_volumes(image):
    """[(offset, Volume)] of the volumes of a flash image, in order."""
    out = []
    at = 0
    while True:
        hit = image.find(volumes.SIGNATURE, at + 40)
        if hit < 0:
            return out
        start = hit - 40
        if start % 8 == 0 and volumes.is_volume(image, start):
            try:
                vol = volumes.Volume(image[start:])
            except volumes.VolumeError:
                at = start + 8
                continue
            out.append((start, vol))
            at = start + vol.length
        else:
            at = start + 8


def edit_dxe_volume(image, edit):
    """The image with its DXE-core volume changed by `edit(Volume)`."""
    out = bytearray(image)
    for at, vol in top_volumes(image):
        new = _edit_volume(vol, edit)
        if new is not None:
            if new.length != vol.length:
                raise ImageError("a volume of the image changed its size")
            out[at:at + vol.length] = new.data
            return bytes(out)
    raise ImageError("no volume of the image holds a DXE core")


def insert(image, files):
    """The image with `files` (as build_file makes them) in the free space
    of its DXE-core volume; also [(GUID text, offset in that volume)]."""
    placed = []

    def add(vol):
        for raw in files:
            placed.append((ffs.File(raw).guid, vol.add(raw)))

    return edit_dxe_volume(image, add), placed


def walk(image):
    """Every file of the image, nested volumes and LZMA sections opened:
    [(depth, File)], in order."""
    out = []

    def volume(vol, depth):
        for _, f in vol.files():
            out.append((depth, f))
            if f.type in (ffs.FILE_TYPES["RAW"], ffs.FILE_TYPES["FFS_PAD"]):
                continue
            stream(f.body, f.header_size, depth + 1)

    def stream(data, base, depth):
        try:
            sections = ffs.parse_sections(data, base)
        except ffs.FfsError:
            return
        for kind, _, header, body in sections:
            if kind == _FV_IMAGE_SECTION and volumes.is_volume(body):
                volume(volumes.Volume(body), depth)
            elif kind == _GUID_DEFINED:
                definition, (data_offset, _) = _guid_section_fields(body)
                if definition == LZMA_GUID:
                    stream(lzma_decompress(body[data_offset - header:]), 0, depth)

    for _, vol in top_volumes(image):
        volume(vol, 0)
    return out


# --- checking and listing ---------------------------------------------------------------------

# How deep volumes may nest inside files of other volumes.
MAX_NESTING = 8


class Survey:
    """What `list` reports of an image: every file it can reach, every
    volume, and every fault found on the way (a truncated or damaged volume,
    a file whose checksum or length is wrong, a section that does not fit)."""

    def __init__(self):
        self.volumes = []  # dicts: depth, offset (top level only), length, file system
        self.files = []  # (depth, offset in its volume, File)
        self.problems = []  # one line each
        self.notes = []  # what is not a fault but is not listed


def _top_candidates(data):
    """Offsets of the 8-byte-aligned volume signatures, in order."""
    at = 0
    while True:
        hit = data.find(volumes.SIGNATURE, at + 40)
        if hit < 0:
            return
        start = hit - 40
        at = start + 8
        if start >= 0 and start % 8 == 0:
            yield start


def _volume_header(data, at, where):
    """The volume at `at` when its header holds, else None with the problem
    put in `where`; (None, note) for a volume of another file system."""
    if len(data) < at + volumes.HEADER_FIXED:
        return None, "%s: the volume header is cut off" % _place(at)
    (filesystem, length, _, _, header_length, _, _, _, _) = struct.unpack_from(
        "<16sQ4sIHHHBB", data, at + 16)
    if header_length < volumes.HEADER_FIXED + 8 or header_length % 2 or header_length > length:
        return None, "%s: header length %d does not fit a volume of 0x%X bytes" % (
            _place(at), header_length, length)
    if at + length > len(data):
        return None, ("%s: the volume is 0x%X bytes long but the data ends after 0x%X: "
                      "it is cut off" % (_place(at), length, len(data) - at))
    if volumes.header_checksum16(bytes(data[at:at + header_length])) != 0:
        return None, "%s: bad volume header checksum" % _place(at)
    if filesystem not in (volumes.FFS2_GUID, volumes.FFS3_GUID):
        return "other", "%s: file system %s, not FFS2 or FFS3: its contents are not listed" % (
            _place(at), guids.text(filesystem))
    return "ffs", None


def _place(at):
    return "volume at 0x%X" % at


def survey(data):
    """Check and list an image or a volume: a Survey."""
    out = Survey()

    def volume(vol, depth, label):
        out.volumes.append({"depth": depth, "length": vol.length,
                            "file_system": guids.text(vol.filesystem), "where": label})
        at = vol.files_start
        while True:
            at = ffs.align(at, 8)
            if at + ffs.HEADER_SIZE > vol.length or vol._erased(at, at + ffs.HEADER_SIZE):
                break
            try:
                f = ffs.File(vol.data[at:], vol.erase_byte == 0xFF)
            except ffs.FfsError as e:
                out.problems.append("%s, file at 0x%X: %s" % (label, at, e))
                return
            out.files.append((depth, at, f))
            name = "%s, file %s at 0x%X" % (label, f.guid, at)
            if not f.header_checksum_ok():
                out.problems.append("%s: bad header checksum" % name)
            if not f.file_checksum_ok():
                out.problems.append("%s: bad file checksum" % name)
            if f.state & ~0x07 or not f.state & ffs.STATE_DATA_VALID:
                out.problems.append("%s: state 0x%02X is not a valid file" % (name, f.state))
            if f.type not in (ffs.FILE_TYPES["RAW"], ffs.FILE_TYPES["FFS_PAD"]):
                stream(f.body, f.header_size, depth + 1, name)
            at += f.size
        end = ffs.align(at, 8)
        if end < vol.length and not vol._erased(end, vol.length):
            out.problems.append("%s: the free space at 0x%X holds data that is no file"
                                % (label, end))

    def stream(body, base, depth, name, level=0):
        if level > MAX_NESTING:
            out.problems.append("%s: sections nest more than %d deep" % (name, MAX_NESTING))
            return
        try:
            sections = ffs.parse_sections(body, base)
        except ffs.FfsError as e:
            out.problems.append("%s: %s" % (name, e))
            return
        for kind, _, header, section in sections:
            if kind == _FV_IMAGE_SECTION:
                nested(section, depth, name + ", volume section")
            elif kind == _GUID_DEFINED:
                try:
                    definition, (data_offset, _) = _guid_section_fields(section)
                    if definition != LZMA_GUID:
                        continue
                    if data_offset < header + 20 or data_offset - header > len(section):
                        raise ImageError("a GUID-defined section's data offset %d is outside it"
                                         % data_offset)
                    payload = lzma_decompress(section[data_offset - header:])
                except ImageError as e:
                    out.problems.append("%s: %s" % (name, e))
                    continue
                stream(payload, 0, depth, name + ", LZMA section", level + 1)

    def nested(data, depth, label):
        if depth > MAX_NESTING:
            out.problems.append("%s: volumes nest more than %d deep" % (label, MAX_NESTING))
            return
        if not volumes.is_volume(data):
            out.problems.append("%s: holds no volume signature _FVH" % label)
            return
        kind, message = _volume_header(data, 0, None)
        if kind is None:
            out.problems.append(message.replace(_place(0), label, 1))
        elif kind == "other":
            out.notes.append(message.replace(_place(0), label, 1))
        else:
            try:
                vol = volumes.Volume(data)
            except volumes.VolumeError as e:
                out.problems.append("%s: %s" % (label, e))
                return
            volume(vol, depth, label)

    at = 0
    for start in _top_candidates(data):
        if start < at:
            continue
        kind, message = _volume_header(data, start, None)
        if kind is None:
            out.problems.append(message)
            continue
        length = struct.unpack_from("<Q", data, start + 32)[0]
        if kind == "other":
            out.notes.append(message)
            out.volumes.append({"depth": 0, "offset": start, "length": length,
                                "file_system": guids.text(data[start + 16:start + 32]),
                                "where": _place(start)})
        else:
            index = len(out.volumes)
            try:
                vol = volumes.Volume(data[start:start + length])
            except volumes.VolumeError as e:
                out.problems.append("%s: %s" % (_place(start), e))
                continue
            volume(vol, 0, _place(start))
            out.volumes[index]["offset"] = start
        at = start + length
    return out
