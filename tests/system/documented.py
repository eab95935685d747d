"""What the README, ARCHITECTURE.md, the manual pages and --help quote of the
programs' reports is what the programs write: every quoted run-time error
report and every quoted line of a filter's error, held against a run that
gives it; the Portuguese manual pages and --help against runs in pt_BR."""

import os
import re
import subprocess

import ptyterm
import reference
from systest import check, main, workdir

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
PORTUGUESE = "pt_BR.UTF-8"
PROGRAM_OF_MODULE = {b"0004": "wordcount", b"0005": "wordview"}
# The report numbers a run here gives, by a name that is not there.
MISSING = {2: b"nada.txt", 3: b"semdir/nada.txt"}

QUOTED_REPORT = re.compile(rb"Runtime error (\d{3}) at ([0-9A-F]{4}):[0-9A-F]{4}\.")

# The documents of each language, the locale its --help is asked in, and the
# filter's line for a name not there as that language words it.
LANGUAGES = [
    (["README.md", "ARCHITECTURE.md", "man/wordcount.1", "man/wordview.1"], "C",
     re.compile(rb"(wordcount|wordview): ([^\s:`]+): No such file or directory")),
    (["man/pt_BR/wordcount.1", "man/pt_BR/wordview.1"], PORTUGUESE,
     re.compile("(wordcount|wordview): ([^\\s:`]+): Arquivo ou diretório inexistente".encode())),
]


def in_locale(name):
    env = {k: v for k, v in os.environ.items() if not (k.startswith("LC_") or k in ("LANG", "LANGUAGE"))}
    env["LC_ALL"] = name
    return env


def dialogue_report(path, program, name):
    """The report of the dialogue when name is typed, standard output a file."""
    with workdir() as d:
        rules = reference.wordcount_answers(name) if program == "wordcount" else reference.wordview_answers(name)
        result = ptyterm.run([path], rules, d)
    return result.stdout


def filter_lines(path, name, locale="C"):
    """Standard error of the filter on name."""
    with workdir() as d:
        done = subprocess.run([path, os.fsdecode(name)], cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, start_new_session=True, timeout=60, env=in_locale(locale))
    return done.stderr


def texts(args, documents, locale):
    """(where, text) of every document and of each program's --help."""
    found = []
    for document in documents:
        with open(os.path.join(SOURCE, document), "rb") as f:
            found.append((document, f.read()))
    for program in ("wordcount", "wordview"):
        done = subprocess.run([getattr(args, program), "--help"], stdout=subprocess.PIPE, check=True,
                              env=in_locale(locale))
        found.append(("%s --help in %s" % (program, locale), done.stdout))
    return found


def quoted_reports(args):
    real = {}
    for program in ("wordcount", "wordview"):
        path = getattr(args, program)
        for number, name in MISSING.items():
            real[program, number] = {dialogue_report(path, program, name).rstrip(b"\r\n"),
                                     filter_lines(path, name).split(b"\n")[1]}
    quotes = 0
    for documents, locale, quoted_line in LANGUAGES:
        every = texts(args, documents, locale)
        for where, text in every:
            for m in QUOTED_REPORT.finditer(text):
                program = PROGRAM_OF_MODULE.get(m.group(2))
                number = int(m.group(1))
                check((program, number) in real, "%s quotes %r, which no run here gives" % (where, m.group(0)))
                check(m.group(0) in real[program, number],
                      "%s quotes %r; %s gives %r" % (where, m.group(0), program, sorted(real[program, number])))
                quotes += 1
            for m in quoted_line.finditer(text):
                err = filter_lines(getattr(args, m.group(1).decode()), m.group(2), locale)
                check(err.startswith(m.group(0) + b"\n"), "%s quotes %r; the program says %r" % (where, m.group(0), err))
                quotes += 1
        # Each document and each --help shows the report of the dialogue and
        # the filter's lines at least once.
        for where, text in every:
            check(QUOTED_REPORT.search(text) and quoted_line.search(text), "%s quotes no report" % where)
    print("%d quotes checked" % quotes)
    return 0


if __name__ == "__main__":
    raise SystemExit(main({"quoted_reports": quoted_reports}))
