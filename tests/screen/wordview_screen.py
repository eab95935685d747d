#!/usr/bin/env python3
"""The word viewer on an 80x25 terminal: python3 wordview_screen.py PROGRAM CASE."""

import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tmuxterm import (Terminal, files, in_bash, labelled, report, run_case, shell_says_exit_code,  # noqa: E402
                      stopped_then_fg, wrap)

SAMPLES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples"))
PROMPT = "Nome do arquivo: "


def open_file(t, name):
    """Types name at the prompt; returns the rows with the cursor on the row
    below the name."""
    rows = [PROMPT, ""]
    t.expect(rows)
    if name:
        t.type(name)
        rows[-1] = name
        t.expect(rows)
    t.keys("Enter")
    rows.append("")
    return rows


def show(rows, word):
    """The rows once the word is shown: the cursor waits below it."""
    rows[-1:] = wrap("Palavra: " + word) + [""]


def show_words(t, rows, words):
    """The words one after another, a Space releasing each after the first."""
    for i, word in enumerate(words):
        if i:
            t.keys("Space")
        show(rows, word)
        t.expect(rows)


def type_line(t, rows, line, words):
    """A line typed at the terminal while the program waits for more text:
    its words show one by one, and the Space after the last makes the
    program wait for the next line."""
    t.wait_cooked()
    t.type(line, "Enter")
    rows[-1:] = [line, ""]
    show_words(t, rows, words)
    t.keys("Space")
    t.wait_cooked()
    t.expect(rows)


def reach_end(t, rows, typed=""):
    """FIM! below the last word, at the final wait; typed: text typed there,
    echoed on the row below."""
    rows[-1:] = ["FIM!", ""]
    t.expect(rows)
    if typed:
        t.type(typed)
        rows[-1] = typed


def leave(t, rows):
    """The final Enter; the run ends with exit code 0 and nothing on stdout."""
    t.keys("Enter")
    t.finish(0)
    rows.append("")
    t.expect(rows, waiting=False)


def close(t, rows, key="Enter"):
    """The key that ends the wait after the last word, then FIM! and the
    final Enter."""
    t.keys(key)
    reach_end(t, rows)
    leave(t, rows)


def transcript(program):
    with Terminal(program, SAMPLES) as t:
        rows = open_file(t, "TEXTO.TXT")
        # A letter, Space, Esc and a digit each release exactly one word.
        keys = [None, "a", "Space", "Escape", "1"]
        for key, word in zip(keys, ["O", "GATO", "E", "O", "RATO"]):
            if key:
                t.keys(key)
            show(rows, word)
            t.expect(rows)
        assert rows == [PROMPT, "TEXTO.TXT", "Palavra: O", "Palavra: GATO", "Palavra: E",
                        "Palavra: O", "Palavra: RATO", ""]
        close(t, rows, "x")


def extended_keys(program):
    # Each cursor or function key releases two words; the last one, pressed
    # at the last word, leaves its scan code to the final wait, which drops it.
    keys = ["Down", "Up", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC"] + \
        [f"F{i}" for i in range(1, 12)]
    words = [f"W{i:02}" for i in range(1, 2 * len(keys) + 2)]
    with files({"muitas.txt": " ".join(words).encode() + b"\r\n"}) as d, Terminal(program, d) as t:
        rows = open_file(t, "muitas.txt")
        show(rows, words[0])
        t.expect(rows)
        for i, key in enumerate(keys):
            t.keys(key)
            show(rows, words[2 * i + 1])
            show(rows, words[2 * i + 2])
            t.expect(rows)
        t.keys("F12")
        # Typed characters are echoed and thrown away; only Enter ends it.
        reach_end(t, rows, "ab")
        t.expect(rows)
        leave(t, rows)


def type_ahead(program):
    words = "um dois tres quatro cinco seis sete oito nove dez onze doze".split()
    with files({"contas.txt": " ".join(words).encode() + b"\r\n"}) as d, Terminal(program, d) as t:
        rows = [PROMPT, ""]
        t.expect(rows)
        # The name, Enter and five keys in one go: the keys are kept.
        t.tmux("send-keys", "-t", "w:0.0", "-l", "contas.txt", ";",
               "send-keys", "-t", "w:0.0", "Enter", "a", "Space", "1", "Tab", ";",
               "send-keys", "-t", "w:0.0", "-l", "ç")
        rows[-1:] = ["contas.txt", ""]
        for word in words[:6]:
            show(rows, word.upper())
        t.expect(rows)
        # Five quick keys while it waits: five further words, no stop between.
        t.keys("Enter", "Escape", "z", "BSpace", "C-b")
        for word in words[6:11]:
            show(rows, word.upper())
        t.expect(rows)
        t.keys("q")
        show(rows, words[11].upper())
        t.expect(rows)
        close(t, rows)


def empty_file(program):
    cases = {"vazio.txt": b"", "sinais.txt": b"1 2 3\r\n\t.,;:!?-+ 42 __ 7_8 \xa4\xff\r\n"}
    for name in cases:
        with files(cases) as d, Terminal(program, d) as t:
            rows = open_file(t, name)
            reach_end(t, rows)
            leave(t, rows)


def open_errors(program):
    # The report alone on stdout; the screen shows nothing after the name.
    cases = [("NADA.TXT", 2), ("semdir/NADA.TXT", 3), ("pasta", 5)]
    for name, code in cases:
        with files({}) as d, Terminal(program, d) as t:
            os.mkdir(os.path.join(d, "pasta"))
            rows = open_file(t, name)
            with labelled(f"name {name!r}"):
                t.finish(code, report(code))
                t.expect(rows, waiting=False)


def open_error_on_screen(program):
    # With stdout on the terminal the report stands right after the name.
    with files({}) as d, Terminal(program, d, stdout_tty=True) as t:
        rows = open_file(t, "NADA.TXT")
        t.finish(2, b"")
        rows[-1:] = [re.compile(r"Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\."), ""]
        t.expect(rows, waiting=False)


def stdin_input(program):
    # An empty name reads standard input.
    with files({"entrada.txt": b"Um dois\r\num\r\n"}) as d, \
            Terminal(program, d, stdin=os.path.join(d, "entrada.txt")) as t:
        rows = open_file(t, "")
        show(rows, "UM")
        t.expect(rows)
        for word in ["DOIS", "UM"]:
            t.keys("Space")
            show(rows, word)
            t.expect(rows)
        close(t, rows)


def typed_input(program):
    # An empty name with the terminal as standard input: lines are typed in
    # the terminal's own mode and Ctrl-D ends them.
    with Terminal(program, SAMPLES) as t:
        rows = open_file(t, "")
        t.expect(rows)
        type_line(t, rows, "um dois", ["UM", "DOIS"])
        type_line(t, rows, "tres", ["TRES"])
        close(t, rows, "C-d")


def ctrl_c(program):
    for where in ["prompt", "word", "final", "typed"]:
        with files({"vazio.txt": b""}) as d, Terminal(program, SAMPLES) as t:
            rows = [PROMPT, ""]
            t.expect(rows)
            if where == "prompt":
                t.type("TEX")
                rows[-1] = "TEX"
            elif where == "typed":
                rows = open_file(t, "")
                t.expect(rows)
                t.wait_cooked()
                t.type("ab")  # echoed by the terminal, which shows Ctrl-C too
                rows[-1] = "ab"
            else:
                name = "TEXTO.TXT" if where == "word" else os.path.join(d, "vazio.txt")
                rows = open_file(t, name)
                if where == "word":
                    show(rows, "O")
                else:
                    reach_end(t, rows, "ab")
            t.expect(rows)
            t.keys("C-c")
            rows[-1:] = [rows[-1] + "^C", ""]
            with labelled(f"Ctrl-C at the {where} wait"):
                t.finish(255, b"")
                t.expect(rows, waiting=False)


def accents(program):
    # Ação ação AÇÃO, Água and Mañana in code page 850.
    data = b"A\x87\xc6o a\x87\xc6o A\x80\xc7O\r\n\xb5gua Ma\xa4ana\r\n"
    with files({"acentos.txt": data}) as d, Terminal(program, d) as t:
        rows = open_file(t, "acentos.txt")
        show_words(t, rows, ["ACAO", "ACAO", "ACAO", "AGUA", "MA", "ANA"])
        close(t, rows)


# The words of samples/ACENTOS.TXT, a UTF-8 text.
ACENTOS = ["ATENCAO", "A", "ACAO", "E", "DIFICIL", "NAO", "IMPOSSIVEL", "AS", "VEZES", "A", "ACAO", "DO",
           "CORACAO", "E", "A", "UNICA", "LICAO"]


def sample_forms():
    """The UTF-8 sample, its code page 850 form and the Windows-1252 sample,
    the same sentences with Windows' quotes, ellipsis and dash."""
    with open(os.path.join(SAMPLES, "ACENTOS.TXT"), "rb") as f:
        data = f.read()
    with open(os.path.join(SAMPLES, "WINDOWS.TXT"), "rb") as f:
        windows = f.read()
    return [("UTF-8", data), ("code page 850", data.decode().encode("cp850")), ("Windows-1252", windows)]


def utf8_sample(program):
    # The UTF-8 sample, its code page 850 form and the Windows-1252 sample
    # show the same screens.
    for label, data in sample_forms():
        with labelled(label), files({"ACENTOS.TXT": data}) as d, Terminal(program, d) as t:
            rows = open_file(t, "ACENTOS.TXT")
            show_words(t, rows, ACENTOS)
            close(t, rows)


def typed_utf8(program):
    # Text typed at the terminal in UTF-8, for an empty name, is read as such.
    with Terminal(program, SAMPLES) as t:
        rows = open_file(t, "")
        t.expect(rows)
        type_line(t, rows, "Atenção: ação é", ["ATENCAO", "ACAO", "E"])
        close(t, rows, "C-d")


def long_words(program):
    chars = "abcdefghijklmnopqrstuvwxyz0123456789_"

    def word(n):
        return "".join(chars[i % len(chars)] for i in range(n))

    # 71 letters fill the row exactly; 100 wrap once; 300 are cut to 255.
    data = f"{word(71)} {word(100)}\r\n{word(300)}\r\n".encode()
    with files({"longas.txt": data}) as d, Terminal(program, d) as t:
        rows = open_file(t, "longas.txt")
        for i, n in enumerate([71, 100, 255]):
            if i:
                t.keys("Space")
            show(rows, word(n).upper())
            t.expect(rows)
        assert len(rows) == 2 + 1 + 2 + 4 + 1
        close(t, rows)


def given_name(program):
    # wordview TEXTO.TXT, standard output on the terminal: the screens of the
    # run in which it is typed.
    with Terminal(program, SAMPLES, args=["TEXTO.TXT"], stdout_tty=True) as t:
        rows = [PROMPT, "TEXTO.TXT", ""]
        for i, word in enumerate(["O", "GATO", "E", "O", "RATO"]):
            if i:
                t.keys("Space")
            show(rows, word)
            t.expect(rows)
        close(t, rows)


def ctrl_z(program):
    # Ctrl-Z at a key wait: the job stops, jobs lists it, fg goes on at the
    # same wait in raw mode, and the run ends normally.
    with in_bash(program, "wordview", {"TEXTO.TXT": b"O gato e o rato\r\n"}) as t:
        stopped = "[1]+  Stopped                 ./wordview TEXTO.TXT"
        t.type("./wordview TEXTO.TXT", "Enter")
        rows = [PROMPT, "TEXTO.TXT", "Palavra: O", ""]
        t.expect(rows)
        t.keys("C-z")
        rows[-1] = "^Z"
        stopped_then_fg(t, rows, stopped, jobs=True)
        rows += ["./wordview TEXTO.TXT", ""]
        t.expect(rows)
        for word in ["GATO", "E", "O", "RATO"]:
            t.keys("Space")
            show(rows, word)
            t.expect(rows)
        t.keys("Space")
        rows[-1:] = ["FIM!", ""]
        t.expect(rows)
        t.keys("Enter")
        shell_says_exit_code(t, 0)


def tab_keys(program):
    # Tab completes the name at the prompt, releases one word at a key wait
    # like any key, and is ignored by the final wait.
    with Terminal(program, SAMPLES) as t:
        rows = [PROMPT, ""]
        t.expect(rows)
        t.type("TEX", "Tab")
        rows[-1] = "TEXTO.TXT"
        t.expect(rows)
        t.keys("Enter")
        rows.append("")
        for i, word in enumerate(["O", "GATO", "E", "O", "RATO"]):
            if i:
                t.keys("Tab")
            show(rows, word)
            t.expect(rows)
        t.keys("Tab")
        reach_end(t, rows)
        t.expect(rows)
        t.keys("Tab", "Tab")
        t.type("ok")
        rows[-1] = "ok"
        t.expect(rows)
        leave(t, rows)


CASES = {f.__name__: f for f in [
    transcript, extended_keys, type_ahead, empty_file, open_errors, open_error_on_screen, stdin_input,
    typed_input, ctrl_c, accents, utf8_sample, typed_utf8, long_words, given_name, ctrl_z, tab_keys]}

if __name__ == "__main__":
    run_case(CASES, sys.argv)
