"""The files an EDK II platform build takes a binary driver through, in EDK
II's file formats (INF 1.27, DEC 1.27, FDF and DSC): the binary-module INF,
the package declaration KivPkg.dec, and fragments for the platform's FDF and
DSC.

The GUIDs, protocols and platform tokens come from the driver's tables as
the efi build prints them (tools/fv/kiv_tables.cpp): a JSON object with
"guids" (name, c_name, value, kind "protocol" or "guid", package, usage,
names, what) and "tokens" (token, name, type, default, max_size, usage,
role). Nothing here lists them again.

The fragments an integrator includes are read by EDK2's parser with their
comments in, so their comments hold no directive word (see DIRECTIVE_WORDS).
"""
import re

from . import guid as guids

INF_VERSION = "0x0001001B"
DEC_SPECIFICATION = "0x0001001B"
PACKAGE_NAME = "KivPkg"
TOKEN_SPACE = "gKivTokenSpaceGuid"
MDE_PACKAGE = "MdePkg/MdePkg.dec"
USAGES = ("CONSUMES", "SOMETIMES_CONSUMES", "PRODUCES", "SOMETIMES_PRODUCES", "TO_START",
          "BY_START", "NOTIFY")
PCD_TYPES = ("BOOLEAN", "UINT8", "UINT16", "UINT32", "UINT64", "VOID*")
# Words that EDK2's FDF and DSC parsers take for a directive or a macro
# wherever they stand on a line, comments included.
DIRECTIVE_WORDS = re.compile(
    r"(?i:!\s*(include|if|ifdef|ifndef|else|elseif|endif|error)\b)|\bDEFINE\b|\bSET\b|\$\(|\[")
_NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
_PATH = re.compile(r"^[A-Za-z0-9_.\-/]+$")


class Edk2Error(ValueError):
    pass


def check_tables(tables):
    """Raise Edk2Error unless `tables` has the form kiv_tables prints."""
    if not isinstance(tables, dict) or not isinstance(tables.get("guids"), list) \
            or not isinstance(tables.get("tokens"), list):
        raise Edk2Error("the tables hold no \"guids\" and \"tokens\" lists")
    seen = set()
    for g in tables["guids"]:
        for key in ("name", "value", "kind", "package", "usage", "names", "what"):
            if not isinstance(g, dict) or not isinstance(g.get(key), str):
                raise Edk2Error("a GUID entry lacks its text %r: %r" % (key, g))
        if not _NAME.match(g["name"]) or g["name"] in seen:
            raise Edk2Error("GUID name %r is not a C name or is named twice" % g["name"])
        seen.add(g["name"])
        guids.parse(g["value"])
        if g["kind"] not in ("protocol", "guid"):
            raise Edk2Error("%s: kind %r is neither protocol nor guid" % (g["name"], g["kind"]))
        for usage in g["usage"].split(" ## "):
            if usage not in USAGES:
                raise Edk2Error("%s: usage %r is not one of %s" % (g["name"], usage,
                                                                   ", ".join(USAGES)))
    numbers = set()
    for t in tables["tokens"]:
        if not isinstance(t, dict) or not isinstance(t.get("token"), int) \
                or not 0 < t["token"] <= 0xFFFFFFFF or t["token"] in numbers:
            raise Edk2Error("a token entry has no number, or a number seen before: %r" % (t,))
        numbers.add(t["token"])
        if not _NAME.match(str(t.get("name", ""))) or t.get("type") not in PCD_TYPES:
            raise Edk2Error("token %d: bad name or type" % t["token"])
        for usage in str(t.get("usage", "")).split(" ## "):
            if usage not in USAGES:
                raise Edk2Error("token %d: usage %r is not one of %s" % (t["token"], usage,
                                                                        ", ".join(USAGES)))


def _check_path(path, what):
    if not _PATH.match(path) or path.startswith("/") or ".." in path.split("/"):
        raise Edk2Error("%s %r is not a relative path of letters, digits, '_', '-', '.' and '/', "
                        "as EDK2 names files" % (what, path))
    return path


def _usage_comment(usage, names=""):
    text = "## " + usage
    return text + (" ## " + names if names else "")


def _column(entries, width=None):
    """[(left, comment)] as lines, the comments in one column."""
    width = width or max((len(left) for left, _ in entries), default=0) + 2
    return ["  %s%s" % (left.ljust(width), comment) for left, comment in entries]


def inf(base_name, file_guid, version, pe32, depex, expression, expression_lines, tables,
        pdb=None, depex_names=None):
    """A binary-module INF for a DXE driver whose image is `pe32`, whose
    compiled dependency expression is `depex` and whose symbols are `pdb`,
    all beside the INF. `expression` is the expression as its source writes
    it, `expression_lines` the instructions kiv.depex holds; `depex_names`
    maps the protocol names of the expression to their GUID text, for the
    protocols the expression names that the tables do not."""
    check_tables(tables)
    if not _NAME.match(base_name):
        raise Edk2Error("BASE_NAME %r is not a C name" % base_name)
    for path, what in ((pe32, "the image"), (depex, "the expression"), (pdb, "the symbols")):
        if path is not None:
            _check_path(path, what)
    protocols = [(g["name"], _usage_comment(g["usage"], g["names"]))
                 for g in tables["guids"] if g["kind"] == "protocol"]
    known = {g["name"] for g in tables["guids"]}
    for name in (depex_names or {}):
        if name not in known:
            protocols.append((name, _usage_comment("CONSUMES")))
    guid_entries = [(g["name"], _usage_comment(g["usage"], g["names"]))
                    for g in tables["guids"] if g["kind"] == "guid"]
    width = max((len(n) for n, _ in protocols + guid_entries), default=0) + 2
    pcds = [("%s.%s" % (TOKEN_SPACE, t["name"]), "%s ## token %d" % (_usage_comment(t["usage"]),
                                                                     t["token"]))
            for t in tables["tokens"]]
    pcd_width = max((len(n) for n, _ in pcds), default=0) + 2
    binaries = ["  PE32|%s|*" % pe32, "  DXE_DEPEX|%s|*" % depex]
    if pdb:
        binaries.append("  DISPOSABLE|%s|*" % pdb)
    beside = ", ".join(p for p in (pe32, depex, pdb) if p)
    lines = [
        "## @file",
        "#  %s: the Kiv southbridge DXE driver, a module built from binaries:" % base_name,
        "#  %s lie beside this file." % beside,
        "#",
        "#  The driver reads its settings through the PCD protocol by plain token",
        "#  number. A module built from binaries can name only patchable and",
        "#  dynamic-ex PCDs, so the tokens it uses are listed in comments at the end",
        "#  of this file, with their usage; %s declares them." % (PACKAGE_NAME + ".dec"),
        "##",
        "",
        "[Defines]",
        "  INF_VERSION    = %s" % INF_VERSION,
        "  BASE_NAME      = %s" % base_name,
        "  FILE_GUID      = %s" % file_guid,
        "  MODULE_TYPE    = DXE_DRIVER",
        "  VERSION_STRING = %s" % version,
        "",
        "[Packages]",
        "  %s" % MDE_PACKAGE,
        "  %s/%s.dec" % (PACKAGE_NAME, PACKAGE_NAME),
        "",
        "[Binaries.X64]",
    ] + binaries + [
        "",
        "[Protocols]",
    ] + _column(protocols, width) + [
        "",
        "[Guids]",
    ] + _column(guid_entries, width) + [
        "",
        "[Depex]",
        "#  %s" % expression,
        "#",
        "#  As %s holds it:" % depex,
    ] + ["#    " + line for line in expression_lines]
    if pcds:
        lines += [
            "",
            "#  The platform tokens, read and written by plain token number through",
            "#  the PCD protocol, in the token space %s of %s.dec:" % (TOKEN_SPACE, PACKAGE_NAME),
        ] + ["#" + line[1:] for line in _column(pcds, pcd_width)]
    return "\n".join(lines + [""])


def _c_guid(text):
    raw = guids.parse(text)
    d1 = int.from_bytes(raw[0:4], "little")
    d2 = int.from_bytes(raw[4:6], "little")
    d3 = int.from_bytes(raw[6:8], "little")
    tail = ", ".join("0x%02X" % b for b in raw[8:])
    return "{ 0x%08X, 0x%04X, 0x%04X, { %s } }" % (d1, d2, d3, tail)


def dec(package_guid, version, token_space_guid, tables):
    """KivPkg.dec: the package's GUIDs, protocols and platform tokens."""
    check_tables(tables)
    header = tables.get("guids_header", "the driver's GUID header")
    own = [g for g in tables["guids"] if g["package"] == PACKAGE_NAME]
    lines = [
        "## @file",
        "#  %s: the GUIDs, protocols and platform tokens of the Kiv southbridge" % PACKAGE_NAME,
        "#  driver. The GUIDs and protocols of MdePkg that the driver uses are",
        "#  declared there.",
        "##",
        "",
        "[Defines]",
        "  DEC_SPECIFICATION = %s" % DEC_SPECIFICATION,
        "  PACKAGE_NAME      = %s" % PACKAGE_NAME,
        "  PACKAGE_GUID      = %s" % package_guid,
        "  PACKAGE_VERSION   = %s" % version,
        "",
        "[Includes]",
        "  Include",
        "",
        "[Guids]",
        "  ## The token space of the driver's platform tokens.",
        "  %s = %s" % (TOKEN_SPACE, _c_guid(token_space_guid)),
    ]
    for kind, section in (("guid", None), ("protocol", "[Protocols]")):
        if section:
            lines += ["", section]
        for g in own:
            if g["kind"] != kind:
                continue
            where = " (%s in %s)" % (g["c_name"], header) if g.get("c_name") else ""
            lines.append("  ## %s%s." % (g["what"], where))
            lines.append("  %s = %s" % (g["name"], _c_guid(g["value"])))
    lines += [
        "",
        "[PcdsDynamic]",
        "  # The driver reads each by this token number through the PCD protocol.",
    ]
    for t in tables["tokens"]:
        lines.append("  ## Token %d: %s." % (t["token"], t["role"]))
        lines.append("  %s.%s|%s|%s|0x%08X" % (TOKEN_SPACE, t["name"], t["default"], t["type"],
                                               t["token"]))
    return "\n".join(lines) + "\n"


def fdf(base_name, file_guid, version, inf_path, pe32_path, depex_path):
    """The fragment that puts the driver into a volume of the platform's FDF."""
    for path, what in ((inf_path, "the INF"), (pe32_path, "the image"),
                       (depex_path, "the expression")):
        _check_path(path, what)
    text = "\n".join([
        "## %s: the Kiv southbridge DXE driver, for the volume of the" % base_name,
        "#  platform's DXE drivers (DXEFV in OVMF). The INF statement takes the",
        "#  platform's rule for binary DXE drivers; the FILE statement in the",
        "#  comment after it needs no rule, and may stand in its place:",
        "#",
        "#  FILE DRIVER = %s {" % file_guid,
        "#    SECTION DXE_DEPEX = %s" % depex_path,
        "#    SECTION PE32 = %s" % pe32_path,
        "#    SECTION UI = \"%s\"" % base_name,
        "#    SECTION VERSION = \"%s\"" % version,
        "#  }",
        "##",
        "INF  USE = X64 %s" % inf_path,
        "",
    ])
    check_fragment(text)
    return text


def dsc(inf_path, tables):
    """The fragment for the platform's DSC: the module for X64 and the
    tokens with their defaults."""
    check_tables(tables)
    _check_path(inf_path, "the INF")
    lines = [
        "## The Kiv southbridge DXE driver, for the end of the platform's DSC:",
        "#  the module for X64 and the driver's platform tokens with their",
        "#  defaults, which the platform sets to its own values.",
        "##",
        "[Components.X64]",
        "  %s" % inf_path,
        "",
        "[PcdsDynamicDefault]",
    ]
    for t in tables["tokens"]:
        value = t["default"]
        if t["type"] == "VOID*":
            value += "|VOID*|%d" % max(int(t.get("max_size", 0)), 1)
        lines.append("  %s.%s|%s" % (TOKEN_SPACE, t["name"], value))
    text = "\n".join(lines) + "\n"
    check_fragment(text)
    return text


def check_fragment(text):
    """Raise Edk2Error when a comment of an included fragment holds a word a
    parser could take for a directive."""
    for number, line in enumerate(text.splitlines(), 1):
        at = line.find("#")
        if at < 0:
            continue
        m = DIRECTIVE_WORDS.search(line[at:])
        if m:
            raise Edk2Error("line %d of the fragment: its comment holds %r, which EDK2's "
                            "parser reads as a directive" % (number, m.group(0)))
