#!/usr/bin/env python3
"""Signals ignored by whoever started the program (nohup, trap "") stay
ignored: sent from outside they change nothing, and the run goes on with its
terminal in raw mode. Ctrl-C typed is Ctrl-Break all the same, also while
typed text is read in the terminal's own mode."""

import os
import re
import signal
import time
import unittest

import faultlib
import phases
import ptyterm
import reference


PROMPT = reference.CLEAR + b">> ZORVALE <<\r\n\r\nNome do arquivo: "


class Ignored(unittest.TestCase):
    def setUp(self):
        faultlib.require_programs(faultlib.WORDCOUNT)

    def start(self, sig):
        run = ptyterm.start(["/bin/sh", "-c", 'trap "" %s; exec "$0"' % sig.name[3:], faultlib.WORDCOUNT],
                           faultlib.scratch_dir(self), job=sig == signal.SIGTSTP)
        self.addCleanup(ptyterm.finish, run)
        ptyterm.read_until(run, re.escape(PROMPT) + b"$")
        return run

    def test_ignored_signal_from_outside(self):
        for sig in (signal.SIGHUP, signal.SIGTERM, signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP):
            with self.subTest(signal=sig.name):
                try:
                    run = self.start(sig)
                    os.kill(run.pid, sig)
                    faultlib.assert_idle(self, run)
                    self.assertEqual(ptyterm.proc_state(run.pid), "S", "the program is not waiting at the prompt")
                    self.assertTrue(ptyterm.is_raw(run))
                    ptyterm.send(run, b"ab")
                    ptyterm.read_until(run, re.escape(PROMPT + b"ab") + b"$")
                    ptyterm.send(run, b"\x03")
                    self.assertEqual(ptyterm.describe(ptyterm.wait_exit(run, faultlib.PROMPTLY)), "exit 255")
                    self.assertEqual(bytes(run.out), PROMPT + b"ab^C\r\n")
                    self.assertEqual(ptyterm.mode(run), run.before)
                finally:
                    self.doCleanups()

    def test_hang_up_when_ignored(self):
        # As with SIGHUP blocked: the terminal gone is a failed read.
        run = self.start(signal.SIGHUP)
        ptyterm.hang_up(run)
        self.assertEqual(ptyterm.describe(ptyterm.wait_exit(run, faultlib.PROMPTLY)), "exit 161")

    def test_ctrl_c_in_typed_text_when_sigint_is_ignored(self):
        run = self.start(signal.SIGINT)
        ptyterm.send(run, b"\r")
        faultlib.wait_blocked(run)
        end = time.monotonic() + faultlib.DEADLINE
        while ptyterm.is_raw(run):
            self.assertLess(time.monotonic(), end, "typed text not read in the terminal's own mode")
            ptyterm.pump(run, 0.01)
        os.kill(run.pid, signal.SIGINT)
        faultlib.assert_idle(self, run)
        ptyterm.send(run, b"um")
        ptyterm.read_until(run, b"um$")
        ptyterm.send(run, b"\x03")
        self.assertEqual(ptyterm.describe(ptyterm.wait_exit(run, faultlib.PROMPTLY)), "exit 255")
        self.assertEqual(bytes(run.out), PROMPT + b"\r\n\r\num^C\r\n")


if __name__ == "__main__":
    faultlib.main()
