#!/usr/bin/env python3
"""Writes the benchmark streams, 16 MiB each, into a folder (seeded, so every
run compares the same bytes): plain scrolling text, full lines, 256-colour and
true-colour SGR-heavy text, random cursor writes on the alternate screen, and
CJK, emoji and combining text. The screen is 120 columns by 40 rows."""
import os
import random
import sys

SIZE = 16 * 1024 * 1024
COLS, ROWS = 120, 40
WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
         "et dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris").split()


def fill(path, piece):
    rng = random.Random(1)
    out = bytearray()
    while len(out) < SIZE:
        out += piece(rng)
    with open(path, "wb") as f:
        f.write(bytes(out[:SIZE]))


def plain(rng):
    line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 14)))
    return (line[:COLS - 1] + "\r\n").encode()


def full(rng):
    return "".join(chr(rng.randint(0x21, 0x7E)) for _ in range(COLS)).encode() + b"\r\n"


def sgr256(rng):
    out = ""
    for _ in range(10):
        out += "\x1b[38;5;%dm\x1b[48;5;%dm%s" % (rng.randrange(256), rng.randrange(256), rng.choice(WORDS))
        out += "\x1b[1m " if rng.random() < 0.3 else "\x1b[0m "
    return (out + "\x1b[0m\r\n").encode()


def truecolor(rng):
    out = ""
    for _ in range(10):
        out += "\x1b[38;2;%d;%d;%dm\x1b[48;2;%d;%d;%dm%s " % (
            *(rng.randrange(256) for _ in range(6)), rng.choice(WORDS))
    return (out + "\x1b[0m\r\n").encode()


def altscreen(rng):
    prefix = b"\x1b[?1049h" if rng.random() < 0.0001 else b""
    return prefix + ("\x1b[%d;%dH%s" % (rng.randint(1, ROWS), rng.randint(1, COLS - 10),
                                       rng.choice(WORDS))).encode()


CJK = "漢字仮名交じり文中文字符한국어텍스트"
EMOJI = "😀😃🚀🎉👍🌍🔥✨"
COMBINING = ["e\u0301", "a\u0308", "o\u0302", "n\u0303", "u\u0323\u0302"]


def unicode_text(rng):
    parts = []
    width = 0
    while width < COLS - 12:
        kind = rng.random()
        if kind < 0.5:
            parts.append(rng.choice(CJK))
            width += 2
        elif kind < 0.7:
            parts.append(rng.choice(EMOJI))
            width += 2
        elif kind < 0.85:
            parts.append(rng.choice(COMBINING))
            width += 1
        else:
            parts.append(" ")
            width += 1
    return ("".join(parts) + "\r\n").encode()


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    streams = {"plain": plain, "fulllines": full, "sgr256": sgr256, "truecolor": truecolor,
               "unicode": unicode_text}
    for name, piece in streams.items():
        fill(os.path.join(folder, name + ".bin"), piece)
    # The alternate screen is switched on once at the start.
    fill(os.path.join(folder, "altscreen.bin"), lambda rng: altscreen(rng))
    path = os.path.join(folder, "altscreen.bin")
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write((b"\x1b[?1049h" + data)[:SIZE])


if __name__ == "__main__":
    main()
