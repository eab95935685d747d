#!/usr/bin/env python3
"""A read error in the middle of the input file (EIO from a preloaded shim):
run-time error 161 on standard output, exit code 161, right after what the
program had shown, and nothing after it. As a filter: what was written so
far on standard output, a plain line and the report on standard error."""

import os
import re
import subprocess
import sys
import unittest

import faultlib
import ptyterm
import reference
from reference import CLEAR


VIEW_TEXT = b"ALPHA BETA GAMMA DELTA EPSILON\r\n"

VIEW_CASES = [
    # bytes delivered before the fault, words shown before the report
    ("fault at the first read", 0, []),
    ("fault inside a word", len(b"ALPHA BETA GAM"), [b"ALPHA", b"BETA"]),
    ("fault after a word's separator", len(b"ALPHA BETA GAMMA "), [b"ALPHA", b"BETA", b"GAMMA"]),
]

COUNT_CASES = [
    ("fault at the first read", 0),
    ("fault in the third buffer", 150000),
]


class ReadError(unittest.TestCase):
    def start(self, program, text, after, prompt):
        """The program at its prompt, in.txt holding text, typed there; read
        fails after that many bytes of it."""
        directory = faultlib.scratch_dir(self)
        faultlib.write_file(directory, "in.txt", text)
        env = {
            "LD_PRELOAD": faultlib.FAULT_SHIM,
            "READ_FAULT_PATH": os.path.join(directory, "in.txt"),
            "READ_FAULT_AFTER": str(after),
        }
        run = ptyterm.start([program], directory, env=env)
        self.addCleanup(ptyterm.finish, run)
        ptyterm.read_until(run, prompt)
        ptyterm.send(run, b"in.txt\r")
        return run

    def check_end(self, run, expected):
        status = ptyterm.wait_exit(run, faultlib.DEADLINE)
        self.assertEqual(ptyterm.describe(status), "exit 161")
        self.assertRegex(bytes(run.out), re.compile(b"\\A" + expected + b"\\Z", re.S))
        self.assertEqual(ptyterm.mode(run), run.before, "terminal mode after the error")

    def test_wordview(self):
        program = faultlib.plain("wordview")
        for name, after, shown in VIEW_CASES:
            with self.subTest(name):
                try:
                    run = self.start(program, VIEW_TEXT, after, rb"Nome do arquivo: \r\n$")
                    for word in shown:
                        ptyterm.read_until(run, b"Palavra: " + word + b"\r\n$")
                        ptyterm.send(run, b"x")
                    lines = b"".join(b"Palavra: " + w + b"\r\n" for w in shown)
                    self.check_end(run, re.escape(CLEAR + b"Nome do arquivo: \r\nin.txt\r\n" + lines)
                                   + reference.report(161, 2, terminal=True))
                finally:
                    self.doCleanups()

    def test_wordcount(self):
        program = faultlib.plain("wordcount")
        words = b" ".join(faultlib.distinct_words(40000)) + b"\r\n"
        self.assertGreater(len(words), 2 * 150000)
        for name, after in COUNT_CASES:
            with self.subTest(name):
                try:
                    run = self.start(program, words, after, rb"Nome do arquivo: $")
                    # The empty line of the counting step, then the report:
                    # no heading.
                    self.check_end(run, re.escape(CLEAR + b">> ZORVALE <<\r\n\r\nNome do arquivo: in.txt\r\n\r\n")
                                   + reference.report(161, 2, terminal=True))
                finally:
                    self.doCleanups()

    def test_filter(self):
        words = b" ".join(faultlib.distinct_words(40000)) + b"\r\n"
        cases = [("wordview", VIEW_TEXT, len(b"ALPHA BETA GAM"), b"ALPHA\nBETA\n"),
                 ("wordcount", words, 150000, b"")]
        for program, text, after, written in cases:
            with self.subTest(program):
                directory = faultlib.scratch_dir(self)
                path = faultlib.write_file(directory, "in.txt", text)
                env = dict(os.environ, LD_PRELOAD=faultlib.FAULT_SHIM, READ_FAULT_PATH=path,
                           READ_FAULT_AFTER=str(after))
                done = subprocess.run([faultlib.plain(program), "in.txt"], cwd=directory, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      start_new_session=True, timeout=faultlib.DEADLINE)
                self.assertEqual(done.returncode, 161)
                self.assertEqual(done.stdout, written)
                self.assertRegex(done.stderr, re.compile(
                    re.escape(program.encode() + b": in.txt: Input/output error\n")
                    + rb"Runtime error 161 at 0002:[0-9A-F]{4}\.\n\Z"))


if __name__ == "__main__":
    if not (faultlib.plain("wordcount") and faultlib.plain("wordview") and os.path.exists(faultlib.FAULT_SHIM)):
        print("unsanitized programs or the shim not found; PLAIN_BIN=%r" % faultlib.PLAIN_BIN)
        sys.exit(77)
    faultlib.main()
