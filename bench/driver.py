#!/usr/bin/env python3
"""Times wordcount on the benchmark corpora against three other counters.

wordcount runs on a pseudo-terminal that is its controlling terminal (the
harness of the tests, tests/lib/ptyterm.py): the driver types the file name,
presses Enter at every pause as its prompt appears, and reads the output as
fast as it comes. A whole run is timed from
start to exit; "counting" runs from the typed name to the heading of the
first listing. On the lists of sorted words only that is timed: the program
is then stopped with Ctrl-C, as its pre-order listing would write n(n-1)/2
blanks. The peak resident memory comes from a small launcher between the
driver and the program, as exec keeps the high-water mark of the larger
image it replaces. Each text's whole screen is checked once against the word
rules and plain insertion (tests/lib/reference.py).

wordcount also runs as a filter, the name given and its output to /dev/null,
the like-for-like run against the peers; its listings are checked once
against those of the screen. The filter with --by-count, in the same rounds,
gives the cost of the order by count.

The peers run on the same texts in the same rounds, with LC_ALL=C and their
output to /dev/null: the sort | uniq -c pipeline, an awk counter, and the
plain C counter of bench/hashcount.c with its table sized for the text.

wordview's filter, the name given and its words to /dev/null, runs beside
tr -cs A-Za-z '\n', which splits the text into words as plainly; its words
are checked once against the word rules.
"""

import argparse
import json
import os
import platform
import statistics
import subprocess
import sys
import time

import ptyterm
import reference
from reference import NAME_PROMPT, PRE_ORDER

RUN_DEADLINE = 300.0
CTRL_C = b"\x03"

PIPELINE = "tr -cs 'A-Za-z' '\\n' < \"$1\" | tr a-z A-Z | sort | uniq -c > /dev/null"
SPLIT = "exec tr -cs 'A-Za-z' '\\n' < \"$1\" > /dev/null"
AWK = "awk '{for(i=1;i<=NF;i++) c[toupper($i)]++} END{for(w in c) print c[w], w}' \"$1\" > /dev/null"

TEXTS = [("english-10x", "English text (pg2600.txt ten times)"),
         ("zipf-20k-32m", "Zipf text, 20k-word vocabulary"),
         ("zipf-200k-32m", "Zipf text, 200k-word vocabulary"),
         ("zipf-1m-32m", "Zipf text, 1M-word vocabulary"),
         ("derived-1m-32m", "Zipf text, 1M words derived from shared roots")]
# Texts of 1 GiB, counted to the first heading and as a filter, in fewer
# rounds.
LARGE = [("english-1g", "English text, 1 GiB"),
         ("zipf-1m-1g", "Zipf text, 1M-word vocabulary, 1 GiB")]
LARGE_ROUNDS = 3
# cat of a listing's bytes to the terminal in the mode wordcount writes in.
CAT = "stty raw -echo < /dev/tty; exec cat \"$1\" > /dev/tty"
SCALING = ["zipf-20k-16m", "zipf-20k-32m", "zipf-20k-64m", "zipf-20k-256m"]
SORTED = ["sorted-30000", "sorted-200000"]
# The 20k text in other codes beside its code page 850 form: the same
# listings, in about the same time.
CP850 = "zipf-20k-32m"
FORMS = [("zipf-20k-32m-cp1252", "Windows-1252"), ("zipf-20k-32m-utf8", "UTF-8"),
         ("zipf-20k-32m-utf16", "UTF-16")]

BEGIN_MARK = "<!-- make bench: begin -->"
END_MARK = "<!-- make bench: end -->"


class RunFailed(Exception):
    pass


def launched_with_cpu(launcher, argv, **kwargs):
    """Runs argv under the launcher; returns (seconds, status, peak RSS in
    KiB, CPU seconds)."""
    report_r, report_w = os.pipe()
    start = time.perf_counter()
    subprocess.run([launcher, str(report_w)] + argv, pass_fds=(report_w,), check=False, **kwargs)
    seconds = time.perf_counter() - start
    os.close(report_w)
    with os.fdopen(report_r) as f:
        report = f.read().split()
    if len(report) != 3:
        raise RunFailed("the launcher gave no report for %s" % argv[0])
    return seconds, int(report[0]), int(report[1]), int(report[2]) / 1e6


def launched(launcher, argv, **kwargs):
    """Runs argv under the launcher; returns (seconds, status, peak RSS in KiB)."""
    return launched_with_cpu(launcher, argv, **kwargs)[:3]


def run_wordcount(launcher, program, path, stop_at_listing=False):
    """One dialogue with wordcount on a terminal of 80x25. Returns (seconds,
    counting seconds, peak RSS in KiB, output)."""
    report_r, report_w = os.pipe()
    name = path.encode()
    # The heading after the counting marks its end.
    if stop_at_listing:
        answers = [(NAME_PROMPT, name + b"\r", 1), (PRE_ORDER, CTRL_C, 1)]
    else:
        answers = reference.wordcount_answers(name)
        answers.insert(1, (PRE_ORDER, b"", 1))
    try:
        result = ptyterm.run([launcher, str(report_w), program], answers, os.getcwd(), deadline=RUN_DEADLINE,
                             pass_fds=(report_w,))
    finally:
        os.close(report_w)
        with os.fdopen(report_r) as f:
            report = f.read().split()
    if len(report) < 2:
        raise RunFailed("the launcher gave no report")
    status, rss = int(report[0]), int(report[1])
    expected = 255 if stop_at_listing else 0
    if result.timed_out or not os.WIFEXITED(status) or os.WEXITSTATUS(status) != expected:
        raise RunFailed("wordcount ended with status %d after %d bytes%s"
                        % (status, len(result.output), " in time" if result.timed_out else ""))
    marks = [at for at, rule in result.answers if rule <= 1]
    # From the first heading to the last pause, the Enters between included.
    pauses = [at for at, rule in result.answers if rule == 2]
    listing = pauses[-1] - marks[1] if not stop_at_listing else None
    return result.seconds, marks[1] - marks[0], rss, result.output, listing


def listed_bytes(output):
    """The bytes of the three listings, from the first heading to the last pause."""
    start = output.find(PRE_ORDER)
    end = start
    for _ in range(3):
        end = output.find(reference.PAUSE, end + 1)
    return output[start:end + len(reference.PAUSE)]


def run_cat(path):
    """Seconds that cat of the file takes to the same pseudo-terminal."""
    result = ptyterm.run(["/bin/sh", "-c", CAT, "sh", path], [], os.getcwd(), deadline=RUN_DEADLINE)
    if result.timed_out or result.status != 0:
        raise RunFailed("cat of %s ended with status %d" % (path, result.status))
    return result.seconds


def run_filter(launcher, program, path, options=()):
    """wordcount [OPTIONS] FILE > /dev/null (or wordview), no terminal;
    returns (seconds, peak RSS in KiB)."""
    seconds, status, rss = launched(launcher, [program, *options, path], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, start_new_session=True)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise RunFailed("%s as a filter ended with status %d on %s" % (os.path.basename(program), status, path))
    return seconds, rss


def check_filter(program, path, screen):
    """Raises unless the filter's listings are those of the screen."""
    out = subprocess.run([program, path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True).stdout
    diff = reference.difference(out, reference.wordcount_filtered(screen))
    if diff is not None:
        raise RunFailed("%s as a filter: %s" % (path, diff))


def run_shell(script, path):
    env = dict(os.environ, LC_ALL="C")
    start = time.perf_counter()
    subprocess.run(["sh", "-c", script, "sh", path], env=env, check=True)
    return time.perf_counter() - start


def run_hashcount(launcher, program, path, slots):
    seconds, status, rss = launched(launcher, [program, path, str(slots)], stdout=subprocess.DEVNULL)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise RunFailed("hashcount ended with status %d on %s" % (status, path))
    return seconds, rss


def hashcount_vocabulary(program, path):
    """The number of distinct words the C counter finds, to size its table."""
    out = subprocess.run([program, path, "16"], stdout=subprocess.PIPE, check=True).stdout
    return out.count(b"\n")


def check_output(output, words, name):
    """Raises unless the screen is that of the rules for the words of a
    text, its name typed as name; returns the number of distinct words."""
    order, counts = reference.count_words(words)
    diff = reference.difference(output, reference.wordcount_screen(name.encode(), order, counts))
    if diff is not None:
        raise RunFailed("%s: %s" % (name, diff))
    return len(order)


def words_of(path):
    with open(path, "rb") as f:
        return reference.read_words(f.read())


def check_view(program, path, words):
    """Raises unless wordview's filter gives the words of the text, a line each."""
    out = subprocess.run([program, path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True).stdout
    diff = reference.difference(out, b"".join(w + b"\n" for w in words))
    if diff is not None:
        raise RunFailed("wordview %s as a filter: %s" % (path, diff))


def median(times):
    return statistics.median(times)


def spread(times):
    return "%.3f s (%.3f-%.3f)" % (median(times), min(times), max(times))


def mib(kib_values):
    return "%.1f MB" % (max(kib_values) * 1024 / 1e6)


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return "%s, %d cores, Linux %s" % (model, os.cpu_count(), platform.release())


def micro_tables(path):
    """The micro-benchmarks (medians of their repetitions), and the share of
    the word reader in the counting of each text."""
    with open(path) as f:
        report = json.load(f)
    rows = ["| micro-benchmark | time per iteration | rate |", "| --- | --- | --- |"]
    times = {}
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        times[name] = b["real_time"]
        rate = []
        if "bytes_per_second" in b:
            rate.append("%.0f MB/s" % (b["bytes_per_second"] / 1e6))
        if "items_per_second" in b:
            per = b["items_per_second"]
            rate.append("%.1f M words/s" % (per / 1e6) if per >= 1e6 else "%.0f k words/s" % (per / 1e3))
        rows.append("| %s | %.2f %s | %s |" % (name, b["real_time"], b["time_unit"], ", ".join(rate)))
    share = ["| text | ReadWord alone | read, count and settle | the reader's share |", "| --- | --- | --- | --- |"]
    for corpus, _ in TEXTS:
        read, whole = times.get("BM_ReadWord/" + corpus), times.get("BM_CountWords/" + corpus)
        if read and whole:
            share.append("| %s | %.1f ms | %.1f ms | %.0f%% |" % (corpus, read, whole, 100 * read / whole))
    return rows, share


def write_results(path, lines, begin=BEGIN_MARK, end=END_MARK, heading="# Benchmark results\n\n"):
    """Puts the tables between the markers of the results file, keeping what
    stands around them; without the markers, they follow the heading."""
    block = "\n".join([begin] + lines + [end])
    text = ""
    if os.path.exists(path):
        with open(path) as f:
            text = f.read()
    if begin in text and end in text:
        text = text[:text.index(begin)] + block + text[text.index(end) + len(end):]
    else:
        text = text + heading + block + "\n"
    with open(path, "w") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--wordcount", required=True)
    parser.add_argument("--wordview", required=True)
    parser.add_argument("--launch", required=True, help="the launcher that reports a program's peak memory")
    parser.add_argument("--hashcount", required=True, help="the plain C counter")
    parser.add_argument("--corpus", required=True, help="directory of the corpora")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--micro", help="JSON report of the micro-benchmarks, for the results")
    parser.add_argument("--results", help="markdown file to write the tables to")
    args = parser.parse_args()

    program = os.path.abspath(args.wordcount)
    viewer = os.path.abspath(args.wordview)
    launcher = os.path.abspath(args.launch)
    hashcount = os.path.abspath(args.hashcount)
    path = {}
    for name in [t for t, _ in TEXTS + LARGE] + SCALING + SORTED + [f for f, _ in FORMS]:
        p = os.path.abspath(os.path.join(args.corpus, name + ".txt"))
        if not os.path.exists(p):
            raise RunFailed("no corpus %s" % p)
        # The name is typed into a 126-character line.
        path[name] = p if len(p) < 120 else os.path.relpath(p)

    distinct, slots, listed = {}, {}, {}
    for name, _ in TEXTS:
        print("checking the listings of wordcount on %s" % name, flush=True)
        _, _, _, output, _ = run_wordcount(launcher, program, path[name])
        words = words_of(path[name])
        distinct[name] = check_output(output, words, path[name])
        check_view(viewer, path[name], words)
        del words
        listed[name] = os.path.join(args.corpus, name + ".listed")
        with open(listed[name], "wb") as f:
            f.write(listed_bytes(output))
        check_filter(program, path[name], output)
        slots[name] = 2 * hashcount_vocabulary(hashcount, path[name])
    for form, _ in FORMS:
        print("checking the listings of wordcount on %s" % form, flush=True)
        _, _, _, output, _ = run_wordcount(launcher, program, path[form])
        check_output(output, words_of(path[CP850]), path[form])
    print("warming up", flush=True)
    for name, _ in TEXTS:
        run_shell(PIPELINE, path[name])
        run_shell(AWK, path[name])
        run_shell(SPLIT, path[name])
    for name, _ in LARGE:
        slots[name] = 2 * hashcount_vocabulary(hashcount, path[name])

    whole, counting, rss = {}, {}, {}
    c_time, c_rss, pipe, awk = {}, {}, {}, {}
    f_time, f_rss = {}, {}
    b_time, b_rss = {}, {}
    v_time, v_rss, split = {}, {}, {}
    listing, cat = {}, {}

    def filter_and_counter(name):
        """wordcount as a filter and the C counter, side by side on one text."""
        s, r = run_filter(launcher, program, path[name])
        f_time.setdefault(name, []).append(s)
        f_rss.setdefault(name, []).append(r)
        if name in dict(TEXTS):
            s, r = run_filter(launcher, program, path[name], ["--by-count"])
            b_time.setdefault(name, []).append(s)
            b_rss.setdefault(name, []).append(r)
        s, r = run_hashcount(launcher, hashcount, path[name], slots[name])
        c_time.setdefault(name, []).append(s)
        c_rss.setdefault(name, []).append(r)

    for i in range(args.runs):
        print("round %d of %d" % (i + 1, args.runs), flush=True)
        for name, _ in TEXTS:
            s, c, r, _, l = run_wordcount(launcher, program, path[name])
            whole.setdefault(name, []).append(s)
            counting.setdefault(name, []).append(c)
            rss.setdefault(name, []).append(r)
            listing.setdefault(name, []).append(l)
            cat.setdefault(name, []).append(run_cat(listed[name]))
            filter_and_counter(name)
            pipe.setdefault(name, []).append(run_shell(PIPELINE, path[name]))
            awk.setdefault(name, []).append(run_shell(AWK, path[name]))
            s, r = run_filter(launcher, viewer, path[name])
            v_time.setdefault(name, []).append(s)
            v_rss.setdefault(name, []).append(r)
            split.setdefault(name, []).append(run_shell(SPLIT, path[name]))
        for name in SCALING:
            if name in whole and len(whole[name]) > i:
                continue  # measured with the texts
            s, c, r, _, _ = run_wordcount(launcher, program, path[name])
            whole.setdefault(name, []).append(s)
            counting.setdefault(name, []).append(c)
            rss.setdefault(name, []).append(r)
        for form, _ in FORMS:
            s, c, r, _, _ = run_wordcount(launcher, program, path[form])
            whole.setdefault(form, []).append(s)
            counting.setdefault(form, []).append(c)
        for name in SORTED:
            _, c, r, _, _ = run_wordcount(launcher, program, path[name], stop_at_listing=True)
            counting.setdefault(name, []).append(c)
            rss.setdefault(name, []).append(r)
        if i >= LARGE_ROUNDS:
            continue
        for name, _ in LARGE:
            _, c, r, _, _ = run_wordcount(launcher, program, path[name], stop_at_listing=True)
            counting.setdefault(name, []).append(c)
            rss.setdefault(name, []).append(r)
            filter_and_counter(name)

    lines = ["Machine: " + machine(), "",
             "Whole runs, medians (and extremes) of %d interleaved rounds; 32 MiB each:" % args.runs, "",
             "| text | distinct words | wordcount | C counter | `sort \\| uniq -c` | awk "
             "| pipeline / wordcount | C counter / wordcount | peak memory, wordcount | peak memory, C counter |",
             "| --- | ---: | --- | --- | --- | --- | ---: | ---: | ---: | ---: |"]
    for name, title in TEXTS:
        m = median(whole[name])
        lines.append("| %s | {:,} | %s | %s | %s | %s | %.1fx | %.2fx | %s | %s |".format(distinct[name])
                     % (title, spread(whole[name]), spread(c_time[name]), spread(pipe[name]),
                        spread(awk[name]), median(pipe[name]) / m, median(c_time[name]) / m,
                        mib(rss[name]), mib(c_rss[name])))
    lines += ["", "wordcount as a filter, `wordcount FILE > /dev/null`, beside the run on the terminal:", "",
              "| text | on the terminal | > /dev/null | C counter | C counter / filter | peak memory, filter "
              "| `--by-count` > /dev/null | by count / filter | peak memory, by count |",
              "| --- | --- | --- | --- | ---: | ---: | --- | ---: | ---: |"]
    for name, title in TEXTS:
        lines.append("| %s | %s | %s | %s | %.2fx | %s | %s | %.2f | %s |"
                     % (title, spread(whole[name]), spread(f_time[name]), spread(c_time[name]),
                        median(c_time[name]) / median(f_time[name]), mib(f_rss[name]), spread(b_time[name]),
                        median(b_time[name]) / median(f_time[name]), mib(b_rss[name])))
    lines += ["", "wordview as a filter, `wordview FILE > /dev/null`, beside `tr -cs A-Za-z '\\n'` on the same "
              "text, its output to /dev/null too:", "",
              "| text | wordview > /dev/null | `tr` | `tr` / wordview | peak memory, wordview |",
              "| --- | --- | --- | ---: | ---: |"]
    for name, title in TEXTS:
        lines.append("| %s | %s | %s | %.2fx | %s |"
                     % (title, spread(v_time[name]), spread(split[name]), median(split[name]) / median(v_time[name]),
                        mib(v_rss[name])))
    lines += ["", "The listing phase on the terminal (from the first heading to the last pause, the Enters "
              "between included) beside `cat` of the same bytes to the same terminal in raw mode:", "",
              "| text | bytes listed | listing phase | `cat` | listing / `cat` |", "| --- | ---: | --- | --- | ---: |"]
    for name, title in TEXTS:
        lines.append("| %s | {:,} | %s | %s | %.2f |".format(os.path.getsize(listed[name]))
                     % (title, spread(listing[name]), spread(cat[name]), median(listing[name]) / median(cat[name])))
    lines += ["", "wordcount from the typed name to the heading of the first listing (reading, counting, "
              "settling the tree):", "",
              "| input | to the first heading | to the heading / C counter's whole run | peak memory |",
              "| --- | --- | ---: | ---: |"]
    for name, title in TEXTS:
        lines.append("| %s | %s | %.2f | %s |" % (title, spread(counting[name]), median(counting[name]) /
                                                 median(c_time[name]), mib(rss[name])))
    for name in SORTED:
        lines.append("| %s distinct words in ascending order | %s | | %s |"
                     % ("{:,}".format(int(name.split("-")[1])), spread(counting[name]), mib(rss[name])))
    lines += ["", "Texts of 1 GiB, medians of %d rounds:" % min(args.runs, LARGE_ROUNDS), "",
              "| text | to the first heading | peak memory | > /dev/null | peak memory, filter | C counter "
              "| C counter / filter |", "| --- | --- | ---: | --- | ---: | --- | ---: |"]
    for name, title in LARGE:
        lines.append("| %s | %s | %s | %s | %s | %s | %.2fx |"
                     % (title, spread(counting[name]), mib(rss[name]), spread(f_time[name]), mib(f_rss[name]),
                        spread(c_time[name]), median(c_time[name]) / median(f_time[name])))
    base = median(whole[SCALING[0]])
    base_c = median(counting[SCALING[0]])
    lines += ["", "Twice the text, the same 20k-word vocabulary:", "",
              "| size | whole run | to the first heading | whole run / 16 MiB | to the heading / 16 MiB |",
              "| --- | --- | --- | ---: | ---: |"]
    for name in SCALING:
        size = name.rsplit("-", 1)[1].rstrip("m")
        lines.append("| %s MiB | %s | %s | %.2f | %.2f |"
                     % (size, spread(whole[name]), spread(counting[name]), median(whole[name]) / base,
                        median(counting[name]) / base_c))
    cp850 = CP850
    lines += ["", "The 20k text in each code against its code page 850 form:", "",
              "| form | whole run | to the first heading | whole run / code page 850 | to the heading / code page 850 |",
              "| --- | --- | --- | ---: | ---: |",
              "| code page 850 | %s | %s | 1.00 | 1.00 |" % (spread(whole[cp850]), spread(counting[cp850]))]
    for form, title in FORMS:
        lines.append("| %s | %s | %s | %.2f | %.2f |"
                     % (title, spread(whole[form]), spread(counting[form]), median(whole[form]) / median(whole[cp850]),
                        median(counting[form]) / median(counting[cp850])))
    if args.micro and os.path.exists(args.micro):
        rows, share = micro_tables(args.micro)
        lines += ["", "Micro-benchmarks (Google Benchmark, medians of their repetitions):", ""] + rows
        lines += ["", "The word reader's part of the counting (ReadWord alone against BM_CountWords):", ""] + share
    print()
    print("\n".join(lines))
    if args.results:
        write_results(args.results, lines)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RunFailed as e:
        print("bench: %s" % e, file=sys.stderr)
        sys.exit(1)
