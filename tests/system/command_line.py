"""The command line of both programs: with standard output on the terminal a
name given there runs exactly as the same name typed at the prompt; - and
--; --help and --version; usage errors. Runs on a pseudo-terminal compare
whole screens byte for byte."""

import os
import re
import subprocess

import ptyterm
import reference
from systest import check, describe, ended_normally, main, same, workdir, write_file

TEXT = b"O gato e o rato\r\nA\x87\xc6o acao\r\n"

# Names as typed; the longest fill the prompt's 126 characters and 255 bytes.
NAMES = [b"in.txt", "a\u00e7\u00e3o \u4e2d.txt".encode(), b"n" * 122 + b".txt",
         ("\U00010330" * 62).encode() + b"abc.txt"]


def typed_rules(program, name):
    return reference.wordcount_answers(name) if program == "wordcount" else reference.wordview_answers(name)


def given_rules(program):
    """The rules of a typed run without the answer to the prompt."""
    return typed_rules(program, b"")[1:]


def run(args, argv, rules, directory, stdout="tty"):
    """A run with standard output on the terminal, unless stdout says
    otherwise: a given name and any other standard output is a filter."""
    path = getattr(args, argv[0])
    return ptyterm.run([path] + list(argv[1:]), rules, directory, stdout=stdout)


def expected_screen(program, name, data, code=None):
    words = reference.read_words(data, code)
    if program == "wordview":
        return reference.wordview_screen(name, words)
    return reference.wordcount_screen(name, *reference.count_words(words))


def given_name(args):
    for program in ("wordcount", "wordview"):
        for name in NAMES:
            what = "%s %r" % (program, name[:20])
            with workdir() as d:
                write_file(d, TEXT, name)
                typed = run(args, [program], typed_rules(program, name), d)
                given = run(args, [program, os.fsdecode(name)], given_rules(program), d)
            ended_normally(typed, what + " typed")
            ended_normally(given, what + " given")
            same(given.output, typed.output, what + ": given against typed")
            same(given.output, expected_screen(program, name, TEXT), what)
    return 0


def standard_input(args):
    # "-" is standard input, here /dev/null, as an empty typed name is; a
    # file named - stands by to show it is not opened. Typed, - stays a name.
    for program in ("wordcount", "wordview"):
        with workdir() as d:
            write_file(d, TEXT, b"-")
            empty = run(args, [program], typed_rules(program, b""), d)
            ended_normally(empty, program + " empty name")
            same(empty.output, expected_screen(program, b"", b""), program + " empty name")
            for argv in ([program, "-"], [program, "--", "-"], [program, ""]):
                given = run(args, argv, given_rules(program), d)
                ended_normally(given, repr(argv))
                same(given.output, empty.output, repr(argv))
            typed = run(args, [program], typed_rules(program, b"-"), d)
            ended_normally(typed, program + " typed -")
            same(typed.output, expected_screen(program, b"-", TEXT), program + " typed -")
    return 0


def end_of_options(args):
    # After --, names that look like options are names.
    for program in ("wordcount", "wordview"):
        for name in (b"-x", b"--help", b"--"):
            with workdir() as d:
                write_file(d, TEXT, name)
                given = run(args, [program, "--", os.fsdecode(name)], given_rules(program), d)
                ended_normally(given, "%s -- %r" % (program, name))
                same(given.output, expected_screen(program, name, TEXT), "%s -- %r" % (program, name))
    return 0


def given_name_not_found(args):
    # The same report, after the same screen, as for the typed name. The
    # typed run's standard output is a file, the given one's the terminal,
    # where the report follows the screen.
    for program, module in (("wordcount", 4), ("wordview", 5)):
        for name, code in ((b"nada.txt", 2), (b"semdir/nada.txt", 3)):
            with workdir() as d:
                typed = run(args, [program], typed_rules(program, name), d, stdout="capture")
                given = run(args, [program, os.fsdecode(name)], given_rules(program), d)
            what = "%s %r" % (program, name)
            for result, how in ((typed, "typed"), (given, "given")):
                check(result.status == code, "%s %s: %s" % (what, how, describe(result)))
            check(re.fullmatch(reference.report(code, module), typed.stdout), "%s: report %r" % (what, typed.stdout))
            check(given.stdout == b"" and given.output.startswith(typed.output), "%s given: %s" % (what, describe(given)))
            shown = given.output[len(typed.output):]
            check(re.fullmatch(reference.report(code, module, terminal=True), shown), "%s given: %r" % (what, shown))
            same(re.sub(rb"\r+\n", b"\r\n", shown), typed.stdout, what + " report")
    return 0


def without_terminal(path, argv, stdout=subprocess.PIPE):
    """path with argv in a session of its own, no terminal at all."""
    done = subprocess.run([path] + argv, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                          start_new_session=True, timeout=30)
    return done.returncode, done.stdout or b"", done.stderr


def help_and_version(args):
    for program in ("wordcount", "wordview"):
        path = getattr(args, program)
        for argv in (["--help"], ["a.txt", "--help"], ["--help", "--bogus"], ["--help", "a", "b"]):
            code, out, err = without_terminal(path, argv)
            check((code, err) == (0, b""), "%s %r: exit %d, stderr %r" % (program, argv, code, err))
            text = out.decode()
            check(text.startswith("Usage: %s [--encoding=NAME] [FILE]\n" % program), "%s help: %r" % (program, text[:80]))
            for needed in ("Nome do arquivo: ", "standard input", "--version", "Tab", "Ctrl-D", "Exit status",
                           " 64 usage error", "man %s" % program, "--encoding=NAME", "byte-order mark",
                           "Windows-1252", "utf-16le"):
                check(needed in text, "%s help lacks %r" % (program, needed))
            check(all(len(line) <= 79 for line in text.splitlines()), "%s help: a line too long" % program)
        code, out, err = without_terminal(path, ["--version"])
        check(code == 0 and err == b"" and re.fullmatch(rb"%s \d+\.\d+(\.\d+)?\n" % program.encode(), out),
              "%s --version: exit %d, %r, %r" % (program, code, out, err))
        # Help that cannot be written is no success.
        with open("/dev/full", "wb") as full:
            code, _, err = without_terminal(path, ["--help"], stdout=full)
        check(code == 74 and err.count(b"\n") == 1 and err.startswith(program.encode() + b": "),
              "%s --help on a full device: exit %d, %r" % (program, code, err))
    return 0


# arguments, what the one line must say
USAGE_ERRORS = [
    (["-x"], "unknown option '-x'"),
    (["--bogus", "a.txt"], "unknown option '--bogus'"),
    (["--help=1"], "unknown option '--help=1'"),
    (["-", "-h"], "unknown option '-h'"),
    (["a.txt", "b.txt"], "extra file name 'b.txt'"),
    (["a.txt", "--", "b.txt"], "extra file name 'b.txt'"),
    (["-x\ny"], "unknown option '-x?y'"),
    (["--" + "y" * 5000], "unknown option '--yyyyyyyy"),
    (["n" * 4096], "longer than the system takes"),
    (["a\tb.txt"], "control character"),
    (["a\x1b[2Jb"], "control character"),
    (["--encoding=ebcdic"], "unknown encoding 'ebcdic' (the encodings: cp850, utf-8, windows-1252, cp1252, "
                            "iso-8859-1, latin1, macintosh, mac, macroman, utf-16, utf-16le, utf-16be)"),
    (["a.txt", "--encoding", "utf-32"], "unknown encoding 'utf-32' (the encodings: cp850,"),
    (["--encoding=utf8"], "unknown encoding 'utf8'"),
    (["--encoding"], "the option --encoding needs a name (the encodings: cp850,"),
    (["--encoding="], "the option --encoding needs a name (the encodings: cp850,"),
    (["--encoding=cp850", "--encoding=x"], "unknown encoding 'x'"),
]


def usage_errors(args):
    # Without any terminal: a program that opened one would say there is none
    # and exit 1. On a pseudo-terminal: not one byte is written to it.
    for program in ("wordcount", "wordview"):
        path = getattr(args, program)
        for argv, problem in USAGE_ERRORS:
            what = "%s %r" % (program, argv)
            code, out, err = without_terminal(path, argv)
            check(code == 64, "%s: exit %d, stderr %r" % (what, code, err))
            check(out == b"", "%s: stdout %r" % (what, out))
            text = err.decode(errors="replace")
            check(len(text) < 400 and text.count("\n") == 1 and text.startswith(program + ": ") and problem in text and text.endswith(
                ". Try '%s --help'.\n" % program), "%s: stderr %r" % (what, text))
            with workdir() as d:
                result = run(args, [program] + argv, [], d)
            check(result.status == 64 and result.stdout == b"" and result.stderr == err,
                  "%s on a terminal: %s" % (what, describe(result)))
            check(result.output == b"", "%s wrote %r to the terminal" % (what, result.output[:80]))
    return 0


# A text whose code the choice gets wrong: 'Ç' (C7 in both codes) says
# nothing, so it is taken for code page 850, where C7 is 'Ã'.
WINDOWS = b"ESPA\xc7O livre\r\n"
ACCENTED = "Ação é fácil, não?\n"

# arguments, the file's bytes, the code they are read in
ENCODINGS = [
    ([], WINDOWS, "cp850"),
    (["--encoding=windows-1252"], WINDOWS, "cp1252"),
    (["--encoding", "WINDOWS-1252"], WINDOWS, "cp1252"),
    (["--encoding=Latin1"], WINDOWS, "cp1252"),
    (["--encoding=iso-8859-1"], WINDOWS, "cp1252"),
    (["--encoding=cp1252"], WINDOWS, "cp1252"),
    (["--encoding=cp1252", "--encoding=cp850"], WINDOWS, "cp850"),
    (["--encoding=cp850"], ACCENTED.encode("cp1252"), "cp850"),
    (["--encoding=utf-8"], b"\x80 " + ACCENTED.encode(), "utf-8"),
    (["--encoding=macintosh"], ACCENTED.encode("mac-roman"), "mac-roman"),
    (["--encoding=Mac"], ACCENTED.encode("mac-roman"), "mac-roman"),
    (["--encoding", "MACROMAN"], ACCENTED.encode("mac-roman"), "mac-roman"),
    (["--encoding=utf-16le"], ACCENTED.encode("utf-16-le"), "utf-16-le"),
    (["--encoding=UTF-16BE"], ACCENTED.encode("utf-16-be"), "utf-16-be"),
    (["--encoding=utf-16"], ACCENTED.encode("utf-16-be"), "utf-16-be"),
    (["--encoding=utf-16"], b"\xff\xfe" + ACCENTED.encode("utf-16-le"), "utf-16-le"),
    (["--encoding=utf-16be"], b"\xff\xfe" + ACCENTED.encode("utf-16-be"), "utf-16-be"),
]


def encodings(args):
    # The code is given for the name on the command line, for one typed at
    # the prompt, for standard input, and for the filter.
    for program in ("wordcount", "wordview"):
        for options, data, code in ENCODINGS:
            what = "%s %r" % (program, options)
            words = reference.read_words(data, code)
            check(data == b"" or words, what + ": a text without words")
            with workdir() as d:
                write_file(d, data)
                given = run(args, [program] + options + ["in.txt"], given_rules(program), d)
                typed = run(args, [program] + options, typed_rules(program, b"in.txt"), d)
                path = os.path.abspath(getattr(args, program))
                piped = ptyterm.run(["/bin/sh", "-c", 'exec "$0" "$@" - < in.txt', path] + options, given_rules(program), d,
                                    stdout="tty")
                filtered = ptyterm.run([path] + options + ["in.txt"], [], d)
            for result, how in ((given, "given"), (typed, "typed"), (piped, "standard input")):
                ended_normally(result, "%s, %s" % (what, how))
            same(given.output, expected_screen(program, b"in.txt", data, code), what)
            same(typed.output, given.output, what + ": typed against given")
            same(piped.output, expected_screen(program, b"", data, code), what + " on standard input")
            check(filtered.status == 0 and filtered.output == b"", "%s as a filter: %s" % (what, describe(filtered)))
            if program == "wordview":
                same(filtered.stdout, b"".join(w + b"\n" for w in words), what + " as a filter")
    return 0


if __name__ == "__main__":
    raise SystemExit(main({f.__name__: f for f in [
        given_name, standard_input, end_of_options, given_name_not_found, help_and_version, usage_errors,
        encodings]}))
