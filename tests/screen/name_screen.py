#!/usr/bin/env python3
"""The file name of wordcount on an 80x25 terminal: given on the command line,
completed with Tab, and under ~: python3 name_screen.py PROGRAM CASE."""

import os
import pwd
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tmuxterm import COLUMNS, Failure, Terminal, files, labelled, report, run_case, wrap  # noqa: E402
from wordcount_screen import PAUSE, PROMPT, SAMPLES, TEXTO, prompt, through, waits  # noqa: E402


def one_word(word):
    """The stages of a run on a file whose only word is word, twice."""
    line = word.upper() + " - 2"
    return lambda name: waits(name, [line], [line], [line])


def steps(t, rows, keys):
    """Each (keys, line shown) in turn: a str is typed, a tuple holds key
    names; the line stands behind the prompt on the last rows, with the
    cursor behind it (columns: its width when that is not its length)."""
    top = rows[:-1]
    for what, shown, *columns in keys:
        t.send(what)
        shown_rows = wrap(PROMPT + shown)
        width = len(PROMPT) + (columns[0] if columns else len(shown))
        at = (width % COLUMNS, len(top) + width // COLUMNS)
        with labelled(f"after {what!r}"):
            t.wait_screen(top + shown_rows, at)
    return top + shown_rows


def sentinel(t, count):
    """A bell rung on purpose after the others: when it is the count-th,
    no other rang before it. The line must have no match for 'qq'."""
    t.type("qq", "Tab")
    t.wait_bells(count)
    t.keys("BSpace", "BSpace")


def given_name(program):
    # With standard output on the terminal, the run is the one in which the
    # name is typed: the same screens.
    with Terminal(program, SAMPLES, args=["TEXTO.TXT"], stdout_tty=True) as t:
        through(t, [TEXTO[:13], TEXTO[:22], TEXTO[:27], TEXTO])
    # 126 characters wrap behind the prompt as they would when typed; a
    # longer name, as a file manager hands one over, is shown whole, wrapped
    # the same way.
    for name in ("n" * 122 + ".txt", "d" * 90 + "/" + "\u00e7" * 77 + ".txt"):
        with files({}) as d, labelled(name[:20]):
            os.makedirs(os.path.join(d, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(d, name), "wb") as f:
                f.write(b"um dois um\r\n")
            with Terminal(program, d, args=["--", name], stdout_tty=True) as t:
                through(t, waits(name, ["UM - 2", " DOIS - 1"], ["DOIS - 1", "UM - 2"], ["UM - 2"]))


def usage_error(program):
    # Nothing on the screen, the terminal's mode as it was, one line on
    # standard error.
    for args in (["-x"], ["a.txt", "b.txt"], ["n" * 4096]):
        with Terminal(program, SAMPLES, args=args) as t, labelled(repr(args)[:40]):
            t.wait_exit()
            if (t.rc, t.stdout) != (64, b""):
                raise Failure(f"exit {t.rc}, stdout {t.stdout!r}")
            if t.stderr.count(b"\n") != 1 or not t.stderr.endswith(b". Try 'wordcount --help'.\n"):
                raise Failure(f"stderr {t.stderr!r}")
            if not t.mode_before or t.mode_before != t.mode_after:
                raise Failure(f"terminal mode changed: {t.mode_before!r} -> {t.mode_after!r}")
            t.wait_screen([""], (0, 0), waiting=False)


def common_prefix(program):
    texts = {"notas.txt": b"nota nota\r\n", "notes.txt": b"x\r\n", "outro.txt": b"y\r\n"}
    with files(texts) as d, Terminal(program, d) as t:
        rows = steps(t, prompt(t), [("no", "no"), (("Tab",), "not"), ("a", "nota"), (("Tab",), "notas.txt")])
        sentinel(t, 1)
        t.keys("Enter")
        through(t, one_word("nota")("notas.txt"))


def directory_slash(program):
    with files({}) as d, Terminal(program, d) as t:
        os.makedirs(os.path.join(d, "textos", "vazia"))
        with open(os.path.join(d, "textos", "capitulo.txt"), "wb") as f:
            f.write(b"livro livro\r\n")
        rows = prompt(t)
        steps(t, rows, [("te", "te"), (("Tab",), "textos/"), ("c", "textos/c"), (("Tab",), "textos/capitulo.txt")])
        sentinel(t, 1)
        t.keys("Enter")
        through(t, one_word("livro")("textos/capitulo.txt"))


def cycling(program):
    # Tab after Tab: the matches in order, then what was typed, and round
    # again; any other key goes on editing what is shown.
    texts = {"abc1": b"um um\r\n", "abc2": b"dois\r\n", "abd": b"tres\r\n", "outro": b"x\r\n"}
    with files(texts) as d, Terminal(program, d) as t:
        os.mkdir(os.path.join(d, "abe"))
        tab = ("Tab",)
        rows = steps(t, prompt(t), [
            ("a", "a"), (tab, "ab"), (tab, "abc1"), (tab, "abc2"), (tab, "abd"), (tab, "abe/"), (tab, "ab"),
            (tab, "abc1"), (("BSpace",), "abc"), (tab, "abc1"), (tab, "abc2"), (tab, "abc"), (tab, "abc1")])
        sentinel(t, 1)
        t.keys("Enter")
        through(t, one_word("um")("abc1"))


def bell(program):
    # Nothing to complete: the bell, and the line stays as it was.
    texts = {"abc": b"a\r\n", "L" * 130: b"x\r\n"}
    with files(texts) as d, Terminal(program, d) as t:
        rows = prompt(t)
        for count, typed in enumerate(["zz", "semdir/", "abc/", "L"], 1):
            with labelled(typed):
                rows = steps(t, rows, [(typed, typed), (("Tab",), typed)])
                t.wait_bells(count)
                rows = steps(t, rows, [(("Escape",), "")])
        rows = steps(t, rows, [("ab", "ab"), (("Tab",), "abc")])
        sentinel(t, 5)
        t.keys("Enter")
        # Tab at a pause is ignored, as before: no bell, nothing shown.
        stages = waits("abc", ["A - 1"], ["A - 1"], [])
        t.expect(stages[0])
        t.keys("Tab", "Tab")
        t.type("x")
        t.expect(stages[0][:-1] + [PAUSE + "x"])
        t.keys("BSpace")
        t.expect(stages[0])
        t.keys("Enter")
        through(t, stages[1:])
        t.wait_bells(5)


def utf8_name(program):
    texts = {"ação.txt": b"a\x87\xc6o acao\r\n", "açúcar.txt": b"x\r\n", "日本語.txt": b"nihon nihon\r\n"}
    with files(texts) as d, Terminal(program, d) as t:
        tab = ("Tab",)
        rows = steps(t, prompt(t), [
            ("a", "a"), (tab, "aç"), ("ã", "açã"), (tab, "ação.txt"),
            (("Escape",), ""), ("日", "日", 2), (tab, "日本語.txt", 10), (("BSpace",) * 4, "日本語", 6),
            (("BSpace",), "日本", 4), ("語", "日本語", 6), (tab, "日本語.txt", 10)])
        sentinel(t, 1)
        t.keys("Enter")
        through(t, one_word("nihon")("日本語.txt"))


def split_character(program):
    # The bytes of a character come apart, as over a slow link or from a
    # paste cut at a buffer's edge: E2 82, a pause longer than the wait that
    # tells a lone Esc, then AC, is the one character typed. A resize while
    # the rest is awaited draws the line again; a Ctrl-C cannot continue the
    # character, which shows as U+FFFD, and ends the program as a Ctrl-C
    # typed ahead always does: behind the first key's echo.
    for then in ("nothing", "resize", "Ctrl-C"):
        with files({"\u20ac.txt": b"euro euro\r\n"}) as d, Terminal(program, d) as t, labelled(then):
            rows = prompt(t)
            t.keys_taken("-H", "e2", "82")
            end = time.monotonic() + 0.2
            while time.monotonic() < end:
                t.wait_screen(rows, (len(PROMPT), 2), waiting=False)
            if then == "resize":
                t.resize(60)
                t.expect(rows)
                t.resize(COLUMNS)
                t.expect(rows)
            if then == "Ctrl-C":
                t.keys("C-c")
                t.finish(255)
                t.expect(rows[:-1] + [PROMPT + "\ufffd^C", ""], waiting=False)
                continue
            t.keys("-H", "ac")
            steps(t, rows, [(".txt", "\u20ac.txt")])
            t.keys("Enter")
            through(t, one_word("euro")("\u20ac.txt"))


def hidden_names(program):
    texts = {".oculto.txt": b"oculto oculto\r\n", ".outra": b"x\r\n", "visivel.txt": b"y\r\n"}
    with files(texts) as d, Terminal(program, d) as t:
        tab = ("Tab",)
        steps(t, prompt(t), [
            (tab, "visivel.txt"), (("Escape",), ""), (".o", ".o"), (tab, ".oculto.txt"), (tab, ".outra"),
            (tab, ".o"), ("c", ".oc"), (tab, ".oculto.txt")])
        sentinel(t, 1)
        t.keys("Enter")
        through(t, one_word("oculto")(".oculto.txt"))


def completion_then_backspace(program):
    # A completed name that wraps is erased back over the wrap, completed
    # again, and recalled whole with Ctrl-F at the first pause.
    name = "capitulo_" + "x" * 61 + ".txt"
    with files({name: b"longo longo\r\n", "outro": b"y\r\n"}) as d, Terminal(program, d) as t:
        rows = prompt(t)
        rows = steps(t, rows, [("c", "c"), (("Tab",), name), (("BSpace",) * 15, name[:-15]), (("Tab",), name)])
        assert len(rows) == 4
        sentinel(t, 1)
        t.keys("Enter")
        stages = one_word("longo")(name)
        t.expect(stages[0])
        t.keys("C-f")
        shown = stages[0][:-1] + wrap(PAUSE + name)
        t.expect(shown)
        t.keys("Escape")
        t.expect(stages[0])
        t.keys("Enter")
        through(t, stages[1:])


def tilde(program):
    # ~ is the home directory ($HOME here); completion keeps showing ~.
    with files({"notas.txt": b"casa casa\r\n"}) as home:
        os.makedirs(os.path.join(home, "textos"))
        with open(os.path.join(home, "textos", "a.txt"), "wb") as f:
            f.write(b"texto texto\r\n")
        env = {"HOME": home}
        with Terminal(program, SAMPLES, env=env) as t:
            steps(t, prompt(t), [("~/no", "~/no"), (("Tab",), "~/notas.txt")])
            t.keys("Enter")
            through(t, one_word("casa")("~/notas.txt"))
        with Terminal(program, SAMPLES, env=env) as t:
            tab = ("Tab",)
            steps(t, prompt(t), [("~", "~"), (tab, "~/"), ("t", "~/t"), (tab, "~/textos/"), (tab, "~/textos/a.txt")])
            sentinel(t, 1)
            t.keys("Enter")
            through(t, one_word("texto")("~/textos/a.txt"))
        with Terminal(program, SAMPLES, env=env, args=["~/notas.txt"], stdout_tty=True) as t:
            through(t, one_word("casa")("~/notas.txt"))
        # Only the start of a name is expanded; an unknown user leaves it.
        for name, code in [("~semtal_usuario/notas.txt", 3), ("TEXTO~/notas.txt", 3), ("./~/notas.txt", 3)]:
            with Terminal(program, SAMPLES, env=env) as t, labelled(name):
                rows = steps(t, prompt(t), [(name, name)])
                t.keys("Enter")
                t.finish(code, report(code))
                t.expect(rows + [""], waiting=False)
        # ~user: the home of the user running this, from the password database.
        me = pwd.getpwuid(os.getuid())
        if os.path.isdir(me.pw_dir) and len(me.pw_name) < 100:
            with Terminal(program, SAMPLES, env=env) as t:
                rows = steps(t, prompt(t), [("~" + me.pw_name, "~" + me.pw_name), (("Tab",), f"~{me.pw_name}/")])
                t.keys("C-c")
                t.finish(255)


CASES = {f.__name__: f for f in [
    given_name, usage_error, common_prefix, directory_slash, cycling, bell, utf8_name, split_character, hidden_names,
    completion_then_backspace, tilde]}

if __name__ == "__main__":
    run_case(CASES, sys.argv)
