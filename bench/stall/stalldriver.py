#!/usr/bin/env python3
"""Drives the program's window for bench/stall/run, with the X tools of
bench/e2e/xdriver.py: keys through the X test extension, the parts of the
window the server reports damaged read back, pings answered by its event
loop.

  stalldriver.py PID WORK
      opens the saved session in a tab of the program's main window (of
      process PID) and waits for its shell; shows
      the file pane, goes to WORK/remote there and opens big.bin, which
      downloads it over SFTP; once the copy grows, stops the SFTP server (its
      pids are in WORK/sftp-server.pids) and, while it stays stopped, types
      keys into the tab's shell. Prints the longest the window took to answer
      a ping while the server was stopped (ms) and the longest from a key to
      its echo on the window (ms); then lets the server go on.

The keys Ctrl+Alt+Shift+F8, F9 and F10 are bound in the profile to scripts
that open the session, show the file pane and change its folder
(bench/stall/run writes them)."""
import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xdriver  # noqa: E402

STOPPED_SECONDS = 6.0
KEYS = 12

xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
xfixes.XFixesQueryVersion.argtypes = [xdriver.Display, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
xfixes.XFixesCreateRegion.restype = ctypes.c_ulong
xfixes.XFixesCreateRegion.argtypes = [xdriver.Display, ctypes.c_void_p, ctypes.c_int]
xfixes.XFixesDestroyRegion.argtypes = [xdriver.Display, ctypes.c_ulong]


class Rectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


xfixes.XFixesFetchRegion.restype = ctypes.POINTER(Rectangle)
xfixes.XFixesFetchRegion.argtypes = [xdriver.Display, ctypes.c_ulong, ctypes.POINTER(ctypes.c_int)]


class ShadowWindow(xdriver.Window):
    """The window's pixels kept as last seen, read back only where the server
    reports damage: a whole window read back after every damage loads the X
    server and this process for hundreds of milliseconds on a busy machine,
    and that time counted as the program's (an echo seen late, pings
    answered late)."""

    def __init__(self, window_id):
        super().__init__(window_id)
        major, minor = ctypes.c_int(5), ctypes.c_int(0)
        xfixes.XFixesQueryVersion(self.display, ctypes.byref(major), ctypes.byref(minor))
        self.shadow, self.stride = self.pixels()
        self.shadow = bytearray(self.shadow)

    def damaged_rectangles(self):
        damaged = False
        while xdriver.x11.XPending(self.display):
            xdriver.x11.XNextEvent(self.display, self.event)
            damaged = damaged or (ctypes.c_int.from_buffer(self.event).value & 0x7F) == self.damage_event
        if not damaged:
            return []
        region = xfixes.XFixesCreateRegion(self.display, None, 0)
        xdriver.xdamage.XDamageSubtract(self.display, self.damage, 0, region)
        count = ctypes.c_int()
        parts = xfixes.XFixesFetchRegion(self.display, region, ctypes.byref(count))
        rectangles = [(parts[i].x, parts[i].y, parts[i].width, parts[i].height) for i in range(count.value)]
        if parts:
            xdriver.x11.XFree(parts)
        xfixes.XFixesDestroyRegion(self.display, region)
        return rectangles

    def changed(self):
        """Whether the pixels the server reported damaged since the last call
        differ from those last seen; they are kept as seen now."""
        changed = False
        for x, y, width, height in self.damaged_rectangles():
            x, y = max(x, 0), max(y, 0)
            width, height = min(width, self.width - x), min(height, self.height - y)
            if width <= 0 or height <= 0:
                continue
            data, stride = self.pixels(x, y, width, height)
            if not data:
                continue
            for row in range(height):
                at = (y + row) * self.stride + x * 4
                now = data[row * stride:row * stride + width * 4]
                if self.shadow[at:at + width * 4] != now:
                    self.shadow[at:at + width * 4] = now
                    changed = True
        return changed


class Pinger(threading.Thread):
    """Pings the window every 10 ms over a connection of its own and takes
    each answer as it comes: answers read only when the typing loop gets to
    them (after its pauses and screen reads) would count the loop's own time
    as the window's."""

    def __init__(self, window_id):
        super().__init__(daemon=True)
        self.window = xdriver.Window(window_id)
        self.running = threading.Event()
        self.finished = threading.Event()

    def run(self):
        window = self.window
        while not self.finished.is_set():
            if self.running.is_set():
                window.send_ping()
            window.wait(0.01)
            window.take_events()

    def start_counting(self):
        self.window.take_events()
        self.window.pings.clear()
        self.window.longest_answer = 0.0
        self.window.answers = 0
        self.running.set()

    def longest_ms(self):
        """The longest wait for an answer, pings still unanswered counted
        until now; None when none was answered."""
        self.running.clear()
        time.sleep(0.1)
        self.finished.set()
        self.join()
        window = self.window
        longest = window.longest_answer
        for sent in window.pings.values():
            longest = max(longest, time.monotonic() - sent)
        return longest * 1000 if window.answers else None


def main_window(pid):
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True).stdout.split()
    if not found:
        sys.exit("stalldriver: the program shows no window")
    return int(found[0])


def copy_size(work):
    """Bytes of the download's local copy so far (the remote-edit copy lies
    somewhere under the profile, named as partial until it is whole)."""
    biggest = 0
    for folder, _, names in os.walk(os.path.join(work, "profiles")):
        for name in ("big.bin", "big.bin.part"):
            if name in names:
                biggest = max(biggest, os.path.getsize(os.path.join(folder, name)))
    return biggest


def server_pids(work):
    try:
        with open(os.path.join(work, "sftp-server.pids")) as f:
            return [int(line) for line in f if line.strip()]
    except OSError:
        return []


def signal_servers(work, number):
    for pid in server_pids(work):
        try:
            os.kill(pid, number)
        except OSError:
            pass


def main():
    pid, work = int(sys.argv[1]), sys.argv[2]
    window_id = main_window(pid)
    # The start-up lays the window out once more after it is first shown.
    time.sleep(3.0)
    subprocess.run(["xdotool", "windowmove", "--sync", str(window_id), "0", "0"], check=True)
    subprocess.run(["xdotool", "windowsize", "--sync", str(window_id), "1600", "1000"], check=True)
    time.sleep(0.5)
    window = xdriver.Window(window_id)
    subprocess.run(["xdotool", "mousemove", "--window", str(window_id), "600", "300", "click", "1"], check=True)
    time.sleep(0.3)
    window.key_combination("ctrl+alt+shift+F8")
    time.sleep(2.0)
    # The login page offers the session's user: Continue, and the session's
    # key logs in.
    window.key("Return")
    time.sleep(3.0)
    xdriver.shell_size(window, work, attempts=60)

    # The file pane in the big file's folder, and the file opened from its
    # list (its only row) with a double click: a download over the tab's SFTP
    # session. The fresh profile's layout puts the pane at the left.
    window.key_combination("ctrl+alt+shift+F9")
    time.sleep(2.0)
    window.key_combination("ctrl+alt+shift+F10")
    time.sleep(2.0)
    subprocess.run(["xdotool", "mousemove", "--window", str(window_id), "44", "420", "click", "--repeat", "2",
                    "--delay", "80", "1"], check=True)
    started_by = time.monotonic() + 20
    while copy_size(work) < 16 * 1024 * 1024:
        if time.monotonic() > started_by:
            sys.exit("stalldriver: the download did not start")
        time.sleep(0.05)
    signal_servers(work, signal.SIGSTOP)
    try:
        # What was on its way drains; then the connection has nothing more of
        # the server's.
        time.sleep(1.0)
        subprocess.run(["xdotool", "mousemove", "--window", str(window_id), "400", "500", "click", "1"], check=True)
        time.sleep(0.5)
        window.take_events()
        screen = ShadowWindow(window_id)
        pinger = Pinger(window_id)
        pinger.start()
        pinger.start_counting()
        longest_echo = 0.0
        end = time.monotonic() + STOPPED_SECONDS
        typed = 0
        while time.monotonic() < end or typed < KEYS:
            screen.changed()
            start = time.monotonic()
            window.key("a")
            typed += 1
            seen = None
            while seen is None and time.monotonic() - start < 30:
                screen.wait(0.01)
                if screen.changed():
                    seen = time.monotonic()
            longest_echo = max(longest_echo, (seen or time.monotonic()) - start)
            time.sleep(0.2)
        still_stopped = copy_size(work)
        longest_ping = pinger.longest_ms()
        gui = "%.0f" % longest_ping if longest_ping is not None else "n/a"
        print("%s %.0f %d" % (gui, longest_echo * 1000, still_stopped))
    finally:
        signal_servers(work, signal.SIGCONT)


if __name__ == "__main__":
    main()
