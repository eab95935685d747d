#!/usr/bin/env python3
"""The name being typed at wordcount's prompt, on tmux, through resizes and
continues: whatever comes, the screen shows exactly the prompt and the line
that Enter will take, once, with the cursor behind it, and above them only
what stood above them (the wrapped rows joined). tmux keeps the cursor's row
when it rewraps, so rows above it may go to its history; what they hold
there is not looked at. Where tmux has put rows of the line itself there,
no program can reach them to draw them again: a random sequence ends at such
a resize."""

import os
import random
import signal
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxterm import DEADLINE, POLL, Failure, Terminal, run_case  # noqa: E402

BANNER = ">> ZORVALE <<"
PROMPT = "Nome do arquivo: "
REPLACEMENT = "\ufffd"


def width_of(ch):
    return 2 if unicodedata.east_asian_width(ch) in "WF" else 1


def shown_text(text, columns):
    """The text as the screen shows it: a character wider than the screen
    as U+FFFD."""
    return "".join(REPLACEMENT if width_of(ch) > columns else ch for ch in text)


def layout(text, columns):
    """The rows prompt and text take at that width, and the cursor's column
    behind them; a wide character that does not fit its row goes to the
    next, and one wider than the screen shows as U+FFFD."""
    rows = [""]
    col = 0
    for ch in PROMPT + text:
        w = width_of(ch)
        if w > columns:
            ch, w = REPLACEMENT, 1
        if col + w > columns:
            rows.append("")
            col = 0
        rows[-1] += ch
        col += w
    return rows, col


class Line:
    """wordcount at its prompt on tmux, and the name as Enter would take it."""

    def __init__(self, t):
        self.t = t
        self.text = ""
        self.columns = 80
        t.wait_screen([BANNER, "", PROMPT], (len(PROMPT), 2))
        t._program_state()

    def type(self, chars):
        self.t.type(chars)
        self.text += chars

    def erase(self, count):
        self.t.keys(*["BSpace"] * count)
        self.text = self.text[:max(0, len(self.text) - count)]

    def erase_all(self):
        self.t.keys("Escape")
        self.text = ""

    def resize(self, columns):
        self.t.resize(columns)
        self.columns = columns

    def spurious_continue(self):
        os.kill(self.t.pid, signal.SIGCONT)

    def joined(self):
        """The screen's rows, wrapped rows joined."""
        out = self.t.tmux("capture-pane", "-p", "-J", "-t", "w:0.0")
        lines = out.split("\n")
        while lines and lines[-1].rstrip(" ") == "":
            lines.pop()
        return [line.rstrip(" ") for line in lines]

    def winch_pending(self):
        with open(f"/proc/{self.t.pid}/status") as f:
            status = f.read()
        masks = [int(line.split()[1], 16) for line in status.splitlines() if line.startswith(("SigPnd:", "ShdPnd:"))]
        return any(m & (1 << (signal.SIGWINCH - 1)) for m in masks)

    def resize_looking(self, columns):
        """Resizes while the program is stopped, so that tmux's own rewrap
        can be looked at; true when it has moved rows of the line into its
        history. The continue that follows finds the raw mode as it was."""
        self.columns_before = self.columns
        os.kill(self.t.pid, signal.SIGSTOP)
        deadline = time.monotonic() + DEADLINE
        while (self.t._program_state() or ("",))[0] != "T":
            if time.monotonic() > deadline:
                raise Failure("the program did not stop")
            time.sleep(POLL)
        self.resize(columns)
        spilled = "Nome" in self.t.tmux("capture-pane", "-p", "-J", "-S", "-", "-E", "-1", "-t", "w:0.0")
        # tmux tells the terminal its size after the command: the program is
        # continued only once the resize's signal waits for it, so that its
        # drawing for one width never meets the next.
        if columns != self.columns_before:
            while not self.winch_pending():
                if time.monotonic() > deadline:
                    raise Failure("no SIGWINCH for the resize")
                time.sleep(POLL)
        # tmux's rewrap alone may already look right: the program must have
        # woken for the resize and gone back to its wait before anything
        # else comes.
        before = self.t._program_state()[1]
        os.kill(self.t.pid, signal.SIGCONT)
        while True:
            state = self.t._program_state()
            if state is not None and state[0] == "S" and state[1] > before:
                return spilled
            if time.monotonic() > deadline:
                raise Failure("the program did not take the resize")
            time.sleep(POLL)

    def check(self, what):
        """Polls until the terminal shows the prompt and the line once, the
        cursor behind it, and the program waits."""
        rows, x = layout(self.text, self.columns)
        want = [BANNER, "", (PROMPT + shown_text(self.text, self.columns)).rstrip(" ")]
        deadline = time.monotonic() + DEADLINE
        while True:
            joined = self.joined()
            shown, (cx, cy) = self.t.snapshot()
            # A cursor behind a full row may wait there or stand at the next.
            places = [(rows, x)] + ([(rows + [""], 0)] if x == self.columns else [])
            at_end = False
            for lines, col in places:
                visible = [r.rstrip(" ") for r in shown[max(0, cy - len(lines) + 1):cy + 1]]
                expected = [r.rstrip(" ") for r in lines[-(cy + 1):]]
                at_end = at_end or (cx == col and visible == expected)
            # The screen's first row may be the end of a row cut by its top.
            tail = len(joined) <= len(want) and joined[1:] == want[len(want) - len(joined) + 1:] and \
                want[len(want) - len(joined)].endswith(joined[0]) if joined else False
            ok = tail and at_end and all(r == "" for r in shown[cy + 1:])
            state = self.t._program_state()
            if ok and state is not None and state[0] == "S":
                return
            if time.monotonic() > deadline:
                raise Failure(f"after {what} at {self.columns} columns: joined rows {joined!r}, expected {want!r}; "
                              f"cursor {(cx, cy)}, expected column {x}; screen:\n" + "\n".join(shown))
            time.sleep(POLL)


def start(program):
    return Terminal(program, os.path.dirname(os.path.abspath(program)))


def resize_and_back(program):
    # A name of two rows at 80 columns, narrowed to 30 and widened again.
    with start(program) as t:
        line = Line(t)
        line.type("a" * 100)
        line.check("typing")
        for columns in (30, 80, 6, 80, 200, 7, 80):
            line.resize(columns)
            line.check("the resize")
        line.erase(3)
        line.check("erasing")


def spurious_continue(program):
    # SIGCONT with no stop before it, while a wrapped line is typed.
    with start(program) as t:
        line = Line(t)
        line.type("b" * 70)
        line.check("typing")
        line.spurious_continue()
        line.check("the continue")
        line.resize(40)
        line.spurious_continue()
        line.check("the resize and the continue")
        line.type("cd")
        line.check("typing after the continue")


def one_column_wide(program):
    # A terminal of one column: wide characters, two Backspaces, then Esc.
    with start(program) as t:
        line = Line(t)
        line.resize(1)
        line.check("the resize")
        line.type("\u4e2da\u6587b")
        line.check("typing")
        line.erase(2)
        line.check("erasing")
        line.erase_all()
        line.check("Esc")
        line.resize(80)
        line.type("\u4e2d")
        line.check("widening")


def random_sequences(program):
    # Seeded random runs of typing, erasing, resizes from 1 to 200 columns
    # and spurious continues.
    pool = "abcxyz\u00e7\u00e3\u00e9" + "\u4e2d\u6587"
    r = random.Random(19)
    resizes = 0
    for sequence in range(6):
        with start(program) as t:
            line = Line(t)
            for step in range(16):
                choice = r.random()
                if choice < 0.4 and len(line.text) < 60:
                    line.type("".join(r.choice(pool) for _ in range(r.randint(1, min(12, 60 - len(line.text))))))
                    what = "typing"
                elif choice < 0.5:
                    line.erase(r.randint(1, 3))
                    what = "erasing"
                elif choice < 0.55:
                    line.erase_all()
                    what = "Esc"
                elif choice < 0.85:
                    # A width at which the line's rows fit above the cursor's
                    # row, narrow ones often.
                    _, (_, cy) = t.snapshot()
                    fits = [w for w in range(1, 201) if len(layout(line.text, w)[0]) - 1 <= cy]
                    narrow = [w for w in fits if w < 10]
                    what = "a resize"
                    if line.resize_looking(r.choice(narrow if narrow and r.random() < 0.3 else fits)):
                        break
                    resizes += 1
                else:
                    line.spurious_continue()
                    what = "a continue"
                line.check(f"{what} (sequence {sequence}, step {step})")
    if resizes < 15:
        raise Failure(f"only {resizes} resizes checked")


CASES = {f.__name__: f for f in [resize_and_back, spurious_continue, one_column_wide, random_sequences]}

if __name__ == "__main__":
    run_case(CASES, sys.argv)
