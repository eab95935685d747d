#!/usr/bin/env python3
"""No read of the input waits where the keyboard is not watched: data taken
by another reader between the wait and the read is waited for again, with
Ctrl-C heard, and the console's own pipe under a name of /proc is no text.
Keys another reader of the terminal takes first leave the program waiting
on, its terminal not gone."""

import fcntl
import os
import re
import struct
import sys
import termios
import time
import unittest

import faultlib
import ptyterm
import reference
from faultlib import PROMPTS, shown_after_name


class BlockingReads(unittest.TestCase):
    def start(self, program, directory, env=None):
        run = ptyterm.start([program], directory, env=env)
        self.addCleanup(ptyterm.finish, run)
        ptyterm.read_until(run, re.escape(PROMPTS[os.path.basename(program)]) + b"$")
        return run

    def test_data_taken_by_another_reader(self):
        # A FIFO whose data another reader takes between the program's wait
        # and its read (the shim reads it away first).
        for program in ("wordview", "wordcount"):
            with self.subTest(program=program):
                try:
                    directory = faultlib.scratch_dir(self)
                    path = os.path.join(directory, "fifo")
                    os.mkfifo(path)
                    writer = os.open(path, os.O_RDWR | os.O_NONBLOCK)
                    self.addCleanup(os.close, writer)
                    env = {"LD_PRELOAD": faultlib.FAULT_SHIM, "READ_FAULT_PATH": path,
                           "READ_FAULT_AFTER": str(1 << 40), "READ_FAULT_TAKEN": os.path.join(directory, "taken")}
                    run = self.start(faultlib.plain(program), directory, env)
                    ptyterm.send(run, b"fifo\r")
                    faultlib.wait_blocked(run)
                    os.write(writer, b"gato rato\r\n")
                    # Taken: the FIFO is empty again, and the program waits on.
                    end = time.monotonic() + faultlib.DEADLINE
                    while not os.path.isdir(os.path.join(directory, "taken")):
                        self.assertLess(time.monotonic(), end, "the data was not taken")
                        time.sleep(0.01)
                    faultlib.wait_blocked(run)
                    faultlib.assert_idle(self, run)
                    shown = shown_after_name(program, b"fifo")
                    self.assertEqual(bytes(run.out), shown)
                    faultlib.assert_ctrl_c_ends(self, run, shown)
                finally:
                    self.doCleanups()

    def test_keys_taken_by_another_reader(self):
        # cat | program: cat reads the terminal too, and takes many of the
        # keys the program was woken for. Each key is sent once the one
        # before has been read; the program waits on, raw, with no report.
        for program in ("wordcount", "wordview"):
            with self.subTest(program=program):
                try:
                    path = getattr(faultlib, program.upper())
                    run = ptyterm.start(["/bin/sh", "-c", 'cat > /dev/null | exec "$0"', path], faultlib.scratch_dir(self))
                    self.addCleanup(ptyterm.finish, run)
                    ptyterm.read_until(run, re.escape(PROMPTS[program]) + b"$")
                    for _ in range(40):
                        ptyterm.send(run, b"x")
                        end = time.monotonic() + faultlib.DEADLINE
                        while self.unread(run) > 0 and ptyterm.is_raw(run):
                            self.assertLess(time.monotonic(), end, "no one read the key")
                            ptyterm.pump(run, 0.01)
                    ptyterm.drain(run)
                    self.assertNotIn(b"Runtime error", bytes(run.out))
                    self.assertTrue(ptyterm.is_raw(run), "the program gave the terminal up")
                    self.assertRegex(bytes(run.out), re.escape(PROMPTS[program]) + b"x*$")
                finally:
                    self.doCleanups()

    @staticmethod
    def unread(run):
        """Bytes typed that no reader has taken yet."""
        return struct.unpack("i", fcntl.ioctl(run.slave, termios.FIONREAD, struct.pack("i", 0)))[0]

    def test_console_pipe_under_a_name(self):
        # Every descriptor of the waiting program that is a pipe, named
        # through /proc/self/fd: access denied, at once.
        probe = self.start(faultlib.WORDVIEW, faultlib.scratch_dir(self))
        fds = sorted(int(fd) for fd in os.listdir("/proc/%d/fd" % probe.pid)
                     if os.readlink("/proc/%d/fd/%s" % (probe.pid, fd)).startswith("pipe:"))
        self.assertEqual(len(fds), 2, "the console's pipe: both ends")
        ptyterm.finish(probe)
        for program in ("wordview", "wordcount"):
            for fd in fds:
                with self.subTest(program=program, fd=fd):
                    try:
                        run = self.start(getattr(faultlib, program.upper()), faultlib.scratch_dir(self))
                        name = b"/proc/self/fd/%d" % fd
                        ptyterm.send(run, name + b"\r")
                        status = ptyterm.wait_exit(run, faultlib.DEADLINE)
                        self.assertEqual(ptyterm.describe(status), "exit 5")
                        module = 5 if program == "wordview" else 4
                        self.assertRegex(bytes(run.out), re.compile(
                            b"\\A" + re.escape(PROMPTS[program] + name + b"\r\n")
                            + reference.report(5, module, terminal=True) + b"\\Z"))
                        self.assertEqual(ptyterm.mode(run), run.before, "terminal mode after the run")
                    finally:
                        self.doCleanups()


if __name__ == "__main__":
    if not (faultlib.plain("wordcount") and faultlib.plain("wordview") and os.path.exists(faultlib.FAULT_SHIM)):
        print("unsanitized programs or the shim not found; PLAIN_BIN=%r" % faultlib.PLAIN_BIN)
        sys.exit(77)
    faultlib.main()
