#!/usr/bin/env python3
"""wordcount as a filter at 1, 2, 4 and all cores, beside the peers at one core.

  bench/threads.py --build BUILD --corpus CORPUS [--rounds N] [--results FILE]
                   [--peers DIR]

Each run is `taskset -c CPUS wordcount [OPTIONS] FILE > /dev/null` under the
launcher, which gives its wall time, its CPU time (user and system) and its
peak memory; the cores are 0, 0-1, 0-3 and every one the machine has. The
rounds interleave the core counts, and the table gives medians. Each text's
listings at every core count are checked once against those at one core,
byte for byte.

Beside the corpora of make bench, the texts whose vocabulary grows where
threads met it late: the English book followed by a word list of 100,000
new words; 20 MiB of the book, then 1.5 million new words; one word
repeated; a million words sorted and reverse-sorted (timed with
--listing=all, as their pre-order listing would write n(n-1)/2 blanks); and
a text of separators with a word at its end. They are made once, from a
fixed seed, into the corpus directory.

Ctrl-C is typed on a pseudo-terminal at delays from the Enter that takes the
name of the text whose vocabulary grows at its end, so that it comes in every
phase (count, merge, settling, listing); the table gives the time to the
program's end.

The peers (../shared/peers/build.sh: the C counter of the public count-words
benchmark with its table sized for the vocabulary, and its fastest Rust
counter) read the text on standard input, pinned to one core.
"""

import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import time

import driver

HERE = os.path.dirname(os.path.abspath(__file__))
BEGIN_MARK = "<!-- threads: begin -->"
END_MARK = "<!-- threads: end -->"
MIB = 1 << 20

# name, title, options
TEXTS = [("english-10x", "English (pg2600.txt ten times)", []),
         ("zipf-200k-32m", "Zipf, 200k vocabulary", []),
         ("zipf-1m-32m", "Zipf, 1M vocabulary", []),
         ("derived-1m-32m", "long derived words", []),
         ("zipf-1m-256m", "Zipf, 1M vocabulary, 256 MiB", []),
         ("zipf-20k-32m-utf8", "Zipf 20k in UTF-8", []),
         ("zipf-20k-32m-utf16", "the same words in UTF-16", []),
         ("book-then-list", "the book, then 100,000 new words", []),
         ("book-then-1.5m", "20 MiB of the book, then 1.5M new words", []),
         ("one-word", "one word repeated", []),
         ("sorted-1m", "1M words sorted (--listing=all)", ["--listing=all"]),
         ("reversed-1m", "1M words reverse-sorted (--listing=all)", ["--listing=all"]),
         ("separators", "separators, a word at the end", [])]
# Peers' table sizes by the vocabulary they meet.
PEER_SLOTS = {"english-10x": 16, "zipf-200k-32m": 19, "zipf-1m-32m": 21, "derived-1m-32m": 21, "zipf-1m-256m": 21}
# The texts whose peak memory is reckoned per distinct word, to see it stay
# flat as the text grows.
PER_WORD = ["zipf-1m-32m", "zipf-1m-256m"]


class RunFailed(Exception):
    pass


def new_words(r, n):
    seen, words = set(), []
    while len(words) < n:
        w = "".join(r.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(r.randint(5, 12)))
        if w not in seen:
            seen.add(w)
            words.append(w)
    return words


def first_words(source, target, size):
    """The first size bytes of source, cut after its last separator there."""
    if os.path.exists(target):
        return
    with open(source, "rb") as f:
        data = f.read(size)
    cut = max(data.rfind(b" "), data.rfind(b"\n"))
    with open(target, "wb") as f:
        f.write(data[:cut + 1])


def distinct_words(program, path):
    """The distinct words of a text, as --totals reports them."""
    out = subprocess.run([program, "--totals", "--listing=repeated", path], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, check=True).stdout.decode("latin-1")
    return int(re.search(r">> Total: [0-9]+ \S+, ([0-9]+)", out).group(1))


def make_texts(corpus, english):
    first_words(os.path.join(corpus, "zipf-1m-1g.txt"), os.path.join(corpus, "zipf-1m-256m.txt"), 256 * MIB)
    stamp = os.path.join(corpus, "threads.stamp")
    if os.path.exists(stamp):
        return
    print("generating the texts of the threads' table in %s" % corpus, flush=True)
    r = random.Random(26)
    with open(english, "rb") as f:
        book = f.read()
    book20 = (book * (20 * MIB // len(book) + 1))[:20 * MIB]
    words = new_words(r, 1500000)
    listed = "\n".join(words).encode() + b"\n"

    def write(name, data):
        with open(os.path.join(corpus, name + ".txt"), "wb") as f:
            f.write(data)

    write("book-then-list", (book * 10)[:32 * MIB - 1100000] + b"\n" + "\n".join(words[:100000]).encode() + b"\n")
    write("book-then-1.5m", book20 + b"\n" + listed)
    write("one-word", b"palavra " * (4 * MIB))
    ordered = sorted(words[:1000000])
    write("sorted-1m", "\n".join(ordered).encode() + b"\n")
    write("reversed-1m", "\n".join(reversed(ordered)).encode() + b"\n")
    write("separators", (b".,;: 123 456 -- !! ?? \r\n" * (32 * MIB // 24 + 1))[:32 * MIB] + b"fim\n")
    open(stamp, "w").close()


def launched(launcher, argv, stdin=subprocess.DEVNULL):
    """(wall seconds, CPU seconds, peak RSS in KiB) of argv under the launcher."""
    seconds, status, rss, cpu = driver.launched_with_cpu(launcher, argv, stdin=stdin, stdout=subprocess.DEVNULL,
                                                         start_new_session=True)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise RunFailed("%s ended with status %d" % (" ".join(argv), status))
    return seconds, cpu, rss


def cpu_sets():
    n = len(os.sched_getaffinity(0))
    sets = [(str(k), "0" if k == 1 else "0-%d" % (k - 1)) for k in sorted({1, 2, 4, n}) if k <= n]
    return sets


def check_same(program, path, options, cores):
    outs = set()
    for _, cpus in cores:
        outs.add(subprocess.run(["taskset", "-c", cpus, program] + options + [path], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, check=True).stdout)
    if len(outs) != 1:
        raise RunFailed("%s: the listings differ between core counts" % path)


def peers(directory):
    found = []
    for name in ["optc16", "optc19", "optc21", "rust-unsafe"]:
        p = os.path.join(directory, name)
        if os.path.exists(p):
            found.append(p)
    return found


CTRL_C_DELAYS = [0.005, 0.02, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.6]


def ctrl_c_times(program, path, cpus):
    """(delay, phase, seconds to the end) of Ctrl-C typed at each delay."""
    import ptyterm
    rows = []
    for delay in CTRL_C_DELAYS:
        t = ptyterm.start(["/usr/bin/taskset", "-c", cpus, os.path.abspath(program)], os.getcwd())
        ptyterm.read_until(t, b"Nome do arquivo: ")
        ptyterm.send(t, os.path.abspath(path).encode() + b"\r")
        start = time.monotonic()
        while time.monotonic() - start < delay:
            ptyterm.pump(t, 0.001)
        sent = time.monotonic()
        ptyterm.send(t, b"\x03")
        status = ptyterm.wait_exit(t, 10)
        took = time.monotonic() - sent
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 255:
            raise RunFailed("Ctrl-C at %.0f ms: %s" % (delay * 1000, ptyterm.describe(status)))
        rows.append((delay, "listing" if b"Pre-Ordem" in bytes(t.out) else "counting", took))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--results")
    parser.add_argument("--peers", help="where ../shared/peers/build.sh built the peers")
    args = parser.parse_args()
    program = os.path.join(args.build, "programs", "wordcount", "wordcount")
    launcher = os.path.join(args.build, "bench", "launch")
    english = os.path.join(HERE, "..", "..", "shared", "corpus", "pg2600.txt")
    make_texts(args.corpus, english)
    cores = cpu_sets()
    path = {name: os.path.join(args.corpus, name + ".txt") for name, _, _ in TEXTS}
    for name, _, options in TEXTS:
        check_same(program, path[name], options, cores)
    peer_programs = peers(args.peers) if args.peers else []
    wall, cpu, rss, peer_wall, peer_rss = {}, {}, {}, {}, {}
    for i in range(args.rounds):
        print("threads: round %d of %d" % (i + 1, args.rounds), flush=True)
        for name, _, options in TEXTS:
            for k, cpus in cores:
                w, c, m = launched(launcher, ["/usr/bin/taskset", "-c", cpus, program] + options + [path[name]])
                wall.setdefault((name, k), []).append(w)
                cpu.setdefault((name, k), []).append(c)
                rss.setdefault((name, k), []).append(m)
            for peer in peer_programs:
                base = os.path.basename(peer)
                if base.startswith("optc") and "optc%d" % PEER_SLOTS.get(name, 21) != base:
                    continue
                with open(path[name], "rb") as f:
                    w, _, m = launched(launcher, ["/usr/bin/taskset", "-c", "0", peer], stdin=f)
                peer_wall.setdefault((name, base), []).append(w)
                peer_rss.setdefault((name, base), []).append(m)
    med = statistics.median
    ks = [k for k, _ in cores]
    head = "| text | " + " | ".join("%s core%s" % (k, "" if k == "1" else "s") for k in ks)
    lines = ["Filter runs `taskset -c CPUS wordcount FILE > /dev/null`, medians of %d interleaved rounds: "
             "wall time (speed against one core), CPU time against one core's, peak memory against one "
             "core's." % args.rounds, "",
             head + " |", "| --- |" + " --- |" * len(ks)]
    for name, title, _ in TEXTS:
        one_w, one_c, one_m = med(wall[(name, "1")]), med(cpu[(name, "1")]), max(rss[(name, "1")])
        cells = []
        for k in ks:
            w, c, m = med(wall[(name, k)]), med(cpu[(name, k)]), max(rss[(name, k)])
            if k == "1":
                cells.append("%.3f s, %.1f MB" % (w, m / 1000))
            else:
                cells.append("%.3f s (%.2fx), CPU %.2f, mem %.2f" % (w, one_w / w, c / one_c, m / one_m))
        lines.append("| %s | %s |" % (title, " | ".join(cells)))
    if peer_programs:
        lines += ["", "The peers at one core on the same texts (their output to /dev/null):", "",
                  "| text | wordcount, 1 core | peer | peer's time | speed against the peer | peer's memory |",
                  "| --- | --- | --- | --- | ---: | ---: |"]
        for name, title, _ in TEXTS:
            for (n, base), times in sorted(peer_wall.items()):
                if n != name:
                    continue
                one = med(wall[(name, "1")])
                lines.append("| %s | %.3f s, %.1f MB | %s | %.3f s | %.2fx | %.1f MB |"
                             % (title, one, max(rss[(name, "1")]) / 1000, base, med(times), med(times) / one,
                                max(peer_rss[(n, base)]) / 1000))
    if peer_programs:
        # One column per peer, the C counter's (its table sized for each text) last.
        others = [os.path.basename(p) for p in peer_programs if not os.path.basename(p).startswith("optc")]
        lines += ["", "Peak memory per distinct word at one core, as the same vocabulary's text grows:", "",
                  "| text | distinct words | wordcount | %s |" % " | ".join(others + ["C counter"]),
                  "| --- |" + " ---: |" * (3 + len(others))]
        for name in PER_WORD:
            title = next(t for n, t, _ in TEXTS if n == name)
            words = distinct_words(program, path[name])
            optc = "optc%d" % PEER_SLOTS[name]
            memories = [max(rss[(name, "1")])] + [max(peer_rss.get((name, base), [0])) for base in others + [optc]]
            lines.append("| %s | {:,} | %s |".format(words)
                         % (title, " | ".join("%.0f B" % (m * 1024 / words) if m else "" for m in memories)))
    grown = path["book-then-1.5m"]
    lines += ["", "Ctrl-C on a pseudo-terminal, typed at delays from the Enter that takes the name of the "
              "text whose vocabulary grows at its end; the time to the program's end (exit code 255):", "",
              "| cores | " + " | ".join("%.0f ms" % (d * 1000) for d in CTRL_C_DELAYS) + " |",
              "| --- |" + " ---: |" * len(CTRL_C_DELAYS)]
    for k, cpus in cores[1:]:
        rows = ctrl_c_times(program, grown, cpus)
        lines.append("| %s | %s |" % (k, " | ".join("%.1f ms%s" % (took * 1000, " (listing)" if phase == "listing"
                                                                    else "") for _, phase, took in rows)))
    print("\n".join(lines))
    if args.results:
        driver.write_results(args.results, lines, BEGIN_MARK, END_MARK, "\n## Counting in threads\n\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RunFailed as e:
        print("bench: %s" % e, file=sys.stderr)
        sys.exit(1)
