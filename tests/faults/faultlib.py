"""What the fault tests share: the programs under test, scratch files, and
checks that a program waits without spinning or blocks where it should."""

import os
import random
import shutil
import tempfile
import time
import unittest

import ptyterm
from reference import CLEAR

DEADLINE = ptyterm.DEADLINE  # for anything the program should do soon
PROMPTLY = 3.0               # for ending after a hang-up or a signal
CLK_TCK = os.sysconf("SC_CLK_TCK")

WORDCOUNT = os.environ.get("WORDCOUNT", "")
WORDVIEW = os.environ.get("WORDVIEW", "")
PLAIN_BIN = os.environ.get("PLAIN_BIN", "")
FAULT_SHIM = os.environ.get("FAULT_SHIM", "")

# Each program's screen at its prompt.
PROMPTS = {"wordview": CLEAR + b"Nome do arquivo: \r\n", "wordcount": CLEAR + b">> ZORVALE <<\r\n\r\nNome do arquivo: "}


def shown_after_name(program, name):
    """What the screen holds once the name is typed and the input is awaited."""
    return PROMPTS[program] + name + (b"\r\n" if program == "wordview" else b"\r\n\r\n")


def assert_ctrl_c_ends(case, t, shown):
    """Ctrl-C ends the waiting program at once: exit 255, ^C behind what
    the screen showed, and the terminal's mode as it was."""
    ptyterm.send(t, b"\x03")
    case.assertEqual(ptyterm.describe(ptyterm.wait_exit(t, PROMPTLY)), "exit 255")
    case.assertEqual(bytes(t.out), shown + b"^C\r\n")
    case.assertEqual(ptyterm.mode(t), t.before, "terminal mode after Ctrl-C")


def plain(program):
    """The unsanitized build of program, or '' when there is none."""
    if not PLAIN_BIN:
        return ""
    path = os.path.join(PLAIN_BIN, program, program)
    return path if os.access(path, os.X_OK) else ""


def require_programs(*paths):
    for p in paths:
        if not p or not os.access(p, os.X_OK):
            raise unittest.SkipTest("program not built: %r" % p)


def scratch_dir(case):
    path = tempfile.mkdtemp(prefix="faults-")
    case.addCleanup(shutil.rmtree, path, True)
    return path


def write_file(directory, name, data):
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def distinct_words(count, seed=7):
    """count different words in a shuffled order, so the tree stays shallow."""
    words = [b"W%07d" % i for i in range(count)]
    random.Random(seed).shuffle(words)
    return words


def wait_blocked(t, timeout=DEADLINE):
    """Polls, without reading the terminal, until the program sleeps in a
    system call."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if ptyterm.reap(t) is not None:
            raise AssertionError("program ended (%s) while it should block" % ptyterm.describe(t.status))
        if ptyterm.proc_state(t.pid) in ("S", "D"):
            return
        time.sleep(0.01)
    raise AssertionError("program did not block within %.0f s" % timeout)


def assert_idle(case, t, read=True):
    """A program waiting for input must not spin: over about a second its
    CPU time may grow by a few ticks at most."""
    t0 = ptyterm.cpu_ticks(t.pid)
    end = time.monotonic() + 1.0
    while time.monotonic() < end:
        if read:
            ptyterm.pump(t, 0.05)
        else:
            time.sleep(0.05)
    used = ptyterm.cpu_ticks(t.pid) - t0
    case.assertLessEqual(used, max(5, CLK_TCK // 20),
                         "%d clock ticks of CPU in one second of waiting" % used)


def main():
    unittest.main(verbosity=2)
