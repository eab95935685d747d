"""A limit on the address space (prlimit --as) through the unsanitized
wordcount: where one thread counts a text within it, the threads count it too,
with the same listings; where nothing fits, the report is 203."""

import os
import random
import subprocess
import sys

from systest import NAME, SKIP, check, main, workdir, write_file

MIB = 1 << 20


def large_vocabulary():
    """About 10 MiB of 600,000 distinct words, each twice: large enough for
    the threads, and a vocabulary whose memory dwarfs the program's own."""
    r = random.Random(203)
    letters = "abcdefghijklmnopqrstuvwxyz"
    words = ["".join(r.choice(letters) for _ in range(6 + i % 7)) + "%x" % i for i in range(600000)]
    r.shuffle(words)
    return ("\n".join(words + words) + "\n").encode()


def limited(program, directory, limit, cpus):
    """The filter under an address-space limit of limit MiB, pinned to cpus."""
    argv = ["prlimit", "--as=%d" % (limit * MIB), "taskset", "-c", cpus, program, NAME.decode()]
    return subprocess.run(argv, cwd=directory, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, start_new_session=True, timeout=120)


def threads_within_one_threads_limit(args):
    if not args.plain:
        return SKIP
    cores = len(os.sched_getaffinity(0))
    if cores < 2:
        print("one core: nothing to hold the threads to")
        return SKIP
    program = os.path.join(args.plain, "wordcount", "wordcount")
    all_cores = "0-%d" % (max(os.sched_getaffinity(0)))
    with workdir() as d:
        write_file(d, large_vocabulary())
        # The least limit, to 4 MiB, in which one thread counts the text,
        # from below: more room is not always as good, since glibc gives
        # each thread of the listings an arena of its own where there is
        # room for one, and then the count may no longer fit.
        high = 48
        while True:
            one = limited(program, d, high, "0")
            if one.returncode == 0:
                break
            check(high < 1024, "one thread failed within 1 GiB: %r" % one.stderr[-500:])
            high += 4
        print("one thread counts the text within %d MiB of address space" % high)
        # The threads' stacks, which glibc keeps for the threads to come,
        # and their heap's remains take up to 1 MiB of address space more.
        high += 4
        for _ in range(3):
            many = limited(program, d, high, all_cores)
            check(many.returncode == 0, "%d cores failed within %d MiB, exit %d: %r"
                  % (cores, high, many.returncode, many.stderr[-500:]))
            check(many.stdout == one.stdout, "%d cores listed otherwise than one thread" % cores)
        # Where nothing fits, the threads step back and one thread reports.
        none = limited(program, d, 40, all_cores)
        check(none.returncode == 203, "within 40 MiB: exit %d, not 203" % none.returncode)
        check(b"Runtime error 203 at " in none.stderr, "no report 203: %r" % none.stderr[-500:])
    return 0


if __name__ == "__main__":
    sys.exit(main({"threads_within_one_threads_limit": threads_within_one_threads_limit}))
