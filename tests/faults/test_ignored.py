#!/usr/bin/env python3
"""Signals ignored by whoever started the program (nohup, trap "") stay
ignored: sent from outside they change nothing, and the run goes on with its
terminal in raw mode. Ctrl-C typed is Ctrl-Break all the same, also while
typed text is read in the terminal's own mode."""

import os
import re
import signal
import unittest

import phases
import ptyrun

PROMPT = ptyrun.CLEAR + b">> ZORVALE <<\r\n\r\nNome do arquivo: "


class Ignored(unittest.TestCase):
    def setUp(self):
        ptyrun.require_programs(ptyrun.WORDCOUNT)

    def start(self, sig):
        run = ptyrun.start(["/bin/sh", "-c", 'trap "" %s; exec "$0"' % sig.name[3:], ptyrun.WORDCOUNT],
                           ptyrun.scratch_dir(self), job=sig == signal.SIGTSTP)
        self.addCleanup(ptyrun.finish, run)
        ptyrun.read_until(run, re.escape(PROMPT) + b"$")
        return run

    def test_ignored_signal_from_outside(self):
        for sig in (signal.SIGHUP, signal.SIGTERM, signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP):
            with self.subTest(signal=sig.name):
                try:
                    run = self.start(sig)
                    os.kill(run.pid, sig)
                    ptyrun.assert_idle(self, run)
                    self.assertEqual(ptyrun.proc_state(run.pid), "S", "the program is not waiting at the prompt")
                    self.assertTrue(ptyrun.is_raw(run))
                    ptyrun.send(run, b"ab")
                    ptyrun.read_until(run, re.escape(PROMPT + b"ab") + b"$")
                    ptyrun.send(run, b"\x03")
                    self.assertEqual(ptyrun.describe(ptyrun.wait_exit(run)), "exit 255")
                    self.assertEqual(bytes(run.out), PROMPT + b"ab^C\r\n")
                    self.assertEqual(ptyrun.mode(run), run.before)
                finally:
                    self.doCleanups()

    def test_hang_up_when_ignored(self):
        # As with SIGHUP blocked: the terminal gone is a failed read.
        run = self.start(signal.SIGHUP)
        ptyrun.hang_up(run)
        self.assertEqual(ptyrun.describe(ptyrun.wait_exit(run)), "exit 161")

    def test_ctrl_c_in_typed_text_when_sigint_is_ignored(self):
        run = self.start(signal.SIGINT)
        ptyrun.send(run, b"\r")
        ptyrun.wait_blocked(run)
        end = ptyrun.time.monotonic() + ptyrun.DEADLINE
        while ptyrun.is_raw(run):
            self.assertLess(ptyrun.time.monotonic(), end, "typed text not read in the terminal's own mode")
            ptyrun.pump(run, 0.01)
        os.kill(run.pid, signal.SIGINT)
        ptyrun.assert_idle(self, run)
        ptyrun.send(run, b"um")
        ptyrun.read_until(run, b"um$")
        ptyrun.send(run, b"\x03")
        self.assertEqual(ptyrun.describe(ptyrun.wait_exit(run)), "exit 255")
        self.assertEqual(bytes(run.out), PROMPT + b"\r\n\r\num^C\r\n")


if __name__ == "__main__":
    ptyrun.main()
