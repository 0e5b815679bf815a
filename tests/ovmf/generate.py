#!/usr/bin/env python3
"""Turns a scenario file (tests/ovmf/scenarios/*.json) into the two inputs of
the real-firmware check: the test platform's scenario, which QEMU hands over
through its firmware configuration device, and a kivsim board file whose
hardware answers as the emulated machine does where the driver reaches.

A scenario may be `based_on` another one: its keys are laid over that one's,
maps entry by entry, and `null` removes what the base has (no Setup
variable, no HOB).

usage: generate.py SCENARIO.json SCENARIO.bin BOARD.json [--flags N] [--driver-file GUID]
"""
import argparse
import json
import os
import struct
import uuid

MAGIC = b"KIVSCN01"
RECORD_END, RECORD_FLAGS, RECORD_SETUP, RECORD_TOKEN, RECORD_HOB, RECORD_DRIVER_FILE, \
    RECORD_CALL = range(7)
# The calls the test consumer (consumer.c) makes, by kind, with their three
# arguments in the order the service takes them.
CALLS = {"UsbPortDisable": (1, ("socket", "first_map", "second_map")),
         "UsbOverCurrentMap": (2, ("socket", "port", "pin")),
         "GetMmioBase": (3, ("block",))}
# HOBs by kind; the test platform gives each its GUID from the driver's own
# definitions.
HOB_RESET_DATA, HOB_MMIO_BASE, HOB_HEAP = 1, 2, 3
FLAG_POWER_OFF_AFTER_READOUT = 1
# The boot application suspends to S3 after its work, where the driver stored
# boot-script entries, instead of powering off.
FLAG_SUSPEND_AFTER_BOOT = 2

SETUP_SIZE = 439
RESET_DATA_FIRST, RESET_DATA_END = 24, 397  # HOB bytes that are data
HEAP_SIGNATURE = 0x50414548  # "HEAP"


class ScenarioError(ValueError):
    pass


def number(v):
    return int(v, 0) if isinstance(v, str) else int(v)


def overlay(base, top):
    out = dict(base)
    for key, value in top.items():
        if isinstance(value, dict) and isinstance(out.get(key), dict):
            out[key] = overlay(out[key], value)
        else:
            out[key] = value
    return out


def load(path, seen=()):
    """The scenario at `path` with its `based_on` chain resolved."""
    if path in seen:
        raise ScenarioError("%s: based_on runs in a circle" % path)
    with open(path) as f:
        s = json.load(f)
    base = s.pop("based_on", None)
    s.pop("comment", None)
    if base is not None:
        s = overlay(load(os.path.join(os.path.dirname(path), base + ".json"), seen + (path,)), s)
    return s


def tokens(s):
    """[(number, value, bytes, kind)] of the scenario's tokens: a pointer
    token holds bytes, every other one a value, of the width `kind` names
    (None: the width the driver reads)."""
    out = []
    for key, v in sorted(s.get("tokens", {}).items(), key=lambda kv: int(kv[0])):
        if isinstance(v, dict):
            kind, val = next(iter(v.items()))
            if kind == "string":
                out.append((int(key), 0, val.encode("utf-16-le") + b"\0\0", None))
            elif kind == "bytes":
                out.append((int(key), 0, bytes.fromhex(val), None))
            else:
                out.append((int(key), number(val), b"", kind))
        else:
            out.append((int(key), number(v), b"", None))
    return out


def setup_bytes(s):
    if s.get("setup") is None:
        return None
    setup = bytearray([255] * SETUP_SIZE)
    for off, val in s["setup"].get("bytes", {}).items():
        setup[int(off)] = number(val)
    return bytes(setup)


def reset_data(s):
    if s.get("reset_data") is None:
        return None
    data = bytearray(RESET_DATA_END - RESET_DATA_FIRST)
    for off, val in s["reset_data"].get("bytes", {}).items():
        if not RESET_DATA_FIRST <= int(off) < RESET_DATA_END:
            raise ScenarioError("reset_data byte %s lies outside the HOB's data" % off)
        data[int(off) - RESET_DATA_FIRST] = number(val)
    return bytes(data)


def heap_record(h):
    contents = bytes.fromhex(h["contents"])
    return struct.pack("<IIIBBBB", HEAP_SIGNATURE, number(h["handle"]), len(contents),
                       number(h["kind"]), number(h["import"]), 0, 0) + contents


def _record(kind, payload):
    return struct.pack("<II", kind, len(payload)) + payload + b"\0" * (-len(payload) % 8)


def blob(s, flags=0, driver_file=None):
    """The test platform's scenario."""
    out = bytearray(MAGIC)
    out += _record(RECORD_FLAGS, struct.pack("<I", flags))
    if driver_file:
        out += _record(RECORD_DRIVER_FILE, uuid.UUID(driver_file).bytes_le)
    setup = setup_bytes(s)
    if setup is not None:
        out += _record(RECORD_SETUP, setup)
    for n, value, data, _ in tokens(s):
        out += _record(RECORD_TOKEN, struct.pack("<QQQ", n, value, len(data)) + data)
    hobs = []
    reset = reset_data(s)
    if reset is not None:
        hobs.append((HOB_RESET_DATA, reset))
    if s.get("mmio_base") is not None:
        hobs.append((HOB_MMIO_BASE, struct.pack("<8Q", *[number(v) for v in s["mmio_base"]])))
    for h in s.get("heap") or []:
        hobs.append((HOB_HEAP, heap_record(h)))
    for kind, data in hobs:
        out += _record(RECORD_HOB, struct.pack("<II", kind, 0) + data)
    for call in s.get("calls") or []:
        out += _record(RECORD_CALL, call_record(call))
    out += _record(RECORD_END, b"")
    return bytes(out)


def call_record(call):
    """A call record: the kind and up to three 32-bit arguments."""
    if call.get("call") not in CALLS:
        raise ScenarioError("a call is one of %s, not %r" % (", ".join(CALLS), call.get("call")))
    kind, names = CALLS[call["call"]]
    args = [number(call[n]) for n in names]
    return struct.pack("<4I", kind, *(args + [0] * (3 - len(args))))


def board(s, name):
    """A kivsim board of the same scenario, on hardware that answers as
    QEMU's q35 machine does at the driver's addresses."""
    b = {
        "name": name,
        "token_defaults": False,
        "description": "The real-firmware scenario %s, on hardware that answers as QEMU's "
                       "unassigned addresses do." % name,
        "tokens": {},
        # Unassigned memory reads 0 under QEMU: no host bridge identity, no
        # flash part, no Ethernet port, no PM timer port, and no PCI
        # function anywhere in the configuration window.
        "pci": {"absent_reads": 0},
        "registers": {"pci32": {"0x0": 0}},
        "flash": {"jedec": [0, 0, 0], "settings_block": None},
        "xgbe": {"present": []},
        "pm_timer": {"port": 0},
        "acpi": {"rsdp": None},
        "protocols": {"platform_hook": True},
    }
    setup = s.get("setup")
    if setup is None:
        b["setup"] = None
    else:
        b["setup"] = {"size": SETUP_SIZE, "fill": 255,
                      "bytes": {k: number(v) for k, v in setup.get("bytes", {}).items()}}
    reset = reset_data(s)
    hobs = {}
    # Every byte of the HOB, so none of the default board's bytes remain.
    hobs["reset_data"] = None if reset is None else {
        "fill": 0, "bytes": {str(RESET_DATA_FIRST + i): v for i, v in enumerate(reset)}}
    hobs["mmio_base"] = None if s.get("mmio_base") is None else [
        hex(number(v)) for v in s["mmio_base"]]
    hobs["heap"] = [{"handle": h["handle"], "kind": h["kind"], "import": h["import"],
                     "contents": h["contents"]} for h in s.get("heap") or []]
    b["hobs"] = hobs
    # The calls the test consumer makes, which kivsim makes after the boot.
    if s.get("calls"):
        b["calls"] = s["calls"]
    # Only the scenario's tokens: every other token reads 0, as in the test platform.
    for n, value, data, kind in tokens(s):
        if data:
            b["tokens"][str(n)] = {"bytes": data.hex()}
        else:
            b["tokens"][str(n)] = {kind: value} if kind else value
    return b


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("scenario")
    parser.add_argument("blob")
    parser.add_argument("board")
    parser.add_argument("--flags", type=lambda v: int(v, 0), default=0)
    parser.add_argument("--driver-file")
    args = parser.parse_args()
    s = load(args.scenario)
    name = os.path.splitext(os.path.basename(args.scenario))[0]
    with open(args.blob, "wb") as f:
        f.write(blob(s, args.flags, args.driver_file))
    with open(args.board, "w") as f:
        json.dump(board(s, name), f, indent=1)


if __name__ == "__main__":
    main()
