#!/usr/bin/env python3
"""Runs the shell blocks of markdown files and compares what they print.

A fenced block whose info string is sh, bash, shell or console is a shell
block. Two kinds:

- A session: lines beginning "$ " are commands (a following line beginning
  "> " continues one), and the lines after a command, up to the next, are
  what it prints (standard output and standard error together, as in a
  terminal, standard error after standard output so that the order does not
  depend on timing). The output must match line for line, except:
    a line that is only "..."          matches any lines, none included;
    a line that ends in " ..."         matches a line that begins with what
                                       comes before the " ...";
    a line that ends in " (re)"        matches a line the regular expression
                                       before it matches whole.
- A script (no "$ " line): its commands (a command may take several lines)
  run one after the other in one shell, and each must succeed; after
  <!-- docs-test: exit N --> the last must end with status N instead.

<!-- docs-test: skip (REASON) --> before a block leaves it out, with the
reason counted in the summary.

The blocks of one file run in order in one scratch directory that holds a
copy of the checkout's boards/ and examples/, so a block can use a file an
earlier one made; a file inside a copied directory runs in its copy. kivsim and kivfv are on PATH from the build, and ./run.sh
is kivsim (the checkout's run.sh builds first and then runs the same
program; the build is done by the time this runs).
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^(\s*)(`{3,}|~{3,})\s*([\w+-]*)")
SHELL_INFO = {"sh", "bash", "shell", "console"}
MARK = re.compile(r"^\s*<!--\s*docs-test:\s*(.*?)\s*-->\s*$")
SEPARATOR = "@@docs-test-command-done@@"
TIMEOUT_S = 300


class Block:
    def __init__(self, path, line, lines, mark):
        self.path = path
        self.line = line  # 1-based line of the first line inside the fence
        self.lines = lines
        self.mark = mark  # the docs-test comment before the block, or None

    def place(self, offset=0):
        return f"{self.path}:{self.line + offset}"


def read_blocks(path, display):
    with open(path, encoding="utf-8") as f:
        text = f.read().split("\n")
    blocks = []
    mark = None
    i = 0
    while i < len(text):
        m = FENCE.match(text[i])
        if not m:
            mm = MARK.match(text[i])
            if mm:
                mark = mm.group(1)
            elif text[i].strip():
                mark = None
            i += 1
            continue
        indent, fence, info = m.group(1), m.group(2), m.group(3).lower()
        body = []
        j = i + 1
        while j < len(text) and not text[j].strip().startswith(fence):
            line = text[j]
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            j += 1
        if info in SHELL_INFO:
            blocks.append(Block(display, i + 2, body, mark))
        mark = None
        i = j + 1
    return blocks


def parse_session(block):
    """[(offset of the command's line, command, [(offset, expected line)])]"""
    steps = []
    for n, line in enumerate(block.lines):
        if line.startswith("$ ") or line == "$":
            steps.append([n, line[2:], []])
        elif line.startswith("> ") and steps and not steps[-1][2]:
            steps[-1][1] += "\n" + line[2:]
        elif steps:
            steps[-1][2].append((n, line))
    while steps and steps[-1][2] and steps[-1][2][-1][1] == "":
        steps[-1][2].pop()
    return steps


def line_matches(pattern, actual):
    if pattern.endswith(" (re)"):
        try:
            return re.fullmatch(pattern[: -len(" (re)")], actual) is not None
        except re.error:
            return False
    if pattern.endswith(" ...") and actual.startswith(pattern[: -len(" ...")]):
        return True
    return pattern == actual


def output_matches(expected, actual):
    """expected: pattern lines (a "..." line matches any lines)."""
    memo = {}

    def match(i, j):
        if (i, j) in memo:
            return memo[(i, j)]
        if i == len(expected):
            result = j == len(actual)
        elif expected[i].strip() == "...":
            result = match(i + 1, j) or (j < len(actual) and match(i, j + 1))
        else:
            result = j < len(actual) and line_matches(expected[i], actual[j]) and match(i + 1, j + 1)
        memo[(i, j)] = result
        return result

    sys.setrecursionlimit(max(10000, 4 * (len(expected) + len(actual)) + 100))
    return match(0, 0)


def run_shell(script, cwd, env):
    return subprocess.run(["bash", "-c", script], cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=TIMEOUT_S)


def indented(lines):
    return "".join(f"    |{line}\n" for line in lines) or "    (nothing)\n"


def run_session(block, cwd, env):
    steps = parse_session(block)
    # One shell for the block, so that `echo $?` and `cd` carry from one
    # command to the next; a separator after each command splits the output
    # and keeps the command's status for the next one.
    script = "__docs_err=$(mktemp)\n"
    for _, command, _ in steps:
        script += f"{{\n{command}\n}} 2>\"$__docs_err\"\n__docs_status=$?; cat \"$__docs_err\"; " \
                  f"printf '\\n{SEPARATOR}\\n'; (exit $__docs_status)\n"
    script += 'rm -f "$__docs_err"\n'
    try:
        out = run_shell(script, cwd, env).stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return [f"{block.place()}: the block did not end within {TIMEOUT_S} s"]
    parts = out.split(f"\n{SEPARATOR}\n")
    failures = []
    for k, (offset, command, expected) in enumerate(steps):
        if k < len(parts):
            part = parts[k][:-1] if parts[k].endswith("\n") else parts[k]
            actual = part.split("\n") if part else []
        else:
            actual = ["(the shell ended before this command)"]
        pattern = [line for _, line in expected]
        if not output_matches(pattern, actual):
            failures.append(f"{block.place(offset)}: $ {command}\n"
                            f"  expected:\n{indented(pattern)}  actual:\n{indented(actual)}")
    return failures


def split_commands(block):
    """[(offset of its first line, command)]: lines gathered until bash reads
    them as whole commands."""
    commands = []
    buf, first = [], 0
    for n, line in enumerate(block.lines):
        if not buf and (not line.strip() or line.lstrip().startswith("#")):
            continue
        if not buf:
            first = n
        buf.append(line)
        text = "\n".join(buf)
        if line.endswith("\\"):
            continue
        if subprocess.run(["bash", "-n", "-c", text], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            commands.append((first, text))
            buf = []
    if buf:
        commands.append((first, "\n".join(buf)))
    return commands


def run_script(block, cwd, env, want):
    commands = split_commands(block)
    script = ""
    for k, (_, command) in enumerate(commands):
        last = k == len(commands) - 1
        need = want if (last and want is not None) else 0
        script += f"{command}\n__docs_status=$?\n" \
                  f"if [ $__docs_status -ne {need} ]; then " \
                  f"echo \"@@docs-test-failed {k} $__docs_status\"; exit 0; fi\n"
    try:
        r = run_shell(script, cwd, env)
    except subprocess.TimeoutExpired:
        return [f"{block.place()}: the block did not end within {TIMEOUT_S} s"]
    out = r.stdout.decode("utf-8", "replace").rstrip("\n").split("\n")
    failed = [line for line in out if line.startswith("@@docs-test-failed ")]
    if not failed:
        return []
    _, k, status = failed[-1].split()
    offset, command = commands[int(k)]
    need = want if (int(k) == len(commands) - 1 and want is not None) else 0
    shown = [line for line in out if not line.startswith("@@docs-test-")][-20:]
    return [f"{block.place(offset)}: {command.strip()}\n"
            f"  expected: exit status {need}\n  actual: exit status {status}, after:\n"
            f"{indented(shown)}"]


def make_scratch(source, bin_dirs):
    scratch = tempfile.mkdtemp(prefix="kiv-docs-")
    for name in ("boards", "examples"):
        if os.path.isdir(os.path.join(source, name)):
            shutil.copytree(os.path.join(source, name), os.path.join(scratch, name), symlinks=True)
    with open(os.path.join(scratch, "run.sh"), "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\nexec kivsim \"$@\"\n")
    os.chmod(os.path.join(scratch, "run.sh"), 0o755)
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join(bin_dirs + [env.get("PATH", "/usr/bin:/bin")])
    env["LC_ALL"] = "C.UTF-8"
    env.pop("CDPATH", None)
    return scratch, env


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--source", required=True, help="the checkout (boards/, examples/)")
    p.add_argument("--path", action="append", default=[], help="a directory put on PATH")
    p.add_argument("--root", help="file names are shown relative to this (default --source)")
    p.add_argument("--keep", action="store_true", help="keep the scratch directories")
    p.add_argument("files", nargs="+")
    args = p.parse_args()
    root = args.root or args.source
    ran = 0
    skipped = collections.Counter()
    failures = []
    for path in args.files:
        display = os.path.relpath(path, root)
        blocks = read_blocks(path, display)
        if not blocks:
            continue
        scratch, env = make_scratch(args.source, [os.path.abspath(d) for d in args.path])
        # A file of a copied directory (examples/board-team/README.md) runs
        # in its copy; the others at the top.
        cwd = os.path.join(scratch, os.path.dirname(os.path.relpath(path, args.source)))
        if not os.path.isdir(cwd) or os.path.dirname(os.path.relpath(path, args.source)) == "":
            cwd = scratch
        try:
            for block in blocks:
                mark = block.mark or ""
                if mark.startswith("skip"):
                    skipped[mark[len("skip"):].strip(" ()") or "no reason given"] += 1
                    continue
                want = None
                if mark.startswith("exit"):
                    want = int(mark.split()[1])
                elif mark:
                    failures.append(f"{block.place()}: unknown docs-test comment {mark!r}")
                    continue
                ran += 1
                if any(line.startswith("$ ") or line == "$" for line in block.lines):
                    failures += run_session(block, cwd, env)
                else:
                    failures += run_script(block, cwd, env, want)
        finally:
            if args.keep:
                print(f"scratch directory of {display}: {scratch}")
            else:
                shutil.rmtree(scratch, ignore_errors=True)
    for f in failures:
        print(f"FAILED {f}")
    total = sum(skipped.values())
    print(f"docs: {ran} block(s) run, {len(failures)} failed; {total} skipped"
          + ("" if not total else ":"))
    for reason, n in sorted(skipped.items()):
        print(f"  {n} skipped: {reason}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
