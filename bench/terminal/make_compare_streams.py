#!/usr/bin/env python3
"""Writes the byte streams of the screen comparison (compare_headless) into a
folder: short streams in the manner of a terminal test suite, each exercising
one area of the control functions, and recorded-style sessions of full-screen
programs (an editor, a pager, a process monitor, a shell with a prompt and
progress bars, a multiplexer's status line). Every stream is written for an
80x24 screen and ends with the cursor where its last command left it."""
import os
import random
import sys

ESC = "\x1b"
CSI = ESC + "["


def cup(row, column):
    return "%s%d;%dH" % (CSI, row, column)


def vt_cursor():
    out = CSI + "2J" + cup(1, 1) + "home" + cup(24, 80) + "X" + cup(12, 40) + "mid"
    out += CSI + "5A" + "up" + CSI + "3B" + "down" + CSI + "10D" + "left" + CSI + "4C" + "right"
    out += CSI + "999A" + "top" + CSI + "999B" + "bottom" + CSI + "999C" + "E" + CSI + "999D" + "W"
    out += cup(5, 5) + CSI + "2E" + "next" + CSI + "F" + "prev" + CSI + "30G" + "col30" + CSI + "20d" + "row20"
    out += CSI + "3a" + "rel" + CSI + "2e" + "down2" + cup(0, 0) + "zero" + CSI + ";20H" + "semi"
    return out


def vt_origin():
    out = CSI + "2J" + CSI + "5;15r" + CSI + "?6h" + cup(1, 1) + "origin-top" + cup(99, 1) + "origin-bottom"
    out += CSI + "?6l" + cup(1, 1) + "screen-top" + CSI + "r" + cup(24, 1) + "after-reset"
    return out


def vt_scroll():
    out = CSI + "2J" + cup(1, 1)
    out += "".join("line %02d\r\n" % i for i in range(1, 24)) + "line 24"
    out += CSI + "5;10r" + cup(10, 1) + "\n\n\n" + "scrolled" + cup(5, 1) + ESC + "M" + ESC + "M" + "reverse"
    out += cup(7, 1) + CSI + "2L" + "inserted" + cup(8, 1) + CSI + "M" + "deleted"
    out += CSI + "2S" + CSI + "T" + CSI + "r" + cup(24, 1) + "\r\n" + "last"
    # A region of two rows.
    out += CSI + "20;21r" + cup(21, 1) + "\n\n" + "two-row" + CSI + "r"
    return out


def vt_erase():
    fill = "".join(chr(ord("a") + (r % 26)) * 80 for r in range(24))
    out = cup(1, 1) + fill + cup(3, 10) + CSI + "K" + cup(4, 10) + CSI + "1K" + cup(5, 10) + CSI + "2K"
    out += cup(6, 10) + CSI + "5X" + cup(7, 75) + CSI + "20X" + cup(12, 40) + CSI + "J"
    out += cup(2, 40) + CSI + "1J" + cup(1, 1) + "top"
    return out


def vt_insert_delete():
    out = CSI + "2J" + cup(1, 1) + "abcdefghij" + cup(1, 3) + CSI + "2@" + cup(2, 1) + "abcdefghij" + cup(2, 3)
    out += CSI + "3P" + cup(3, 1) + "abcdefghij" + cup(3, 4) + CSI + "4h" + "XYZ" + CSI + "4l" + "w"
    out += cup(4, 1) + "x" * 80 + cup(4, 10) + CSI + "5@" + cup(5, 1) + "y" * 80 + cup(5, 70) + CSI + "99P"
    return out


def vt_wrap():
    out = CSI + "2J" + cup(1, 1) + "w" * 85 + cup(3, 78) + "abcdef" + CSI + "?7l" + cup(5, 78) + "ghijkl"
    out += CSI + "?7h" + cup(7, 80) + "Z" + cup(7, 80) + CSI + "K" + "Q" + "\r\n" + "after"
    out += cup(24, 75) + "scroll off the bottom"
    return out


def vt_tabs():
    out = CSI + "2J" + cup(1, 1) + "\ta\tb\tc" + cup(2, 1) + CSI + "3g" + cup(2, 5) + ESC + "H" + cup(2, 30) + ESC + "H"
    out += "\r\t1\t2\t3" + cup(3, 1) + CSI + "2I" + "cht" + CSI + "Z" + "cbt" + CSI + "g" + cup(4, 1) + "\tend"
    return out


def vt_charsets():
    out = CSI + "2J" + cup(1, 1) + ESC + "(0" + "lqqqqk" + cup(2, 1) + "x    x" + cup(3, 1) + "mqqqqj" + ESC + "(B"
    out += cup(4, 1) + ESC + ")0" + "\x0e" + "lqk" + "\x0f" + "abc" + cup(5, 1) + "`afgjklmnopqrstuvwxyz{|}~"
    out += cup(6, 1) + ESC + "(0" + "`afgjklmnopqrstuvwxyz{|}~" + ESC + "(B"
    return out


def vt_save_restore():
    out = CSI + "2J" + cup(5, 10) + ESC + "7" + cup(20, 60) + "away" + ESC + "8" + "back"
    out += cup(10, 10) + CSI + "s" + cup(1, 1) + "corner" + CSI + "u" + "restored"
    return out


def vt_alternate():
    out = CSI + "2J" + cup(1, 1) + "main screen text" + cup(3, 5) + CSI + "?1049h" + CSI + "2J" + cup(1, 1)
    out += "alternate" + CSI + "?1049l" + "continued" + CSI + "?47h" + "alt47" + CSI + "?47l"
    return out


def vt_unicode():
    out = CSI + "2J" + cup(1, 1) + "漢字かな한국어" + cup(2, 1) + "e\u0301a\u0308o\u0302" + cup(3, 1) + "😀🚀 wide"
    out += cup(4, 78) + "漢字" + cup(6, 1) + "x\u200by" + cup(7, 79) + "界"
    return out


def vt_rep_and_margins():
    out = CSI + "2J" + cup(1, 1) + "a" + CSI + "10b" + cup(2, 1) + "-" + CSI + "79b"
    out += cup(4, 1) + CSI + "?69h" + CSI + "10;20s" + cup(4, 10) + "inside the side margins" + CSI + "?69l"
    return out


def vt_rectangles():
    out = CSI + "2J" + cup(1, 1) + "".join("%-80s" % ("row %d " % r * 8)[:80] for r in range(1, 11))
    out += CSI + "42;2;2;4;10$x" + CSI + "6;2;8;20$z" + CSI + "1;1;3;10;1;12;30;1$v"
    return out


def vt_alignment():
    return CSI + "2J" + ESC + "#8" + cup(12, 30) + ESC + "#6" + "double width" + cup(1, 1)


def vt_controls_in_sequences():
    return CSI + "2J" + cup(1, 1) + "a" + CSI + "1\n;5Hb" + cup(3, 1) + "c" + CSI + "2\x18d" + cup(4, 1) + "e\x08\x08f"


def vt_margins_movement():
    out = CSI + "2J" + CSI + "5;10r" + cup(7, 1) + CSI + "10A" + "stops at top margin" + cup(7, 1) + CSI + "10B" + "bottom"
    out += cup(2, 1) + CSI + "10B" + "from above" + cup(15, 1) + CSI + "10A" + "from below" + cup(3, 1) + CSI + "L" + "no insert"
    out += cup(5, 1) + ESC + "M" + "ri at top" + cup(10, 1) + ESC + "D" + "ind" + ESC + "E" + "nel" + CSI + "r"
    out += cup(20, 1) + "abc" + "\r\n" + "def" + CSI + "20h" + "\n" + "lnm" + CSI + "20l"
    return out


def vt_misc():
    out = CSI + "2J" + cup(1, 1) + "漢字" + "\x08\x08" + "x" + cup(2, 79) + "abc" + cup(3, 1) + CSI + "4h" + "漢" + CSI + "4l"
    out += cup(4, 1) + "tab\tstop" + cup(5, 10) + ESC + "7" + ESC + "(0" + cup(6, 1) + ESC + "8" + "q" + ESC + "(B"
    out += cup(7, 80) + CSI + "@" + "i" + cup(8, 1) + CSI + "1;31m" + "red" + CSI + "!p" + "soft" + cup(9, 1)
    out += "\x1b[3;5Hc" + CSI + "8;1H" + CSI + "K" + ESC + "c" + "after reset"
    return out


def editor_session():
    rng = random.Random(4)
    out = CSI + "?1049h" + CSI + "?1h" + ESC + "=" + CSI + "H" + CSI + "2J"
    lines = ["#include <stdio.h>", "", "int main(void)", "{", "    printf(\"hello\\n\");", "    return 0;", "}"]
    for i, line in enumerate(lines):
        out += cup(i + 1, 1) + CSI + "38;5;%dm" % (100 + i) + line + CSI + "m"
    for r in range(len(lines) + 1, 24):
        out += cup(r, 1) + CSI + "94m~" + CSI + "m"
    out += cup(24, 1) + CSI + "7m\"main.c\" 7L, 80B" + CSI + "27m" + cup(5, 5)
    # Typing in insert mode, an inserted line, a deleted line, scrolling.
    out += cup(24, 1) + CSI + "K" + CSI + "1m-- INSERT --" + CSI + "m" + cup(5, 5)
    out += "int x = 42;" + cup(6, 1) + CSI + "L" + "    x++;" + cup(8, 1) + CSI + "M"
    out += CSI + "1;23r" + cup(23, 1) + "\n" * 3 + CSI + "r"
    for _ in range(20):
        out += cup(rng.randint(1, 22), rng.randint(1, 60)) + CSI + "3%dm" % rng.randint(1, 6) + "word" + CSI + "m"
    out += cup(24, 1) + CSI + "K" + ":wq" + "\r"
    return out


def pager_session():
    out = CSI + "?1049h" + CSI + "H" + CSI + "2J"
    for i in range(1, 24):
        out += cup(i, 1) + "page line %03d " % i + "." * 40
    out += cup(24, 1) + CSI + "7m:" + CSI + "27m"
    for i in range(24, 40):
        out += cup(24, 1) + CSI + "K" + "\r\n" + cup(23, 1) + "page line %03d " % i + "." * 40 + cup(24, 1) + ":"
    for i in range(5):
        out += cup(1, 1) + ESC + "M" + "back line %02d" % i + cup(24, 1) + CSI + "K:"
    return out


def monitor_session():
    rng = random.Random(9)
    out = CSI + "?1049h" + CSI + "?25l" + CSI + "H" + CSI + "2J"
    for frame in range(30):
        out += cup(1, 1) + CSI + "1mCPU" + CSI + "m ["
        bar = rng.randint(0, 60)
        out += CSI + "32m" + "|" * bar + CSI + "m" + " " * (60 - bar) + "] %3d%%" % rng.randint(0, 100)
        out += cup(2, 1) + "Mem [" + CSI + "34m" + "|" * rng.randint(0, 60) + CSI + "m" + CSI + "K" + cup(2, 67) + "]"
        out += cup(4, 1) + CSI + "30;42m  PID USER      PRI  NI  VIRT   RES %CPU Command" + CSI + "K" + CSI + "m"
        for r in range(5, 24):
            out += cup(r, 1) + "%5d root       20   0 %5dM %5dM %4.1f %s" % (
                rng.randint(1, 99999), rng.randint(1, 999), rng.randint(1, 999), rng.random() * 100,
                rng.choice(["bash", "sshd", "python3", "node", "make"])) + CSI + "K"
        out += cup(24, 1) + CSI + "7mF1Help F2Setup F10Quit" + CSI + "K" + CSI + "m"
    out += CSI + "?25h" + CSI + "?1049l"
    return out


def shell_session():
    rng = random.Random(2)
    out = ""
    for i in range(40):
        out += CSI + "1;32muser@host" + CSI + "m:" + CSI + "1;34m~/src" + CSI + "m$ "
        cmd = rng.choice(["ls -la", "make -j6", "git status", "cat notes.txt", "echo done"])
        out += cmd[:3] + "x\x08" + cmd[3:] + "\r\n"
        for _ in range(rng.randint(1, 4)):
            out += " ".join(rng.choice(["alpha", "beta", "gamma", "delta", "epsilon"]) for _ in range(rng.randint(2, 25)))
            out += "\r\n"
        if i % 7 == 0:
            for p in range(0, 101, 10):
                out += "\r[" + "#" * (p // 5) + " " * (20 - p // 5) + "] %3d%%" % p
            out += "\r\n"
    out += CSI + "1;32muser@host" + CSI + "m:~$ "
    return out


def multiplexer_session():
    out = CSI + "?1049h" + CSI + "H" + CSI + "2J" + CSI + "1;23r"
    for i in range(60):
        out += cup(23, 1) + "\n" + "pane output %d" % i
        out += ESC + "7" + CSI + "r" + cup(24, 1) + CSI + "42;30m[0] 0:bash* " + CSI + "K" + CSI + "m" + CSI + "1;23r" + ESC + "8"
    out += CSI + "r" + CSI + "?1049l"
    return out


STREAMS = {
    "vt-cursor": vt_cursor, "vt-origin": vt_origin, "vt-scroll": vt_scroll, "vt-erase": vt_erase,
    "vt-insert-delete": vt_insert_delete, "vt-wrap": vt_wrap, "vt-tabs": vt_tabs, "vt-charsets": vt_charsets,
    "vt-save-restore": vt_save_restore, "vt-alternate": vt_alternate, "vt-unicode": vt_unicode,
    "vt-rep-margins": vt_rep_and_margins, "vt-rectangles": vt_rectangles, "vt-alignment": vt_alignment,
    "vt-controls-in-sequences": vt_controls_in_sequences, "vt-margins-movement": vt_margins_movement,
    "vt-misc": vt_misc,
    "tui-editor": editor_session, "tui-pager": pager_session, "tui-monitor": monitor_session,
    "tui-shell": shell_session, "tui-multiplexer": multiplexer_session,
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    for name, make in STREAMS.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(make().encode("utf-8"))


if __name__ == "__main__":
    main()
