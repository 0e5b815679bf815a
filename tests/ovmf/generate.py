#!/usr/bin/env python3
"""Turns a scenario file (tests/ovmf/scenarios/*.json) into a board file,
which kivsim reads and `kivfv board` packs into the test platform's own
firmware file, on hardware that answers as the emulated machine does where
the driver reaches; and into what QEMU's firmware configuration device
hands the test platform and the test consumer beside it (the run's flags,
the driver's file name, the board's calls).

A scenario may be `based_on` another one: its keys are laid over that one's,
maps entry by entry, and `null` removes what the base has (no Setup
variable, no HOB).

usage: generate.py SCENARIO.json SCENARIO.bin BOARD.json [--flags N] [--driver-file GUID]
                   [--with-board]
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "tools", "fv"))
from kivfv import board as kivboard  # noqa: E402

FLAG_POWER_OFF_AFTER_READOUT = 1
# The boot application suspends to S3 after its work, where the driver stored
# boot-script entries, instead of powering off.
FLAG_SUSPEND_AFTER_BOOT = 2

SETUP_SIZE = 439
RESET_DATA_FIRST, RESET_DATA_END = kivboard.RESET_DATA_FIRST, kivboard.RESET_DATA_END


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


def reset_data(s):
    if s.get("reset_data") is None:
        return None
    data = bytearray(RESET_DATA_END - RESET_DATA_FIRST)
    for off, val in s["reset_data"].get("bytes", {}).items():
        if not RESET_DATA_FIRST <= int(off) < RESET_DATA_END:
            raise ScenarioError("reset_data byte %s lies outside the HOB's data" % off)
        data[int(off) - RESET_DATA_FIRST] = number(val)
    return bytes(data)


def blob(s, flags=0, driver_file=None, name="scenario", with_board=False):
    """What QEMU's configuration device hands the test platform and the test
    consumer: the flags, the driver's file name and the calls, and with
    `with_board` the board's records too (the platform started from the
    shell has no firmware file to hold them)."""
    return kivboard.harness_data(flags, driver_file, s.get("calls"),
                                 board(s, name) if with_board else None)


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
    parser.add_argument("--with-board", action="store_true",
                        help="the board's records in SCENARIO.bin too, as from the shell")
    args = parser.parse_args()
    s = load(args.scenario)
    name = os.path.splitext(os.path.basename(args.scenario))[0]
    with open(args.blob, "wb") as f:
        f.write(blob(s, args.flags, args.driver_file, name, args.with_board))
    with open(args.board, "w") as f:
        json.dump(board(s, name), f, indent=1)


if __name__ == "__main__":
    main()
