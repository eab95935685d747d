#!/usr/bin/env python3
"""The word-frequency program on an 80x25 terminal: python3 wordcount_screen.py PROGRAM CASE."""

import os
import signal
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tmuxterm import (COLUMNS, Terminal, files, in_bash, labelled, report, run_case, shell_says_exit_code,  # noqa: E402
                      stopped_then_fg, wrap)

SAMPLES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples"))

BANNER = ">> ZORVALE <<"
PROMPT = "Nome do arquivo: "
PRE = ">> Dados Identados em Pre-Ordem <<"
PAUSE = ">> Tecle <enter> para continuar..."
ALL = ">> Salvar em Disco: dados em ordem alfabetica [sem remocao]"
REPEATED = ">> Salvar em Disco: dados em ordem alfabetica [com remocao]"
END = ">> FIM! <<"
BY_COUNT_ALL = ">> Salvar em Disco: dados por frequencia [sem remocao]"
BY_COUNT_REPEATED = ">> Salvar em Disco: dados por frequencia [com remocao]"

# The run on TEXTO.TXT, line by line from the top of the cleared screen.
TEXTO = [BANNER, "", PROMPT + "TEXTO.TXT", "", "", PRE, "", "O - 2", " GATO - 1", "  E - 1",
         " RATO - 1", "", PAUSE, "", ALL, "", "E - 1", "GATO - 1", "O - 2", "RATO - 1", "", PAUSE,
         REPEATED, "", "O - 2", "", PAUSE, "", END, ""]
# Its three listings: in pre-order, all in order, the repeated.
TEXTO_LISTINGS = (["O - 2", " GATO - 1", "  E - 1", " RATO - 1"], ["E - 1", "GATO - 1", "O - 2", "RATO - 1"], ["O - 2"])


def waits(name, pre, inorder, repeated, typed=(), headings=(ALL, REPEATED)):
    """The rows written up to each of the four waits (three pauses and the
    final one), the cursor behind the last row of each. typed: the rows of
    text typed as standard input, ended by Ctrl-D on a row of its own.
    headings: of the second and third listings."""
    rows = [BANNER, ""] + wrap(PROMPT + name) + [""] + list(typed) + ["", PRE, ""] + pre + ["", PAUSE]
    first = list(rows)
    rows += ["", headings[0], ""] + inorder + ["", PAUSE]
    second = list(rows)
    rows += [headings[1], ""] + repeated + ["", PAUSE]
    third = list(rows)
    rows += ["", END, ""]
    return [first, second, third, rows]


def prompt(t):
    rows = [BANNER, "", PROMPT]
    t.expect(rows)
    return rows


def through(t, stages):
    """Checks the screen at each of the waits, Enter at each; the run ends
    with exit code 0, and the final Enter moves the cursor one row further."""
    for rows in stages:
        t.expect(rows)
        t.keys("Enter")
    t.finish(0)
    t.expect(stages[-1] + [""], waiting=False)


def run_file(program, cwd, name, stages, stdin=None):
    with Terminal(program, cwd, stdin=stdin) as t:
        rows = prompt(t)
        if name:
            t.type(name)
            rows[-1] += name
            t.expect(rows)
        t.keys("Enter")
        through(t, stages)


def transcript(program):
    stages = [TEXTO[:13], TEXTO[:22], TEXTO[:27], TEXTO]
    # 30 lines on 25 rows: the third pause and the end are seen scrolled.
    assert stages == waits("TEXTO.TXT", *TEXTO_LISTINGS)
    run_file(program, SAMPLES, "TEXTO.TXT", stages)


def no_words(program):
    # Each heading followed by two empty rows and the pause.
    cases = {"vazio.txt": b"", "sinais.txt": b"1 2 3\r\n\t.,;:!?-+ 42 __ 7_8 \xa4\xff\r\n"}
    for name in cases:
        with files(cases) as d:
            with labelled(name):
                run_file(program, d, name, waits(name, [], [], []))


def all_once(program):
    # No word occurs twice: the third listing is empty.
    with files({"unicas.txt": b"m c t a\r\n"}) as d:
        run_file(program, d, "unicas.txt",
                 waits("unicas.txt", ["M - 1", " C - 1", "  A - 1", " T - 1"],
                       ["A - 1", "C - 1", "M - 1", "T - 1"], []))


def long_listing(program):
    # Words in ascending order make a chain: one blank more on each line. The
    # listings scroll by without a stop; the pause comes after the last line.
    words = [f"a{i:02}" for i in range(1, 31)] + ["a15"]
    listed = [f"A{i:02} - {2 if i == 15 else 1}" for i in range(1, 31)]
    pre = [" " * i + line for i, line in enumerate(listed)]
    with files({"cadeia.txt": " ".join(words).encode() + b"\r\n"}) as d:
        stages = waits("cadeia.txt", pre, listed, ["A15 - 2"])
        assert len(stages[0]) == 39 and stages[0][-25] == pre[7]
        run_file(program, d, "cadeia.txt", stages)


def open_errors(program):
    # The report alone on stdout; the screen shows nothing after the name.
    for name, code in [("NADA.TXT", 2), ("semdir/NADA.TXT", 3), ("pasta", 5)]:
        with files({}) as d, Terminal(program, d) as t:
            os.mkdir(os.path.join(d, "pasta"))
            rows = prompt(t)
            t.type(name, "Enter")
            rows[-1:] = [PROMPT + name, ""]
            with labelled(f"name {name!r}"):
                t.finish(code, report(code))
                t.expect(rows, waiting=False)


def stdin_input(program):
    # An empty name reads standard input.
    with files({"entrada.txt": b"tres dois\r\ntres\r\n"}) as d:
        run_file(program, d, "", waits("", ["TRES - 2", " DOIS - 1"], ["DOIS - 1", "TRES - 2"],
                                       ["TRES - 2"]), stdin=os.path.join(d, "entrada.txt"))


def typed_input(program):
    # An empty name with the terminal as standard input: the text is typed
    # in the terminal's own mode, below the empty line, and Ctrl-D ends it.
    with Terminal(program, SAMPLES) as t:
        rows = prompt(t)
        t.keys("Enter")
        rows += ["", ""]
        t.expect(rows)
        t.wait_cooked()
        t.type("a b a", "Enter")
        rows[-1:] = ["a b a", ""]
        t.expect(rows)
        t.wait_cooked()  # reading on
        t.keys("C-d")
        through(t, waits("", ["A - 2", " B - 1"], ["A - 2", "B - 1"], ["A - 2"], typed=["a b a"]))


def type_ahead_prompt(program):
    # Two Enters behind the name, in one go: the second ends the first pause.
    stages = waits("TEXTO.TXT", *TEXTO_LISTINGS)
    with Terminal(program, SAMPLES) as t:
        prompt(t)
        t.type("TEXTO.TXT", "Enter", "Enter")
        through(t, stages[1:])


def fifo_run(program, d, keys):
    """Starts a run on a FIFO that stays open for writing, so that the
    program waits for the text while it counts; keys are typed then, and the
    program takes them before the text is complete. Returns the terminal and
    the FIFO's writing end."""
    path = os.path.join(d, "fila")
    os.mkfifo(path)
    fd = os.open(path, os.O_RDWR | os.O_NONBLOCK)
    t = Terminal(program, d)
    try:
        prompt(t)
        t.type("fila", "Enter")
        t.wait_open(path)
        t.wait_asleep()
        if keys:
            t.keys_taken(*keys)
    except BaseException:
        t.close()
        os.close(fd)
        raise
    return t, fd


def type_ahead_counting(program):
    # An Enter typed while the words are counted ends the first pause at once.
    with files({}) as d:
        t, fd = fifo_run(program, d, ["Enter"])
        with t:
            os.write(fd, b"a b a\r\n")
            os.close(fd)
            stages = waits("fila", ["A - 2", " B - 1"], ["A - 2", "B - 1"], ["A - 2"])
            through(t, stages[1:])


def counting_screen(program):
    # While the words are counted the Enter at the prompt and the empty line
    # behind it are already on the screen: the cursor stands on row 5.
    with files({}) as d:
        t, fd = fifo_run(program, d, [])
        with t:
            try:
                t.expect([BANNER, "", PROMPT + "fila", "", ""])
            finally:
                os.write(fd, b"a\r\n")
                os.close(fd)
            through(t, waits("fila", ["A - 1"], ["A - 1"], []))


def ctrl_c_counting(program):
    # Ctrl-C typed while the program waits for more of the text ends it at
    # once, though the writer stays.
    with files({}) as d:
        t, fd = fifo_run(program, d, [])
        with t:
            try:
                os.write(fd, b"a b a ")
                t.keys("C-c")
                t.finish(255, b"")
                t.expect([BANNER, "", PROMPT + "fila", "", "^C", ""], waiting=False)
            finally:
                os.close(fd)


def ctrl_c(program):
    for where in ["prompt", "pause", "final"]:
        with Terminal(program, SAMPLES) as t:
            rows = prompt(t)
            if where == "prompt":
                t.type("TEX")
                rows[-1] += "TEX"
            else:
                t.type("TEXTO.TXT", "Enter")
                rows = TEXTO[:13] if where == "pause" else TEXTO
                if where == "final":
                    for stage in [TEXTO[:13], TEXTO[:22], TEXTO[:27]]:
                        t.expect(stage)
                        t.keys("Enter")
            t.expect(rows)
            t.keys("C-c")
            rows = rows[:-1] + [rows[-1] + "^C", ""]
            with labelled(f"Ctrl-C at the {where}"):
                t.finish(255, b"")
                t.expect(rows, waiting=False)


def pause_keys(program):
    # Text typed at a pause is echoed and discarded; only Enter ends it. The
    # line read before is the template for Ctrl-D and Ctrl-F.
    with Terminal(program, SAMPLES) as t:
        prompt(t)
        t.type("TEXTO.TXT", "Enter")
        rows = TEXTO[:13]
        steps = [("abc", "abc"),
                 (("C-f",), "abcTO.TXT"),  # the rest of TEXTO.TXT from the fourth character
                 (("Escape",), ""),
                 (("C-d",), "T"),
                 (("C-d", "Space"), "TE "),
                 (("BSpace", "C-f"), "TEXTO.TXT"),
                 (("BSpace",) * 4, "TEXTO"),
                 (("Tab", "C-j", "Up", "F3"), "TEXTO")]
        for what, typed in steps:
            t.send(what)
            rows = rows[:-1] + [PAUSE + typed]
            t.expect(rows)
        t.keys("Enter")
        rows = rows + TEXTO[13:22]
        t.expect(rows)
        t.keys("C-f")  # the line read at the first pause
        rows = rows[:-1] + [PAUSE + "TEXTO"]
        t.expect(rows)
        t.keys("Enter")
        rows = rows + TEXTO[22:27]
        t.expect(rows)
        t.keys("Enter")
        rows = rows + TEXTO[27:29] + [""]
        t.expect(rows)
        t.type("fim")
        rows[-1] = "fim"
        t.expect(rows)
        t.keys("Enter")
        t.finish(0)
        t.expect(rows + [""], waiting=False)


def line_editing(program):
    # Erasing keys at the prompt as a person sees them; what is left is the
    # name that is opened.
    with Terminal(program, SAMPLES) as t:
        rows = prompt(t)
        steps = [("TEXTQ", "TEXTQ"),
                 (("BSpace",), "TEXT"),
                 ("ab", "TEXTab"),
                 (("C-h",), "TEXTa"),
                 (("C-s",), "TEXT"),
                 ("zz", "TEXTzz"),
                 (("C-a",), ""),
                 ("junk", "junk"),
                 (("Escape",), ""),
                 ("TEXTO.TX", "TEXTO.TX"),
                 # Keys that line input ignores; nothing was read before. Tab
                 # completes the name here (name_screen.py), so it is not among them.
                 (("Left", "Up", "Home", "F1", "C-b", "C-j", "C-d", "C-f"), "TEXTO.TX"),
                 ("T", "TEXTO.TXT")]
        for what, shown in steps:
            t.send(what)
            rows[-1] = PROMPT + shown
            t.expect(rows)
        t.keys("Enter")
        through(t, [TEXTO[:13], TEXTO[:22], TEXTO[:27], TEXTO])


def utf8_editing(program):
    # A UTF-8 character is one character: one Backspace takes it whole, on
    # the screen and in the name; a wide one takes two columns.
    name = "pão.txt"
    with files({name: b"p\xc6o P\xc7O\r\n"}) as d, Terminal(program, d) as t:
        rows = prompt(t)
        steps = [("pão", "pão", 3),
                 ("日本", "pão日本", 7),
                 (("BSpace",), "pão日", 5),
                 (("BSpace", "BSpace"), "pã", 2),
                 (("BSpace",), "p", 1),
                 ("ão.txt", "pão.txt", 7)]
        for what, shown, columns in steps:
            t.send(what)
            rows[-1] = PROMPT + shown
            t.expect(rows, cursor=(len(PROMPT) + columns, 2))
        t.keys("Enter")
        through(t, waits(name, ["PAO - 2"], ["PAO - 2"], ["PAO - 2"]))


def utf8_sample(program):
    # The UTF-8 sample, its code page 850 form and the Windows-1252 sample
    # show the same screens.
    with open(os.path.join(SAMPLES, "ACENTOS.TXT"), "rb") as f:
        data = f.read()
    pre = ["ATENCAO - 1", " A - 3", "  ACAO - 2", "   AS - 1", " E - 2", "  DIFICIL - 1", "   CORACAO - 1",
           "   DO - 1", "  NAO - 1", "   IMPOSSIVEL - 1", "    LICAO - 1", "   VEZES - 1", "    UNICA - 1"]
    inorder = sorted(line.strip() for line in pre)
    stages = waits("ACENTOS.TXT", pre, inorder, ["A - 3", "ACAO - 2", "E - 2"])
    with open(os.path.join(SAMPLES, "WINDOWS.TXT"), "rb") as f:
        windows = f.read()  # the same sentences with Windows' quotes, ellipsis and dash
    for label, form in [("UTF-8", data), ("code page 850", data.decode().encode("cp850")), ("Windows-1252", windows)]:
        with labelled(label), files({"ACENTOS.TXT": form}) as d:
            run_file(program, d, "ACENTOS.TXT", stages)


def long_name(program):
    # At most 126 characters are taken; the line wraps at the margin, and
    # Backspace goes back over the wrap.
    name = "n" * 122 + ".TXT"
    first = COLUMNS - len(PROMPT)  # characters on the prompt's row
    with files({name: b"x y x\r\n"}) as d, Terminal(program, d) as t:
        top = prompt(t)[:2]
        t.type(name + "XXXX")
        t.expect(top + wrap(PROMPT + name), cursor=(126 - first, 3))
        t.keys(*["BSpace"] * 64)
        t.expect(top + [PROMPT + name[:62]], cursor=(79, 2))
        t.type(name[62:] + "ZZ")
        t.expect(top + wrap(PROMPT + name), cursor=(126 - first, 3))
        t.keys("Enter")
        through(t, waits(name, ["X - 2", " Y - 1"], ["X - 2", "Y - 1"], ["X - 2"]))


def resize_while_typing(program):
    # tmux rewraps the rows at the new width and moves the rows above the
    # cursor up; the line is drawn again where they now stand, so that
    # erasing takes the right cells and the screen shows the name Enter opens.
    name = "um_nome_de_arquivo_bem_longo.txt"
    line = PROMPT + name
    with files({name: b"x y x\r\n"}) as d, Terminal(program, d) as t:
        top = prompt(t)[:2]
        t.type(name + "QQQQQQ")
        t.expect(top + [line + "QQQQQQ"])
        t.resize(40)
        t.wait_screen(["", line[:40], line[40:] + "QQQQQQ"], (15, 2))
        t.keys(*["BSpace"] * 6)
        t.wait_screen(["", line[:40], line[40:]], (9, 2))
        t.keys("Escape")
        t.wait_screen(["", PROMPT], (17, 1))
        t.type(name)
        t.wait_screen(["", line[:40], line[40:]], (9, 2))
        t.resize(80)
        t.expect(top + [line])
        t.keys(*["BSpace"] * 4)
        t.expect(top + [line[:-4]])
        t.type(".txt", "Enter")
        through(t, waits(name, ["X - 2", " Y - 1"], ["X - 2", "Y - 1"], ["X - 2"]))


def stop_and_fg(program):
    # Stopped from outside while the name is typed, then fg in an
    # interactive bash: below the shell's job lines the prompt's row is drawn
    # again, and erasing and typing go on there in raw mode.
    with in_bash(program, "wordcount", {"TEXTO.TXT": b"O gato e o rato\r\n"}) as t:
        t.type("./wordcount", "Enter")
        rows = prompt(t)
        t.type("TEX")
        rows[-1] += "TEX"
        t.expect(rows)
        job = t.job_pid()
        os.kill(job, signal.SIGSTOP)
        stopped_then_fg(t, rows, "[1]+  Stopped                 ./wordcount")
        rows += ["./wordcount", PROMPT + "TEX"]
        t.expect(rows)
        t.keys("BSpace")
        rows[-1] = PROMPT + "TE"
        t.expect(rows)
        t.type("XTO.TXT")
        rows[-1] = PROMPT + "TEXTO.TXT"
        t.expect(rows)
        t.keys("Enter")
        rows += ["", "", PRE, ""] + TEXTO_LISTINGS[0] + ["", PAUSE]
        t.expect(rows)
        for _ in range(4):
            t.keys("Enter")
        shell_says_exit_code(t, 0)


def ctrl_z(program):
    # Ctrl-Z at the prompt and at a pause: the job stops with the terminal
    # given back, jobs lists it, and fg brings back the wait's line below the
    # shell's lines, in raw mode; the run goes on and ends normally.
    with in_bash(program, "wordcount", {"TEXTO.TXT": b"O gato e o rato\r\n"}) as t:
        stopped = "[1]+  Stopped                 ./wordcount"
        t.type("./wordcount", "Enter")
        rows = prompt(t)
        t.type("TEX")
        rows[-1] += "TEX"
        t.expect(rows)
        t.keys("C-z")
        rows[-1] += "^Z"
        stopped_then_fg(t, rows, stopped, jobs=True)
        rows += ["./wordcount", PROMPT + "TEX"]
        t.expect(rows)
        t.type("TO.TXT", "Enter")
        rows[-1] = PROMPT + "TEXTO.TXT"
        rows += ["", "", PRE, ""] + TEXTO_LISTINGS[0] + ["", PAUSE]
        t.expect(rows)
        t.keys("C-z")
        rows[-1] += "^Z"
        stopped_then_fg(t, rows, stopped)
        rows += ["./wordcount", PAUSE]
        t.expect(rows)
        t.keys("Enter")
        rows += ["", ALL, ""] + TEXTO_LISTINGS[1] + ["", PAUSE]
        t.expect(rows)
        for _ in range(3):
            t.keys("Enter")
        shell_says_exit_code(t, 0)


def piped_with_dash(program):
    # cat t | wordcount -: the piped text is counted at once, with no name
    # to type; the prompt shows the empty name.
    with in_bash(program, "wordcount", {"TEXTO.TXT": b"O gato e o rato\r\n"}) as t:
        t.type("cat TEXTO.TXT | ./wordcount -", "Enter")
        stages = waits("", *TEXTO_LISTINGS)
        for rows in stages:
            t.expect(rows)
            t.keys("Enter")
        shell_says_exit_code(t, 0)


def into_less(program):
    # wordcount FILE | less: the listings in less, which has the terminal
    # to itself; q leaves the terminal's mode as it was.
    words = b" ".join(b"p%02d" % i for i in range(40)) + b"\r\n"
    with in_bash(program, "wordcount", {"t.txt": words}, env={"LESS": "", "LESSHISTFILE": "-"}) as t:
        t.type("stty -g > before; ./wordcount t.txt | less; stty -g > after; cmp -s before after && echo same",
               "Enter")
        rows = [PRE, ""] + ["%sP%02d - 1" % (" " * i, i) for i in range(22)] + [":"]
        t.wait_screen(rows, (1, 24), waiting=False)
        t.keys("q")
        t.wait_text("same")


def mark_typed_first(program):
    # A combining mark as the first character joins the prompt's blank;
    # erasing it leaves the prompt as it was.
    with Terminal(program, SAMPLES) as t:
        rows = prompt(t)
        for typed in ["\u0301", "\u0301\u0301"]:
            t.type(typed)
            t.expect(rows[:-1] + [PROMPT + typed], cursor=(len(PROMPT), 2))
            t.keys(*["BSpace"] * len(typed))
            t.expect(rows, cursor=(len(PROMPT), 2))
        t.type("\u0301")
        t.keys("BSpace")
        t.type("TEXTO.TXT", "Enter")
        through(t, [TEXTO[:13], TEXTO[:22], TEXTO[:27], TEXTO])


def repeated_totals(program):
    # One listing, its pause, then the totals: every word read, the distinct
    # ones, those counted once.
    with files({"conto.txt": b"o gato e o rato\r\no rato\r\n"}) as d, \
            Terminal(program, d, args=["--listing=repeated", "--totals"]) as t:
        rows = prompt(t)
        t.type("conto.txt", "Enter")
        rows[-1] += "conto.txt"
        rows += ["", "", REPEATED, "", "O - 3", "RATO - 2", "", PAUSE]
        through(t, [rows, rows + ["", ">> Total: 7 palavras, 4 distintas, 2 uma vez <<", "", END, ""]])


def by_count_top(program):
    # The five most frequent words, equal counts alphabetically; the repeated
    # ones are fewer than five. The name given runs as if typed.
    pre = ["B - 2", " A - 2", " C - 1", "  D - 1", "   E - 3", "    F - 1", "     G - 1"]
    with files({"freq.txt": b"b a c a b d e e e f g\r\n"}) as d, \
            Terminal(program, d, stdout_tty=True, args=["--by-count", "--top=5", "freq.txt"]) as t:
        stages = waits("freq.txt", pre, ["E - 3", "A - 2", "B - 2", "C - 1", "D - 1"], ["E - 3", "A - 2", "B - 2"],
                       headings=(BY_COUNT_ALL, BY_COUNT_REPEATED))
        through(t, stages)


CASES = {f.__name__: f for f in [
    transcript, no_words, all_once, long_listing, open_errors, stdin_input, typed_input,
    type_ahead_prompt, type_ahead_counting, counting_screen, ctrl_c_counting, ctrl_c, pause_keys,
    line_editing, utf8_editing, utf8_sample, long_name, resize_while_typing, stop_and_fg, ctrl_z, piped_with_dash,
    into_less,
    mark_typed_first, repeated_totals, by_count_top]}

if __name__ == "__main__":
    run_case(CASES, sys.argv)
