#!/usr/bin/env python3
"""Times wordcount on the generated corpora against two shell counters.

wordcount runs on a pseudo-terminal that is its controlling terminal: the
driver types the file name, presses Enter at every pause as its prompt
appears, and reads the output as fast as it comes. One run is timed from
start to exit; the peak resident memory comes from wordcount's rusage.
A small launcher between the driver and wordcount reports the peak memory,
as exec keeps the high-water mark of the larger image it replaces. The
first run's listings are checked against the word rules.
"""

import argparse
import fcntl
import os
import platform
import pty
import re
import select
import statistics
import struct
import subprocess
import sys
import termios
import time

NAME_PROMPT = b"Nome do arquivo: "
PAUSE_PROMPT = b">> Tecle <enter> para continuar..."
CLOSING = b">> FIM! <<\r\n"
PRE_ORDER = b">> Dados Identados em Pre-Ordem <<"
IN_ORDER = b">> Salvar em Disco: dados em ordem alfabetica [sem remocao]"
REPEATED = b">> Salvar em Disco: dados em ordem alfabetica [com remocao]"
RUN_DEADLINE = 120.0

PIPELINE = "tr -cs 'A-Za-z' '\\n' < \"$1\" | tr a-z A-Z | sort | uniq -c > /dev/null"
AWK = "awk '{for(i=1;i<=NF;i++) c[toupper($i)]++} END{for(w in c) print c[w], w}' \"$1\" > /dev/null"


class RunFailed(Exception):
    pass


def run_wordcount(launcher, program, path, keep_output=False):
    """One dialogue with wordcount. Returns (seconds, counting seconds, peak
    RSS in KiB, output); the counting runs from the typed name to the heading
    that follows it."""
    report_r, report_w = os.pipe()
    os.set_inheritable(report_w, True)
    start = time.perf_counter()
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.close(report_r)
            os.execv(launcher, [launcher, str(report_w), program])
        finally:
            os._exit(127)
    os.close(report_w)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    # What is expected next, and what to type when it comes; the heading
    # after the counting marks its end.
    steps = [(NAME_PROMPT, path.encode() + b"\r"), (PRE_ORDER, None)]
    steps += [(PAUSE_PROMPT, b"\r")] * 3 + [(CLOSING, b"\r")]
    marks = []
    chunks = []
    window = b""
    total = 0
    deadline = time.monotonic() + RUN_DEADLINE
    try:
        while True:
            if time.monotonic() > deadline:
                raise RunFailed("no end after %.0f s" % RUN_DEADLINE)
            ready, _, _ = select.select([master], [], [], 1.0)
            if not ready:
                continue
            try:
                data = os.read(master, 1 << 16)
            except OSError:  # EIO: the program closed its terminal
                break
            if not data:
                break
            total += len(data)
            if keep_output:
                chunks.append(data)
            if steps:
                window += data
                while steps and steps[0][0] in window:
                    prompt, keys = steps.pop(0)
                    window = window[window.index(prompt) + len(prompt):]
                    marks.append(time.perf_counter())
                    if keys:
                        os.write(master, keys)
                window = window[-64:]
    finally:
        os.close(master)
        os.waitpid(pid, 0)
        seconds = time.perf_counter() - start
        with os.fdopen(report_r) as f:
            report = f.read().split()
    if len(report) != 2:
        raise RunFailed("the launcher gave no report")
    status, rss = int(report[0]), int(report[1])
    if steps or not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise RunFailed("wordcount ended with status %d after %d bytes, waiting for %r"
                        % (status, total, steps[0][0] if steps else None))
    return seconds, marks[1] - marks[0], rss, b"".join(chunks)


def run_shell(script, path):
    env = dict(os.environ, LC_ALL="C")
    start = time.perf_counter()
    subprocess.run(["sh", "-c", script, "sh", path], env=env, check=True)
    return time.perf_counter() - start


# The word rules: accented letters of code page 850 as plain ones, upper
# case, a letter followed by letters, digits and underscores.
FOLD = bytes.maketrans(
    bytes([0x87, 0xA0, 0x82, 0xA1, 0xA2, 0xA3, 0x85, 0xC6, 0xE4, 0x83, 0x88, 0x93, 0x81,
           0x80, 0xB5, 0x90, 0xD6, 0xE0, 0xE9, 0xB7, 0xC7, 0xE5, 0xB6, 0xD2, 0xE2, 0x9A]),
    b"caeiouaaoaeouCAEIOUAAOAEOU")
WORD = re.compile(rb"[A-Z][A-Z0-9_]*")


def expected_listings(path):
    """The three listings that the word rules and plain insertion give."""
    with open(path, "rb") as f:
        text = f.read()
    if b"\x1a" in text:
        raise RunFailed("the corpus holds byte 26")
    counts = {}
    for w in WORD.findall(text.translate(FOLD).upper()):
        counts[w[:255]] = counts.get(w[:255], 0) + 1
    left, right, root = {}, {}, None
    for w in counts:  # in order of first occurrence
        if root is None:
            root = w
            continue
        p = root
        while True:
            side = right if w > p else left
            if p not in side:
                side[p] = w
                break
            p = side[p]
    pre, stack = [], [(root, 0)] if root is not None else []
    while stack:
        w, depth = stack.pop()
        pre.append(b" " * depth + w + b" - %d" % counts[w])
        if w in right:
            stack.append((right[w], depth + 1))
        if w in left:
            stack.append((left[w], depth + 1))
    ordered = sorted(counts)
    return (pre, [w + b" - %d" % counts[w] for w in ordered],
            [w + b" - %d" % counts[w] for w in ordered if counts[w] != 1])


def listing_after(output, heading):
    lines = output.split(b"\r\n")
    at = next(i for i, line in enumerate(lines) if line.endswith(heading))
    end = lines.index(b"", at + 2)
    return lines[at + 2:end]


def check_output(output, path):
    for got, want, name in zip((listing_after(output, h) for h in (PRE_ORDER, IN_ORDER, REPEATED)),
                               expected_listings(path), ("pre-order", "alphabetical", "repeated")):
        if got != want:
            first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
            raise RunFailed("%s listing differs at line %d (%d lines, expected %d)"
                            % (name, first + 1, len(got), len(want)))


def spread(times):
    return "%.3f s (%.3f-%.3f)" % (statistics.median(times), min(times), max(times))


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return "%s, %d cores, Linux %s" % (model, os.cpu_count(), platform.release())


def micro_table(path):
    import json
    with open(path) as f:
        report = json.load(f)
    rows = ["| micro-benchmark | time per iteration | rate |", "| --- | --- | --- |"]
    for b in report["benchmarks"]:
        rate = []
        if "bytes_per_second" in b:
            rate.append("%.0f MB/s" % (b["bytes_per_second"] / 1e6))
        if "items_per_second" in b:
            per = b["items_per_second"]
            rate.append("%.1f M words/s" % (per / 1e6) if per >= 1e6 else "%.0f k words/s" % (per / 1e3))
        rows.append("| %s | %.2f %s | %s |" % (b["name"], b["real_time"], b["time_unit"], ", ".join(rate)))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--wordcount", required=True)
    parser.add_argument("--launch", required=True, help="the launcher that reports wordcount's peak memory")
    parser.add_argument("--corpus", required=True,
                        help="directory with corpus-32m.txt, corpus-16m.txt and corpus-32m-utf8.txt")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--micro", help="JSON report of the micro-benchmarks, for the results")
    parser.add_argument("--results", help="markdown file to write the table to")
    args = parser.parse_args()

    program = os.path.abspath(args.wordcount)
    launcher = os.path.abspath(args.launch)
    big = os.path.join(args.corpus, "corpus-32m.txt")
    small = os.path.join(args.corpus, "corpus-16m.txt")
    utf8 = os.path.join(args.corpus, "corpus-32m-utf8.txt")
    # The name is typed into a 126-character line.
    big_name, small_name, utf8_name = (p if len(p) < 120 else os.path.relpath(p)
                                       for p in map(os.path.abspath, (big, small, utf8)))

    print("checking the listings of wordcount on %s" % big, flush=True)
    _, _, _, output = run_wordcount(launcher, program, big_name, keep_output=True)
    check_output(output, big)
    # The UTF-8 form gives the listings of the code page 850 one.
    _, _, _, output = run_wordcount(launcher, program, utf8_name, keep_output=True)
    check_output(output, big)
    print("warming up", flush=True)
    run_wordcount(launcher, program, small_name)
    run_shell(PIPELINE, big)
    run_shell(AWK, big)

    t_big, t_small, t_pipe, t_awk, rss_big, rss_small = [], [], [], [], [], []
    c_big, c_small = [], []
    t_utf8, c_utf8 = [], []
    for i in range(args.runs):
        print("round %d of %d" % (i + 1, args.runs), flush=True)
        s, c, rss, _ = run_wordcount(launcher, program, big_name)
        t_big.append(s)
        c_big.append(c)
        rss_big.append(rss)
        s, c, rss, _ = run_wordcount(launcher, program, small_name)
        t_small.append(s)
        c_small.append(c)
        rss_small.append(rss)
        s, c, _, _ = run_wordcount(launcher, program, utf8_name)
        t_utf8.append(s)
        c_utf8.append(c)
        t_pipe.append(run_shell(PIPELINE, big))
        t_awk.append(run_shell(AWK, big))

    m_big, m_small = statistics.median(t_big), statistics.median(t_small)
    m_pipe, m_awk = statistics.median(t_pipe), statistics.median(t_awk)
    mib = lambda p: os.path.getsize(p) / (1 << 20)
    rows = [
        "| measure | result |",
        "| --- | --- |",
        "| wordcount, %.0f MiB corpus, median (min-max) of %d | %s |" % (mib(big), args.runs, spread(t_big)),
        "| wordcount, %.0f MiB corpus | %s |" % (mib(small), spread(t_small)),
        "| wordcount, %.0f MiB corpus in UTF-8 (%.0f MiB) | %s |" % (mib(big), mib(utf8), spread(t_utf8)),
        "| `tr \\| tr \\| sort \\| uniq -c`, %.0f MiB | %s |" % (mib(big), spread(t_pipe)),
        "| `awk` counter, %.0f MiB | %s |" % (mib(big), spread(t_awk)),
        "| pipeline / wordcount | %.1fx |" % (m_pipe / m_big),
        "| awk / wordcount | %.1fx |" % (m_awk / m_big),
        "| wordcount %.0f MiB / %.0f MiB time, whole run | %.2f |" % (mib(big), mib(small), m_big / m_small),
        "| wordcount %.0f MiB / %.0f MiB time, counting alone | %.2f (%.3f s / %.3f s) |"
        % (mib(big), mib(small), statistics.median(c_big) / statistics.median(c_small),
           statistics.median(c_big), statistics.median(c_small)),
        "| wordcount UTF-8 / code page 850 time, whole run | %.2f |" % (statistics.median(t_utf8) / m_big),
        "| wordcount UTF-8 / code page 850 time, counting alone | %.2f (%.3f s / %.3f s) |"
        % (statistics.median(c_utf8) / statistics.median(c_big), statistics.median(c_utf8),
           statistics.median(c_big)),
        "| wordcount peak RSS, %.0f MiB corpus | %.1f MiB |" % (mib(big), max(rss_big) / 1024),
        "| wordcount peak RSS, %.0f MiB corpus | %.1f MiB |" % (mib(small), max(rss_small) / 1024),
    ]
    lines = ["Machine: " + machine(), ""] + rows
    if args.micro and os.path.exists(args.micro):
        lines += [""] + micro_table(args.micro)
    print()
    print("\n".join(lines))
    if args.results:
        with open(args.results, "w") as f:
            f.write("# Benchmark results\n\n")
            f.write("Whole runs of `wordcount` through a pseudo-terminal (file name typed, Enter at each\n"
                    "pause, all output read), from start to exit, against two shell counters on the same\n"
                    "file with `LC_ALL=C` and output to /dev/null, in interleaved rounds after a warm-up.\n"
                    "\"Counting alone\" runs from the typed name to the heading that follows the counting.\n"
                    "The corpora come from `bench/make_corpus`: Portuguese-like text in code page 850, lines\n"
                    "of about 70 bytes, about 20,000 distinct words in a Zipf-like distribution, and the\n"
                    "32 MiB one again in UTF-8. Made by\n"
                    "`make bench`. Ratios are of medians; the extremes show how much single runs vary\n"
                    "with the load of the machine.\n\n")
            f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RunFailed as e:
        print("bench: %s" % e, file=sys.stderr)
        sys.exit(1)
