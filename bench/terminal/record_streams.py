#!/usr/bin/env python3
"""Records the real-input streams of the terminal benchmark: what programs on
this machine print to a 120x40 terminal of the shipped type, read from the
pseudo-terminal as a session would read it, 16 MiB each at most.

  utf8-text     cat of the editor tutorials in every language that ships in
                UTF-8 (Japanese, Chinese, Korean, Greek, Russian, ...), again
                until the stream is full
  grep-colour   grep -rn --color=always over /usr/include: every line coloured
                file name, line number, separators and matches
  ls-colour     ls -laR --color=always over /usr/share and /usr/lib
  vim-pages     vim with syntax colouring paging through the headers of
                /usr/include: the alternate screen, cursor-addressed rows,
                256-colour renditions, erases

Usage: record_streams.py FOLDER
Prints one line per stream: its name, size and what made it."""
import glob
import os
import pty
import shlex
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl

SIZE = 16 * 1024 * 1024
COLS, ROWS = 120, 40


def record(argv, limit=SIZE):
    """The bytes argv prints on a fresh pseudo-terminal, up to limit."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", COLUMNS=str(COLS), LINES=str(ROWS), LC_ALL="C.UTF-8")
    child = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True)
    os.close(slave)
    out = bytearray()
    try:
        while len(out) < limit:
            try:
                piece = os.read(master, 65536)
            except OSError:
                break  # the program ended and its side closed
            if not piece:
                break
            out += piece
    finally:
        child.kill()
        child.wait()
        os.close(master)
    return bytes(out[:limit])


def fill(argv):
    """argv recorded again and again until the stream is full."""
    out = bytearray()
    while len(out) < SIZE:
        piece = record(argv, SIZE - len(out))
        if not piece:
            sys.exit("no output from %s" % " ".join(argv))
        out += piece
    return bytes(out)


def vim_pages(folder):
    headers = sorted(glob.glob("/usr/include/*.h"))
    source = os.path.join(folder, "headers.c")
    with open(source, "wb") as f:
        for path in headers:
            with open(path, "rb") as h:
                f.write(h.read())
    with open(source, "rb") as f:
        pages = f.read().count(b"\n") // (ROWS - 2)
    script = ("let i = 0 | while i < %d | exe \"normal! \\<C-f>\" | redraw | let i += 1 | endwhile | qa!" % pages)
    argv = ["vim", "-N", "-u", "NONE", "-i", "NONE", "-n", "-c", "syntax on", "-c", "set t_Co=256 ft=c",
            "-c", script, source]
    return fill(argv), "vim paging %d headers of /usr/include (%d pages)" % (len(headers), pages)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    tutors = sorted(glob.glob("/usr/share/vim/vim*/tutor/tutor.*.utf-8"))
    streams = {
        "utf8-text": lambda: (fill(["cat"] + tutors), "cat of %d UTF-8 tutorials" % len(tutors)),
        "grep-colour": lambda: (fill(["grep", "-rn", "--color=always", "-E", "int|char|struct", "/usr/include"]),
                                "grep -rn --color=always over /usr/include"),
        "ls-colour": lambda: (fill(["ls", "-laR", "--color=always", "/usr/share", "/usr/lib"]),
                              "ls -laR --color=always /usr/share /usr/lib"),
        "vim-pages": lambda: vim_pages(folder),
    }
    with open(os.path.join(folder, "CORPUS"), "w") as corpus:
        for name, make in streams.items():
            data, what = make()
            with open(os.path.join(folder, name + ".bin"), "wb") as f:
                f.write(data)
            line = "%-12s %9d bytes  %s" % (name, len(data), what)
            corpus.write(line + "\n")
            print(line)


if __name__ == "__main__":
    main()
