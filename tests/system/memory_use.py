"""A 1 GB file of a small vocabulary through the unsanitized wordcount: the
peak resident memory stays that of a 1 MB file."""

import os
import random
import shutil
import sys
import time

import reference
from systest import NAME, SKIP, check, count_in, main, same, workdir, write_file

MIB = 1 << 20
LIMIT_KB = 16 * 1024
SLACK_KB = 2 * 1024


def vocabulary_block():
    """About 1 MiB of lines of a few words; it ends on a line end, so the
    blocks of a repeated file read as they do one by one."""
    r = random.Random(1024)
    vocab = [b"o", b"gato", b"e", b"rato", b"Casa", b"a\x87\xc6o", b"PALAVRA", b"x1_y", b"fim"]
    lines = []
    size = 0
    while size < MIB:
        line = b" ".join(r.choice(vocab) for _ in range(r.randrange(1, 12))) + b"\r\n"
        lines.append(line)
        size += len(line)
    return b"".join(lines)


def counted(program, directory, block, times):
    start = time.monotonic()
    result = count_in(program, directory, deadline=600, filter_too=False)
    print("%d MiB counted in %.1f s" % (times, time.monotonic() - start))
    order, counts = reference.count_words(reference.read_words(block))
    counts = {w: n * times for w, n in counts.items()}
    same(result.output, reference.wordcount_screen(NAME, order, counts), "wordcount screen")
    check(result.peak_kb is not None, "no peak memory read for the run")
    return result


def gigabyte(args):
    if not args.plain:
        return SKIP
    program = os.path.join(args.plain, "wordcount", "wordcount")
    block = vocabulary_block()
    times = 1024
    with workdir() as d:
        if shutil.disk_usage(d).free < 3 * times * len(block):
            print("not enough room for a 1 GB file in %s" % d)
            return SKIP
        write_file(d, block)
        small = counted(program, d, block, 1)
        with open(os.path.join(d, NAME.decode()), "ab") as f:
            for _ in range(times - 1):
                f.write(block)
        large = counted(program, d, block, times)
    # The program's own peak: ru_maxrss of the child also keeps the mark of
    # the interpreter it was forked from, which grows with this script.
    print("peak resident memory: %d KB for 1 MB, %d KB for 1 GB (ru_maxrss %d and %d KB)"
          % (small.peak_kb, large.peak_kb, small.rusage.ru_maxrss, large.rusage.ru_maxrss))
    check(large.peak_kb < LIMIT_KB, "1 GB run peaked at %d KB" % large.peak_kb)
    check(large.peak_kb <= small.peak_kb + SLACK_KB,
          "1 GB run peaked at %d KB, 1 MB run at %d KB" % (large.peak_kb, small.peak_kb))
    return 0


if __name__ == "__main__":
    sys.exit(main({"gigabyte": gigabyte}))
