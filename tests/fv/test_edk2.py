#!/usr/bin/env python3
"""The EDK2 files kivfv writes (KivDxe.inf, KivPkg.dec, kiv.fdf.inc,
kiv.dsc.inc), read back with a parser of the INF 1.27 and DEC 1.27 grammar
for the sections they use, written here from those formats; the GUIDs and
tokens checked against the driver's headers read as text and against
kivsim's token list, never against the generator's own output alone."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from fvtest import ROOT
from kivfv import edk2

TOOL = os.path.join(ROOT, "tools", "fv", "kivfv.py")
TABLES_SOURCE = os.path.join(ROOT, "tools", "fv", "kiv_tables.cpp")
GUIDS_HEADER = os.path.join(ROOT, "driver", "include", "kiv", "guids.h")
FILE_GUID = "B9FAA1CB-26D3-4799-96FC-FE5E5171AD10"
PACKAGE_GUID = "412FFAF3-C8B3-4242-A2B3-1F6985793B88"
TOKEN_SPACE_GUID = "DB20383D-D88F-4DF7-AD17-EC9B9A8AF9DD"

# The MdePkg names of the GUIDs the driver uses that the UEFI and PI
# standards define, with their values (UEFI 2.10, 14.4 for PCI I/O and 7.1
# for the ReadyToBoot group; PI 1.8, volume 5, 8.2 for S3 save state and
# volume 2 for the variable architectural protocol; volume 3 for the HOB
# list; EDK2's PCD_PROTOCOL).
MDE = {
    "gEfiPciIoProtocolGuid": "4CF5B200-68B8-4CA5-9EEC-B23E3F50029A",
    "gEfiEventReadyToBootGuid": "7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B",
    "gEfiS3SaveStateProtocolGuid": "E857CAF6-C046-45DC-BE3F-EE0765FBA887",
    "gEfiVariableArchProtocolGuid": "1E5668E2-8481-11D4-BCF1-0080C73C8881",
    "gEfiHobListGuid": "7739F24C-93D7-11D4-9A3A-0090273FC14D",
    "gPcdProtocolGuid": "11B34006-D85B-4D0A-A290-D5A571310EF7",
}

# --- the grammar ----------------------------------------------------------------------------

C_NAME = r"[A-Za-z_][A-Za-z0-9_]*"
REGISTRY_GUID = r"[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"
HEX32 = r"0x[0-9A-Fa-f]{8}"
REL_PATH = r"[A-Za-z0-9_][A-Za-z0-9_.\-]*(?:/[A-Za-z0-9_][A-Za-z0-9_.\-]*)*"
ARCHS = {"common", "IA32", "X64", "EBC", "ARM", "AARCH64", "RISCV64", "LOONGARCH64"}
USAGES = {"CONSUMES", "SOMETIMES_CONSUMES", "PRODUCES", "SOMETIMES_PRODUCES", "TO_START",
          "BY_START", "NOTIFY"}
GUID_TAGS = re.compile(r"^(Event|HOB|SystemTable|GUID|UNDEFINED|File|FV|Token|TokenSpaceGuid"
                       r"|Variable:L\"[^\"]+\")$")
MODULE_TYPES = {"BASE", "SEC", "PEI_CORE", "PEIM", "DXE_CORE", "DXE_DRIVER", "DXE_SAL_DRIVER",
                "DXE_RUNTIME_DRIVER", "DXE_SMM_DRIVER", "UEFI_DRIVER", "UEFI_APPLICATION",
                "SMM_CORE", "MM_STANDALONE", "MM_CORE_STANDALONE"}
BINARY_TYPES = {"PE32", "PIC", "TE", "DXE_DEPEX", "PEI_DEPEX", "SMM_DEPEX", "UI", "VER", "BIN",
                "RAW", "ACPI", "ASL", "DISPOSABLE", "FV", "GUID", "LIB", "UNI_UI", "UNI_VER"}
PCD_TYPES = {"BOOLEAN": 1, "UINT8": 1, "UINT16": 2, "UINT32": 4, "UINT64": 8, "VOID*": None}
C_GUID = re.compile(r"^\{\s*0x([0-9A-Fa-f]{1,8})\s*,\s*0x([0-9A-Fa-f]{1,4})\s*,\s*"
                    r"0x([0-9A-Fa-f]{1,4})\s*,\s*\{((?:\s*0x[0-9A-Fa-f]{1,2}\s*,){7}"
                    r"\s*0x[0-9A-Fa-f]{1,2}\s*)\}\s*\}$")


class GrammarError(AssertionError):
    pass


def sections_of(text, allowed):
    """{section name: [(line number, content, usage comment, whole line)]}, the
    content without its comment; raise on a line outside a section, a
    section named twice, or a section or architecture not allowed."""
    out = {}
    current = None
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            if current is not None:
                out[current].append((number, "", "", stripped))
            continue
        content, _, comment = stripped.partition("#")
        content = content.strip()
        m = re.fullmatch(r"\[([^\]]+)\]", content)
        if m:
            names = [n.strip() for n in m.group(1).split(",")]
            base = {n.split(".")[0] for n in names}
            if len(base) != 1:
                raise GrammarError("line %d: one section kind per header" % number)
            kind = base.pop()
            if kind not in allowed:
                raise GrammarError("line %d: section [%s] is not one this file may use"
                                   % (number, kind))
            for n in names:
                parts = n.split(".")
                if len(parts) > 1 and parts[1] not in ARCHS:
                    raise GrammarError("line %d: architecture %s" % (number, parts[1]))
            current = m.group(1)
            if current in out:
                raise GrammarError("line %d: section [%s] twice" % (number, current))
            out[current] = []
            continue
        if current is None:
            raise GrammarError("line %d: an entry outside any section" % number)
        out[current].append((number, content, "#" + comment if comment else "", stripped))
    return out


def entries(section):
    return [(n, c, u) for n, c, u, _ in section if c]


def defines_of(section, required):
    values = {}
    for number, content, _ in entries(section):
        m = re.fullmatch(r"(%s)\s*=\s*(\S.*)" % C_NAME, content)
        if not m:
            raise GrammarError("line %d: a define is NAME = VALUE" % number)
        if m.group(1) in values:
            raise GrammarError("line %d: %s defined twice" % (number, m.group(1)))
        values[m.group(1)] = m.group(2).strip()
    missing = [r for r in required if r not in values]
    if missing:
        raise GrammarError("[Defines] lacks %s" % ", ".join(missing))
    return values


def usage_of(number, comment):
    """The usage words and the tag of a `## USAGE [## TAG]` comment."""
    parts = [p.strip() for p in comment.split("##")[1:]]
    if not comment.startswith("##") or not parts or any(not p for p in parts):
        raise GrammarError("line %d: the usage comment is `## USAGE [## TAG]`" % number)
    words = [p for p in parts if p in USAGES]
    tags = [p for p in parts if p not in USAGES]
    if not words:
        raise GrammarError("line %d: no usage word in %r" % (number, comment))
    return words, tags


def parse_inf(text):
    """An INF of a binary DXE driver: its defines, packages, binaries, the
    usage of each protocol and GUID, the [Depex] comment, the PCD comments."""
    s = sections_of(text, {"Defines", "Packages", "Binaries", "Protocols", "Guids", "Depex",
                           "PatchPcd", "PcdEx"})
    d = defines_of(s["Defines"], ["INF_VERSION", "BASE_NAME", "FILE_GUID", "MODULE_TYPE",
                                  "VERSION_STRING"])
    if not re.fullmatch(HEX32, d["INF_VERSION"]) or not re.fullmatch(C_NAME, d["BASE_NAME"]) \
            or not re.fullmatch(REGISTRY_GUID, d["FILE_GUID"]) \
            or d["MODULE_TYPE"] not in MODULE_TYPES:
        raise GrammarError("a [Defines] value has the wrong form: %r" % d)
    packages = []
    for number, content, _ in entries(s["Packages"]):
        if not re.fullmatch(REL_PATH, content) or not content.endswith(".dec"):
            raise GrammarError("line %d: a package is the path of its .dec" % number)
        packages.append(content)
    binaries = {}
    for name, section in s.items():
        if name.split(".")[0] != "Binaries":
            continue
        for number, content, _ in entries(section):
            fields = [f.strip() for f in content.split("|")]
            if len(fields) < 2 or fields[0] not in BINARY_TYPES \
                    or not re.fullmatch(REL_PATH, fields[1]) \
                    or (len(fields) > 2 and not re.fullmatch(r"\*|%s" % C_NAME, fields[2])):
                raise GrammarError("line %d: a binary is TYPE|PATH[|TARGET]" % number)
            binaries.setdefault(name, []).append(tuple(fields[:3]))
    usage = {}
    for kind in ("Protocols", "Guids"):
        for number, content, comment in entries(s.get(kind, [])):
            if not re.fullmatch(C_NAME, content):
                raise GrammarError("line %d: a %s entry is a C name" % (number, kind))
            if content in usage:
                raise GrammarError("line %d: %s listed twice" % (number, content))
            words, tags = usage_of(number, comment)
            for tag in tags:
                if kind == "Protocols" or not GUID_TAGS.match(tag):
                    raise GrammarError("line %d: %r names nothing a %s entry may name"
                                       % (number, tag, kind))
            usage[content] = (kind, words, tags)
    if "Depex" not in s or entries(s["Depex"]):
        raise GrammarError("a binary module's [Depex] holds its expression in comments only")
    depex = [line for _, _, _, line in s["Depex"]]
    pcds = {}
    for line in depex:
        m = re.fullmatch(r"#\s*(%s)\.(%s)\s+(##.*)" % (C_NAME, C_NAME), line)
        if m:
            pcds[m.group(2)] = (m.group(1), usage_of(0, m.group(3))[0])
    return {"defines": d, "packages": packages, "binaries": binaries, "usage": usage,
            "depex": depex, "pcds": pcds}


def c_guid_text(value):
    m = C_GUID.match(value)
    if not m:
        raise GrammarError("not a C GUID: %r" % value)
    tail = [int(b, 16) for b in re.findall(r"0x([0-9A-Fa-f]{1,2})", m.group(4))]
    return "%08X-%04X-%04X-%02X%02X-%s" % (int(m.group(1), 16), int(m.group(2), 16),
                                           int(m.group(3), 16), tail[0], tail[1],
                                           "".join("%02X" % b for b in tail[2:]))


def check_pcd_value(number, value, datum):
    if datum == "BOOLEAN":
        ok = value in ("TRUE", "FALSE")
    elif datum == "VOID*":
        ok = bool(re.fullmatch(r'L?"[^"]*"|\{\s*0x[0-9A-Fa-f]{1,2}(\s*,\s*0x[0-9A-Fa-f]{1,2})*'
                               r'\s*\}', value))
    else:
        ok = bool(re.fullmatch(r"0x[0-9A-Fa-f]+|[0-9]+", value)) \
            and int(value, 0) < 1 << (8 * PCD_TYPES[datum])
    if not ok:
        raise GrammarError("line %d: %r is no %s value" % (number, value, datum))


def parse_dec(text):
    s = sections_of(text, {"Defines", "Includes", "Guids", "Protocols", "Ppis", "PcdsDynamic",
                           "PcdsDynamicEx", "PcdsFixedAtBuild", "PcdsPatchableInModule",
                           "PcdsFeatureFlag", "LibraryClasses"})
    d = defines_of(s["Defines"], ["DEC_SPECIFICATION", "PACKAGE_NAME", "PACKAGE_GUID",
                                  "PACKAGE_VERSION"])
    if not re.fullmatch(HEX32, d["DEC_SPECIFICATION"]) \
            or not re.fullmatch(C_NAME, d["PACKAGE_NAME"]) \
            or not re.fullmatch(REGISTRY_GUID, d["PACKAGE_GUID"]) \
            or not re.fullmatch(r"[0-9]+(\.[0-9]+)?", d["PACKAGE_VERSION"]):
        raise GrammarError("a [Defines] value has the wrong form: %r" % d)
    for number, content, _ in entries(s.get("Includes", [])):
        if not re.fullmatch(REL_PATH, content):
            raise GrammarError("line %d: an include folder is a relative path" % number)
    declared = {}
    for kind in ("Guids", "Protocols"):
        previous = None
        for number, content, _, line in s.get(kind, []):
            if not content:
                previous = line
                continue
            m = re.fullmatch(r"(%s)\s*=\s*(\{.*\})" % C_NAME, content)
            if not m:
                raise GrammarError("line %d: a GUID is NAME = { C initialiser }" % number)
            if m.group(1) in declared:
                raise GrammarError("line %d: %s declared twice" % (number, m.group(1)))
            if not (previous or "").startswith("##"):
                raise GrammarError("line %d: %s has no ## comment before it"
                                   % (number, m.group(1)))
            declared[m.group(1)] = (kind, c_guid_text(m.group(2)))
            previous = None
    pcds = {}
    tokens = set()
    for number, content, _ in entries(s.get("PcdsDynamic", [])):
        m = re.fullmatch(r"(%s)\.(%s)\|([^|]+)\|(BOOLEAN|UINT8|UINT16|UINT32|UINT64|VOID\*)\|"
                         r"(%s)" % (C_NAME, C_NAME, HEX32), content)
        if not m:
            raise GrammarError("line %d: a PCD is SPACE.NAME|DEFAULT|TYPE|0xTOKEN" % number)
        space, name, value, datum, token = m.groups()
        if declared.get(space, ("",))[0] != "Guids":
            raise GrammarError("line %d: token space %s is not declared in [Guids]"
                               % (number, space))
        check_pcd_value(number, value.strip(), datum)
        if name in pcds or (space, token) in tokens:
            raise GrammarError("line %d: %s or its token declared twice" % (number, name))
        tokens.add((space, token))
        pcds[name] = (space, value.strip(), datum, int(token, 16))
    return {"defines": d, "declared": declared, "pcds": pcds}


def guids_of_header():
    """{C name: GUID text} of the driver's GUID header, read as text: each
    GUID is an initializer macro, and each C++ constant names its macro."""
    with open(GUIDS_HEADER) as f:
        text = f.read().replace("\\\n", " ")
    macros = {}
    pattern = (r"#define (KIV_\w+_GUID)\s+\{\s*0x([0-9A-Fa-f]+),\s*0x([0-9A-Fa-f]+),"
               r"\s*0x([0-9A-Fa-f]+),\s*\{([^}]*)\}\s*\}")
    for m in re.finditer(pattern, text):
        tail = [int(b, 16) for b in re.findall(r"0x([0-9A-Fa-f]+)", m.group(5))]
        macros[m.group(1)] = "%08X-%04X-%04X-%02X%02X-%s" % (
            int(m.group(2), 16), int(m.group(3), 16), int(m.group(4), 16), tail[0], tail[1],
            "".join("%02X" % b for b in tail[2:]))
    return {m.group(1): macros[m.group(2)]
            for m in re.finditer(r"inline constexpr Guid (k\w+) = (KIV_\w+_GUID);", text)}


def kivfv(*args):
    r = subprocess.run([sys.executable, TOOL] + list(args), capture_output=True, text=True)
    if r.returncode:
        raise AssertionError("kivfv %s: %s" % (args[0], r.stderr))


class Generated(unittest.TestCase):
    """The four files as the efi build makes them, from the tables
    kiv_tables.cpp prints, compiled here with the machine's compiler."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kivfv-edk2-")
        p = lambda name: os.path.join(cls.dir, name)  # noqa: E731
        compiler = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")
        subprocess.run([compiler, "-std=c++20", "-I" + os.path.join(ROOT, "driver"),
                        "-I" + os.path.join(ROOT, "driver", "include"), TABLES_SOURCE, "-o",
                        p("kiv_tables")], check=True)
        with open(p("kiv_tables.json"), "w") as out:
            subprocess.run([p("kiv_tables")], stdout=out, check=True)
        with open(p("kiv_tables.json")) as f:
            cls.tables = json.load(f)
        dxs = os.path.join(ROOT, "driver", "kiv.dxs")
        kivfv("depex", dxs, "-o", p("kiv.depex"))
        kivfv("inf", "-o", p("KivDxe.inf"), "--guid", FILE_GUID, "--name", "KivDxe",
              "--version", "1.0", "--pe32", "kiv.efi", "--pdb", "kiv.pdb", "--depex",
              p("kiv.depex"), "--depex-source", dxs, "--tables", p("kiv_tables.json"))
        kivfv("dec", "-o", p("KivPkg.dec"), "--tables", p("kiv_tables.json"), "--package-guid",
              PACKAGE_GUID, "--token-space-guid", TOKEN_SPACE_GUID, "--version", "1.0")
        kivfv("fdf", "-o", p("kiv.fdf.inc"), "--guid", FILE_GUID, "--name", "KivDxe",
              "--version", "1.0", "--inf", "KivDxe.inf", "--pe32", "kiv.efi", "--depex",
              "kiv.depex", "--prefix", "KivPkg/KivDxe")
        kivfv("dsc", "-o", p("kiv.dsc.inc"), "--tables", p("kiv_tables.json"), "--inf",
              "KivDxe.inf", "--prefix", "KivPkg/KivDxe")
        cls.text = {}
        for name in ("KivDxe.inf", "KivPkg.dec", "kiv.fdf.inc", "kiv.dsc.inc"):
            with open(p(name)) as f:
                cls.text[name] = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def test_the_inf(self):
        inf = parse_inf(self.text["KivDxe.inf"])
        self.assertEqual(inf["defines"], {"INF_VERSION": "0x0001001B", "BASE_NAME": "KivDxe",
                                          "FILE_GUID": FILE_GUID, "MODULE_TYPE": "DXE_DRIVER",
                                          "VERSION_STRING": "1.0"})
        self.assertEqual(sorted(inf["packages"]), ["KivPkg/KivPkg.dec", "MdePkg/MdePkg.dec"])
        self.assertEqual(inf["binaries"], {"Binaries.X64": [
            ("PE32", "kiv.efi", "*"), ("DXE_DEPEX", "kiv.depex", "*"),
            ("DISPOSABLE", "kiv.pdb", "*")]})
        self.assertIn("#  gPcdProtocolGuid AND gEfiVariableArchProtocolGuid", inf["depex"])
        self.assertEqual(inf["usage"]["gKivInitProtocolGuid"], ("Protocols", ["PRODUCES"], []))
        self.assertEqual(inf["usage"]["gPcdProtocolGuid"], ("Protocols", ["CONSUMES"], []))
        self.assertEqual(inf["usage"]["gEfiS3SaveStateProtocolGuid"],
                         ("Protocols", ["SOMETIMES_CONSUMES"], []))
        self.assertEqual(inf["usage"]["gEfiVariableArchProtocolGuid"],
                         ("Protocols", ["CONSUMES"], []))
        self.assertEqual(inf["usage"]["gKivSetupVariableGuid"],
                         ("Guids", ["SOMETIMES_CONSUMES"], ['Variable:L"Setup"']))
        for hob in ("gKivResetDataHobGuid", "gKivMmioBaseHobGuid", "gKivHeapHandOverHobGuid"):
            self.assertEqual(inf["usage"][hob], ("Guids", ["SOMETIMES_CONSUMES"], ["HOB"]))

    def test_the_dec_declares_every_guid_of_the_driver_with_its_value(self):
        dec = parse_dec(self.text["KivPkg.dec"])
        self.assertEqual(dec["defines"], {"DEC_SPECIFICATION": "0x0001001B",
                                          "PACKAGE_NAME": "KivPkg", "PACKAGE_GUID": PACKAGE_GUID,
                                          "PACKAGE_VERSION": "1.0"})
        self.assertEqual(dec["declared"]["gKivTokenSpaceGuid"], ("Guids", TOKEN_SPACE_GUID))
        inf = parse_inf(self.text["KivDxe.inf"])
        header = guids_of_header()
        by_c_name = {g["c_name"]: g["name"] for g in self.tables["guids"]}
        # Every GUID of the driver's header is in the INF, declared by our
        # package with the header's value or named as MdePkg names it.
        self.assertEqual(sorted(by_c_name), sorted(header))
        for c_name, value in header.items():
            name = by_c_name[c_name]
            with self.subTest(name=name):
                self.assertIn(name, inf["usage"])
                if name in MDE:
                    self.assertEqual(MDE[name], value)
                    self.assertNotIn(name, dec["declared"])
                else:
                    self.assertEqual(dec["declared"][name][1], value)
                    self.assertEqual(dec["declared"][name][0], inf["usage"][name][0])
        self.assertEqual(set(inf["usage"]) - set(dec["declared"]), set(MDE))

    def test_the_tokens_are_kivsims_tokens(self):
        dec = parse_dec(self.text["KivPkg.dec"])
        inf = parse_inf(self.text["KivDxe.inf"])
        self.assertEqual(set(inf["pcds"]), set(dec["pcds"]))
        for name, (space, _, _, token) in dec["pcds"].items():
            self.assertEqual((space, name), ("gKivTokenSpaceGuid", "PcdKivToken%d" % token))
        kivsim = os.environ.get("KIVSIM")
        if not kivsim or not os.path.exists(kivsim):
            self.skipTest("no kivsim (the host preset's) to compare the tokens with")
        r = subprocess.run([kivsim, "tokens", "--json"], capture_output=True, text=True,
                           check=True)
        listed = json.loads(r.stdout)
        listed = listed["tokens"] if isinstance(listed, dict) else listed
        types = {"u8": "UINT8", "u16": "UINT16", "u32": "UINT32", "u64": "UINT64",
                 "bool": "BOOLEAN", "pointer": "VOID*"}
        expected = {}
        for t in listed:
            usage = set()
            if t["read"]:
                usage.add("read")
            if t["write"]:
                usage.add("SOMETIMES_PRODUCES")
            expected["PcdKivToken%d" % t["token"]] = (types[t["type"]], usage)
        got = {}
        for name, (_, _, datum, _) in dec["pcds"].items():
            words = set(inf["pcds"][name][1])
            usage = {"read"} if words & {"CONSUMES", "SOMETIMES_CONSUMES"} else set()
            got[name] = (datum, usage | (words & {"SOMETIMES_PRODUCES"}))
        self.assertEqual(got, expected)

    def test_the_fragments(self):
        fdf = self.text["kiv.fdf.inc"]
        statements = [l for l in fdf.splitlines() if l.strip() and not l.startswith("#")]
        self.assertEqual(statements, ["INF  USE = X64 KivPkg/KivDxe/KivDxe.inf"])
        dsc = sections_of(self.text["kiv.dsc.inc"], {"Components", "PcdsDynamicDefault"})
        self.assertEqual(entries(dsc["Components.X64"])[0][1], "KivPkg/KivDxe/KivDxe.inf")
        dec = parse_dec(self.text["KivPkg.dec"])
        for number, content, _ in entries(dsc["PcdsDynamicDefault"]):
            m = re.fullmatch(r"gKivTokenSpaceGuid\.(%s)\|(.+)" % C_NAME, content)
            self.assertTrue(m, content)
            self.assertIn(m.group(1), dec["pcds"])
        # Comments a parser reads again when it includes a fragment: no
        # directive word in them, as EDK2's parser would take one.
        for name in ("kiv.fdf.inc", "kiv.dsc.inc"):
            for line in self.text[name].splitlines():
                comment = line[line.find("#"):] if "#" in line else ""
                with self.subTest(name=name, line=line):
                    self.assertNotRegex(comment, r"(?i)!\s*(include|if|ifdef|ifndef|else|endif)")
                    self.assertNotRegex(comment, r"\bDEFINE\b|\$\(")

    def test_a_fragment_with_a_directive_word_in_a_comment_is_refused(self):
        for bad in ("# use it with  !include  here", "#  DEFINE X = 1", "# $(WORKSPACE)",
                    "# for [FV.DXEFV]"):
            with self.subTest(bad=bad), self.assertRaises(edk2.Edk2Error):
                edk2.check_fragment("INF  X.inf\n" + bad + "\n")
        edk2.check_fragment("# a plain comment, with an exclamation mark!\nINF  X.inf\n")

    def test_the_parser_refuses_what_the_grammar_does_not_allow(self):
        good = self.text["KivDxe.inf"]
        for old, new in (("INF_VERSION    = 0x0001001B", "INF_VERSION    = 1.27"),
                         ("[Depex]", "[Depex]\n  gPcdProtocolGuid"),
                         ("  PE32|kiv.efi|*", "  PE32 kiv.efi"),
                         ("gKivInitProtocolGuid          ## PRODUCES",
                          "gKivInitProtocolGuid          ## MAKES"),
                         ("[Guids]", "[Guids.Z80]"), ("[Packages]", "[Sources]")):
            with self.subTest(new=new), self.assertRaises(GrammarError):
                self.assertIn(old, good)
                parse_inf(good.replace(old, new, 1))
        dec = self.text["KivPkg.dec"]
        for old, new in (("|VOID*|0x00000001", "|VOID*|1"), ("PACKAGE_GUID      =", "GUID ="),
                         ("0x00000131", "0x00000001")):
            with self.subTest(new=new), self.assertRaises(GrammarError):
                self.assertIn(old, dec)
                parse_dec(dec.replace(old, new, 1))


class Shipped(unittest.TestCase):
    """The files the efi build left, when it has run: the same grammar."""

    def test_the_efi_builds_files(self):
        efi = os.environ.get("KIV_EFI_DIR", os.path.join(ROOT, "build", "efi"))
        paths = [os.path.join(efi, n) for n in ("KivDxe.inf", "KivPkg.dec")]
        if not all(os.path.exists(p) for p in paths):
            self.skipTest("no efi build in %s" % efi)
        with open(paths[0]) as f:
            inf = parse_inf(f.read())
        with open(paths[1]) as f:
            dec = parse_dec(f.read())
        self.assertEqual(inf["defines"]["INF_VERSION"], "0x0001001B")
        self.assertEqual(set(inf["pcds"]), set(dec["pcds"]))


if __name__ == "__main__":
    unittest.main()
