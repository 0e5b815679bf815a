"""Booting OVMF under QEMU for the real-firmware check, and reading back what
the machine saw: the test platform's lines on the debug console, and QEMU's
log of the writes that reached a device (trace event
memory_region_ops_write) and of the accesses that reached none
(-d guest_errors).

A boot is a list of steps the runner can extend: the scenario goes in
through the firmware configuration device, a host directory can be
attached as a FAT volume (the shell-started mode puts kiv.efi and a
startup.nsh there), and so can a FAT disk image (a stick), which an
application can write to and the runner read after the boot: QEMU's
directory volume loses or mixes up what the firmware writes, an image made
with mtools does not.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import time

OVMF_DIR = "/usr/share/OVMF"
OVMF_CODE = os.path.join(OVMF_DIR, "OVMF_CODE_4M.fd")
OVMF_VARS = os.path.join(OVMF_DIR, "OVMF_VARS_4M.fd")
DEBUG_CONSOLE_PORT = 0x402
SCENARIO_FW_CFG = "opt/org.kiv/scenario"


class Firmware:
    """One OVMF build as the runner boots it: its code and variable images,
    and whether it runs only with SMM (QEMU's q35 then needs smm=on and
    flash that only SMM code may write)."""

    def __init__(self, name, code, variables, smm=False):
        self.name, self.code, self.variables, self.smm = name, code, variables, smm

    def flash_size(self):
        """The two flash devices, mapped by QEMU just below 4 GiB, one after the other."""
        return os.path.getsize(self.code) + os.path.getsize(self.variables)


FIRMWARE = {
    "plain": Firmware("plain", OVMF_CODE, OVMF_VARS),
    "flash-2m": Firmware("flash-2m", os.path.join(OVMF_DIR, "OVMF_CODE.fd"),
                         os.path.join(OVMF_DIR, "OVMF_VARS.fd")),
    # The SMM build with an empty variable store: Secure Boot off.
    "smm": Firmware("smm", os.path.join(OVMF_DIR, "OVMF_CODE_4M.secboot.fd"), OVMF_VARS, smm=True),
    # The same build with the test keys (PK, KEK and db) the package ships,
    # and Secure Boot on.
    "secure-boot": Firmware("secure-boot", os.path.join(OVMF_DIR, "OVMF_CODE_4M.secboot.fd"),
                            os.path.join(OVMF_DIR, "OVMF_VARS_4M.snakeoil.fd"), smm=True),
}
# The key and certificate behind the test keys; the key's passphrase is "snakeoil".
SNAKEOIL_KEY = "/usr/share/ovmf/PkKek-1-snakeoil.key"
SNAKEOIL_CERT = "/usr/share/ovmf/PkKek-1-snakeoil.pem"
SNAKEOIL_PASSPHRASE = "snakeoil"


def sign_missing():
    for tool, package in (("sbsign", "sbsigntool"), ("openssl", "openssl")):
        if shutil.which(tool) is None:
            return "%s is not installed (Debian package %s)" % (tool, package)
    for path in (SNAKEOIL_KEY, SNAKEOIL_CERT):
        if not os.path.exists(path):
            return "%s is not installed (Debian package ovmf)" % path
    return None


def sign(work, source, target):
    """`source` signed with the test key, as `target` (sbsign reads only a
    key without a passphrase: openssl takes it off into `work` first)."""
    key = os.path.join(work, "snakeoil.key")
    if not os.path.exists(key):
        subprocess.run(["openssl", "rsa", "-in", SNAKEOIL_KEY, "-passin",
                        "pass:" + SNAKEOIL_PASSPHRASE, "-out", key], check=True,
                       capture_output=True)
    subprocess.run(["sbsign", "--key", key, "--cert", SNAKEOIL_CERT, "--output", target, source],
                   check=True, capture_output=True)
    return target


class Monitor:
    """QEMU's machine protocol (QMP) on a Unix socket: one command at a
    time, each answer read past the events that come before it."""

    def __init__(self, path, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.settimeout(timeout)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.file = self.sock.makefile("rw")
        self.file.readline()  # the greeting
        self.execute("qmp_capabilities")

    def execute(self, command):
        self.file.write(json.dumps({"execute": command}) + "\n")
        self.file.flush()
        while True:
            line = self.file.readline()
            if not line:
                raise OSError("QEMU closed its monitor")
            answer = json.loads(line)
            if "return" in answer or "error" in answer:
                return answer

    def close(self):
        try:
            self.file.close()
            self.sock.close()
        except OSError:
            pass


def qemu():
    return shutil.which("qemu-system-x86_64")


def missing():
    """Why the machine cannot run here, or None."""
    if qemu() is None:
        return "qemu-system-x86_64 is not installed (Debian package qemu-system-x86)"
    for path in (OVMF_CODE, OVMF_VARS):
        if not os.path.exists(path):
            return "%s is not installed (Debian package ovmf)" % path
    return None


class Boot:
    """One QEMU run: its inputs, and its logs once it has run."""

    def __init__(self, work, code, scenario_blob, fat=None, disk=None, timeout=120,
                 firmware=None):
        self.work = work
        self.code = code
        self.firmware = firmware or FIRMWARE["plain"]
        self.scenario_blob = scenario_blob
        self.fat = fat
        self.disk = disk
        self.timeout = timeout
        self.console = os.path.join(work, "platform.log")  # the test platform's lines
        self.qemu_log = os.path.join(work, "qemu.log")
        self.serial = os.path.join(work, "serial.log")
        self.monitor = os.path.join(work, "qmp.sock")
        self.seconds = None
        self.timed_out = False
        self.stopped = False  # stopped once what the run waited for had happened
        self.suspended = False  # the machine reached S3
        self.woken = False  # and was woken through the monitor
        self.resume_seconds = None  # from the wake-up to the end of what was awaited
        self.resume_timed_out = False

    def command(self):
        vars_copy = os.path.join(self.work, "vars.fd")
        shutil.copy(self.firmware.variables, vars_copy)
        machine = "q35,smm=on" if self.firmware.smm else "q35"
        command = [qemu(), "-machine", machine, "-m", "256", "-nodefaults", "-display", "none",
                   "-serial", "file:" + self.serial,
                   "-drive", "if=pflash,format=raw,readonly=on,file=" + self.code,
                   "-drive", "if=pflash,format=raw,file=" + vars_copy,
                   "-chardev", "file,id=kivlog,path=" + self.console,
                   "-device", "isa-debugcon,iobase=0x%X,chardev=kivlog" % DEBUG_CONSOLE_PORT,
                   "-no-reboot", "-d", "guest_errors,trace:memory_region_ops_write",
                   "-D", self.qemu_log,
                   # S3 offered to the firmware, and the monitor that wakes the machine.
                   "-global", "ICH9-LPC.disable_s3=0",
                   "-qmp", "unix:%s,server=on,wait=off" % self.monitor]
        if self.firmware.smm:
            command += ["-global", "driver=cfi.pflash01,property=secure,value=on"]
        if self.scenario_blob is not None:
            blob = os.path.join(self.work, "scenario.bin")
            with open(blob, "wb") as f:
                f.write(self.scenario_blob)
            command += ["-fw_cfg", "name=%s,file=%s" % (SCENARIO_FW_CFG, blob)]
        if self.fat is not None:
            command += ["-drive", "file=fat:rw:%s,format=raw,if=virtio" % self.fat]
        if self.disk is not None:
            command += ["-drive", "file=%s,format=raw,if=virtio" % self.disk]
        return command

    def run(self, until=None, suspend=None, resumed=None, resume_timeout=20):
        """Runs QEMU until it powers off, or until `until(qemu_log_path)`
        holds (polled), or the timeout. With `suspend`: once
        `suspend(console_path)` holds, waits for the machine to reach S3,
        wakes it through the monitor and stops it once `resumed(console,
        qemu_log)` holds (or `resume_timeout` seconds after the wake-up)."""
        start = time.monotonic()
        if os.path.exists(self.monitor):
            os.remove(self.monitor)
        process = subprocess.Popen(self.command(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        monitor = None
        woke_at = None
        try:
            while process.poll() is None:
                if time.monotonic() - start > self.timeout:
                    self.timed_out = True
                    break
                if until is not None and until(self.qemu_log):
                    self.stopped = True
                    break
                if woke_at is not None:
                    if resumed(self.console, self.qemu_log):
                        self.stopped = True
                        break
                    if time.monotonic() - woke_at > resume_timeout:
                        self.resume_timed_out = True
                        break
                elif suspend is not None and suspend(self.console):
                    monitor = monitor or Monitor(self.monitor)
                    status = monitor.execute("query-status").get("return", {}).get("status")
                    if status == "suspended":
                        self.suspended = True
                        monitor.execute("system_wakeup")
                        self.woken = True
                        woke_at = time.monotonic()
                        continue
                time.sleep(0.1 if suspend is not None else 0.2)
        finally:
            if woke_at is not None:
                self.resume_seconds = time.monotonic() - woke_at
            if monitor is not None:
                monitor.close()
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.seconds = time.monotonic() - start
        return self


# --- a FAT disk image ------------------------------------------------------------------------

MTOOLS = ("mformat", "mmd", "mcopy")
_MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def mtools_missing():
    """Why FAT images cannot be made here, or None."""
    for tool in MTOOLS:
        if shutil.which(tool) is None:
            return "%s is not installed (Debian package mtools)" % tool
    return None


def _mtools(*command):
    subprocess.run(command, check=True, env=_MTOOLS_ENV, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def fat_image(path, files):
    """A 16 MiB FAT disk image at `path` holding `files` ({path on the
    volume, "/EFI/BOOT/BOOTX64.EFI": host file})."""
    if os.path.exists(path):
        os.remove(path)
    _mtools("mformat", "-i", path, "-C", "-T", "32768", "-h", "2", "-s", "32", "-v", "KIV", "::")
    made = set()
    for target in sorted(files):
        parts = target.strip("/").split("/")[:-1]
        for i in range(1, len(parts) + 1):
            directory = "::/" + "/".join(parts[:i])
            if directory not in made:
                _mtools("mmd", "-i", path, directory)
                made.add(directory)
        _mtools("mcopy", "-i", path, files[target], "::" + target)


def fat_image_read(path, name):
    """The bytes of file `name` on the image, or None when it has none."""
    r = subprocess.run(["mcopy", "-n", "-i", path, "::" + name, "-"], env=_MTOOLS_ENV,
                       capture_output=True)
    return r.stdout if r.returncode == 0 else None


# --- what the machine saw -------------------------------------------------------------------

_WRITE = re.compile(r"^memory_region_ops_write cpu \d+ mr 0x[0-9a-f]+ addr (0x[0-9a-f]+) "
                    r"value (0x[0-9a-f]+) size (\d+) name '([^']*)'")
_INVALID = re.compile(r"^Invalid (read|write) at addr (0x[0-9A-Fa-f]+), size (\d+), "
                      r"region '([^']*)', reason: (\w+)")


class Event:
    """One access in QEMU's log. `space` is "io" or "mem"; `value` is None
    where QEMU does not log it (accesses to unassigned memory, and accesses
    a device refused, which name the device as `region` and give the
    address within it); `line` is the number of whole lines the test
    platform had printed by then."""
    __slots__ = ("kind", "space", "address", "size", "value", "region", "line")

    def __init__(self, kind, space, address, size, value, region, line):
        self.kind, self.space, self.address, self.size = kind, space, address, size
        self.value, self.region, self.line = value, region, line


def read_log(path):
    """(events, console lines) from QEMU's log. The console lines come from
    the writes to the debug console port, so each event is placed among
    them exactly."""
    events = []
    lines = []
    partial = []
    if not os.path.exists(path):
        return events, lines
    with open(path, errors="replace") as f:
        for text in f:
            m = _WRITE.match(text)
            if m:
                address, value, size = int(m.group(1), 16), int(m.group(2), 16), int(m.group(3))
                if address == DEBUG_CONSOLE_PORT:
                    ch = chr(value & 0xFF)
                    if ch == "\n":
                        lines.append("".join(partial).rstrip("\r"))
                        partial = []
                    else:
                        partial.append(ch)
                    continue
                # Every I/O port lies below 0x10000; every region of memory
                # that QEMU's q35 decodes lies above it.
                space = "io" if address < 0x10000 else "mem"
                events.append(Event("write", space, address, size, value, m.group(4), len(lines)))
                continue
            m = _INVALID.match(text)
            if m:
                # An access a device refused (its size) names the device and
                # gives the address within it; unassigned memory names none.
                region = m.group(4) if m.group(4) != "(null)" else None
                events.append(Event(m.group(1), "mem", int(m.group(2), 16), int(m.group(3)),
                                    None, region, len(lines)))
    return events, lines


def read_console(path):
    if not os.path.exists(path):
        return []
    with open(path, errors="replace") as f:
        return [line.rstrip("\r\n") for line in f]
