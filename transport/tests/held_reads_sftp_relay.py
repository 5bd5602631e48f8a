#!/usr/bin/env python3
"""Stands between an SFTP client (its standard input and output) and a real
SFTP server it starts: read requests at or past the offset HOLD_FROM never
reach the server, as from a server that stopped answering them without
closing; SIGUSR1 lets them through, in order. Everything else passes as it
is. Usage: held_reads_sftp_relay.py HOLD_FROM SERVER [ARGS...]"""
import os
import select
import signal
import struct
import subprocess
import sys

READ = 5


def main():
    hold_from = int(sys.argv[1])
    server = subprocess.Popen(sys.argv[2:], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    to_server = server.stdin.fileno()
    from_server = server.stdout.fileno()
    released = [False]
    signal.signal(signal.SIGUSR1, lambda *_: released.__setitem__(0, True))
    pending = b""
    held = []
    while True:
        if released[0] and held:
            os.write(to_server, b"".join(held))
            held = []
        ready, _, _ = select.select([0, from_server], [], [], 0.05)
        if from_server in ready:
            data = os.read(from_server, 65536)
            if not data:
                return
            os.write(1, data)
        if 0 in ready:
            data = os.read(0, 65536)
            if not data:
                server.stdin.close()
                server.wait()
                return
            pending += data
            while len(pending) >= 4:
                length = struct.unpack(">I", pending[:4])[0]
                if len(pending) < 4 + length:
                    break
                packet, pending = pending[:4 + length], pending[4 + length:]
                if packet[4] == READ and not released[0]:
                    handle_length = struct.unpack(">I", packet[9:13])[0]
                    offset = struct.unpack(">Q", packet[13 + handle_length:21 + handle_length])[0]
                    if offset >= hold_from:
                        held.append(packet)
                        continue
                os.write(to_server, packet)


if __name__ == "__main__":
    main()
