#!/usr/bin/env python3
"""Waits for slow inputs and the keyboard behind them: Ctrl-C ends every
wait at once, a FIFO is waited for until its writer comes, the program's own
terminal under any name is typed text, type-ahead goes into typed text, and
keys beyond a full queue are dropped with the bell while Ctrl-C still ends
the run."""

import os
import re
import time
import unittest

import faultlib
import ptyterm
from faultlib import shown_after_name
from reference import PAUSE, PRE_ORDER


VIEW_PROMPT = faultlib.PROMPTS["wordview"]
COUNT_PROMPT = faultlib.PROMPTS["wordcount"]


class Waits(unittest.TestCase):
    def setUp(self):
        faultlib.require_programs(faultlib.WORDCOUNT, faultlib.WORDVIEW)

    def start(self, program, directory, **kw):
        run = ptyterm.start([getattr(faultlib, program.upper())], directory, **kw)
        self.addCleanup(ptyterm.finish, run)
        ptyterm.read_until(run, re.escape(VIEW_PROMPT if program == "wordview" else COUNT_PROMPT) + b"$")
        return run

    def pipe(self):
        """A pipe whose writer stays and writes nothing, as in sleep 20 | ..."""
        r, w = os.pipe()
        self.addCleanup(os.close, w)
        self.addCleanup(os.close, r)
        return r, w

    def fifo(self, directory, writer):
        path = os.path.join(directory, "fifo")
        os.mkfifo(path)
        if writer:
            fd = os.open(path, os.O_RDWR | os.O_NONBLOCK)
            self.addCleanup(os.close, fd)

    def test_ctrl_c_while_the_input_is_awaited(self):
        # input, the name typed
        cases = [("standard input a pipe with an idle writer", b""),
                 ("FIFO with an idle writer", b"fifo"),
                 ("FIFO without a writer", b"fifo")]
        for program in ("wordview", "wordcount"):
            for what, name in cases:
                with self.subTest(program=program, input=what):
                    try:
                        directory = faultlib.scratch_dir(self)
                        stdin = "tty"
                        if what.startswith("standard input"):
                            stdin, _ = self.pipe()
                        else:
                            self.fifo(directory, writer="idle" in what)
                        run = self.start(program, directory, stdin=stdin)
                        ptyterm.send(run, name + b"\r")
                        faultlib.wait_blocked(run)
                        faultlib.assert_idle(self, run)
                        shown = shown_after_name(program, name)
                        self.assertEqual(bytes(run.out), shown, "the screen while the input is awaited")
                        faultlib.assert_ctrl_c_ends(self, run, shown)
                    finally:
                        self.doCleanups()

    def test_own_terminal_under_any_name(self):
        # Read as the empty name reads the terminal: typed lines with echo up
        # to Ctrl-D, then the words one by one.
        for name in (b"", b"/dev/tty", b"/dev/stdin", b"/proc/self/fd/0"):
            with self.subTest(name=name):
                try:
                    run = self.start("wordview", faultlib.scratch_dir(self))
                    ptyterm.send(run, name + b"\r")
                    self.wait_typing(run)
                    ptyterm.send(run, b"um dois\r")
                    shown = shown_after_name("wordview", name) + b"um dois\r\nPalavra: UM\r\n"
                    self.two_words_then_end(run, shown)
                    self.assertEqual(ptyterm.mode(run), run.before, "terminal mode after the run")
                finally:
                    self.doCleanups()

    def test_ctrl_c_in_own_terminal_under_a_name(self):
        run = self.start("wordview", faultlib.scratch_dir(self))
        ptyterm.send(run, b"/dev/tty\r")
        self.wait_typing(run)
        ptyterm.send(run, b"ab")
        ptyterm.read_until(run, b"ab$")
        ptyterm.send(run, b"\x03")
        status = ptyterm.wait_exit(run, faultlib.PROMPTLY)
        self.assertEqual(ptyterm.describe(status), "exit 255")
        # The terminal's own mode echoed the keys and showed ^C.
        self.assertEqual(bytes(run.out), shown_after_name("wordview", b"/dev/tty") + b"ab^C\r\n")
        self.assertEqual(ptyterm.mode(run), run.before)

    def two_words_then_end(self, run, shown):
        """shown is on the screen, up to the first of the two words UM DOIS
        typed as text; the second follows, then Ctrl-D ends the text and
        Enter the run."""
        ptyterm.read_until(run, re.escape(shown) + b"$")
        ptyterm.send(run, b" ")
        shown += b"Palavra: DOIS\r\n"
        ptyterm.read_until(run, re.escape(shown) + b"$")
        ptyterm.send(run, b" ")
        self.wait_typing(run)
        ptyterm.send(run, b"\x04")
        shown += b"FIM!\r\n"
        ptyterm.read_until(run, re.escape(shown) + b"$")
        ptyterm.send(run, b"\r")
        self.assertEqual(ptyterm.describe(ptyterm.wait_exit(run, faultlib.DEADLINE)), "exit 0")
        self.assertEqual(bytes(run.out), shown + b"\r\n")

    def wait_typing(self, run):
        """Polls until the program reads typed lines in the terminal's own mode."""
        faultlib.wait_blocked(run)
        end = time.monotonic() + faultlib.DEADLINE
        while ptyterm.is_raw(run) or ptyterm.proc_state(run.pid) not in ("S", "D"):
            if time.monotonic() > end:
                raise AssertionError("the terminal is not in its own mode for typed lines; output %r"
                                     % bytes(run.out[-300:]))
            ptyterm.pump(run, 0.01)

    def test_type_ahead_goes_into_typed_text(self):
        # The empty name and the text in one burst: the text is what was
        # typed ahead, echoed as the terminal would have echoed it.
        run = self.start("wordview", faultlib.scratch_dir(self))
        ptyterm.send(run, b"\rum dois\r")
        shown = VIEW_PROMPT + b"\r\num dois\r\nPalavra: UM\r\n"
        self.two_words_then_end(run, shown)

    def test_type_ahead_with_its_end_and_a_pause(self):
        # Erasing and Ctrl-D typed ahead too; the Enter behind the Ctrl-D is
        # left for the first pause.
        run = self.start("wordcount", faultlib.scratch_dir(self))
        ptyterm.send(run, b"\rum doiz\x7fs\r\x04\r")
        shown = COUNT_PROMPT + b"\r\n\r\num doiz\b \bs\r\n\r\n" + PRE_ORDER + b"\r\n\r\nUM - 1\r\n DOIS - 1\r\n\r\n" \
            + PAUSE + b"\r\n\r\n>> Salvar em Disco"
        ptyterm.read_until(run, re.escape(shown))
        ptyterm.send(run, b"\x03")
        self.assertEqual(ptyterm.describe(ptyterm.wait_exit(run, faultlib.PROMPTLY)), "exit 255")

    def key_wait(self, words):
        directory = faultlib.scratch_dir(self)
        faultlib.write_file(directory, "muitas.txt", b" ".join(b"w%05d" % i for i in range(words)) + b"\r\n")
        run = self.start("wordview", directory)
        ptyterm.send(run, b"muitas.txt\r")
        ptyterm.read_until(run, rb"Palavra: W00000\r\n$")
        return run

    def test_ctrl_c_behind_a_full_key_queue(self):
        run = self.key_wait(20000)
        ptyterm.send(run, b" " * 6000 + b"\x03")
        status = ptyterm.wait_exit(run, faultlib.PROMPTLY)
        self.assertEqual(ptyterm.describe(status), "exit 255")
        out = bytes(run.out)
        self.assertTrue(out.endswith(b"^C\r\n"), out[-100:])
        # The keys already queued when Ctrl-C came may still show a word each,
        # and on a loaded machine those read while the rest was still being
        # sent; a Ctrl-C seen only once the queue drained would show all of
        # the 4096 it holds.
        shown = out.count(b"Palavra: ") - 1
        self.assertLess(shown, 1024, "%d words shown after Ctrl-C was typed" % shown)

    def test_keys_beyond_a_full_queue_are_dropped(self):
        run = self.key_wait(20000)
        ptyterm.send(run, b" " * 6000)
        faultlib.wait_blocked(run)
        # Every key in the queue releases a word; then the program waits.
        end = time.monotonic() + faultlib.DEADLINE
        last = -1
        while True:
            ptyterm.pump(run, 0.2)
            count = bytes(run.out).count(b"Palavra: ") - 1
            if count == last and ptyterm.proc_state(run.pid) == "S":
                break
            self.assertLess(time.monotonic(), end, "the words did not stop")
            last = count
        out = bytes(run.out)
        self.assertIn(b"\a", out, "no bell for the keys dropped")
        self.assertGreaterEqual(last, 4096, "fewer keys kept than the queue holds")
        self.assertLess(last, 6000, "no key was dropped")
        ptyterm.send(run, b"\x03")
        self.assertEqual(ptyterm.describe(ptyterm.wait_exit(run, faultlib.PROMPTLY)), "exit 255")


if __name__ == "__main__":
    faultlib.main()
