"""Whole runs on hostile input files, one row each: the screen of wordcount
(and of wordview where the words are few) is compared byte for byte."""

import os
import random
import re
import subprocess
import sys

import reference
from systest import (NAME, check, count_data, count_in, main, same, view_data,
                     workdir, write_file)

SUB = b"\x1a"


def shuffled_bytes(seed, rounds):
    r = random.Random(seed)
    out = bytearray()
    for _ in range(rounds):
        values = list(range(256))
        r.shuffle(values)
        out += bytes(values)
    return bytes(out)


def vocabulary_text(size, seed, sep=b" \t.,;:!?-()"):
    r = random.Random(seed)
    vocab = [b"alfa", b"beta", b"gama", b"Delta", b"EPSILON", b"zeta", b"eta9", b"teta_2", b"a\x87\xc6o"]
    out = bytearray()
    while len(out) < size:
        out += r.choice(vocab) + bytes([r.choice(sep)])
    return bytes(out)


# name: (the file's bytes, run wordview too, lines the wordcount screen must
# hold, texts it must not hold)
ROWS = {
    # 26 follows 25, a separator taken while a word's start is sought.
    "all_bytes_ascending": (lambda: bytes(range(256)), True, [], [b" - "]),
    # FF FE first is the byte-order mark of UTF-16, whose units of these
    # bytes are no letters; without it the bytes read as code page 850.
    "all_bytes_descending": (lambda: bytes(range(255, -1, -1)), True, [], [b" - "]),
    "all_bytes_descending_after_mark": (lambda: bytes(range(253, -1, -1)), True,
                                        [b"ZYXWVUTSRQPONMLKJIHGFEDCBA - 2\r\n", b"UOIA - 1\r\n"], []),
    "all_bytes_shuffled": (lambda: shuffled_bytes(256, 64), True, [], []),
    "each_byte_between_letters": (
        lambda: b"".join(b"x" + bytes([v]) + b"y " for v in range(256)), True,
        [b"X_Y - 1\r\n", b"X0Y - 1\r\n", b"XAY - 10\r\n", b"XCY - 4\r\n"], []),
    "sub_run_at_start": (lambda: SUB * 100000 + b"alfa beta\r\n", True, [], [b" - "]),
    "sub_run_in_middle": (lambda: b"alfa beta" + SUB * 100000 + b" gama\r\n", True,
                          [b"ALFA - 1\r\n", b"BETA - 1\r\n"], [b"GAMA"]),
    "sub_run_after_blank": (lambda: b"alfa beta " + SUB * 100000 + b"gama\r\n", True,
                            [b"BETA - 1\r\n"], [b"GAMA"]),
    "sub_run_at_end": (lambda: b"alfa beta gama\r\n" + SUB * 100000, True, [b"GAMA - 1\r\n"], []),
    # A letter with a 26 behind it still begins a word, whether it is the
    # first byte a search takes or comes after separators. Padding keeps the
    # words few (wordview waits for a key after each) and the file over 64 KiB.
    "sub_single_letters": (lambda: (b"a\x1ab\x1ac\x1a" + b"." * 90) * 1000 + b"d", True,
                           [b"\r\nA - 1000\r\n", b"\r\nC - 1000\r\n", b"\r\nD - 1\r\n"], []),
    "sub_after_separators": (lambda: (b"um, a\x1abc  d\x1a\x1aef\r\n" + b"-" * 80) * 800 + b"\r\nx", True,
                             [b"\r\nA - 800\r\n", b"\r\nD - 800\r\n", b"\r\nEF - 800\r\n",
                              b"\r\nX - 1\r\n"], []),
    # A 26 that a search takes first is passed over.
    "sub_taken_first": (lambda: b"\x1a" + (b"ab cd\x1aef gh \x1aij\r\nkl\x1a" + b"," * 80) * 800, True,
                        [b"\r\nAB - 800\r\n", b"\r\nIJ - 800\r\n", b"\r\nKL - 800\r\n"], []),
    # The last word is a single letter, the file's last byte.
    "no_line_ends": (lambda: vocabulary_text(1 << 20, 10) + b"x", False, [b"\r\nX - 1\r\n"], []),
    "word_10mb": (lambda: b"a" * (10 << 20), True, [b"\r\n" + b"A" * 255 + b" - 1\r\n"], []),
    "nul_bytes": (lambda: b"\0" * 70000 + b"ab\0cd\0\0" + vocabulary_text(200000, 0, b"\0")
                  + b"\0" * 70000 + b"ef", False, [b"AB - 1\r\n", b"CD - 1\r\n", b"EF - 1\r\n"], []),
}


def byte_row(args, name):
    make, with_view, present, absent = ROWS[name]
    data = make()
    result, _ = count_data(args.wordcount, data, deadline=120)
    for text in present:
        check(text in result.output, "%r not on the screen" % text)
    for text in absent:
        check(text not in result.output[len(b"\x1b[H\x1b[2J>> ZORVALE <<"):],
              "%r on the screen" % text)
    if with_view:
        view_data(args.wordview, data, deadline=120)
    return 0


LINE = b"alfa beta gama\r\n"  # 16 bytes: a 4 KiB block holds whole lines
BLOCK = LINE * (4096 // len(LINE))
# Appends blocks to the file named by argv[1], up to argv[2] of them, a
# little slower than they are read; says so after the first.
WRITER = """
import os, sys, time
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_APPEND)
block = %r
os.write(fd, block)
print("writing", flush=True)
for i in range(1, int(sys.argv[2])):
    os.write(fd, block)
    time.sleep(0.001)
""" % BLOCK


def growing_file(args):
    """A writer appends whole blocks while wordcount reads: every prefix it
    can see ends on a line end, so the three counts must be equal."""
    first, most = 256, 4096
    with workdir() as d:
        path = write_file(d, BLOCK * first)
        writer = subprocess.Popen([sys.executable, "-c", WRITER, path, str(most)],
                                  stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        try:
            check(writer.stdout.readline() == b"writing\n", "the writer did not start")
            result = count_in(args.wordcount, d, deadline=120, filter_too=False)
        finally:
            writer.terminate()
            writer.wait()
        blocks = os.path.getsize(path) // len(BLOCK)
    m = re.search(rb"\r\n\r\nALFA - (\d+)\r\n", result.output)
    check(m is not None, "no count of ALFA: %r" % result.output[:300])
    n = int(m.group(1))
    lines = len(BLOCK) // len(LINE)
    check(first * lines <= n <= blocks * lines,
          "%d lines counted; the file had %d to %d" % (n, first * lines, blocks * lines))
    order = [b"ALFA", b"BETA", b"GAMA"]
    same(result.output, reference.wordcount_screen(NAME, order, dict.fromkeys(order, n)),
         "wordcount screen for %d lines" % n)
    print("counted %d lines; the file grew from %d to %d" % (n, first * lines, blocks * lines))
    return 0


CASES = {name: (lambda args, name=name: byte_row(args, name)) for name in ROWS}
CASES["growing_file"] = growing_file

if __name__ == "__main__":
    sys.exit(main(CASES))
