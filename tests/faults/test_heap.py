#!/usr/bin/env python3
"""The heap runs out while words are counted (address space limited with
prlimit): run-time error 203, exit code 203, the report right after the
empty line of the counting step and before any heading."""

import re
import shutil
import subprocess
import sys
import unittest

import faultlib
import ptyterm
import reference
from reference import CLEAR


LIMIT = 64 << 20
WORDS = 1000000  # several times what fits under LIMIT


class Heap(unittest.TestCase):
    def test_heap_exhausted_while_counting(self):
        directory = faultlib.scratch_dir(self)
        faultlib.write_file(directory, "many.txt", b"\r\n".join(faultlib.distinct_words(WORDS)) + b"\r\n")
        run = ptyterm.start([shutil.which("prlimit"), "--as=%d" % LIMIT, faultlib.plain("wordcount")], directory)
        self.addCleanup(ptyterm.finish, run)
        ptyterm.read_until(run, rb"Nome do arquivo: $")
        ptyterm.send(run, b"many.txt\r")
        status = ptyterm.wait_exit(run, 60)
        self.assertEqual(ptyterm.describe(status), "exit 203")
        self.assertRegex(bytes(run.out), re.compile(
            b"\\A" + re.escape(CLEAR + b">> ZORVALE <<\r\n\r\nNome do arquivo: many.txt\r\n\r\n")
            + reference.report(203, 3, terminal=True) + b"\\Z"))
        self.assertEqual(ptyterm.mode(run), run.before, "terminal mode after the error")

    def test_heap_exhausted_in_a_filter(self):
        # The plain line, then the report, on standard error; nothing listed.
        directory = faultlib.scratch_dir(self)
        faultlib.write_file(directory, "many.txt", b"\r\n".join(faultlib.distinct_words(WORDS)) + b"\r\n")
        done = subprocess.run([shutil.which("prlimit"), "--as=%d" % LIMIT, faultlib.plain("wordcount"), "many.txt"],
                              cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, start_new_session=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout), (203, b""))
        self.assertRegex(done.stderr, re.compile(
            rb"\Awordcount: Cannot allocate memory\nRuntime error 203 at 0003:[0-9A-F]{4}\.\n\Z"))


if __name__ == "__main__":
    if not faultlib.plain("wordcount") or not shutil.which("prlimit"):
        print("no unsanitized wordcount (PLAIN_BIN=%r) or no prlimit" % faultlib.PLAIN_BIN)
        sys.exit(77)
    faultlib.main()
