"""Runs one of the programs on a pseudo-terminal of its own and records it.

The program gets a new session whose controlling terminal is the pty, so its
/dev/tty is the pty; standard input is /dev/null, standard output and error
go to files. Output is read as it comes and the dialogue is answered from a
list of (pattern, reply) rules: each new occurrence of a pattern in the
output gets its reply typed once, in the order the occurrences appear.
"""

import collections
import errno
import fcntl
import os
import select
import signal
import struct
import tempfile
import termios
import time

PAUSE = b">> Tecle <enter> para continuar..."

Result = collections.namedtuple(
    "Result", "output status stdout stderr rusage peak_kb timed_out")


def wordcount_rules(name):
    return [(b"Nome do arquivo: ", name + b"\r", 1),
            (PAUSE, b"\r", 3),
            (b">> FIM! <<\r\n", b"\r", 1)]


def wordview_rules(name, key=b" "):
    return [(b"Nome do arquivo: \r\n", name + b"\r", 1),
            (b"Palavra: ", key, None),
            (b"FIM!\r\n", b"\r", 1)]


def _peak_kb(pid):
    # VmHWM belongs to the image after exec; ru_maxrss also keeps the
    # high-water mark of the forked copy of this interpreter.
    try:
        with open("/proc/%d/status" % pid, "rb") as f:
            for line in f:
                if line.startswith(b"VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def _start(argv, cwd, slave_name, out_fd, err_fd, env):
    pid = os.fork()
    if pid != 0:
        return pid
    try:
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # ignored here, kept by exec
        os.setsid()
        tty = os.open(slave_name, os.O_RDWR)  # first open: controlling tty
        fcntl.ioctl(tty, termios.TIOCSCTTY, 0)
        null = os.open(os.devnull, os.O_RDONLY)
        os.dup2(null, 0)
        os.dup2(out_fd, 1)
        os.dup2(err_fd, 2)
        os.closerange(3, 1024)
        os.chdir(cwd)
        os.execve(argv[0], argv, env)
    finally:
        os._exit(127)


def run(argv, rules, cwd, deadline=60.0, rows=25, cols=80, env=None):
    """Runs argv in cwd and answers by rules until it ends or deadline
    seconds have passed (then it is killed and timed_out is set)."""
    if env is None:
        env = dict(os.environ)
    # Started without standard input, the descriptors made here must not
    # take 0 to 2.
    for fd in (0, 1, 2):
        try:
            os.fstat(fd)
        except OSError:
            os.open(os.devnull, os.O_RDWR)
    argv = [os.path.abspath(argv[0])] + list(argv[1:])  # it runs in cwd
    master, slave = os.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    os.set_blocking(master, False)
    out_file = tempfile.TemporaryFile()
    err_file = tempfile.TemporaryFile()
    pid = _start(argv, cwd, os.ttyname(slave), out_file.fileno(), err_file.fileno(), env)
    # Our own slave descriptor stays open for the whole run, so reading the
    # master never fails while the program opens /dev/tty or after it ends.
    output = bytearray()
    typed = bytearray()
    next_at = [0] * len(rules)
    answered = [0] * len(rules)
    peak = None
    status = None
    rusage = None
    timed_out = False
    end = time.monotonic() + deadline
    try:
        while True:
            if status is None:
                done, st, ru = os.wait4(pid, os.WNOHANG)
                if done == pid:
                    status, rusage = st, ru
            got = _drain(master, output)
            if status is not None and not got:
                break
            # Answer what has appeared, earliest occurrence first.
            while True:
                best = None
                for i, (pattern, reply, limit) in enumerate(rules):
                    if limit is not None and answered[i] >= limit:
                        continue
                    at = output.find(pattern, next_at[i])
                    if at < 0:
                        # Not there yet: only its start may be.
                        next_at[i] = max(next_at[i], len(output) - len(pattern) + 1)
                    elif best is None or at < best[0]:
                        best = (at, i)
                if best is None:
                    break
                at, i = best
                next_at[i] = at + len(rules[i][0])
                answered[i] += 1
                if i == len(rules) - 1:
                    peak = _peak_kb(pid)
                typed += rules[i][1]
            if typed:
                try:
                    n = os.write(master, typed)
                    del typed[:n]
                except BlockingIOError:
                    pass
            if status is not None:
                continue
            if time.monotonic() > end:
                timed_out = True
                os.kill(pid, signal.SIGKILL)
                _, status, rusage = os.wait4(pid, 0)
                _drain(master, output)
                break
            want_write = [master] if typed else []
            select.select([master], want_write, [], 0.02)
    finally:
        if status is None:
            os.kill(pid, signal.SIGKILL)
            os.wait4(pid, 0)
        os.close(master)
        os.close(slave)
    out_file.seek(0)
    err_file.seek(0)
    code = os.waitstatus_to_exitcode(status)
    return Result(bytes(output), code, out_file.read(), err_file.read(), rusage, peak, timed_out)


def _drain(master, output):
    got = False
    while True:
        try:
            chunk = os.read(master, 65536)
        except BlockingIOError:
            return got
        except OSError as e:
            if e.errno == errno.EIO:
                return got
            raise
        if not chunk:
            return got
        output += chunk
        got = True
