#!/usr/bin/env python3
"""A stop and a continue in every phase of a run. A SIGTSTP, or Ctrl-Z typed
at a wait, gives the terminal its own mode back while the program is
stopped; where no shell could continue it, Ctrl-Z stays a key. After a SIGSTOP,
which cannot be caught, the shell sets its own mode itself. Either way the
continue brings back the mode of the phase, a key typed then works without
an echo of the terminal's own, and a line being typed is drawn again on the
cursor's row."""

import os
import re
import shutil
import signal
import termios
import time
import unittest

import faultlib
import phases
import ptyterm
from reference import PAUSE


RAW, OWN = "raw", "own"
CTRL_Z = "Ctrl-Z"  # typed, in place of a signal sent
REDRAW = b"\r \x1b[J\r"  # back to the row's start, the rest of the screen cleared from its second cell
SHELL_WRITES = b"\n[1]+  Stopped                 wordcount\n$ fg\nwordcount\n"
JOB_LINES = SHELL_WRITES.replace(b"\n", b"\r\n")  # as the terminal's own mode shows them

# program, phase, the mode the phase runs in, a key typed after the continue,
# what the screen shows from the continue on (None: nothing, for a while)
PHASES = [
    ("wordview", "prompt", phases.view_prompt, RAW, b"x", REDRAW + b"x"),
    ("wordview", "key wait", phases.view_key_wait, RAW, b" ", b"Palavra: SEGUNDA\r\n"),
    ("wordview", "final wait", phases.view_final_wait, RAW, b"x", REDRAW + b"x"),
    ("wordview", "typed text", phases.view_typed_text, OWN, b"um\r", b"um\r\nPalavra: UM\r\n"),
    ("wordcount", "prompt", phases.count_prompt, RAW, b"x", REDRAW + b"Nome do arquivo: x"),
    ("wordcount", "counting", phases.count_counting, RAW, b"x", None),
    ("wordcount", "pause", phases.count_pause, RAW, b"\r",
     REDRAW + PAUSE + b"\r\n\r\n>> Salvar em Disco: dados em ordem alfabetica [sem remocao]\r\n\r\n"
     b"PRIMEIRA - 2\r\nSEGUNDA - 1\r\nTERCEIRA - 1\r\n\r\n" + PAUSE),
]


class Stop(unittest.TestCase):
    def setUp(self):
        faultlib.require_programs(faultlib.WORDCOUNT, faultlib.WORDVIEW)

    def stop(self, run, sig):
        if sig == CTRL_Z:
            ptyterm.send(run, b"\x1a")
        else:
            os.kill(run.pid, sig)
        end = time.monotonic() + faultlib.DEADLINE
        while ptyterm.proc_state(run.pid) != "T":
            self.assertLess(time.monotonic(), end, "not stopped by %s" % getattr(sig, "name", sig))
            ptyterm.pump(run, 0.01)
        if sig in (signal.SIGTSTP, CTRL_Z):
            self.assertEqual(ptyterm.mode(run), run.before, "terminal mode while stopped")
        else:
            # The shell takes the terminal back, sets its own mode and shows
            # its job lines.
            termios.tcsetattr(run.slave, termios.TCSANOW, run.before)
            self.shell_writes(run, SHELL_WRITES)

    def shell_writes(self, run, data):
        """Written to the terminal as the shell would, while the screen output
        before it is read."""
        os.set_blocking(run.slave, False)
        try:
            while data:
                try:
                    data = data[os.write(run.slave, data):]
                except BlockingIOError:
                    ptyterm.pump(run, 0.01)
        finally:
            os.set_blocking(run.slave, True)

    def resume(self, run, mode):
        os.kill(run.pid, signal.SIGCONT)
        end = time.monotonic() + faultlib.DEADLINE
        while ptyterm.proc_state(run.pid) == "T" or ptyterm.is_raw(run) != (mode == RAW) or \
                (mode == OWN and ptyterm.mode(run) != run.before):
            self.assertLess(time.monotonic(), end, "terminal not in the %s mode after the continue" % mode)
            ptyterm.pump(run, 0.01)

    def check(self, setup, mode, key, shown, sig):
        run = setup(self, faultlib.scratch_dir(self), job=True)
        self.stop(run, sig)
        ptyterm.read_until(run, re.escape(JOB_LINES) + b"$" if sig == signal.SIGSTOP else b"")
        ptyterm.drain(run)  # all the program wrote before it stopped
        before = len(run.out)
        self.resume(run, mode)
        ptyterm.send(run, key)
        if shown is None:
            # No key echoed: the terminal is raw, the key waits in the queue.
            end = time.monotonic() + 0.5
            while time.monotonic() < end:
                ptyterm.pump(run, 0.05)
            self.assertEqual(bytes(run.out[before:]), b"", "shown after the continue")
        else:
            ptyterm.read_until(run, re.escape(shown) + b"$")
            self.assertEqual(bytes(run.out[before:]), shown, "shown after the continue")

    def test_stop_and_continue(self):
        for program, phase, setup, mode, key, shown in PHASES:
            for sig in (signal.SIGTSTP, signal.SIGSTOP):
                with self.subTest(program=program, phase=phase, signal=sig.name):
                    try:
                        self.check(setup, mode, key, shown, sig)
                    finally:
                        self.doCleanups()

    def test_stop_at_the_prompt(self):
        # The quick case of the table above: SIGTSTP at wordcount's prompt.
        self.check(phases.count_prompt, RAW, b"x", REDRAW + b"Nome do arquivo: x", signal.SIGTSTP)

    def test_ctrl_z_at_every_wait(self):
        # The job stops as the terminal's own mode would stop it; fg (a
        # continue) goes on as after a stop from outside.
        for program, phase, setup, mode, key, shown in PHASES:
            if phase == "counting":
                continue  # no wait there: a Ctrl-Z waits in the queue for the pause
            with self.subTest(program=program, phase=phase):
                try:
                    self.check(setup, mode, key, shown, CTRL_Z)
                finally:
                    self.doCleanups()

    def test_ctrl_z_where_no_shell_can_continue(self):
        # A program that leads its own session is an orphaned group; one
        # started with SIGTSTP ignored stays unstoppable. Ctrl-Z is then the
        # key it was: nothing at the prompt, a key at wordview's key wait.
        for how in ("orphaned", "SIGTSTP ignored"):
            for program in (faultlib.WORDCOUNT, faultlib.WORDVIEW):
                with self.subTest(how=how, program=os.path.basename(program)):
                    try:
                        directory = faultlib.scratch_dir(self)
                        faultlib.write_file(directory, "small.txt", phases.SMALL)
                        argv = [program] if how == "orphaned" else ["/bin/sh", "-c", 'trap "" TSTP; exec "$0"', program]
                        run = ptyterm.start(argv, directory, job=how != "orphaned")
                        self.addCleanup(ptyterm.finish, run)
                        ptyterm.read_until(run, rb"Nome do arquivo: (\r\n)?$")
                        before = len(run.out)
                        ptyterm.send(run, b"\x1a" + b"small.txt\r")
                        ptyterm.read_until(run, rb"small.txt\r\n")
                        self.assertEqual(bytes(run.out[before:before + 11]), b"small.txt\r\n")
                        if program == faultlib.WORDVIEW:
                            ptyterm.read_until(run, rb"Palavra: PRIMEIRA\r\n$")
                            ptyterm.send(run, b"\x1a")
                            ptyterm.read_until(run, rb"Palavra: SEGUNDA\r\n$")
                        self.assertNotEqual(ptyterm.proc_state(run.pid), "T")
                        self.assertTrue(ptyterm.is_raw(run))
                    finally:
                        self.doCleanups()

    def test_stop_while_a_listing_is_written(self):
        # Blocked in a write to the terminal; the Enter at the pause behind
        # the listing is echoed once.
        for sig in (signal.SIGTSTP, signal.SIGSTOP):
            with self.subTest(signal=sig.name):
                try:
                    run = phases.count_listing(self, faultlib.scratch_dir(self), job=True)
                    self.stop(run, sig)
                    self.resume(run, RAW)
                    ptyterm.read_until(run, re.escape(PAUSE) + b"$", timeout=60)
                    ptyterm.send(run, b"\r")
                    m = ptyterm.read_until(run, re.escape(PAUSE) + b"(.*)>> Salvar em Disco")
                    self.assertEqual(m.group(1), b"\r\n\r\n")
                finally:
                    self.doCleanups()

    def test_ctrl_z_again_under_a_shell(self):
        # Under a real shell that keeps no terminal modes of its own (dash),
        # every stop must give the shell its mode back, not only the first:
        # Ctrl-Z, fg, Ctrl-Z, fg, with the shell's mode at each stop and the
        # raw mode at each continue.
        shell = shutil.which("dash")
        if shell is None:
            self.skipTest("dash not installed")
        directory = faultlib.scratch_dir(self)
        run = ptyterm.start([shell, "-i"], directory, env={"ENV": "", "PS1": "$ ", "HOME": directory})
        self.addCleanup(ptyterm.finish, run)
        ptyterm.read_until(run, rb"\$ $")
        ptyterm.send(run, faultlib.WORDCOUNT.encode() + b"\r")
        ptyterm.read_until(run, rb"Nome do arquivo: $")
        for stop in (1, 2):
            ptyterm.send(run, b"\x1a")
            ptyterm.read_until(run, rb"Stopped.*\$ $")
            self.assertFalse(ptyterm.is_raw(run), "the shell left in raw mode at stop %d" % stop)
            self.assertTrue(ptyterm.mode(run)[3] & termios.ECHO, "the shell left without its echo at stop %d" % stop)
            run.out.clear()
            ptyterm.send(run, b"fg\r")
            ptyterm.read_until(run, re.escape(REDRAW + b"Nome do arquivo: ") + b"$")
            end = time.monotonic() + faultlib.DEADLINE
            while not ptyterm.is_raw(run):
                self.assertLess(time.monotonic(), end, "not raw after fg %d" % stop)
                ptyterm.pump(run, 0.01)
        ptyterm.send(run, b"\x03")
        ptyterm.read_until(run, rb"\^C\r\n\$ $")
        self.assertEqual(ptyterm.mode(run), run.before, "the shell's mode after the run")

    def test_typing_goes_on_where_it_belongs(self):
        # TEX typed, the program stopped from outside and continued from the
        # shell: the prompt's row below the job lines, then erasing and
        # typing on it; Enter opens the name as it now stands.
        directory = faultlib.scratch_dir(self)
        faultlib.write_file(directory, "TEXTO.TXT", b"O gato e o rato\r\n")
        run = phases.count_prompt(self, directory, job=True)
        ptyterm.send(run, b"TEX")
        ptyterm.read_until(run, b"TEX$")
        self.stop(run, signal.SIGSTOP)
        ptyterm.read_until(run, re.escape(JOB_LINES) + b"$")
        before = len(run.out)
        self.resume(run, RAW)
        ptyterm.send(run, b"\x7fXTO.TXT\r")
        shown = REDRAW + b"Nome do arquivo: TEX" + b"\x1b[20G \x1b[20GXTO.TXT\r\n"
        ptyterm.read_until(run, re.escape(shown) + b"\r\n\r\n>> Dados Identados em Pre-Ordem <<\r\n\r\nO - 2\r\n")
        self.assertTrue(bytes(run.out[before:]).startswith(shown), bytes(run.out[before:]))


if __name__ == "__main__":
    faultlib.main()
