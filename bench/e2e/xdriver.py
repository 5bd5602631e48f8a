#!/usr/bin/env python3
"""Drives terminal windows on an X server for bench/e2e/run_peers, the same way
for the program and for its peers: keys go in through the X test extension,
and the screen is read back from the window each time the server reports
damage to it.

  xdriver.py program-tab PID WORK   the program's main window (of process PID):
      opens a local shell tab through the address bar, as a person would,
      sized to 120x40 cells; prints the window id.
  xdriver.py prepare WINDOW WORK    a shell in WINDOW, ready at a plain prompt:
      finds the colour the prompt will wear and where its first column is.
  xdriver.py run WINDOW WORK COMMAND [PID]
      types COMMAND, which ends by giving the prompt that colour, and prints
      the seconds from its Return until the prompt is painted, then the p99
      and the longest time the window's client took to answer a ping sent
      every 20 ms in the meantime (ms: how long its event loop stalled).
      With PID two more lines: `cpu_ms gui RAN/WAITED NAME RAN/WAITED ...`,
      the ms each thread of that process ran and waited for a core during
      the run (the GUI thread, then the busiest others by name), and
      `rss_kib START PEAK END`, its resident memory.
  xdriver.py interrupt WINDOW WORK  runs `yes` and presses Ctrl+C into it,
      three times; prints the ms from the key until `yes` ended and until
      the window showed the prompt after it (comma-separated, both lists).
  xdriver.py type WINDOW TEXT       types a line into WINDOW.
  xdriver.py latency WINDOW         key to screen, over 40 keys (the window
      runs cat): p50/p90/longest in ms.

WORK is a folder the shell in the window can write to: the shell reports its
size through a file there."""
import ctypes
import ctypes.util
import hashlib
import math
import os
import select
import subprocess
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
xdamage = ctypes.CDLL(ctypes.util.find_library("Xdamage"))

Display = ctypes.c_void_p
x11.XOpenDisplay.restype = Display
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [Display]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [Display, ctypes.c_char_p, ctypes.c_int]
x11.XSelectInput.argtypes = [Display, ctypes.c_ulong, ctypes.c_long]
x11.XSendEvent.argtypes = [Display, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XPending.argtypes = [Display]
x11.XNextEvent.argtypes = [Display, ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [Display]
x11.XFlush.argtypes = [Display]
x11.XSync.argtypes = [Display, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XGetWMProtocols.argtypes = [Display, ctypes.c_ulong, ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_int)]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [Display, ctypes.c_ulong]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
xtst.XTestFakeKeyEvent.argtypes = [Display, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xdamage.XDamageQueryExtension.argtypes = [Display, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [Display, ctypes.c_ulong, ctypes.c_int]
xdamage.XDamageSubtract.argtypes = [Display, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]


class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("rest", ctypes.c_byte * 256)]


class Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_byte * 96)]


x11.XGetWindowAttributes.argtypes = [Display, ctypes.c_ulong, ctypes.POINTER(Attributes)]
x11.XGetImage.restype = ctypes.POINTER(Image)
x11.XGetImage.argtypes = [Display, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]

# A window that goes away under a request is the terminal's business: the
# request fails, the driver goes on (the default handler ends the process).
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)
x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
x11.XSetErrorHandler(ERROR_HANDLER)

CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY = 1 << 17
SUBSTRUCTURE_NOTIFY = 1 << 19
# The prompt's colour: one of the 256 that plain output never wears here.
PROMPT_SGR = r"\e[48;5;53m"
# Scrolls what the screen shows out of sight (a terminal may keep what
# `clear` erases in view above the screen). Typed with no shifted character:
# the program, busy with the output before it, has taken a typed '|' for a
# backslash and left the screen as it was, so that the next run waited for it.
BLANK_SCREEN = "printf '%s'" % ("\\n" * 80)
# How often the window is pinged while a command runs.
PING_SECONDS = 0.02


class Window:
    def __init__(self, window):
        self.window = window
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("xdriver: no X display")
        self.root = x11.XDefaultRootWindow(self.display)
        self.protocols = x11.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.ping = x11.XInternAtom(self.display, b"_NET_WM_PING", 0)
        # A client answers a ping on the root window, from its event loop.
        x11.XSelectInput(self.display, self.root, STRUCTURE_NOTIFY | SUBSTRUCTURE_NOTIFY)
        base, error = ctypes.c_int(), ctypes.c_int()
        if not xdamage.XDamageQueryExtension(self.display, ctypes.byref(base), ctypes.byref(error)):
            sys.exit("xdriver: the X server has no damage extension")
        self.damage_event = base.value
        # Non-empty reports: one event, then none until the damage is taken away.
        self.damage = xdamage.XDamageCreate(self.display, window, 3)
        self.event = ctypes.create_string_buffer(192)
        self.pings = {}
        self.next_ping = 1
        self.longest_answer = 0.0
        self.answers = 0
        self.answer_times = []
        # Only a client that says it answers pings is sent any: xterm, which
        # does not, ended when it was sent one.
        atoms = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_int()
        self.pingable = False
        if x11.XGetWMProtocols(self.display, window, ctypes.byref(atoms), ctypes.byref(count)):
            self.pingable = any(atoms[i] == self.ping for i in range(count.value))
            x11.XFree(atoms)
        self.geometry()

    def geometry(self):
        attributes = Attributes()
        x11.XGetWindowAttributes(self.display, self.window, ctypes.byref(attributes))
        self.width, self.height = attributes.width, attributes.height

    def pixels(self, x=0, y=0, width=None, height=None):
        """The window's pixels in a rectangle, as 4-byte BGRX values."""
        width = self.width - x if width is None else width
        height = self.height - y if height is None else height
        image = x11.XGetImage(self.display, self.window, x, y, width, height, 0xFFFFFFFF, 2)
        if not image:
            return b"", 0
        stride = image.contents.bytes_per_line
        data = ctypes.string_at(image.contents.data, stride * image.contents.height)
        x11.XFree(image.contents.data)
        x11.XFree(image)
        return data, stride

    def send_ping(self):
        if not self.pingable:
            return
        message = ClientMessage()
        message.type = CLIENT_MESSAGE
        message.window = self.window
        message.message_type = self.protocols
        message.format = 32
        message.data[0] = self.ping
        message.data[1] = self.next_ping
        message.data[2] = self.window
        self.pings[self.next_ping] = time.monotonic()
        self.next_ping += 1
        x11.XSendEvent(self.display, self.window, 0, 0, ctypes.byref(message))
        x11.XFlush(self.display)

    def take_events(self):
        """Reads what the server sent; true when the window was damaged."""
        damaged = False
        while x11.XPending(self.display):
            x11.XNextEvent(self.display, self.event)
            kind = ctypes.c_int.from_buffer(self.event).value & 0x7F
            if kind == self.damage_event:
                damaged = True
            elif kind == CLIENT_MESSAGE:
                message = ClientMessage.from_buffer_copy(self.event.raw[:ctypes.sizeof(ClientMessage)])
                sent = self.pings.pop(message.data[1], None) if message.data[0] == self.ping else None
                if sent is not None:
                    self.answers += 1
                    self.answer_times.append(time.monotonic() - sent)
                    self.longest_answer = max(self.longest_answer, self.answer_times[-1])
        if damaged:
            xdamage.XDamageSubtract(self.display, self.damage, 0, 0)
            x11.XFlush(self.display)
        return damaged

    def wait(self, seconds):
        select.select([x11.XConnectionNumber(self.display)], [], [], max(0.0, seconds))

    def wait_shown(self, until):
        """Waits until the window reports damage or the monotonic time until
        passes; true when it did. Events the last read of the window took in
        with its answer wake no wait on the connection: they are looked at
        first."""
        shown = self.take_events()
        while not shown and time.monotonic() < until:
            self.wait(until - time.monotonic())
            shown = self.take_events()
        return shown

    def key_combination(self, keys):
        subprocess.run(["xdotool", "key", keys], check=True)

    def key(self, name):
        code = x11.XKeysymToKeycode(self.display, x11.XStringToKeysym(name.encode()))
        xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        x11.XFlush(self.display)


def type_text(window, text, enter=True):
    """Types a line of text; Return ends it unless enter is false."""
    subprocess.run(["xdotool", "type", "--delay", "2", text], check=True)
    if enter:
        window.key("Return")
    x11.XSync(window.display, 0)


def wait_for_file(path, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if os.path.exists(path) and os.path.getsize(path) > 0:
            time.sleep(0.05)
            with open(path) as f:
                return f.read()
        time.sleep(0.05)
    return None


def shell_size(window, work, attempts=20):
    """Rows and columns of the shell's terminal, asked until the shell answers."""
    path = os.path.join(work, "size")
    for _ in range(attempts):
        if os.path.exists(path):
            os.remove(path)
        type_text(window, "stty size > %s" % path)
        answer = wait_for_file(path, 1.0)
        if answer:
            rows, columns = answer.split()
            return int(rows), int(columns)
    sys.exit("xdriver: the shell did not answer")


def colour_counts(data, stride, width):
    counts = {}
    for row in range(0, len(data), stride):
        line = data[row:row + width * 4]
        for column in range(0, len(line), 4):
            pixel = line[column:column + 3]
            counts[pixel] = counts.get(pixel, 0) + 1
    return counts


def prepare(window_id, work):
    """Finds the prompt's colour, the cell size and the first column: printed
    once as a block of ten cells, compared with the screen before it."""
    window = Window(window_id)
    type_text(window, "PS1='$ '")
    cell_width, cell_height, colour, left = cell_size(window)
    type_text(window, BLANK_SCREEN)
    time.sleep(1.0)
    with open(os.path.join(work, "prompt"), "w") as f:
        f.write("%s %d %d %d\n" % (colour.hex(), left, round(cell_width), cell_height))


def percentile(values, share):
    """The nearest-rank percentile: the smallest value that share of them do not exceed."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


def read_prompt(work):
    with open(os.path.join(work, "prompt")) as f:
        colour, left, cell_width, cell_height = f.read().split()
    return bytes.fromhex(colour), int(left), int(cell_width), int(cell_height)


def prompt_watch(window, work):
    """A test for the coloured prompt on the window's first two columns: only
    those are read back, as a whole window each frame would keep the server
    from the terminal it measures."""
    colour, left, cell_width, cell_height = read_prompt(work)
    strip = (left, 0, max(2, cell_width * 2), window.height)
    enough = cell_width * cell_height // 2

    def prompt_shown():
        data, _ = window.pixels(*strip)
        return data.count(colour) >= enough

    return prompt_shown


def coloured_prompt():
    # The coloured cells stand on a line of their own: a terminal may paint
    # the line of its cursor in a colour of its own.
    return "PS1='\\[%s\\]  \\[\\e[m\\]\\n$ '" % PROMPT_SGR


def wait_until_gone(prompt_shown):
    """The last run's prompt scrolls out of sight first."""
    clear_by = time.monotonic() + 120
    while prompt_shown():
        if time.monotonic() > clear_by:
            sys.exit("xdriver: the prompt's colour is on the screen before the command")
        time.sleep(0.2)


def thread_times(pid):
    """Each thread of the process: its name, the ns it ran and the ns it
    waited for a core (from the scheduler's own count)."""
    times = {}
    base = "/proc/%s/task" % pid
    for tid in os.listdir(base):
        try:
            with open("%s/%s/schedstat" % (base, tid)) as f:
                ran, waited = (int(v) for v in f.read().split()[:2])
            with open("%s/%s/comm" % (base, tid)) as f:
                name = f.read().strip()
        except OSError:
            continue
        times[tid] = (name, ran, waited)
    return times


def thread_report(pid, before, after):
    """`cpu_ms gui RAN/WAITED NAME RAN/WAITED ...`: the GUI thread (the
    process's first), then the other threads by name, the busiest three."""
    spent = {}
    for tid, (name, ran, waited) in after.items():
        _, ran0, waited0 = before.get(tid, (name, 0, 0))
        key = "gui" if tid == str(pid) else name.replace(" ", "_")
        total = spent.setdefault(key, [0, 0])
        total[0] += ran - ran0
        total[1] += waited - waited0
    gui = spent.pop("gui", [0, 0])
    busiest = sorted(spent.items(), key=lambda item: -item[1][0])[:3]
    return "cpu_ms " + " ".join("%s %.0f/%.0f" % (name, ran / 1e6, waited / 1e6)
                                for name, (ran, waited) in [("gui", gui)] + busiest)


def stall_figures(window):
    """The ping answers' p99 and longest in ms; pings still out at the end were
    held as long as the run lasted so far. A client that answers no ping at
    all (one that leaves that to a window manager) has no figures."""
    if not window.answers:
        return "n/a n/a"
    now = time.monotonic()
    held = window.answer_times + [now - sent for sent in window.pings.values()]
    return "%.0f %.0f" % (percentile(held, 0.99) * 1000, max(held) * 1000)


def run(window_id, work, command, pid):
    window = Window(window_id)
    prompt_shown = prompt_watch(window, work)

    def resident(field):
        if not pid:
            return 0
        with open("/proc/%s/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return 0

    wait_until_gone(prompt_shown)
    type_text(window, "%s; %s" % (command, coloured_prompt()), enter=False)
    time.sleep(0.3)
    window.take_events()
    start_rss = resident("VmRSS")
    peak = start_rss
    threads = thread_times(pid) if pid else None
    start = time.monotonic()
    window.key("Return")
    last_ping = 0.0
    while True:
        now = time.monotonic()
        if now - last_ping >= PING_SECONDS:
            window.send_ping()
            last_ping = now
        if pid:
            peak = max(peak, resident("VmRSS"))
        window.wait(0.005)
        if window.take_events() and prompt_shown():
            seconds = time.monotonic() - start
            break
        if now - start > 300:
            sys.exit("xdriver: no prompt after 300 s")
    print("%.3f %s" % (seconds, stall_figures(window)))
    if pid:
        print(thread_report(pid, threads, thread_times(pid)))
        print("rss_kib %d %d %d" % (start_rss, peak, resident("VmRSS")))
    # The next command starts from a plain prompt, the coloured one out of sight.
    type_text(window, "PS1='$ '; " + BLANK_SCREEN)
    time.sleep(1.0)


def interrupt(window_id, work, rounds=3):
    """Ctrl+C into `yes`, a few times: the ms from the key until `yes` has
    ended, and until the window shows the prompt after it."""
    window = Window(window_id)
    prompt_shown = prompt_watch(window, work)
    pid_file = os.path.join(work, "yes.pid")
    # The shell is handed a script in its home, for the same reason as
    # BLANK_SCREEN: `$$` or `>` typed wrong left the run waiting for `yes`.
    with open(os.path.join(os.environ["HOME"], "yes.sh"), "w") as f:
        f.write("echo $$ > %s\nexec yes\n" % pid_file)
    stops, settles = [], []
    for _ in range(rounds):
        wait_until_gone(prompt_shown)
        if os.path.exists(pid_file):
            os.remove(pid_file)
        type_text(window, "%s; cd; sh yes.sh" % coloured_prompt())
        answer = wait_for_file(pid_file, 30)
        if not answer:
            sys.exit("xdriver: yes did not start")
        process = os.pidfd_open(int(answer))
        # The flood fills the screen and runs on for a while.
        time.sleep(2.0)
        window.take_events()
        start = time.monotonic()
        control = x11.XKeysymToKeycode(window.display, x11.XStringToKeysym(b"Control_L"))
        c = x11.XKeysymToKeycode(window.display, x11.XStringToKeysym(b"c"))
        xtst.XTestFakeKeyEvent(window.display, control, 1, 0)
        xtst.XTestFakeKeyEvent(window.display, c, 1, 0)
        xtst.XTestFakeKeyEvent(window.display, c, 0, 0)
        xtst.XTestFakeKeyEvent(window.display, control, 0, 0)
        x11.XFlush(window.display)
        stopped = settled = None
        while settled is None or stopped is None:
            now = time.monotonic()
            if now - start > 60:
                sys.exit("xdriver: the window did not settle after Ctrl+C")
            watched = [x11.XConnectionNumber(window.display)] + ([process] if stopped is None else [])
            ready, _, _ = select.select(watched, [], [], 0.005)
            if stopped is None and process in ready:
                stopped = time.monotonic() - start
            if settled is None and window.take_events() and prompt_shown():
                settled = time.monotonic() - start
        os.close(process)
        stops.append(stopped * 1000)
        settles.append(settled * 1000)
        type_text(window, "PS1='$ '; " + BLANK_SCREEN)
        time.sleep(1.0)
    print("%s %s" % (",".join("%.0f" % v for v in stops), ",".join("%.0f" % v for v in settles)))


def latency(window_id, keys=40):
    """Key to screen: p50, p90 and the longest in ms."""
    window = Window(window_id)

    def shot():
        data, _ = window.pixels()
        return hashlib.sha1(data).digest()

    subprocess.run(["xdotool", "windowfocus", "--sync", str(window_id)])
    time.sleep(0.5)
    times = []
    for _ in range(keys):
        before = shot()
        window.take_events()
        start = time.monotonic()
        window.key("a")
        # Timed to the damage that brought the change, not to the end of the
        # read that confirmed it: a larger window takes longer to read back.
        while True:
            shown = window.wait_shown(start + 2)
            seen = time.monotonic()
            if not shown or shot() != before:
                break
        times.append((seen - start) * 1000)
        time.sleep(0.1)
    print("%.1f/%.1f/%.1f" % (percentile(times, 0.5), percentile(times, 0.9), max(times)))


def cell_size(window):
    """The pixels of one cell, from a block of ten cells in a colour of its own."""
    type_text(window, BLANK_SCREEN)
    time.sleep(1.0)
    before = colour_counts(*window.pixels(), window.width)
    type_text(window, "printf '%s          \\e[m\\n'" % PROMPT_SGR)
    time.sleep(1.0)
    data, stride = window.pixels()
    after = colour_counts(data, stride, window.width)
    new = [(count, pixel) for pixel, count in after.items() if pixel not in before]
    if not new:
        sys.exit("xdriver: the coloured block did not show")
    colour = max(new)[1]
    xs, ys = [], []
    for y in range(window.height):
        row = data[y * stride:y * stride + window.width * 4]
        for x in range(window.width):
            if row[x * 4:x * 4 + 3] == colour:
                xs.append(x)
                ys.append(y)
    return (max(xs) - min(xs) + 1) / 10, max(ys) - min(ys) + 1, colour, min(xs)


def program_tab(pid, work):
    """Opens a shell tab of 120x40 cells in the program's window. A shell takes
    the size its view has when it starts: a tab of the wrong size is closed,
    the window resized by the cells missing, and a new tab opened."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True).stdout.split()
    if not found:
        sys.exit("xdriver: the program shows no window")
    window_id = int(found[0])
    width, height = 1900, 1500
    # The start-up lays the window out once more after it is first shown.
    time.sleep(3.0)

    def title():
        return subprocess.run(["xdotool", "getwindowname", str(window_id)], capture_output=True, text=True).stdout

    empty_title = title()

    def open_tab():
        for _ in range(20):
            subprocess.run(["xdotool", "windowmove", "--sync", str(window_id), "0", "0"], check=True)
            subprocess.run(["xdotool", "windowsize", str(window_id), str(width), str(height)], check=True)
            time.sleep(0.5)
            window = Window(window_id)
            if (window.width, window.height) == (width, height):
                break
        else:
            sys.exit("xdriver: the window does not take the size %dx%d" % (width, height))
        # The address bar of the window's empty tab group takes a session's name.
        subprocess.run(["xdotool", "mousemove", "--window", str(window_id), "560", "65", "click", "1"], check=True)
        time.sleep(0.3)
        type_text(window, "bash")
        time.sleep(1.0)
        # A loaded machine opens the tab late: a click before it is there
        # leaves the keys in the address bar, where each probe below would
        # open a session of its own. The window takes the tab's name.
        for _ in range(600):
            if title() != empty_title:
                break
            time.sleep(0.1)
        # A click in the new tab closes what the address bar still offers.
        subprocess.run(["xdotool", "mousemove", "--window", str(window_id), str(width // 2), "300", "click", "1"],
                       check=True)
        # A loaded machine starts the tab's shell slowly.
        return window, shell_size(window, work, attempts=60)

    window, (rows, columns) = open_tab()
    cell_width, cell_height, _, _ = cell_size(window)
    for attempt in range(5):
        if (rows, columns) == (40, 120):
            print(window_id)
            return
        if attempt == 4:
            break
        width += int(round((120 - columns) * cell_width))
        height += int(round((40 - rows) * cell_height))
        type_text(window, "exit")
        time.sleep(1.0)
        window.key_combination("ctrl+shift+w")
        # The question whether to close the session: yes.
        time.sleep(1.0)
        window.key("Return")
        # The window is named after its current tab: back to its own name, no tab is left.
        for _ in range(100):
            if title() == empty_title:
                break
            time.sleep(0.1)
        else:
            sys.exit("xdriver: the tab of the wrong size did not close")
        window, (rows, columns) = open_tab()
    sys.exit("xdriver: no tab of 120x40 cells (the last was %dx%d)" % (columns, rows))


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "program-tab":
        program_tab(int(sys.argv[2]), sys.argv[3])
    elif command == "prepare":
        prepare(int(sys.argv[2], 0), sys.argv[3])
    elif command == "run":
        run(int(sys.argv[2], 0), sys.argv[3], sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else None)
    elif command == "type":
        window = Window(int(sys.argv[2], 0))
        subprocess.run(["xdotool", "windowfocus", "--sync", sys.argv[2]])
        type_text(window, sys.argv[3])
    elif command == "latency":
        latency(int(sys.argv[2], 0))
    elif command == "interrupt":
        interrupt(int(sys.argv[2], 0), sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
