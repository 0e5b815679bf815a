#!/usr/bin/env python3
"""The replay comparison of checks.py on hand-made inputs: kivsim's replay in
the shape of `kivsim report --resume`, and QEMU log events as qemu.py reads
them. The expected writes are worked out by hand from the boot-script
entries (a PCI write at bus<<20|device<<15|function<<12|register of each
side's configuration window)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import checks  # noqa: E402
from qemu import Event  # noqa: E402

KIVSIM_WINDOW = 0xF8000000
# Two entries of a Mirrane board: a memory read-modify-write (a read, then
# the write) and the bus numbers of 00:08.1.
RESUME = {"entries": 2, "strays": 0, "rule_violations": 0, "accesses": [
    {"entry": 1, "op": "read", "space": "mem", "address": "0xFED80288", "bits": 32,
     "value": "0x0", "name": None},
    {"entry": 1, "op": "write", "space": "mem", "address": "0xFED80288", "bits": 32,
     "value": "0x800", "name": None},
    {"entry": 2, "op": "write", "space": "mem", "address": "0xF8041018", "bits": 32,
     "value": "0x393900", "name": None, "target": "00:08.1 register 0x18"},
]}


def log(*writes, end=True):
    """QEMU events and console lines: entry lines, each followed by its writes."""
    lines, events = ["KIV-SUSPEND entries 2"], []
    for entry, accesses in writes:
        lines.append("KIV-REPLAY entry %d" % entry)
        for kind, space, address, size, value, region in accesses:
            events.append(Event(kind, space, address, size, value, region, len(lines)))
    if end:
        lines.append("KIV-REPLAY end")
    # Something of the resume path after the end line.
    events.append(Event("write", "io", 0x70, 1, 0x8F, "rtc-index", len(lines)))
    return events, lines


GOOD = [(1, [("read", "mem", 0xFED80288, 4, None, None),
             ("write", "mem", 0xFED80288, 4, None, None)]),
        (2, [("write", "mem", 0xB0041018, 4, 0x393900, "pcie-mmcfg-mmio")])]


class Replay(unittest.TestCase):
    def kivsim(self, resume=RESUME):
        return checks.kivsim_replay(resume, KIVSIM_WINDOW)

    def test_kivsim_side_keeps_writes_in_order_and_names_pci_ones(self):
        self.assertEqual(self.kivsim(), [(1, "mem", "0xFED80288", 32, 0x800),
                                         (2, "pci", "00:08.1 register 0x18", 32, 0x393900)])

    def test_kivsim_pci_write_without_target_is_named_from_the_window(self):
        resume = {"accesses": [dict(RESUME["accesses"][2])]}
        del resume["accesses"][0]["target"]
        self.assertEqual(self.kivsim(resume), [(2, "pci", "00:08.1 register 0x18", 32, 0x393900)])

    def test_qemu_side_attributes_writes_to_entries_and_stops_at_the_end_line(self):
        events, lines = log(*GOOD)
        replay, entries, ended = checks.qemu_replay(events, lines)
        self.assertEqual(replay, [(1, "mem", "0xFED80288", 32, None),
                                  (2, "pci", "00:08.1 register 0x18", 32, 0x393900)])
        self.assertEqual((entries, ended), (2, True))

    def test_equal_replays_pass(self):
        replay, _, _ = checks.qemu_replay(*log(*GOOD))
        self.assertEqual(checks.replay_differences(replay, self.kivsim()), [])

    def test_each_kind_of_difference_is_found_with_both_sides(self):
        pci = GOOD[1][1][0]
        cases = {
            "value": [GOOD[0], (2, [pci[:4] + (0x0,) + pci[5:]])],
            "width": [GOOD[0], (2, [pci[:3] + (2,) + pci[4:]])],
            "function": [GOOD[0], (2, [pci[:2] + (0xB0042018,) + pci[3:]])],
            "missing": [GOOD[0], (2, [])],
            "extra": [GOOD[0], (2, [pci, pci])],
            "order": [(1, GOOD[1][1]), (2, GOOD[0][1])],
        }
        for name, writes in cases.items():
            with self.subTest(name):
                replay, _, _ = checks.qemu_replay(*log(*writes))
                differences = checks.replay_differences(replay, self.kivsim())
                self.assertTrue(differences)
                entry, qemu, kivsim = differences[-1]
                self.assertEqual(entry, 2)
                self.assertTrue(qemu and kivsim)

    def test_compare_prints_both_sides_and_fails(self):
        printed = []
        c = checks.Checks(printed.append)
        pci = GOOD[1][1][0]
        replay, _, _ = checks.qemu_replay(*log(GOOD[0], (2, [pci[:4] + (0x0,) + pci[5:]])))
        self.assertFalse(checks.compare_replay(c, replay, self.kivsim(), "replay"))
        self.assertIn("          QEMU:   entry 2: pci 00:08.1 register 0x18, 32 bits, 0x0",
                      printed)
        self.assertIn("          kivsim: entry 2: pci 00:08.1 register 0x18, 32 bits, 0x393900",
                      printed)

    def test_an_empty_kivsim_replay_fails(self):
        c = checks.Checks(lambda _: None)
        self.assertFalse(checks.compare_replay(c, [], [], "replay"))

    def test_missing_end_line_is_reported(self):
        _, _, ended = checks.qemu_replay(*log(*GOOD, end=False))
        self.assertFalse(ended)


class Flash(unittest.TestCase):
    def test_flash_range_follows_the_images_size(self):
        self.assertTrue(checks.decoded(0xFFC20000, 4 << 20))
        self.assertFalse(checks.decoded(0xFFC20000, 2 << 20))
        self.assertTrue(checks.decoded(0xFFE00000, 2 << 20))


class KivdumpWrites(unittest.TestCase):
    def test_firmware_own_regions(self):
        for region in ("serial", "rtc-index", "apic-msi", "fwcfg", "virtio-pci-notify-virtio-blk",
                       "system.flash1"):
            self.assertTrue(checks.firmware_own(region), region)
        for region in (None, "io", "apm-io", "pcie-mmcfg-mmio", "acpi-cpu-hotplug", "i8042"):
            self.assertFalse(checks.firmware_own(region), region)


if __name__ == "__main__":
    unittest.main()
