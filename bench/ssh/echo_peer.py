#!/usr/bin/env python3
"""The peer's echo round trip: runs the command given (an ssh client with a
remote `stty raw -echo; echo READY; exec cat`), waits for READY, then sends
COUNT single bytes one at a time and prints the 99th percentile round trip in
seconds.  Usage: echo_peer.py COUNT COMMAND..."""
import os
import subprocess
import sys
import time

count = int(sys.argv[1])
proc = subprocess.Popen(sys.argv[2:], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
out = proc.stdout.fileno()
seen = b""
while b"READY" not in seen:
    chunk = os.read(out, 4096)
    if not chunk:
        sys.exit("the peer ended early")
    seen += chunk
trips = []
for i in range(count):
    start = time.monotonic()
    proc.stdin.write(bytes([ord("a") + i % 26]))
    proc.stdin.flush()
    os.read(out, 4096)
    trips.append(time.monotonic() - start)
proc.stdin.close()
proc.kill()
proc.wait()
trips.sort()
print(f"{trips[min(len(trips) - 1, int(len(trips) * 0.99))]:.6f}")
