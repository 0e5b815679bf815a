#!/usr/bin/env python3
"""kivsim explain's progress line: on standard error when it is a terminal
(a pseudo-terminal here), never in a pipe or under CI, and --progress and
--no-progress decide over both.

usage: check_progress.py KIVSIM"""
import os
import pty
import subprocess
import sys
import unittest

KIVSIM = sys.argv.pop(1) if len(sys.argv) > 1 else "kivsim"
# A sixteenth of the inputs on two processes: a second or two of boots.
EXPLAIN = ["explain", "--shard", "1/16", "--jobs", "2"]
PROGRESS = b"\rkivsim explain: "


def on_terminal(args, ci=None):
    """Standard error of kivsim ARGS on a pseudo-terminal; its output dropped."""
    pid, fd = pty.fork()
    if pid == 0:
        os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
        env = {k: v for k, v in os.environ.items() if k != "CI"}
        if ci is not None:
            env["CI"] = ci
        os.execve(KIVSIM, [KIVSIM] + args, env)
    seen = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the child has closed the terminal
            break
        if not chunk:
            break
        seen += chunk
    _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, seen
    return seen


def in_pipe(args):
    env = {k: v for k, v in os.environ.items() if k != "CI"}
    r = subprocess.run([KIVSIM] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       env=env, check=True)
    return r.stderr


class Progress(unittest.TestCase):
    def test_a_terminal_sees_done_out_of_total_rate_and_time_left(self):
        seen = on_terminal(EXPLAIN)
        self.assertIn(PROGRESS, seen)
        line = seen[seen.index(PROGRESS):].split(b"\x1b[K")[0].decode()
        self.assertRegex(line, r"^\rkivsim explain: \d+/\d+ inputs, \d+/\d+ boots, \d+ boots/s, ")
        # The line is cleared before the closing summary.
        self.assertIn(b"\r\x1b[Kkivsim explain: ", seen)

    def test_a_pipe_or_ci_sees_none(self):
        self.assertNotIn(b"\r", in_pipe(EXPLAIN))
        self.assertNotIn(PROGRESS, on_terminal(EXPLAIN, ci="true"))

    def test_the_options_decide_over_both(self):
        self.assertIn(PROGRESS, in_pipe(EXPLAIN + ["--progress"]))
        self.assertNotIn(b"\r", on_terminal(EXPLAIN + ["--no-progress"]).replace(b"\r\n", b"\n"))


if __name__ == "__main__":
    unittest.main()
