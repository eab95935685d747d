"""Runs a program on one input file and holds its screen to the expectation."""

import argparse
import os
import subprocess
import sys
import tempfile
import traceback

import ptyterm
import reference

NAME = b"in.txt"
SKIP = 77


class Failure(Exception):
    pass


def check(ok, message):
    if not ok:
        raise Failure(message)


def describe(result):
    tail = result.output[-400:]
    return ("exit %s, timed out %s\n  stdout: %r\n  stderr: %s\n  output tail: %r"
            % (result.status, result.timed_out, result.stdout,
               result.stderr.decode(errors="replace")[-3000:], tail))


def workdir():
    return tempfile.TemporaryDirectory(prefix="words-system-")


def write_file(directory, data, name=NAME):
    path = os.path.join(directory, name.decode())
    with open(path, "wb") as f:
        f.write(data)
    return path


def ended_normally(result, what):
    check(not result.timed_out, "%s did not finish in time; %s" % (what, describe(result)))
    check(result.status == 0, "%s: expected exit 0; %s" % (what, describe(result)))
    check(result.stdout == b"", "%s: nothing may go to stdout; %s" % (what, describe(result)))


def filtered(argv, directory, deadline=60.0, stdin=subprocess.DEVNULL):
    """argv with no terminal at all and its standard output a pipe:
    (exit code, standard output, standard error)."""
    done = subprocess.run(argv, cwd=directory, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          start_new_session=True, timeout=deadline)
    return done.returncode, done.stdout, done.stderr


def same_filtered(program, directory, expected, what, deadline=60.0):
    """The program as a filter on in.txt writes expected, and nothing else."""
    code, out, err = filtered([program, NAME.decode()], directory, deadline)
    check((code, err) == (0, b""), "%s as a filter: exit %d, stderr %r" % (what, code, err[-2000:]))
    same(out, expected, what + " as a filter")


def count_in(program, directory, deadline=60.0, filter_too=True):
    """Runs wordcount on in.txt of directory; returns the result. With
    filter_too, the filter's listings are held against the screen's."""
    result = ptyterm.run([program], reference.wordcount_answers(NAME), directory, deadline)
    ended_normally(result, "wordcount")
    if filter_too:
        same_filtered(program, directory, reference.wordcount_filtered(result.output), "wordcount", deadline)
    return result


def view_in(program, directory, deadline=60.0, filter_too=True):
    result = ptyterm.run([program], reference.wordview_answers(NAME), directory, deadline)
    ended_normally(result, "wordview")
    if filter_too:
        same_filtered(program, directory, reference.wordview_filtered(result.output), "wordview", deadline)
    return result


def same(actual, expected, what):
    diff = reference.difference(actual, expected)
    check(diff is None, "%s: %s" % (what, diff))


def count_data(program, data, deadline=60.0):
    """wordcount on data, its screen compared whole; returns (result, words)."""
    words = reference.read_words(data)
    order, counts = reference.count_words(words)
    with workdir() as d:
        write_file(d, data)
        result = count_in(program, d, deadline)
    same(result.output, reference.wordcount_screen(NAME, order, counts), "wordcount screen")
    return result, words


def view_data(program, data, deadline=60.0):
    words = reference.read_words(data)
    with workdir() as d:
        write_file(d, data)
        result = view_in(program, d, deadline)
    same(result.output, reference.wordview_screen(NAME, words), "wordview screen")
    return result, words


def section(output, heading, end=reference.PAUSE):
    """The listing lines between a heading and the pause after it."""
    start = output.index(heading) + len(heading)
    stop = output.index(end, start)
    return output[start:stop].split(b"\r\n")[2:-2]


def arguments():
    p = argparse.ArgumentParser()
    p.add_argument("--wordcount", required=True)
    p.add_argument("--wordview", required=True)
    p.add_argument("--plain", default="", help="directory of the unsanitized programs")
    p.add_argument("case")
    return p.parse_args()


def main(cases):
    args = arguments()
    if args.case not in cases:
        print("no such case: %s (known: %s)" % (args.case, ", ".join(sorted(cases))))
        return 2
    try:
        code = cases[args.case](args)
    except Failure as e:
        print("FAILED %s: %s" % (args.case, e))
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    if code == SKIP:
        print("SKIPPED %s" % args.case)
        return SKIP
    print("passed %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit("a module, not a test")
