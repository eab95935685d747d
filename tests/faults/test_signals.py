#!/usr/bin/env python3
"""SIGTERM, SIGINT, SIGHUP and SIGQUIT from outside, in every phase of a run: the
program dies by that signal and the terminal is left in the mode it had."""

import os
import signal
import sys
import unittest

import faultlib
import phases
import ptyterm


PHASES = {
    "wordview": [
        # phase, terminal raw while the program is there
        ("prompt", phases.view_prompt, True),
        ("key wait", phases.view_key_wait, True),
        ("final wait", phases.view_final_wait, True),
        ("typed text", phases.view_typed_text, False),
    ],
    "wordcount": [
        ("prompt", phases.count_prompt, True),
        ("counting", phases.count_counting, True),
        ("counting in threads", phases.count_parts, True),
        ("listing", phases.count_listing, True),
        ("pause", phases.count_pause, True),
    ],
}

SIGNALS = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT]
PROGRAM = os.environ.get("SIGNALS_PROGRAM", "wordcount")


class Signals(unittest.TestCase):
    def setUp(self):
        faultlib.require_programs(faultlib.WORDCOUNT, faultlib.WORDVIEW)

    def check(self, setup, raw, sig):
        run = setup(self, faultlib.scratch_dir(self))
        # Shows that the program did change the mode, so the comparison
        # below can fail.
        self.assertEqual(ptyterm.mode(run) != run.before, raw, "terminal mode during the phase")
        os.kill(run.pid, sig)
        status = ptyterm.wait_exit(run, faultlib.PROMPTLY, read=False)
        self.assertEqual(ptyterm.describe(status), "killed by %s" % sig.name)
        self.assertEqual(ptyterm.mode(run), run.before, "terminal mode after the signal")
        self.assertEqual(ptyterm.session_members(run.pid), [], "processes left behind")

    def test_signals(self):
        for phase, setup, raw in PHASES[PROGRAM]:
            for sig in SIGNALS:
                with self.subTest(program=PROGRAM, phase=phase, signal=sig.name):
                    try:
                        self.check(setup, raw, sig)
                    finally:
                        self.doCleanups()

    def test_ctrl_c_while_threads_count(self):
        if PROGRAM != "wordcount":
            self.skipTest("wordview counts nothing")
        for name, phase in [("small vocabulary", phases.count_parts), ("growing vocabulary", phases.count_growing)]:
            with self.subTest(name):
                run = phase(self, faultlib.scratch_dir(self))
                faultlib.assert_ctrl_c_ends(self, run, bytes(run.out))
                self.assertEqual(ptyterm.session_members(run.pid), [], "processes left behind")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] in PHASES:
        PROGRAM = sys.argv.pop(1)
    faultlib.main()
