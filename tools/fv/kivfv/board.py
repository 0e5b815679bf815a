"""Board files as the board driver serves them: the tokens, the Setup
variable and the HOBs a board file names, written as the records the board
driver (tests/ovmf/platform.cpp in its DXE form) reads from the RAW section
of its own firmware file.

A board file is JSON with // and /* */ comments (kivsim reads the same
files; docs/kivsim.md). kivsim lays a board over its default board; the
board driver serves exactly what the file names, so a board for both says
`"token_defaults": false` and names `setup` and `hobs` (null for none).
Hardware keys (pci, registers, flash, ...) describe the simulated machine
and the `calls` the drivers that run later: the board driver has no use for
them.

The records: an 8-byte magic, then records of a 32-bit kind and a 32-bit
length, each payload padded to 8 bytes, ending with an END record."""
import json
import struct
import uuid

MAGIC = b"KIVSCN01"
RECORD_END, RECORD_FLAGS, RECORD_SETUP, RECORD_TOKEN, RECORD_HOB, RECORD_DRIVER_FILE, \
    RECORD_CALL = range(7)
# HOBs by kind; the board driver gives each its GUID from the driver's own
# definitions.
HOB_RESET_DATA, HOB_MMIO_BASE, HOB_HEAP = 1, 2, 3
# The reset-data HOB's bytes that are data: its 8-byte header and 16-byte
# GUID come first, and the driver reads up to byte 397.
RESET_DATA_FIRST, RESET_DATA_END = 24, 397
MMIO_BLOCKS = 8
HEAP_SIGNATURE = 0x50414548  # "HEAP"
# The calls the test consumer makes, by kind, with their arguments in the
# order the service takes them.
CALLS = {"UsbPortDisable": (1, ("socket", "first_map", "second_map")),
         "UsbOverCurrentMap": (2, ("socket", "port", "pin")),
         "GetMmioBase": (3, ("block",))}


class BoardError(ValueError):
    pass


def strip_comments(text):
    """The JSON text without its // and /* */ comments (outside strings)."""
    out, i, n = [], 0, len(text)
    while i < n:
        ch = text[i]
        if ch == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            if j < 0:
                raise BoardError("a /* comment is not closed")
            out.append(" ")
            i = j + 2
        else:
            out.append(ch)
            i += 1
    return "".join(out)


def parse(text):
    try:
        board = json.loads(strip_comments(text))
    except json.JSONDecodeError as e:
        raise BoardError("not JSON: %s" % e) from None
    if not isinstance(board, dict):
        raise BoardError("a board is a JSON object")
    return board


def number(v, what, limit=(1 << 64) - 1):
    try:
        value = int(v, 0) if isinstance(v, str) else v
    except ValueError:
        value = None
    if not isinstance(value, int) or isinstance(value, bool) or not 0 <= value <= limit:
        raise BoardError("%s: %r is not a number from 0 to 0x%X" % (what, v, limit))
    return value


def record(kind, payload):
    return struct.pack("<II", kind, len(payload)) + payload + b"\0" * (-len(payload) % 8)


def _keyed(mapping, what, limit):
    if not isinstance(mapping, dict):
        raise BoardError("%s is an object of offset: byte" % what)
    return {number(k, what + " offset", limit): number(v, "%s.%s" % (what, k), 255)
            for k, v in mapping.items()}


def token_records(tokens):
    if not isinstance(tokens, dict):
        raise BoardError("tokens is an object of token number: value")
    out = []
    for key, v in sorted(tokens.items(), key=lambda kv: number(kv[0], "a token number")):
        n = number(key, "a token number")
        what = "tokens.%s" % key
        data = b""
        value = 0
        if isinstance(v, dict):
            if len(v) != 1:
                raise BoardError("%s names one kind of value" % what)
            kind, val = next(iter(v.items()))
            limits = {"bool": 1, "u8": 0xFF, "u16": 0xFFFF, "u32": 0xFFFFFFFF,
                      "u64": (1 << 64) - 1}
            if kind == "string":
                if not isinstance(val, str):
                    raise BoardError("%s.string is a string" % what)
                data = val.encode("utf-16-le") + b"\0\0"
            elif kind == "bytes":
                try:
                    data = bytes.fromhex(val)
                except (TypeError, ValueError):
                    raise BoardError("%s.bytes is hex bytes" % what) from None
            elif kind in limits:
                value = number(val, "%s.%s" % (what, kind), limits[kind])
            else:
                raise BoardError("%s: no value kind %r" % (what, kind))
        else:
            value = number(v, what)
        out.append(record(RECORD_TOKEN, struct.pack("<QQQ", n, value, len(data)) + data))
    return out


def setup_record(setup):
    if setup is None:
        return []
    if not isinstance(setup, dict) or "size" not in setup or "fill" not in setup:
        raise BoardError("setup names its size and fill (or is null: no Setup variable)")
    size = number(setup["size"], "setup.size", 65536)
    data = bytearray([number(setup["fill"], "setup.fill", 255)] * size)
    for offset, byte in _keyed(setup.get("bytes", {}), "setup.bytes", size - 1).items():
        data[offset] = byte
    return [record(RECORD_SETUP, bytes(data))]


def hob_records(hobs):
    if not isinstance(hobs, dict):
        raise BoardError("hobs is an object: reset_data, mmio_base, heap")
    out = []
    reset = hobs.get("reset_data")
    if reset is not None:
        if not isinstance(reset, dict) or "guid" in reset:
            raise BoardError("hobs.reset_data names fill and bytes; the board driver lays it "
                             "under its own GUID")
        data = bytearray([number(reset.get("fill", 0), "hobs.reset_data.fill", 255)] *
                         (RESET_DATA_END - RESET_DATA_FIRST))
        for offset, byte in _keyed(reset.get("bytes", {}), "hobs.reset_data.bytes",
                                   RESET_DATA_END - 1).items():
            if offset < RESET_DATA_FIRST:
                raise BoardError("hobs.reset_data byte %d lies in the HOB's header" % offset)
            data[offset - RESET_DATA_FIRST] = byte
        out.append((HOB_RESET_DATA, bytes(data)))
    bases = hobs.get("mmio_base")
    if bases is not None:
        if not isinstance(bases, list) or len(bases) != MMIO_BLOCKS:
            raise BoardError("hobs.mmio_base is %d block bases" % MMIO_BLOCKS)
        out.append((HOB_MMIO_BASE, struct.pack("<8Q", *[number(b, "hobs.mmio_base")
                                                       for b in bases])))
    for i, h in enumerate(hobs.get("heap") or []):
        what = "hobs.heap[%d]" % i
        if not isinstance(h, dict) or set(h) - {"handle", "kind", "import", "contents",
                                                 "signature"}:
            raise BoardError("%s names handle, kind, import, contents and signature only" % what)
        try:
            contents = bytes.fromhex(h.get("contents", ""))
        except (TypeError, ValueError):
            raise BoardError("%s.contents is hex bytes" % what) from None
        out.append((HOB_HEAP, struct.pack(
            "<IIIBBBB", number(h.get("signature", HEAP_SIGNATURE), what + ".signature",
                               0xFFFFFFFF),
            number(h.get("handle", 0), what + ".handle", 0xFFFFFFFF), len(contents),
            number(h.get("kind", 0), what + ".kind", 255),
            number(h.get("import", 0), what + ".import", 255), 0, 0) + contents))
    return [record(RECORD_HOB, struct.pack("<II", kind, 0) + data) for kind, data in out]


def board_data(board):
    """The board driver's data for a parsed board file: the magic, the
    Setup variable, the tokens and the HOBs, and the END record."""
    if board.get("token_defaults", True) is not False:
        raise BoardError("the board driver serves only the tokens a board names: say "
                         "\"token_defaults\": false, so that kivsim reads the board alike")
    for key in ("setup", "hobs"):
        if key not in board:
            raise BoardError("name %s (null for none): kivsim would take the default "
                             "board's, the board driver would lay none" % key)
    return MAGIC + b"".join(records(board)) + record(RECORD_END, b"")


def records(board):
    """The board's records, without the magic and the END record."""
    return setup_record(board["setup"]) + token_records(board.get("tokens", {})) + \
        hob_records(board["hobs"])


def call_record(call):
    """A call record: the kind and up to three 32-bit arguments."""
    if not isinstance(call, dict) or call.get("call") not in CALLS:
        raise BoardError("a call is one of %s, not %r" % (", ".join(CALLS), call))
    kind, names = CALLS[call["call"]]
    args = [number(call.get(n), "%s.%s" % (call["call"], n), 0xFFFFFFFF) for n in names]
    return record(RECORD_CALL, struct.pack("<4I", kind, *(args + [0] * (3 - len(args)))))


def harness_data(flags, driver_file=None, calls=(), board=None):
    """What QEMU's configuration device hands the test platform and the test
    consumer: flags, the driver's file name, the calls, and the board's own
    records where the platform is not a driver file (shell mode)."""
    out = bytearray(MAGIC)
    out += record(RECORD_FLAGS, struct.pack("<I", flags))
    if driver_file:
        out += record(RECORD_DRIVER_FILE, uuid.UUID(driver_file).bytes_le)
    for call in calls or []:
        out += call_record(call)
    for r in records(board) if board is not None else []:
        out += r
    out += record(RECORD_END, b"")
    return bytes(out)
