#!/usr/bin/env python3
"""Started with no controlling terminal and pipes for its standard files, a
program says so in one line on standard error and fails at once."""

import os
import subprocess
import unittest

import faultlib



class NoTerminal(unittest.TestCase):
    def test_no_terminal(self):
        faultlib.require_programs(faultlib.WORDCOUNT, faultlib.WORDVIEW)
        for program in (faultlib.WORDVIEW, faultlib.WORDCOUNT):
            with self.subTest(program=os.path.basename(program)):
                child = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, start_new_session=True,
                                         cwd=faultlib.scratch_dir(self))
                try:
                    out, err = child.communicate(b"missing.txt\r\n", timeout=faultlib.PROMPTLY)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.communicate()
                    self.fail("still running %.0f s after the start" % faultlib.PROMPTLY)
                self.assertEqual(child.returncode, 1)
                self.assertEqual(out, b"")
                self.assertEqual(err.count(b"\n"), 1, err)
                self.assertTrue(err.startswith(os.path.basename(program).encode() + b": no terminal: "), err)
                self.assertTrue(err.endswith(b"\n"), err)


if __name__ == "__main__":
    faultlib.main()
