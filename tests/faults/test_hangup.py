#!/usr/bin/env python3
"""The terminal goes away while a program waits or writes: it must end at
once, must not have spun while it waited, and must leave no process.

With SIGHUP blocked (as under a job that ignores hang-ups) the program only
learns of the hang-up from the terminal itself: a failed read (of a key, a
line or typed text) is 161, a failed write to the screen 160.
"""

import unittest

import faultlib
import phases
import ptyterm


# While the program waits it must not spin; the idle check reads the
# terminal meanwhile unless the program is to stay blocked writing to it.
READ, QUIET, BUSY = "read", "quiet", "busy"

CASES = [
    # phase, how it waits, exit code when SIGHUP cannot reach it
    ("line read at the prompt of wordview", phases.view_prompt, READ, 161),
    ("key wait of wordview", phases.view_key_wait, READ, 161),
    ("typed text of wordview", phases.view_typed_text, READ, 161),
    ("line read at the prompt of wordcount", phases.count_prompt, READ, 161),
    ("counting of wordcount", phases.count_counting, BUSY, 161),
    ("long listing of wordcount", phases.count_listing, QUIET, 160),
    ("pause of wordcount", phases.count_pause, READ, 161),
]


class HangUp(unittest.TestCase):
    def setUp(self):
        faultlib.require_programs(faultlib.WORDCOUNT, faultlib.WORDVIEW)

    def check(self, setup, waits, block_sighup, blocked_code):
        run = setup(self, faultlib.scratch_dir(self), block_sighup=block_sighup)
        if waits != BUSY:
            faultlib.assert_idle(self, run, read=waits == READ)
        ptyterm.hang_up(run)
        status = ptyterm.wait_exit(run, faultlib.PROMPTLY, read=False)
        self.assertIsNotNone(status, "still running %.0f s after the hang-up" % faultlib.PROMPTLY)
        if block_sighup:
            self.assertEqual(ptyterm.describe(status), "exit %d" % blocked_code)
        else:
            self.assertEqual(ptyterm.describe(status), "killed by SIGHUP")
        self.assertEqual(ptyterm.session_members(run.pid), [], "processes left behind")

    def test_hang_up(self):
        for name, setup, waits, blocked_code in CASES:
            for block_sighup in (False, True):
                with self.subTest(phase=name, sighup_blocked=block_sighup):
                    try:
                        self.check(setup, waits, block_sighup, blocked_code)
                    finally:
                        self.doCleanups()


if __name__ == "__main__":
    faultlib.main()
