#!/usr/bin/env python3
"""The heap runs out while words are counted (address space limited with
prlimit): run-time error 203, exit code 203, the report right after the
empty line of the counting step and before any heading."""

import re
import shutil
import sys
import unittest

import ptyrun
from ptyrun import CLEAR

LIMIT = 64 << 20
WORDS = 1000000  # several times what fits under LIMIT


class Heap(unittest.TestCase):
    def test_heap_exhausted_while_counting(self):
        directory = ptyrun.scratch_dir(self)
        ptyrun.write_file(directory, "many.txt", b"\r\n".join(ptyrun.distinct_words(WORDS)) + b"\r\n")
        run = ptyrun.start([shutil.which("prlimit"), "--as=%d" % LIMIT, ptyrun.plain("wordcount")], directory)
        self.addCleanup(ptyrun.finish, run)
        ptyrun.read_until(run, rb"Nome do arquivo: $")
        ptyrun.send(run, b"many.txt\r")
        status = ptyrun.wait_exit(run, 60)
        self.assertEqual(ptyrun.describe(status), "exit 203")
        self.assertRegex(bytes(run.out), re.compile(
            b"\\A" + re.escape(CLEAR + b">> ZORVALE <<\r\n\r\nNome do arquivo: many.txt\r\n\r\n")
            + ptyrun.report(203, 3) + b"\\Z"))
        self.assertEqual(ptyrun.mode(run), run.before, "terminal mode after the error")


if __name__ == "__main__":
    if not ptyrun.plain("wordcount") or not shutil.which("prlimit"):
        print("no unsanitized wordcount (PLAIN_BIN=%r) or no prlimit" % ptyrun.PLAIN_BIN)
        sys.exit(77)
    ptyrun.main()
