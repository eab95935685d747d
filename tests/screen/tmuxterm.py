"""Runs a program on an 80x25 tmux terminal and looks at it as a person would.

Every Terminal has a tmux server of its own (a socket in its own temporary
directory). The program runs under a small shell wrapper that records the
terminal mode before and after it, its exit code, its standard output and its
standard error, and then keeps the pane open so that the last screen stays.

Screens are polled until they show what is expected or a deadline passes;
nothing here sleeps for a fixed time to let the program catch up.
"""

import contextlib
import fcntl
import os
import re
import shlex
import shutil
import struct
import subprocess
import tempfile
import termios
import time

COLUMNS = 80
ROWS = 25
DEADLINE = 10.0  # seconds for one expected screen or condition
POLL = 0.02

_CONF = """\
set -g default-terminal screen
set -g default-size 80x25
set -g status off
set -g default-shell /bin/sh
set -g history-limit 5000
set -g monitor-bell on
set -g bell-action any
"""


class Failure(AssertionError):
    pass


def view(rows):
    """The 25 rows a terminal shows when rows were written from the top of a
    cleared screen and the cursor stands on the last of them. Trailing blanks
    are not seen; a row may also be a compiled pattern."""
    rows = list(rows)[-ROWS:]
    rows = [r.rstrip(" ") if isinstance(r, str) else r for r in rows]
    return rows + [""] * (ROWS - len(rows))


def cursor_of(rows):
    """Where the cursor stands after rows: behind the last one."""
    return len(rows[-1]) % COLUMNS, min(len(rows), ROWS) - 1


def _row_ok(expected, got):
    return expected == got if isinstance(expected, str) else expected.fullmatch(got) is not None


def wrap(text):
    """The rows a long text takes, cut at the right margin."""
    parts = [text[i:i + COLUMNS] for i in range(0, len(text), COLUMNS)]
    return parts or [""]


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2] != "Z"


def _diff(expected, got):
    lines = []
    for i in range(ROWS):
        e = expected[i] if i < len(expected) else ""
        g = got[i] if i < len(got) else ""
        ok = _row_ok(e, g)
        e = e if isinstance(e, str) else e.pattern
        lines.append(f"{'  ' if ok else '!!'} {i + 1:2} expected {e!r}")
        if not ok:
            lines.append(f"         got      {g!r}")
    return "\n".join(lines)


class Terminal:
    """One program on one terminal. stdin: a path for the program's standard
    input, or None for the terminal. stdout_tty: leave standard output on the
    terminal instead of recording it in a file. args: the program's
    arguments; env: variables set for it. shell: the program is an
    interactive shell, with standard output and error on the terminal."""

    def __init__(self, program, cwd, stdin=None, stdout_tty=False, shell=False, args=(), env=None):
        self.program = os.path.abspath(program)
        self.dir = tempfile.mkdtemp(prefix="screen-")
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.pid = None
        self.pane_pid = None
        self.rc = None
        self.stdout = b""
        self.stderr = b""
        self._env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        self._env.setdefault("TERM", "screen")
        self._env["LC_ALL"] = "C.UTF-8"
        self._env.update(env or {})
        d = self.dir
        q = shlex.quote
        redirect = "".join(" " + q(a) for a in args)
        redirect += "" if stdin is None else f" < {q(os.path.abspath(stdin))}"
        if not stdout_tty and not shell:
            redirect += f" > {q(d + '/out')}"
        if not shell:
            redirect += f" 2> {q(d + '/err')}"
        with open(os.path.join(d, "tmux.conf"), "w") as f:
            f.write(_CONF)
            # Every bell the program rings adds a line to a file.
            f.write(f"set-hook -g alert-bell \"run-shell 'echo >> {q(d + '/bells')}'\"\n")
        with open(os.path.join(d, "run.sh"), "w") as f:
            # A Ctrl-C that the terminal turns into a signal must not end the
            # wrapper (a handler, unlike an ignored signal, is not inherited);
            # a hangup at the end ends it before it writes anything more.
            f.write(
                "trap : INT QUIT\n"
                "trap 'exit 129' HUP TERM\n"
                f"stty -g > {q(d + '/before')}\n"
                f"sh -c 'echo $$ > \"$0.new\" && mv \"$0.new\" \"$0\" && exec \"$@\"' "
                f"{q(d + '/pid')} {q(self.program)}{redirect}\n"
                f"echo $? > {q(d + '/rc.new')}\n"
                f"stty -g > {q(d + '/after')}\n"
                f"mv {q(d + '/rc.new')} {q(d + '/rc')}\n"
                "exec sleep 300\n")
        try:
            self.tmux("-f", os.path.join(d, "tmux.conf"), "new-session", "-d", "-s", "w",
                      "-x", str(COLUMNS), "-y", str(ROWS), "-c", os.path.abspath(cwd),
                      "sh " + q(os.path.join(d, "run.sh")),
                      ";", "set", "-g", "window-size", "manual")
            size = self.tmux("display", "-p", "-t", "w:0.0", "#{pane_width}x#{pane_height}").strip()
            if size != f"{COLUMNS}x{ROWS}":
                raise Failure(f"pane is {size}, not {COLUMNS}x{ROWS}")
            self.tty, pane = self.tmux("display", "-p", "-t", "w:0.0", "#{pane_tty} #{pane_pid}").split()
            self.pane_pid = int(pane)
        except BaseException:
            self.close()
            raise

    # tmux -------------------------------------------------------------------

    def tmux(self, *args):
        done = subprocess.run(["tmux", "-u", "-S", self.socket] + list(args), env=self._env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE)
        if done.returncode != 0:
            raise Failure(f"tmux {' '.join(args)}: {done.stderr.decode(errors='replace')}")
        return done.stdout.decode("utf-8", errors="replace")

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self._env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE)
        # The wrapper may write into the directory until it has ended.
        deadline = time.monotonic() + DEADLINE
        while self.pane_pid and _alive(self.pane_pid) and time.monotonic() < deadline:
            time.sleep(POLL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # keys -------------------------------------------------------------------

    def keys(self, *names):
        """Keys by tmux name (Enter, BSpace, Escape, C-c, Up, F1, ...), sent together."""
        self.tmux("send-keys", "-t", "w:0.0", *names)

    def type(self, text, *then):
        """Literal text, then keys by name, in one go."""
        args = ["send-keys", "-t", "w:0.0", "-l", text]
        if then:
            args += [";", "send-keys", "-t", "w:0.0"] + list(then)
        self.tmux(*args)

    def send(self, what):
        """A str is typed literally; a tuple holds key names."""
        if isinstance(what, str):
            self.type(what)
        else:
            self.keys(*what)

    def pending_input(self):
        """Bytes typed on the terminal that the program has not read yet."""
        fd = os.open(self.tty, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            raw = fcntl.ioctl(fd, termios.FIONREAD, struct.pack("i", 0))
            return struct.unpack("i", raw)[0]
        finally:
            os.close(fd)

    def wait_cooked(self):
        """Polls until the terminal is in its own line mode again, as it is
        while the program reads typed text from it."""
        deadline = time.monotonic() + DEADLINE
        while True:
            fd = os.open(self.tty, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            try:
                lflag = termios.tcgetattr(fd)[3]
            finally:
                os.close(fd)
            if lflag & termios.ICANON and lflag & termios.ECHO:
                self.wait_asleep()
                return
            if time.monotonic() > deadline:
                raise Failure("terminal not back in line mode")
            time.sleep(POLL)

    def keys_taken(self, *names):
        """Keys sent while the program waits asleep; returns once it has woken
        and read them from the terminal."""
        self.wait_asleep()
        before = self._program_state()
        self.keys(*names)
        deadline = time.monotonic() + DEADLINE
        while True:
            now = self._program_state()
            woke = now is not None and before is not None and now[1] > before[1]
            if woke and self.pending_input() == 0:
                self.wait_asleep()
                return
            if time.monotonic() > deadline:
                raise Failure(f"program did not take the keys {names}")
            time.sleep(POLL)

    def bells(self):
        """Bells rung on the terminal so far."""
        try:
            with open(os.path.join(self.dir, "bells")) as f:
                return len(f.readlines())
        except FileNotFoundError:
            return 0

    def wait_bells(self, count):
        """Polls until count bells have rung; one more is a failure. Bells
        are seen in the order they rang, so a bell expected after others
        shows that none rang in between."""
        deadline = time.monotonic() + DEADLINE
        while self.bells() < count:
            if time.monotonic() > deadline:
                raise Failure(f"{self.bells()} bells rung, expected {count}")
            time.sleep(POLL)
        if self.bells() != count:
            raise Failure(f"{self.bells()} bells rung, expected {count}")

    # screen -----------------------------------------------------------------

    def snapshot(self):
        """The rows as shown (trailing blanks dropped) and the cursor (x, y),
        taken in one tmux command so that they belong together."""
        out = self.tmux("capture-pane", "-p", "-t", "w:0.0", ";",
                        "display", "-p", "-t", "w:0.0", "@cursor #{cursor_x} #{cursor_y}")
        lines = out.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        x, y = lines.pop().split()[1:]
        rows = lines[:ROWS] + [""] * (ROWS - len(lines))
        return rows, (int(x), int(y))

    def _program_state(self):
        """(state, voluntary switches) of the running program, or None."""
        if self.pid is None:
            try:
                with open(os.path.join(self.dir, "pid")) as f:
                    self.pid = int(f.read())
            except (OSError, ValueError):
                return None
        try:
            with open(f"/proc/{self.pid}/comm") as f:
                if f.read().strip() != os.path.basename(self.program)[:15]:
                    return None  # not yet the program itself
            with open(f"/proc/{self.pid}/stat") as f:
                stat = f.read()
            with open(f"/proc/{self.pid}/status") as f:
                status = f.read()
        except OSError:
            return None
        state = stat[stat.rindex(")") + 2]
        m = re.search(r"^voluntary_ctxt_switches:\s*(\d+)", status, re.M)
        return state, int(m.group(1)) if m else -1

    def wait_screen(self, rows, cursor=None, waiting=True, timeout=DEADLINE):
        """Polls until the screen is exactly rows (padded with empty rows) and
        the cursor at (x, y). waiting: the program must also be blocked,
        asleep from before the screen was taken until after it, so that it has
        stopped on this screen and is waiting for input."""
        expected = view(rows)
        deadline = time.monotonic() + timeout
        while True:
            before = self._program_state() if waiting else None
            got, at = self.snapshot()
            shown = all(_row_ok(e, g) for e, g in zip(expected, got))
            shown = shown and (cursor is None or at == tuple(cursor))
            resting = not waiting or (before is not None and before[0] == "S"
                                      and self._program_state() == before)
            if shown and resting:
                return got, at
            if time.monotonic() > deadline:
                why = "program not waiting for input, though the screen is right" if shown \
                    else f"screen not as expected; cursor {at}, expected {cursor}"
                raise Failure(why + "\n" + _diff(expected, got))
            time.sleep(POLL)

    def wait_text(self, text):
        """Polls until a row of the screen reads text."""
        deadline = time.monotonic() + DEADLINE
        while True:
            rows, _ = self.snapshot()
            if text in rows:
                return
            if time.monotonic() > deadline:
                raise Failure(f"no row {text!r} on the screen:\n" + "\n".join(rows))
            time.sleep(POLL)

    def expect(self, rows, waiting=True, cursor=None):
        """wait_screen with the cursor behind the last of rows, unless given."""
        return self.wait_screen(rows, cursor_of(rows) if cursor is None else cursor, waiting)

    def wait_open(self, path):
        """Polls until the program holds the file open."""
        want = os.path.realpath(path)
        deadline = time.monotonic() + DEADLINE
        while True:
            if self._program_state() is not None:
                fds = f"/proc/{self.pid}/fd"
                try:
                    for fd in os.listdir(fds):
                        try:
                            if os.readlink(os.path.join(fds, fd)) == want:
                                return
                        except OSError:
                            pass
                except OSError:
                    pass
            if time.monotonic() > deadline:
                raise Failure(f"program did not open {path}")
            time.sleep(POLL)

    def resize(self, columns):
        """The terminal's width, as a person drags it; tmux rewraps the rows."""
        self.tmux("resize-window", "-t", "w", "-x", str(columns))

    def job_pid(self):
        """The foreground job of the shell that runs on the terminal."""
        self._program_state()
        deadline = time.monotonic() + DEADLINE
        while True:
            try:
                with open(f"/proc/{self.pid}/task/{self.pid}/children") as f:
                    children = f.read().split()
            except OSError:
                children = []
            if children:
                return int(children[0])
            if time.monotonic() > deadline:
                raise Failure("the shell started no job")
            time.sleep(POLL)

    def wait_asleep(self):
        """Polls until the program is blocked (in a read, a wait)."""
        deadline = time.monotonic() + DEADLINE
        while True:
            s = self._program_state()
            if s is not None and s[0] == "S" and self._program_state() == s:
                return
            if time.monotonic() > deadline:
                raise Failure(f"program did not block: {s}")
            time.sleep(POLL)

    # end of the run -----------------------------------------------------------

    def wait_exit(self, timeout=DEADLINE):
        path = os.path.join(self.dir, "rc")
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                rows, at = self.snapshot()
                raise Failure("program did not end; screen:\n" + "\n".join(rows))
            time.sleep(POLL)
        with open(path) as f:
            self.rc = int(f.read())
        for name in ("out", "err"):
            p = os.path.join(self.dir, name)
            data = b""
            if os.path.exists(p):
                with open(p, "rb") as f:
                    data = f.read()
            setattr(self, "stdout" if name == "out" else "stderr", data)
        with open(os.path.join(self.dir, "before")) as f:
            self.mode_before = f.read().strip()
        with open(os.path.join(self.dir, "after")) as f:
            self.mode_after = f.read().strip()
        return self.rc

    def finish(self, code, stdout=b""):
        """Waits for the end and checks the exit code, standard output (bytes,
        or a compiled pattern that must match all of it), an empty standard
        error, and that the terminal mode is as it was before the run."""
        self.wait_exit()
        if self.rc != code:
            raise Failure(f"exit code {self.rc}, expected {code}; stderr: {self.stderr[-2000:]!r}")
        if isinstance(stdout, bytes):
            if self.stdout != stdout:
                raise Failure(f"stdout {self.stdout!r}, expected {stdout!r}")
        elif not stdout.fullmatch(self.stdout):
            raise Failure(f"stdout {self.stdout!r} does not match {stdout.pattern!r}")
        if self.stderr:
            raise Failure(f"stderr not empty: {self.stderr[-2000:]!r}")
        if not self.mode_before or self.mode_before != self.mode_after:
            raise Failure(f"terminal mode changed: {self.mode_before!r} -> {self.mode_after!r}")


def files(contents):
    """A temporary directory holding the given files (name -> bytes)."""
    d = tempfile.TemporaryDirectory(prefix="screen-files-")
    for name, data in contents.items():
        with open(os.path.join(d.name, name), "wb") as f:
            f.write(data)
    return d


@contextlib.contextmanager
def in_bash(program, name, texts, env=None):
    """An interactive bash on the terminal, its prompt "$ ", in a directory
    holding texts and the program as ./name; yields the Terminal."""
    with files(texts) as d:
        os.symlink(os.path.abspath(program), os.path.join(d, name))
        with Terminal("/bin/bash", d, shell=True, args=["--norc", "--noprofile", "-i"],
                      env=dict(env or {}, PS1="$ ")) as t:
            t.wait_screen(["$"], (2, 0), waiting=False)
            yield t


def stopped_then_fg(t, rows, stopped, jobs=False):
    """The job has stopped with rows on the screen: waits for the shell's
    line stopped and its prompt below them, lists the jobs if asked, and
    types fg. rows is left ending in the "$ fg" row; what the program draws
    again is the caller's."""
    if jobs:
        rows += [stopped, "$"]
        t.wait_screen(rows, (2, min(len(rows), ROWS) - 1), waiting=False)
        t.type("jobs", "Enter")
        rows[-1] = "$ jobs"
    rows += [stopped, "$"]
    t.wait_screen(rows, (2, min(len(rows), ROWS) - 1), waiting=False)
    t.type("fg", "Enter")
    rows[-1] = "$ fg"


def shell_says_exit_code(t, code):
    """The program has ended back at the shell's prompt with this code."""
    t.wait_text("$")
    t.type("echo rc=$?", "Enter")
    t.wait_text("rc=%d" % code)


@contextlib.contextmanager
def labelled(label):
    """A failure inside names the case it happened in."""
    try:
        yield
    except Failure as e:
        raise Failure(f"{label}: {e}") from None


def report(number):
    """The one line a run-time error leaves on standard output."""
    return re.compile(rb"Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n" % number)


def run_case(cases, argv):
    """Runs the case named argv[2] with the program argv[1]; --list names
    the cases."""
    if argv[1:] == ["--list"]:
        print(";".join(cases))
        return
    if len(argv) != 3 or argv[2] not in cases:
        raise SystemExit(f"usage: {argv[0]} PROGRAM CASE; cases: {', '.join(cases)}")
    cases[argv[2]](argv[1])
    print(f"{argv[2]}: ok")
