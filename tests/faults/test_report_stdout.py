#!/usr/bin/env python3
"""The report of a missing file cannot be written: standard output closed,
full, or a pipe nobody reads. The exit code is still the error number."""

import os
import re
import unittest

import faultlib
import ptyterm
from reference import CLEAR


PROMPT = {"wordview": b"Nome do arquivo: \r\n", "wordcount": b">> ZORVALE <<\r\n\r\nNome do arquivo: "}

OUTPUTS = ["closed", "/dev/full", "broken pipe"]


class ReportStdout(unittest.TestCase):
    def check(self, program, output):
        directory = faultlib.scratch_dir(self)
        stdout = output
        if output == "broken pipe":
            reader, stdout = os.pipe()
        run = ptyterm.start([getattr(faultlib, program.upper())], directory, stdout=stdout)
        self.addCleanup(ptyterm.finish, run)
        if output == "broken pipe":
            os.close(reader)
            os.close(stdout)
        ptyterm.read_until(run, re.escape(PROMPT[program]) + b"$")
        ptyterm.send(run, b"missing.txt\r")
        status = ptyterm.wait_exit(run, faultlib.DEADLINE)
        self.assertEqual(ptyterm.describe(status), "exit 2")
        self.assertEqual(ptyterm.mode(run), run.before, "terminal mode after the error")
        if output != "closed":
            # The report went nowhere; the screen holds the dialogue only.
            self.assertEqual(bytes(run.out), CLEAR + PROMPT[program] + b"missing.txt\r\n")

    def test_report_stdout(self):
        faultlib.require_programs(faultlib.WORDCOUNT, faultlib.WORDVIEW)
        for program in ("wordview", "wordcount"):
            for output in OUTPUTS:
                with self.subTest(program=program, stdout=output):
                    try:
                        self.check(program, output)
                    finally:
                        self.doCleanups()


if __name__ == "__main__":
    faultlib.main()
