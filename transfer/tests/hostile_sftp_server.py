#!/usr/bin/env python3
"""An SFTP server that lies: its folder /evil lists names that climb out
("../../escaped"), hold a folder part ("a/b"), hold a NUL ("nul\0x", which read as
a C string names the file /evil/nul that it does not list) or name a link that
leads to itself ("loop"), beside one honest file ("good"). Its trees have no end:
every folder under /endless lists a folder "d" and a file "f"; every folder under
/wide lists eight folders; every folder under /long lists one folder with a name
of 200 characters. After ENDLESS_LISTINGS listings of them it lists them empty,
so that a client that would walk them for ever ends. Its folder /marked lists names made
to be read as markup ("<i>it<b>bold", and "<b>ok</b>", which holds a folder part)
and a name of 300 characters, longer than a local file system allows; those it
holds can be renamed and removed. Its file /slow/big.bin (byte i is i % 251)
takes SLOW_READ seconds over every read, one request after another, whether
they come one at a time or many at once. Its file /slow/hiccup.bin (byte i is
i % 241) is read at once but for a stretch from HICCUP_AT to HICCUP_END: the
first read there waits HICCUP_PAUSE seconds, as a server held up for a moment,
and each after it HICCUP_READ. Its file /short/ragged.bin answers the
read that holds byte RAGGED_AT only up to that byte, once per open, so the rest
is asked for again behind requests already on their way. Any password logs in.
Prints its port on the first line, then serves one connection."""
import os
import socket
import stat
import sys
import time

import paramiko

FILES = {"/evil/good": b"good\n", "/evil/../../escaped": b"escaped\n", "/evil/a/b": b"nested\n", "/evil/x": b"x\n",
         "/evil/nul": b"not the listed file\n"}
LONG_NAME = "L" * 296 + ".txt"
MARKED = {"/marked/<i>it<b>bold": b"markup\n", "/marked/" + LONG_NAME: b"long\n", "/marked/good": b"good\n"}
FILES.update(MARKED)
ENDLESS_LISTINGS = 3000
LONG_FOLDER = "D" * 200
listings = 0
SLOW_PATH = "/slow/big.bin"
SLOW_READ = 0.15
FILES[SLOW_PATH] = bytes(i % 251 for i in range(3 * 1024000 + 1000))
HICCUP_PATH = "/slow/hiccup.bin"
HICCUP_AT = 3 * 1024000 + 4 * 65536
HICCUP_END = 4 * 1024000
HICCUP_PAUSE = 1.0
HICCUP_READ = 0.12
FILES[HICCUP_PATH] = bytes(i % 241 for i in range(8 * 1024000))
RAGGED_PATH = "/short/ragged.bin"
RAGGED_AT = 1100000
FILES[RAGGED_PATH] = bytes(i * 7 % 253 for i in range(2 * 1024000 + 777))


def attributes(name, mode, size=0):
    a = paramiko.SFTPAttributes()
    a.filename = name
    a.st_mode = mode
    a.st_size = size
    a.st_uid = a.st_gid = 0
    a.st_atime = a.st_mtime = 0
    return a


class Server(paramiko.ServerInterface):
    def check_auth_password(self, username, password):
        return paramiko.AUTH_SUCCESSFUL

    def get_allowed_auths(self, username):
        return "password"

    def check_channel_request(self, kind, chanid):
        return paramiko.OPEN_SUCCEEDED if kind == "session" else paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED


class Handle(paramiko.SFTPHandle):
    def __init__(self, data, delay=0.0):
        super().__init__()
        self.data = data
        self.delay = delay

    def read(self, offset, length):
        time.sleep(self.delay)
        return self.data[offset:offset + length]

    def stat(self):
        return attributes("", stat.S_IFREG | 0o644, len(self.data))


class HiccupHandle(Handle):
    paused = False

    def read(self, offset, length):
        if HICCUP_AT <= offset < HICCUP_END:
            time.sleep(HICCUP_READ if self.paused else HICCUP_PAUSE)
            self.paused = True
        return super().read(offset, length)


class RaggedHandle(Handle):
    cut = False

    def read(self, offset, length):
        if not self.cut and offset < RAGGED_AT < offset + length:
            self.cut = True
            length = RAGGED_AT - offset
        return super().read(offset, length)


def endless(path):
    """The tree a path lies in (/endless, /wide or /long) and whether it names
    its file "f"; None outside them."""
    parts = path.strip("/").split("/")
    names = {"endless": ("d",), "wide": tuple("w%d" % i for i in range(8)), "long": (LONG_FOLDER,)}
    if not parts or parts[0] not in names:
        return None
    if parts[0] == "endless" and len(parts) > 1 and parts[-1] == "f":
        return parts[0], all(p == "d" for p in parts[1:-1])
    return (parts[0], False) if all(p in names[parts[0]] for p in parts[1:]) else None


class Files(paramiko.SFTPServerInterface):
    def canonicalize(self, path):
        # The loop resolves to itself, as a server caught in it may answer.
        return path if path.startswith("/") else "/" + path

    def list_folder(self, path):
        global listings
        tree = endless(path)
        if tree is not None and not tree[1]:
            listings += 1
            if listings > ENDLESS_LISTINGS:
                return []
            if tree[0] == "endless":
                return [attributes("d", stat.S_IFDIR | 0o755), attributes("f", stat.S_IFREG | 0o644, 2)]
            if tree[0] == "wide":
                return [attributes("w%d" % i, stat.S_IFDIR | 0o755) for i in range(8)]
            return [attributes(LONG_FOLDER, stat.S_IFDIR | 0o755)]
        if path.rstrip("/") == "/marked":
            held = [attributes(name[len("/marked/"):], stat.S_IFREG | 0o644, len(data))
                    for name, data in FILES.items() if name.startswith("/marked/")]
            return held + [attributes("<b>ok</b>", stat.S_IFREG | 0o644, 3)]
        if path.rstrip("/") != "/evil":
            return paramiko.SFTP_NO_SUCH_FILE
        return [attributes("../../escaped", stat.S_IFREG | 0o644, 8), attributes("a/b", stat.S_IFREG | 0o644, 7),
                attributes("loop", stat.S_IFLNK | 0o777, 4), attributes("good", stat.S_IFREG | 0o644, 5),
                attributes("nul\0x", stat.S_IFREG | 0o644, 9),
                attributes("..", stat.S_IFDIR | 0o755), attributes("", stat.S_IFREG | 0o644, 2)]

    def lstat(self, path):
        tree = endless(path)
        if tree is not None:
            return attributes("", stat.S_IFREG | 0o644, 2) if tree[1] else attributes("", stat.S_IFDIR | 0o755)
        if path.rstrip("/") in ("/evil", "/marked", "/slow", "/short", "/"):
            return attributes("", stat.S_IFDIR | 0o755)
        if path == "/evil/loop":
            return attributes("", stat.S_IFLNK | 0o777, 4)
        if path in FILES:
            return attributes("", stat.S_IFREG | 0o644, len(FILES[path]))
        return paramiko.SFTP_NO_SUCH_FILE

    stat = lstat

    def open(self, path, flags, attr):
        tree = endless(path)
        if tree is not None and tree[1] and not flags & (os.O_WRONLY | os.O_RDWR):
            return Handle(b"f\n")
        if path not in FILES or (flags & (os.O_WRONLY | os.O_RDWR)):
            return paramiko.SFTP_PERMISSION_DENIED
        if path == RAGGED_PATH:
            return RaggedHandle(FILES[path])
        if path == HICCUP_PATH:
            return HiccupHandle(FILES[path])
        return Handle(FILES[path], SLOW_READ if path == SLOW_PATH else 0.0)

    # Only what /marked holds changes, and only by its exact name.
    def remove(self, path):
        if not path.startswith("/marked/") or path not in FILES:
            return paramiko.SFTP_NO_SUCH_FILE
        del FILES[path]
        return paramiko.SFTP_OK

    def rename(self, oldpath, newpath):
        if not oldpath.startswith("/marked/") or oldpath not in FILES or newpath in FILES:
            return paramiko.SFTP_FAILURE
        if not newpath.startswith("/marked/") or "/" in newpath[len("/marked/"):]:
            return paramiko.SFTP_PERMISSION_DENIED
        FILES[newpath] = FILES.pop(oldpath)
        return paramiko.SFTP_OK

    posix_rename = rename


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    connection, _ = listener.accept()
    transport = paramiko.Transport(connection)
    transport.add_server_key(paramiko.ECDSAKey.generate())
    transport.set_subsystem_handler("sftp", paramiko.SFTPServer, Files)
    transport.start_server(server=Server())
    channel = transport.accept(20)  # kept: a dropped channel closes itself
    while channel is not None and transport.is_active():
        transport.join(0.2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
