#!/usr/bin/env python3
"""Hostile and odd file names typed at the prompt: each is opened as the
plain path it is, and what cannot be read ends the run with its error."""

import os
import re
import resource
import stat
import unittest

import ptyrun
from ptyrun import CLEAR, PAUSE

HOSTILE = "a b;$(touch x)'\"*.txt"

# name typed, what the test makes, words shown or the error number
CASES = [
    (HOSTILE, "file", [b"METACHARS"]),
    ("  blanks around  ", "file", [b"BLANKS"]),
    ("sub", "dir", 5),
    ("sub/", "dir", 5),
    ("nodir/in.txt", None, 3),
    ("plain.txt/in.txt", "file plain.txt", 3),
    ("missing.txt", None, 2),
    ("a\u00e7\u00e3o.txt", "file", [b"ACAO"]),
    ("in.txt", "no descriptor left", 4),
    ("locked.txt", "unreadable", 5),
    ("fifo", "fifo", [b"FILA"]),
    ("/dev/null", None, []),
]

CONTENTS = {HOSTILE: b"metachars\r\n", "  blanks around  ": b"  blanks\r\n",
            "a\u00e7\u00e3o.txt": b"a\x87\xc6o\r\n", "fifo": b"fila\r\n"}

NOBODY = (65534, 65534)


def make(directory, name, kind):
    path = os.path.join(directory, name)
    if kind == "file":
        ptyrun.write_file(directory, name, CONTENTS[name])
    elif kind == "file plain.txt":
        ptyrun.write_file(directory, "plain.txt", b"plain\r\n")
    elif kind == "dir":
        os.mkdir(path)
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "no descriptor left":
        ptyrun.write_file(directory, name, b"never read\r\n")
    elif kind == "unreadable":
        ptyrun.write_file(directory, name, b"secret\r\n")
        os.chmod(path, 0 if os.geteuid() != 0 else stat.S_IRUSR | stat.S_IWUSR)


def feed_fifo(case, run, directory, shown, data):
    """A FIFO is waited for until its writer comes: the program must sit
    still, having shown no more than shown, until then."""
    ptyrun.wait_blocked(run)
    ptyrun.assert_idle(case, run)
    case.assertEqual(bytes(run.out), shown, "the screen before the writer came")
    fd = os.open(os.path.join(directory, "fifo"), os.O_WRONLY | os.O_NONBLOCK)
    os.write(fd, data)
    os.close(fd)


def count_transcript(name):
    """What wordcount shows for a file without words, run to its end."""
    empty_listing = b"\r\n\r\n\r\n" + PAUSE + b"\r\n"
    return (CLEAR + b">> ZORVALE <<\r\n\r\nNome do arquivo: " + name + b"\r\n\r\n\r\n"
            + b">> Dados Identados em Pre-Ordem <<" + empty_listing + b"\r\n"
            + b">> Salvar em Disco: dados em ordem alfabetica [sem remocao]" + empty_listing
            + b">> Salvar em Disco: dados em ordem alfabetica [com remocao]" + empty_listing
            + b"\r\n>> FIM! <<\r\n\r\n")


class Names(unittest.TestCase):
    def setUp(self):
        ptyrun.require_programs(ptyrun.WORDCOUNT, ptyrun.WORDVIEW)

    def prepare(self, name, kind):
        directory = ptyrun.scratch_dir(self)
        # Open to the unprivileged user that tries the unreadable file.
        os.chmod(directory, 0o755)
        make(directory, name, kind)
        before = sorted(os.listdir(directory))
        user = NOBODY if kind == "unreadable" and os.geteuid() == 0 else None
        # Standard input, output, error and the terminal: the file finds no
        # descriptor.
        limits = {resource.RLIMIT_NOFILE: 4} if kind == "no descriptor left" else None
        return directory, before, user, limits

    def test_wordview(self):
        for name, kind, outcome in CASES:
            with self.subTest(name=name):
                try:
                    directory, before, user, limits = self.prepare(name, kind)
                    run = ptyrun.start([ptyrun.WORDVIEW], directory, user=user, limits=limits)
                    self.addCleanup(ptyrun.finish, run)
                    ptyrun.read_until(run, rb"Nome do arquivo: \r\n$")
                    typed = name.encode()
                    ptyrun.send(run, typed + b"\r")
                    shown = CLEAR + b"Nome do arquivo: \r\n" + typed + b"\r\n"
                    if kind == "fifo":
                        feed_fifo(self, run, directory, shown, CONTENTS[name])
                    if isinstance(outcome, int):
                        status = ptyrun.wait_exit(run, ptyrun.DEADLINE)
                        self.assertEqual(ptyrun.describe(status), "exit %d" % outcome)
                        self.assertRegex(bytes(run.out), re.compile(
                            b"\\A" + re.escape(shown) + ptyrun.report(outcome, 5) + b"\\Z"))
                    else:
                        for word in outcome:
                            shown += b"Palavra: " + word + b"\r\n"
                            ptyrun.read_until(run, re.escape(shown) + b"$")
                            ptyrun.send(run, b" ")
                        shown += b"FIM!\r\n"
                        ptyrun.read_until(run, re.escape(shown) + b"$")
                        ptyrun.send(run, b"\r")
                        status = ptyrun.wait_exit(run, ptyrun.DEADLINE)
                        self.assertEqual(ptyrun.describe(status), "exit 0")
                        self.assertEqual(bytes(run.out), shown + b"\r\n")
                    self.assertEqual(ptyrun.mode(run), run.before, "terminal mode after the run")
                    self.assertEqual(sorted(os.listdir(directory)), before, "files made by the run")
                finally:
                    self.doCleanups()

    def test_wordcount(self):
        # The error rows are the same code as in wordview; these show the
        # module of the failing call and the empty inputs run to the end.
        for name, kind, outcome in [("sub", "dir", 5), ("fifo", "fifo", None), ("/dev/null", None, None)]:
            with self.subTest(name=name):
                try:
                    directory, before, _, _ = self.prepare(name, kind)
                    run = ptyrun.start([ptyrun.WORDCOUNT], directory)
                    self.addCleanup(ptyrun.finish, run)
                    ptyrun.read_until(run, rb"Nome do arquivo: $")
                    ptyrun.send(run, name.encode() + b"\r")
                    if kind == "fifo":
                        # A writer that writes nothing.
                        feed_fifo(self, run, directory, CLEAR + b">> ZORVALE <<\r\n\r\nNome do arquivo: fifo\r\n\r\n", b"")
                    if outcome is not None:
                        status = ptyrun.wait_exit(run, ptyrun.DEADLINE)
                        self.assertEqual(ptyrun.describe(status), "exit %d" % outcome)
                        self.assertRegex(bytes(run.out), re.compile(
                            b"\\A" + re.escape(CLEAR + b">> ZORVALE <<\r\n\r\nNome do arquivo: " + name.encode()
                                               + b"\r\n") + ptyrun.report(outcome, 4) + b"\\Z"))
                    else:
                        for _ in range(3):
                            ptyrun.send(run, b"\r")
                        ptyrun.read_until(run, rb">> FIM! <<\r\n$")
                        ptyrun.send(run, b"\r")
                        status = ptyrun.wait_exit(run, ptyrun.DEADLINE)
                        self.assertEqual(ptyrun.describe(status), "exit 0")
                        self.assertEqual(bytes(run.out), count_transcript(name.encode()))
                    self.assertEqual(ptyrun.mode(run), run.before, "terminal mode after the run")
                finally:
                    self.doCleanups()


if __name__ == "__main__":
    ptyrun.main()
