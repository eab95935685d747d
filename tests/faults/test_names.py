#!/usr/bin/env python3
"""Hostile and odd file names typed at the prompt: each is opened as the
plain path it is, and what cannot be read ends the run with its error."""

import os
import re
import resource
import stat
import unittest

import faultlib
import ptyterm
import reference
from reference import CLEAR, PAUSE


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
        faultlib.write_file(directory, name, CONTENTS[name])
    elif kind == "file plain.txt":
        faultlib.write_file(directory, "plain.txt", b"plain\r\n")
    elif kind == "dir":
        os.mkdir(path)
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "no descriptor left":
        faultlib.write_file(directory, name, b"never read\r\n")
    elif kind == "unreadable":
        faultlib.write_file(directory, name, b"secret\r\n")
        os.chmod(path, 0 if os.geteuid() != 0 else stat.S_IRUSR | stat.S_IWUSR)


def feed_fifo(case, run, directory, shown, data):
    """A FIFO is waited for until its writer comes: the program must sit
    still, having shown no more than shown, until then."""
    faultlib.wait_blocked(run)
    faultlib.assert_idle(case, run)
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
        faultlib.require_programs(faultlib.WORDCOUNT, faultlib.WORDVIEW)

    def prepare(self, name, kind):
        directory = faultlib.scratch_dir(self)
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
                    run = ptyterm.start([faultlib.WORDVIEW], directory, user=user, limits=limits)
                    self.addCleanup(ptyterm.finish, run)
                    ptyterm.read_until(run, rb"Nome do arquivo: \r\n$")
                    typed = name.encode()
                    ptyterm.send(run, typed + b"\r")
                    shown = CLEAR + b"Nome do arquivo: \r\n" + typed + b"\r\n"
                    if kind == "fifo":
                        feed_fifo(self, run, directory, shown, CONTENTS[name])
                    if isinstance(outcome, int):
                        status = ptyterm.wait_exit(run, faultlib.DEADLINE)
                        self.assertEqual(ptyterm.describe(status), "exit %d" % outcome)
                        self.assertRegex(bytes(run.out), re.compile(
                            b"\\A" + re.escape(shown) + reference.report(outcome, 5, terminal=True) + b"\\Z"))
                    else:
                        for word in outcome:
                            shown += b"Palavra: " + word + b"\r\n"
                            ptyterm.read_until(run, re.escape(shown) + b"$")
                            ptyterm.send(run, b" ")
                        shown += b"FIM!\r\n"
                        ptyterm.read_until(run, re.escape(shown) + b"$")
                        ptyterm.send(run, b"\r")
                        status = ptyterm.wait_exit(run, faultlib.DEADLINE)
                        self.assertEqual(ptyterm.describe(status), "exit 0")
                        self.assertEqual(bytes(run.out), shown + b"\r\n")
                    self.assertEqual(ptyterm.mode(run), run.before, "terminal mode after the run")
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
                    run = ptyterm.start([faultlib.WORDCOUNT], directory)
                    self.addCleanup(ptyterm.finish, run)
                    ptyterm.read_until(run, rb"Nome do arquivo: $")
                    ptyterm.send(run, name.encode() + b"\r")
                    if kind == "fifo":
                        # A writer that writes nothing.
                        feed_fifo(self, run, directory, CLEAR + b">> ZORVALE <<\r\n\r\nNome do arquivo: fifo\r\n\r\n", b"")
                    if outcome is not None:
                        status = ptyterm.wait_exit(run, faultlib.DEADLINE)
                        self.assertEqual(ptyterm.describe(status), "exit %d" % outcome)
                        self.assertRegex(bytes(run.out), re.compile(
                            b"\\A" + re.escape(CLEAR + b">> ZORVALE <<\r\n\r\nNome do arquivo: " + name.encode()
                                               + b"\r\n") + reference.report(outcome, 4, terminal=True) + b"\\Z"))
                    else:
                        for _ in range(3):
                            ptyterm.send(run, b"\r")
                        ptyterm.read_until(run, rb">> FIM! <<\r\n$")
                        ptyterm.send(run, b"\r")
                        status = ptyterm.wait_exit(run, faultlib.DEADLINE)
                        self.assertEqual(ptyterm.describe(status), "exit 0")
                        self.assertEqual(bytes(run.out), count_transcript(name.encode()))
                    self.assertEqual(ptyterm.mode(run), run.before, "terminal mode after the run")
                finally:
                    self.doCleanups()


if __name__ == "__main__":
    faultlib.main()
