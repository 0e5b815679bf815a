#!/usr/bin/env python3
"""Dependency expressions: the source language, its byte code, and the
driver's own expression."""
import os
import unittest

from fvtest import ROOT
from kivfv import depex, guid

PCD = "11B34006-D85B-4D0A-A290-D5A571310EF7"
VARIABLE = "1E5668E2-8481-11D4-BCF1-0080C73C8881"
# The two GUIDs as EFI_GUID stores them: the first three fields little-endian.
PCD_BYTES = bytes.fromhex("0640B3115BD80A4DA290D5A571310EF7")
VARIABLE_BYTES = bytes.fromhex("E268561E8184D411BCF10080C73C8881")
A, B, C = ("00000001-0000-0000-0000-000000000000", "00000002-0000-0000-0000-000000000000",
           "00000003-0000-0000-0000-000000000000")
NAMES = "guid A = %s\nguid B = %s\nguid C = %s\n" % (A, B, C)
PUSH_A = b"\x02" + b"\x01" + b"\0" * 15
PUSH_B = b"\x02" + b"\x02" + b"\0" * 15
PUSH_C = b"\x02" + b"\x03" + b"\0" * 15
AND, OR, NOT, TRUE, END = b"\x03", b"\x04", b"\x05", b"\x06", b"\x08"


def compile_expression(text):
    return depex.compile_source(NAMES + "depex " + text)


class Guids(unittest.TestCase):
    def test_stored_byte_order(self):
        self.assertEqual(guid.parse(PCD), PCD_BYTES)
        self.assertEqual(guid.parse(VARIABLE), VARIABLE_BYTES)
        self.assertEqual(guid.text(PCD_BYTES), PCD)

    def test_not_a_guid(self):
        for text in ("11B34006-D85B-4D0A-A290-D5A571310EF", "not-a-guid", ""):
            with self.assertRaises(guid.GuidError):
                guid.parse(text)


class ByteCode(unittest.TestCase):
    def test_and_is_postfix(self):
        self.assertEqual(compile_expression("A AND B"), PUSH_A + PUSH_B + AND + END)

    def test_not_binds_before_and_before_or(self):
        self.assertEqual(compile_expression("NOT A AND B OR C"),
                         PUSH_A + NOT + PUSH_B + AND + PUSH_C + OR + END)
        self.assertEqual(compile_expression("A OR B AND C"),
                         PUSH_A + PUSH_B + PUSH_C + AND + OR + END)

    def test_parentheses_group(self):
        self.assertEqual(compile_expression("A AND (B OR C)"),
                         PUSH_A + PUSH_B + PUSH_C + OR + AND + END)

    def test_a_guid_written_out_and_a_closing_end(self):
        self.assertEqual(compile_expression(A + " AND B END"), PUSH_A + PUSH_B + AND + END)

    def test_true_before_after_and_sor(self):
        self.assertEqual(compile_expression("TRUE"), TRUE + END)
        self.assertEqual(compile_expression("BEFORE A"), b"\x00" + PUSH_A[1:] + END)
        self.assertEqual(compile_expression("AFTER B"), b"\x01" + PUSH_B[1:] + END)
        self.assertEqual(compile_expression("SOR A"), b"\x09" + PUSH_A + END)

    def test_defines_give_or_replace_names(self):
        self.assertEqual(depex.compile_source("depex BEFORE X", {"X": A}),
                         b"\x00" + PUSH_A[1:] + END)
        self.assertEqual(depex.compile_source(NAMES + "depex A", {"A": B}), PUSH_B + END)

    def test_comments_and_lines(self):
        source = "# head\nguid A = %s  # the first\n\ndepex A AND\n  TRUE  # tail\n" % A
        self.assertEqual(depex.compile_source(source), PUSH_A + TRUE + AND + END)

    def test_errors(self):
        for text in ("BEFORE A AND B", "A AND BEFORE B", "A AND", "(A OR B", "A OR B)",
                     "", "A END B", "D", "SOR", "A B", "AND A"):
            with self.subTest(text=text), self.assertRaises(depex.DepexError):
                compile_expression(text)
        for source in ("guid AND = %s\ndepex AND" % A, "guid A = nope\ndepex A",
                       "guid A = %s\n" % A, "push A\ndepex A"):
            with self.subTest(source=source), self.assertRaises(depex.DepexError):
                depex.compile_source(source)

    def test_decode_reads_back_and_refuses_bad_code(self):
        code = depex.decode(PUSH_A + NOT + TRUE + OR + END)
        self.assertEqual([op for op, _ in code], [depex.PUSH, depex.NOT, depex.TRUE, depex.OR,
                                                 depex.END])
        self.assertEqual(code[0][1], guid.parse(A))
        for bad in (PUSH_A, PUSH_A[:10], b"\x0A" + END, END + TRUE):
            with self.subTest(bad=bad), self.assertRaises(depex.DepexError):
                depex.decode(bad)


class TheDriversExpression(unittest.TestCase):
    """driver/kiv.dxs: the PCD protocol and the variable architectural
    protocol, nothing else (no test-only protocol, no S3 save state)."""

    def test_compiles_to_pcd_and_variable(self):
        with open(os.path.join(ROOT, "driver", "kiv.dxs")) as f:
            data = depex.compile_source(f.read())
        self.assertEqual(data, b"\x02" + PCD_BYTES + b"\x02" + VARIABLE_BYTES + AND + END)


if __name__ == "__main__":
    unittest.main()
