#!/usr/bin/env python3
"""make-sessions.py N FILE: writes N generated sessions as a sessions file
("user.sessions" of a profile's terminal folder), laid out as the program
writes it (four-space indents, members in byte order). The same N gives the
same file. About 330 bytes a session, like a user's file of 313,765 sessions
in 100 MB: mostly SSH, some Telnet, serial and shell sessions, groups two
levels deep, every fifth session behind a jump server."""
import json
import sys

WORDS = ["web", "db", "cache", "mail", "build", "prod", "stage", "edge"]


def session(i):
    uid = "00000000-0000-4000-8000-%012d" % i
    kind = i % 40
    s = {
        "session.uuid": uid,
        "session.label": "%s-%d" % (WORDS[i % 8], i),
        "session.group": "Region%d>%s" % (i % 13, WORDS[(i // 8) % 8]),
        "session.icon": "session::terminal",
    }
    if kind < 36:
        s["session.protocol"] = "SSH"
        s["session.target"] = "admin%d@10.%d.%d.%d" % (i % 97, i // 65536 % 256, i // 256 % 256, i % 256)
        s["session.port"] = 22
        if i % 5 == 0:
            s["session.proxy"] = "JumpServers"
            s["session.proxyJumpServer1"] = "00000000-0000-4000-8000-000000000001,web-1"
    elif kind < 38:
        s["session.protocol"] = "Telnet"
        s["session.target"] = "10.1.%d.%d" % (i // 256 % 256, i % 256)
        s["session.port"] = 23
    elif kind < 39:
        s["session.protocol"] = "Serial"
        s["session.target"] = "/dev/ttyUSB%d" % (i % 4)
        s["serial.baudRate"] = 115200
    else:
        s["session.protocol"] = "Shell"
        s["session.target"] = "/bin/bash"
    return s


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make-sessions.py N FILE")
    count = int(sys.argv[1])
    with open(sys.argv[2], "w") as out:
        out.write("[\n")
        for i in range(count):
            text = json.dumps(session(i), indent=4, sort_keys=True, separators=(",", " : "))
            out.write("    " + text.replace("\n", "\n    "))
            out.write(",\n" if i + 1 < count else "\n")
        out.write("]\n")


if __name__ == "__main__":
    main()
