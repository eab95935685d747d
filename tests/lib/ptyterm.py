"""Runs a program on a pseudo-terminal that is its controlling terminal.

start() makes a pty of a given size and starts the program in a new session
on it, alone or as the foreground job of a shell-like parent. The harness
keeps the slave side open, so the terminal's mode can be read before and
after the run and reading the master never fails while the program opens
/dev/tty or after it ends. The master is read with deadlines; converse()
answers a dialogue from rules, and run() is a whole run answered that way,
with its exit code, standard output and error and its peak memory.
"""

import collections
import errno
import fcntl
import os
import re
import resource
import select
import signal
import struct
import tempfile
import termios
import time

DEADLINE = 10.0  # for anything the program should do soon


class Terminal:
    def __init__(self):
        self.pid = -1    # the program
        self.child = -1  # what is waited for: the program, or its job's shell
        self.pidfd = -1  # readable once the child has ended
        self.master = -1
        self.slave = -1
        self.out = bytearray()
        self.before = None  # the terminal's mode before the run
        self.status = None  # wait status
        self.rusage = None
        self.started = 0.0  # time.perf_counter() at the start and at the end
        self.ended = None
        self.captured = {}  # 1 or 2: the file standard output or error went to
        self.answers = []   # (time, rule) of each answer of converse()
        self.peak_kb = None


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


def _close_all_but(keep):
    """Closes every descriptor from 3 up but those in keep."""
    low = 3
    for fd in sorted(set(keep)):
        os.closerange(low, fd)
        os.set_inheritable(fd, True)
        low = fd + 1
    os.closerange(low, os.sysconf("SC_OPEN_MAX"))


def _exec(t, argv, cwd, env, stdin, stdout, stderr, job, user, limits, block_sighup, pass_fds):
    """The child's side of start(); never returns."""
    try:
        os.setsid()
        fcntl.ioctl(t.slave, termios.TIOCSCTTY, 0)
        if job:
            _as_job(t.slave)
        if stdin == "tty":
            os.dup2(t.slave, 0)
        elif stdin == "null":
            os.dup2(os.open(os.devnull, os.O_RDONLY), 0)
        else:
            os.dup2(stdin, 0)
        if stdout == "tty":
            os.dup2(t.slave, 1)
        elif stdout == "closed":
            os.close(1)
        elif isinstance(stdout, int):
            os.dup2(stdout, 1)
        else:
            fd = os.open(stdout, os.O_WRONLY)
            os.dup2(fd, 1)
            os.close(fd)
        os.dup2(t.slave if stderr == "tty" else stderr, 2)
        _close_all_but(pass_fds)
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
        os.execve(argv[0], argv, env)
    finally:
        os._exit(127)


def start(argv, cwd, rows=25, columns=80, env=None, stdin="tty", stdout="tty", stderr="tty", job=False,
          user=None, limits=None, block_sighup=False, pass_fds=()):
    """Starts argv in cwd, in a new session on a new pty of rows x columns.

    env: variables set over this process's own (TERM is xterm).
    stdin: "tty", "null" or an open fd.
    stdout: "tty", "closed", "capture" (read back by captured()), a path to
    open for writing, or an open fd. stderr: "tty" or "capture".
    job: run it as a foreground job of a shell, so that it can be stopped;
    t.pid is then the program and t.child the shell.
    user: (uid, gid) to run as. limits: {resource.RLIMIT_...: value}.
    pass_fds: descriptors the program keeps besides the standard three.
    """
    # Started without standard files, the descriptors made here must not
    # take 0 to 2.
    for fd in (0, 1, 2):
        try:
            os.fstat(fd)
        except OSError:
            os.open(os.devnull, os.O_RDWR)
    t = Terminal()
    t.master, t.slave = os.openpty()
    fcntl.ioctl(t.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    t.before = termios.tcgetattr(t.slave)
    full_env = dict(os.environ)
    full_env["TERM"] = "xterm"
    full_env.update(env or {})
    if user is not None:
        os.fchown(t.slave, user[0], user[1])
    for fd, how in ((1, stdout), (2, stderr)):
        if how == "capture":
            t.captured[fd] = tempfile.TemporaryFile()
    if stdout == "capture":
        stdout = t.captured[1].fileno()
    if stderr == "capture":
        stderr = t.captured[2].fileno()
    argv = [os.path.abspath(argv[0])] + list(argv[1:])  # it runs in cwd
    t.started = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        _exec(t, argv, cwd, full_env, stdin, stdout, stderr, job, user, limits, block_sighup, pass_fds)
    t.pid = t.child = pid
    t.pidfd = os.pidfd_open(pid)
    if job:
        t.pid = _job_program(t)
    os.set_blocking(t.master, False)
    return t


def _job_program(t):
    """The process of the job's shell's session that leads a group of its own."""
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        for pid in session_members(t.child):
            if pid != t.child and int(_stat_fields(pid)[2]) == pid:
                return pid
        time.sleep(0.005)
    raise AssertionError("the job's program did not start")


def _read(t, most=None):
    """Takes all the master has now, or at most most bytes of it; False once
    the terminal is gone."""
    taken = 0
    while t.master >= 0 and (most is None or taken < most):
        try:
            data = os.read(t.master, 1 << 16 if most is None else min(1 << 16, most - taken))
        except BlockingIOError:
            return True
        except OSError as e:
            if e.errno == errno.EIO:
                return False
            raise
        if not data:
            return False
        t.out += data
        taken += len(data)
    return True


def _wait(t, timeout, write=False):
    """Waits up to timeout for output, for the end of the program, or with
    write for room to type."""
    if t.master < 0:
        time.sleep(max(0.0, min(timeout, 0.02)))
        return
    readers = [t.master] + ([t.pidfd] if t.status is None else [])
    select.select(readers, [t.master] if write else [], [], max(0.0, timeout))


def pump(t, timeout, most=None):
    """Reads what the master has (at most most bytes), waiting up to timeout
    for it; False once the terminal is gone."""
    _wait(t, timeout)
    return _read(t, most)


def drain(t):
    _read(t)


def reap(t):
    """The wait status once the program has ended, else None."""
    if t.status is None:
        pid, status, rusage = os.wait4(t.child, os.WNOHANG)
        if pid == t.child:
            t.ended = time.perf_counter()
            t.status, t.rusage = status, rusage
    return t.status


def read_until(t, pattern, timeout=DEADLINE, most=None):
    """Reads until the output matches the regex pattern; the match. With
    most, at most that many bytes a read, so that a program that writes
    faster than they are taken is not read far past the match."""
    regex = re.compile(pattern, re.S)
    end = time.monotonic() + timeout
    while True:
        m = regex.search(bytes(t.out))
        if m:
            return m
        left = end - time.monotonic()
        if left <= 0:
            raise AssertionError("no %r within %.0f s; output: %r" % (pattern, timeout, bytes(t.out[-600:])))
        if reap(t) is not None or not pump(t, left, most):
            drain(t)
            m = regex.search(bytes(t.out))
            if m:
                return m
            raise AssertionError("program ended (%s) before %r; output: %r"
                                 % (describe(t.status), pattern, bytes(t.out[-600:])))


def send(t, data):
    """All of data, however much the terminal takes at a time, reading what
    the program writes meanwhile."""
    data = memoryview(data)
    end = time.monotonic() + DEADLINE
    while data:
        try:
            data = data[os.write(t.master, data):]
        except BlockingIOError:
            if time.monotonic() > end:
                raise AssertionError("the terminal took no more input within %.0f s" % DEADLINE)
            _wait(t, 0.05, write=True)
            _read(t)


def wait_exit(t, timeout, read=True):
    """Waits for the end of the program, reading the terminal meanwhile
    unless read is false; its wait status, or None if it still runs."""
    end = time.monotonic() + timeout
    while reap(t) is None:
        left = end - time.monotonic()
        if left <= 0:
            return None
        if read:
            pump(t, left)
        else:
            select.select([t.pidfd], [], [], left)
    if read:
        drain(t)
    return t.status


def converse(t, rules, deadline):
    """Answers the program by rules until it ends; False when deadline
    seconds passed first (the program is then killed).

    A rule is (pattern, reply, limit): each new occurrence of pattern in
    the output gets reply typed once, earliest occurrence first, up to limit
    times (None: no limit). t.answers gets the time of each answer and the
    rule's index; the program's peak memory is read as the last rule is
    answered, when its work is done."""
    next_at = [0] * len(rules)
    answered = [0] * len(rules)
    typed = bytearray()
    end = time.monotonic() + deadline
    while True:
        ended = reap(t) is not None
        _read(t)  # after the end, all it wrote
        while True:
            best = None
            for i, (pattern, _, limit) in enumerate(rules):
                if limit is not None and answered[i] >= limit:
                    continue
                at = t.out.find(pattern, next_at[i])
                if at < 0:
                    # Not there yet: only its start may be.
                    next_at[i] = max(next_at[i], len(t.out) - len(pattern) + 1)
                elif best is None or at < best[0]:
                    best = (at, i)
            if best is None:
                break
            at, i = best
            next_at[i] = at + len(rules[i][0])
            answered[i] += 1
            t.answers.append((time.perf_counter(), i))
            if i == len(rules) - 1:
                t.peak_kb = peak_kb(t.pid)
            typed += rules[i][1]
        if ended:
            return True
        if typed:
            try:
                del typed[:os.write(t.master, typed)]
            except BlockingIOError:
                pass
        left = end - time.monotonic()
        if left <= 0:
            os.kill(t.child, signal.SIGKILL)
            wait_exit(t, DEADLINE)
            return False
        _wait(t, left, write=bool(typed))


Result = collections.namedtuple(
    "Result", "output status stdout stderr rusage peak_kb timed_out seconds answers")


def run(argv, rules, cwd, deadline=60.0, rows=25, columns=80, env=None, pass_fds=(), stdout="capture"):
    """Runs argv in cwd with standard input /dev/null and its output
    captured (or, with stdout "tty", on the terminal), answered by rules
    until it ends or deadline seconds have passed (then it is killed and
    timed_out is set). status is the exit code, seconds the time from its
    start to its end."""
    t = start(argv, cwd, rows=rows, columns=columns, env=env, stdin="null", stdout=stdout, stderr="capture",
              pass_fds=pass_fds)
    try:
        timed_out = not converse(t, rules, deadline)
        stdout, stderr = captured(t)
    finally:
        finish(t)
    return Result(bytes(t.out), os.waitstatus_to_exitcode(t.status), stdout, stderr, t.rusage, t.peak_kb,
                  timed_out, t.ended - t.started, t.answers)


def captured(t):
    """(standard output, standard error) as far as they were captured."""
    found = []
    for fd in (1, 2):
        f = t.captured.get(fd)
        if f is None:
            found.append(b"")
        else:
            f.seek(0)
            found.append(f.read())
    return tuple(found)


def finish(t):
    """Ends what is left of the run: the process, its session, the pty."""
    if reap(t) is None:
        for group in {t.pid, t.child}:
            try:
                os.killpg(group, signal.SIGKILL)
            except ProcessLookupError:
                pass
        _, t.status, t.rusage = os.wait4(t.child, 0)
        t.ended = time.perf_counter()
    for pid in session_members(t.child):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for fd in (t.master, t.slave, t.pidfd):
        if fd >= 0:
            os.close(fd)
    t.master = t.slave = t.pidfd = -1
    for f in t.captured.values():
        f.close()
    t.captured = {}


def hang_up(t):
    os.close(t.master)
    t.master = -1


def mode(t):
    return termios.tcgetattr(t.slave)


def is_raw(t):
    return not (mode(t)[3] & termios.ICANON)


def describe(status):
    if status is None:
        return "still running"
    if os.WIFSIGNALED(status):
        return "killed by %s" % signal.Signals(os.WTERMSIG(status)).name
    return "exit %d" % os.WEXITSTATUS(status)


def peak_kb(pid):
    """The peak resident memory of the program pid runs now, in KiB.
    VmHWM belongs to the image after exec; ru_maxrss also keeps the
    high-water mark of the forked copy of this interpreter."""
    try:
        with open("/proc/%d/status" % pid, "rb") as f:
            for entry in f:
                if entry.startswith(b"VmHWM:"):
                    return int(entry.split()[1])
    except OSError:
        pass
    return None


def _stat_fields(pid):
    with open("/proc/%d/stat" % pid) as f:
        text = f.read()
    return text[text.rindex(")") + 2:].split()


def proc_state(pid):
    return _stat_fields(pid)[0]


def cpu_ticks(pid):
    fields = _stat_fields(pid)
    return int(fields[11]) + int(fields[12])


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
