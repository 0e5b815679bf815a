#!/usr/bin/env python3
"""kivfv(1) and kivfv's completion, written from its argparse parser: every
subcommand and every option it accepts appear in the page and in both
completions, the page renders, and bash offers each subcommand's options."""
import argparse
import os
import subprocess
import sys
import tempfile
import unittest

from fvtest import ROOT
from kivfv.__main__ import parser

DOCGEN = os.path.join(ROOT, "tools", "fv", "docgen.py")


def subcommands():
    for action in parser()._actions:
        if isinstance(action, argparse._SubParsersAction):
            return action.choices
    return {}


class Docgen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="kivfv-docgen-")
        subprocess.run([sys.executable, DOCGEN, cls.dir.name], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def read(self, name):
        with open(os.path.join(self.dir.name, name)) as f:
            return f.read()

    def test_the_page_names_every_command_and_option(self):
        page = self.read("kivfv.1")
        for name, p in subcommands().items():
            self.assertIn("\\fBkivfv %s\\fR" % name, page)
            for a in p._actions:
                for o in a.option_strings:
                    self.assertIn("\\fB%s\\fR" % o.replace("-", "\\-"), page, (name, o))

    def test_the_page_renders_without_warnings(self):
        path = os.path.join(self.dir.name, "kivfv.1")
        r = subprocess.run(["man", "--warnings", "-l", path], capture_output=True, text=True,
                           env=dict(os.environ, MANWIDTH="80"))
        self.assertEqual(r.stderr, "")
        self.assertIn("SYNOPSIS", r.stdout)

    def bash_offers(self, words):
        script = ('source %s/kivfv.bash; COMP_WORDS=(%s); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); '
                  '_kivfv; echo "${COMPREPLY[*]}"' % (self.dir.name, words))
        return subprocess.run(["bash", "-c", script], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_bash_offers_every_command_and_each_ones_options(self):
        self.assertEqual(self.bash_offers("kivfv ''").split()[:len(subcommands())],
                         list(subcommands()))
        for name, p in subcommands().items():
            expected = [o for a in p._actions for o in a.option_strings]
            self.assertEqual(self.bash_offers("kivfv %s -" % name).split(), expected, name)

    def test_zsh_names_every_option(self):
        zsh = self.read("_kivfv")
        self.assertTrue(zsh.startswith("#compdef kivfv\n"))
        for name, p in subcommands().items():
            start = zsh.index("_kivfv_%s() {" % name)
            body = zsh[start:zsh.index("\n}\n", start)]
            for a in p._actions:
                for o in a.option_strings:
                    self.assertTrue(o + "[" in body or o + "=[" in body, (name, o))
        r = subprocess.run(["zsh", "-n", os.path.join(self.dir.name, "_kivfv")],
                           capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
