"""The comparison of one real-firmware run with kivsim's run of the same
scenario, on everything both sides can see. Each check prints `ok` or
`FAILED` with its name; a failed one prints what each side saw."""
import difflib
import re

# Pointer fields of the configuration record: where the HOB list and the
# platform's buffers happen to lie differs between the two platforms.
POINTER_FIELDS = [(68, 8, "AcpiPlatformRegTable"), (1369, 8, "ResetDataPointer")]
DATA_BLOCK_SIZE = 1377
POST_CODE_PORT = 0x80

# What QEMU's q35 machine decodes in memory, as the runner starts it (-m 256,
# no devices beyond the machine's own): an access there reaches RAM or a
# device and is not reported as unassigned. Everything else is unassigned;
# there, reads give 0 and writes vanish. The flash devices (OVMF's code and
# variables) end at 4 GiB and are as large as the two images together:
# 4 MiB for the 4 MiB builds, 2 MiB for the older ones.
Q35_DECODED = [
    (0x00000000, 0x10000000, "RAM"),
    (0xB0000000, 0xC0000000, "PCI Express configuration window (MMCONFIG)"),
    (0xFEC00000, 0xFEC01000, "I/O APIC"),
    (0xFED00000, 0xFED00400, "HPET"),
    (0xFED1C000, 0xFED20000, "root complex register block"),
    (0xFEE00000, 0xFEF00000, "local APIC"),
]
FLASH_4M = 4 << 20


def flash_range(flash_size):
    return (0x100000000 - flash_size, 0x100000000, "flash (OVMF code and variables)")

S3_OPCODES = {"io_write": 0, "mem_read_write": 3, "pci_config_write": 4}

# q35 decodes ports 0xCD8 to 0xCE3 as its CPU-hotplug registers, where the
# Kiv internal bridge has its index and data ports. Their data port reads 0
# however it was written, where the bridge holds its registers; so the
# values the driver writes back there after a read-modify-write differ for
# that reason alone. Those bytes are compared by port, not by value.
UNLIKE_DATA_PORTS = range(0xCDC, 0xCE0)


def s3_text(op, width, address, count, data, mask):
    """One boot-script entry as both sides are compared in."""
    text = "opcode %d width %d address 0x%X" % (op, width, address)
    if count is not None:
        text += " count %d" % count
    text += " data 0x%X" % data
    if mask is not None:
        text += " mask 0x%X" % mask
    return text


def decoded(address, flash_size=FLASH_4M):
    return any(lo <= address < hi for lo, hi, _ in Q35_DECODED + [flash_range(flash_size)])


def tcg_view(kind, address, size):
    """An access as QEMU (TCG) performs it on unassigned memory: an unaligned
    read becomes the two aligned reads of its size around it, an unaligned
    write becomes single bytes."""
    if size > 1 and address % size:
        if kind == "read":
            low = address - address % size
            return [(kind, low, size), (kind, low + size, size)]
        return [(kind, address + i, 1) for i in range(size)]
    return [(kind, address, size)]


def io_bytes(port, size, value):
    """A port write as the bytes it puts on each port; QEMU splits a wide
    write to a narrow device the same way."""
    return [(port + i, (value >> (8 * i)) & 0xFF) for i in range(size)]


def post_codes_from(io):
    """32-bit post codes from the bytes written to ports 0x80 to 0x83."""
    codes = []
    current = None
    for port, byte in io:
        if port == POST_CODE_PORT:
            current = [byte]
            codes.append(current)
        elif current is not None and port == POST_CODE_PORT + len(current) and len(current) < 4:
            current.append(byte)
    return [sum(b << (8 * i) for i, b in enumerate(c)) for c in codes]


# --- the QEMU side ----------------------------------------------------------------------------

class Platform:
    """What the test platform printed."""

    def __init__(self, lines):
        self.lines = lines
        self.messages = []
        self.pcd = []
        self.s3 = []
        self.s3_status = []
        self.hooks = []
        self.installed = []
        self.protocols = []
        self.mmio = []
        self.block = ""
        self.values = {}
        for line in lines:
            self._read(line)

    def _read(self, line):
        if not line.startswith("KIV-"):
            return
        head, _, rest = line.partition(" ")
        if head == "KIV-DEBUG":
            level, _, text = rest.partition(" ")
            self.messages.append((int(level, 16), text))
        elif head == "KIV-PCD":
            m = re.match(r"(\w+) (\d+) (<-|->) (\S+)$", rest)
            if m:
                kind, token, _, value = m.groups()
                self.pcd.append((kind, int(token),
                                 value if value in ("buffer", "null") else int(value, 16)))
        elif head == "KIV-S3":
            fields = rest.split()
            if len(fields) >= 2 and fields[1] in ("width",):
                f = dict(zip(fields[1::2], fields[2::2]))
                op = int(fields[0], 16)
                self.s3.append(s3_text(op, int(f["width"], 16), int(f["address"], 16),
                                       int(f["count"], 16) if "count" in f else None,
                                       int(f["data"], 16),
                                       int(f["mask"], 16) if "mask" in f else None))
                self.s3_status.append(int(f.get("status", "0"), 16))
            else:
                self.s3.append("unexpected: " + rest)
        elif head == "KIV-HOOK":
            f = rest.split()
            d = dict(zip(f[0::2], f[1::2]))
            self.hooks.append((int(d["id"], 16), int(d["argument"], 16), int(d["data"], 16)))
        elif head == "KIV-INSTALLED":
            name, _, where = rest.partition(" on ")
            self.installed.append((name, where))
        elif head == "KIV-PROTOCOL":
            self.protocols.append(rest.strip())
        elif head == "KIV-MMIO" and rest.startswith("block "):
            f = rest.split()
            self.mmio.append((int(f[1]), int(f[3], 16), int(f[5], 16)))
        elif head == "KIV-BLOCK":
            self.block += rest.split()[1]
        else:
            self.values.setdefault(head, rest)

    def value(self, head):
        return self.values.get(head)


# --- the kivsim side --------------------------------------------------------------------------

class Simulation:
    """What kivsim's report and trace say."""

    def __init__(self, report):
        self.report = report
        self.trace = report.get("trace", [])
        # The driver's own work: not the simulated platform's start-up and
        # readout, nor the calls other drivers make afterwards (compare_calls).
        driver = [e for e in self.trace if e["context"] not in ("start-up", "readout")
                  and not e["context"].startswith("call/")]
        services = [e for e in driver if e["kind"] == "service"]
        self.messages = []
        self.pcd = []
        self.hooks = []
        self.installed = []
        for e in services:
            name, args = e["service"], e.get("arguments", "")
            if e["context"] == "pci-io" and name == "InstallProtocolInterface":
                continue  # the simulated platform's own PCI I/O instance
            if name == "DebugPrint":
                m = re.match(r'level=(0x[0-9A-Fa-f]+) "(.*)"$', args, re.S)
                self.messages.append((int(m.group(1), 16), m.group(2).rstrip("\n")))
            elif name.startswith("Pcd") and name != "PcdProtocol":
                m = re.match(r"token (\d+) (<-|->) (0x[0-9A-Fa-f]+)", args)
                if m:
                    kind = name[3:]
                    value = int(m.group(3), 16)
                    if kind == "GetPtr":
                        value = "buffer" if value else "null"
                    self.pcd.append((kind, int(m.group(1)), value))
            elif name == "PlatformHook":
                d = dict(kv.split("=", 1) for kv in args.split())
                self.hooks.append((int(d["id"], 16), int(d["argument"], 16), int(d["data"], 16)))
            elif name == "InstallProtocolInterface":
                d = dict(kv.split("=", 1) for kv in args.split() if "=" in kv)
                if "protocol" in d:
                    # kivsim writes a null handle as 0x0 and a host pointer
                    # as a numbered handle ("host#3").
                    null = d["handle"].startswith("0x") and int(d["handle"], 16) == 0
                    where = "another handle" if null else "the image handle"
                    self.installed.append((d["protocol"], where))
        self.mem = []
        self.io = []
        for e in driver:
            if e["kind"] in ("mem-read", "mem-write"):
                self.mem.append(("read" if e["kind"] == "mem-read" else "write",
                                 int(e["address"], 16), e["width"]))
            elif e["kind"] == "io-write":
                self.io.append((int(e["address"], 16), e["width"], int(e["value"], 16)))
        self.s3 = []
        for entry in report["s3_script"]:
            op = S3_OPCODES.get(entry["opcode"], entry["opcode"])
            self.s3.append(s3_text(op, entry["width"], int(entry["address"], 16),
                                   entry.get("count"), int(entry["data"], 16),
                                   int(entry["mask"], 16) if "mask" in entry else None))


# --- checks -----------------------------------------------------------------------------------

def _show(items, limit=60):
    items = list(items)
    text = [repr(i) if not isinstance(i, str) else i for i in items[:limit]]
    if len(items) > limit:
        text.append("... %d more" % (len(items) - limit))
    return text


class Checks:
    def __init__(self, out):
        self.out = out
        self.passed = 0
        self.failed = []

    def check(self, ok, what, qemu=None, kivsim=None):
        self.out("%s %s" % ("ok    " if ok else "FAILED", what))
        if ok:
            self.passed += 1
            return True
        self.failed.append(what)
        if qemu is not None or kivsim is not None:
            self.show(qemu, kivsim)
        return False

    def show(self, qemu, kivsim):
        if isinstance(qemu, list) and isinstance(kivsim, list):
            diff = list(difflib.unified_diff(_show(kivsim, 10**6), _show(qemu, 10**6),
                                             "kivsim", "QEMU", lineterm="", n=2))
            for line in diff[:80]:
                self.out("        " + line)
            if len(diff) > 80:
                self.out("        ... %d more lines of difference" % (len(diff) - 80))
        else:
            self.out("        QEMU:   %s" % (qemu,))
            self.out("        kivsim: %s" % (kivsim,))

    def same(self, what, qemu, kivsim):
        return self.check(qemu == kivsim, what, qemu, kivsim)

    def summary(self):
        return "%d passed, %d failed" % (self.passed, len(self.failed))


def windows(events, lines, start_marker):
    """The ranges of event indices in which the driver runs: its start (from
    the test platform's hand-over line to post code 0xB000AF15), its middle
    phase (from post code 0xB000AF07 to its exit message) and its late phase
    (from 0xB000AF08 to its exit message). Nothing else of the firmware runs
    in them."""
    def line_index(prefix, contains=None):
        for i, text in enumerate(lines):
            if text.startswith(prefix) and (contains is None or contains in text):
                return i
        return None

    # Post codes, each with the index of its first and last byte's event.
    codes = []
    for i, e in enumerate(events):
        if e.space != "io" or e.kind != "write":
            continue
        for port, byte in io_bytes(e.address, e.size, e.value):
            if port == POST_CODE_PORT:
                codes.append([byte, 1, i, i])
            elif codes and port == POST_CODE_PORT + codes[-1][1] and codes[-1][1] < 4:
                codes[-1][0] |= byte << (8 * codes[-1][1])
                codes[-1][1] += 1
                codes[-1][3] = i

    def code_span(value):
        for c in codes:
            if c[0] == value:
                return c[2], c[3]
        return None

    def first_event_after_line(index):
        for i, e in enumerate(events):
            if e.line > index:
                return i
        return len(events)

    def last_event_before_line_end(index):
        last = -1
        for i, e in enumerate(events):
            if e.line <= index:
                last = i
        return last

    out = []
    start = line_index(start_marker)
    if start is not None:
        first = first_event_after_line(start)
        done = code_span(0xB000AF15)
        back = line_index("KIV-PLATFORM firmware interfaces back")
        last = done[1] if done else (last_event_before_line_end(back) if back is not None else -1)
        out.append((first, last))
    for code, exit_text in ((0xB000AF07, "KivInitMid Exit"), (0xB000AF08, "KivInitLate Exit")):
        span = code_span(code)
        end = line_index("KIV-DEBUG", exit_text)
        if span and end is not None:
            out.append((span[0], last_event_before_line_end(end)))
    return out


def in_windows(events, spans):
    picked = []
    for first, last in spans:
        picked += events[first:last + 1]
    return picked


def compare(out, mode, platform, lines, events, simulation, driver_file, flash_size=FLASH_4M):
    """All checks of one run; returns the Checks object."""
    c = Checks(out)
    sim = simulation
    report = sim.report
    status = report["status"]

    c.check(platform.value("KIV-OVMF-DONE") is not None,
            "the test platform read everything out after the late phase")
    if mode == "dispatch":
        image = platform.value("KIV-IMAGE") or ""
        want = "file %s volume yes parent dispatcher" % driver_file
        c.check(image.startswith(want),
                "the DXE dispatcher loaded the driver from a firmware volume, file %s"
                % driver_file, image, want)
        # The DXE core keeps a driver whose entry point returned success and
        # unloads one that returned an error; the driver's last act before
        # returning success is post code 0xB000AF15.
        seen_done = 0xB000AF15 in post_codes_from(
            [b for e in events if e.space == "io" for b in io_bytes(e.address, e.size, e.value)])
        qemu_status = ("success: image kept, 0xB000AF15 written"
                       if platform.value("KIV-LOADED") == "yes" and seen_done else
                       "error: image unloaded" if platform.value("KIV-LOADED") == "no" else
                       "unknown")
        kivsim_status = ("success: image kept, 0xB000AF15 written" if status == "0x0" else
                         "error: image unloaded")
        c.same("the entry point's status, as the dispatcher shows it", qemu_status, kivsim_status)
    else:
        real = platform.value("KIV-STATUS")
        c.same("the entry point's status", "0x%X" % int(real, 16) if real else None, status)

    c.same("the messages, with their levels, in order", platform.messages, sim.messages)
    c.same("the protocols on the driver's image handle", sorted(platform.protocols),
           sorted(p["guid"] for p in report["protocols"]))
    c.same("the protocol installations, in order, and their handles", platform.installed,
           sim.installed)
    c.same("GetMmioBase for blocks 0 to 8 (block, status, base)", platform.mmio,
           [(m["block"], int(m["status"], 16), int(m["base"], 16)) for m in report["mmio_base"]])

    io_all = [b for e in events if e.space == "io" and e.kind == "write"
              for b in io_bytes(e.address, e.size, e.value)]
    c.same("the post codes, all four bytes of each, in order",
           ["0x%08X" % v for v in post_codes_from(io_all)], report["post_codes"])

    real_hex = platform.block
    simulated = bytes.fromhex(report["data_block"]["hex"]) if report.get("data_block") else b""
    if re.fullmatch(r"[0-9A-F]*", real_hex) and len(real_hex) == 2 * DATA_BLOCK_SIZE and simulated:
        real = bytes.fromhex(real_hex)
        masked = set()
        for offset, width, _ in POINTER_FIELDS:
            masked.update(range(offset, offset + width))
        differ = [i for i in range(DATA_BLOCK_SIZE) if i not in masked and real[i] != simulated[i]]
        c.check(not differ, "the configuration record outside its pointer fields",
                ["%d: 0x%02X" % (i, real[i]) for i in differ],
                ["%d: 0x%02X" % (i, simulated[i]) for i in differ])
    else:
        c.check(False, "the configuration record was read out whole (%d bytes)" % DATA_BLOCK_SIZE,
                len(real_hex) // 2, len(simulated))

    c.same("the tokens the driver wrote (kind, token, value), in order",
           [p for p in platform.pcd if p[0].startswith("Set")],
           [p for p in sim.pcd if p[0].startswith("Set")])
    c.same("the tokens the driver read (kind, token, value), in order",
           [p for p in platform.pcd if p[0].startswith("Get")],
           [p for p in sim.pcd if p[0].startswith("Get")])
    c.same("the S3 boot-script entries, in order", platform.s3, sim.s3)
    block_address = int(platform.value("KIV-INIT").split()[-1], 16) if platform.value(
        "KIV-INIT") else None
    c.same("the platform-hook call (id, argument, record data is the configuration record)",
           [(i, a, d == block_address) for i, a, d in platform.hooks],
           [(i, a, d == int(report["data_block"]["address"], 16)) for i, a, d in sim.hooks]
           if report.get("data_block") else sim.hooks)

    marker = ("KIV-PLATFORM handing over to the dispatcher" if mode == "dispatch" else
              "KIV-PLATFORM handing over to the driver")
    spans = windows(events, lines, marker)
    c.check(len(spans) == 3, "the driver's start, middle and late phase found in QEMU's log",
            len(spans), 3)
    driver_events = in_windows(events, spans)
    qemu_mem = [(e.kind, "0x%X" % e.address, e.size) for e in driver_events
                if e.space == "mem" and e.value is None]
    kivsim_mem = [(k, "0x%X" % a, s) for kind, address, size in sim.mem
                  if not decoded(address, flash_size)
                  for k, a, s in tcg_view(kind, address, size)]
    c.same("the accesses to unassigned memory (kind, address, size), in order",
           qemu_mem, kivsim_mem)
    kivsim_ports = {p for port, size, _ in sim.io for p, _ in io_bytes(port, size, 0)}
    unassigned_ports = {p for e in driver_events if e.space == "io" and e.region == "io"
                        for p, _ in io_bytes(e.address, e.size, 0)}
    ports = kivsim_ports | unassigned_ports
    def byte(p, b):
        return ("0x%X" % p, "(data)" if p in UNLIKE_DATA_PORTS else "0x%02X" % b)

    qemu_io = [byte(p, b) for e in driver_events if e.space == "io" and e.kind == "write"
               for p, b in io_bytes(e.address, e.size, e.value) if p in ports]
    kivsim_io = [byte(p, b) for port, size, value in sim.io for p, b in io_bytes(port, size, value)]
    c.same("the port writes, byte by byte (port, byte), in order; of the bridge's data port "
           "only which bytes", qemu_io, kivsim_io)

    refused = ["%s: status 0x%X" % (e, s) for e, s in zip(platform.s3, platform.s3_status)
               if s != 0]
    if mode == "dispatch":
        c.check(not refused and platform.s3,
                "OVMF's save-state protocol stored every S3 entry in the platform's boot script",
                refused, [])
    elif refused:
        # From the shell, the driver starts after the platform closed its
        # boot script (EDK2 takes no entry after the end of DXE).
        out("note   OVMF's save-state protocol refused %d of the %d entries, the first: %s"
            % (len(refused), len(platform.s3), refused[0]))
    return c


# --- kivdump.efi on QEMU's machine -----------------------------------------------------------

# Where q35 decodes ports the Kiv's registers are reached through (from
# QEMU's `info mtree`): a read there gets q35's device, not unassigned space.
Q35_DECODED_PORTS = [
    (0x60, 0x61, "i8042"), (0x64, 0x65, "i8042"), (0x80, 0x81, "POST port"),
    (0xB2, 0xB4, "APM"), (0x402, 0x403, "debug console"), (0x510, 0x51C, "firmware configuration"),
    (0xCC0, 0xCD8, "ACPI PCI hotplug"), (0xCD8, 0xCF8, "ACPI CPU hotplug"),
    (0xCF8, 0xD00, "PCI configuration ports and reset control"),
]
PCI_WINDOW = 0xF8000000
# It spans 64 buses (1 MiB each), below the chip's other blocks at 0xFEC00000.
PCI_WINDOW_SIZE = 64 << 20
# Where each space behind a pair is reached, as kivdump reads it: its index
# and data (SMN through the host bridge of bus 0 in the configuration window).
PAIR_PLACES = {
    "smn": [("mem", PCI_WINDOW + 0xB8, 4), ("mem", PCI_WINDOW + 0xBC, 4)],
    "pm": [("io", 0xCD6, 1), ("io", 0xCD7, 1)],
    "irq": [("io", 0xC00, 1), ("io", 0xC01, 1)],
    "bridge": [("io", 0xCD8, 4), ("io", 0xCDC, 4)],
    "spiext": [("mem", 0xFEC1001E, 1), ("mem", 0xFEC1001F, 1)],
}
# The bytes of the pairs' index registers: all kivdump.efi may write.
INDEX_BYTES = {(kind, address + i) for places in PAIR_PLACES.values()
               for kind, address, size in places[:1] for i in range(size)}


def places_of(register):
    """(space, address, size) of every access a read of the register makes."""
    space, address, width = register["space"], int(register["address"], 16), register["width"]
    if space in PAIR_PLACES:
        return PAIR_PLACES[space]
    if space == "pci":
        offset = (address >> 16) << 12 | (address & 0xFFF)
        return [("mem", PCI_WINDOW + offset, width // 8)]
    return [(space, address, width // 8)]


def q35_decodes(kind, address, size, flash_size=FLASH_4M):
    if kind == "mem":
        return decoded(address, flash_size)
    return any(lo < address + size and address < hi for lo, hi, _ in Q35_DECODED_PORTS)


def unassigned_read(register, flash_size=FLASH_4M):
    """What QEMU returns for a read of the register where nothing of q35
    answers: 0 from memory, all ones from a port; None where q35 decodes a
    place the read goes through."""
    places = places_of(register)
    if any(q35_decodes(*p, flash_size) for p in places):
        return None
    kind = places[-1][0]
    return 0 if kind == "mem" else (1 << register["width"]) - 1


# Port regions of q35 that refuse byte accesses: QEMU logs such an access
# with the region's name and the offset in it.
Q35_PORT_REGIONS = {"acpi-pci-hotplug": 0xCC0, "acpi-cpu-hotplug": 0xCD8}


# The regions QEMU names for the devices the firmware itself writes while an
# application runs: the serial port (the console), the clock's index
# register, the local APIC's interrupt window, the firmware configuration
# device, the stick's virtio device, the flash (variables) and the debug
# console (taken out as the test platform's lines before this).
FIRMWARE_OWN_REGIONS = ("serial", "rtc", "rtc-index", "apic-msi", "kvm-apic-msi", "fwcfg",
                        "fwcfg.dma", "fwcfg.ctl", "fwcfg.data", "system.flash0",
                        "system.flash1", "isa-debugcon")


def firmware_own(region):
    """Whether a region is one of the firmware's own devices."""
    return region is not None and (region in FIRMWARE_OWN_REGIONS or
                                   region.startswith("virtio-pci"))


def refused_place(e):
    """(space, address) of an access a q35 port region refused."""
    return ("io", Q35_PORT_REGIONS[e.region] + e.address) if e.region in Q35_PORT_REGIONS else None


ANSI = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")


def compare_kivdump(c, platform, lines, events, serial, data, simulated, compared,
                    flash_size=FLASH_4M):
    """The checks of kivdump.efi's run, its dump and kivsim's comparison."""
    import json

    c.same("the stick's application started kivdump.efi, which returned success",
           platform.value("KIV-KIVDUMP"), "status 0")
    summary = [m for m in (re.search(r"kivdump: (\d+) registers read \((\d+) never.*written to "
                                     r"kivdump\.json \((\d+) bytes\)", ANSI.sub("", line))
                           for line in serial) if m]
    c.check(len(summary) == 1, "kivdump.efi printed its one-line summary on the console",
            len(summary), 1)
    if data is None:
        return
    try:
        dump = json.loads(data)
    except ValueError as e:
        c.check(False, "kivdump.json is JSON", str(e), "JSON")
        return
    if summary:
        c.same("the summary gives the file's size and the number of registers in it",
               (int(summary[0].group(3)), int(summary[0].group(1))),
               (len(data), len(dump.get("registers", []))))

    # The dump against what the test platform read out through the same
    # protocols on the same machine.
    record = dump.get("driver", {}).get("record") or {}
    c.same("the dump's record is the one the test platform read out, byte for byte",
           record.get("bytes"), platform.block or None)
    init = platform.value("KIV-INIT")
    c.same("the dump's record address is KivInitProtocol's", record.get("address"),
           "0x%X" % int(init.split()[-1], 16) if init else None)
    c.same("the dump's GetMmioBase answers for blocks 0 to 7 are the test platform's",
           [(m["block"], int(m["status"], 16), int(m["base"], 16)) for m in dump["mmio_base"]],
           [m for m in platform.mmio if m[0] < 8])
    c.same("0xFED80608 reads 0 (unassigned memory), not the record's address",
           record.get("address_register"), "0x0")

    # Every register of the dump reads what QEMU gives for unassigned space.
    unlike, decoded_places = [], 0
    for r in dump["registers"]:
        expected = unassigned_read(r, flash_size)
        if expected is None:
            decoded_places += 1
        elif int(r["value"], 16) != expected:
            unlike.append("%s %s: %s, not 0x%X" % (r["space"], r["address"], r["value"], expected))
    c.check(not unlike and len(dump["registers"]) > decoded_places,
            "the %d registers of the dump outside what q35 decodes read as unassigned space: "
            "0 from memory, all ones from ports (%d lie behind q35's own ports)"
            % (len(dump["registers"]) - decoded_places, decoded_places), unlike, [])

    # kivdump's accesses in QEMU's log, between the lines the stick's
    # application prints around it: what it read of unassigned memory is the
    # dump's, and what it wrote went to index registers only.
    def line_of(prefix):
        return next((i for i, t in enumerate(lines) if t.startswith(prefix)), None)
    start, end = line_of("KIV-BOOT LoadImage kivdump.efi"), line_of("KIV-KIVDUMP")
    if c.check(start is not None and end is not None, "kivdump.efi's run found in QEMU's log"):
        window = [e for e in events if start < e.line <= end]
        expected_reads = set()
        for r in dump["registers"]:
            for kind, address, size in places_of(r):
                if kind == "mem" and not decoded(address, flash_size):
                    expected_reads.update(a for _, a, _ in tcg_view("read", address, size))
        reads = {e.address for e in window
                 if e.kind == "read" and e.value is None and e.region is None}
        c.same("the unassigned memory kivdump.efi read is where the dump's registers are",
               sorted("0x%X" % a for a in reads), sorted("0x%X" % a for a in expected_reads))
        # Every write in that window but the firmware's own (its console,
        # clock, interrupts, configuration device, the stick and the flash)
        # counts: to unassigned space, to a device q35 decodes, or refused by
        # one; only the bytes of the pairs' index registers may be among them.
        writes = set()
        for e in window:
            if e.kind != "write" or firmware_own(e.region):
                continue
            refused = refused_place(e) if e.value is None else None
            first = refused or (e.space, e.address)
            writes.update((first[0], first[1] + i) for i in range(e.size))
        writes = sorted(writes)
        c.check(writes and all(w in INDEX_BYTES for w in writes),
                "kivdump.efi wrote only the bytes of the pairs' index registers, of all it "
                "wrote outside the firmware's own devices (%d bytes)" % len(writes),
                ["%s 0x%X" % w for w in writes if w not in INDEX_BYTES],
                sorted("%s 0x%X" % p for p in INDEX_BYTES))

    # kivsim's comparison of the same scenario.
    c.check(simulated.returncode == 0, "kivsim report --dump-format made the simulated dump",
            simulated.stderr.strip(), "")
    if simulated.returncode != 0:
        return
    sim_values = {(r["space"], r.get("bus"), r["address"]): r["value"]
                  for r in json.loads(simulated.stdout)["registers"]}
    c.same("kivsim compare exits 1: the registers differ", compared.returncode, 1)
    try:
        comparison = json.loads(compared.stdout)
    except ValueError:
        c.check(False, "kivsim compare --json printed JSON", compared.stderr.strip(), "")
        return
    by_section = {}
    for e in comparison["entries"]:
        by_section.setdefault(e["section"], []).append(e)
    record_entries = by_section.get("record", [])
    c.check(record_entries and all(e["verdict"] in ("agrees", "address") for e in record_entries),
            "kivsim compare agrees on the record (its %d fields and reserved runs; the pointer "
            "fields differ only in an address)" % len(record_entries),
            ["%s: %s" % (e["name"], e["verdict"]) for e in record_entries
             if e["verdict"] not in ("agrees", "address")], [])
    mmio_entries = by_section.get("mmio_base", [])
    c.same("kivsim compare agrees on the MMIO-base answers of blocks 0 to 7",
           [(e["name"], e["verdict"]) for e in mmio_entries],
           [("GetMmioBase block %d" % b, "agrees") for b in range(8)])
    registers = by_section.get("registers", [])
    wrong = []
    for e in registers:
        key = (e["space"], e.get("bus"), e["address"])
        dumped = next((r["value"] for r in dump["registers"]
                       if (r["space"], r.get("bus"), r["address"]) == key), None)
        want = sim_values.get(key)
        if e["address"] == "0x%X" % 0xFED80608 and record:
            want = "0x%X" % (int(record["address"], 16) & 0xFFFFFFFF)
        verdict = "missing" if dumped is None else "agrees" if dumped == want else "differs"
        if e["verdict"] != verdict:
            wrong.append("%s: %s, dump %s, simulation %s" % (e["name"], e["verdict"], dumped, want))
    differing = sum(e["verdict"] == "differs" for e in registers)
    c.check(registers and not wrong and differing > 0,
            "kivsim compare reports the %d registers the driver wrote as differing where the "
            "simulation holds other than what unassigned space reads (%d of them), as agreeing "
            "only where the two are the same" % (len(registers), differing), wrong, [])


# --- the S3 replay ----------------------------------------------------------------------------

# Where QEMU's q35 machine puts its PCI Express configuration window (OVMF
# sets it there); QEMU logs a configuration write as a write to this region.
Q35_ECAM = 0xB0000000
Q35_ECAM_REGION = "pcie-mmcfg-mmio"
REPLAY_ENTRY = re.compile(r"KIV-REPLAY entry (\d+)$")
REPLAY_END = "KIV-REPLAY end"


def pci_target(offset):
    """A configuration-window offset as the function and register it reaches,
    as kivsim names PCI writes: "00:08.1 register 0x18"."""
    return "%02x:%02x.%x register 0x%X" % (offset >> 20 & 0xFF, offset >> 15 & 0x1F,
                                          offset >> 12 & 0x7, offset & 0xFFF)


def replay_text(access):
    """One write of the replay as both sides are compared in: (entry, what),
    the value None where QEMU does not log it (unassigned memory)."""
    entry, space, place, bits, value = access
    return "entry %d: %s %s, %d bits, %s" % (
        entry, space, place, bits,
        "value not logged (unassigned memory)" if value is None else "0x%X" % value)


def qemu_replay(events, lines):
    """The writes of the replay in QEMU's log, each with the boot-script
    entry it belongs to: the test platform stores a debug-console line
    before each of the driver's entries and one after the last, which the
    executor replays with them. PCI configuration writes are named by
    function and register; port writes give their value, memory writes
    their address (QEMU logs no value for unassigned memory).
    Returns (accesses, number of entries seen, whether the end line came)."""
    starts = {}
    end = None
    for i, text in enumerate(lines):
        m = REPLAY_ENTRY.match(text)
        if m and end is None:
            starts[i] = int(m.group(1))
        elif text == REPLAY_END and starts:
            end = i
    out = []
    for e in events:
        if e.kind != "write" or e.line == 0 or (end is not None and e.line > end):
            continue
        # The last line printed before this access, and so its entry.
        last = max((i for i in starts if i < e.line), default=None)
        if last is None:
            continue
        if e.region == Q35_ECAM_REGION:
            place = ("pci", pci_target(e.address - Q35_ECAM))
        else:
            place = (e.space, "0x%X" % e.address)
        out.append((starts[last], place[0], place[1], 8 * e.size, e.value))
    return out, len(starts), end is not None


def kivsim_replay(resume, window=None):
    """kivsim's replay (`report --resume`, the key "resume") in the same
    form: its writes in order, PCI ones by their target."""
    out = []
    for a in resume.get("accesses", []):
        if a.get("op") != "write":
            continue
        address = int(a["address"], 16)
        target = a.get("target")
        if target is None and window is not None and window <= address < window + PCI_WINDOW_SIZE:
            target = pci_target(address - window)
        place = ("pci", target) if target else (a["space"], "0x%X" % address)
        out.append((a["entry"], place[0], place[1], a["bits"], int(a["value"], 16)))
    return out


def replay_differences(qemu, kivsim):
    """Entry by entry, where the two replays differ: a list of (entry,
    QEMU's writes, kivsim's writes) as text. A value QEMU does not log
    matches any value."""
    def by_entry(accesses):
        grouped = {}
        for a in accesses:
            grouped.setdefault(a[0], []).append(a)
        return grouped

    q, k = by_entry(qemu), by_entry(kivsim)
    differences = []
    for entry in sorted(set(q) | set(k)):
        qa, ka = q.get(entry, []), k.get(entry, [])
        same = len(qa) == len(ka) and all(
            x[1:4] == y[1:4] and (x[4] is None or x[4] == y[4]) for x, y in zip(qa, ka))
        if not same:
            differences.append((entry, [replay_text(a) for a in qa] or ["(no write)"],
                                [replay_text(a) for a in ka] or ["(no write)"]))
    return differences


def compare_replay(c, qemu, kivsim, what):
    """One check: the replay in QEMU's log equals kivsim's, entry by entry;
    each difference prints both sides."""
    differences = replay_differences(qemu, kivsim)
    ok = c.check(not differences and bool(kivsim), what)
    for entry, q, k in differences:
        c.out("        entry %d" % entry)
        for text in q:
            c.out("          QEMU:   " + text)
        for text in k:
            c.out("          kivsim: " + text)
    if not kivsim and not differences:
        c.out("        kivsim's replay has no write")
    return ok


def run_kivsim_resume(kivsim, board):
    """kivsim's replay of the board: (the "resume" object, None) or (None, why not)."""
    import json
    import subprocess

    r = subprocess.run([kivsim, "report", board, "--json", "--resume"], capture_output=True,
                       text=True)
    if r.returncode != 0:
        if "--resume" in r.stderr:
            return None, "kivsim has no --resume"
        return None, "kivsim report --resume failed: %s" % r.stderr.strip()
    try:
        resume = json.loads(r.stdout).get("resume")
    except ValueError:
        return None, "kivsim report --resume printed no JSON"
    if resume is None:
        return None, "kivsim has no --resume (its report has no \"resume\" key)"
    return resume, None


# --- the test consumer's calls ----------------------------------------------------------------

_CALL_BEGIN = re.compile(r"^KIV-CALL (\d+) begin$")
_CALL_RESULT = re.compile(r"^KIV-CALL (\d+) (\w+) status ([0-9a-f]+)(?: base ([0-9a-f]+))?$")


def consumer_calls(lines, events):
    """[(number, service, status, base or None, accesses)] of the test
    consumer's calls: what it printed, and the unassigned-memory accesses
    (kind, address, size) QEMU logged between its begin and result lines."""
    out = []
    begin = {}
    for i, text in enumerate(lines):
        m = _CALL_BEGIN.match(text)
        if m:
            begin[int(m.group(1))] = i
            continue
        m = _CALL_RESULT.match(text)
        if m and int(m.group(1)) in begin:
            # An event's line is the number of whole lines printed by then:
            # those between the two lines have the begin line's number + 1.
            inside = begin[int(m.group(1))] + 1
            accesses = [(e.kind, "0x%X" % e.address, e.size) for e in events
                        if e.line == inside and e.space == "mem" and e.value is None
                        and e.region is None]
            out.append((int(m.group(1)), m.group(2), int(m.group(3), 16),
                        int(m.group(4), 16) if m.group(4) else None, accesses))
    return out


def kivsim_calls(report, flash_size=FLASH_4M):
    """The same list from kivsim's report of the board: its `calls` (each
    made call's status and base) and the trace of each call's stage
    (context call/N), as QEMU would log it."""
    out = []
    for n, call in enumerate(report.get("calls", []), 1):
        if not call.get("made"):
            continue
        accesses = [(k, "0x%X" % a, size) for e in report.get("trace", [])
                    if e["context"] == "call/%d" % n and e["kind"] in ("mem-read", "mem-write")
                    and not decoded(int(e["address"], 16), flash_size)
                    for k, a, size in tcg_view("read" if e["kind"] == "mem-read" else "write",
                                               int(e["address"], 16), e["width"])]
        out.append((n, call["call"].split(" ")[0], int(call["status"], 16),
                    int(call["base"], 16) if "base" in call else None, accesses))
    return out


def compare_calls(c, lines, events, report, flash_size=FLASH_4M):
    """The test consumer's calls against kivsim's calls of the same board:
    which were made, each one's status and base, and its register effects:
    the accesses to unassigned memory in order, and as many writes to the
    SMN data register as kivsim's calls section lists SMN writes."""
    qemu = consumer_calls(lines, events)
    kivsim = kivsim_calls(report, flash_size)
    c.same("the consumer's calls, each one's service, status and base, as kivsim's calls "
           "section has them", [q[:4] for q in qemu], [k[:4] for k in kivsim])
    c.same("each call's accesses to unassigned memory (kind, address, size), in order",
           [(q[0], q[4]) for q in qemu], [(k[0], k[4]) for k in kivsim])
    data = ("write", "0x%X" % PAIR_PLACES["smn"][1][1], PAIR_PLACES["smn"][1][2])
    c.same("each call's register writes: one write of the SMN data register for each SMN "
           "write of kivsim's calls section",
           [(q[0], q[4].count(data)) for q in qemu],
           [(n, sum(1 for w in call.get("writes", []) if w["space"] == "smn"))
            for n, call in enumerate(report.get("calls", []), 1) if call.get("made")])
