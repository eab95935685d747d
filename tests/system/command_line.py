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


def without_terminal(path, argv, stdout=subprocess.PIPE, env=None, cwd=None):
    """path with argv in a session of its own, no terminal at all."""
    done = subprocess.run([path] + argv, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                          start_new_session=True, timeout=30, env=env, cwd=cwd)
    return done.returncode, done.stdout or b"", done.stderr


def help_and_version(args):
    for program in ("wordcount", "wordview"):
        path = getattr(args, program)
        for argv in (["--help"], ["-h"], ["a.txt", "--help"], ["--help", "--bogus"], ["--help", "a", "b"]):
            code, out, err = without_terminal(path, argv)
            check((code, err) == (0, b""), "%s %r: exit %d, stderr %r" % (program, argv, code, err))
            text = out.decode()
            check(text.startswith("Usage: %s [--encoding=NAME] [FILE]\n" % program), "%s help: %r" % (program, text[:80]))
            for needed in ("Nome do arquivo: ", "standard input", "--version", "Tab", "Ctrl-D", "Exit status",
                           " 64 usage error", " 74 --help or --version", "man %s" % program, "--encoding=NAME", "byte-order mark",
                           "Windows-1252", "utf-16le"):
                check(needed in text, "%s help lacks %r" % (program, needed))
            check(all(len(line) <= 79 for line in text.splitlines()), "%s help: a line too long" % program)
        code, out, err = without_terminal(path, ["--version"])
        check(code == 0 and err == b"" and re.fullmatch(rb"%s \d+\.\d+(\.\d+)?\n" % program.encode(), out),
              "%s --version: exit %d, %r, %r" % (program, code, out, err))
        # Help that cannot be written is no success.
        with open("/dev/full", "wb") as full:
            code, _, err = without_terminal(path, ["--help"], stdout=full)
        check(code == 74 and err == b"%s: the output cannot be written: No space left on device\n" % program.encode(),
              "%s --help on a full device: exit %d, %r" % (program, code, err))
    return 0


# arguments, what the one line must say
USAGE_ERRORS = [
    (["-x"], "unknown option '-x'"),
    (["--bogus", "a.txt"], "unknown option '--bogus'"),
    (["--help=1"], "unknown option '--help=1'"),
    (["-", "-H"], "unknown option '-H'"),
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
    (["--encoding=utf-7"], "unknown encoding 'utf-7'"),
    (["--encoding=utf_8"], "unknown encoding 'utf_8'"),
    (["--encoding"], "the option --encoding needs a name (the encodings: cp850,"),
    (["--encoding="], "the option --encoding needs a name (the encodings: cp850,"),
    (["--encoding=cp850", "--encoding=x"], "unknown encoding 'x'"),
]


def check_usage_error(args, program, argv, problem):
    # Without any terminal: a program that opened one would say there is none
    # and exit 1. On a pseudo-terminal: not one byte is written to it.
    path = getattr(args, program)
    what = "%s %r" % (program, argv)
    code, out, err = without_terminal(path, argv)
    check(code == 64, "%s: exit %d, stderr %r" % (what, code, err))
    check(out == b"", "%s: stdout %r" % (what, out))
    check_usage_line(program, err, problem, what)
    with workdir() as d:
        result = run(args, [program] + argv, [], d)
    check(result.status == 64 and result.stdout == b"" and result.stderr == err,
          "%s on a terminal: %s" % (what, describe(result)))
    check(result.output == b"", "%s wrote %r to the terminal" % (what, result.output[:80]))


def check_usage_line(program, err, problem, what):
    text = err.decode(errors="replace")
    check(len(text) < 400 and text.count("\n") == 1 and text.startswith(program + ": ") and problem in text and text.endswith(
        ". Try '%s --help'.\n" % program), "%s: stderr %r" % (what, text))


def usage_errors(args):
    for program in ("wordcount", "wordview"):
        for argv, problem in USAGE_ERRORS:
            check_usage_error(args, program, argv, problem)
    return 0


# wordcount's options of the listings: arguments, what the one line must say
LISTING_USAGE_ERRORS = [
    (["--listing=foo", "a.txt"], "unknown listing 'foo' (the listings: tree, all, repeated)"),
    (["--listing=all,pre"], "unknown listing 'pre' (the listings: tree, all, repeated)"),
    (["--listing="], "the option --listing needs names (the listings: tree, all, repeated)"),
    (["--listing"], "the option --listing needs names"),
    (["--listing=all,"], "a listing's name is missing in 'all,' (the listings:"),
    (["--listing=all,,tree"], "a listing's name is missing in 'all,,tree'"),
    (["--listing=all,ALL"], "listing named twice 'ALL'"),
    (["--listing=all", "a.txt", "--listing=tree"], "option given twice '--listing=tree'"),
    (["--by-count", "--by-count"], "option given twice '--by-count'"),
    (["--by-count=yes"], "unknown option '--by-count=yes'"),
    (["--toplist=3"], "unknown option '--toplist=3'"),
    (["--top=0"], "the option --top takes a whole number from 1 up, not '0'"),
    (["--top=-3"], "the option --top takes a whole number from 1 up, not '-3'"),
    (["--top=+3"], "not '+3'"),
    (["--top=3x", "a.txt"], "not '3x'"),
    (["--top", "1.5"], "not '1.5'"),
    (["--top="], "the option --top needs a number"),
    (["--top"], "the option --top needs a number"),
    (["--top=2", "--top=2"], "option given twice '--top=2'"),
    (["--totals", "--totals"], "option given twice '--totals'"),
    (["--format=xml", "a.txt"], "unknown format 'xml' (the formats: tsv, csv)"),
    (["--format=", "a.txt"], "the option --format needs a name (the formats: tsv, csv)"),
    (["--format=tsv"], "the option --format needs FILE"),
    (["--format=csv", "--listing=all,repeated", "a.txt"], "the option --format writes one listing, and --listing names more"),
    (["--format=tsv", "--totals", "a.txt"], "the options --format and --totals do not go together"),
    (["--format=tsv", "a.txt", "--format=csv"], "option given twice '--format=csv'"),
]


def listing_usage_errors(args):
    for argv, problem in LISTING_USAGE_ERRORS:
        check_usage_error(args, "wordcount", argv, problem)
    # wordview has none of them.
    for option in ("--listing=all", "--by-count", "--top=5", "--totals", "--format=tsv"):
        check_usage_error(args, "wordview", [option, "a.txt"], "unknown option '%s'" % option)
    # A table is a filter's output: with standard output the terminal it is
    # a usage error, written nowhere else; into a pipe the same run is a table.
    with workdir() as d:
        write_file(d, TEXT)
        argv = ["wordcount", "--format=tsv", "in.txt"]
        result = run(args, argv, [], d)
        check(result.status == 64 and result.stdout == b"" and result.output == b"", describe(result))
        check_usage_line("wordcount", result.stderr, "standard output is a terminal", repr(argv))
        code, out, err = without_terminal(args.wordcount, argv[1:], cwd=d)
        check((code, out, err) == (0, b"ACAO\t2\nE\t1\nGATO\t1\nO\t2\nRATO\t1\n", b""),
              "%r into a pipe: exit %d, %r, %r" % (argv, code, out[:80], err))
    return 0


def listing_help(args):
    # wordcount's --help tells its options of the listings; wordview has none.
    options = ("--listing=NAMES", "--by-count", "--top=N", "--totals", "--format=FORMAT")
    for program in ("wordcount", "wordview"):
        code, out, err = without_terminal(getattr(args, program), ["--help"])
        check((code, err) == (0, b""), "%s --help: exit %d, %r" % (program, code, err))
        text = out.decode()
        for option in options:
            check((program == "wordcount") == (option in text), "%s --help and %r" % (program, option))
        check(all(len(line) <= 79 for line in text.splitlines()), "%s help: a line too long" % program)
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
    # iconv's other names of each code
    (["--encoding=UTF8"], b"\x80 " + ACCENTED.encode(), "utf-8"),
    (["--encoding=L1"], WINDOWS, "cp1252"),
    (["--encoding", "ISO_8859-1"], WINDOWS, "cp1252"),
    (["--encoding=ibm850"], ACCENTED.encode("cp1252"), "cp850"),
    (["--encoding=850"], ACCENTED.encode("cp1252"), "cp850"),
    (["--encoding=utf16LE"], ACCENTED.encode("utf-16-le"), "utf-16-le"),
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


PORTUGUESE = "pt_BR.UTF-8"

# The environment, then what both programs say in it: the first line of
# --help, a usage error, the filter's line for a name not there, and the
# line of a run without a terminal.
ENGLISH = ("Usage: %s [--encoding=NAME] [FILE]\n", "%s: unknown option '-x'. Try '%s --help'.\n",
           "%s: nada.txt: No such file or directory\n",
           "%s: no terminal: this program needs /dev/tty for its dialogue\n")
BRAZILIAN = ("Uso: %s [--encoding=NOME] [ARQUIVO]\n", "%s: opção desconhecida '-x'. Tente '%s --help'.\n",
             "%s: nada.txt: Arquivo ou diretório inexistente\n",
             "%s: sem terminal: este programa precisa de /dev/tty para o seu diálogo\n")
LOCALES = [
    ({}, ENGLISH),
    ({"LC_ALL": "C"}, ENGLISH),
    ({"LANG": PORTUGUESE}, BRAZILIAN),
    ({"LC_ALL": PORTUGUESE}, BRAZILIAN),
    ({"LANG": "C", "LC_ALL": PORTUGUESE}, BRAZILIAN),
    ({"LANG": "C", "LC_CTYPE": PORTUGUESE, "LC_MESSAGES": PORTUGUESE}, BRAZILIAN),
    ({"LANG": PORTUGUESE, "LC_ALL": "C"}, ENGLISH),
    ({"LANG": PORTUGUESE, "LC_MESSAGES": "C"}, ENGLISH),
    ({"LANGUAGE": "pt_BR", "LANG": "C"}, ENGLISH),
]


def in_locale(variables):
    """This process's environment with only the given locale variables."""
    env = {k: v for k, v in os.environ.items() if not (k.startswith("LC_") or k in ("LANG", "LANGUAGE"))}
    env.update(variables)
    return env


def require_portuguese():
    listed = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, text=True).stdout.split()
    check("pt_BR.utf8" in listed, "the locale pt_BR.UTF-8 is not generated (localedef -i pt_BR -f UTF-8 pt_BR.UTF-8)")


def languages(args):
    # The messages outside the dialogue follow LC_ALL, LC_MESSAGES and LANG;
    # the dialogue and the filter's output are the same in every locale.
    require_portuguese()
    for program in ("wordcount", "wordview"):
        path = getattr(args, program)
        for variables, (usage, error, missing, no_terminal) in LOCALES:
            what = "%s %r" % (program, variables)
            env = in_locale(variables)
            code, out, err = without_terminal(path, ["--help"], env=env)
            text = out.decode()
            check(code == 0 and text.startswith(usage % program), "%s --help: %d %r" % (what, code, text[:80]))
            check(all(len(line) <= 79 for line in text.splitlines()), "%s help: a line too long" % what)
            code, _, err = without_terminal(path, ["-x"], env=env)
            check((code, err.decode()) == (64, error % (program, program)), "%s -x: %d %r" % (what, code, err))
            with workdir() as d:
                code, out, err = without_terminal(path, ["nada.txt"], env=env, cwd=d)
                check(code == 2 and out == b"" and err.decode().startswith(missing % program),
                      "%s filter: %d %r" % (what, code, err))
                code, _, err = without_terminal(path, [], env=env, cwd=d)
                check((code, err.decode()) == (1, no_terminal % program), "%s no terminal: %d %r" % (what, code, err))
                write_file(d, TEXT)
                typed = ptyterm.run([path], typed_rules(program, b"in.txt"), d, env=env)
                ended_normally(typed, what + " dialogue")
                same(typed.output, expected_screen(program, b"in.txt", TEXT), what + " dialogue")
                code, out, err = without_terminal(path, ["in.txt"], env=env, cwd=d)
                code_c, out_c, _ = without_terminal(path, ["in.txt"], env=in_locale({"LC_ALL": "C"}), cwd=d)
                check((code, out, err) == (code_c, out_c, b""), "%s filter output: %d %r %r" % (what, code, out, err))
    return 0


if __name__ == "__main__":
    raise SystemExit(main({f.__name__: f for f in [
        given_name, standard_input, end_of_options, given_name_not_found, help_and_version, usage_errors,
        listing_usage_errors, listing_help, encodings, languages]}))
