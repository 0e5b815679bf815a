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


# One UsbPortDisable that writes the port-disable register through SMN (the
# index at 0xF80000B8, the data at 0xF80000BC of the configuration window),
# and one GetMmioBase past the last block (EFI_INVALID_PARAMETER, base 0),
# in the shape of kivsim's report and of the consumer's console lines.
SMN_INDEX, SMN_DATA = 0xF80000B8, 0xF80000BC
CALLS_REPORT = {
    "calls": [
        {"call": "UsbPortDisable (socket 0, first_map 0xe, second_map 0xf)", "made": True,
         "status": "0x0", "writes": [{"context": "call/1", "space": "smn",
                                      "address": "0:0x16D80128", "old": "0x0", "new": "0xE000F"}]},
        {"call": "GetMmioBase (block 8)", "made": True, "status": "0x8000000000000002",
         "base": "0x0", "writes": []},
        {"call": "GetMmioBase (block 3)", "made": False, "why": "no KivMmioBaseProtocol"},
    ],
    "trace": [
        {"context": "call/1", "kind": "mem-write", "address": "0xF80000B8", "width": 4},
        {"context": "call/1", "kind": "mem-read", "address": "0xF80000BC", "width": 4},
        {"context": "call/1", "kind": "mem-write", "address": "0xF80000B8", "width": 4},
        {"context": "call/1", "kind": "mem-write", "address": "0xF80000BC", "width": 4},
        {"context": "late", "kind": "mem-write", "address": "0xF80000B8", "width": 4},
    ],
}


def consumer_log(calls):
    """The consumer's lines, each call's unassigned accesses between them."""
    lines, events = ["KIV-CONSUMER start, KivInitProtocol 0 revision 1"], []
    for n, result, accesses in calls:
        lines.append("KIV-CALL %d begin" % n)
        for kind, address in accesses:
            events.append(Event(kind, "mem", address, 4, None, None, len(lines)))
        lines.append("KIV-CALL %d %s" % (n, result))
    # The firmware goes on with other unassigned accesses after the calls.
    events.append(Event("read", "mem", SMN_DATA, 4, None, None, len(lines)))
    return events, lines


GOOD_CALLS = [(1, "UsbPortDisable status 0", [("write", SMN_INDEX), ("read", SMN_DATA),
                                              ("write", SMN_INDEX), ("write", SMN_DATA)]),
              (2, "GetMmioBase status 8000000000000002 base 0", [])]


class Calls(unittest.TestCase):
    def failures(self, calls):
        events, lines = consumer_log(calls)
        c = checks.Checks(lambda _: None)
        checks.compare_calls(c, lines, events, CALLS_REPORT)
        return c.failed

    def test_same_calls_pass_and_a_call_not_made_is_absent_on_both_sides(self):
        self.assertEqual(self.failures(GOOD_CALLS), [])

    def test_another_status_or_base_fails(self):
        for n, result in ((0, "UsbPortDisable status 8000000000000003"),
                          (1, "GetMmioBase status 8000000000000002 base fedd5800")):
            calls = list(GOOD_CALLS)
            calls[n] = (calls[n][0], result, calls[n][2])
            self.assertEqual(len(self.failures(calls)), 1, result)

    def test_a_missing_data_write_fails_the_accesses_and_the_writes(self):
        calls = [(1, GOOD_CALLS[0][1], GOOD_CALLS[0][2][:3]), GOOD_CALLS[1]]
        self.assertEqual(len(self.failures(calls)), 2)

    def test_a_call_the_consumer_did_not_make_fails(self):
        self.assertEqual(len(self.failures(GOOD_CALLS[:1])), 3)


if __name__ == "__main__":
    unittest.main()
