"""Brings wordcount or wordview to one phase of its run and leaves it there."""

import os
import re
import select
import threading
import time

import faultlib
import ptyterm
from reference import PAUSE, PRE_ORDER


SMALL = b"primeira segunda terceira primeira\r\n"


def _started(case, program, directory, **kw):
    run = ptyterm.start([program], directory, **kw)
    case.addCleanup(ptyterm.finish, run)
    return run


def view_prompt(case, directory, **kw):
    run = _started(case, faultlib.WORDVIEW, directory, **kw)
    ptyterm.read_until(run, rb"Nome do arquivo: \r\n")
    return run


def view_key_wait(case, directory, **kw):
    faultlib.write_file(directory, "small.txt", SMALL)
    run = view_prompt(case, directory, **kw)
    ptyterm.send(run, b"small.txt\r")
    ptyterm.read_until(run, rb"Palavra: PRIMEIRA\r\n")
    return run


def view_final_wait(case, directory, **kw):
    run = view_key_wait(case, directory, **kw)
    for word in (b"SEGUNDA", b"TERCEIRA", b"PRIMEIRA"):
        ptyterm.send(run, b" ")
        ptyterm.read_until(run, b"Palavra: " + word + b"\r\n$")
    ptyterm.send(run, b" ")
    ptyterm.read_until(run, rb"FIM!\r\n$")
    return run


def view_typed_text(case, directory, **kw):
    """Empty name: words are typed on the terminal in its own mode."""
    run = view_prompt(case, directory, **kw)
    ptyterm.send(run, b"\r")
    end = time.monotonic() + faultlib.PROMPTLY
    while ptyterm.is_raw(run):
        if time.monotonic() > end:
            raise AssertionError("terminal still raw while standard input is read")
        time.sleep(0.01)
    return run


def count_prompt(case, directory, **kw):
    run = _started(case, faultlib.WORDCOUNT, directory, **kw)
    ptyterm.read_until(run, rb"Nome do arquivo: $")
    return run


def count_pause(case, directory, **kw):
    faultlib.write_file(directory, "small.txt", SMALL)
    run = count_prompt(case, directory, **kw)
    ptyterm.send(run, b"small.txt\r")
    ptyterm.read_until(run, PAUSE + b"$")
    return run


def count_listing(case, directory, **kw):
    """Stops reading the terminal once the first listing flows, so that the
    program blocks writing it."""
    words = faultlib.distinct_words(40000)
    faultlib.write_file(directory, "big.txt", b" ".join(words) + b"\r\n")
    run = count_prompt(case, directory, **kw)
    ptyterm.send(run, b"big.txt\r")
    # The listing is written as fast as it is read: a piece at a time, and
    # no more once its heading has come.
    ptyterm.read_until(run, PRE_ORDER, most=4096)
    faultlib.wait_blocked(run)
    case.assertNotIn(PAUSE, bytes(run.out), "the listing should not fit the terminal's buffer")
    return run


def _count_in_threads(case, directory, name, text, **kw):
    """Types the name of a file that several threads count; returns once they
    do (the process has a thread beside its own)."""
    if len(os.sched_getaffinity(0)) < 2:
        case.skipTest("one core: one thread counts")
    faultlib.write_file(directory, name, text)
    run = count_prompt(case, directory, **kw)
    ptyterm.send(run, name.encode() + b"\r")
    end = time.monotonic() + faultlib.DEADLINE
    while len(os.listdir("/proc/%d/task" % run.pid)) < 2:
        if time.monotonic() > end or ptyterm.reap(run) is not None:
            raise AssertionError("no threads counted the file (%s)" % ptyterm.describe(run.status))
        ptyterm.pump(run, 0.001)
    # The dialogue's lines so far were sent before the threads began; they
    # are read before the phase is taken to have come.
    ptyterm.read_until(run, re.escape(name.encode()) + b"\r\n\r\n")
    return run


def count_parts(case, directory, **kw):
    """A regular file of a small vocabulary, large enough for several threads
    to count it."""
    block = b"alfa beta gama delta epsilon zeta eta teta iota capa\r\n" * 2000
    return _count_in_threads(case, directory, "large.txt", block * ((48 << 20) // len(block)), **kw)


def count_growing(case, directory, **kw):
    """A regular file whose vocabulary grows all through it, a new word in
    every few: several threads count it, merging new words all the time."""
    common = b"alfa beta gama delta "
    text = b"".join(common + b"w%x\r\n" % i for i in range((24 << 20) // 30))
    return _count_in_threads(case, directory, "vocabulary.txt", text, **kw)


def _feed(fd, stop, written):
    chunk = b"alfa beta gama delta epsilon zeta eta teta iota capa\r\n" * 1000
    while not stop.is_set():
        try:
            written[0] += os.write(fd, chunk)
        except BlockingIOError:
            select.select([], [fd], [], 0.05)
        except OSError:
            return


def count_counting(case, directory, **kw):
    """Words stream through a FIFO without end, so the program stays in its
    counting loop for as long as the test wants."""
    fifo = os.path.join(directory, "stream")
    os.mkfifo(fifo)
    # Opened for writing before the program opens it: it must not see an
    # empty FIFO.
    fd = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
    stop = threading.Event()
    written = [0]
    feeder = threading.Thread(target=_feed, args=(fd, stop, written), daemon=True)

    def stop_feeding():
        stop.set()
        if feeder.is_alive():
            feeder.join()
        os.close(fd)

    run = count_prompt(case, directory, **kw)
    case.addCleanup(stop_feeding)
    feeder.start()
    ptyterm.send(run, b"stream\r")
    end = time.monotonic() + faultlib.DEADLINE
    while written[0] < 4 << 20:
        if time.monotonic() > end or ptyterm.reap(run) is not None:
            raise AssertionError("counting did not take the stream (%d bytes, %s)"
                                 % (written[0], ptyterm.describe(run.status)))
        ptyterm.pump(run, 0.01)  # keeps the terminal drained
    return run
