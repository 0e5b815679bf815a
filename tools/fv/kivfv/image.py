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

def lzma_decompress(data):
    if len(data) < 13:
        raise ImageError("an LZMA stream has a 13-byte header")
    try:
        return lzma.decompress(bytes(data), format=lzma.FORMAT_ALONE)
    except lzma.LZMAError as e:
        raise ImageError("LZMA data does not decompress: %s" % e) from None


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
