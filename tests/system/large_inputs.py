"""Whole runs on large inputs: big counts, a deep chain, long words, binary
data and accented text, each screen compared byte for byte."""

import os
import random
import sys

import reference
from reference import IN_ORDER, PRE_ORDER
from systest import check, count_data, main, section, view_data

HERE = os.path.dirname(os.path.abspath(__file__))


def spellings(word, r):
    """word in a random mix of cases."""
    return bytes(c - 32 if 97 <= c <= 122 and r.random() < 0.5 else c for c in word)


def big_counts(args):
    # Counts past both 16-bit limits, and right at them.
    wanted = {b"o": 100000, b"tres": 65536, b"rato": 65535, b"dois": 32768,
              b"gato": 32767, b"e": 40001, b"um": 1}
    r = random.Random(16)
    tokens = [w for w, n in wanted.items() for _ in range(n)]
    r.shuffle(tokens)
    seps = [b" ", b"\r\n", b"\t", b", ", b". ", b" - "]
    data = b"".join(spellings(t, r) + r.choice(seps) for t in tokens)
    result, words = count_data(args.wordcount, data, deadline=120)
    for w, n in wanted.items():
        line = w.upper() + b" - " + str(n).encode() + b"\r\n"
        check(result.output.count(line) == (2 if n == 1 else 3),
              "line %r not in every listing it belongs to" % line)
    return 0


def ascending_words(n, r):
    first = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    rest = first + b"0123456789_"
    words = set()
    while len(words) < n:
        size = r.randrange(1, 12)
        words.add(bytes([r.choice(first)]) + bytes(r.choice(rest) for _ in range(size - 1)))
    return sorted(words)


# Lower case and accented spellings of the plain letters.
ACCENTED = {ord("A"): [0xA0, 0xC6, 0xB5], ord("C"): [0x87, 0x80], ord("E"): [0x82, 0x90],
            ord("O"): [0xE4, 0xE2], ord("U"): [0xA3, 0x9A], ord("I"): [0xA1, 0xD6]}


def disguise(word, r):
    out = bytearray()
    for c in word:
        if c in ACCENTED and r.random() < 0.2:
            out.append(r.choice(ACCENTED[c]))
        elif 65 <= c <= 90 and r.random() < 0.5:
            out.append(c + 32)
        else:
            out.append(c)
    return bytes(out)


def chain(args):
    r = random.Random(5000)
    words = ascending_words(5000, r)
    data = b"".join(disguise(w, r) + r.choice([b"\r\n", b" ", b";\t"]) for w in words)
    result, read = count_data(args.wordcount, data, deadline=120)
    check(read == words, "the text does not hold the chain it was made from")
    lines = section(result.output, PRE_ORDER)
    check(len(lines) == len(words), "pre-order lists %d lines, not %d" % (len(lines), len(words)))
    for i, (shown, w) in enumerate(zip(lines, words)):
        check(shown == b" " * i + w + b" - 1", "pre-order line %d: %r" % (i + 1, shown[:300]))
    view_data(args.wordview, data, deadline=120)
    return 0


def long_words(args):
    # Exactly the cut: 300 letters, a blank and a word that ends the file.
    result, _ = count_data(args.wordcount, b"a" * 300 + b" bc")
    for listing, indent in ((PRE_ORDER, b" "), (IN_ORDER, b"")):
        check(section(result.output, listing) == [b"A" * 255 + b" - 1", indent + b"BC - 1"],
              "300 letters and bc not listed as 255 letters and BC")
    view_data(args.wordview, b"a" * 300 + b" bc")

    r = random.Random(255)
    parts = [b"x" * 255 + b"1 ", b"X" * 255 + b"2\r\n",  # one word once cut
             b"q" * 254 + b" ", b"q" * 255 + b" ", b"q" * 256 + b" ",
             b"\xb5" + b"b" * 253 + b"\x87\xc6o" + b" ", b"k9_" * 400 + b"\r\n"]
    for size in (1000, 5000, 70000):
        parts.append(bytes([r.choice(b"mnp")]) + bytes(r.choice(b"abc_019") for _ in range(size)) + b"\r\n")
    body = b"".join(parts)
    # The longest word runs over the edge of the first 64 KiB of the file.
    data = body + b"w" * 300 + b"\r\n" + body
    result, words = count_data(args.wordcount, data)
    check(b"X" * 255 + b" - 4\r\n" in result.output and b"Q" * 255 + b" - 4\r\n" in result.output,
          "words equal in their first 255 letters are not one")
    check(max(len(w) for w in words) == 255, "no word was cut")
    view_data(args.wordview, data)
    return 0


def binary_bytes(size, seed):
    """Random bytes of every value. Each 26 comes right behind two letters,
    where it ends a word and is passed, so that all of it is read."""
    r = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        b = r.randrange(256)
        out += b"Qz\x1a" if b == 26 else bytes([b])
    return bytes(out)


def binary(args):
    body = binary_bytes(300000, 850)
    check(len(set(body)) == 256 and body.count(0) > 500, "the data lacks some byte value")
    # After this 26 the search for a word's start stops: nothing behind it counts.
    data = body + b"\r\n \x1a nunca contado\r\n"
    result, words = count_data(args.wordcount, data, deadline=120)
    check(words == reference.read_words(body + b"\r\n") and len(words) > 20000,
          "the expectation does not cover the data")
    check(b"NUNCA - " not in result.output, "words behind the end were counted")
    small = binary_bytes(25000, 437) + b" \x1a\x00tail"
    view_data(args.wordview, small, deadline=120)
    return 0


def cp850(args):
    with open(os.path.join(HERE, "fixtures", "acentos.txt"), "rb") as f:
        data = f.read()
    result, words = count_data(args.wordcount, data)
    check(words.count(b"ACAO") == 3, "Ação, acao and ACAO are not one word")
    check(b"ACAO - 3" in section(result.output, IN_ORDER), "ACAO not counted 3 times")
    for w in (b"MA", b"ANA", b"R", b"VES", b"AGUA", b"CORACAO"):
        check(w in words, "%r missing" % w)
    view_data(args.wordview, data)
    return 0


CASES = {"big_counts": big_counts, "chain": chain, "long_words": long_words,
         "binary": binary, "cp850": cp850}

if __name__ == "__main__":
    sys.exit(main(CASES))
