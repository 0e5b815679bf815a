"""GUIDs in their text form and in the byte order UEFI stores them
(EFI_GUID: a 32-bit, two 16-bit little-endian fields, then eight bytes)."""
import re
import uuid

_TEXT = re.compile(r"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$")


class GuidError(ValueError):
    pass


def parse(text):
    """The 16 stored bytes of a GUID written as 8-4-4-4-12 hex digits."""
    text = text.strip()
    if not _TEXT.match(text):
        raise GuidError("not a GUID: %r" % text)
    return uuid.UUID(text).bytes_le


def text(raw):
    """The 8-4-4-4-12 upper-case form of 16 stored bytes."""
    if len(raw) != 16:
        raise GuidError("a GUID has 16 bytes, not %d" % len(raw))
    return str(uuid.UUID(bytes_le=bytes(raw))).upper()


def is_text(value):
    return bool(_TEXT.match(value.strip()))
