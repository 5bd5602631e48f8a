#!/usr/bin/env python3
"""A stand-in for the desktop's Secret Service that takes every call and
answers none: a keyring whose unlock prompt nobody answers. Joins the bus
at ADDRESS (straight through the wire protocol, no library), owns
org.freedesktop.secrets, prints "owned", then "held" at the first call it
holds. Leaves the bus 20 s after that call, or when its standard input
closes, printing "leaving" first: a test whose own thread waits on it still
ends, and the bus then fails the calls held. Usage: silent_secret_service.py ADDRESS"""
import os
import socket
import struct
import sys
import threading

METHOD_CALL, METHOD_RETURN = 1, 2


class Writer:
    def __init__(self, data=b""):
        self.data = bytearray(data)

    def align(self, size):
        self.data += b"\0" * (-len(self.data) % size)

    def uint32(self, value):
        self.align(4)
        self.data += struct.pack("<I", value)

    def string(self, text):
        self.uint32(len(text))
        self.data += text + b"\0"

    def signature(self, text):
        self.data += bytes([len(text)]) + text + b"\0"


def call_to_bus(serial, member, signature=b"", body=b""):
    message = Writer(struct.pack("<BBBBI", ord("l"), METHOD_CALL, 0, 1, len(body)) + struct.pack("<I", serial))
    message.uint32(0)
    start = len(message.data)
    fields = [(1, b"o", b"/org/freedesktop/DBus"), (2, b"s", b"org.freedesktop.DBus"), (3, b"s", member),
              (6, b"s", b"org.freedesktop.DBus")]
    if signature:
        fields.append((8, b"g", signature))
    for code, kind, value in fields:
        message.align(8)
        message.data += bytes([code])
        message.signature(kind)
        if kind == b"g":
            message.signature(value)
        else:
            message.string(value)
    struct.pack_into("<I", message.data, 12, len(message.data) - start)
    message.align(8)
    return bytes(message.data) + body


def connect(address):
    for part in address.split(";"):
        transport, _, options = part.partition(":")
        values = dict(option.split("=", 1) for option in options.split(",") if "=" in option)
        if transport == "unix" and ("path" in values or "abstract" in values):
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.connect(values["path"] if "path" in values else "\0" + values["abstract"])
            return sock
    sys.exit("silent_secret_service: no unix address in %s" % address)


def main():
    sock = connect(sys.argv[1])
    stream = sock.makefile("rb")
    sock.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
    if not stream.readline().startswith(b"OK"):
        sys.exit("silent_secret_service: the bus refused us")
    sock.sendall(b"BEGIN\r\n")
    request_name = Writer()
    request_name.string(b"org.freedesktop.secrets")
    request_name.uint32(4)  # do not queue: own it now or fail
    sock.sendall(call_to_bus(1, b"Hello") + call_to_bus(2, b"RequestName", b"su", bytes(request_name.data)))

    def leave():
        print("leaving", flush=True)
        os._exit(0)

    threading.Thread(target=lambda: (sys.stdin.read(), leave()), daemon=True).start()
    returns = 0
    told = False
    while True:
        fixed = stream.read(16)
        if len(fixed) < 16:
            return
        order = "<" if fixed[0:1] == b"l" else ">"
        kind = fixed[1]
        body_length, _, fields_length = struct.unpack(order + "III", fixed[4:16])
        stream.read((16 + fields_length + 7) // 8 * 8 - 16 + body_length)
        if kind == METHOD_RETURN:
            returns += 1
            if returns == 2:
                print("owned", flush=True)
        elif kind == METHOD_CALL and not told:
            told = True
            print("held", flush=True)
            timer = threading.Timer(20, leave)
            timer.daemon = True
            timer.start()


if __name__ == "__main__":
    main()
