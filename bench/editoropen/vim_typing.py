#!/usr/bin/env python3
"""vim_typing.py FILE KEYS WORK: vim in xterm (120x40 cells, syntax colours
on) at the end of FILE in insert mode types KEYS keys, letters with a space
every fifth, each 200 ms after the last one showed, as editoropen --coloured
does. A key goes in through the X test extension and is timed until the X
server reports the damage that brought it to the window (bench/e2e/xdriver.py's
key to screen). Prints `vim_key_to_screen_median_ms`, `_p90_ms`, `_p99_ms` and
`_max_ms`, and `vim_coloured 1` when the screen wore more than three colours
before the keys (syntax colouring on), and `vim_keys_unseen N`, the keys
that showed no change within 10 s (each counted as 10 s). WORK: a folder for vim's swap file
and its ready mark. Needs the current X display, xterm and vim."""
import hashlib
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xdriver  # noqa: E402


def find_window(pid, timeout=60):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               capture_output=True, text=True).stdout.split()
        if found:
            return int(found[0])
        time.sleep(0.1)
    sys.exit("vim_typing: xterm shows no window")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    path, keys, work = os.path.abspath(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    if not os.access(path, os.R_OK):
        sys.exit("vim_typing: cannot open %s" % path)
    ready = os.path.join(work, "vim-ready")
    if os.path.exists(ready):
        os.remove(ready)
    # No vimrc: the same vim for everyone, with colours on as most people
    # have them; the ready mark is written once the file is in and the
    # cursor at its end.
    vim = ["vim", "-N", "-u", "NONE", "-i", "NONE", "--cmd", "syntax on", "-c", "set directory=" + work,
           "-c", "normal! G$", "-c", "call writefile([], '%s')" % ready, "-c", "startinsert!", path]
    xterm = subprocess.Popen(["xterm", "-geometry", "120x40", "-fa", "DejaVu Sans Mono", "-fs", "10", "-e"] + vim)
    try:
        window_id = find_window(xterm.pid)
        end = time.monotonic() + 600
        while not os.path.exists(ready):
            if time.monotonic() > end or xterm.poll() is not None:
                sys.exit("vim_typing: vim did not open the file")
            time.sleep(0.1)
        window = xdriver.Window(window_id)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window_id)])
        # Until the screen has settled: the colours and the insert mode's mark.
        last, steady = None, 0
        while steady < 10:
            time.sleep(0.1)
            data, _ = window.pixels()
            shot = hashlib.sha1(data).digest()
            steady = steady + 1 if shot == last else 0
            last = shot
        colours = len(xdriver.colour_counts(*window.pixels(), window.width))

        def shot():
            data, _ = window.pixels()
            return hashlib.sha1(data).digest()

        times = []
        unseen = 0
        for i in range(keys):
            time.sleep(0.2)
            before = shot()
            window.take_events()
            start = time.monotonic()
            window.key("space" if i % 5 == 4 else "a")
            give_up = start + 10
            while True:
                shown = window.wait_shown(give_up)
                seen = time.monotonic()
                if not shown or shot() != before:
                    break
            times.append((seen - start) * 1000)
            unseen += not shown
        times.sort()
        for name, share in (("median", 0.5), ("p90", 0.9), ("p99", 0.99)):
            print("vim_key_to_screen_%s_ms %.1f" % (name, xdriver.percentile(times, share)))
        print("vim_key_to_screen_max_ms %.1f" % times[-1])
        print("vim_coloured %d" % (colours > 3))
        print("vim_keys_unseen %d" % unseen)
        # Out without saving: the file stays as it was.
        window.key("Escape")
        xdriver.type_text(window, ":qa!")
        xterm.wait(timeout=30)
    finally:
        if xterm.poll() is None:
            xterm.kill()


if __name__ == "__main__":
    main()
