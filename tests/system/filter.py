"""Both programs as filters: a name given on the command line and standard
output a file, a pipe or /dev/null. No terminal is touched (every run here
is in a session of its own, with no terminal at all); the listings and the
words are held to the reference's, and the ways the output can fail."""

import fcntl
import os
import random
import re
import select
import signal
import subprocess
import termios
import time

import ptyterm
import reference
from systest import check, filtered, main, same, workdir, write_file

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
FIXTURES = [os.path.join(SOURCE, "samples", "TEXTO.TXT"), os.path.join(SOURCE, "samples", "ACENTOS.TXT"),
            os.path.join(HERE, "fixtures", "portugues.txt"), os.path.join(HERE, "fixtures", "acentos.txt")]
DEADLINE = 30.0
MODULE = {"wordcount": 4, "wordview": 5}


def expected(program, data):
    """What the program writes as a filter for a text, from the reference's
    screen of the dialogue. A UTF-8 text reads as its code page 850 form."""
    try:
        data = data.decode("utf-8").encode("cp850")
    except UnicodeError:
        pass
    words = reference.read_words(data)
    if program == "wordview":
        return reference.wordview_filtered(reference.wordview_screen(b"", words))
    return reference.wordcount_filtered(reference.wordcount_screen(b"", *reference.count_words(words)))


def many_words(count):
    """A text of count distinct words in a random order (a shallow tree),
    whose listings are far longer than a pipe holds."""
    words = [b"w%06d" % i for i in range(count)]
    random.Random(18).shuffle(words)
    return b" ".join(words) + b"\r\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def into_file(argv, directory, stdin=subprocess.DEVNULL):
    """argv with no terminal, standard output a regular file: (exit code,
    what the file holds, standard error)."""
    out = os.path.join(directory, "out")
    with open(out, "wb") as f:
        done = subprocess.run(argv, cwd=directory, stdin=stdin, stdout=f, stderr=subprocess.PIPE,
                              start_new_session=True, timeout=DEADLINE)
    return done.returncode, read(out), done.stderr


def reap(child, *streams):
    """Ends the child whatever it is doing, and closes the streams."""
    child.kill()
    child.wait()
    for stream in streams:
        stream.close()


def filter_to_file(args):
    # setsid prog FILE < /dev/null > out, on every fixture; and to /dev/null.
    for program in ("wordcount", "wordview"):
        path = getattr(args, program)
        for fixture in FIXTURES:
            what = "%s %s" % (program, os.path.basename(fixture))
            with workdir() as d:
                code, out, err = into_file([path, fixture], d)
            check((code, err) == (0, b""), "%s: exit %d, stderr %r" % (what, code, err))
            same(out, expected(program, read(fixture)), what)
            check(b"\r" not in out, what + ": a CR in the output")
            with open(os.devnull, "wb") as null:
                done = subprocess.run([path, fixture], stdin=subprocess.DEVNULL, stdout=null, stderr=subprocess.PIPE,
                                      start_new_session=True, timeout=DEADLINE)
            check((done.returncode, done.stderr) == (0, b""), "%s > /dev/null: %r" % (what, done))
    return 0


def filter_words_of_every_length(args):
    # Words of 1 to 300 characters in a random order, over many screen
    # buffers: each cut to 255 on a line of its own, whatever room its
    # buffer has left.
    rng = random.Random(30)
    words = [bytes(rng.choice(b"abcdefghij") for _ in range(rng.randint(1, 300))) for _ in range(4000)]
    data = b" ".join(words) + b"\r\n"
    for program in ("wordcount", "wordview"):
        with workdir() as d:
            fixture = write_file(d, data, b"words.txt")
            code, out, err = into_file([getattr(args, program), fixture], d)
        what = "%s words.txt" % program
        check((code, err) == (0, b""), "%s: exit %d, stderr %r" % (what, code, err))
        same(out, expected(program, data), what)
    return 0


def filter_standard_input(args):
    # cat t | prog - > out, and the empty argument alike.
    data = read(FIXTURES[2])
    for program in ("wordcount", "wordview"):
        for name in ("-", ""):
            with workdir() as d:
                feeder = subprocess.Popen(["cat", FIXTURES[2]], stdout=subprocess.PIPE)
                try:
                    code, out, err = into_file([getattr(args, program), name], d, stdin=feeder.stdout)
                finally:
                    feeder.stdout.close()
                    feeder.wait()
            what = "cat | %s %r" % (program, name)
            check((code, err) == (0, b""), "%s: exit %d, stderr %r" % (what, code, err))
            same(out, expected(program, data), what)
    return 0


def filter_typed_text(args):
    # prog - > out with standard input on the terminal: typed lines in the
    # terminal's own mode up to Ctrl-D, as sort > out reads them; the
    # terminal shows only its own echo and keeps its mode.
    typed = b"um dois um\ntr\x7fres\n"
    for program in ("wordcount", "wordview"):
        with workdir() as d:
            t = ptyterm.start([getattr(args, program), "-"], d, stdout="capture", stderr="capture")
            try:
                ptyterm.send(t, typed + b"\x04")
                status = ptyterm.wait_exit(t, DEADLINE)
                out, err = ptyterm.captured(t)
                mode = ptyterm.mode(t)
                shown = bytes(t.out)
            finally:
                ptyterm.finish(t)
        what = "%s - with typed text" % program
        check((ptyterm.describe(status), err) == ("exit 0", b""), "%s: %s, stderr %r" % (what, ptyterm.describe(status), err))
        same(out, expected(program, b"um dois um\ntres\n"), what)
        check(mode == t.before, what + ": the terminal's mode changed")
        check(b"\x1b" not in shown and shown.startswith(b"um dois um\r\n"), "%s: the terminal shows %r" % (what, shown))
    return 0


def filter_interrupt(args):
    # Waiting for more of a pipe, the filter ends by SIGINT as any program
    # does, its output left as it was.
    for program in ("wordcount", "wordview"):
        reader, writer = os.pipe()
        child = subprocess.Popen([getattr(args, program), "-"], stdin=reader, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, start_new_session=True)
        os.close(reader)
        try:
            os.write(writer, b"um dois\n")
            end = time.monotonic() + DEADLINE
            while not blocked(child.pid):
                check(time.monotonic() < end, program + " did not wait for the pipe")
                select.select([], [], [], 0.01)
            child.send_signal(signal.SIGINT)
            code = child.wait(timeout=DEADLINE)
            out, err = child.stdout.read(), child.stderr.read()
        finally:
            os.close(writer)
            reap(child, child.stdout, child.stderr)
        check((code, err) == (-signal.SIGINT, b""), "%s: exit %d, stderr %r" % (program, code, err))
        check(out == (b"UM\nDOIS\n" if program == "wordview" else b""), "%s: %r" % (program, out))
    return 0


def blocked(pid):
    """True once pid sleeps, as a writer to a full pipe does."""
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read()
    return stat[stat.rindex(")") + 2] == "S"


def filter_slow_reader(args):
    # The reader takes nothing until the program waits on the full pipe,
    # then small pieces: nothing is lost, nothing comes twice. Also when
    # another program has made the pipe's write end non-blocking, as some
    # runtimes do: the program waits for room all the same, and the flag,
    # which is the pipe's owner's, stays set.
    data = many_words(30000)
    for program in ("wordcount", "wordview"):
        want = expected(program, data)
        for nonblocking in (False, True):
            what = program + (" through a slow reader" + (" of a non-blocking pipe" if nonblocking else ""))
            with workdir() as d:
                path = write_file(d, data)
                fd, writer = os.pipe()
                if nonblocking:
                    os.set_blocking(writer, False)
                child = subprocess.Popen([getattr(args, program), path], stdin=subprocess.DEVNULL, stdout=writer,
                                         stderr=subprocess.PIPE, start_new_session=True)
                try:
                    end = time.monotonic() + DEADLINE
                    while True:
                        queued = fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0")
                        if int.from_bytes(queued, "little") >= 4096 and blocked(child.pid):
                            break
                        check(child.poll() is None, "%s: ended before the pipe was read" % what)
                        check(time.monotonic() < end, "%s never waited on the full pipe" % what)
                        select.select([], [], [], 0.01)
                    # Our copy of the write end stays open until the flag
                    # is seen: the whole output is read by its length.
                    got = bytearray()
                    while len(got) < len(want):
                        ready, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
                        check(ready, "%s: no output in time; %d bytes so far" % (what, len(got)))
                        got += os.read(fd, 1000)
                    code = child.wait(timeout=DEADLINE)
                    err = child.stderr.read()
                    check(os.get_blocking(writer) == (not nonblocking), "%s: the pipe's flag changed" % what)
                    os.close(writer)
                    writer = -1
                    got += os.read(fd, 1 << 20)
                finally:
                    reap(child, child.stderr)
                    os.close(fd)
                    if writer >= 0:
                        os.close(writer)
            check((code, err) == (0, b""), "%s: exit %d, stderr %r" % (what, code, err))
            same(bytes(got), want, what)
    return 0


def filter_closed_pipe(args):
    # prog FILE | head -1: the program ends at once, by SIGPIPE as filters
    # end, and says nothing; where SIGPIPE was ignored, exit 1 and nothing.
    data = many_words(200000)
    for program in ("wordcount", "wordview"):
        with workdir() as d:
            path = write_file(d, data)
            for ignored in (False, True):
                what = "%s | head -1%s" % (program, ", SIGPIPE ignored" if ignored else "")
                start = None if not ignored else (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
                head = subprocess.Popen(["head", "-1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                child = subprocess.Popen([getattr(args, program), path], stdin=subprocess.DEVNULL, stdout=head.stdin,
                                         stderr=subprocess.PIPE, start_new_session=True, preexec_fn=start)
                head.stdin.close()
                try:
                    first = head.stdout.read()
                    head.wait(timeout=DEADLINE)
                    code = child.wait(timeout=DEADLINE)
                    err = child.stderr.read()
                finally:
                    reap(child, head.stdout, child.stderr)
                line = b">> Dados Identados em Pre-Ordem <<\n" if program == "wordcount" else data.split()[0].upper() + b"\n"
                check(first == line, "%s: head read %r" % (what, first))
                check(code == (1 if ignored else -signal.SIGPIPE), "%s: exit %d" % (what, code))
                check(err == b"", "%s: stderr %r" % (what, err))
    # A real shell pipeline, as a user types it.
    for program in ("wordcount", "wordview"):
        with workdir() as d:
            path = write_file(d, data)
            done = subprocess.run(["bash", "-c", '"$0" "$1" | head -1 > /dev/null; echo "${PIPESTATUS[0]}"',
                                   getattr(args, program), path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, start_new_session=True, timeout=DEADLINE)
        check((done.stdout, done.stderr) == (b"%d\n" % (128 + signal.SIGPIPE), b""),
              "bash: %s | head -1: %r" % (program, done))
    return 0


def filter_full_device(args):
    # > /dev/full: one line naming the cause, exit code 1.
    for program in ("wordcount", "wordview"):
        with open("/dev/full", "wb") as full:
            done = subprocess.run([getattr(args, program), FIXTURES[2]], stdin=subprocess.DEVNULL, stdout=full,
                                  stderr=subprocess.PIPE, start_new_session=True, timeout=DEADLINE)
        check((done.returncode, done.stderr) == (1, b"%s: standard output: No space left on device\n" % program.encode()),
              "%s > /dev/full: exit %d, stderr %r" % (program, done.returncode, done.stderr))
    return 0


def filter_long_name(args):
    # A path of 172 characters, as file managers hand them over, and one of
    # nearly the most the system takes.
    data = read(FIXTURES[0])
    for parts in ([b"d" * 90, "\u00e7".encode() * 77 + b".txt"], [b"p" * 250] * 15 + [b"f.txt"]):
        name = b"/".join(parts)
        with workdir() as d:
            os.makedirs(os.path.join(d.encode(), os.path.dirname(name)))
            write_file(d, data, name)
            for program in ("wordcount", "wordview"):
                what = "%s, a name of %d bytes" % (program, len(name))
                code, out, err = into_file([getattr(args, program), os.fsdecode(name)], d)
                check((code, err) == (0, b""), "%s: exit %d, stderr %r" % (what, code, err[:300]))
                same(out, expected(program, data), what)
    return 0


def filter_text_errors(args):
    # A plain line, then the report of the dialogue, on standard error; the
    # exit code is the report's number; nothing on standard output.
    cases = [  # name, setup, number, cause
        ("nada.txt", None, 2, "No such file or directory"),
        ("semdir/nada.txt", None, 3, "No such file or directory"),
        ("pasta", "dir", 5, "Is a directory"),
        ("-", "stdin-dir", 5, "Is a directory"),
        # 600 bytes: a missing file in folders that are there, and in one
        # that is not.
        ("p" * 250 + "/" + "q" * 250 + "/" + "r" * 50 + "/" + "n" * 43 + ".txt", "folders", 2, "No such file or directory"),
        ("p" * 250 + "/" + "q" * 250 + "/" + "x" * 50 + "/" + "n" * 43 + ".txt", "folders", 3, "No such file or directory"),
    ]
    if os.geteuid() != 0:
        cases.append(("fechado.txt", "unreadable", 5, "Permission denied"))
    for program in ("wordcount", "wordview"):
        for name, setup, number, cause in cases:
            with workdir() as d:
                stdin = subprocess.DEVNULL
                if setup == "dir":
                    os.mkdir(os.path.join(d, name))
                elif setup == "stdin-dir":
                    stdin = os.open(d, os.O_RDONLY | os.O_DIRECTORY)
                elif setup == "folders":
                    os.makedirs(os.path.join(d, "p" * 250, "q" * 250, "r" * 50))
                elif setup == "unreadable":
                    os.chmod(write_file(d, b"x\r\n", name.encode()), 0)
                code, out, err = into_file([getattr(args, program), name], d, stdin=stdin)
                if setup == "stdin-dir":
                    os.close(stdin)
            what = "%s %s" % (program, name)
            shown = "standard input" if name == "-" else name
            line = ("%s: %s: %s\n" % (program, shown, cause)).encode()
            report = rb"Runtime error %03d at %04X:[0-9A-F]{4}\.\n" % (number, MODULE[program] if setup != "stdin-dir" else 2)
            check(code == number and out == b"", "%s: exit %d, stdout %r" % (what, code, out))
            check(err.startswith(line) and re.fullmatch(report, err[len(line):]), "%s: stderr %r" % (what, err))
    return 0


if __name__ == "__main__":
    raise SystemExit(main({f.__name__: f for f in [
        filter_to_file, filter_words_of_every_length, filter_standard_input, filter_typed_text, filter_slow_reader, filter_closed_pipe, filter_full_device, filter_interrupt, filter_long_name, filter_text_errors]}))
