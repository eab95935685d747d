"""Runs a program on a pseudo-terminal that is its controlling terminal.

The test keeps the slave side open, so the terminal's mode can be read
before and after the run, and reads the master side with deadlines.
"""

import errno
import fcntl
import os
import random
import re
import resource
import select
import shutil
import signal
import struct
import tempfile
import termios
import time
import unittest

ROWS, COLUMNS = 24, 80
DEADLINE = 10.0      # for anything the program should do soon
PROMPTLY = 3.0       # for ending after a hang-up or a signal
CLK_TCK = os.sysconf("SC_CLK_TCK")

WORDCOUNT = os.environ.get("WORDCOUNT", "")
WORDVIEW = os.environ.get("WORDVIEW", "")
PLAIN_BIN = os.environ.get("PLAIN_BIN", "")
FAULT_SHIM = os.environ.get("FAULT_SHIM", "")

CLEAR = b"\x1b[H\x1b[2J"
PAUSE = b">> Tecle <enter> para continuar..."
FIRST_HEADING = b">> Dados Identados em Pre-Ordem <<"


def report(number, module=None):
    """A regex for the run-time error report. It goes to standard output
    after the terminal's mode came back, so on the terminal its CR LF may
    show as CR CR LF."""
    where = b"%04X" % module if module is not None else b"[0-9A-F]{4}"
    return b"Runtime error %03d at %s:[0-9A-F]{4}\\.\r+\n" % (number, where)


class Run:
    def __init__(self):
        self.pid = -1
        self.child = -1  # what the test waits for: the program, or its job's shell
        self.master = -1
        self.slave = -1
        self.out = bytearray()
        self.before = None
        self.status = None


def plain(program):
    """The unsanitized build of program, or '' when there is none."""
    if not PLAIN_BIN:
        return ""
    path = os.path.join(PLAIN_BIN, program, program)
    return path if os.access(path, os.X_OK) else ""


def scratch_dir(case):
    path = tempfile.mkdtemp(prefix="faults-")
    case.addCleanup(shutil.rmtree, path, True)
    return path


def _as_job(slave):
    """In the new session: forks the program into a process group of its
    own in the foreground, as a shell with job control does (a stop has no
    effect on a group without a parent outside it), and stays as that
    shell. Returns in the program's process; the shell ends as it ends."""
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        os.tcsetpgrp(slave, os.getpid())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        return
    for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP, signal.SIGTSTP):
        signal.signal(sig, signal.SIG_IGN)
    _, status = os.waitpid(pid, 0)
    if os.WIFSIGNALED(status):
        signal.signal(os.WTERMSIG(status), signal.SIG_DFL)
        os.kill(os.getpid(), os.WTERMSIG(status))
    os._exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 1)


def start(argv, cwd, env=None, stdout="tty", block_sighup=False, user=None, limits=None, stdin=None, job=False):
    """Starts argv in a new session on a new pty.

    stdout: "tty", "closed", a path to open for writing, or an open fd.
    stdin: an open fd instead of the terminal.
    job: run it as a foreground job of a shell, so that it can be stopped;
    run.pid is then the program and run.child the shell.
    user: (uid, gid) to run as.
    limits: {resource.RLIMIT_...: value} for the program.
    """
    run = Run()
    run.master, run.slave = os.openpty()
    fcntl.ioctl(run.slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    run.before = termios.tcgetattr(run.slave)
    full_env = dict(os.environ)
    full_env["TERM"] = "xterm"
    full_env.update(env or {})
    if user is not None:
        os.fchown(run.slave, user[0], user[1])
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            fcntl.ioctl(run.slave, termios.TIOCSCTTY, 0)
            if job:
                _as_job(run.slave)
            os.dup2(run.slave if stdin is None else stdin, 0)
            os.dup2(run.slave, 2)
            if stdout == "tty":
                os.dup2(run.slave, 1)
            elif stdout == "closed":
                os.close(1)
            elif isinstance(stdout, int):
                os.dup2(stdout, 1)
            else:
                fd = os.open(stdout, os.O_WRONLY)
                os.dup2(fd, 1)
                os.close(fd)
            # Only the three standard files go to the program.
            os.closerange(3, os.sysconf("SC_OPEN_MAX"))
            os.chdir(cwd)
            # What this interpreter ignores must not be ignored by the program.
            signal.signal(signal.SIGPIPE, signal.SIG_DFL)
            # A program killed by SIGQUIT leaves no core behind.
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            for which, value in (limits or {}).items():
                resource.setrlimit(which, (value, value))
            if block_sighup:
                signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGHUP})
            if user is not None:
                os.setgroups([])
                os.setgid(user[1])
                os.setuid(user[0])
            os.execve(argv[0], argv, full_env)
        finally:
            os._exit(127)
    run.pid = run.child = pid
    if job:
        run.pid = _job_program(run)
    os.set_blocking(run.master, False)
    return run


def _job_program(run):
    """The process of the job's shell's session that leads a group of its own."""
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        for pid in session_members(run.child):
            if pid != run.child and int(_stat_fields(pid)[2]) == pid:
                return pid
        time.sleep(0.005)
    raise AssertionError("the job's program did not start")


def pump(run, timeout):
    """Reads what the master has, waiting up to timeout; False at EOF."""
    if run.master < 0:
        time.sleep(min(timeout, 0.02))
        return True
    ready, _, _ = select.select([run.master], [], [], timeout)
    if not ready:
        return True
    try:
        data = os.read(run.master, 65536)
    except BlockingIOError:
        return True
    except OSError as e:
        if e.errno == errno.EIO:
            return False
        raise
    if not data:
        return False
    run.out += data
    return True


def reap(run):
    """The wait status once the program has ended, else None."""
    if run.status is None:
        pid, status = os.waitpid(run.child, os.WNOHANG)
        if pid == run.child:
            run.status = status
    return run.status


def read_until(run, pattern, timeout=DEADLINE):
    """Polls the master until the output matches pattern."""
    regex = re.compile(pattern, re.S)
    end = time.monotonic() + timeout
    while True:
        m = regex.search(bytes(run.out))
        if m:
            return m
        left = end - time.monotonic()
        if left <= 0:
            raise AssertionError("no %r within %.0f s; output: %r" % (pattern, timeout, bytes(run.out[-600:])))
        if not pump(run, min(left, 0.05)) or reap(run) is not None:
            drain(run)
            m = regex.search(bytes(run.out))
            if m:
                return m
            raise AssertionError("program ended (status %r) before %r; output: %r"
                                 % (run.status, pattern, bytes(run.out[-600:])))


def drain(run):
    while run.master >= 0:
        ready, _, _ = select.select([run.master], [], [], 0)
        if not ready or not pump(run, 0):
            return


def send(run, data):
    """All of data, however much the terminal takes at a time, reading what
    the program writes meanwhile."""
    data = memoryview(data)
    end = time.monotonic() + DEADLINE
    while data:
        try:
            data = data[os.write(run.master, data):]
        except BlockingIOError:
            if time.monotonic() > end:
                raise AssertionError("the terminal took no more input within %.0f s" % DEADLINE)
            select.select([], [run.master], [], 0.05)
            pump(run, 0)


def wait_exit(run, timeout=PROMPTLY, read=True):
    """Polls for the end of the program; its wait status or None."""
    end = time.monotonic() + timeout
    while reap(run) is None:
        left = end - time.monotonic()
        if left <= 0:
            return None
        if read:
            pump(run, min(left, 0.02))
        else:
            time.sleep(min(left, 0.02))
    if read:
        drain(run)
    return run.status


def finish(run):
    """Ends what is left of the run: the process, its session, the pty."""
    if reap(run) is None:
        for group in {run.pid, run.child}:
            try:
                os.killpg(group, signal.SIGKILL)
            except ProcessLookupError:
                pass
        os.waitpid(run.child, 0)
    for pid in session_members(run.child):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for fd in (run.master, run.slave):
        if fd >= 0:
            os.close(fd)
    run.master = run.slave = -1


def hang_up(run):
    os.close(run.master)
    run.master = -1


def mode(run):
    return termios.tcgetattr(run.slave)


def is_raw(run):
    return not (mode(run)[3] & termios.ICANON)


def _stat_fields(pid):
    with open("/proc/%d/stat" % pid) as f:
        text = f.read()
    return text[text.rindex(")") + 2:].split()


def cpu_ticks(pid):
    fields = _stat_fields(pid)
    return int(fields[11]) + int(fields[12])


def proc_state(pid):
    return _stat_fields(pid)[0]


def session_members(sid):
    """Live processes of session sid (the program made it with setsid)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            fields = _stat_fields(int(name))
        except (OSError, ValueError):
            continue
        if int(fields[3]) == sid and fields[0] not in ("Z", "X"):
            found.append(int(name))
    return found


def wait_blocked(run, timeout=DEADLINE):
    """Polls, without reading the terminal, until the program sleeps in a
    system call."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if reap(run) is not None:
            raise AssertionError("program ended (status %r) while it should block" % run.status)
        if proc_state(run.pid) in ("S", "D"):
            return
        time.sleep(0.01)
    raise AssertionError("program did not block within %.0f s" % timeout)


def assert_idle(case, run, read=True):
    """A program waiting for input must not spin: over about a second its
    CPU time may grow by a few ticks at most."""
    t0 = cpu_ticks(run.pid)
    end = time.monotonic() + 1.0
    while time.monotonic() < end:
        if read:
            pump(run, 0.05)
        else:
            time.sleep(0.05)
    used = cpu_ticks(run.pid) - t0
    case.assertLessEqual(used, max(5, CLK_TCK // 20),
                         "%d clock ticks of CPU in one second of waiting" % used)


def describe(status):
    if status is None:
        return "still running"
    if os.WIFSIGNALED(status):
        return "killed by %s" % signal.Signals(os.WTERMSIG(status)).name
    return "exit %d" % os.WEXITSTATUS(status)


def require_programs(*paths):
    for p in paths:
        if not p or not os.access(p, os.X_OK):
            raise unittest.SkipTest("program not built: %r" % p)


def write_file(directory, name, data):
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def distinct_words(count, seed=7):
    """count different words in a shuffled order, so the tree stays shallow."""
    words = [b"W%07d" % i for i in range(count)]
    random.Random(seed).shuffle(words)
    return words


def main():
    unittest.main(verbosity=2)
