#!/usr/bin/env python3
"""Two builds of the micro-benchmarks against each other, in interleaved rounds.

  bench/ab.py A_MICRO B_MICRO CORPUS_DIR [--filter REGEX] [--rounds N]

Each round runs both binaries over the same benchmarks, the order of the two
alternating from round to round, and the table gives each benchmark's median
time in A and in B and how much longer B takes (a negative figure: B is
faster). A is the code with the trick, B the same code without it.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def run_once(micro, corpus, bench_filter, min_time):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        done = subprocess.run(
            [
                micro,
                f"--benchmark_filter={bench_filter}",
                f"--benchmark_min_time={min_time}",
                f"--benchmark_out={out.name}",
                "--benchmark_out_format=json",
                corpus,
            ],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
        )
        if done.returncode != 0:
            sys.stderr.write(done.stderr)
            raise subprocess.CalledProcessError(done.returncode, micro)
        data = json.load(open(out.name))
    times = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        times[b["name"]] = b["real_time"] * scale
    return times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("a")
    ap.add_argument("b")
    ap.add_argument("corpus")
    ap.add_argument("--filter", default=".")
    ap.add_argument("--rounds", type=int, default=9)
    ap.add_argument("--min-time", default="0.05")
    ap.add_argument("--a-name", default="A")
    ap.add_argument("--b-name", default="B")
    args = ap.parse_args()

    runs = {"a": {}, "b": {}}
    for r in range(args.rounds):
        order = ("a", "b") if r % 2 == 0 else ("b", "a")
        for side in order:
            micro = args.a if side == "a" else args.b
            for name, t in run_once(micro, args.corpus, args.filter, args.min_time).items():
                runs[side].setdefault(name, []).append(t)
        print(f"round {r + 1} of {args.rounds}", file=sys.stderr)

    print(f"| benchmark | {args.a_name} | {args.b_name} | {args.b_name} against {args.a_name} |")
    print("| --- | --- | --- | ---: |")
    for name in runs["a"]:
        if name not in runs["b"]:
            continue
        a = statistics.median(runs["a"][name])
        b = statistics.median(runs["b"][name])
        print(f"| {name} | {a:.2f} ms | {b:.2f} ms | {100 * (b - a) / a:+.0f}% |")


if __name__ == "__main__":
    main()
