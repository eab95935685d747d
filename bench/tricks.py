#!/usr/bin/env python3
"""Each speed trick of the code against the same code without it.

  bench/tricks.py --build BUILD [--corpus CORPUS] [--results FILE] [--rounds N]
                  [--whole-rounds N] [--only NAME ...] [--patches DIR] [--check]

A trick is taken out by a patch of its own, bench/tricks/NAME.patch, whose
first line names the trick and whose next lines, up to the diff, say what
taking it out leaves; one of them says what to time:

  times: micro REGEX          the micro-benchmarks whose names match REGEX
  times: filter CORPUS...     wordcount CORPUS.txt > /dev/null, start to exit
  times: view CORPUS...       wordview CORPUS.txt > /dev/null, start to exit
  times: listing CORPUS...    the listing phase of the dialogue on a
                              pseudo-terminal (from the first heading to the
                              last pause)

A line `cores: CPUS...` times a filter or view under `taskset -c CPUS` on
each set of cores named (`all`: every core), for a trick whose gain depends
on how many there are; without it they run on every core.

For each trick the source tree is copied into BUILD/tricks/NAME/src (only
the files that changed are written again, so that a build there is quick),
the patch applied, and what is timed built in Release in
BUILD/tricks/NAME/build, as make bench builds BUILD. The code with the trick
is BUILD itself; taken out, a trick of whole runs must leave the output
byte for byte as it is. The two are timed in interleaved rounds, the order of the
two alternating, and the table gives medians. A patch that no longer applies
fails the script, named: the trick changed and its patch must follow.
--check only applies every patch.
"""

import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys

import ab
import driver

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
PATCHES = os.path.join(HERE, "tricks")
# Not copied: builds, the repository, Python's caches.
LEFT_OUT = {"build", ".git", "__pycache__"}

BEGIN_MARK = "<!-- tricks: begin -->"
END_MARK = "<!-- tricks: end -->"

# What each kind of trick times, and where it stands in a build.
TARGETS = {"micro": ("micro", "bench"), "filter": ("wordcount", "programs/wordcount"),
           "view": ("wordview", "programs/wordview"), "listing": ("wordcount", "programs/wordcount")}


class TrickFailed(Exception):
    pass


class Trick:
    def __init__(self, path):
        self.name = os.path.basename(path)[:-len(".patch")]
        self.path = path
        self.about = []
        self.kind = None
        self.what = []
        self.cores = [None]
        with open(path) as f:
            for line in f:
                if line.startswith("diff ") or line.startswith("--- "):
                    break
                line = line.strip()
                if line.startswith("times:"):
                    words = line[len("times:"):].split()
                    self.kind, self.what = words[0], words[1:]
                elif line.startswith("cores:"):
                    self.cores = [None if c == "all" else c for c in line[len("cores:"):].split()]
                elif line:
                    self.about.append(line)
        if not self.about or self.kind not in TARGETS or not self.what:
            raise TrickFailed("%s: the patch must begin with the trick's name and a times: line" % self.name)
        self.title = self.about[0]


def tricks(patches, only):
    found = sorted((Trick(os.path.join(patches, f)) for f in os.listdir(patches) if f.endswith(".patch")),
                   key=lambda t: t.name)
    if only:
        unknown = set(only) - {t.name for t in found}
        if unknown:
            raise TrickFailed("no such trick: %s" % ", ".join(sorted(unknown)))
        found = [t for t in found if t.name in only]
    return found


def sync_tree(src, dst):
    """Makes dst a copy of src, writing only the files that differ, so that
    a build there rebuilds only what changed."""
    os.makedirs(dst, exist_ok=True)
    wanted = set()
    for root, dirs, files in os.walk(src):
        dirs[:] = [d for d in dirs if d not in LEFT_OUT and os.path.join(root, d) != dst]
        rel = os.path.relpath(root, src)
        os.makedirs(os.path.join(dst, rel), exist_ok=True)
        for f in files:
            s, d = os.path.join(root, f), os.path.normpath(os.path.join(dst, rel, f))
            wanted.add(d)
            if not os.path.exists(d) or not filecmp.cmp(s, d, shallow=False):
                shutil.copyfile(s, d)
                shutil.copymode(s, d)
    for root, dirs, files in os.walk(dst):
        for f in files:
            p = os.path.normpath(os.path.join(root, f))
            if p not in wanted:
                os.remove(p)


def apply_patch(trick, tree):
    """The trick's patch on a fresh copy of the source at tree."""
    sync_tree(SOURCE, tree)
    # Not as a path of the repository around the build directory.
    env = dict(os.environ, GIT_CEILING_DIRECTORIES=os.path.dirname(os.path.abspath(tree)))
    done = subprocess.run(["git", "apply", trick.path], cwd=tree, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise TrickFailed("the patch of %s no longer applies:\n%s" % (trick.name, done.stdout.rstrip()))


def program_of(trick, out):
    target, place = TARGETS[trick.kind]
    return os.path.join(out, place, target)


def build(trick, tree, out):
    target = TARGETS[trick.kind][0]
    for argv in (["cmake", "-S", tree, "-B", out, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DWORDS_BENCH=ON"],
                 ["cmake", "--build", out, "--target", target]):
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            said = "\n".join(line for line in done.stdout.splitlines() if not line.startswith("["))
            raise TrickFailed("%s does not build without its trick:\n%s" % (trick.name, said[-3000:]))
    return program_of(trick, out)


def corpus_path(corpus, name):
    p = os.path.abspath(os.path.join(corpus, name + ".txt"))
    if not os.path.exists(p):
        raise TrickFailed("no corpus %s" % p)
    # The dialogue's name is typed into a 126-character line.
    return p if len(p) < 120 else os.path.relpath(p)


def check_same_output(trick, with_, without, paths):
    """Taken out, a trick changes no byte of the output."""
    for name, path in paths.items():
        outs = [subprocess.run([p, path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True).stdout
                for p in (with_, without)]
        if outs[0] != outs[1]:
            raise TrickFailed("%s: without the trick the output of %s differs" % (trick.name, name))


def time_once(trick, program, args, paths):
    """One round of one side: seconds (or milliseconds for micro) by benchmark."""
    if trick.kind == "micro":
        regex = " ".join(trick.what)
        return {name: t / 1e3 for name, t in ab.run_once(program, args.corpus, regex, args.min_time).items()}
    times = {}
    for name, path in paths.items():
        if trick.kind in ("filter", "view"):
            for cores in trick.cores:
                label = "%s %s > /dev/null" % (TARGETS[trick.kind][0], name)
                if cores is None:
                    times[label], _ = driver.run_filter(args.launch, program, path)
                else:
                    times[label + ", cores " + cores], _ = driver.run_filter(
                        args.launch, "/usr/bin/taskset", path, ("-c", cores, program))
        else:
            _, _, _, _, listing = driver.run_wordcount(args.launch, program, path)
            times["listing phase, %s" % name] = listing
    return times


def measure(trick, with_, without, args):
    paths = {} if trick.kind == "micro" else {n: corpus_path(args.corpus, n) for n in trick.what}
    if trick.kind != "micro":
        check_same_output(trick, with_, without, paths)
    runs = {"with": {}, "without": {}}
    rounds = args.rounds if trick.kind == "micro" else args.whole_rounds
    for r in range(rounds):
        order = ("with", "without") if r % 2 == 0 else ("without", "with")
        for side in order:
            program = with_ if side == "with" else without
            for name, t in time_once(trick, program, args, paths).items():
                runs[side].setdefault(name, []).append(t)
    rows = []
    for name, times in runs["with"].items():
        other = runs["without"].get(name)
        if not other:
            continue
        a, b = statistics.median(times), statistics.median(other)
        slower = sum(1 for x, y in zip(times, other) if y > x)
        rows.append((name, a, b, 100 * (b - a) / a, slower, len(times)))
    if not rows:
        raise TrickFailed("%s: nothing was timed (times: %s)" % (trick.name, " ".join(trick.what)))
    return rows


def seconds(t):
    return "%.3f s" % t if t >= 1 else "%.2f ms" % (t * 1e3)


def table(results, args):
    lines = ["Machine: " + driver.machine(), "",
             "Medians of %d interleaved rounds (micro-benchmarks), %d (whole runs); a positive difference is the "
             "time that going without the trick adds, and the last column counts the rounds in which the code "
             "without it was slower:" % (args.rounds, args.whole_rounds), "",
             "| trick | benchmark | with | without | difference | without slower |",
             "| --- | --- | ---: | ---: | ---: | ---: |"]
    for trick, rows in results:
        for name, a, b, diff, slower, n in rows:
            lines.append("| %s (`%s`) | %s | %s | %s | %+.1f%% | %d of %d |"
                         % (trick.title, trick.name, name, seconds(a), seconds(b), diff, slower, n))
    lines += ["", "Each trick and what taking it out leaves:", ""]
    for trick, _ in results:
        lines.append("- `%s`, %s: %s" % (trick.name, trick.title, " ".join(trick.about[1:])))
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="the build of make bench, the code with every trick")
    ap.add_argument("--corpus", help="directory of the corpora (BUILD/corpus)")
    ap.add_argument("--results", help="markdown file to write the table to")
    ap.add_argument("--rounds", type=int, default=7, help="rounds of the micro-benchmarks")
    ap.add_argument("--whole-rounds", type=int, default=5, help="rounds of whole runs")
    ap.add_argument("--min-time", default="0.05", help="--benchmark_min_time of each micro-benchmark")
    ap.add_argument("--only", nargs="+", help="these tricks alone (by the patches' names)")
    ap.add_argument("--patches", default=PATCHES, help="the directory of the patches (bench/tricks)")
    ap.add_argument("--check", action="store_true", help="only apply every patch")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    args.corpus = os.path.abspath(args.corpus or os.path.join(args.build, "corpus"))
    args.launch = os.path.join(args.build, "bench", "launch")

    chosen = tricks(args.patches, args.only)
    # Every patch first, so that all those that no longer apply are named.
    failed = []
    for t in chosen:
        try:
            apply_patch(t, os.path.join(args.build, "tricks", t.name, "src"))
        except TrickFailed as e:
            failed.append(t.name)
            print("tricks: %s" % e, file=sys.stderr)
    if failed:
        raise TrickFailed("patches that no longer apply: %s" % ", ".join(failed))
    if args.check:
        return 0

    results = []
    for t in chosen:
        place = os.path.join(args.build, "tricks", t.name)
        print("trick %s: building without it" % t.name, flush=True)
        without = build(t, os.path.join(place, "src"), os.path.join(place, "build"))
        print("trick %s: timing" % t.name, flush=True)
        rows = measure(t, program_of(t, args.build), without, args)
        for name, a, b, diff, slower, n in rows:
            print("  %s: %s with, %s without, %+.1f%%" % (name, seconds(a), seconds(b), diff), flush=True)
        results.append((t, rows))
    lines = table(results, args)
    print("\n".join(lines))
    if args.results and not args.only:
        write_results(args.results, lines)
    return 0


def write_results(path, lines):
    with open(path) as f:
        text = f.read()
    if BEGIN_MARK not in text or END_MARK not in text:
        raise TrickFailed("%s has no markers %s and %s" % (path, BEGIN_MARK, END_MARK))
    block = "\n".join([BEGIN_MARK] + lines + [END_MARK])
    text = text[:text.index(BEGIN_MARK)] + block + text[text.index(END_MARK) + len(END_MARK):]
    with open(path, "w") as f:
        f.write(text)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (TrickFailed, driver.RunFailed) as e:
        print("tricks: %s" % e, file=sys.stderr)
        sys.exit(1)
