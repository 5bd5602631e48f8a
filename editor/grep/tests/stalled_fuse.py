#!/usr/bin/env python3
"""A file system in user space with one folder holding one file, held.txt,
whose reads this server takes and does not answer until SIGUSR1: a disk or
a network file system that stalled. Mounts itself at MOUNTPOINT (as root,
straight through the kernel's interface, no helper), prints "mounted", then
"held" at the first read it holds, and "released" before it answers them.
Held reads are answered anyway 20 s after the first, so that a test whose
own thread waits on one still ends. Unmounts when its standard input
closes. Usage: stalled_fuse.py MOUNTPOINT"""
import ctypes
import os
import select
import signal
import stat
import struct
import sys
import threading

CONTENT = b"a needle in a stalled file\n"
ROOT, FILE = 1, 2
NAME = b"held.txt"
LOOKUP, FORGET, GETATTR, OPEN, READ, RELEASE, STATFS = 1, 2, 3, 14, 15, 18, 17
FLUSH, INIT, OPENDIR, READDIR, RELEASEDIR, ACCESS, DESTROY, BATCH_FORGET = 25, 26, 27, 28, 29, 34, 38, 42
ENOENT, ENOSYS = 2, 38


def attr(node):
    if node == ROOT:
        mode, size, nlink = stat.S_IFDIR | 0o755, 0, 2
    else:
        mode, size, nlink = stat.S_IFREG | 0o644, len(CONTENT), 1
    # ino size blocks atime mtime ctime (ns x3) mode nlink uid gid rdev blksize flags
    return struct.pack("<QQQQQQIIIIIIIIII", node, size, 1, 0, 0, 0, 0, 0, 0, mode, nlink, 0, 0, 0, 4096, 0)


def main():
    mountpoint = sys.argv[1]
    fd = os.open("/dev/fuse", os.O_RDWR)
    libc = ctypes.CDLL(None, use_errno=True)
    options = "fd=%d,rootmode=40000,user_id=0,group_id=0,allow_other" % fd
    if libc.mount(b"stalled", mountpoint.encode(), b"fuse", 0, options.encode()) != 0:
        sys.exit("stalled_fuse: mount failed: %s" % os.strerror(ctypes.get_errno()))
    released = threading.Event()
    held = []
    lock = threading.Lock()

    def reply(unique, error=0, body=b""):
        os.write(fd, struct.pack("<IiQ", 16 + len(body), -error, unique) + body)

    def release():
        with lock:
            if not released.is_set():
                released.set()
                print("released", flush=True)
            for unique, offset, size in held:
                reply(unique, body=CONTENT[offset:offset + size])
            held.clear()

    # Off the main thread: the signal may come while it holds the lock.
    signal.signal(signal.SIGUSR1, lambda *_: threading.Thread(target=release, daemon=True).start())

    def unmount_at_end():
        sys.stdin.read()
        release()
        libc.umount2(mountpoint.encode(), 2)
        os._exit(0)

    threading.Thread(target=unmount_at_end, daemon=True).start()
    print("mounted", flush=True)
    told = False
    while True:
        try:
            request = os.read(fd, 1 << 20 | 4096)
        except OSError:
            return
        length, opcode, unique, node = struct.unpack_from("<IIQQ", request)
        body = request[40:length]
        if opcode == INIT:
            major, minor, readahead, flags = struct.unpack_from("<IIII", body)
            reply(unique, body=struct.pack("<IIIIHHIIHHI28x", 7, min(minor, 31), readahead, 0, 16, 12, 65536, 1, 0, 0, 0))
        elif opcode == LOOKUP:
            if node == ROOT and body.rstrip(b"\0") == NAME:
                reply(unique, body=struct.pack("<QQQQII", FILE, 0, 1, 1, 0, 0) + attr(FILE))
            else:
                reply(unique, ENOENT)
        elif opcode == GETATTR:
            reply(unique, body=struct.pack("<QII", 1, 0, 0) + attr(node))
        elif opcode in (OPEN, OPENDIR):
            reply(unique, body=struct.pack("<QII", 0, 0, 0))
        elif opcode == READDIR:
            offset = struct.unpack_from("<Q", body, 8)[0]
            entries = b""
            if offset == 0:
                for index, (ino, name, kind) in enumerate([(ROOT, b".", 4), (ROOT, b"..", 4), (FILE, NAME, 8)]):
                    entry = struct.pack("<QQII", ino, index + 1, len(name), kind) + name
                    entries += entry + b"\0" * (-len(entry) % 8)
            reply(unique, body=entries)
        elif opcode == READ:
            offset, size = struct.unpack_from("<QI", body, 8)
            with lock:
                if released.is_set():
                    reply(unique, body=CONTENT[offset:offset + size])
                    continue
                held.append((unique, offset, size))
            if not told:
                told = True
                print("held", flush=True)
                timer = threading.Timer(20, release)
                timer.daemon = True
                timer.start()
        elif opcode in (FORGET, BATCH_FORGET):
            continue
        elif opcode in (RELEASE, RELEASEDIR, FLUSH, ACCESS):
            reply(unique)
        elif opcode == DESTROY:
            reply(unique)
            return
        else:
            reply(unique, ENOSYS)


if __name__ == "__main__":
    main()
