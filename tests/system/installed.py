"""make install under a prefix of its own: the programs, their catalogue and
both manual pages land there, and the installed programs speak Portuguese
from that prefix's share/locale."""

import os
import subprocess
import tempfile

from systest import check, main

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
FILES = ["bin/wordcount", "bin/wordview", "share/man/man1/wordcount.1", "share/man/man1/wordview.1",
         "share/man/pt_BR/man1/wordcount.1", "share/man/pt_BR/man1/wordview.1",
         "share/locale/pt_BR/LC_MESSAGES/words.mo"]


def help_line(path):
    env = {k: v for k, v in os.environ.items() if not (k.startswith("LC_") or k in ("LANG", "LANGUAGE"))}
    env["LANG"] = "pt_BR.UTF-8"
    done = subprocess.run([path, "--help"], env=env, stdout=subprocess.PIPE, check=True)
    return done.stdout.split(b"\n")[0]


def installed_pt_BR(args):
    with tempfile.TemporaryDirectory(prefix="words-prefix-") as prefix:
        done = subprocess.run(["make", "-C", SOURCE, "install", "PREFIX=" + prefix], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        check(done.returncode == 0, "make install: %s" % done.stdout.decode(errors="replace")[-2000:])
        for name in FILES:
            check(os.path.isfile(os.path.join(prefix, name)), "%s not installed" % name)
        for program in ("wordcount", "wordview"):
            path = os.path.join(prefix, "bin", program)
            line = help_line(path)
            check(line == b"Uso: %s [--encoding=NOME] [ARQUIVO]" % program.encode(), "%s: %r" % (program, line))
        # The catalogue read is the prefix's: without it the help is English.
        os.remove(os.path.join(prefix, FILES[-1]))
        line = help_line(os.path.join(prefix, "bin", "wordcount"))
        check(line.startswith(b"Usage: "), "without the prefix's catalogue: %r" % line)
    return 0


if __name__ == "__main__":
    raise SystemExit(main({"installed_pt_BR": installed_pt_BR}))
