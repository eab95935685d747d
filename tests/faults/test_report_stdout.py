#!/usr/bin/env python3
"""The report of a missing file cannot be written: standard output closed,
full, or a pipe nobody reads. The exit code is still the error number."""

import os
import re
import unittest

import ptyrun
from ptyrun import CLEAR

PROMPT = {"wordview": b"Nome do arquivo: \r\n", "wordcount": b">> ZORVALE <<\r\n\r\nNome do arquivo: "}

OUTPUTS = ["closed", "/dev/full", "broken pipe"]


class ReportStdout(unittest.TestCase):
    def check(self, program, output):
        directory = ptyrun.scratch_dir(self)
        stdout = output
        if output == "broken pipe":
            reader, stdout = os.pipe()
        run = ptyrun.start([getattr(ptyrun, program.upper())], directory, stdout=stdout)
        self.addCleanup(ptyrun.finish, run)
        if output == "broken pipe":
            os.close(reader)
            os.close(stdout)
        ptyrun.read_until(run, re.escape(PROMPT[program]) + b"$")
        ptyrun.send(run, b"missing.txt\r")
        status = ptyrun.wait_exit(run, ptyrun.DEADLINE)
        self.assertEqual(ptyrun.describe(status), "exit 2")
        self.assertEqual(ptyrun.mode(run), run.before, "terminal mode after the error")
        if output != "closed":
            # The report went nowhere; the screen holds the dialogue only.
            self.assertEqual(bytes(run.out), CLEAR + PROMPT[program] + b"missing.txt\r\n")

    def test_report_stdout(self):
        ptyrun.require_programs(ptyrun.WORDCOUNT, ptyrun.WORDVIEW)
        for program in ("wordview", "wordcount"):
            for output in OUTPUTS:
                with self.subTest(program=program, stdout=output):
                    try:
                        self.check(program, output)
                    finally:
                        self.doCleanups()


if __name__ == "__main__":
    ptyrun.main()
