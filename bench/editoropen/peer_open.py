"""Times vim's first screen and less +G's last screen of one file in a 120x40
pseudo-terminal. Prints `vim_first_ms vim_rss_mib less_G_ms less_rss_mib`;
a peer that is not installed or does not get there in time shows n/a."""
import os
import pty
import re
import select
import shutil
import struct
import sys
import termios
import fcntl
import time

TIMEOUT = 600.0


def run(argv, seen, answer=None, quit_keys=b"q"):
    """Starts argv on a new terminal; the milliseconds until seen(output) is
    true, and the child's peak resident memory in MiB."""
    if not shutil.which(argv[0]):
        return None, None
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.environ["LESS"] = ""
        os.execvp(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
    start = time.monotonic()
    output = b""
    elapsed = None
    while time.monotonic() - start < TIMEOUT:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if not ready:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        output += data
        output = output[-65536:]
        if answer and answer[0] in output:
            os.write(fd, answer[1])
            answer = None
        if seen(output):
            elapsed = (time.monotonic() - start) * 1000.0
            break
    try:
        os.write(fd, quit_keys)
    except OSError:
        pass
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        try:
            select.select([fd], [], [], 0.2)
            os.read(fd, 65536)
        except OSError:
            pass
    else:
        os.kill(pid, 9)
        _, status, usage = os.wait4(pid, 0)
    os.close(fd)
    return elapsed, usage.ru_maxrss // 1024


def show(value):
    return "n/a" if value is None else ("%d" % value)


def main():
    path = sys.argv[1]
    # vim ends its first screen with the file's line and byte counts (while it
    # reads it shows only the name).
    counts = re.compile(rb"\d+L, \d+B|\d+ lines?, \d+ (?:bytes|characters)")
    vim_ms, vim_rss = run(["vim", "-u", "NONE", "-i", "NONE", "-n", path],
                          lambda out: counts.search(out) is not None, quit_keys=b"\x1b:qa!\r")
    # less +G shows the marker (or, for text it shows as bytes, its end prompt).
    less_ms, less_rss = run(["less", "+G", path],
                            lambda out: b"END-OF-FILE-MARKER" in out or b"(END)" in out,
                            answer=(b"See it anyway", b"y"))
    print(show(vim_ms), show(vim_rss), show(less_ms), show(less_rss))


main()
